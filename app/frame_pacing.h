// The frame's wait for the end of its 16/17/17 ms slot: asleep until just
// before the slot's end on the millisecond clock, then a short spin to the
// exact millisecond. Slot ends follow each other on an absolute schedule, so
// a slot that ended a little late is made up by the next one.
#pragma once

#include <cstdint>

// Where the waits' time went since start-up: asleep, or spinning on the
// millisecond clock for the last stretch of a slot (microseconds).
extern int64_t waitSleptUs, waitSpunUs;

// The most one slot's end may fall behind its schedule and still be made
// up by the next slots: one slot. Later than that (a file loaded, the
// machine stalled) the schedule starts again from the late frame, as the
// design's pacing would, and nothing is caught up.
inline constexpr int32_t kMaxCatchUpMs = 17;
// Each sleep ends this long before the slot's end plus the oversleep the
// system usually adds; the rest is spun. The spin never starts earlier than
// kMaxWakeLeadUs before the slot's end, so even a machine that always
// oversleeps sleeps most of each slot.
inline constexpr int32_t kSpinMarginUs = 300;
inline constexpr int32_t kMaxWakeLeadUs = 8000;

// The end of the next slot of `slot` ms after the one that was due at
// `previousEnd` and was over at `previousDone` (the time after its wait).
int32_t nextSlotEnd(int32_t previousEnd, int32_t previousDone, int32_t slot);
// Sleeps, then spins, until the millisecond clock reaches `slotEnd`
// (processing messages after the sleep and while spinning). -1 when the
// program must end.
int waitForSlotEnd(int32_t slotEnd);
// How far before a slot's end the next sleep ends (microseconds).
int32_t wakeLeadUs();
// Back to start-up's pacing: nothing known of the system's oversleep.
void resetFramePacing();
