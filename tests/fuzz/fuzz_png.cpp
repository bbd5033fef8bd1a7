// Picture files as they may come from a damaged or hostile disk: any bytes,
// including headers that claim gigabytes of pixels. Decoding must refuse or
// succeed within the picture size limit, never allocate past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/sdl/sdl_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::sdl::RgbaPicture picture;
  if (plat::sdl::decodePngBytes(std::span<const uint8_t>(data, size), picture)) {
    const bool inLimits = picture.width > 0 && picture.height > 0 &&
                          uint32_t(picture.width) <= plat::sdl::kMaxPictureSide &&
                          uint32_t(picture.height) <= plat::sdl::kMaxPictureSide &&
                          picture.pixels.size() == size_t(picture.width) * picture.height * 4;
    if (!inLimits) std::abort();
  }
  return 0;
}
