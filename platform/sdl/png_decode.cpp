// PNG files to RGBA pixels with libpng's simplified reader: palette, grey,
// 16-bit and tRNS transparency all arrive as 8-bit RGBA.
#include <png.h>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

bool decodePng(const char* path, RgbaPicture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  out.width = int(image.width);
  out.height = int(image.height);
  out.pixels = std::move(pixels);
  return true;
}

}  // namespace plat::sdl
