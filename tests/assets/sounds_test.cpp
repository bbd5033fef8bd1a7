// Checks on the generated sounds and tunes in mirt/ (run from the build
// folder): lengths, levels, clean edges, and for the MP3s that the decoder
// gives back exactly the samples we synthesized, so the play tune's loop
// point at 14.5 s lands on the right sample and its seam is smooth.
#include <gtest/gtest.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch.h"
#include "tools/assetgen/audio_synth.h"
#include "tools/assetgen/music.h"
#include "tools/assetgen/sound_effects.h"

namespace {

namespace fs = std::filesystem;
using assetgen::audio::Stereo;

constexpr int kRate = 44100;
const fs::path kMirt = "mirt";

double toDb(double amplitude) { return 20.0 * std::log10(std::max(amplitude, 1e-12)); }

using test_support::readText;

// ---- decoding -------------------------------------------------------------

struct Pcm {
  long rate = 0;
  int channels = 0;
  int bits = 0;
  Stereo sound;  // mono files are copied to both sides
  std::string error;
};

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
std::uint16_t le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    static_cast<unsigned char>(b[at + 1]) << 8);
}

Pcm readWav(const fs::path& path) {
  Pcm pcm;
  const std::string b = readText(path);
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
    pcm.error = "not a RIFF/WAVE file";
    return pcm;
  }
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string id = b.substr(at, 4);
    const std::uint32_t size = le32(b, at + 4);
    const std::size_t body = at + 8;
    if (body + size > b.size()) break;
    if (id == "fmt " && size >= 16) {
      if (le16(b, body) != 1) {
        pcm.error = "not PCM";
        return pcm;
      }
      pcm.channels = le16(b, body + 2);
      pcm.rate = le32(b, body + 4);
      pcm.bits = le16(b, body + 14);
      haveFormat = true;
    } else if (id == "data" && haveFormat && pcm.bits == 16 && pcm.channels >= 1) {
      const std::size_t frames = size / (2u * static_cast<unsigned>(pcm.channels));
      pcm.sound.resize(frames);
      for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t f = body + i * 2u * static_cast<unsigned>(pcm.channels);
        pcm.sound.left[i] = static_cast<std::int16_t>(le16(b, f)) / 32768.0f;
        pcm.sound.right[i] =
            static_cast<std::int16_t>(le16(b, pcm.channels > 1 ? f + 2 : f)) / 32768.0f;
      }
      return pcm;
    }
    at = body + size + (size & 1u);
  }
  pcm.error = "no 16-bit PCM data chunk";
  return pcm;
}

// Decodes with libmpg123 left at its defaults (as SDL2_mixer does), apart
// from asking for float samples: gapless trimming must come from the file.
// With startFrame, seeks there first, as the player does to loop the tune.
Pcm decodeMp3(const fs::path& path, long long startFrame = 0) {
  Pcm pcm;
  int err = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) {
    pcm.error = "mpg123_new failed";
    return pcm;
  }
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  mpg123_format(mh, kRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  if (mpg123_open(mh, path.c_str()) != MPG123_OK) {
    pcm.error = std::string("cannot open: ") + mpg123_strerror(mh);
    mpg123_delete(mh);
    return pcm;
  }
  int encoding = 0;
  mpg123_getformat(mh, &pcm.rate, &pcm.channels, &encoding);
  pcm.bits = 32;
  if (startFrame > 0 &&
      mpg123_seek(mh, static_cast<off_t>(startFrame), SEEK_SET) != static_cast<off_t>(startFrame)) {
    pcm.error = std::string("cannot seek: ") + mpg123_strerror(mh);
    mpg123_close(mh);
    mpg123_delete(mh);
    return pcm;
  }
  std::vector<float> buffer(8192);
  for (;;) {
    std::size_t done = 0;
    const int rc = mpg123_read(mh, buffer.data(), buffer.size() * sizeof(float), &done);
    const std::size_t samples = done / sizeof(float);
    for (std::size_t i = 0;
         pcm.channels > 0 && i + static_cast<std::size_t>(pcm.channels) <= samples;
         i += static_cast<std::size_t>(pcm.channels)) {
      pcm.sound.left.push_back(buffer[i]);
      pcm.sound.right.push_back(buffer[pcm.channels > 1 ? i + 1 : i]);
    }
    if (rc == MPG123_DONE) break;
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) {
      pcm.error = std::string("decode error: ") + mpg123_strerror(mh);
      break;
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return pcm;
}

// ---- measures -------------------------------------------------------------

float peak(const Stereo& s) {
  float p = 0.0f;
  for (std::size_t i = 0; i < s.frames(); ++i)
    p = std::max({p, std::fabs(s.left[i]), std::fabs(s.right[i])});
  return p;
}

double rms(const std::vector<float>& v, std::size_t from, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(count));
}

