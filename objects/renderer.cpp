#include "objects/renderer.h"

#include <cstdio>

#include "app/frame_loop.h"
#include "objects/draw_list.h"
#include "objects/geometry.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"

double FadeLevel = 0.0;
uint8_t nowLoadingVisible = 0;

namespace {

constexpr plat::Colour kOverlayColour = plat::makeColour(1, 1, 1);
constexpr plat::Colour kWhite = plat::makeColour(255, 255, 255);
constexpr plat::Colour kFpsColour = plat::makeColour(160, 160, 160);
constexpr int kPauseOpacity = 224;

void drawOverlay(int opacity) {
  plat::setBlend(plat::kBlendAlpha, opacity);
  plat::drawFilledBox(0, 0, plat::kScreenWidth, plat::kScreenHeight, kOverlayColour);
}

}  // namespace

void setObjectClip() { plat::setClip(141, 81, 498, 398); }

void setTextClip() {
  plat::setClip(kPlayfieldLeft, kPlayfieldTop, kPlayfieldLeft + kPlayfieldWidth,
                kPlayfieldTop + kPlayfieldHeight);
}

void drawObject(const GameObject& obj) {
  plat::setBlend(plat::BlendMode(obj.blendMode), int(obj.blendValue));
  const int x = roundToInt(obj.x);
  const int y = roundToInt(obj.y);
  switch (obj.drawMode) {
    case kDrawRotatedPlayfield:
      plat::drawRotated(x + kPlayfieldLeft, y + kPlayfieldTop, obj.scale, degToRad(obj.angle),
                        obj.image, obj.transparent, obj.flipped);
      break;
    case kDrawAtPlayfield:
      plat::drawImage(x + kPlayfieldLeft, y + kPlayfieldTop, obj.image, obj.transparent);
      break;
    case kDrawStretchedPlayfield:
      plat::drawStretched(roundToInt(obj.rect[0]) + kPlayfieldLeft,
                          roundToInt(obj.rect[1]) + kPlayfieldTop,
                          roundToInt(obj.rect[2]) + kPlayfieldLeft,
                          roundToInt(obj.rect[3]) + kPlayfieldTop, obj.image, obj.transparent);
      break;
    case kDrawRotatedScreen:
      plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
      plat::drawRotated(x, y, obj.scale, degToRad(obj.angle), obj.image, obj.transparent,
                        obj.flipped);
      setObjectClip();
      break;
    case kDrawAtScreen:
      plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
      plat::drawImage(x, y, obj.image, obj.transparent);
      setObjectClip();
      break;
    default: break;
  }
}

int renderFrame() {
  plat::clearScreen();
  plat::setFilter(plat::kFilterBilinear);
  setObjectClip();
  for (GameObject* slot : DrawList) {
    if (slot != nullptr) drawObject(*slot);
  }
  emptyDrawList();
  setTextClip();
  for (const TextObject& t : TextPool) {
    if (t.active && t.visible) drawText(t);
  }
  plat::setClip(0, 0, plat::kScreenWidth, plat::kScreenHeight);
  plat::setFilter(plat::kFilterNearest);

  if (FadeLevel < 0.0) FadeLevel = 0.0;
  if (paused) {
    drawOverlay(kPauseOpacity);
    plat::drawString(280, 200, "きゅうけい", kWhite, fontMincho16);
  } else if (FadeLevel > 254.0) {
    FadeLevel = 255.0;
  } else {
    drawOverlay(int(255.0 - FadeLevel));
  }
  plat::setBlend(plat::kBlendNone, 256);

  char fps[32];
  std::snprintf(fps, sizeof fps, "FPS = %.2f", measuredFps);
  plat::drawString(550, 460, fps, kFpsColour, fontMincho16);
  if (nowLoadingVisible) plat::drawString(10, 460, "NowLoading", kWhite, fontMincho16);
  return 0;
}
