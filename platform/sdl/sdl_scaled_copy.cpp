// Scaled pictures on SDL's software renderer: scaled once, not every frame,
// and additive ones added only where they add light.
//
// A scaled copy whose destination reaches past the screen's edges (a
// background strip sliding in or out of the field) is scaled by SDL whole
// into a scratch surface, every frame, and then copied under the clip. We
// keep that whole scaled picture, made by SDL the same way on its first
// draw, and copy from it: the same pixels, without the scaling. That first
// draw also checks the copy against SDL's own; an SDL that scales these
// copies some other way gets them drawn its way. A copy inside the screen
// SDL scales from its clipped rectangles instead, which we leave to it, but
// for additive pictures (below).
//
// An additive picture is light on black: the fast strip is a few star
// streaks, and black adds nothing, while SDL's additive blitter is its
// slowest, some 1.3 ms for a strip over the field. Of a kept picture we know
// the tiles holding any colour; of one we do not keep, SDL scales it under
// the same clip into a picture of ours (the pixels of its own scratch
// surface), which we read back. Either way only the tiles with colour are
// added, with the draw's own blend, alpha and tint: a pixel with no colour
// adds nothing under any alpha, so the picture is the same.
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
constexpr int kTilesDown = (kScreenHeight + kTile - 1) / kTile;
using TileMap = std::array<std::array<bool, kTilesAcross>, kTilesDown>;

// A picture scaled whole to one size, as SDL scales it for a copy that
// reaches past the picture's edges, and its tiles holding any colour.
struct Scaled {
  SDL_Texture* from = nullptr;  // nullptr: an empty entry
  SDL_Rect source{};
  int width = 0, height = 0;
  SDL_ScaleMode mode = SDL_ScaleModeNearest;
  SDL_Texture* picture = nullptr;
  TileMap lit{};
  uint64_t made = 0, lastUsed = 0;
};

// Both background strips, with room for a picture or two more.
constexpr size_t kScaledKept = 4;

struct ScaledCopies {
  SDL_Renderer* renderer = nullptr;  // the renderer the textures below belong to
  SDL_Texture* scratch = nullptr;    // 640 x 480: a clipped scaling where it lands
  bool enabled = true;
  bool software = false;
  // False once a kept picture came out unlike SDL's own scaling of it: an
  // SDL that scales such copies otherwise.
  bool keptLikeSdl = true;
  uint64_t draws = 0;
  std::array<Scaled, kScaledKept> kept{};
  std::array<uint32_t, size_t(kScreenWidth) * kScreenHeight> pixels{};
  std::array<uint32_t, size_t(kScreenWidth) * kScreenHeight> check{};
  TileMap lit{};
};
ScaledCopies sparse;

