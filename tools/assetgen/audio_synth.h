// Small building blocks for the game's sounds: buffers, a seeded noise
// source, oscillators, envelopes and filters. Everything is plain double
// arithmetic so the same source always renders the same samples.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace assetgen::audio {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Mono = std::vector<float>;

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;

  Stereo() = default;
  explicit Stereo(std::size_t frames) : left(frames, 0.0f), right(frames, 0.0f) {}
  std::size_t frames() const { return left.size(); }
  void resize(std::size_t frames) {
    left.resize(frames, 0.0f);
    right.resize(frames, 0.0f);
  }
};

// splitmix64: tiny, good enough for noise, and fixed for every build.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();  // [0, 1)
  double bipolar();  // [-1, 1)

 private:
  std::uint64_t state_;
};

// sin(2 pi x) from a table with linear interpolation (error ~3e-7, far
// below 16-bit), several times cheaper than std::sin for the FM voices.
inline constexpr int kSineTableSize = 4096;
extern const double* const kSineTable;  // kSineTableSize + 1 entries
inline double sinCycles(double x) {
  const double pos = (x - std::floor(x)) * kSineTableSize;
  int i = static_cast<int>(pos);
  if (i >= kSineTableSize) i = kSineTableSize - 1;
  const double frac = pos - i;
  return kSineTable[i] + (kSineTable[i + 1] - kSineTable[i]) * frac;
}

double midiToHz(double note);
double dbToGain(double db);
std::size_t secondsToFrames(double seconds);

// Equal-power pan, pan in [-1 (left), 1 (right)].
void panGains(double pan, double& gainLeft, double& gainRight);

// polyBLEP sawtooth, band-limited enough for pads and basses.
class Saw {
 public:
  explicit Saw(double phase = 0.0) : phase_(phase) {}
  double next(double hz);

 private:
  double phase_;
};

class Sine {
 public:
  explicit Sine(double phase = 0.0) : phase_(phase) {}
  double next(double hz);
  double phase() const { return phase_; }

 private:
  double phase_;  // in cycles
};

// Zavalishin's state-variable filter (topology-preserving transform): stays
// stable and smooth while the cutoff sweeps every sample.
class Svf {
 public:
  struct Out {
    double low, band, high;
  };
  Out process(double in, double cutoffHz,
              double resonance);  // resonance: 0.5 = flat-ish, higher = peakier
  void reset() { ic1_ = ic2_ = 0.0; }

 private:
  double ic1_ = 0.0, ic2_ = 0.0;
  // Coefficients of the last cutoff/resonance: most filters hold still, so
  // skip the tan() when nothing moved.
  double lastCutoff_ = -1.0, lastResonance_ = -1.0;
  double k_ = 0.0, a1_ = 0.0, a2_ = 0.0, a3_ = 0.0;
};

class OnePoleLowpass {
 public:
  void setCutoff(double hz);
  double process(double in);

 private:
  double a_ = 1.0, z_ = 0.0;
};

// exp(-t / tau) sampled at every frame, by repeated multiplication: far
// cheaper than calling exp() for every sample of every note.
class Decay {
 public:
  explicit Decay(double tauSeconds);
  double next() {
    const double v = value_;
    value_ *= factor_;
    return v;
  }

 private:
  double value_ = 1.0, factor_;
};

// Attack / decay to a sustain level / release, each exponential-ish, with a
// linear-in-time attack so the start never clicks.
struct Adsr {
  double attack = 0.005;  // seconds
  double decay = 0.2;     // time constant, seconds
  double sustain = 0.0;   // level 0..1
  double release = 0.05;  // time constant, seconds
  // Level at time t (seconds) for a note held for `gate` seconds.
  double at(double t, double gate) const;
  // Frames after which the level is below -60 dB.
  std::size_t lengthFrames(double gate) const;
};

float peakOf(const Mono& m);
float peakOf(const Stereo& s);
void scale(Stereo& s, double gain);
// Raised-cosine fades so buffers start and end at exactly zero.
void fadeEdges(Stereo& s, double fadeInSeconds, double fadeOutSeconds);

}  // namespace assetgen::audio
