// The logo, the title's still pictures and the menu cursor.
#include "game/assets.h"
#include "game/effects.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/pools.h"

namespace {

constexpr double kLogoFadeStep = 1.8;
constexpr int kLogoLifeFrames = 220;
constexpr int kMenuEntries = 3;
constexpr int kCursorX = 155;
constexpr int kCursorY[kMenuEntries] = {200, 235, 270};

// The cursor keeps its selection in spare1 and the previous one in spare0.
int32_t& selection(GameObject& o) { return o.phase.spare1; }
int32_t& lastSelection(GameObject& o) { return o.phase.spare0; }

}  // namespace

void spawnStaticImage(GameObject& obj, double x, double y, int32_t image, int32_t layer) {
  spawnObject(obj, kKindStaticImage, x, y, image, layer);
  obj.drawMode = kDrawAtScreen;
}

void spawnLogoFade(GameObject& obj) {
  spawnObject(obj, kKindLogoFade, 320, 240, logoImage, 1);
  obj.drawMode = kDrawRotatedScreen;
  obj.blendMode = 2;
  obj.blendValue = 16;
}

void updateLogoFade(GameObject& obj) {
  obj.blendValue += kLogoFadeStep;
  if (obj.blendValue > 255) obj.blendValue = 255;
  if (advanceStepAfter(obj.phase, kLogoLifeFrames)) killObject(obj);
  // Button 1 skips the logo, even when held since before it appeared.
  if (pressRaw[0] > 0) killObject(obj);
}

void spawnMenuCursor(GameObject& obj) {
  spawnObject(obj, kKindMenuCursor, 0, 0, menuCursorImage, 1);
  obj.drawMode = kDrawAtScreen;
  obj.visible = 1;
  selection(obj) = 1;
  lastSelection(obj) = 1;
}

int32_t menuSelection(const GameObject& cursor) { return cursor.phase.spare1; }

void updateMenuCursor(GameObject& obj) {
  int32_t& sel = selection(obj);
  if (pressUp == kButtonPressed) {
    sel -= 1;
    if (sel < 1) sel = 1;
  }
  if (pressDown == kButtonPressed) {
    sel += 1;
    if (sel > kMenuEntries) sel = kMenuEntries;
  }
  // A corrupt selection must not index past the table; it still reads as no entry.
  if (sel >= 1 && sel <= kMenuEntries) {
    obj.x = kCursorX;
    obj.y = kCursorY[sel - 1];
  }
  if (sel != lastSelection(obj)) cueMove = 1;
  lastSelection(obj) = sel;
}