bool ready() {
  SDL_Renderer* renderer = video().renderer;
  if (!sparse.enabled || renderer == nullptr) return false;
  if (sparse.renderer != renderer) {
    closeScaledCopies();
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

// Copies `source` of the texture into `into` at `dest`, unblended and
// scaled as SDL scales it, under `clip` (or none), and reads `area` of the
// result back into `out` (640 pixels a row).
bool scaleBySdl(SDL_Texture* texture, const SDL_Rect& source, SDL_Texture* into,
                const SDL_Rect& dest, const SDL_Rect* clip, const SDL_Rect& area, uint32_t* out) {
  const Video& v = video();
  SDL_SetRenderTarget(v.renderer, into);
  SDL_RenderSetClipRect(v.renderer, clip);
  SDL_SetRenderDrawBlendMode(v.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 0);
  SDL_RenderFillRect(v.renderer, &area);
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(v.renderer, texture, &source, &dest);
  const bool read =
      SDL_RenderReadPixels(v.renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, kScreenWidth * 4) == 0;
  SDL_SetRenderTarget(v.renderer, v.target);
  applyClip();
  return read;
}

// Marks the tiles of a w x h picture in sparse.pixels holding any colour.
void findLitTiles(int width, int height, TileMap& lit) {
  for (int ty = 0; ty * kTile < height; ++ty) {
    lit[size_t(ty)].fill(false);
    for (int y = ty * kTile; y < std::min(height, (ty + 1) * kTile); ++y) {
      const uint32_t* row = sparse.pixels.data() + size_t(y) * kScreenWidth;
      for (int tx = 0; tx * kTile < width; ++tx) {
        if (lit[size_t(ty)][size_t(tx)]) continue;
        uint32_t colour = 0;
        for (int x = tx * kTile; x < std::min(width, (tx + 1) * kTile); ++x) colour |= row[x];
        lit[size_t(ty)][size_t(tx)] = (colour & 0xFFFFFF) != 0;
      }
    }
  }
}

// Adds the lit tiles (counted from `at`) that fall in `area`, each row's
// runs of them as one copy, from `picture`, whose corner lands at `corner`.
void addLitTiles(SDL_Texture* picture, SDL_Point corner, const TileMap& lit, SDL_Point at,
                 const SDL_Rect& area) {
  const Video& v = video();
  const int firstRow = (area.y - at.y) / kTile, lastRow = (area.y + area.h - 1 - at.y) / kTile;
  const int firstColumn = (area.x - at.x) / kTile;
  const int lastColumn = (area.x + area.w - 1 - at.x) / kTile;
  for (int ty = firstRow; ty <= lastRow; ++ty) {
    const auto& row = lit[size_t(ty)];
    for (int tx = firstColumn; tx <= lastColumn;) {
      if (!row[size_t(tx)]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end <= lastColumn && row[size_t(end)]) ++end;
      const SDL_Rect run{at.x + tx * kTile, at.y + ty * kTile, (end - tx) * kTile, kTile};
      SDL_Rect to{};
      if (SDL_IntersectRect(&run, &area, &to)) {
        const SDL_Rect from{to.x - corner.x, to.y - corner.y, to.w, to.h};
        SDL_RenderCopy(v.renderer, picture, &from, &to);
      }
      tx = end;
    }
  }
}

// The picture scaled whole to the destination's size, made on first use.
const Scaled* scaledWhole(SDL_Texture* texture, const SDL_Rect& source, int width, int height) {
  const SDL_ScaleMode mode = video().scaleMode;
  Scaled* oldest = &sparse.kept[0];
  for (Scaled& s : sparse.kept) {
    if (s.from == texture && SDL_RectEquals(&s.source, &source) && s.width == width &&
        s.height == height && s.mode == mode) {
      s.lastUsed = sparse.draws;
      return &s;
    }
    if (s.lastUsed < oldest->lastUsed) oldest = &s;
  }
  Scaled& s = *oldest;
  if (s.picture != nullptr) SDL_DestroyTexture(s.picture);
  s = Scaled{};
  s.picture = SDL_CreateTexture(video().renderer, SDL_PIXELFORMAT_ARGB8888,
                                SDL_TEXTUREACCESS_TARGET, width, height);
  if (s.picture == nullptr) return nullptr;
  const SDL_Rect whole{0, 0, width, height};
  if (!scaleBySdl(texture, source, s.picture, whole, nullptr, whole, sparse.pixels.data())) {
    SDL_DestroyTexture(s.picture);
    s.picture = nullptr;
    return nullptr;
  }
  findLitTiles(width, height, s.lit);
  s.from = texture;
  s.source = source;
  s.width = width;
  s.height = height;
  s.mode = mode;
  s.made = s.lastUsed = sparse.draws;
  return &s;
}

// Whether copying the kept picture to `dest` under the clip gives what SDL's
// own scaled copy gives there: checked on each picture's first draw.
bool keptAsSdlScales(SDL_Texture* texture, const SDL_Rect& source, const Scaled& kept,
                     const SDL_Rect& dest, const SDL_Rect& area) {
  const Video& v = video();
  if (!scaleBySdl(texture, source, sparse.scratch, dest, &v.clip, area, sparse.check.data())) {
    return false;
  }
  const SDL_Rect from{area.x - dest.x, area.y - dest.y, area.w, area.h};
  if (!scaleBySdl(kept.picture, from, sparse.scratch, area, &v.clip, area, sparse.pixels.data())) {
    return false;
  }
  for (int y = 0; y < area.h; ++y) {
    const size_t row = size_t(y) * kScreenWidth;
    if (std::memcmp(&sparse.check[row], &sparse.pixels[row], size_t(area.w) * 4) != 0) return false;
  }
  return true;
}

}  // namespace

bool drawScaledCopy(SDL_Texture* texture, const SDL_Rect& source, const SDL_Rect& dest) {
  const Video& v = video();
  if (source.w == dest.w && source.h == dest.h) return false;
  if (!ready()) return false;
  ++sparse.draws;
  SDL_Rect area{};
  if (!SDL_IntersectRect(&v.clip, &dest, &area)) return true;  // nothing shows
  const bool add = v.blendMode == kBlendAdd;

  const SDL_Rect screen{0, 0, kScreenWidth, kScreenHeight};
  SDL_Rect inside{};
  const bool past = !SDL_IntersectRect(&screen, &dest, &inside) || !SDL_RectEquals(&inside, &dest);
  if (past && sparse.keptLikeSdl && dest.w <= kScreenWidth && dest.h <= kScreenHeight) {
    // SDL would scale the picture whole and copy it under the clip.
    const uint64_t draw = sparse.draws;
    const Scaled* s = scaledWhole(texture, source, dest.w, dest.h);
    if (s == nullptr) return false;
    const bool made = s->made == draw;
    if (made && !keptAsSdlScales(texture, source, *s, dest, area)) {
      sparse.keptLikeSdl = false;
      forgetScaledCopies();
      return false;
    }
    applyDrawState(s->picture, 0xFFFFFF);
    if (add) {
      const SDL_Point corner{dest.x, dest.y};
      addLitTiles(s->picture, corner, s->lit, corner, area);
    } else {
      const SDL_Rect from{area.x - dest.x, area.y - dest.y, area.w, area.h};
      SDL_RenderCopy(v.renderer, s->picture, &from, &area);
    }
    return true;
  }
  // Inside the picture, SDL scales from the clipped rectangles; for additive
  // pictures only (bilinear: SDL's nearest scaling blends as it scales), we
  // let it scale them into the scratch picture and add what has colour.
  if (!add || v.scaleMode != SDL_ScaleModeLinear) return false;
  if (!scaleBySdl(texture, source, sparse.scratch, dest, &v.clip, area, sparse.pixels.data())) {
    return false;
  }
  findLitTiles(area.w, area.h, sparse.lit);
  applyDrawState(sparse.scratch, 0xFFFFFF);
  // The scratch picture holds the area at its own place; tiles from its corner.
  addLitTiles(sparse.scratch, SDL_Point{0, 0}, sparse.lit, SDL_Point{area.x, area.y}, area);
  return true;
}

void forgetScaledCopies() {
  for (Scaled& s : sparse.kept) {
    if (s.picture != nullptr && sparse.renderer == video().renderer) SDL_DestroyTexture(s.picture);
    s = Scaled{};
  }
}

void closeScaledCopies() {
  forgetScaledCopies();
  if (sparse.scratch != nullptr && sparse.renderer == video().renderer) {
    SDL_DestroyTexture(sparse.scratch);
  }
  sparse.renderer = nullptr;
  sparse.scratch = nullptr;
  sparse.software = false;
  sparse.keptLikeSdl = true;
}

int keptScaledCopies() {
  int kept = 0;
  for (const Scaled& s : sparse.kept) kept += s.from != nullptr;
  return sparse.keptLikeSdl ? kept : 0;
}

void setScaledCopyEnabled(bool on) {
  closeScaledCopies();
  sparse.enabled = on;
}

}  // namespace plat::sdl
