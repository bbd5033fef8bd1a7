// Showing the 640 x 480 picture in a window of any size, and reading it back.
#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

// A whole-number scale keeps pixels sharp; we take it while it fills at least
// this much of the width the smooth, fitting scale would.
constexpr double kWholeScaleShare = 0.85;

}  // namespace

PictureRect pictureRectFor(int outputWidth, int outputHeight) {
  if (outputWidth <= 0 || outputHeight <= 0) return {};
  const double fit =
      std::min(double(outputWidth) / kScreenWidth, double(outputHeight) / kScreenHeight);
  const double whole = std::floor(fit);
  const double scale = (whole >= 1 && whole / fit >= kWholeScaleShare) ? whole : fit;
  const int width = std::min(outputWidth, int(std::lround(kScreenWidth * scale)));
  const int height = std::min(outputHeight, int(std::lround(kScreenHeight * scale)));
  return {(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
}

PictureRect currentPictureRect() {
  int width = 0, height = 0;
  if (video().window) SDL_GetWindowSizeInPixels(video().window, &width, &height);
  return pictureRectFor(width, height);
}

bool readScreen(std::vector<uint32_t>& pixels) {
  Video& v = video();
  if (v.renderer == nullptr) return false;
  pixels.assign(size_t(kScreenWidth) * kScreenHeight, 0);
  const SDL_Rect all{0, 0, kScreenWidth, kScreenHeight};
  // Some renderers read only inside the clip: lift it meanwhile.
  SDL_RenderSetClipRect(v.renderer, nullptr);
  const bool read = SDL_RenderReadPixels(v.renderer, &all, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                                         kScreenWidth * 4) == 0;
  applyClip();
  for (uint32_t& p : pixels) p &= 0xFFFFFF;
  return read;
}

bool saveScreenshotPng(const char* path) {
  std::vector<uint32_t> screen;
  if (!readScreen(screen)) return false;
  RgbaPicture picture{kScreenWidth, kScreenHeight, {}};
  picture.pixels.reserve(screen.size() * 4);
  for (uint32_t p : screen) {
    picture.pixels.insert(picture.pixels.end(),
                          {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
  }
  return encodePng(path, picture);
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

void present() {
  Video& v = video();
  if (v.renderer == nullptr) return;
  SDL_SetRenderTarget(v.renderer, nullptr);
  // Asked only now: while our target is set, SDL answers with its size.
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(v.renderer, &width, &height);
  const PictureRect rect = pictureRectFor(width, height);
  const bool wholeScale = rect.width % kScreenWidth == 0 && rect.height % kScreenHeight == 0;
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  SDL_RenderClear(v.renderer);  // the letterbox bars
  SDL_SetTextureScaleMode(v.target, wholeScale ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_SetTextureBlendMode(v.target, SDL_BLENDMODE_NONE);
  const SDL_Rect dest{rect.x, rect.y, rect.width, rect.height};
  SDL_RenderCopy(v.renderer, v.target, nullptr, &dest);
  SDL_RenderPresent(v.renderer);
  waitForVsync();
  SDL_SetRenderTarget(v.renderer, v.target);
  applyClip();
}

}  // namespace plat
