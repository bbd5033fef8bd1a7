// The CPU baseline for a frame loop: a plain SDL program at 60 frames a
// second the usual way (the game's window, renderer and 640 x 480 target,
// cleared, copied and presented each frame, SDL_Delay until the next frame's
// time), running until it is stopped. bench/cpu_share.sh measures its share
// of a core beside the game's.
#include <SDL.h>

#include <cstdint>
#include <filesystem>

int main() {
  std::error_code error;
  bool gpu = false;
  for (const auto& e : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = e.path().filename().string();
    gpu = gpu || name.rfind("card", 0) == 0 || name.rfind("renderD", 0) == 0;
  }
  if (!gpu) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("plain 60 fps loop", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return 1;
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return 1;
  SDL_Texture* target =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
  if (target == nullptr) return 1;
  const uint64_t frequency = SDL_GetPerformanceFrequency();
  const uint64_t start = SDL_GetPerformanceCounter();
  for (uint64_t frame = 1;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    SDL_SetRenderTarget(renderer, target);
    SDL_SetRenderDrawColor(renderer, 11, 15, 42, 255);
    SDL_RenderClear(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, target, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    const uint64_t due = start + frame * frequency / 60;
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now < due) SDL_Delay(Uint32((due - now) * 1000 / frequency));
  }
}
