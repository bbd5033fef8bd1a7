// Mixing notes into buses and buses into a tune.
#include "tools/assetgen/music_arrange.h"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/audio_effects.h"

namespace assetgen::music {

using namespace audio;

// Collects notes into stereo buses and renders them as one tune with an intro and an optional
// loop. The add overloads put each note on the dry or the ducked bus and feed copies to the reverb
// and delay sends, while duck records how far the ducked bus dips at each frame. Both find their
// frames through target, which folds what runs past the end back into the loop. mixdown reads all
// of these, so a note or dip must be in place before it runs.
Arrangement::Arrangement(std::size_t introFrames, std::size_t loopFrames)
    : intro_(introFrames),
      loop_(loopFrames),
      total_(introFrames + loopFrames),
      dry_(total_),
      ducked_(total_),
      reverbSend_(total_),
      delaySend_(total_),
      duckDepth_(total_, 0.0f) {}

// Returns -1 where a note has to stop. Notes that start in the intro are cut at its end, since
// anything they left in the loop would be heard on every repeat. Notes in the loop wrap: with an
// intro of 100 and a loop of 400 frames, frame 520 lands on 100 + 420 % 400 = 120.
long long Arrangement::target(std::size_t start, std::size_t k) const {
  const std::size_t i = start + k;
  if (loop_ == 0) return i < total_ ? static_cast<long long>(i) : -1;
  if (start < intro_) return i < intro_ ? static_cast<long long>(i) : -1;
  if (i < total_) return static_cast<long long>(i);
  return static_cast<long long>(intro_ + (i - intro_) % loop_);
}

void Arrangement::add(std::size_t start, const Mono& note, const Place& place) {
  double gl = 1.0, gr = 1.0;
  panGains(place.pan, gl, gr);
  Stereo& bus = place.ducked ? ducked_ : dry_;
  for (std::size_t k = 0; k < note.size(); ++k) {
    const long long t = target(start, k);
    // Once target gives -1 it does so for every later k, so the rest of the note can be dropped.
    if (t < 0) break;
    const double v = note[k] * place.gain;
    const auto i = static_cast<std::size_t>(t);
    bus.left[i] += static_cast<float>(v * gl);
    bus.right[i] += static_cast<float>(v * gr);
    reverbSend_.left[i] += static_cast<float>(v * gl * place.reverb);
    reverbSend_.right[i] += static_cast<float>(v * gr * place.reverb);
    delaySend_.left[i] += static_cast<float>(v * gl * place.delay);
    delaySend_.right[i] += static_cast<float>(v * gr * place.delay);
  }
}

// Unlike the mono overload, each channel keeps its own signal, so pan only changes the balance
// between them.
void Arrangement::add(std::size_t start, const Stereo& note, const Place& place) {
  double gl = 1.0, gr = 1.0;
  panGains(place.pan, gl, gr);
  Stereo& bus = place.ducked ? ducked_ : dry_;
  for (std::size_t k = 0; k < note.frames(); ++k) {
    const long long t = target(start, k);
    if (t < 0) break;
    const double l = note.left[k] * place.gain * gl;
    const double r = note.right[k] * place.gain * gr;
    const auto i = static_cast<std::size_t>(t);
    bus.left[i] += static_cast<float>(l);
    bus.right[i] += static_cast<float>(r);
    reverbSend_.left[i] += static_cast<float>(l * place.reverb);
    reverbSend_.right[i] += static_cast<float>(r * place.reverb);
    delaySend_.left[i] += static_cast<float>(l * place.delay);
    delaySend_.right[i] += static_cast<float>(r * place.delay);
  }
}

void Arrangement::duck(std::size_t start, double depth, double recoverSeconds) {
  // After seven time constants the dip is down to about 0.1% of its depth, so stopping there
  // leaves no noticeable step.
  const std::size_t length = secondsToFrames(recoverSeconds * 7.0);
  for (std::size_t k = 0; k < length; ++k) {
    const long long t = target(start, k);
    if (t < 0) break;
    const double t0 = static_cast<double>(k) / kSampleRate;
    // A 2 ms dip instead of a step keeps the pump from clicking.
    const double shape = std::min(1.0, t0 / 0.002) * std::exp(-t0 / recoverSeconds);
    float& d = duckDepth_[static_cast<std::size_t>(t)];
    // Overlapping dips take the deeper value instead of adding up, so a depth of at most 1 keeps
    // the pump factor in mixdown from going negative.
    d = std::max(d, static_cast<float>(depth * shape));
  }
}

Stereo Arrangement::mixdown(const MixSettings& settings) const {
  // The effects see the intro, then the loop twice; the output keeps the
  // intro and the second loop pass, whose start already holds the echoes of
  // the loop's end.
  const std::size_t passes = loop_ == 0 ? total_ : total_ + loop_;
  auto source = [this](std::size_t j) { return j < total_ ? j : intro_ + (j - total_); };
  // With an intro of 100 and a loop of 400, passes 0 to 99 are written in place, 100 to 499 are
  // discarded, and 500 to 899 are written to 100 to 499.
  auto destination = [this](std::size_t j) -> long long {
    if (loop_ == 0 || j < intro_) return static_cast<long long>(j);
    if (j >= total_) return static_cast<long long>(intro_ + (j - total_));
    return -1;
  };

  Stereo out(total_);
  Reverb reverb(settings.reverbSeconds, settings.reverbDampingHz, settings.reverbSize,
                settings.reverbPreDelay);
  PingPongDelay delay(settings.delaySeconds, settings.delayFeedback, 5000.0);
  for (std::size_t j = 0; j < passes; ++j) {
    const std::size_t s = source(j);
    float dl = 0.0f, dr = 0.0f;
    delay.process(delaySend_.left[s], delaySend_.right[s], dl, dr);
    float rl = 0.0f, rr = 0.0f;
    // Part of the delay output also feeds the reverb, so the echoes get a tail of their own.
    reverb.process(reverbSend_.left[s] + 0.4f * dl, reverbSend_.right[s] + 0.4f * dr, rl, rr);
    const long long d = destination(j);
    // The skip must come after both effects have run: the discarded pass is what fills them with
    // the loop's tail.
    if (d < 0) continue;
    // Only the ducked bus dips; the sends and their returns keep their level.
    const double pump = 1.0 - duckDepth_[s];
    const auto i = static_cast<std::size_t>(d);
    out.left[i] = static_cast<float>(dry_.left[s] + ducked_.left[s] * pump +
                                     settings.delayReturn * dl + settings.reverbReturn * rl);
    out.right[i] = static_cast<float>(dry_.right[s] + ducked_.right[s] * pump +
                                      settings.delayReturn * dr + settings.reverbReturn * rr);
  }
  const float peak = peakOf(out);
  // A silent mix is left alone, as its peak would be a zero divisor.
  if (peak > 0.0f) scale(out, dbToGain(settings.peakDb) / peak);
  return out;
}

}  // namespace assetgen::music
