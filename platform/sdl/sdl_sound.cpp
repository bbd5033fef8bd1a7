// Sounds are decoded whole by SDL2_mixer and then mixed by our own hook (see
// sound_mix.h), which gives sample-exact loops and a fixed number of
// overlapping plays per sound. Tunes (MP3) are decoded on a background
// thread, so that no frame waits for them: a tune asked to play before it is
// decoded starts, from its beginning, as soon as it is.
#include <SDL.h>
#include <SDL_mixer.h>
#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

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
  bool ready = true;     // false while its tune is still being decoded
  bool tune = false;     // music: its own volume
  int pendingMode = -1;  // a play asked for before it was ready, or -1
};

// A tune decoding or decoded in the background, until a sound takes it.
struct TuneJob {
  std::string path;
  SoundData decoded;
  bool done = false;
  Sound* owner = nullptr;  // the sound waiting for it; nullptr: kept for a later load
};

struct Audio {
  bool open = false;
  std::mutex lock;  // guards sounds and their voices against the mixing thread
  std::vector<std::unique_ptr<Sound>> sounds;  // by handle; deleted = nullptr
  uint64_t playCount = 0;
  int musicGain = kFullGain, effectsGain = kFullGain;

  // The tune decoder, under the same lock.
  std::thread decoder;
  bool stopDecoder = false;
  std::condition_variable decoderWake;
  std::condition_variable tuneDone;
  std::deque<std::shared_ptr<TuneJob>> queue;     // not yet started
  std::vector<std::shared_ptr<TuneJob>> pending;  // queued, decoding, or decoded and untaken
};
Audio audio;

