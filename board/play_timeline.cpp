// The play's timeline read off one headless play of the game's own code.
#include "board/play_timeline.h"

#include <memory>
#include <mutex>

#include "app/play_session.h"
#include "game/play_recorder.h"
#include "game/player.h"
#include "objects/object_state.h"
#include "scenes/play.h"

namespace board {
namespace {

PlayTimeline measure() {
  // On a Play of its own (too large for a thread's stack).
  const auto play = std::make_unique<Play>();
  PlayScope scope(*play);
  beginPlay(0);
  stopRecording();
  PlayTimeline t;
  bool seen = false;
  // The player's step before a frame is the step that frame runs; an idle
  // play is never paused, so every frame counts.
  for (uint32_t frame = 0; !playEnded() && frame < 1'000'000; ++frame) {
    const bool steering =
        objectState().PlayerSlot.active != 0 && playerStep() == PlayerStep::kControl;
    stepPlay(uint8_t(0));
    if (steering && !seen) t.steerFrom = frame, seen = true;
    if (steering) ++t.steerFrames;
  }
  return t;
}

}  // namespace

const PlayTimeline& playTimeline() {
  static std::once_flag once;
  static PlayTimeline timeline;
  std::call_once(once, [] { timeline = measure(); });
  return timeline;
}

}  // namespace board
