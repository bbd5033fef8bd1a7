// Image handles: loaded sheets own a texture; derived images are rectangles
// of a sheet. Handles are never reused, so a stale one stays invalid.
#include <SDL.h>

#include <new>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

namespace {

struct Sheet {
  SDL_Texture* texture = nullptr;  // nullptr once deleted
};

struct Image {
  int sheet = -1;
  SDL_Rect source{};
  bool owner = false;  // deleting the owner deletes the sheet
  bool alive = false;
};

std::vector<Sheet> sheets;
std::vector<Image> images;

Image* findImage(int handle) {
  if (handle < 0 || size_t(handle) >= images.size()) return nullptr;
  Image& image = images[size_t(handle)];
  if (!image.alive || sheets[size_t(image.sheet)].texture == nullptr) return nullptr;
  return &image;
}

int addImage(const Image& image) {
  images.push_back(image);
  return int(images.size() - 1);
}

}  // namespace

bool lookUpImage(int image, ImageView& out) {
  const Image* found = findImage(image);
  if (found == nullptr) return false;
  out = ImageView{sheets[size_t(found->sheet)].texture, found->source};
  return true;
}

void destroyAllImages() {
  for (Sheet& sheet : sheets) {
    if (sheet.texture) SDL_DestroyTexture(sheet.texture);
  }
  sheets.clear();
  images.clear();
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

int loadImage(const char* path) {
  if (video().renderer == nullptr) return kInvalidHandle;
  RgbaPicture picture;
  if (!decodePng(path, picture)) {
    warnMissingFile(path, "that picture stays invisible");
    return kInvalidHandle;
  }
  // ARGB like the target, the format SDL's renderers take without converting.
  std::vector<uint32_t> argb;
  try {
    argb.resize(picture.pixels.size() / 4);
  } catch (const std::bad_alloc&) {
    return kInvalidHandle;
  }
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* p = &picture.pixels[i * 4];
    argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  SDL_Texture* texture = SDL_CreateTexture(video().renderer, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, picture.width, picture.height);
  if (texture == nullptr) return kInvalidHandle;
  if (SDL_UpdateTexture(texture, nullptr, argb.data(), picture.width * 4) != 0) {
    SDL_DestroyTexture(texture);
    return kInvalidHandle;
  }
  sheets.push_back(Sheet{texture});
  return addImage(
      Image{int(sheets.size() - 1), SDL_Rect{0, 0, picture.width, picture.height}, true, true});
}

int deriveImage(int left, int top, int width, int height, int sheet) {
  const Image* parent = findImage(sheet);
  if (parent == nullptr) return kInvalidHandle;
  const SDL_Rect wanted{parent->source.x + left, parent->source.y + top, width, height};
  SDL_Rect source;
  // Only what lies inside the parent can be drawn.
  if (!SDL_IntersectRect(&wanted, &parent->source, &source)) return kInvalidHandle;
  return addImage(Image{parent->sheet, source, false, true});
}

void deleteImage(int image) {
  Image* found = findImage(image);
  if (found == nullptr) return;
  found->alive = false;
  if (found->owner) {
    Sheet& sheet = sheets[size_t(found->sheet)];
    SDL_DestroyTexture(sheet.texture);
    sheet.texture = nullptr;  // every image cut from it is now invalid
  }
}

}  // namespace plat
