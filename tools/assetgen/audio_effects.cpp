// Reverb and echo for the sounds.
#include "tools/assetgen/audio_effects.h"

#include <algorithm>
#include <cmath>

namespace assetgen::audio {

namespace {
// Mutually prime lengths (in samples at size 1) so echoes don't pile up
// into a metallic ring.
constexpr int kLineLengths[8] = {1307, 1637, 1811, 1931, 2243, 2411, 2689, 2927};
// Also in samples, but not scaled by size: 142 is about 3.2 ms at 44.1 kHz.
constexpr int kDiffuserLengths[4] = {142, 107, 379, 277};
// Must stay below 1 in magnitude, because each diffuser feeds its own output back by this factor.
constexpr double kDiffuserGain = 0.62;
}  // namespace

// size must leave each line at least one sample, since process indexes the buffers and wraps by
// their length. At size 1 and a 1 s decay, the 1307-sample line gets a gain of 10^(-3 * 1307 /
// 44100), about 0.815.
Reverb::Reverb(double decaySeconds, double dampingHz, double size, double preDelaySeconds) {
  for (int i = 0; i < kLines; ++i) {
    const auto length = static_cast<std::size_t>(std::lround(kLineLengths[i] * size));
    lines_[i].buffer.assign(length, 0.0f);
    // Each pass through a line of this length loses its share of 60 dB.
    lines_[i].gain =
        std::pow(10.0, -3.0 * static_cast<double>(length) / (decaySeconds * kSampleRate));
  }
  for (int i = 0; i < 4; ++i)
    diffusers_[i].buffer.assign(static_cast<std::size_t>(kDiffuserLengths[i]), 0.0f);
  // process reads and wraps this buffer unconditionally, so a zero pre-delay still costs one
  // sample.
  pre_.assign(std::max<std::size_t>(1, secondsToFrames(preDelaySeconds)), 0.0f);
  dampA_ = 1.0 - std::exp(-kTwoPi * dampingHz / kSampleRate);
}

double Reverb::diffuse(Allpass& ap, double in) {
  const double delayed = ap.buffer[ap.pos];
  const double v = in + kDiffuserGain * delayed;
  ap.buffer[ap.pos] = static_cast<float>(v);
  ap.pos = (ap.pos + 1) % ap.buffer.size();
  return delayed - kDiffuserGain * v;
}

void Reverb::process(float inLeft, float inRight, float& outLeft, float& outRight) {
  const double dry = pre_[prePos_];
  pre_[prePos_] = 0.5f * (inLeft + inRight);
  prePos_ = (prePos_ + 1) % pre_.size();

  double in = dry;
  for (auto& ap : diffusers_) in = diffuse(ap, in);

  double taps[kLines];
  // All eight lines are read before any is written, so the mix below combines outputs of the same
  // instant.
  for (int i = 0; i < kLines; ++i) {
    Line& line = lines_[i];
    double v = line.buffer[line.pos];
    line.damp += dampA_ * (v - line.damp);
    taps[i] = line.damp * line.gain;
  }
  // Fast Walsh-Hadamard: a lossless, fully mixing feedback matrix.
  for (int len = 1; len < kLines; len <<= 1) {
    for (int i = 0; i < kLines; i += len << 1) {
      for (int j = i; j < i + len; ++j) {
        const double a = taps[j], b = taps[j + len];
        taps[j] = a + b;
        taps[j + len] = a - b;
      }
    }
  }
  // The three butterfly passes multiply the energy by 8; without this factor the loop would grow
  // instead of decaying.
  const double norm = 1.0 / std::sqrt(static_cast<double>(kLines));
  double l = 0.0, r = 0.0;
  for (int i = 0; i < kLines; ++i) {
    Line& line = lines_[i];
    const double fed = taps[i] * norm + in * ((i & 1) ? -0.5 : 0.5);
    line.buffer[line.pos] = static_cast<float>(fed);
    line.pos = (line.pos + 1) % line.buffer.size();
    if (i < 4)
      l += fed * ((i & 1) ? -1.0 : 1.0);
    else
      r += fed * ((i & 1) ? -1.0 : 1.0);
  }
  // The input signs cancel the output signs, so four lines add 4 * 0.5 = 2 times the diffused
  // input; halving brings it back to unit gain.
  outLeft = static_cast<float>(l * 0.5);
  outRight = static_cast<float>(r * 0.5);
}

// right_ takes its size from left_, which must stay declared first; both share pos_.
PingPongDelay::PingPongDelay(double delaySeconds, double feedback, double toneHz)
    : left_(std::max<std::size_t>(1, secondsToFrames(delaySeconds)), 0.0f),
      right_(left_.size(), 0.0f),
      feedback_(feedback) {
  toneL_.setCutoff(toneHz);
  toneR_.setCutoff(toneHz);
}

void PingPongDelay::process(float inLeft, float inRight, float& outLeft, float& outRight) {
  // Both sides are read before either is overwritten, as each feeds the other. Ignoring the tone
  // filters, an input of 1 on both channels returns as 1 on the left, then feedback on the right,
  // then feedback squared on the left.
  const double l = left_[pos_];
  const double r = right_[pos_];
  // Input enters on the left; each repeat crosses to the other side.
  left_[pos_] = static_cast<float>(toneL_.process(0.5 * (inLeft + inRight) + r * feedback_));
  right_[pos_] = static_cast<float>(toneR_.process(l * feedback_));
  pos_ = (pos_ + 1) % left_.size();
  outLeft = static_cast<float>(l);
  outRight = static_cast<float>(r);
}

}  // namespace assetgen::audio
