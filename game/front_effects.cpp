// The logo, the title's still pictures and the menu cursor.
#include "game/assets.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/pools.h"

namespace {

constexpr double kLogoFadeStep = 1.8;
constexpr int kLogoLifeFrames = 220;
constexpr int kMenuEntries = 3;
constexpr int kCursorX = 155;
constexpr int kCursorY[kMenuEntries] = {200, 235, 270};

int32_t& selection(GameObject& o) { return o.phase.value; }
int32_t& lastSelection(GameObject& o) { return o.phase.previous; }

}  // namespace

void spawnStaticImage(GameObject& obj, double x, double y, int32_t image, DrawLayer layer) {
  spawnKind(obj, ObjectKind::kStaticImage, x, y, image);
  obj.layer = layer;
}

void spawnLogoFade(GameObject& obj) {
  spawnKind(obj, ObjectKind::kLogoFade, 320, 240, logoImage);
  obj.blendValue = 16;
}

void updateLogoFade(GameObject& obj) {
  obj.blendValue += kLogoFadeStep;
  if (obj.blendValue > 255) obj.blendValue = 255;
  if (advanceStepAfter(obj.phase, kLogoLifeFrames)) killObject(obj);
  // Button 1 skips the logo, even when held since before it appeared.
  if (inputState().pressRaw[0] > 0) killObject(obj);
}

void spawnMenuCursor(GameObject& obj) {
  spawnKind(obj, ObjectKind::kMenuCursor, 0, 0, menuCursorImage);
  obj.visible = 1;
  selection(obj) = 1;
  lastSelection(obj) = 1;
}

int32_t menuSelection(const GameObject& cursor) { return cursor.phase.value; }

void updateMenuCursor(GameObject& obj) {
  int32_t& sel = selection(obj);
  if (inputState().pressUp == kButtonPressed) {
    sel -= 1;
    if (sel < 1) sel = 1;
  }
  if (inputState().pressDown == kButtonPressed) {
    sel += 1;
    if (sel > kMenuEntries) sel = kMenuEntries;
  }
  // A corrupt selection must not index past the table; it still reads as no entry.
  if (sel >= 1 && sel <= kMenuEntries) {
    obj.x = kCursorX;
    obj.y = kCursorY[sel - 1];
  }
  if (sel != lastSelection(obj)) gameState().cueMove = 1;
  lastSelection(obj) = sel;
}
