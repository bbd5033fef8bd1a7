// Turned and scaled pictures, cached for SDL's software renderer.
//
// The software renderer turns or scales a picture anew on every draw: it
// allocates scratch surfaces, copies the picture out of its sheet, turns it
// and frees it all again, some 20 us for one 32 x 32 bullet. A bullet keeps
// its heading for its whole flight, so we let SDL turn it once into a cell
// of an atlas, trim the cell to its visible pixels, and from then on copy
// that rectangle, 1:1, with the draw's own blend and alpha. Pixels of alpha
// 0 change nothing under either blend, so the picture is the same.
//
// SDL places a turned picture by its destination rectangle truncated to
// whole pixels; we cache only destinations at x, y >= 0, where moving one by
// whole pixels moves the picture by just as much. The clip applies to the
// final copy only, in both ways.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

constexpr int kCell = 64;
// 512 cells (8 MB): room for every bullet a play ever has in flight at once,
// with the rest of the game's turned pictures beside them.
constexpr int kAtlasWidth = 2048;
constexpr int kAtlasHeight = 1024;
constexpr int kCellsPerRow = kAtlasWidth / kCell;
constexpr int kCellRows = kAtlasHeight / kCell;
constexpr int kWays = 16;
constexpr int kSets = kCellsPerRow * kCellRows / kWays;
// Room a picture needs in a cell whatever its turn: its diagonal, plus a
// pixel each side for the filter and SDL's rounding.
constexpr double kMaxDiagonal = kCell - 4;

struct Key {
  uintptr_t texture = 0;  // the texture's id (see textureId)
  SDL_Rect source{};
  float width = 0, height = 0, fracX = 0, fracY = 0;
  double angle = 0;
  int flip = 0;
  int scaleMode = 0;
  bool operator==(const Key& k) const {
    return texture == k.texture && source.x == k.source.x && source.y == k.source.y &&
           source.w == k.source.w && source.h == k.source.h && width == k.width &&
           height == k.height && fracX == k.fracX && fracY == k.fracY && angle == k.angle &&
           flip == k.flip && scaleMode == k.scaleMode;
  }
};

struct Entry {
  Key key;
  bool filled = false;
  uint64_t lastUsed = 0;
  SDL_Rect visible{};            // inside the cell; empty when nothing shows
  int offsetX = 0, offsetY = 0;  // of visible from the destination's whole-pixel corner
};

struct Cache {
  SDL_Renderer* renderer = nullptr;  // the renderer the atlas belongs to
  SDL_Texture* atlas = nullptr;
  bool enabled = true;
  bool software = false;
  uint64_t frame = 1;
  uintptr_t nextTextureId = 1;
  std::array<Entry, kSets * kWays> entries{};
  std::array<uint32_t, kCell * kCell> readBack{};
};
Cache cache;

// Textures get a number of their own on first use: a texture made later at
// a freed one's address must not find the old one's cells.
uintptr_t textureId(SDL_Texture* texture) {
  auto id = reinterpret_cast<uintptr_t>(SDL_GetTextureUserData(texture));
  if (id == 0) {
    id = cache.nextTextureId++;
    SDL_SetTextureUserData(texture, reinterpret_cast<void*>(id));
  }
  return id;
}

size_t setOf(const Key& k) {
  uint64_t h = k.texture * 0x9E3779B97F4A7C15ull;
  uint64_t bits = 0;
  std::memcpy(&bits, &k.angle, sizeof bits);
  h ^= bits + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h ^= uint64_t(k.source.x) * 31 + uint64_t(k.source.y) * 131 + uint64_t(k.width * 8) * 7 +
       uint64_t(k.flip) * 3;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return size_t(h % kSets);
}

SDL_Rect cellRect(size_t index) {
  return SDL_Rect{int(index % kCellsPerRow) * kCell, int(index / kCellsPerRow) * kCell, kCell,
                  kCell};
}

bool ready() {
  SDL_Renderer* renderer = video().renderer;
  if (!cache.enabled || renderer == nullptr) return false;
  if (cache.renderer != renderer) {
    closeSpriteCache();
    cache.renderer = renderer;
    SDL_RendererInfo info{};
    cache.software =
        SDL_GetRendererInfo(renderer, &info) == 0 && std::strcmp(info.name, "software") == 0;
    if (cache.software) {
      cache.atlas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      kAtlasWidth, kAtlasHeight);
    }
  }
  return cache.software && cache.atlas != nullptr;
}

