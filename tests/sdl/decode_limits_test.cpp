// Pictures and sounds that claim far more than any of the game's: refused as
// missing before their memory is asked for; files that are not regular files
// (a FIFO) are missing too, and never block the load.
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

using DecodeLimits = PlatformTest;

// A PNG whose header claims width x height, followed by a few bytes of
// nothing: the bomb is in the header alone.
std::string pngClaiming(const std::string& name, uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  const auto be32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 255);
  };
  be32(13);
  out += "IHDR";
  be32(width);
  be32(height);
  out += std::string("\x08\x06\x00\x00\x00", 5);  // 8-bit RGBA
  be32(0);                                        // a CRC libpng may or may not check
  out += std::string(40, '\0');
  return writeBytes(name, out);
}

TEST_F(DecodeLimits, PicturesLargerThan2048AreMissing) {
  const struct {
    const char* name;
    std::string path;
    bool loads;
  } cases[] = {
      {"30000 x 30000 claimed", pngClaiming("bomb.png", 30000, 30000), false},
      {"2049 wide", writePng("wide.png", 2049, 1, std::vector<uint32_t>(2049, 0xFF102030)), false},
      {"2049 tall", writePng("tall.png", 1, 2049, std::vector<uint32_t>(2049, 0xFF102030)), false},
      {"2048 wide", writePng("edge.png", 2048, 1, std::vector<uint32_t>(2048, 0xFF102030)), true},
      {"small", writePng("small.png", 4, 4, std::vector<uint32_t>(16, 0xFF102030)), true},
  };
  for (const auto& c : cases) {
    const int image = plat::loadImage(c.path.c_str());
    EXPECT_EQ(image != plat::kInvalidHandle, c.loads) << c.name;
    plat::deleteImage(image);
  }
}

TEST_F(DecodeLimits, SoundsLongerThanTenMinutesAreMissing) {
  const struct {
    const char* name;
    std::string path;
    bool loads;
  } cases[] = {
      // 2000 samples at 1 Hz: half an hour once resampled to 44100 Hz.
      {"1 Hz", writeWav("slow.wav", 1, 1, std::vector<int16_t>(2000, 100)), false},
      {"8 Hz for 601 s", writeWav("long.wav", 8, 1, std::vector<int16_t>(8 * 601, 100)), false},
      {"8 Hz for a minute", writeWav("short.wav", 8, 1, std::vector<int16_t>(8 * 60, 100)), true},
      {"a plain second", writeWav("plain.wav", 44100, 2, std::vector<int16_t>(88200, 100)), true},
      {"junk", writeBytes("junk.wav", std::string(4000, '\xff')), false},
  };
  for (const auto& c : cases) {
    const int sound = plat::loadSound(c.path.c_str(), 1);
    EXPECT_EQ(sound != plat::kInvalidHandle, c.loads) << c.name;
    plat::deleteSound(sound);
  }
}

// A RIFF/WAVE file of the given chunks, each written with its declared size
// and then only the bytes it really has.
struct Chunk {
  const char* id;
  uint32_t declared;
  std::string body;
};
std::string riffWave(std::initializer_list<Chunk> chunks) {
  std::string body = "WAVE";
  const auto put32 = [&](uint32_t v) {
    for (int s = 0; s < 32; s += 8) body += char((v >> s) & 255);
  };
  for (const Chunk& c : chunks) {
    body += c.id;
    put32(c.declared);
    body += c.body;
  }
  std::string out = "RIFF";
  const uint32_t riffSize = uint32_t(body.size());
  for (int s = 0; s < 32; s += 8) out += char((riffSize >> s) & 255);
  return out + body;
}

// PCM, 44100 Hz, stereo, 16-bit: the fmt chunk's 16 bytes.
const std::string kStereoFormat("\x01\x00\x02\x00\x44\xac\x00\x00\x10\xb1\x02\x00\x04\x00\x10\x00",
                                16);

