// The mixer on plain buffers, and sounds loaded and played on SDL's dummy
// audio device.
#include <numeric>

#include "platform/sdl/sound_mix.h"
#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

using plat::sdl::kMixChannels;
using plat::sdl::mixVoices;
using plat::sdl::SoundData;
using plat::sdl::Voice;

// A sound whose frame i holds i + 1 on the left and -(i + 1) on the right.
SoundData rampSound(int frames, int loopFrame) {
  // Values start at 1 so that frame 0 can be told from silence, and must fit in 16 bits, which
  // limits frames to 32767.
  SoundData sound;
  sound.samples.reserve(size_t(frames) * kMixChannels);
  for (int i = 0; i < frames; ++i) {
    sound.samples.push_back(int16_t(i + 1));
    sound.samples.push_back(int16_t(-i - 1));
  }
  // Stored unchecked, so a case can place the loop point past the end.
  sound.loopFrame = loopFrame;
  return sound;
}

// Takes the first sample of each interleaved frame.
std::vector<int> leftChannel(const std::vector<int16_t>& out) {
  std::vector<int> left;
  for (size_t i = 0; i < out.size(); i += kMixChannels) left.push_back(out[i]);
  return left;
}

// expectedLeft holds one value per output frame, each being the source frame's number plus 1, or 0
// for silence.
struct LoopCase {
  const char* name;
  int frames, loopFrame, startFrame, outFrames;
  bool looping;
  std::vector<int> expectedLeft;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }
class MixTest : public ::testing::TestWithParam<LoopCase> {};

// In the first case play starts at frame 3 and gives 4, 5, then goes back to frame 2 and gives 3,
// 4, 5 again. In the third, loop frame 9 of a 3-frame sound falls back to frame 0.
const LoopCase kLoopCases[] = {
    {"loop_goes_on_at_the_loop_frame", 5, 2, 3, 8, true, {4, 5, 3, 4, 5, 3, 4, 5}},
    {"loop_from_zero", 3, 0, 0, 7, true, {1, 2, 3, 1, 2, 3, 1}},
    {"loop_point_past_the_end_means_start", 3, 9, 1, 5, true, {2, 3, 1, 2, 3}},
    {"play_once_stops_with_silence", 4, 2, 2, 5, false, {3, 4, 0, 0, 0}},
};

TEST_P(MixTest, FrameAfterTheEndIsTheLoopFrame) {
  const LoopCase& c = GetParam();
  const SoundData sound = rampSound(c.frames, c.loopFrame);
  // A voice points at its sound rather than holding a copy, so the sound must outlive it. The
  // fields are sound, position, looping and a number that orders the plays.
  std::vector<Voice> voices{Voice{&sound, c.startFrame, c.looping, 1}};
  std::vector<int16_t> out(size_t(c.outFrames) * kMixChannels, 0);
  // Mixing adds to the buffer, which is why it starts zeroed.
  mixVoices(voices, out);
  EXPECT_EQ(leftChannel(out), c.expectedLeft);
  for (size_t i = 0; i < out.size(); i += 2) EXPECT_EQ(out[i + 1], -out[i]);  // channels kept apart
  // A voice that has played out gets its sound pointer cleared, which marks it free; a looping one
  // keeps it.
  EXPECT_EQ(voices[0].sound != nullptr, c.looping);
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Loops, MixTest, ::testing::ValuesIn(kLoopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mix, LoopStaysExactOverManyBuffersOfOddSizes) {
  const SoundData sound = rampSound(1000, 300);
  std::vector<Voice> voices{Voice{&sound, 0, true, 1}};
  std::vector<int> heard;
  // The voice carries its position from one call to the next. The first end, at frame 1000, falls
  // inside the 700-frame buffer, and the 3000-frame one wraps several times within a single call.
  for (int size : {1, 255, 256, 257, 700, 1023, 3000}) {
    std::vector<int16_t> out(size_t(size) * kMixChannels, 0);
    mixVoices(voices, out);
    const auto left = leftChannel(out);
    heard.insert(heard.end(), left.begin(), left.end());
  }
  // Frame n of the play: n < 1000 plays n; later 300 + (n - 1000) % 700.
  for (size_t n = 0; n < heard.size(); ++n) {
    // For example n = 1700 gives 300 + 700 % 700 = 300, so 301 is heard.
    const size_t frame = n < 1000 ? n : 300 + (n - 1000) % 700;
    ASSERT_EQ(heard[n], int(frame) + 1) << "at frame " << n;
  }
}

TEST(Mix, VoicesAddToWhatIsThereAndSaturate) {
  SoundData loud;
  loud.samples = {30000, -30000, 1000, -1000};
  std::vector<Voice> voices{Voice{&loud, 0, false, 1}, Voice{&loud, 0, false, 2}};
  // Left of the first frame: 5 + 30000 + 30000 = 60005, held at 32767. The second frame stays in
  // range: 7 + 2000 = 2007 and 7 - 2000 = -1993. The third lies past the sound's end and keeps its
  // 9s.
  std::vector<int16_t> out{5, 5, 7, 7, 9, 9};
  mixVoices(voices, out);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 2007, -1993, 9, 9}));
  EXPECT_EQ(voices[0].sound, nullptr);
  EXPECT_EQ(voices[1].sound, nullptr);
}

