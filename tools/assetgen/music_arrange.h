// A tune being put together: notes are mixed into buses at sample
// positions, then the buses go through delay and reverb and are summed.
//
// A tune may loop: frames [introFrames, introFrames + loopFrames) repeat
// for ever. Notes that start in the loop and ring past its end wrap round to
// its beginning, and the delay and reverb run over the loop twice and keep
// the second pass, so the last sample flows into the loop's first sample
// exactly as it would if the loop really played again. Notes of the intro
// stop at the loop point; the loop's start carries the tails of the loop's
// own last bar instead, so the intro's last bar should match it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/assetgen/audio_synth.h"

namespace assetgen::music {

using audio::Mono;
using audio::Stereo;

struct Place {
  double gain = 1.0;
  double pan = 0.0;     // -1 left .. 1 right
  double reverb = 0.0;  // send levels
  double delay = 0.0;
  bool ducked = false;  // pushed down by the kick (see duck())
};

struct MixSettings {
  double reverbSeconds = 2.0;
  double reverbDampingHz = 6000.0;
  double reverbSize = 1.0;
  double reverbPreDelay = 0.02;
  double reverbReturn = 1.0;
  double delaySeconds = 0.3;
  double delayFeedback = 0.35;
  double delayReturn = 1.0;
  double peakDb = -3.0;  // the whole tune is scaled to peak here
};

class Arrangement {
 public:
  // loopFrames == 0: no loop, the tune is introFrames long.
  Arrangement(std::size_t introFrames, std::size_t loopFrames);

  std::size_t frames() const { return total_; }

  void add(std::size_t start, const Mono& note, const Place& place);
  void add(std::size_t start, const Stereo& note, const Place& place);
  // Sidechain: the ducked bus dips by `depth` at `start` and recovers with
  // the given time constant (the pump of the pad under the kick).
  void duck(std::size_t start, double depth, double recoverSeconds);

  Stereo mixdown(const MixSettings& settings) const;

 private:
  // Where the k-th sample of a note starting at `start` lands, or -1.
  long long target(std::size_t start, std::size_t k) const;

  std::size_t intro_, loop_, total_;
  Stereo dry_, ducked_, reverbSend_, delaySend_;
  Mono duckDepth_;
};

}  // namespace assetgen::music
