// The play's timeline read off one headless play of the game's own code.
#include "tools/board/play_timeline.h"

#include <mutex>

#include "app/frame_loop.h"
#include "app/play_session.h"
#include "app/program_state.h"
#include "files/ranking_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/player.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace board {
namespace {

PlayTimeline measure() {
  resetProgramState();
  plat::headless::reset();
  plat::headless::setRecording(false);
  setRankingOnDisk(false);
  readScoreFile();
  plat::init();
  loadStartUpAssets();
  beginPlay(0);
  stopRecording();
  PlayTimeline t;
  bool seen = false;
  // The player's step before a frame is the step that frame runs; an idle
  // play is never paused, so every frame counts.
  for (uint32_t frame = 0; !playEnded() && frame < 1'000'000; ++frame) {
    const bool steering =
        objectState().PlayerSlot.active != 0 && playerStep() == PlayerStep::kControl;
    stepPlay(0);
    if (steering && !seen) t.steerFrom = frame, seen = true;
    if (steering) ++t.steerFrames;
  }
  stopFeedingPlayInput();
  plat::shutdown();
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
