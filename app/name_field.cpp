// The name field: typed text under the name rule, Backspace and Return.
#include "app/name_field.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "app/ui_draw.h"
#include "files/player_name.h"
#include "game/assets.h"
#include "game/ui_texts.h"
#include "platform/common/fresh.h"
#include "platform/common/utf8.h"
#include "platform/platform.h"

namespace name_field {
namespace {

// Edits one typed name, from open() through a step() each frame to close(). A step adds the text
// the platform collected, then handles Backspace, then Return; an open field answers kDone only on
// a fresh Return over an empty or valid name. The text is null-terminated UTF-8 in a single shared
// Field, and close() leaves it there, so text() can still be read afterwards. The draw functions
// only read that state and draw nothing while the field is closed.
constexpr int kFieldHeight = 22;
// Backspace held repeats after a little under half a second, 20 a second.
constexpr int kRepeatAfter = 24, kRepeatEvery = 3;
constexpr uint32_t kBlink = 60;

struct Field {
  bool open = false;
  std::array<char, names::kMaxNameBytes + 1> text{};
  int x = 0, y = 0, width = 0;
  bool returnHeld = false;
  // Steps Backspace has been held, 0 while it is up, or -1 when it was already down at opening and
  // must first be let go.
  int backspaceFrames = 0;
  uint32_t frames = 0;
  bool refused = false;  // Return was pressed on a name the rule refuses
};
Field field;

// Counts characters rather than bytes, so two three-byte kanji give 2, not 6.
int charCount(std::string_view s) {
  int n = 0;
  for (size_t i = 0; i < s.size();) {
    uint32_t cp = 0;
    if (!utf8::decode(s, i, cp)) break;
    ++n;
  }
  return n;
}

// Adds what was typed, character by character, as far as the rule allows.
void addTyped(std::string_view typed) {
  std::string now(field.text.data());
  for (size_t i = 0; i < typed.size();) {
    const size_t from = i;
    uint32_t cp = 0;
    if (!utf8::decode(typed, i, cp)) {
      ++i;
      continue;
    }
    // i already stands past the character, so i - from is its length in bytes. One that does not
    // fit is skipped whole, never cut, and the loop goes on to the next.
    if (!names::allowedInName(cp) || charCount(now) >= names::kMaxNameChars ||
        now.size() + (i - from) > names::kMaxNameBytes) {
      continue;
    }
    now.append(typed.substr(from, i - from));
  }
  std::memcpy(field.text.data(), now.data(), now.size());
  field.text[now.size()] = '\0';
}

void dropLastCharacter() {
  size_t end = std::strlen(field.text.data());
  while (end > 0) {
    --end;
    // UTF-8 continuation bytes begin with the bits 10, so the walk back stops at the character's
    // first byte. For E3 81 82 it passes 82 and 81 and cuts at E3, removing all three.
    if ((uint8_t(field.text[end]) & 0xC0) != 0x80) break;
  }
  field.text[end] = '\0';
}

}  // namespace

void open(const char* start, int x, int y, int width) {
  reset();
  field.open = true;
  // Copies at most one byte less than the array holds, which leaves the last byte for the
  // terminator.
  std::strncpy(field.text.data(), start, field.text.size() - 1);
  field.x = x;
  field.y = y;
  field.width = width;
  // Return or Backspace already down (the key that opened the field) waits
  // for its release.
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  field.returnHeld = keys[plat::kScanReturn] == 1 || keys[plat::kScanKeypadEnter] == 1;
  field.backspaceFrames = keys[plat::kScanBackspace] == 1 ? -1 : 0;
  plat::startTextInput(x, y, width, kFieldHeight);
}

bool isOpen() { return field.open; }

Step step() {
  if (!field.open) return Step::kDone;
  ++field.frames;
  std::array<char, 256> typed{};
  if (plat::takeTypedText(typed.data(), int(typed.size())) > 0) {
    addTyped(typed.data());
    field.refused = false;
  }
  std::array<uint8_t, 256> keys{};
  plat::readKeys(keys);
  if (keys[plat::kScanBackspace] == 1) {
    if (field.backspaceFrames >= 0) {
      const int held = field.backspaceFrames++;
      // held is the count before this step, so a character goes at 0, then at 24, 27, 30 and so
      // on.
      if (held == 0 || (held >= kRepeatAfter && (held - kRepeatAfter) % kRepeatEvery == 0)) {
        dropLastCharacter();
        field.refused = false;
      }
    }
  } else {
    field.backspaceFrames = 0;
  }
  const bool returnDown = keys[plat::kScanReturn] == 1 || keys[plat::kScanKeypadEnter] == 1;
  const bool finished = returnDown && !field.returnHeld;
  field.returnHeld = returnDown;
  if (!finished) return Step::kTyping;
  // An empty text finishes without asking the rule. A refused name keeps the field open, and the
  // hint shows the refusal until something is typed or deleted.
  if (field.text[0] == '\0' || names::validName(field.text.data())) return Step::kDone;
  field.refused = true;
  return Step::kTyping;
}

void close() {
  if (field.open) plat::stopTextInput();
  field.open = false;
}

const char* text() { return field.text.data(); }

void draw() {
  if (!field.open) return;
  const int x = field.x, y = field.y;
  plat::setBlend(plat::kBlendAlpha, 230);
  plat::drawFilledBox(x, y, x + field.width, y + kFieldHeight, ui::kLacquer);
  ui::drawGoldRule(x, y, x + field.width, y + kFieldHeight);
  const int textX = x + 6, textY = y + (kFieldHeight - 16) / 2;
  plat::drawString(textX, textY, field.text.data(), ui::kPaleGold, uiFont);
  int cursorX = textX + plat::textWidth(field.text.data(), uiFont);
  // Text still being composed is drawn after the name in its own colour, underlined, but is not
  // part of field.text, so a Return is judged without it.
  const char* composing = plat::composingText();
  if (composing[0] != '\0') {
    plat::drawString(cursorX, textY, composing, ui::kRose, uiFont);
    const int width = plat::textWidth(composing, uiFont);
    plat::drawFilledBox(cursorX, textY + 17, cursorX + width, textY + 18, ui::kRose);
    cursorX += width;
  }
  // Shown for 30 steps, then hidden for 30.
  if (field.frames % kBlink < kBlink / 2) {
    plat::drawFilledBox(cursorX + 1, textY, cursorX + 2, textY + 16, ui::kWarmWhite);
  }
}

void drawHintBelow() {
  if (!field.open) return;
  plat::drawString(field.x, field.y + kFieldHeight + 4,
                   uiText(field.refused ? UiText::kNameRefused : UiText::kNameFieldHint),
                   field.refused ? ui::kRose : ui::kDimDate, smallFont);
}

void drawHintCentred(int centreX, int y) {
  if (!field.open) return;
  ui::drawCentred(centreX, y, uiText(field.refused ? UiText::kNameRefused : UiText::kNameFieldHint),
                  field.refused ? ui::kRose : ui::kWarmWhite, uiFont);
}

// A reset may find the field in any state: stopping text input that was
// never started is harmless, reading a flag left by a crashed-out run is not.
void reset() {
  plat::stopTextInput();
  makeFresh(field);
}

}  // namespace name_field
