// The frame's wait: one sleep to an absolute moment just before the slot's
// end, a short spin to its millisecond, slot ends on an absolute schedule.
#include "app/frame_pacing.h"

#include <algorithm>
#include <array>

#include "platform/platform.h"

int64_t waitSleptUs, waitSpunUs;

namespace {

// Sleeps shorter than this are not worth the wake-up: spun instead.
constexpr int32_t kShortestSleepUs = 200;
// Before anything is known of the system, wake this long before the end.
constexpr int32_t kFirstWakeLeadUs = 1000;

// The oversleeps of the last sixteen sleeps. The system usually oversleeps
// by the least of them: one long preemption (another program took the
// processor, the sleep ended a whole frame late) says nothing about the next
// sleep, and must not make the wait spin through whole slots, as an
// estimate of the largest would.
constexpr size_t kOversleepsKept = 16;
std::array<int32_t, kOversleepsKept> oversleeps{};
size_t oversleepCount = 0, oversleepNext = 0;

void learnOversleep(int64_t overUs) {
  oversleeps[oversleepNext] = int32_t(std::clamp<int64_t>(overUs, 0, 1000000));
  oversleepNext = (oversleepNext + 1) % kOversleepsKept;
  oversleepCount = std::min(oversleepCount + 1, kOversleepsKept);
}

}  // namespace

int32_t wakeLeadUs() {
  if (oversleepCount == 0) return kFirstWakeLeadUs;
  const int32_t usual =
      *std::min_element(oversleeps.begin(), oversleeps.begin() + ptrdiff_t(oversleepCount));
  return std::min(usual + kSpinMarginUs, kMaxWakeLeadUs);
}

int32_t nextSlotEnd(int32_t previousEnd, int32_t previousDone, int32_t slot) {
  if (previousDone - previousEnd > kMaxCatchUpMs) return previousDone + slot;
  return previousEnd + slot;
}

int waitForSlotEnd(int32_t slotEnd) {
  const int64_t from = plat::timeUs();
  const int64_t wake = int64_t(slotEnd) * 1000 - wakeLeadUs();
  if (wake - from >= kShortestSleepUs) {
    plat::sleepUntilUs(wake);
    const int64_t woke = plat::timeUs();
    learnOversleep(woke - wake);
    waitSleptUs += woke - from;
    if (!plat::processMessages()) return -1;
  }
  const int64_t spinFrom = plat::timeUs();
  while (plat::timeMs() - slotEnd < 0) {
    if (!plat::processMessagesWhileWaiting()) return -1;
  }
  waitSpunUs += plat::timeUs() - spinFrom;
  return 0;
}

void resetFramePacing() {
  oversleeps.fill(0);
  oversleepCount = oversleepNext = 0;
  waitSleptUs = waitSpunUs = 0;
}
