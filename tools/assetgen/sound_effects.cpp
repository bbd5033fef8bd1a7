// The four short sounds of the menus and the play. All are soft, glassy
// tones in the key of the music (A minor pentatonic) so they sit on top of
// it, and all peak well below full scale: three overlapping catches plus the
// music must never clip.
#include "tools/assetgen/sound_effects.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "game/asset_layout.h"
#include "tools/assetgen/audio_effects.h"
#include "tools/assetgen/audio_synth.h"
#include "tools/assetgen/audio_wav.h"

namespace assetgen {

using namespace audio;

namespace {

// A struck glass/bell partial set: the fundamental plus a couple of quieter,
// slightly inharmonic overtones that die faster.
struct Partial {
  double ratio, level, decayScale;
};

void addBell(Stereo& out, double startSeconds, double hz, double decaySeconds, double level,
             double pan, const Partial* partials, int partialCount, double attackSeconds) {
  double gl = 1.0, gr = 1.0;
  panGains(pan, gl, gr);
  const std::size_t start = secondsToFrames(startSeconds);
  for (std::size_t i = start; i < out.frames(); ++i) {
    const double t = static_cast<double>(i - start) / kSampleRate;
    const double attack = t < attackSeconds ? std::sin(0.5 * kPi * t / attackSeconds) : 1.0;
    double v = 0.0;
    for (int p = 0; p < partialCount; ++p) {
      const Partial& pt = partials[p];
      v += pt.level * std::exp(-t / (decaySeconds * pt.decayScale)) *
           std::sin(kTwoPi * hz * pt.ratio * t);
    }
    v *= attack * level;
    out.left[i] += static_cast<float>(v * gl);
    out.right[i] += static_cast<float>(v * gr);
  }
}

Stereo finish(Stereo s, double peakDb, double fadeInSeconds, double fadeOutSeconds) {
  const float peak = peakOf(s);
  if (peak > 0.0f) scale(s, dbToGain(peakDb) / peak);
  fadeEdges(s, fadeInSeconds, fadeOutSeconds);
  return s;
}

// Cursor: a soft, rounded blip that falls slightly in pitch.
Stereo cursorBlip() {
  Stereo s(secondsToFrames(0.040));
  double phase = 0.0;
  for (std::size_t i = 0; i < s.frames(); ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double hz = 1318.5 * (0.94 + 0.06 * std::exp(-t / 0.006));  // E6, settling down a touch
    phase += hz / kSampleRate;
    const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.011);
    const double v = env * (std::sin(kTwoPi * phase) + 0.12 * std::sin(2.0 * kTwoPi * phase));
    s.left[i] = s.right[i] = static_cast<float>(v);
  }
  return finish(std::move(s), -14.0, 0.001, 0.006);
}

// Confirm: A5 then E6, a rising fourth, like a small temple bell pair.
Stereo confirmChime() {
  static constexpr Partial kChime[] = {
      {1.0, 1.0, 1.0}, {2.0, 0.30, 0.5}, {3.01, 0.12, 0.3}, {4.2, 0.05, 0.2}};
  Stereo s(secondsToFrames(0.250));
  addBell(s, 0.000, 880.0, 0.080, 0.8, -0.2, kChime, 4, 0.002);
  addBell(s, 0.065, 1318.5, 0.110, 1.0, 0.2, kChime, 4, 0.002);
  return finish(std::move(s), -10.0, 0.001, 0.040);
}

// Start: a quick glassy run up the pentatonic scale over a rising breath of
// filtered noise, with a little room so it blooms.
Stereo startShimmer() {
  static constexpr Partial kGlass[] = {{1.0, 1.0, 1.0}, {2.76, 0.22, 0.4}, {5.40, 0.06, 0.2}};
  static constexpr int kRun[] = {69, 72, 74, 76, 79, 81, 84, 86, 88, 91, 93};  // A4 .. A6
  const std::size_t frames = secondsToFrames(0.600);
  Stereo dry(frames);
  const int count = static_cast<int>(sizeof(kRun) / sizeof(kRun[0]));
  for (int n = 0; n < count; ++n) {
    const double t0 = 0.034 * n;
    const double pan = (n % 2 == 0 ? -1.0 : 1.0) * (0.15 + 0.45 * n / (count - 1));
    const double level = 0.45 + 0.55 * n / (count - 1);
    addBell(dry, t0, midiToHz(kRun[n]), 0.12, level, pan, kGlass, 3, 0.003);
  }
  Rng rng(0x5E1);
  Svf filterL, filterR;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double cutoff = 900.0 * std::pow(10.0, std::min(t, 0.45) / 0.45);  // 0.9 -> 9 kHz
    const double swell = std::sin(kPi * std::min(t / 0.5, 1.0));
    const double l = filterL.process(rng.bipolar(), cutoff, 3.0).band;
    const double r = filterR.process(rng.bipolar(), cutoff, 3.0).band;
    dry.left[i] += static_cast<float>(0.22 * swell * l);
    dry.right[i] += static_cast<float>(0.22 * swell * r);
  }
  Reverb room(0.9, 7000.0, 0.6, 0.01);
  Stereo out(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    float wl = 0.0f, wr = 0.0f;
    room.process(dry.left[i], dry.right[i], wl, wr);
    out.left[i] = dry.left[i] + 0.35f * wl;
    out.right[i] = dry.right[i] + 0.35f * wr;
  }
  return finish(std::move(out), -10.0, 0.002, 0.120);
}

// Catch: a short, bright glass "ting" on E7. Soft enough at the attack to be
// heard dozens of times a second without turning into a buzz.
Stereo catchTing() {
  static constexpr Partial kTing[] = {{1.0, 1.0, 1.0}, {2.32, 0.18, 0.45}, {4.05, 0.05, 0.25}};
  Stereo s(secondsToFrames(0.150));
  addBell(s, 0.0, 2637.0, 0.032, 1.0, 0.0, kTing, 3, 0.0015);
  return finish(std::move(s), -14.0, 0.0005, 0.025);
}

}  // namespace

bool writeSoundEffects(const std::filesystem::path& mirtDir) {
  bool ok = writeWav16(mirtDir / data_files::baseName(data_files::kMoveSound), cursorBlip());
  ok = writeWav16(mirtDir / data_files::baseName(data_files::kConfirmSound), confirmChime()) && ok;
  ok = writeWav16(mirtDir / data_files::baseName(data_files::kStartSound), startShimmer()) && ok;
  ok = writeWav16(mirtDir / data_files::baseName(data_files::kHitSound), catchTing()) && ok;
  return ok;
}

}  // namespace assetgen
