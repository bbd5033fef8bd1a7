// The game in a browser page: start-up as the game's own main does it, then
// the frames run by the page (platform/web), and what the page reads of the
// program: the scene, the score, and how a watched replay ended.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "app/frame_loop.h"
#include "app/name_field.h"
#include "app/program_state.h"
#include "app/replay_watch.h"
#include "app/settings_screen.h"
#include "files/config_file.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "objects/object_state.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "scenes/scene_state.h"

namespace {

plat::GameFolders folders;
// 0 while running; then 1 ended, 2 the replay could not be watched.
int32_t programEnd = 0;

bool runOneFrame() { return runFrame(); }
bool noFrame() { return false; }

void endProgram() {
  shutDown();
  programEnd = 1;
}
void endUnstarted() { programEnd = 1; }
void endRefused() { programEnd = 2; }

}  // namespace

// What the page reads, one number each (see neroka-page.js).
extern "C" EMSCRIPTEN_KEEPALIVE const int32_t* neroka_web_state() {
  static std::array<int32_t, 17> state;
  const plat::web::Pacing p = plat::web::pacing();
  state = {int32_t(p.frames),
           int32_t(sceneState().SceneId),
           sceneState().ScenePhase,
           gameState().paused,
           gameState().score,
           watch.on ? 1 : 0,
           watch.ended ? 1 : 0,
           watch.score,
           programEnd,
           int32_t(std::min<int64_t>(p.worstLateUs, INT32_MAX)),
           int32_t(p.jumps),
           gameState().timeLeft,
           int32_t(std::clamp<int64_t>(p.lastLateUs, INT32_MIN, INT32_MAX)),
           int32_t(objectState().PlayerSlot.x),
           int32_t(objectState().PlayerSlot.y),
           settings_screen::isOpen() ? 1 : 0,
           name_field::isOpen() ? 1 : 0};
  return state.data();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* neroka_web_refusal() { return lastWatchRefusal(); }

// neroka [--replay FILE]: the page names the replay a watch page fetched.
int main(int argc, char** argv) {
  const char* replayFile = argc == 3 && std::strcmp(argv[1], "--replay") == 0 ? argv[2] : nullptr;
  plat::findGameFolders(folders);
  setDataFolder(folders.data);
  setSysdataFolder(folders.sysdata);
  resetProgramState();
  // The page learns of an end only from the frames' end: a program that
  // cannot run ends before its first frame.
  if (!startUp()) {
    plat::web::runFrames(noFrame, endUnstarted);
    return 0;
  }
  if (replayFile != nullptr) {
    if (!startWatching(replayFile, true)) {
      closeDown();
      plat::web::runFrames(noFrame, endRefused);
      return 0;
    }
  }
  plat::web::runFrames(runOneFrame, endProgram);
  return 0;
}
