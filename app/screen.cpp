// The frame's picture, composed from the draw list, the texts and the
// overlays.
#include "app/screen.h"

#include <cstdio>

#include "app/frame_loop.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "objects/draw_list.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/replay_watch.h"

namespace {

constexpr plat::Colour kOverlayColour = plat::makeColour(1, 1, 1);
constexpr plat::Colour kWhite = plat::makeColour(255, 255, 255);
constexpr plat::Colour kFpsColour = plat::makeColour(160, 160, 160);
constexpr plat::Colour kGold = plat::makeColour(232, 200, 114);
// The demo's "press any key" blinks slowly: on for a second, off for half.
constexpr uint32_t kPromptCycle = 90, kPromptShown = 60;
constexpr int kPauseOpacity = 224;

void drawOverlay(int opacity) {
  plat::setBlend(plat::kBlendAlpha, opacity);
  plat::drawFilledBox(0, 0, plat::kScreenWidth, plat::kScreenHeight, kOverlayColour);
}

}  // namespace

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
    plat::drawString(280, 200, "きゅうけい", kWhite, uiFont);
  } else if (FadeLevel > 254.0) {
    FadeLevel = 255.0;
  } else {
    drawOverlay(int(255.0 - FadeLevel));
  }
  plat::setBlend(plat::kBlendNone, 256);

  if (watch.on && watch.demo) {
    // The demo's mark where a replay's goes, and the way out at the field's foot.
    plat::drawString(548, 400, "デモ", kGold, uiFont);
    plat::drawString(548, 420, watch.name.data(), kWhite, uiFont);
    if (watch.played % kPromptCycle < kPromptShown) {
      plat::drawString(216, 412, "なにかキーをおしてください", kWhite, uiFont);
    }
  } else if (watch.on) {
    // The replay's mark and whose play it is, in the panel beside the field.
    plat::drawString(548, 400, "リプレイ", kWhite, uiFont);
    plat::drawString(548, 420, watch.name.data(), kWhite, uiFont);
    if (watch.fast) plat::drawString(548, 380, ">> x4", kWhite, uiFont);
  }

  char fps[32];
  std::snprintf(fps, sizeof fps, "FPS = %.2f", measuredFps);
  plat::drawString(550, 460, fps, kFpsColour, uiFont);
  if (nowLoadingVisible) plat::drawString(10, 460, "NowLoading", kWhite, uiFont);
  return 0;
}
