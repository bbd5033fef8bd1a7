// WAVE file writing.
#include "tools/assetgen/audio_wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace assetgen::audio {

namespace {
// Builds a complete WAVE file in memory and then writes it out in one call. The put helpers append
// numbers low byte first, whatever the host's byte order, and four-character tags without their
// terminator. writeWav16 uses them to lay down the 44-byte header and then the samples, each
// passed through toPcm16.
void put16(std::vector<unsigned char>& out, std::uint16_t v) {
  out.push_back(static_cast<unsigned char>(v & 0xff));
  out.push_back(static_cast<unsigned char>(v >> 8));
}
void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
}
void putTag(std::vector<unsigned char>& out, const char* tag) {
  out.insert(out.end(), tag, tag + 4);
}
// Clamping comes first so that loud input cannot overflow the 16-bit result. The scale is the same
// on both sides: 1.0 gives 32767 and -1.0 gives -32767, so -32768 never occurs.
std::int16_t toPcm16(float v) {
  const double scaled = std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0;
  return static_cast<std::int16_t>(std::lround(scaled));
}
}  // namespace

bool writeWav16(const std::filesystem::path& path, const Stereo& sound) {
  constexpr std::uint16_t kChannels = 2;
  constexpr std::uint16_t kBits = 16;
  const auto dataBytes = static_cast<std::uint32_t>(sound.frames() * kChannels * (kBits / 8));

  std::vector<unsigned char> out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // The RIFF size counts what follows this field: the 36 remaining header bytes plus the samples.
  put32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, kChannels);
  put32(out, kSampleRate);
  put32(out, kSampleRate * kChannels * (kBits / 8));
  put16(out, kChannels * (kBits / 8));
  put16(out, kBits);
  putTag(out, "data");
  put32(out, dataBytes);
  for (std::size_t i = 0; i < sound.frames(); ++i) {
    put16(out, static_cast<std::uint16_t>(toPcm16(sound.left[i])));
    put16(out, static_cast<std::uint16_t>(toPcm16(sound.right[i])));
  }

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  // A failed open ends up here too, because it sets the stream's fail state and the write then
  // does nothing.
  if (!file) {
    std::fprintf(stderr, "assetgen: cannot write %s\n", path.string().c_str());
    return false;
  }
  return true;
}

}  // namespace assetgen::audio
