// The text pool: spawning texts and drawing them.
#include "objects/text_objects.h"

#include <cstring>

#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/renderer.h"

// Finds, fills and draws slots of the shared text pool. The index found must be checked against
// kTextPoolSize before use, and the slot stays free until a spawn marks it active. drawText tests
// neither active nor visible, so that is left to its caller.
int findFreeText() {
  for (int i = 0; i < kTextPoolSize; ++i) {
    if (!objectState().TextPool[i].active) return i;
  }
  return kTextPoolSize;
}

void spawnTextRef(TextObject& t, double x, double y, const char* text, int32_t font,
                  TextPlacement placement) {
  t.active = 1;
  t.textKind = TextKind::kReferenced;
  t.x = x;
  t.y = y;
  t.visible = 1;
  t.placement = placement;
  t.textRef = text;
  t.font = font;
  t.colour = plat::makeColour(255, 255, 255);
}

void spawnTextCopy(TextObject& t, TextKind textKind, double x, double y, const char* text,
                   int32_t font, TextPlacement placement) {
  t.active = 1;
  // With kReferenced here drawText would read textRef, which this spawn leaves untouched, instead
  // of the copy.
  t.textKind = textKind;
  t.x = x;
  t.y = y;
  t.visible = 1;
  t.placement = placement;
  size_t n = std::strlen(text);
  // A three-byte character at bytes 62 to 64 straddles the cut: n steps from 63 back to 62, its
  // lead byte, and 62 bytes are kept.
  if (n > kTextBufSize - 1) {
    n = kTextBufSize - 1;
    // never leave half a character behind
    while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(t.textBuf.data(), text, n);
  t.textBuf[n] = '\0';
  t.font = font;
  t.colour = plat::makeColour(255, 255, 255);
}

void drawText(const TextObject& t) {
  plat::setBlend(t.blendMode, int(t.blendValue));
  const char* text = t.textKind == TextKind::kReferenced ? t.textRef : t.textBuf.data();
  if (text == nullptr) return;
  const int x = roundToInt(t.x);
  const int y = roundToInt(t.y);
  switch (t.placement) {
    case TextPlacement::kInPlayfield:
      plat::drawString(x + kPlayfieldLeft, y + kPlayfieldTop, text, t.colour, t.font);
      break;
    case TextPlacement::kOnScreen:
      plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
      plat::drawString(x, y, text, t.colour, t.font);
      // The text clip, not the object clip, so later playfield texts keep theirs.
      setTextClip();
      break;
  }
}

void updateTexts() {
  // Referenced and copied texts neither move nor expire; nothing to do.
}
