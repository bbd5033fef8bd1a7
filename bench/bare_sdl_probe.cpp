// The start-up baseline: a bare SDL program that opens the game's window
// and renderer the game's way (640 x 480, software renderer without a GPU, a
// 640 x 480 target texture), presents one cleared frame, writes one line and
// ends. The start-up benchmark times it beside the game's own probe.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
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
  SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                        480, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return 1;
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return 1;
  SDL_Texture* target =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
  if (target == nullptr) return 1;
  SDL_SetRenderTarget(renderer, target);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_RenderCopy(renderer, target, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  SDL_PumpEvents();
  std::fputs("presented\n", stdout);
  std::fflush(stdout);
  _exit(0);
}
