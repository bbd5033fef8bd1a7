// PNG files to RGBA pixels with libpng's simplified reader: palette, grey,
// 16-bit and tRNS transparency all arrive as 8-bit RGBA. The size in the
// header is checked before anything is allocated: a tiny file can claim a
// picture of gigabytes.
#include <png.h>

#include <new>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

bool decodePngBytes(std::span<const uint8_t> bytes, RgbaPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
  if (image.width == 0 || image.height == 0 || image.width > kMaxPictureSide ||
      image.height > kMaxPictureSide) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGBA;
  try {
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
      png_image_free(&image);
      return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels = std::move(pixels);
    return true;
  } catch (const std::bad_alloc&) {
    png_image_free(&image);
    return false;
  }
}

}  // namespace plat::sdl
