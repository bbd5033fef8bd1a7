// The software mixer every sound play goes through.
#include "platform/sdl/sound_mix.h"

#include <algorithm>
#include <array>

namespace plat::sdl {

namespace {

// Mixes in chunks of up to 256 frames: what the buffer already holds is widened to 32 bits, each
// sounding voice is added on top, and the sum is clamped back to 16 bits. Voices keep their
// position between calls, and a null sound marks one as free, which is what pickVoice looks for
// first.
constexpr int kChunkFrames = 256;

// Adds up to `frames` frames of one voice into acc; returns false when the
// voice has ended.
bool addVoice(Voice& voice, std::span<int32_t> acc, int frames, int gain) {
  const SoundData& sound = *voice.sound;
  const int64_t length = sound.frames();
  if (length <= 0) return false;
  // A loop point outside the sound falls back to 0, so after a wrap at least one frame is left and
  // the loop below always advances.
  const int64_t loopFrame =
      (sound.loopFrame >= 0 && sound.loopFrame < length) ? sound.loopFrame : 0;
  const int16_t* src = sound.pcm().data();
  int done = 0;
  while (done < frames) {
    if (voice.frame >= length) {
      if (!voice.looping) return false;
      voice.frame = loopFrame;
    }
    // With 256 frames wanted, frame 900 of 1000 and loop point 200, the first run is 100 frames
    // and the second 156, from frame 200.
    const int run = int(std::min<int64_t>(frames - done, length - voice.frame));
    const int16_t* from = src + voice.frame * kMixChannels;
    int32_t* to = acc.data() + done * kMixChannels;
    if (gain == kFullGain) {
      for (int i = 0; i < run * kMixChannels; ++i) to[i] += from[i];
    } else {
      for (int i = 0; i < run * kMixChannels; ++i) to[i] += from[i] * gain / kFullGain;
    }
    voice.frame += run;
    done += run;
  }
  // A play once voice that has just reached its end is finished now.
  return voice.looping || voice.frame < length;
}

}  // namespace

void mixVoices(std::span<Voice> voices, std::span<int16_t> out, int gain) {
  std::array<int32_t, kChunkFrames * kMixChannels> acc;
  const size_t totalFrames = out.size() / kMixChannels;
  for (size_t start = 0; start < totalFrames; start += kChunkFrames) {
    const int frames = int(std::min<size_t>(kChunkFrames, totalFrames - start));
    const std::span<int32_t> chunk(acc.data(), size_t(frames) * kMixChannels);
    int16_t* dest = out.data() + start * kMixChannels;
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = dest[i];
    for (Voice& voice : voices) {
      if (voice.sound != nullptr && !addVoice(voice, chunk, frames, gain)) voice.sound = nullptr;
    }
    // Clamped only after all voices are in: 30000 + 10000 - 15000 gives 25000, where clamping at
    // each step would give 17767.
    for (size_t i = 0; i < chunk.size(); ++i)
      dest[i] = int16_t(std::clamp(chunk[i], -32768, 32767));
  }
}

Voice& pickVoice(std::span<Voice> voicesOfSound) {
  Voice* pick = &voicesOfSound.front();
  for (Voice& voice : voicesOfSound) {
    if (voice.sound == nullptr) return voice;
    if (voice.startOrder < pick->startOrder) pick = &voice;
  }
  return *pick;
}

}  // namespace plat::sdl