bool decodeWhole(const char* path, SoundData& out) {
  try {
    std::vector<uint8_t> bytes;
    return readWholeFile(path, kMaxAssetFileBytes, bytes) && decodeSoundBytes(bytes, out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool isTune(const char* path) {
  const std::string_view p(path);
  return p.size() > 4 && p.substr(p.size() - 4) == ".mp3";
}

// Gives a decoded tune to its sound (under the lock) and starts a play that
// was asked for meanwhile, from the beginning.
void hand(TuneJob& job, Sound& sound) {
  sound.data.takeSamples(job.decoded);
  sound.ready = true;
  if (sound.pendingMode >= 0 && sound.data.frames() > 0) {
    Voice& voice = pickVoice(sound.voices);
    voice = Voice{&sound.data, 0, sound.pendingMode == kPlayLoop, ++audio.playCount};
  }
  sound.pendingMode = -1;
}

void forget(const std::shared_ptr<TuneJob>& job) { std::erase(audio.pending, job); }

void decodeTunes() {
  lowerThisThreadsPriority();
  std::unique_lock held(audio.lock);
  for (;;) {
    audio.decoderWake.wait(held, [] { return audio.stopDecoder || !audio.queue.empty(); });
    if (audio.stopDecoder) return;
    const std::shared_ptr<TuneJob> job = audio.queue.front();
    audio.queue.pop_front();
    held.unlock();
    SoundData decoded;
    if (!decodeWhole(job->path.c_str(), decoded)) {
      warnMissingFile(job->path.c_str(), "that tune stays silent");
    }
    malloc_trim(0);  // the decoder's scratch (the file, its growing output) back to the system
    held.lock();
    job->decoded.takeSamples(decoded);
    job->done = true;
    if (job->owner != nullptr) {
      hand(*job, *job->owner);
      forget(job);
    }
    audio.tuneDone.notify_all();
  }
}

// Queues a tune for the decoder (under the lock).
std::shared_ptr<TuneJob> queueTune(const char* path, Sound* owner) {
  auto job = std::make_shared<TuneJob>();
  job->path = path;
  job->owner = owner;
  audio.pending.push_back(job);
  audio.queue.push_back(job);
  if (!audio.decoder.joinable()) {
    audio.stopDecoder = false;
    audio.decoder = std::thread(decodeTunes);
  }
  audio.decoderWake.notify_one();
  return job;
}

void stopDecoding() {
  {
    const std::lock_guard guard(audio.lock);
    audio.stopDecoder = true;
    audio.queue.clear();
  }
  audio.decoderWake.notify_all();
  if (audio.decoder.joinable()) audio.decoder.join();
  const std::lock_guard guard(audio.lock);
  audio.pending.clear();
  audio.stopDecoder = false;
}

void SDLCALL mixCallback(void*, Uint8* stream, int len) {
  const std::span<int16_t> out(reinterpret_cast<int16_t*>(stream), size_t(len) / sizeof(int16_t));
  const std::lock_guard guard(audio.lock);
  for (auto& sound : audio.sounds) {
    if (sound) mixVoices(sound->voices, out, sound->tune ? audio.musicGain : audio.effectsGain);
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
void stopMixingAtExit() {
  stopDecoding();
  stopMixing();
}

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
  stopDecoding();
  stopMixing();
  audio.sounds.clear();
  Mix_Quit();
}

int soundFrames(int sound) {
  std::unique_lock held(audio.lock);
  // A tune still decoding is waited for (bounded: a test must not hang).
  audio.tuneDone.wait_for(held, std::chrono::seconds(120), [sound] {
    const Sound* found = findSound(sound);
    return found == nullptr || found->ready;
  });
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

// A tune: taken from the decoder (done already, on its way, or queued now),
// so the caller never waits for it.
int loadTune(const char* path, int buffers) {
  // Missing or refused at once, as any sound, before a handle is given.
  struct stat info {};
  if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) ||
      uint64_t(info.st_size) > kMaxAssetFileBytes) {
    warnMissingFile(path, "that tune stays silent");
    return kInvalidHandle;
  }
  auto sound = std::make_unique<Sound>();
  sound->tune = true;
  sound->voices.resize(size_t(std::max(buffers, 1)));
  const std::lock_guard guard(audio.lock);
  const auto started =
      std::find_if(audio.pending.begin(), audio.pending.end(),
                   [path](const auto& j) { return j->owner == nullptr && j->path == path; });
  if (started == audio.pending.end()) {
    sound->ready = false;
    queueTune(path, sound.get());
  } else if ((*started)->done) {
    hand(**started, *sound);
    audio.pending.erase(started);
  } else {
    sound->ready = false;
    (*started)->owner = sound.get();
  }
  audio.sounds.push_back(std::move(sound));
  return int(audio.sounds.size() - 1);
}

int loadSound(const char* path, int buffers) {
  if (audio.open && isTune(path)) return loadTune(path, buffers);
  std::vector<uint8_t> bytes;
  if (!readWholeFile(path, kMaxAssetFileBytes, bytes)) {
    warnMissingFile(path, "that sound stays silent");
    return kInvalidHandle;
  }
  try {
    auto sound = std::make_unique<Sound>();
    // Without a device nothing will ever be heard: keep no samples.
    if (audio.open && !decodeSoundBytes(bytes, sound->data)) {
      warnMissingFile(path, "that sound stays silent");
      return kInvalidHandle;
    }
    sound->tune = isTune(path);
    sound->voices.resize(size_t(std::max(buffers, 1)));
    const std::lock_guard guard(audio.lock);
    audio.sounds.push_back(std::move(sound));
  } catch (const std::bad_alloc&) {
    return kInvalidHandle;
  }
  return int(audio.sounds.size() - 1);
}

void preloadSound(const char* path) {
  if (!audio.open || !isTune(path)) return;
  const std::lock_guard guard(audio.lock);
  for (const auto& job : audio.pending) {
    if (job->path == path) return;
  }
  queueTune(path, nullptr);
}

void playSound(int handle, PlayMode mode) {
  const std::lock_guard guard(audio.lock);
  Sound* sound = findSound(handle);
  if (sound != nullptr && !sound->ready) {
    sound->pendingMode = mode;
    return;
  }
  if (sound == nullptr || sound->data.frames() == 0) return;
  Voice& voice = pickVoice(sound->voices);
  voice = Voice{&sound->data, 0, mode == kPlayLoop, ++audio.playCount};
}

void setVolume(int musicPercent, int effectsPercent) {
  const auto gain = [](int percent) { return std::clamp(percent, 0, 100) * kFullGain / 100; };
  const std::lock_guard guard(audio.lock);
  audio.musicGain = gain(musicPercent);
  audio.effectsGain = gain(effectsPercent);
}

void stopSound(int handle) {
  const std::lock_guard guard(audio.lock);
  if (Sound* sound = findSound(handle)) {
    for (Voice& voice : sound->voices) voice.sound = nullptr;
    sound->pendingMode = -1;
  }
}

void deleteSound(int handle) {
  std::unique_ptr<Sound> doomed;  // freed outside the lock
  {
    const std::lock_guard guard(audio.lock);
    Sound* sound = findSound(handle);
    if (sound == nullptr) return;
    // A tune still decoding is kept for a later load of the same file.
    for (const auto& job : audio.pending) {
      if (job->owner == sound) job->owner = nullptr;
    }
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