TEST_F(DecodeLimits, WavChunksClaimingMoreThanTheFileAreMissing) {
  const std::string data444(444, '\x25');
  const struct {
    const char* name;
    std::string bytes;
    bool loads;
  } cases[] = {
      // The fuzzer's find (tests/fuzz/corpus/wav/data_claims_4265475608.wav):
      // 488 bytes whose data chunk claims 4,265,475,608.
      {"data claims 4 GB", riffWave({{"fmt ", 16, kStereoFormat}, {"data", 0xFE3DFE18, data444}}),
       false},
      {"data claims one byte more than it has",
       riffWave({{"fmt ", 16, kStereoFormat}, {"data", 445, data444}}), false},
      {"fmt claims 4 GB", riffWave({{"fmt ", 0xFFFFFFF0, kStereoFormat}, {"data", 444, data444}}),
       false},
      {"an unknown chunk first claims 4 GB",
       riffWave(
           {{"LIST", 0xFFFFFFF0, "abcd"}, {"fmt ", 16, kStereoFormat}, {"data", 444, data444}}),
       false},
      {"data before fmt", riffWave({{"data", 444, data444}, {"fmt ", 16, kStereoFormat}}), false},
      {"data claims exactly what it has",
       riffWave({{"fmt ", 16, kStereoFormat}, {"data", 444, data444}}), true},
      {"an odd unknown chunk, padded, first",
       riffWave({{"LIST", 3, std::string("abc\0", 4)},
                 {"fmt ", 16, kStereoFormat},
                 {"data", 444, data444}}),
       true},
  };
  for (const auto& c : cases) {
    const std::string path = writeBytes("chunks.wav", c.bytes);
    const int sound = plat::loadSound(path.c_str(), 1);
    EXPECT_EQ(sound != plat::kInvalidHandle, c.loads) << c.name;
    plat::deleteSound(sound);
  }
}

// A well-formed AIFF and VOC of 400 8-bit or 16-bit mono samples: SDL_mixer
// reads both, trusting their headers' sizes as its WAV loader does.
std::string aiff() {
  std::string ssnd("SSND\x00\x00\x03\x28", 8);  // 8 + 800 bytes
  ssnd += std::string(8, '\0') + std::string(800, '\x10');
  std::string comm("COMM\x00\x00\x00\x12\x00\x01\x00\x00\x01\x90\x00\x10",
                   16);                                                 // mono, 400, 16-bit
  comm += std::string("\x40\x0e\xac\x44\x00\x00\x00\x00\x00\x00", 10);  // 44100 Hz
  std::string form = "AIFF" + comm + ssnd;
  std::string size;
  for (int s = 24; s >= 0; s -= 8) size += char((form.size() >> s) & 255);
  return "FORM" + size + form;
}
std::string voc() {
  std::string out("Creative Voice File\x1a\x1a\x00\x0a\x01\x29\x11", 26);
  out += std::string("\x01\x92\x01\x00\x83\x00", 6);  // sound block: 402 bytes, 8000 Hz, 8-bit
  out += std::string(400, '\x80');
  return out + std::string(1, '\0');
}

TEST_F(DecodeLimits, OnlyWavAndMp3AreHandedToTheDecoder) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"AIFF", aiff()}, {"VOC", voc()}};
  for (const auto& c : cases) {
    const std::string path = writeBytes("other.snd", c.bytes);
    EXPECT_EQ(plat::loadSound(path.c_str(), 1), plat::kInvalidHandle) << c.name;
  }
}

TEST_F(DecodeLimits, AFifoIsMissingAndDoesNotBlock) {
  const std::string fifo = (scratchFolder() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  ::alarm(120);  // a load that blocks ends the test run instead of hanging it
  EXPECT_EQ(plat::loadImage(fifo.c_str()), plat::kInvalidHandle);
  EXPECT_EQ(plat::loadSound(fifo.c_str(), 1), plat::kInvalidHandle);
  ::alarm(0);
}

}  // namespace
}  // namespace sdltest
