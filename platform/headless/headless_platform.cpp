// The headless platform: no window, no sound device, a virtual clock, and a
// record of what would have been drawn and played.
#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "platform/common/handle_table.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace plat {
namespace headless {
namespace {

// Stands in for the window, the sound device and the clock with one global State. The functions in
// headless set that state up and read back its records, while those in plat answer the game from
// it, so a test drives both sides of the same data. Drawing goes through record, which copies the
// current blend, filter, clip and tint into the entry. Time moves in the waiting functions and
// advanceClock, and a scheduled close takes effect when stillOpen is next asked.
constexpr size_t kMaxDrawCalls = 8192;
constexpr size_t kMaxSoundPlays = 4096;

// sheet is the image's own handle for a loaded picture and the parent's handle for one cut from
// it; left and top count in the sheet's pixels.
struct Image {
  int sheet;
  int left, top, width, height;
};
// playing stays true until stopSound, as no sound runs out with the virtual clock.
struct Sound {
  bool playing;
  int loopMs;
};

// reset builds a new State in place, so the initialisers here define what a fresh platform is; a
// new field needs one too.
struct State {
  int32_t clock = 0;
  int32_t clockUs = 0;                    // below the millisecond, 0 ... 999: only sleeps move it
  int64_t wallClock = -1;                 // utcNow's answer; negative: the machine's
  std::array<int32_t, 16> oversleepUs{};  // added to the sleeps in turn
  int oversleepCount = 0;
  int oversleepNext = 0;
  int sleeps = 0;
  int spinPolls = 0;
  bool closed = false;
  int32_t closeAt = -1;  // virtual time of a scheduled close, -1 none
  bool failInit = false;
  bool away = false;
  bool recording = true;
  std::array<uint8_t, 256> keys{};
  int pad = 0;
  int presents = 0;

  BlendMode blend = kBlendNone;
  int blendValue = 255;
  Colour tint = 0xFFFFFF;
  Filter filter = kFilterNearest;
  ClipRect clip{0, 0, kScreenWidth, kScreenHeight};

  std::array<DrawCall, kMaxDrawCalls> calls{};
  size_t callCount = 0;
  std::array<SoundPlay, kMaxSoundPlays> plays{};
  size_t playCount = 0;

  HandleTable<Image, 1024> images;
  HandleTable<Sound, 256> sounds;
  HandleTable<int, 16> fonts;

  DisplaySettings display;
  int musicPercent = 100, effectsPercent = 100;

  bool textInput = false;
  ClipRect textField{};
  std::array<char, 256> typed{};  // committed, not yet taken
  size_t typedLength = 0;
  std::array<char, 128> composing{};
};

State state;

// Drops the call when recording is off or 8192 entries are held. The drawing state is copied at
// the time of the call, so a later setBlend or setClip leaves earlier entries as they were.
void record(DrawOp op, int x, int y, int x2, int y2, int image, double scale = 1.0,
            double angle = 0.0, bool transparent = false, bool flipped = false, Colour colour = 0,
            const char* text = nullptr) {
  if (!state.recording || state.callCount == kMaxDrawCalls) return;
  DrawCall& c = state.calls[state.callCount++];
  c = DrawCall{
      op,           x,          y,     x2,    y2,          image,   state.blend, state.blendValue,
      state.filter, state.clip, scale, angle, transparent, flipped, colour,      {}};
  c.tint = state.tint;
  if (text != nullptr) std::strncpy(c.text.data(), text, c.text.size() - 1);
}

// A picture cut from a sheet counts as alive just while that sheet is in the table too.
bool imageAlive(int image) {
  const Image* img = state.images.find(image);
  return img != nullptr && (img->sheet == image || state.images.find(img->sheet) != nullptr);
}

// Reads a PNG's signature and header chunk: enough to know the file is a
// picture and how big it is, without decoding it.
bool pngSize(const char* path, int& width, int& height) {
  // 8 bytes of signature, 4 of chunk length, the type at 12, then the width at 16 and the height
  // at 20: 24 in all.
  std::array<uint8_t, 24> head{};
  if (readFile(path, head) != int(head.size())) return false;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(head.data(), kSignature, 8) != 0 || std::memcmp(&head[12], "IHDR", 4) != 0) {
    return false;
  }
  // Most significant byte first: 00 00 02 80 gives 2 * 256 + 128 = 640. A value with the top bit
  // set comes out negative and is refused by the test for > 0.
  const auto be32 = [&](int at) {
    return int(uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 |
               uint32_t(head[at + 2]) << 8 | uint32_t(head[at + 3]));
  };
  width = be32(16);
  height = be32(20);
  return width > 0 && height > 0;
}

bool looksLikeSound(const char* path) {
  std::array<uint8_t, 12> head{};
  const int n = readFile(path, head);
  if (n < 4) return false;
  if (n == 12 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
      std::memcmp(&head[8], "WAVE", 4) == 0) {
    return true;
  }
  if (std::memcmp(head.data(), "ID3", 3) == 0) return true;
  return head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;  // an MPEG frame header
}

}  // namespace

