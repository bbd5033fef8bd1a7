// Scaled additive pictures on SDL's software renderer, added only where they
// add something.
//
// An additive picture is light on black: the fast background strip is a few
// star streaks, and black adds nothing. SDL scales such a picture into a
// scratch surface the size of what shows and then adds every pixel of it
// with its slowest blitter, some 1.3 ms for a strip covering the field. We
// let SDL scale it the same way into a picture of our own (its clip, its
// rectangles, its filter: the very pixels of its scratch surface), look for
// the tiles holding any light, and add only those, with the draw's own blend,
// alpha and tint. A pixel with no colour adds nothing under any alpha, so the
// picture is the same.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

constexpr int kTile = 16;
constexpr int kTilesAcross = (kScreenWidth + kTile - 1) / kTile;

struct SparseCopy {
  SDL_Renderer* renderer = nullptr;  // the renderer the scratch picture belongs to
  SDL_Texture* scratch = nullptr;    // 640 x 480: the scaled picture where it lands
  bool enabled = true;
  bool software = false;
  std::array<uint32_t, size_t(kScreenWidth) * kScreenHeight> pixels{};
};
SparseCopy sparse;

bool ready() {
  SDL_Renderer* renderer = video().renderer;
  if (!sparse.enabled || renderer == nullptr) return false;
  if (sparse.renderer != renderer) {
    closeSparseCopy();
    sparse.renderer = renderer;
    SDL_RendererInfo info{};
    sparse.software =
        SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
    if (sparse.software) {
      sparse.scratch = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_TARGET, kScreenWidth, kScreenHeight);
    }
  }
  return sparse.software && sparse.scratch != nullptr;
}

}  // namespace

bool drawScaledSparse(SDL_Texture* texture, const SDL_Rect& source, const SDL_Rect& dest) {
  const Video& v = video();
  // Bilinear only: SDL's nearest scaling blends as it scales, by other code.
  if (v.blendMode != kBlendAdd || v.scaleMode != SDL_ScaleModeLinear) return false;
  if (source.w == dest.w && source.h == dest.h) return false;
  if (!ready()) return false;
  SDL_Rect area{};
  if (!SDL_IntersectRect(&v.clip, &dest, &area)) return true;  // nothing shows

  // SDL's own scaling, unblended, under the same clip: what shows of the
  // picture lands in the scratch picture as it would in SDL's scratch surface.
  SDL_SetRenderTarget(v.renderer, sparse.scratch);
  SDL_RenderSetClipRect(v.renderer, &v.clip);
  SDL_SetRenderDrawBlendMode(v.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 0);
  SDL_RenderFillRect(v.renderer, &area);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(v.renderer, texture, &source, &dest);
  const int pitch = kScreenWidth * 4;
  uint32_t* const pixels = sparse.pixels.data();
  const bool read =
      SDL_RenderReadPixels(v.renderer, &area, SDL_PIXELFORMAT_ARGB8888, pixels, pitch) == 0;
  SDL_SetRenderTarget(v.renderer, v.target);
  applyClip();
  if (!read) return false;

  // Each row of tiles: runs of tiles with any colour, added as one copy.
  applyDrawState(sparse.scratch, 0xFFFFFF);
  const int tilesAcross = (area.w + kTile - 1) / kTile;
  std::array<bool, kTilesAcross> lit{};
  for (int top = 0; top < area.h; top += kTile) {
    const int rows = std::min(kTile, area.h - top);
    lit.fill(false);
    for (int y = top; y < top + rows; ++y) {
      const uint32_t* row = pixels + size_t(y) * kScreenWidth;
      for (int t = 0; t < tilesAcross; ++t) {
        if (lit[size_t(t)]) continue;
        const int end = std::min(area.w, (t + 1) * kTile);
        uint32_t colour = 0;
        for (int x = t * kTile; x < end; ++x) colour |= row[x];
        lit[size_t(t)] = (colour & 0xFFFFFF) != 0;
      }
    }
    for (int t = 0; t < tilesAcross;) {
      if (!lit[size_t(t)]) {
        ++t;
        continue;
      }
      int end = t;
      while (end < tilesAcross && lit[size_t(end)]) ++end;
      const int x = area.x + t * kTile;
      const SDL_Rect run{x, area.y + top, std::min(area.x + area.w, area.x + end * kTile) - x,
                         rows};
      SDL_RenderCopy(v.renderer, sparse.scratch, &run, &run);
      t = end;
    }
  }
  return true;
}

void closeSparseCopy() {
  if (sparse.scratch != nullptr && sparse.renderer == video().renderer) {
    SDL_DestroyTexture(sparse.scratch);
  }
  const bool enabled = sparse.enabled;
  sparse.renderer = nullptr;
  sparse.scratch = nullptr;
  sparse.software = false;
  sparse.enabled = enabled;
}

void setSparseCopyEnabled(bool on) {
  closeSparseCopy();
  sparse.enabled = on;
}

}  // namespace plat::sdl
