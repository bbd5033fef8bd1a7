// Keys and pad 1 from the page: key events by physical key
// (KeyboardEvent.code, turned into the game's scan codes by the page), pad 1
// from the Gamepad API's standard mapping, and typed text from a field the
// page lays over the picture while the game asks for text.
#include <array>

#include "platform/platform.h"
#include "platform/web/web_internal.h"

namespace plat::web {
namespace {

struct Keys {
  std::array<uint8_t, 256> down{};
  // A key pressed since the last pump reads as down to every read until the
  // pump after a read has seen it, as on SDL: a tap shorter than a frame
  // still reaches the frame, and every read of that frame sees it.
  std::array<uint8_t, 256> pressedSinceRead{};
  bool pressesRead = false;
};
Keys keys;

}  // namespace

void pumpInput() {
  if (keys.pressesRead) {
    keys.pressedSinceRead.fill(0);
    keys.pressesRead = false;
  }
  std::array<uint8_t, 256> events{};
  for (;;) {
    const int n = nerokaTakeKeys(events.data(), int(events.size() / 2));
    for (int i = 0; i < n; ++i) {
      const uint8_t scan = events[size_t(2 * i)];
      const bool down = events[size_t(2 * i + 1)] != 0;
      keys.down[scan] = down ? 1 : 0;
      if (down) keys.pressedSinceRead[scan] = 1;
    }
    if (n < int(events.size() / 2)) break;
  }
}

}  // namespace plat::web

namespace plat {

void readKeys(std::span<uint8_t, 256> out) {
  using web::keys;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = (keys.down[i] | keys.pressedSinceRead[i]) != 0 ? 1 : 0;
  }
  keys.pressesRead = true;
}

int readPad1() { return nerokaPad(); }

void startTextInput(int x, int y, int width, int height) { nerokaStartText(x, y, width, height); }
void stopTextInput() { nerokaStopText(); }
int takeTypedText(char* out, int size) { return size > 0 ? nerokaTakeText(out, size) : 0; }

const char* composingText() {
  static char composing[256];
  nerokaComposing(composing, int(sizeof composing));
  return composing;
}

}  // namespace plat
