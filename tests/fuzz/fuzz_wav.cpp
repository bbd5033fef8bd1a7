// Sound files as they may come from a damaged or hostile disk: any bytes,
// including WAV headers that claim a rate of 1 Hz or hours of data. Decoding
// on SDL's dummy audio device must refuse or stay within the length limit.
#include <SDL.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(0) != 0 || !plat::sdl::openAudio()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::sdl::SoundData sound;
  if (plat::sdl::decodeSoundBytes(std::span<const uint8_t>(data, size), sound)) {
    const size_t limit = size_t(plat::sdl::kMaxSoundSeconds) * plat::sdl::soundFrequency() * 2;
    if (sound.pcm().size() > limit) std::abort();
  }
  return 0;
}
