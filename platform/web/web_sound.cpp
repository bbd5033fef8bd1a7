// Sounds through the page's Web Audio: effects decoded before the game
// starts, tunes (MP3) fetched and decoded in the background, so that a tune
// asked to play before it is ready starts, from its beginning, once it is.
#include <cstring>
#include <string_view>

#include "platform/common/handle_table.h"
#include "platform/platform.h"
#include "platform/web/web_internal.h"

namespace plat {
namespace {

struct Sound {
  int pageSound = -1;
};
HandleTable<Sound, 256> sounds;

bool isTune(const char* path) {
  const std::string_view p(path);
  return p.size() > 4 && p.substr(p.size() - 4) == ".mp3";
}

int pageSoundOf(int sound) {
  const Sound* s = sounds.find(sound);
  return s != nullptr ? s->pageSound : -1;
}

}  // namespace

int loadSound(const char* path, int buffers) {
  if (path == nullptr || buffers < 1) return kInvalidHandle;
  const int pageSound = nerokaSound(path, buffers, isTune(path));
  return pageSound < 0 ? kInvalidHandle : sounds.add(Sound{pageSound});
}

void preloadSound(const char* path) {
  if (path != nullptr && isTune(path)) nerokaPreloadSound(path);
}

void playSound(int sound, PlayMode mode) {
  if (const int s = pageSoundOf(sound); s >= 0) nerokaPlay(s, mode == kPlayLoop);
}

void stopSound(int sound) {
  if (const int s = pageSoundOf(sound); s >= 0) nerokaStop(s);
}

void deleteSound(int sound) {
  if (const int s = pageSoundOf(sound); s >= 0) nerokaForgetSound(s);
  sounds.remove(sound);
}

void setLoopPositionMs(int sound, int ms) {
  if (const int s = pageSoundOf(sound); s >= 0) nerokaLoopAt(s, ms < 0 ? 0 : ms);
}

void setVolume(int musicPercent, int effectsPercent) { nerokaVolume(musicPercent, effectsPercent); }

}  // namespace plat