// Handles given out earlier do not survive this, nor does a pending failNextInit or a scheduled
// close.
void reset() { state.~State(), new (&state) State(); }
void setRecording(bool on) { state.recording = on; }
void setWallClock(int64_t utc) { state.wallClock = utc; }
std::span<const DrawCall> drawCalls() { return {state.calls.data(), state.callCount}; }
std::span<const SoundPlay> soundPlays() { return {state.plays.data(), state.playCount}; }
void clearSoundPlays() { state.playCount = 0; }
int presentCount() { return state.presents; }
int musicVolume() { return state.musicPercent; }
int effectsVolume() { return state.effectsPercent; }
DisplaySettings displaySettings() { return state.display; }
void setKey(int scanCode, bool down) { state.keys[size_t(scanCode & 255)] = down ? 1 : 0; }
void releaseAllKeys() { state.keys.fill(0); }
void setPad(int bits) { state.pad = bits; }
void failNextInit() { state.failInit = true; }
void typeText(const char* utf8) {
  const size_t n = std::min(std::strlen(utf8), state.typed.size() - 1 - state.typedLength);
  std::memcpy(state.typed.data() + state.typedLength, utf8, n);
  state.typedLength += n;
}
void setComposing(const char* utf8) {
  // strncpy fills the rest with zeros, so a shorter text leaves nothing of a longer one; the
  // array's last byte is not written here and stays 0.
  std::strncpy(state.composing.data(), utf8, state.composing.size() - 1);
}
bool textInputOn() { return state.textInput; }
ClipRect textInputField() { return state.textField; }
void closeWindow() { state.closed = true; }
void setWindowAway(bool away) { state.away = away; }
void closeWindowAt(int32_t ms) { state.closeAt = ms; }
void advanceClock(int32_t ms) { state.clock += ms; }

void scriptOversleep(std::span<const int32_t> extraUs) {
  // Entries past the sixteenth are left out, and an empty span switches oversleeping off.
  state.oversleepCount = int(std::min(extraUs.size(), state.oversleepUs.size()));
  std::copy_n(extraUs.begin(), state.oversleepCount, state.oversleepUs.begin());
  state.oversleepNext = 0;
}
int sleepCount() { return state.sleeps; }
int spinPollCount() { return state.spinPolls; }

ImageInfo imageInfo(int image) {
  if (!imageAlive(image)) return ImageInfo{false, kInvalidHandle, 0, 0, 0, 0};
  const Image& img = *state.images.find(image);
  return ImageInfo{true, img.sheet, img.left, img.top, img.width, img.height};
}
bool soundValid(int sound) { return state.sounds.find(sound) != nullptr; }
bool soundPlaying(int sound) {
  const Sound* s = state.sounds.find(sound);
  return s != nullptr && s->playing;
}
int soundLoopPositionMs(int sound) {
  const Sound* s = state.sounds.find(sound);
  return s != nullptr ? s->loopMs : -1;
}
int fontSize(int font) {
  const int* size = state.fonts.find(font);
  return size != nullptr ? *size : 0;
}

}  // namespace headless

using headless::state;

namespace {

// Whether the window is still open, once a scheduled close is due.
bool stillOpen() {
  if (state.closeAt >= 0 && state.clock >= state.closeAt) state.closed = true;
  return !state.closed;
}

}  // namespace

void setWindowCaption(const char*) {}
void setDisplaySettings(const DisplaySettings& settings) { state.display = settings; }

// The window is where it was asked to be, as on a screen of any size.
bool windowGeometry(WindowGeometry& out) {
  const DisplaySettings& d = state.display;
  out = d.placed ? WindowGeometry{d.x, d.y, d.width, d.height, false}
                 : WindowGeometry{0, 0, kScreenWidth, kScreenHeight, false};
  out.fullScreen = !d.windowed;
  return true;
}

void setFullScreen(bool on) { state.display.windowed = !on; }

