// Room and echo for the sounds: a feedback-delay-network reverb and a
// ping-pong delay. Both are linear and time-invariant, which the looped
// tune relies on (see music_arrange.cpp).
#pragma once
#include <cstddef>
#include <vector>

#include "tools/assetgen/audio_synth.h"

namespace assetgen::audio {

class Reverb {
 public:
  // decaySeconds: time to fall by 60 dB; damping: high-frequency loss per
  // pass (Hz of the in-loop lowpass); size scales the delay lengths.
  Reverb(double decaySeconds, double dampingHz, double size, double preDelaySeconds);
  void process(float inLeft, float inRight, float& outLeft, float& outRight);

 private:
  static constexpr int kLines = 8;
  struct Line {
    std::vector<float> buffer;
    std::size_t pos = 0;
    double gain = 0.0;
    double damp = 0.0;
  };
  struct Allpass {
    std::vector<float> buffer;
    std::size_t pos = 0;
  };
  double diffuse(Allpass& ap, double in);

  Line lines_[kLines];
  Allpass diffusers_[4];
  std::vector<float> pre_;
  std::size_t prePos_ = 0;
  double dampA_ = 1.0;
};

class PingPongDelay {
 public:
  PingPongDelay(double delaySeconds, double feedback, double toneHz);
  void process(float inLeft, float inRight, float& outLeft, float& outRight);

 private:
  std::vector<float> left_, right_;
  std::size_t pos_ = 0;
  double feedback_;
  OnePoleLowpass toneL_, toneR_;
};

}  // namespace assetgen::audio
