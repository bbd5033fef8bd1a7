// Sound files to samples at the mixer's rate through SDL_mixer, after a look
// at their headers: a few bytes can claim hours of sound (a WAV at 1 Hz is
// stretched 44100 times by the resampler) or gigabytes of data, so a sound
// that would come out longer than kMaxSoundSeconds, or whose chunks claim more
// than the file holds, is refused before anything is decoded or allocated.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

namespace {

uint32_t le16(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Seconds the WAV's data holds, from its fmt and data chunks; -1 when it
// cannot be told (SDL then decides whether it is a sound at all), and
// kRefused when any chunk declares more bytes than the file has left: SDL
// allocates a chunk's declared size before it reads it, so a 488-byte file
// whose data chunk claims 4 GB would be a 4 GB allocation.
constexpr double kRefused = 1e30;
double wavSeconds(std::span<const uint8_t> b) {
  uint32_t format = 0, channels = 0, rate = 0, blockAlign = 0;
  bool haveFormat = false;
  double seconds = -1;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le32(b, at + 4);
    const size_t body = at + 8;
    // The last chunk may lack its pad byte; its body may not be short.
    if (size > b.size() - body) return kRefused;
    if (std::memcmp(&b[at], "fmt ", 4) == 0) {
      if (size < 16) return kRefused;
      format = le16(b, body);
      channels = le16(b, body + 2);
      rate = le32(b, body + 4);
      blockAlign = le16(b, body + 12);
      haveFormat = true;
    } else if (std::memcmp(&b[at], "data", 4) == 0) {
      if (!haveFormat || rate == 0 || channels == 0 || blockAlign == 0) return kRefused;
      // Plain PCM, float and the 8-bit laws hold one frame per block; the
      // ADPCM kinds pack up to two samples per byte.
      const bool framePerBlock =
          format == 1 || format == 3 || format == 6 || format == 7 || format == 0xFFFE;
      const double frames = framePerBlock ? double(size) / blockAlign : 2.0 * size / channels;
      seconds = std::max(seconds, frames / rate);
    }
    at = body + size_t(std::min<uint64_t>(uint64_t(size) + (size & 1), b.size() - body));
  }
  return seconds;
}

// Seconds of MPEG audio frames in the bytes, counting every frame header the
// decoder could find (free-format ones as if a frame began at every byte).
double mp3Seconds(std::span<const uint8_t> b) {
  static constexpr uint16_t kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  size_t at = 0;
  if (b.size() >= 10 && std::memcmp(b.data(), "ID3", 3) == 0) {
    at = 10 + (size_t(b[6] & 0x7F) << 21 | size_t(b[7] & 0x7F) << 14 | size_t(b[8] & 0x7F) << 7 |
               size_t(b[9] & 0x7F));
  }
  double seconds = 0;
  while (at + 4 <= b.size()) {
    const uint8_t h1 = b[at + 1], h2 = b[at + 2];
    const uint32_t version = (h1 >> 3) & 3;      // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const uint32_t layer = 3 - ((h1 >> 1) & 3);  // 0: layer I, 1: II, 2: III
    const uint32_t bitrateIndex = h2 >> 4, rateIndex = (h2 >> 2) & 3;
    if (b[at] != 0xFF || (h1 & 0xE0) != 0xE0 || version == 1 || layer == 3 || bitrateIndex == 15 ||
        rateIndex == 3) {
      ++at;
      continue;
    }
    const bool mpeg1 = version == 3;
    const uint32_t rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint32_t samples = layer == 0 ? 384 : (layer == 2 && !mpeg1) ? 576 : 1152;
    seconds += double(samples) / rate;
    const uint32_t kbps = kBitrates[mpeg1 ? 0 : 1][layer][bitrateIndex];
    const uint32_t padding = (h2 >> 1) & 1;
    const size_t length = layer == 0 ? (12 * kbps * 1000 / rate + padding) * 4
                                     : samples / 8 * kbps * 1000 / rate + padding;
    at += kbps == 0 || length < 4 ? 1 : length;
  }
  return seconds;
}

}  // namespace

namespace {
void freeDecoded(int16_t* samples) { SDL_free(samples); }
}  // namespace

bool decodeSoundBytes(std::span<const uint8_t> bytes, SoundData& out) {
  const bool wav = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                   std::memcmp(&bytes[8], "WAVE", 4) == 0;
  // Only the two kinds the game ships are handed to SDL_mixer: its other
  // loaders (AIFF, VOC, ...) would allocate what their headers claim.
  const bool mp3 = bytes.size() >= 4 && (std::memcmp(bytes.data(), "ID3", 3) == 0 ||
                                         (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0));
  if (!wav && !mp3) return false;
  const double seconds = wav ? wavSeconds(bytes) : mp3Seconds(bytes);
  if (seconds > double(kMaxSoundSeconds)) return false;
  SDL_RWops* file = SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
  if (file == nullptr) return false;
  // The file is closed here, not by SDL_mixer: some of its MP3 failure paths
  // leave a source it was asked to free open (found by fuzzing).
  Mix_Chunk* chunk = Mix_LoadWAV_RW(file, 0);
  SDL_RWclose(file);
  if (chunk == nullptr) return false;
  const size_t count = chunk->alen / sizeof(int16_t);
  bool ok = count <= size_t(kMaxSoundSeconds) * 44100 * 2;
  const auto* first = reinterpret_cast<int16_t*>(chunk->abuf);
  out.decoded.reset();
  out.decodedCount = 0;
  out.samples.clear();
  if (ok && chunk->allocated != 0) {
    // The chunk's buffer becomes ours; freeing the chunk then leaves it be.
    out.decoded = DecodedBuffer(reinterpret_cast<int16_t*>(chunk->abuf), freeDecoded);
    out.decodedCount = count;
    chunk->allocated = 0;
  } else if (ok) {
    try {
      out.samples.assign(first, first + count);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  Mix_FreeChunk(chunk);
  return ok;
}

}  // namespace plat::sdl
