// RGBA pixels to a PNG file, for screenshots.
#include <png.h>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

bool encodePng(const char* path, const RgbaPicture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(picture.width);
  image.height = png_uint_32(picture.height);
  image.format = PNG_FORMAT_RGBA;
  const bool written =
      png_image_write_to_file(&image, path, 0, picture.pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return written;
}

}  // namespace plat::sdl
