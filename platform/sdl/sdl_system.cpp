// Window, renderer, event pump and time.
#include <SDL.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

struct System {
  std::string caption = "neroka";
  DisplaySettings settings;
  bool quit = false;
  // The window's last place and size while not full screen.
  WindowGeometry windowed;
  // Focus counts as lost only once SDL says so: a window that never had it
  // (no window manager) is not "left".
  bool focusLost = false;
  bool minimised = false;
};
System systemState;

// A place asked for is taken only when the window's title bar would land on
// one of the displays there are now (a second monitor may be gone), and then
// moved as far as it takes to have the whole window on that display: a window
// grown past the screen's edge comes back whole at the next start.
bool placeOnSomeDisplay(int& x, int& y, int width, int height) {
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    const int middle = x + width / 2;
    if (middle < bounds.x || middle >= bounds.x + bounds.w || y < bounds.y ||
        y >= bounds.y + bounds.h) {
      continue;
    }
    SDL_Rect usable = bounds;
    if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
    x = std::max(usable.x, std::min(x, usable.x + usable.w - width));
    y = std::max(usable.y, std::min(y, usable.y + usable.h - height));
    return true;
  }
  return false;
}

// The place kept is the frame's, not the picture's: a window manager puts a
// new window's frame where it was asked to, so keeping the picture's corner
// would move the window down by its title bar at every start.
void noteWindowedPlace() {
  SDL_Window* window = video().window;
  if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) return;
  WindowGeometry& w = systemState.windowed;
  SDL_GetWindowPosition(window, &w.x, &w.y);
  SDL_GetWindowSize(window, &w.width, &w.height);
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    w.x -= left;
    w.y -= top;
  }
}

// Direct rendering devices are where GPUs show up on Linux.
bool hasGpu() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0) return true;
  }
  return false;
}

// Without a GPU, OpenGL is Mesa's software rasteriser: some 60 MB of LLVM
// for nothing SDL's own software renderer cannot do as fast for a 640 x 480
// picture (which also caches our turned sprites). SDL would even load it just
// to probe whether a window surface could be accelerated.
void preferSoftwareWithoutGpu() {
  if (hasGpu()) return;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
}

SDL_Renderer* makeRenderer(SDL_Window* window, bool vsync) {
  const Uint32 wanted = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE |
                        (vsync ? Uint32{SDL_RENDERER_PRESENTVSYNC} : 0u);
  if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, wanted)) return renderer;
  // No GPU (or SDL's dummy video driver): whatever SDL can give, i.e. software.
  return SDL_CreateRenderer(window, -1, vsync ? Uint32{SDL_RENDERER_PRESENTVSYNC} : 0u);
}

// Start-up failures say what failed and why, for the player's terminal.
bool failed(const char* what) {
  char text[512];
  std::snprintf(text, sizeof text, "neroka: %s: %s", what, SDL_GetError());
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  plat::showErrorBox("ネロカ cannot start", text);
  return false;
}

bool isAltEnter(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN && event.key.repeat == 0 &&
         (event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
          event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) &&
         (event.key.keysym.mod & KMOD_ALT) != 0;
}

}  // namespace

Video& video() {
  static Video state;
  return state;
}