// Lets SDL turn the picture into the entry's cell and finds what shows.
void fill(Entry& e, size_t index, SDL_Texture* texture, const SDL_Rect& source,
          const SDL_FRect& dest, double angle, SDL_RendererFlip flip) {
  Video& v = video();
  const SDL_Rect cell = cellRect(index);
  const int marginX = (kCell - int(std::ceil(dest.w))) / 2;
  const int marginY = (kCell - int(std::ceil(dest.h))) / 2;
  const SDL_FRect inCell{float(cell.x + marginX) + (dest.x - std::floor(dest.x)),
                         float(cell.y + marginY) + (dest.y - std::floor(dest.y)), dest.w, dest.h};
  SDL_SetRenderTarget(v.renderer, cache.atlas);
  SDL_RenderSetClipRect(v.renderer, &cell);
  SDL_SetRenderDrawBlendMode(v.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 0);
  SDL_RenderFillRect(v.renderer, &cell);
  // The picture as it is, alpha and all: blend and alpha come at each copy.
  SDL_SetTextureScaleMode(texture, v.scaleMode);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderCopyExF(v.renderer, texture, &source, &inCell, angle, nullptr, flip);
  const bool read = SDL_RenderReadPixels(v.renderer, &cell, SDL_PIXELFORMAT_ARGB8888,
                                         cache.readBack.data(), kCell * 4) == 0;
  SDL_SetRenderTarget(v.renderer, v.target);
  applyClip();

  int left = kCell, top = kCell, right = -1, bottom = -1;
  for (int y = 0; y < kCell && read; ++y) {
    for (int x = 0; x < kCell; ++x) {
      if ((cache.readBack[size_t(y * kCell + x)] >> 24) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  e.filled = read;
  e.visible = right < 0 ? SDL_Rect{cell.x, cell.y, 0, 0}
                        : SDL_Rect{cell.x + left, cell.y + top, right - left + 1, bottom - top + 1};
  e.offsetX = left - marginX;
  e.offsetY = top - marginY;
}

}  // namespace

bool drawCachedEx(SDL_Texture* texture, const SDL_Rect& source, const SDL_FRect& dest, double angle,
                  SDL_RendererFlip flip) {
  // Unturned and unmirrored, SDL scales instead of turning: a scaled copy
  // that depends on the clip, and cheap enough at the game's sizes.
  if (flip == SDL_FLIP_NONE && double(int(angle / 360)) == angle / 360) return false;
  if (!ready() || dest.x < 0 || dest.y < 0 || dest.w <= 0 || dest.h <= 0 ||
      std::hypot(double(dest.w), double(dest.h)) > kMaxDiagonal) {
    return false;
  }
  Key key;
  key.texture = textureId(texture);
  key.source = source;
  key.width = dest.w;
  key.height = dest.h;
  key.fracX = dest.x - std::floor(dest.x);
  key.fracY = dest.y - std::floor(dest.y);
  key.angle = angle;
  key.flip = flip;
  key.scaleMode = video().scaleMode;

  const size_t first = setOf(key) * kWays;
  Entry* found = nullptr;
  Entry* oldest = &cache.entries[first];
  for (size_t i = first; i < first + kWays; ++i) {
    Entry& e = cache.entries[i];
    if (e.filled && e.key == key) {
      found = &e;
      break;
    }
    if (e.lastUsed < oldest->lastUsed) oldest = &e;
  }
  if (found == nullptr) {
    // Every cell of the set is on screen this frame: draw the slow way.
    if (oldest->lastUsed == cache.frame) return false;
    oldest->key = key;
    fill(*oldest, size_t(oldest - cache.entries.data()), texture, source, dest, angle, flip);
    if (!oldest->filled) return false;
    found = oldest;
  }
  found->lastUsed = cache.frame;
  if (found->visible.w == 0) return true;
  applyDrawState(cache.atlas, 0xFFFFFF);
  const SDL_Rect to{int(std::floor(dest.x)) + found->offsetX,
                    int(std::floor(dest.y)) + found->offsetY, found->visible.w, found->visible.h};
  SDL_RenderCopy(video().renderer, cache.atlas, &found->visible, &to);
  return true;
}

void spriteCacheNextFrame() { ++cache.frame; }

void closeSpriteCache() {
  if (cache.atlas != nullptr && cache.renderer == video().renderer) SDL_DestroyTexture(cache.atlas);
  const bool enabled = cache.enabled;
  cache = Cache{};
  cache.enabled = enabled;
}

void setSpriteCacheEnabled(bool on) {
  closeSpriteCache();
  cache.enabled = on;
}

}  // namespace plat::sdl
