// The web platform's side for the page's program (tools/web): the frames
// run from the browser's animation clock instead of a loop of their own.
//
// The game's clock (timeMs, timeUs) is the sum of the 16/17/17 ms slots the
// frames have waited for: waits pass at once, and the page runs the next
// frame only once its animation clock has reached that slot. So the frame
// loop's own pacing holds the game to 60 frames a second, never faster,
// and a frame is never drawn twice or skipped for the display's sake.
#pragma once

#include <cstdint>

namespace plat::web {

// At most this many frames run for one animation frame when the page fell
// behind; further behind, the lost time is passed over as one late frame.
inline constexpr int kMostFramesAtOnce = 4;
// A frame may run this much before its slot begins, so that an animation
// frame landing a hair before the slot's millisecond does not wait a whole
// display refresh (the grid of slots is what holds the rate).
inline constexpr int64_t kEarlyUs = 4000;

// Calls frame() for every slot due from now on, until it returns false; then
// calls ended() once. Returns at once: the page drives the frames.
void runFrames(bool (*frame)(), void (*ended)());

// The pacing so far, for the page's measures.
struct Pacing {
  int64_t frames = 0;       // frames run
  int64_t worstLateUs = 0;  // the latest a frame ran after its slot began
  int64_t lastLateUs = 0;   // how late the last frame ran (negative: early)
  int64_t jumps = 0;        // times the page fell so far behind that time was passed over
};
Pacing pacing();

}  // namespace plat::web