bool isFullScreen() {
  return video().window != nullptr &&
         (SDL_GetWindowFlags(video().window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void toggleFullScreen() {
  if (video().window == nullptr) return;
  const bool toFullScreen = !isFullScreen();
  SDL_SetWindowFullscreen(video().window, toFullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_ShowCursor(toFullScreen ? SDL_DISABLE : SDL_ENABLE);
}

bool windowlessDriverRefused(const char* driver, const char* asked) {
  if (driver == nullptr) return true;
  const char* const windowless[] = {"dummy", "offscreen", "evdev"};
  bool isWindowless = false;
  for (const char* name : windowless) isWindowless |= SDL_strcasecmp(driver, name) == 0;
  if (!isWindowless) return false;
  // Asked for by name (SDL_VIDEODRIVER takes a comma-separated list).
  const size_t length = std::strlen(driver);
  for (const char* p = asked; p != nullptr && *p != '\0';) {
    const char* comma = std::strchr(p, ',');
    const size_t n = comma ? size_t(comma - p) : std::strlen(p);
    if (n == length && SDL_strncasecmp(p, driver, n) == 0) return false;
    p = comma ? comma + 1 : nullptr;
  }
  return true;
}

const char* rendererName() {
  SDL_RendererInfo info{};
  if (video().renderer == nullptr || SDL_GetRendererInfo(video().renderer, &info) != 0) return "";
  return info.name;
}

void lowerThisThreadsPriority() {
  // Linux takes a thread's id here; failing leaves the thread as it was.
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

void setWindowCaption(const char* utf8) {
  systemState.caption = utf8 ? utf8 : "";
  if (video().window) SDL_SetWindowTitle(video().window, systemState.caption.c_str());
}

void setDisplaySettings(const DisplaySettings& settings) { systemState.settings = settings; }

bool windowGeometry(WindowGeometry& out) {
  if (video().window == nullptr) return false;
  noteWindowedPlace();
  out = systemState.windowed;
  out.fullScreen = isFullScreen();
  return true;
}

bool init() {
  Video& v = video();
  if (v.window) return true;
  // The player's character set, so that the X input method (and X's own,
  // without one) gives typed text as UTF-8: a Japanese name can be typed.
  // Only the character type: numbers are still read and written as in C.
  std::setlocale(LC_CTYPE, "");
  systemState.quit = false;
  systemState.focusLost = systemState.minimised = false;
  // One heap for every thread: the tune decoder's freed scratch then lands
  // where malloc_trim gives it back (see sdl_sound.cpp), not in a heap of
  // the decoder's own that keeps a tune's worth of it for the whole run.
  mallopt(M_ARENA_MAX, 1);
  startFontSetUp();
  preferSoftwareWithoutGpu();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    return failed("cannot start SDL's video");
  }
  // With no display SDL falls back to a driver that shows nothing: the game
  // would run unseen until killed. Only a test or tool that names it gets it.
  if (windowlessDriverRefused(SDL_GetCurrentVideoDriver(), SDL_GetHint(SDL_HINT_VIDEODRIVER))) {
    SDL_SetError("no display (only the \"%s\" video driver, which shows nothing)",
                 SDL_GetCurrentVideoDriver());
    failed("cannot open a window");
    shutdown();
    return false;
  }
  const DisplaySettings& asked = systemState.settings;
  const bool fullScreen = !asked.windowed;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  int width = kScreenWidth, height = kScreenHeight;
  if (asked.placed && asked.width > 0 && asked.height > 0) {
    width = std::max(asked.width, kScreenWidth / 2);
    height = std::max(asked.height, kScreenHeight / 2);
    int placeX = asked.x, placeY = asked.y;
    if (placeOnSomeDisplay(placeX, placeY, width, height)) x = placeX, y = placeY;
  }
  v.window = SDL_CreateWindow(
      systemState.caption.c_str(), x, y, width, height,
      SDL_WINDOW_RESIZABLE | (fullScreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0u));
  systemState.windowed = WindowGeometry{x, y, width, height, false};
  const char* failure = nullptr;
  if (v.window == nullptr) failure = "cannot open a window";
  if (failure == nullptr) v.renderer = makeRenderer(v.window, systemState.settings.waitVsync);
  if (failure == nullptr && v.renderer == nullptr) failure = "cannot draw into the window";
  if (failure == nullptr) {
    v.target = SDL_CreateTexture(v.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 kScreenWidth, kScreenHeight);
    if (v.target == nullptr || SDL_SetRenderTarget(v.renderer, v.target) != 0) {
      failure = "cannot make the 640 x 480 picture";
    }
  }
  if (failure != nullptr) {
    failed(failure);
    shutdown();
    return false;
  }
  setUpVsync(systemState.settings.waitVsync);
  SDL_SetWindowMinimumSize(v.window, kScreenWidth / 2, kScreenHeight / 2);
  noteWindowedPlace();
  SDL_ShowCursor(fullScreen ? SDL_DISABLE : SDL_ENABLE);
  SDL_StopTextInput();  // no IME windows over the game
  v.blendMode = kBlendNone;
  v.blendValue = 255;
  v.scaleMode = SDL_ScaleModeNearest;
  v.clip = SDL_Rect{0, 0, kScreenWidth, kScreenHeight};
  applyClip();
  clearScreen();
  openInput();
  openAudio();  // the game runs silently without it
  return true;
}

void shutdown() {
  closeAudio();
  closeFonts();
  destroyAllImages();
  closeInput();
  closeSpriteCache();
  closeScaledCopies();
  Video& v = video();
  if (v.target) SDL_DestroyTexture(v.target);
  if (v.renderer) SDL_DestroyRenderer(v.renderer);
  if (v.window) SDL_DestroyWindow(v.window);
  v = Video{};
  SDL_Quit();
}

void setFullScreen(bool on) {
  if (isFullScreen() != on) toggleFullScreen();
}

bool processMessages() {
  beginInputPump();
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT) {
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST: systemState.focusLost = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: systemState.focusLost = false; break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: systemState.minimised = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: systemState.minimised = false; break;
        default: break;
      }
    }
    if (event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
      systemState.quit = true;
    } else if (isAltEnter(event)) {
      toggleFullScreen();
    } else if (event.type == SDL_WINDOWEVENT &&
               (event.window.event == SDL_WINDOWEVENT_MOVED ||
                event.window.event == SDL_WINDOWEVENT_RESIZED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      noteWindowedPlace();
    } else if (event.type == SDL_RENDER_TARGETS_RESET) {
      clearScreen();  // the target's pixels are gone; the next frame redraws them
    } else {
      handleInputEvent(event);
    }
  }
  return !systemState.quit;
}

bool processMessagesWhileWaiting() { return processMessages(); }

bool windowAway() { return systemState.focusLost || systemState.minimised; }

int64_t utcNow() { return int64_t(std::time(nullptr)); }

// One clock for both, the system's monotonic clock from the first look at
// it: its millisecond is what the pacing counts, and a sleep can be aimed at
// the exact moment the millisecond clock reaches a slot's end.
namespace {

int64_t monotonicUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

const int64_t clockOriginUs = monotonicUs();

}  // namespace

int64_t timeUs() { return monotonicUs() - clockOriginUs; }

int32_t timeMs() { return int32_t(timeUs() / 1000); }

void sleepUs(int32_t us) {
  if (us <= 0) return;
  timespec span{us / 1000000, long(us % 1000000) * 1000};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

void sleepUntilUs(int64_t deadlineUs) {
  // The kernel may wake a sleeper up to its timer slack late (50 us unless
  // told); a frame's slot wants the wake as close to its end as it can get.
  static const bool slackSet = prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0) == 0;
  (void)slackSet;
  const int64_t at = clockOriginUs + deadlineUs;
  const timespec until{time_t(at / 1000000), long(at % 1000000) * 1000};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool waitMs(int32_t ms) {
  const int32_t until = timeMs() + ms;
  for (;;) {
    if (!processMessages()) return false;
    if (timeMs() - until >= 0) return true;
    SDL_Delay(1);
  }
}

}  // namespace plat
