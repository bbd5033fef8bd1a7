// Sounds are decoded whole by SDL2_mixer and then mixed by our own hook (see
// sound_mix.h), which gives sample-exact loops and a fixed number of
// overlapping plays per sound.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"
#include "platform/sdl/sound_mix.h"

namespace plat::sdl {

namespace {

constexpr int kFrequency = 44100;
constexpr int kDeviceFrames = 1024;

struct Sound {
  SoundData data;
  std::vector<Voice> voices;
};

struct Audio {
  bool open = false;
  std::mutex lock;  // guards sounds and their voices against the mixing thread
  std::vector<std::unique_ptr<Sound>> sounds;  // by handle; deleted = nullptr
  uint64_t playCount = 0;
};
Audio audio;

void SDLCALL mixCallback(void*, Uint8* stream, int len) {
  const std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), size_t(len) / sizeof(int16_t));
  const std::lock_guard guard(audio.lock);
  for (auto& sound : audio.sounds) {
    if (sound) mixVoices(sound->voices, out);
  }
}

bool openMixer() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  // allowed_changes = 0: SDL converts for us, so the hook always sees S16 stereo.
  if (Mix_OpenAudioDevice(kFrequency, AUDIO_S16SYS, kMixChannels, kDeviceFrames, nullptr, 0) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

void stopMixing() {
  if (!audio.open) return;
  Mix_HookMusic(nullptr, nullptr);  // waits for a mix in progress to finish
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio.open = false;
}

// Xlib ends the program with exit() from inside the event pump when the
// window is destroyed under it; the sound list's destructor would then free
// the sounds while the audio thread is still mixing them. Handlers run before
// the destructors of statics built earlier, so this one stops the device first.
void stopMixingAtExit() { stopMixing(); }

Sound* findSound(int handle) {
  if (handle < 0 || size_t(handle) >= audio.sounds.size()) return nullptr;
  return audio.sounds[size_t(handle)].get();
}

}  // namespace

bool openAudio() {
  static const bool stopsAtExit = std::atexit(stopMixingAtExit) == 0;
  (void)stopsAtExit;
  Mix_Init(MIX_INIT_MP3);
  audio.open = openMixer();
  if (!audio.open) {
    // No sound card: play into SDL's dummy device so that loading, decoding
    // and mixing behave just the same, only silent.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    audio.open = openMixer();
  }
  if (audio.open) Mix_HookMusic(mixCallback, nullptr);
  return audio.open;
}

void closeAudio() {
  stopMixing();
  audio.sounds.clear();
  Mix_Quit();
}

int soundFrames(int sound) {
  const std::lock_guard guard(audio.lock);
  const Sound* found = findSound(sound);
  return found ? int(found->data.frames()) : -1;
}

int soundFrequency() { return kFrequency; }

int playingVoices(int sound) {
  const std::lock_guard guard(audio.lock);
  const Sound* found = findSound(sound);
  if (!found) return 0;
  return int(std::count_if(found->voices.begin(), found->voices.end(),
                           [](const Voice& v) { return v.sound != nullptr; }));
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

int loadSound(const char* path, int buffers) {
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, kMaxAssetFileBytes, bytes)) {
    warnMissingFile(path, "that sound stays silent");
    return kInvalidHandle;
  }
  try {
    auto sound = std::make_unique<Sound>();
    // Without a device nothing will ever be heard: keep no samples.
    if (audio.open && !decodeSoundBytes(bytes, sound->data.samples)) {
      warnMissingFile(path, "that sound stays silent");
      return kInvalidHandle;
    }
    sound->voices.resize(size_t(std::max(buffers, 1)));
    const std::lock_guard guard(audio.lock);
    audio.sounds.push_back(std::move(sound));
  } catch (const std::bad_alloc&) {
    return kInvalidHandle;
  }
  return int(audio.sounds.size() - 1);
}

void playSound(int handle, PlayMode mode) {
  const std::lock_guard guard(audio.lock);
  Sound* sound = findSound(handle);
  if (sound == nullptr || sound->data.frames() == 0) return;
  Voice& voice = pickVoice(sound->voices);
  voice = Voice{&sound->data, 0, mode == kPlayLoop, ++audio.playCount};
}

void stopSound(int handle) {
  const std::lock_guard guard(audio.lock);
  if (Sound* sound = findSound(handle)) {
    for (Voice& voice : sound->voices) voice.sound = nullptr;
  }
}

void deleteSound(int handle) {
  std::unique_ptr<Sound> doomed;  // freed outside the lock
  {
    const std::lock_guard guard(audio.lock);
    if (findSound(handle) == nullptr) return;
    doomed = std::move(audio.sounds[size_t(handle)]);
  }
}

void setLoopPositionMs(int handle, int ms) {
  const std::lock_guard guard(audio.lock);
  if (Sound* sound = findSound(handle)) {
    sound->data.loopFrame = int64_t(std::max(ms, 0)) * kFrequency / 1000;
  }
}

}  // namespace plat