double rmsDifference(const std::vector<float>& a, std::size_t fromA, const std::vector<float>& b,
                     std::size_t fromB, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double d = static_cast<double>(a[fromA + i]) - b[fromB + i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

// The lag (decoded relative to reference) with the highest correlation over
// a window centred on `centre`.
int bestLag(const std::vector<float>& decoded, const std::vector<float>& reference,
            std::size_t centre, int maxLag) {
  constexpr std::size_t kHalf = 2048;
  double best = -1e300;
  int bestAt = 0;
  for (int lag = -maxLag; lag <= maxLag; ++lag) {
    double c = 0.0;
    for (std::size_t i = centre - kHalf; i < centre + kHalf; ++i)
      c += static_cast<double>(reference[i]) *
           decoded[static_cast<std::size_t>(static_cast<long long>(i) + lag)];
    if (c > best) {
      best = c;
      bestAt = lag;
    }
  }
  return bestAt;
}

// The size of the sample-to-sample step that `fraction` of all steps stay under.
double stepQuantile(const std::vector<float>& v, std::size_t from, std::size_t to,
                    double fraction) {
  std::vector<float> steps;
  steps.reserve(to - from);
  for (std::size_t i = from + 1; i < to; ++i) steps.push_back(std::fabs(v[i] - v[i - 1]));
  const auto k = static_cast<std::ptrdiff_t>(fraction * static_cast<double>(steps.size() - 1));
  std::nth_element(steps.begin(), steps.begin() + k, steps.end());
  return steps[static_cast<std::size_t>(k)];
}

// ---- sound effects --------------------------------------------------------

struct EffectCase {
  const char* file;
  double seconds;  // intended length
  const char* what;
};

const EffectCase kEffects[] = {
    {"mt.wav", 0.040, "cursor blip"},
    {"eb1.wav", 0.250, "confirm chime"},
    {"se1.wav", 0.600, "start shimmer"},
    {"se2.wav", 0.150, "catch ting"},
};

// Names the case by its file in test listings (instead of a byte dump).
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.file; }

class SoundEffect : public ::testing::TestWithParam<EffectCase> {};

TEST_P(SoundEffect, IsA44kStereo16BitWavOfTheIntendedLength) {
  const EffectCase& c = GetParam();
  const Pcm pcm = readWav(kMirt / c.file);
  ASSERT_TRUE(pcm.error.empty()) << c.file << ": " << pcm.error;
  EXPECT_EQ(pcm.rate, kRate);
  EXPECT_EQ(pcm.bits, 16);
  EXPECT_EQ(pcm.channels, 2) << "all effects share one layout";
  const double seconds = static_cast<double>(pcm.sound.frames()) / kRate;
  EXPECT_NEAR(seconds, c.seconds, c.seconds * 0.15) << c.what;
}

TEST_P(SoundEffect, PeaksWellBelowFullScaleButIsHeard) {
  const EffectCase& c = GetParam();
  const Pcm pcm = readWav(kMirt / c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  const double db = toDb(peak(pcm.sound));
  EXPECT_LE(db, -9.0) << c.what;
  EXPECT_GE(db, -24.0) << c.what << " is too quiet to be heard over the music";
}

TEST_P(SoundEffect, StartsAndEndsInSilence) {
  const EffectCase& c = GetParam();
  const Pcm pcm = readWav(kMirt / c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  ASSERT_GT(pcm.sound.frames(), 100u);
  const std::size_t last = pcm.sound.frames() - 1;
  constexpr float kOneStep = 1.5f / 32768.0f;  // zero, give or take rounding
  for (const auto* side : {&pcm.sound.left, &pcm.sound.right}) {
    EXPECT_LE(std::fabs((*side)[0]), kOneStep) << c.what << " starts with a click";
    EXPECT_LE(std::fabs((*side)[last]), kOneStep) << c.what << " ends with a click";
    // and the fade-out really fades: the last millisecond is quiet
    EXPECT_LT(rms(*side, last - 44, 44), 0.01) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Mirt, SoundEffect, ::testing::ValuesIn(kEffects), [](const auto& info) {
  const std::string file = info.param.file;
  return file.substr(0, file.find('.'));
});

// Catches can come every frame: three overlapping catches (and a fourth on
// its way) must leave plenty of room for the music.
TEST(SoundEffects, OverlappingCatchesStayWellBelowFullScale) {
  const Pcm ting = readWav(kMirt / "se2.wav");
  ASSERT_TRUE(ting.error.empty()) << ting.error;
  const std::size_t everyFrame = kRate / 60;
  Stereo sum(ting.sound.frames() + 3 * everyFrame);
  for (std::size_t k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < ting.sound.frames(); ++i) {
      sum.left[i + k * everyFrame] += ting.sound.left[i];
      sum.right[i + k * everyFrame] += ting.sound.right[i];
    }
  EXPECT_LE(toDb(peak(sum)), -6.0);
}

// ---- music ----------------------------------------------------------------

// Rendering takes a couple of seconds: each tune at most once per run, and
// only when a test asks for it (ctest runs every test on its own).
const Stereo& synthesized(const std::string& file) {
  if (file == "opn.mp3") {
    static const Stereo title = assetgen::synthesizeTitleMusic();
    return title;
  }
  static const Stereo game = assetgen::synthesizeGameMusic();
  return game;
}

const Pcm& decoded(const std::string& file) {
  if (file == "opn.mp3") {
    static const Pcm title = decodeMp3(kMirt / "opn.mp3");
    return title;
  }
  static const Pcm game = decodeMp3(kMirt / "bgm.mp3");
  return game;
}

struct TuneCase {
  const char* file;
  double minSeconds, maxSeconds;
  std::size_t checkFrame;  // where alignment is checked: the loop point for bgm
};

const TuneCase kTunes[] = {
    {"opn.mp3", 20.0, 40.0, kRate * 12},
    {"bgm.mp3", 70.0, 90.0, assetgen::kGameLoopStartFrame},
};

void PrintTo(const TuneCase& c, std::ostream* os) { *os << c.file; }

class Tune : public ::testing::TestWithParam<TuneCase> {};

TEST_P(Tune, Decodes44kStereoOfTheIntendedLength) {
  const TuneCase& c = GetParam();
  const Pcm& pcm = decoded(c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  EXPECT_EQ(pcm.rate, kRate);
  EXPECT_EQ(pcm.channels, 2);
  const double seconds = static_cast<double>(pcm.sound.frames()) / kRate;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);
}

// The LAME info frame lets the decoder drop the encoder delay and padding:
// what comes out is exactly as long as what went in.
TEST_P(Tune, DecodedLengthEqualsSynthesizedLength) {
  const TuneCase& c = GetParam();
  const Pcm& pcm = decoded(c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  const auto want = static_cast<long long>(synthesized(c.file).frames());
  const auto got = static_cast<long long>(pcm.sound.frames());
  EXPECT_LE(std::llabs(got - want), 1) << "decoded " << got << " frames, synthesized " << want;
}

TEST_P(Tune, DoesNotClipAndIsMixedModerately) {
  const TuneCase& c = GetParam();
  const Pcm& pcm = decoded(c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  EXPECT_LE(toDb(peak(pcm.sound)), -1.0);
  const double level = toDb(rms(pcm.sound.left, 0, pcm.sound.frames()));
  EXPECT_LE(level, -12.0);
  EXPECT_GE(level, -30.0);
}

// Decoded and synthesized line up to the sample: the cross-correlation
// peaks at lag 0, and the difference there is only coding noise.
TEST_P(Tune, DecodedIsAlignedWithSynthesizedToTheSample) {
  const TuneCase& c = GetParam();
  const Pcm& pcm = decoded(c.file);
  const Stereo& ref = synthesized(c.file);
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  ASSERT_GE(pcm.sound.frames(), c.checkFrame + 8192);
  ASSERT_GE(ref.frames(), c.checkFrame + 8192);
  EXPECT_EQ(bestLag(pcm.sound.left, ref.left, c.checkFrame, 64), 0);
  EXPECT_EQ(bestLag(pcm.sound.right, ref.right, c.checkFrame, 64), 0);

  // Around the check frame the difference is coding noise only: within 50 ms
  // it is 20 dB below the signal; within 1 ms (where a drum hit may bring
  // some pre-echo) it stays under -30 dBFS.
  for (const auto side : {&Stereo::left, &Stereo::right}) {
    const std::size_t from = c.checkFrame - 1102;
    const double signal = rms(ref.*side, from, 2204);
    EXPECT_LT(rmsDifference(pcm.sound.*side, from, ref.*side, from, 2204), 0.1 * signal + 1e-3);
    EXPECT_LT(rmsDifference(pcm.sound.*side, c.checkFrame - 22, ref.*side, c.checkFrame - 22, 44),
              0.0316);
  }
  for (const auto side : {&Stereo::left, &Stereo::right})
    EXPECT_NEAR((pcm.sound.*side)[c.checkFrame], (ref.*side)[c.checkFrame], 0.03);
}

INSTANTIATE_TEST_SUITE_P(Mirt, Tune, ::testing::ValuesIn(kTunes), [](const auto& info) {
  const std::string file = info.param.file;
  return file.substr(0, file.find('.'));
});

// Looping means seeking back to frame 639450 (SDL2_mixer turns 14.5 s into
// that sample offset): the decoder must land on the same samples there as
// when playing straight through.
TEST(GameTune, SeekingTo14_5sGivesTheSamplesOfPlayingThrough) {
  const std::size_t loop = assetgen::kGameLoopStartFrame;
  const Pcm& through = decoded("bgm.mp3");
  const Pcm sought = decodeMp3(kMirt / "bgm.mp3", static_cast<long long>(loop));
  ASSERT_TRUE(through.error.empty()) << through.error;
  ASSERT_TRUE(sought.error.empty()) << sought.error;
  ASSERT_EQ(sought.sound.frames(), through.sound.frames() - loop);
  for (const auto side : {&Stereo::left, &Stereo::right}) {
    EXPECT_LT(rmsDifference(sought.sound.*side, 0, through.sound.*side, loop, 4410), 1e-4);
    EXPECT_NEAR((sought.sound.*side)[0], (through.sound.*side)[loop], 1e-3);
  }
}

TEST(TitleTune, StartsFromSilenceAndEndsInSilence) {
  const Pcm& pcm = decoded("opn.mp3");
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  ASSERT_GT(pcm.sound.frames(), static_cast<std::size_t>(kRate));
  EXPECT_LT(std::fabs(pcm.sound.left[0]), 0.01f);
  // a tail of silence after the last chord
  const std::size_t tail = kRate / 2;
  EXPECT_LT(toDb(rms(pcm.sound.left, pcm.sound.frames() - tail, tail)), -60.0);
  EXPECT_LT(toDb(rms(pcm.sound.right, pcm.sound.frames() - tail, tail)), -60.0);
}

TEST(GameTune, LoopIsAWholeNumberOfBarsAfterAnEightBarIntro) {
  constexpr double kBar = 1.8125;
  EXPECT_EQ(assetgen::kGameLoopStartFrame,
            static_cast<std::size_t>(std::llround(8 * kBar * kRate)));
  const Stereo& ref = synthesized("bgm.mp3");
  const double loopBars =
      static_cast<double>(ref.frames() - assetgen::kGameLoopStartFrame) / (kBar * kRate);
  EXPECT_NEAR(loopBars, std::round(loopBars), 1e-6);
  EXPECT_GE(loopBars, 16.0);
  EXPECT_EQ(ref.frames(), assetgen::kGameFrames);
}

// The loop's last bar leads into 14.5 s just as the intro's last bar does:
// the second before the end is the same signal as the second before 14.5 s
// (to within echoes of older bars, 30 dB down), so what follows the one
// follows the other.
TEST(GameTune, LastBarLeadsIntoTheLoopLikeTheIntro) {
  const Stereo& ref = synthesized("bgm.mp3");
  const std::size_t loop = assetgen::kGameLoopStartFrame;
  const std::size_t end = ref.frames();
  const std::size_t window = kRate;
  for (const auto side : {&Stereo::left, &Stereo::right}) {
    const double signal = rms(ref.*side, end - window, window);
    const double difference =
        rmsDifference(ref.*side, end - window, ref.*side, loop - window, window);
    EXPECT_GT(signal, 0.01);
    EXPECT_LT(difference, 0.0316 * signal);
  }
}

// The samples either side of the join end -> 14.5 s, as the player hears them.
std::vector<float> seamOf(const std::vector<float>& v, std::size_t loop, std::size_t side) {
  std::vector<float> seam(v.end() - static_cast<std::ptrdiff_t>(side), v.end());
  seam.insert(seam.end(), v.begin() + static_cast<std::ptrdiff_t>(loop),
              v.begin() + static_cast<std::ptrdiff_t>(loop + side));
  return seam;
}

// Played end -> 14.5 s, the join takes the same steps as the first pass
// intro -> 14.5 s, and none much bigger than the tune takes everywhere else.
TEST(GameTune, SeamFromTheEndBackTo14_5sIsSmooth) {
  const std::size_t loop = assetgen::kGameLoopStartFrame;
  constexpr std::size_t kSide = 16;
  const Stereo& ref = synthesized("bgm.mp3");
  const Pcm& pcm = decoded("bgm.mp3");
  ASSERT_TRUE(pcm.error.empty()) << pcm.error;
  ASSERT_EQ(pcm.sound.frames(), ref.frames());
  for (const auto side : {&Stereo::left, &Stereo::right}) {
    const std::vector<float> seam = seamOf(ref.*side, loop, kSide);
    const auto firstPass = (ref.*side).begin() + static_cast<std::ptrdiff_t>(loop - kSide);
    for (std::size_t i = 1; i < seam.size(); ++i) {
      const auto k = static_cast<std::ptrdiff_t>(i);
      const double step = static_cast<double>(seam[i]) - seam[i - 1];
      EXPECT_NEAR(step, static_cast<double>(firstPass[k]) - firstPass[k - 1], 0.005)
          << "step " << i << " of the seam";
    }
    // What the decoder gives at the join is the synthesized join plus only
    // coding noise (under -30 dBFS) ...
    const std::vector<float> decodedSeam = seamOf(pcm.sound.*side, loop, kSide);
    EXPECT_LT(rmsDifference(decodedSeam, 0, seam, 0, seam.size()), 0.0316);
    // ... and neither has a step much bigger than the tune's usual ones.
    for (const std::vector<float>* v : {&(ref.*side), &(pcm.sound.*side)}) {
      const std::vector<float> join = seamOf(*v, loop, kSide);
      double worst = 0.0;
      for (std::size_t i = 1; i < join.size(); ++i)
        worst = std::max(worst, std::fabs(double(join[i]) - join[i - 1]));
      const double typical = stepQuantile(*v, loop, v->size(), 0.99);
      EXPECT_LE(worst, 2.0 * typical)
          << (v == &(ref.*side) ? "synthesized" : "decoded") << ": step " << worst
          << " at the seam, 99% of steps are below " << typical;
    }
  }
}

// ---- determinism ----------------------------------------------------------

// Generating again gives the same bytes as the build's mirt/.
TEST(Sounds, SameSourceGivesTheSameBytes) {
  const test_support::Scratch scratch;
  const fs::path dir = scratch.path() / "mirt";
  fs::create_directories(dir);
  ASSERT_TRUE(assetgen::writeSoundEffects(dir));
  ASSERT_TRUE(assetgen::writeMusic(dir));
  for (const char* name : {"mt.wav", "eb1.wav", "se1.wav", "se2.wav", "opn.mp3", "bgm.mp3"}) {
    const std::string fresh = readText(dir / name);
    EXPECT_FALSE(fresh.empty()) << name;
    EXPECT_TRUE(fresh == readText(kMirt / name)) << name << " differs from the build's copy";
  }
}

}  // namespace
