// Our own software mixer: every play is mixed here, so a looping play wraps
// to its loop point on the exact sample, with no gap and no click.
// Pure code, no SDL: the tests drive it on plain buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace plat::sdl {

inline constexpr int kMixChannels = 2;  // interleaved stereo, signed 16 bit

// Samples a decoder made, taken over whole with the function that frees
// them: a long tune is tens of megabytes, and a copy would hold it twice.
using DecodedBuffer = std::unique_ptr<int16_t, void (*)(int16_t*)>;

struct SoundData {
  std::vector<int16_t> samples;             // interleaved stereo, when made here
  DecodedBuffer decoded{nullptr, nullptr};  // or these, when decoded
  size_t decodedCount = 0;
  int64_t loopFrame = 0;  // where a looping play goes on after the end
  std::span<const int16_t> pcm() const {
    return decoded ? std::span<const int16_t>(decoded.get(), decodedCount)
                   : std::span<const int16_t>(samples);
  }
  int64_t frames() const { return int64_t(pcm().size()) / kMixChannels; }
  // Takes the other's samples (not its loop point).
  void takeSamples(SoundData& from) {
    samples = std::move(from.samples);
    decoded = std::move(from.decoded);
    decodedCount = from.decodedCount;
    from.decodedCount = 0;
  }
};

struct Voice {
  const SoundData* sound = nullptr;  // nullptr: silent, free to take
  int64_t frame = 0;                 // next frame to play
  bool looping = false;
  uint64_t startOrder = 0;  // larger = started later
};

// Adds every playing voice into out (interleaved stereo), saturating, and
// moves the voices on. A play once voice frees itself at its end; a looping
// one continues at its sound's loopFrame (or 0 when that lies past the end).
// gain is in 256ths (256: as made, 0: silent; the voices still move on).
inline constexpr int kFullGain = 256;
void mixVoices(std::span<Voice> voices, std::span<int16_t> out, int gain = kFullGain);

// The voice a new play takes among one sound's voices: a free one, else the
// one that started first.
Voice& pickVoice(std::span<Voice> voicesOfSound);

}  // namespace plat::sdl