bool init() {
  // The failure is used up by one call, so the next init succeeds.
  if (state.failInit) {
    state.failInit = false;
    return false;
  }
  return true;
}

void shutdown() {}
bool processMessages() { return stillOpen(); }

bool windowAway() { return state.away; }

bool processMessagesWhileWaiting() {
  // Each poll costs a millisecond; without it a loop that polls until timeMs reaches some value
  // would never end.
  state.clock += 1;
  state.spinPolls += 1;
  return stillOpen();
}

int32_t timeMs() { return state.clock; }
int64_t timeUs() { return int64_t(state.clock) * 1000 + state.clockUs; }

int64_t utcNow() { return state.wallClock >= 0 ? state.wallClock : int64_t(std::time(nullptr)); }

namespace {

// A sleep that would end at `end`, plus the scripted oversleep.
void sleepTo(int64_t end) {
  state.sleeps += 1;
  // An entry of the script is used up even when a close then cuts the sleep short. With {200, 0},
  // sleepUs(1500) from 0 ends at 1700: clock 1, clockUs 700.
  if (state.oversleepCount > 0) {
    end += state.oversleepUs[size_t(state.oversleepNext)];
    state.oversleepNext = (state.oversleepNext + 1) % state.oversleepCount;
  }
  // A window closed during the sleep wakes it, as its event would.
  const int64_t closeUs = int64_t(state.closeAt) * 1000;
  // A close time already past must not pull the clock back, hence closeUs > timeUs(). From 3 ms, a
  // sleep to 10 ms with closeAt 5 wakes at 5 ms, and the next stillOpen reports the close.
  const int64_t wake = state.closeAt >= 0 && closeUs > timeUs() ? std::min(end, closeUs) : end;
  state.clock = int32_t(wake / 1000);
  state.clockUs = int32_t(wake % 1000);
}

}  // namespace

void sleepUs(int32_t us) { sleepTo(timeUs() + std::max(us, 0)); }

void sleepUntilUs(int64_t deadlineUs) {
  // A deadline already reached neither counts as a sleep nor uses up an oversleep entry, unlike
  // sleepUs(0).
  if (deadlineUs > timeUs()) sleepTo(deadlineUs);
}

bool waitMs(int32_t ms) {
  const int32_t end = state.clock + ms;
  while (true) {
    // The close is looked at before the end, so one due on the last millisecond gives false. From
    // 10, waitMs(5) with closeAt 12 returns false at 12; with no close it returns true at 15.
    if (!stillOpen()) return false;
    if (state.clock >= end) return true;
    state.clock += 1;
  }
}

void startTextInput(int x, int y, int width, int height) {
  state.textInput = true;
  state.textField = {x, y, x + width, y + height};
}
void stopTextInput() {
  state.textInput = false;
  state.typedLength = 0;
  state.composing.fill(0);
}
int takeTypedText(char* out, int size) {
  if (size <= 0) return 0;
  // One byte is kept for the terminator. What does not fit is dropped, since the length goes to 0
  // either way; a size of 0 or less returns earlier and leaves the text waiting.
  const size_t n = std::min(state.typedLength, size_t(size - 1));
  std::memcpy(out, state.typed.data(), n);
  out[n] = '\0';
  state.typedLength = 0;
  return int(n);
}
const char* composingText() { return state.composing.data(); }

void readKeys(std::span<uint8_t, 256> keys) {
  std::copy(state.keys.begin(), state.keys.end(), keys.begin());
}
int readPad1() { return state.pad; }

// Just the count goes back to 0: blend, filter, clip and tint carry over to the next frame.
// present does not empty the record, so a frame can still be examined after it.
void clearScreen() { state.callCount = 0; }
void setFilter(Filter filter) { state.filter = filter; }
void setClip(int x1, int y1, int x2, int y2) { state.clip = {x1, y1, x2, y2}; }
void setBlend(BlendMode mode, int value) {
  state.blend = mode;
  state.blendValue = value > 255 ? 255 : (value < 0 ? 0 : value);
}

void setTint(Colour tint) { state.tint = tint & 0xFFFFFF; }

void drawImage(int x, int y, int image, bool transparent) {
  if (!headless::imageAlive(image)) return;
  headless::record(headless::DrawOp::Image, x, y, x, y, image, 1.0, 0.0, transparent);
}

void drawStretched(int x1, int y1, int x2, int y2, int image, bool transparent) {
  if (!headless::imageAlive(image)) return;
  headless::record(headless::DrawOp::Stretched, x1, y1, x2, y2, image, 1.0, 0.0, transparent);
}

