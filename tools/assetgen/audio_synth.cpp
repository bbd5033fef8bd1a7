// Sound building blocks: buffers, noise, envelopes and filters.
#include "tools/assetgen/audio_synth.h"

#include <algorithm>
#include <cmath>

namespace assetgen::audio {

// Makes and shapes samples: seeded noise, a sine table, oscillators, filters, envelopes, and gain
// and fades over whole buffers. The oscillators, filters and Decay carry state from call to call
// and expect one call per sample, in order, while Adsr works out its level from the time alone.
// uniform and bipolar both advance the one state through next, so the order of draws decides the
// noise. The sine table is filled during static initialisation, which must have finished before
// sinCycles is used.
std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the largest
// result is just under 1.
double Rng::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

double Rng::bipolar() { return uniform() * 2.0 - 1.0; }

namespace {
// The extra last entry lets sinCycles read i + 1 even at i = 4095.
struct SineTable {
  double values[kSineTableSize + 1];
  SineTable() {
    for (int i = 0; i <= kSineTableSize; ++i) values[i] = std::sin(kTwoPi * i / kSineTableSize);
  }
};
const SineTable gSineTable;
}  // namespace

const double* const kSineTable = gSineTable.values;

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

double dbToGain(double db) { return std::pow(10.0, db / 20.0); }

// Rounds to the nearest frame, so 0.01 s is 441. seconds must not be negative, as the result is
// unsigned.
std::size_t secondsToFrames(double seconds) {
  return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

void panGains(double pan, double& gainLeft, double& gainRight) {
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * 0.25 * kPi;
  gainLeft = std::cos(angle) * std::sqrt(2.0);
  gainRight = std::sin(angle) * std::sqrt(2.0);
}

namespace {
// t is the phase and dt its step. Only the samples within one step of the wrap are corrected: at t
// = 0 this returns -1, which lifts the saw's -1 to 0, the middle of its jump.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}
}  // namespace

double Saw::next(double hz) {
  const double dt = hz / kSampleRate;
  const double value = 2.0 * phase_ - 1.0 - polyBlep(phase_, dt);
  phase_ += dt;
  // One subtraction is enough only while hz stays below the sample rate; Sine takes the floor and
  // so copes with larger steps.
  if (phase_ >= 1.0) phase_ -= 1.0;
  return value;
}

double Sine::next(double hz) {
  const double value = sinCycles(phase_);
  phase_ += hz / kSampleRate;
  if (phase_ >= 1.0) phase_ -= std::floor(phase_);
  return value;
}

Svf::Out Svf::process(double in, double cutoffHz, double resonance) {
  // The remembered values start at -1, so a first call with ordinary positive settings computes
  // the coefficients.
  if (cutoffHz != lastCutoff_ || resonance != lastResonance_) {
    lastCutoff_ = cutoffHz;
    lastResonance_ = resonance;
    // The upper limit, 19845 Hz, keeps tan() away from its pole at half the sample rate.
    const double fc = std::clamp(cutoffHz, 10.0, kSampleRate * 0.45);
    const double g = std::tan(kPi * fc / kSampleRate);
    k_ = 1.0 / std::max(resonance, 0.05);
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
  }
  const double k = k_, a1 = a1_, a2 = a2_, a3 = a3_;
  const double v3 = in - ic2_;
  const double v1 = a1 * ic1_ + a2 * v3;
  const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
  // Trapezoidal integrator update: each new state is twice the output minus the old state, so both
  // outputs must be computed first.
  ic1_ = 2.0 * v1 - ic1_;
  ic2_ = 2.0 * v2 - ic2_;
  return {v2, v1, in - k * v1 - v2};
}

void OnePoleLowpass::setCutoff(double hz) { a_ = 1.0 - std::exp(-kTwoPi * hz / kSampleRate); }

double OnePoleLowpass::process(double in) {
  z_ += a_ * (in - z_);
  return z_;
}

Decay::Decay(double tauSeconds) : factor_(std::exp(-1.0 / (tauSeconds * kSampleRate))) {}

double Adsr::at(double t, double gate) const {
  auto held = [this](double time) {
    if (time < attack) return time / attack;
    return sustain + (1.0 - sustain) * std::exp(-(time - attack) / decay);
  };
  if (t < 0.0) return 0.0;
  if (t < gate) return held(t);
  // Release starts from the level reached at the gate, so there is no jump: with a 0.01 s attack
  // and a 0.005 s gate it falls from 0.5.
  return held(gate) * std::exp(-(t - gate) / release);
}

std::size_t Adsr::lengthFrames(double gate) const {
  // exp(-x) < 1e-3 (-60 dB) for x > 6.9; the notes' own end fades take the rest.
  double tail = release * 7.0;
  // Without sustain the decay may end the note before the release would. With the default values
  // and a 1.3 s gate, the tail is 0.105 s instead of 0.35 s.
  if (sustain <= 0.0) tail = std::min(tail, std::max(0.0, attack + decay * 7.0 - gate));
  return secondsToFrames(gate + tail) + 1;
}

float peakOf(const Mono& m) {
  float peak = 0.0f;
  for (float v : m) peak = std::max(peak, std::fabs(v));
  return peak;
}

float peakOf(const Stereo& s) {
  float peak = 0.0f;
  for (std::size_t i = 0; i < s.frames(); ++i)
    peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
  return peak;
}

void scale(Stereo& s, double gain) {
  for (std::size_t i = 0; i < s.frames(); ++i) {
    s.left[i] = static_cast<float>(s.left[i] * gain);
    s.right[i] = static_cast<float>(s.right[i] * gain);
  }
}

void fadeEdges(Stereo& s, double fadeInSeconds, double fadeOutSeconds) {
  const std::size_t n = s.frames();
  // Fades are cut to the buffer length. In a short buffer they overlap and their gains multiply;
  // in an empty one neither loop runs, so n - 1 - i cannot wrap.
  const std::size_t in = std::min(n, secondsToFrames(fadeInSeconds));
  const std::size_t out = std::min(n, secondsToFrames(fadeOutSeconds));
  for (std::size_t i = 0; i < in; ++i) {
    const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(in));
    s.left[i] = static_cast<float>(s.left[i] * g);
    s.right[i] = static_cast<float>(s.right[i] * g);
  }
  for (std::size_t i = 0; i < out; ++i) {
    const std::size_t k = n - 1 - i;  // k = last frame when i = 0 -> gain 0
    const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / static_cast<double>(out));
    s.left[k] = static_cast<float>(s.left[k] * g);
    s.right[k] = static_cast<float>(s.right[k] * g);
  }
}

}  // namespace assetgen::audio
