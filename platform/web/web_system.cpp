// The page as the game's window: its start and end, the game's clock, which
// moves only in waits, and the frames run from the animation clock.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"
#include "platform/web/web.h"
#include "platform/web/web_internal.h"

namespace plat::web {
namespace {

struct System {
  bool open = false;
  int64_t clockUs = 0;  // the game's clock: the slots waited for so far
  bool (*frame)() = nullptr;
  void (*ended)() = nullptr;
  bool running = false;
  bool started = false;
  double originMs = 0;  // the animation clock's reading at game time 0
  Pacing pacing;
};
System systemState;

void endFrames() {
  systemState.running = false;
  if (systemState.ended != nullptr) systemState.ended();
  nerokaEnded();
}

}  // namespace

void runFrames(bool (*frame)(), void (*ended)()) {
  systemState.frame = frame;
  systemState.ended = ended;
  systemState.running = true;
  systemState.started = false;
  nerokaStartLoop();
}

Pacing pacing() { return systemState.pacing; }

}  // namespace plat::web

using plat::web::systemState;

// Each animation frame (and, while the page is hidden, a slow timer): the
// frames whose slots the animation clock has reached.
extern "C" EMSCRIPTEN_KEEPALIVE void neroka_web_tick(double nowMs) {
  namespace web = plat::web;
  auto& s = systemState;
  if (!s.running) return;
  if (!s.started) {
    s.originMs = nowMs - double(s.clockUs) / 1000.0;
    s.started = true;
  }
  const auto nowUs = int64_t((nowMs - s.originMs) * 1000.0);
  // Far behind (a hidden page, a long stall, a hold): the time is lost, and
  // the frame loop sees one late frame, as after a stall of the machine.
  if (nowUs - s.clockUs > int64_t(web::kMostFramesAtOnce) * 17000) {
    s.pacing.worstLateUs = std::max(s.pacing.worstLateUs, nowUs - s.clockUs);
    s.clockUs = nowUs;
    s.pacing.jumps += 1;
  }
  for (int ran = 0; ran < web::kMostFramesAtOnce && s.running; ++ran) {
    if (s.clockUs > nowUs + web::kEarlyUs) break;
    if (!nerokaBeforeFrame(int(s.pacing.frames))) break;
    s.pacing.lastLateUs = nowUs - s.clockUs;
    s.pacing.worstLateUs = std::max(s.pacing.worstLateUs, s.pacing.lastLateUs);
    s.pacing.frames += 1;
    if (!s.frame()) web::endFrames();
  }
}

namespace plat {

void setWindowCaption(const char* utf8) { nerokaCaption(utf8 != nullptr ? utf8 : ""); }

// The page decides the picture's size; nothing of the window is kept.
void setDisplaySettings(const DisplaySettings&) {}
bool windowGeometry(WindowGeometry&) { return false; }
// The browser may refuse outside a key press or click; the page stays as it is then.
void setFullScreen(bool on) { nerokaFullScreen(on); }

bool init() {
  if (systemState.open) return true;
  systemState.open = nerokaOpen();
  return systemState.open;
}

// Sounds still playing are left to end: the page lives on after the game.
void shutdown() {
  if (!systemState.open) return;
  nerokaClose();
  systemState.open = false;
}

bool processMessages() {
  web::pumpInput();
  return true;
}

// A spin on the clock: on to the next millisecond.
bool processMessagesWhileWaiting() {
  systemState.clockUs = (systemState.clockUs / 1000 + 1) * 1000;
  return processMessages();
}

int64_t timeUs() { return systemState.clockUs; }
int32_t timeMs() { return int32_t(systemState.clockUs / 1000); }

void sleepUs(int32_t us) { systemState.clockUs += std::max(us, 0); }
void sleepUntilUs(int64_t deadlineUs) {
  systemState.clockUs = std::max(systemState.clockUs, deadlineUs);
}

bool waitMs(int32_t ms) {
  systemState.clockUs += int64_t(std::max(ms, 0)) * 1000;
  return processMessages();
}

bool windowAway() { return nerokaAway(); }

int64_t utcNow() { return int64_t(std::time(nullptr)); }

// The page's files: mirt/ as the page loaded it, sysdata/ kept in the
// browser's storage, both in the page's own file system.
bool findGameFolders(GameFolders& out) {
  std::snprintf(out.data, sizeof out.data, "%s", "mirt");
  std::snprintf(out.sysdata, sizeof out.sysdata, "%s", "sysdata");
  std::snprintf(out.where, sizeof out.where, "%s", "the page's files");
  out.searched[0] = '\0';
  return true;
}

// The page shows what the game writes on standard error.
void showStartUpError(const char*, const char* text) { std::fprintf(stderr, "%s\n", text); }
void showErrorBox(const char*, const char*) {}

}  // namespace plat