void drawRotated(int x, int y, double scale, double angleRad, int image, bool transparent,
                 bool flipped) {
  if (!headless::imageAlive(image)) return;
  headless::record(headless::DrawOp::Rotated, x, y, x, y, image, scale, angleRad, transparent,
                   flipped);
}

void drawFilledBox(int x1, int y1, int x2, int y2, Colour colour) {
  headless::record(headless::DrawOp::FilledBox, x1, y1, x2, y2, kInvalidHandle, 1.0, 0.0, false,
                   false, colour);
}

void present() { state.presents += 1; }

int loadImage(const char* path) {
  int width = 0, height = 0;
  if (!headless::pngSize(path, width, height)) return kInvalidHandle;
  // Over-large pictures are missing, as on the SDL platform, which refuses
  // them before decoding: the same files give the same handles on both.
  constexpr int kMaxSide = 2048;
  if (width > kMaxSide || height > kMaxSide) return kInvalidHandle;
  // The handle is not known until add returns, so sheet is filled in afterwards. An image whose
  // sheet is itself is what deriveImage and deleteImage take for a sheet.
  const int handle = state.images.add(headless::Image{kInvalidHandle, 0, 0, width, height});
  if (headless::Image* img = state.images.find(handle)) img->sheet = handle;
  return handle;
}

int deriveImage(int left, int top, int width, int height, int sheet) {
  const headless::Image* s = state.images.find(sheet);
  if (s == nullptr || s->sheet != sheet) return kInvalidHandle;
  // The cut must lie wholly inside the sheet: on one 640 wide, left 600 with width 40 fits and 41
  // does not.
  if (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > s->width ||
      top + height > s->height) {
    return kInvalidHandle;
  }
  return state.images.add(headless::Image{sheet, left, top, width, height});
}

void deleteImage(int image) {
  const headless::Image* img = state.images.find(image);
  if (img == nullptr) return;
  // The sheet's own entry has sheet == image as well, so removeIf takes it out along with its
  // parts.
  if (img->sheet == image) {
    // Sub-images share the sheet's pixels: they go with it.
    state.images.removeIf([&](const headless::Image& i) { return i.sheet == image; });
  } else {
    state.images.remove(image);
  }
}

int createFont(const char*, int size, int) { return state.fonts.add(size); }

void drawString(int x, int y, const char* utf8, Colour colour, int font) {
  if (state.fonts.find(font) == nullptr || utf8 == nullptr) return;
  headless::record(headless::DrawOp::String, x, y, x, y, font, 1.0, 0.0, false, false, colour,
                   utf8);
}

// Half the font's size for each byte below 0x80, the whole size for any
// other character: near enough to a Mincho face's widths for placing texts.
int textWidth(const char* utf8, int font) {
  const int* size = state.fonts.find(font);
  if (size == nullptr || utf8 == nullptr) return 0;
  int width = 0;
  // Continuation bytes (10xxxxxx) add nothing, so a character counts once, at its lead byte. At
  // size 16, 'A' and one three-byte character give 8 + 16 = 24.
  for (auto s = reinterpret_cast<const unsigned char*>(utf8); *s != 0; ++s) {
    if (*s < 0x80) {
      width += *size / 2;
    } else if ((*s & 0xC0) != 0x80) {
      width += *size;
    }
  }
  return width;
}

int loadSound(const char* path, int buffers) {
  if (buffers < 1 || !headless::looksLikeSound(path)) return kInvalidHandle;
  return state.sounds.add(headless::Sound{false, 0});
}

void preloadSound(const char*) {}

void playSound(int sound, PlayMode mode) {
  headless::Sound* s = state.sounds.find(sound);
  if (s == nullptr) return;
  s->playing = true;
  // A full record drops the entry, but the sound still counts as playing. The frame is the number
  // of presents so far, so a play before the first one has 0.
  if (state.playCount < state.plays.size()) {
    state.plays[state.playCount++] = headless::SoundPlay{sound, mode, state.presents};
  }
}

void stopSound(int sound) {
  if (headless::Sound* s = state.sounds.find(sound)) s->playing = false;
}

void deleteSound(int sound) { state.sounds.remove(sound); }

void setVolume(int musicPercent, int effectsPercent) {
  state.musicPercent = musicPercent;
  state.effectsPercent = effectsPercent;
}

void setLoopPositionMs(int sound, int ms) {
  if (headless::Sound* s = state.sounds.find(sound)) s->loopMs = ms;
}

}  // namespace plat
