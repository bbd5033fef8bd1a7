// Drawing into the 640 x 480 target with the current filter, blend and clip.
#include <SDL.h>

#include <algorithm>
#include <numbers>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

namespace {

SDL_BlendMode sdlBlendMode(BlendMode mode) {
  // Even "no blending" honours the picture's own alpha: the game's sprites
  // rely on transparent PNG pixels everywhere.
  return mode == kBlendAdd ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
}

uint8_t currentAlpha() {
  const Video& v = video();
  return v.blendMode == kBlendNone ? 255 : v.blendValue;
}

// Looks up a drawable image, false when there is nothing to draw.
bool prepare(int image, ImageView& view) {
  if (video().renderer == nullptr || clipIsEmpty() || !lookUpImage(image, view)) return false;
  applyDrawState(view.texture, 0xFFFFFF);
  return true;
}

}  // namespace

void applyClip() {
  Video& v = video();
  if (v.renderer == nullptr) return;
  if (v.clip.x == 0 && v.clip.y == 0 && v.clip.w == kScreenWidth && v.clip.h == kScreenHeight) {
    SDL_RenderSetClipRect(v.renderer, nullptr);
  } else if (!clipIsEmpty()) {
    SDL_RenderSetClipRect(v.renderer, &v.clip);
  }
}

bool clipIsEmpty() { return video().clip.w <= 0 || video().clip.h <= 0; }

namespace {
Colour pictureTint = 0xFFFFFF;  // setTint's; white leaves every colour as asked

// A channel of `colour` times the same channel of the tint, over 255.
uint8_t tinted(Colour colour, int shift) {
  return uint8_t(((colour >> shift) & 0xFF) * ((pictureTint >> shift) & 0xFF) / 255);
}
}  // namespace

void applyDrawState(SDL_Texture* texture, Colour tint) {
  const Video& v = video();
  // SDL queues draws but reads a texture's scale mode only when the queue
  // runs, so draws already queued must go out before the mode changes.
  SDL_ScaleMode current;
  if (SDL_GetTextureScaleMode(texture, &current) == 0 && current != v.scaleMode) {
    SDL_RenderFlush(v.renderer);
    SDL_SetTextureScaleMode(texture, v.scaleMode);
  }
  SDL_SetTextureColorMod(texture, tinted(tint, 16), tinted(tint, 8), tinted(tint, 0));
  SDL_SetTextureAlphaMod(texture, currentAlpha());
  SDL_SetTextureBlendMode(texture, sdlBlendMode(v.blendMode));
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

void clearScreen() {
  Video& v = video();
  if (v.renderer == nullptr) return;
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
  SDL_RenderClear(v.renderer);  // the whole target, whatever the clip
  spriteCacheNextFrame();
}

void setFilter(Filter filter) {
  video().scaleMode = filter == kFilterBilinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
}

void setClip(int x1, int y1, int x2, int y2) {
  x1 = std::clamp(x1, 0, kScreenWidth);
  x2 = std::clamp(x2, 0, kScreenWidth);
  y1 = std::clamp(y1, 0, kScreenHeight);
  y2 = std::clamp(y2, 0, kScreenHeight);
  video().clip = SDL_Rect{x1, y1, std::max(x2 - x1, 0), std::max(y2 - y1, 0)};
  applyClip();
}

void setTint(Colour tint) { pictureTint = tint & 0xFFFFFF; }

void setBlend(BlendMode mode, int value) {
  video().blendMode = mode;
  video().blendValue = uint8_t(std::clamp(value, 0, 255));
}

void drawImage(int x, int y, int image, bool /*transparent*/) {
  ImageView view;
  if (!prepare(image, view)) return;
  const SDL_Rect dest{x, y, view.source.w, view.source.h};
  SDL_RenderCopy(video().renderer, view.texture, &view.source, &dest);
}

void drawStretched(int x1, int y1, int x2, int y2, int image, bool /*transparent*/) {
  ImageView view;
  if (!prepare(image, view)) return;
  // Corners given the wrong way round mirror the picture.
  const int flip = (x2 < x1 ? SDL_FLIP_HORIZONTAL : 0) | (y2 < y1 ? SDL_FLIP_VERTICAL : 0);
  const SDL_Rect dest{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  if (flip == 0 && drawScaledCopy(view.texture, view.source, dest)) return;
  applyDrawState(view.texture, 0xFFFFFF);  // a copy that fell through may have changed it
  SDL_RenderCopyEx(video().renderer, view.texture, &view.source, &dest, 0.0, nullptr,
                   SDL_RendererFlip(flip));
}

void drawRotated(int x, int y, double scale, double angleRad, int image, bool /*transparent*/,
                 bool flipped) {
  ImageView view;
  if (!prepare(image, view)) return;
  const float width = float(view.source.w * scale);
  const float height = float(view.source.h * scale);
  const SDL_FRect dest{float(x) - width / 2, float(y) - height / 2, width, height};
  // y points down, so SDL's clockwise degrees match the game's radians.
  const double degrees = angleRad * 180.0 / std::numbers::pi;
  const SDL_RendererFlip flip = flipped ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  if (drawCachedEx(view.texture, view.source, dest, degrees, flip)) return;
  applyDrawState(view.texture, 0xFFFFFF);  // a failed cache fill may have changed it
  SDL_RenderCopyExF(video().renderer, view.texture, &view.source, &dest, degrees, nullptr, flip);
}

void drawFilledBox(int x1, int y1, int x2, int y2, Colour colour) {
  Video& v = video();
  if (v.renderer == nullptr || clipIsEmpty()) return;
  SDL_SetRenderDrawBlendMode(
      v.renderer, v.blendMode == kBlendNone ? SDL_BLENDMODE_NONE : sdlBlendMode(v.blendMode));
  SDL_SetRenderDrawColor(v.renderer, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour),
                         currentAlpha());
  const SDL_Rect box{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  SDL_RenderFillRect(v.renderer, &box);
}

}  // namespace plat