TEST(Mix, GainScalesEachVoiceAndStillMovesItOn) {
  SoundData sound;
  sound.samples = {1000, -1000, 300, -300, -256, 256};
  // A gain of 128 halves and 64 quarters: 300 becomes 150 and 75. Every result is a whole number,
  // so rounding plays no part here.
  const struct {
    int gain;
    std::vector<int16_t> out;
  } cases[] = {
      {plat::sdl::kFullGain, {1000, -1000, 300, -300, -256, 256}},
      {128, {500, -500, 150, -150, -128, 128}},
      {64, {250, -250, 75, -75, -64, 64}},
      {0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<Voice> voices{Voice{&sound, 0, false, 1}};
    std::vector<int16_t> out(6, 0);
    mixVoices(voices, out, c.gain);
    EXPECT_EQ(out, c.out) << c.gain;
    EXPECT_EQ(voices[0].sound, nullptr) << "a silent play still ends: " << c.gain;
  }
}

TEST(Mix, NewPlayTakesAFreeVoiceElseTheOldest) {
  const SoundData sound = rampSound(4, 0);
  // The last number orders the plays, lowest being oldest. The empty voice wins first; once it is
  // taken with 9, the choice among 5, 9 and 3 falls on 3.
  std::vector<Voice> voices{Voice{&sound, 0, false, 5}, Voice{}, Voice{&sound, 0, false, 3}};
  EXPECT_EQ(&plat::sdl::pickVoice(voices), &voices[1]);
  voices[1] = Voice{&sound, 0, false, 9};
  EXPECT_EQ(&plat::sdl::pickVoice(voices), &voices[2]);
}

std::vector<int16_t> tone(int frames, int channels) {
  std::vector<int16_t> samples(size_t(frames * channels));
  // A sawtooth from -8192 to 7936 that repeats every 64 samples. The index counts samples, not
  // frames, so stereo channels differ.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i % 64) * 256 - 8192);
  return samples;
}

using SoundTest = PlatformTest;

TEST_F(SoundTest, WavDecodesWholeAtTheMixerRate) {
  const int rate = plat::sdl::soundFrequency();
  struct Case {
    int frequency, channels, frames;
  };
  for (const Case c : {Case{rate, 2, 4410}, Case{rate, 1, 1000}, Case{rate / 2, 1, 2205}}) {
    const int sound = plat::loadSound(
        writeWav("tone.wav", c.frequency, c.channels, tone(c.frames, c.channels)).c_str(), 3);
    ASSERT_NE(sound, plat::kInvalidHandle);
    // The length in frames after conversion to the mixer's rate: 2205 frames at half the rate
    // become about 4410. The tolerance of 2 leaves room for the resampler.
    const double expected = double(c.frames) * rate / c.frequency;
    EXPECT_NEAR(plat::sdl::soundFrames(sound), expected, 2)
        << c.frequency << " Hz, " << c.channels << " ch";
    plat::deleteSound(sound);
    // A deleted handle reports -1 frames.
    EXPECT_EQ(plat::sdl::soundFrames(sound), -1);
  }
}

TEST_F(SoundTest, AtMostBuffersPlaysOverlapAndStopEndsThemAll) {
  const int sound = plat::loadSound(writeWav("loop.wav", 44100, 2, tone(4410, 2)).c_str(), 3);
  ASSERT_NE(sound, plat::kInvalidHandle);
  plat::setLoopPositionMs(sound, 50);
  // The sound was loaded with 3 buffers, so the fourth play leaves the count at 3.
  for (int play = 1; play <= 4; ++play) {
    plat::playSound(sound, plat::kPlayLoop);  // loops, so none ends by itself meanwhile
    EXPECT_EQ(plat::sdl::playingVoices(sound), std::min(play, 3));
  }
  plat::stopSound(sound);
  EXPECT_EQ(plat::sdl::playingVoices(sound), 0);
  plat::playSound(sound, plat::kPlayLoop);
  plat::deleteSound(sound);  // while playing
  EXPECT_EQ(plat::sdl::playingVoices(sound), 0);
  // The handle is stale by now, and playing it must start nothing.
  plat::playSound(sound, plat::kPlayOnce);
  EXPECT_EQ(plat::sdl::playingVoices(sound), 0);
}

TEST_F(SoundTest, BadFilesAndHandlesDoNothing) {
  EXPECT_EQ(plat::loadSound((scratchFolder() / "missing.wav").c_str(), 3), plat::kInvalidHandle);
  // Has the RIFF and WAVE marks but no usable chunks after them, so the failure comes from the
  // contents and not from a missing file.
  EXPECT_EQ(plat::loadSound(writeBytes("broken.wav", "RIFF....WAVEjunk").c_str(), 3),
            plat::kInvalidHandle);
  for (const int handle : {plat::kInvalidHandle, 999}) {
    plat::playSound(handle, plat::kPlayLoop);
    plat::setLoopPositionMs(handle, 100);
    plat::stopSound(handle);
    plat::deleteSound(handle);
    EXPECT_EQ(plat::sdl::playingVoices(handle), 0);
  }
}

}  // namespace
}  // namespace sdltest
