// The latency baseline: a bare SDL window made the game's way (640 x 480,
// software renderer without a GPU, a 640 x 480 target texture copied to the
// window) that moves a block between two places on the Down and Up keys,
// where the game's title has its menu cursor. bench/press_latency.sh presses
// keys at it beside the game.
//
//   neroka_bare_press_window at-once   draws and presents as soon as a key comes
//   neroka_bare_press_window paced     a 60 fps loop in the game's shape: events
//                                      and the keys at the top of the frame, a
//                                      near-empty picture, present, then a
//                                      sleep to the 16/17/17 ms slot's end
#include <SDL.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

SDL_Renderer* renderer = nullptr;
SDL_Texture* target = nullptr;

void drawAndPresent(int place) {
  SDL_SetRenderTarget(renderer, target);
  SDL_SetRenderDrawColor(renderer, 11, 15, 42, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderDrawColor(renderer, 230, 200, 120, 255);
  const SDL_Rect block{155, 200 + 35 * place, 64, 32};
  SDL_RenderFillRect(renderer, &block);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_RenderCopy(renderer, target, nullptr, nullptr);
  SDL_RenderPresent(renderer);
}

int64_t nowUs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

void sleepUntilUs(int64_t at) {
  const timespec until{time_t(at / 1000000), long(at % 1000000) * 1000};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  const bool paced = argc > 1 && std::strcmp(argv[1], "paced") == 0;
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
  SDL_Window* window =
      SDL_CreateWindow(paced ? "bare paced" : "bare at once", SDL_WINDOWPOS_CENTERED,
                       SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_RESIZABLE);
  if (window == nullptr) return 1;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) return 1;
  target =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 640, 480);
  if (target == nullptr) return 1;
  int place = 0;
  drawAndPresent(place);
  if (!paced) {
    SDL_Event event;
    while (SDL_WaitEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
      if (event.type != SDL_KEYDOWN || event.key.repeat != 0) continue;
      if (event.key.keysym.scancode == SDL_SCANCODE_DOWN) place = 1;
      if (event.key.keysym.scancode == SDL_SCANCODE_UP) place = 0;
      drawAndPresent(place);
    }
    return 0;
  }
  int64_t slotEnd = nowUs();
  bool downWas = false, upWas = false;
  for (uint64_t frame = 0;; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    const bool down = keys[SDL_SCANCODE_DOWN] != 0, up = keys[SDL_SCANCODE_UP] != 0;
    if (down && !downWas) place = 1;
    if (up && !upWas) place = 0;
    downWas = down, upWas = up;
    drawAndPresent(place);
    slotEnd += frame % 3 == 0 ? 16000 : 17000;
    if (nowUs() - slotEnd > 100000) slotEnd = nowUs();  // a stall is not made up
    sleepUntilUs(slotEnd);
  }
}
