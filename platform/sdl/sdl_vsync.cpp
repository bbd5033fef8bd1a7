// A stand-in vertical blank for renderers that cannot wait for the real one.
//
// With vsync on, the game leaves all pacing to presenting. SDL's software
// renderer (ours without a GPU) presents at once, so without this the game
// would run as fast as the machine goes. We wait instead for the next tick of
// a steady grid at the display's refresh rate.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

struct StandIn {
  bool active = false;
  uint64_t period = 0;  // performance-counter ticks per refresh
  uint64_t next = 0;    // the next tick of the grid
};
StandIn standIn;

int displayRefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  if (window != nullptr && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 60;
}

}  // namespace

bool vsyncStandInNeeded(bool wanted, const char* videoDriver, const char* rendererName,
                        bool rendererWaits) {
  if (!wanted) return false;
  // SDL's offscreen drivers show nothing, so there is no display to wait for.
  if (videoDriver == nullptr || std::strcmp(videoDriver, "dummy") == 0 ||
      std::strcmp(videoDriver, "offscreen") == 0) {
    return false;
  }
  // The software renderer accepts the vsync flag but presents at once.
  const bool software = rendererName != nullptr && std::strcmp(rendererName, "software") == 0;
  return software || !rendererWaits;
}

void startVsyncStandIn(int refreshRate) {
  standIn = StandIn{};
  standIn.active = true;
  standIn.period = SDL_GetPerformanceFrequency() / uint64_t(refreshRate > 0 ? refreshRate : 60);
}

void setUpVsync(bool wanted) {
  standIn = StandIn{};
  Video& v = video();
  if (v.renderer == nullptr) return;
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(v.renderer, &info) != 0) return;
  if (vsyncStandInNeeded(wanted, SDL_GetCurrentVideoDriver(), info.name,
                         (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0)) {
    startVsyncStandIn(displayRefreshRate(v.window));
  }
}

bool vsyncStandInActive() { return standIn.active; }

void waitForVsync() {
  if (!standIn.active || standIn.period == 0) return;
  uint64_t now = SDL_GetPerformanceCounter();
  if (standIn.next == 0) standIn.next = now;
  // A frame that overran its refresh waits for the next tick, as a real
  // display would; it does not make the time up later.
  if (now >= standIn.next) {
    standIn.next += ((now - standIn.next) / standIn.period + 1) * standIn.period;
  }
  // Asleep until the tick, no spinning: a late wake-up of a few
  // microseconds is what a real display's vertical blank would allow too.
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  while ((now = SDL_GetPerformanceCounter()) < standIn.next) {
    const uint64_t left = standIn.next - now;
    plat::sleepUs(int32_t(std::min<uint64_t>(left * 1000000 / frequency + 1, 1000000)));
  }
}

}  // namespace plat::sdl
