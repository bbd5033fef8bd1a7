// Runs the whole program headless on a script and reports what the plays did.
#include "tests/support/headless_boot.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "platform/headless/headless.h"
#include "scenes/scene_state.h"
#include "tools/sim/sim_runner.h"

namespace test_support {

// A parse error is thrown with the parser's own message, so a mistyped script stops the test
// instead of running as an empty one.
sim::InputScript parsedScript(const std::string& text) {
  sim::InputScript script;
  std::string error;
  if (!sim::parseInputScript(text, script, error)) throw std::runtime_error(error);
  return script;
}

BootOutcome bootHeadless(const sim::InputScript& script, const std::string& sysdata,
                         const std::function<void(int, int32_t)>& afterPlay) {
  BootOutcome out;
  resetProgramState();
  plat::headless::reset();
  plat::headless::setRecording(false);
  setSysdataFolder(sysdata.c_str());
  setRankingOnDisk(true);
  // A failed start returns at once, with ranThrough false and scene still -1, and closeDown() is
  // not called.
  if (!startUp()) return out;
  sim::ScriptCursor cursor(script);
  SceneCode scene = sceneState().SceneId;
  out.ranThrough = true;
  for (int64_t f = 0; f < script.totalFrames; ++f) {
    sim::holdScriptButtons(cursor.next());
    // The frame that ends the program adds neither to pausedFrames nor to plays, but closeDown()
    // and the final readings below still run.
    if (!runFrame()) {
      out.ranThrough = false;
      break;
    }
    out.pausedFrames += gameState().paused;
    // scene still holds the scene from before this frame, so a play counts on the one frame that
    // goes from the game to the title. A play still running when the script ends is not counted.
    if (scene == SceneCode::kGame && sceneState().SceneId == SceneCode::kTitle) {
      // plays is still the index from 0 here: the first play's score goes to scores[0], then
      // afterPlay gets 1. A 65th play is counted and reported, but its score is not stored.
      if (size_t(out.plays) < out.scores.size()) out.scores[size_t(out.plays)] = gameState().score;
      ++out.plays;
      if (afterPlay) afterPlay(out.plays, gameState().score);
    }
    scene = sceneState().SceneId;
  }
  closeDown();
  out.scene = int32_t(sceneState().SceneId);
  for (size_t i = 0; i < out.ranking.size(); ++i) out.ranking[i] = rankEntries[i].score;
  return out;
}

// The outcome crosses the pipe as raw bytes, so BootOutcome must stay plain data, without strings,
// vectors or pointers.
ChildOutcome inChild(const std::function<BootOutcome()>& fn, bool unprivileged) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // A child that hangs (a file that blocks for ever) is ended and fails the
    // test instead of holding it up; no play of a test takes this long.
    ::alarm(600);
    if (unprivileged && ::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      // The user is changed last: once root is given up, the process may no longer change its
      // groups.
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(3);
      }
    }
    const BootOutcome outcome = fn();
    const bool sent = ::write(fds[1], &outcome, sizeof outcome) == ssize_t(sizeof outcome);
    ::_exit(sent ? 0 : 4);
  }
  ::close(fds[1]);
  ChildOutcome result;
  const bool got =
      ::read(fds[0], &result.outcome, sizeof result.outcome) == ssize_t(sizeof result.outcome);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child that dies before writing leaves the read short, and one that fails later shows in its
  // status, so both must be good.
  result.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace test_support
