// The frame's picture, composed from the draw list, the texts and the
// overlays, and what the player's comforts add over them: the result at the
// time-up, the ranking's backdrop, marks and dates, the key hints, the mute
// mark, and the English texts in place of the pictures' Japanese.
#include "app/screen.h"
#include "objects/object_state.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/frame_loop.h"
#include "app/ghost.h"
#include "app/name_prompt.h"
#include "app/pause_menu.h"
#include "app/replay_watch.h"
#include "app/settings_screen.h"
#include "app/ui_draw.h"
#include "files/options_file.h"
#include "files/player_name.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/ui_texts.h"
#include "objects/draw_list.h"
#include "objects/geometry.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {

// The picture's draw list, filled from the play as the frame is drawn.
DrawList drawList;

constexpr plat::Colour kOverlayColour = plat::makeColour(1, 1, 1);
constexpr plat::Colour kFpsColour = plat::makeColour(160, 160, 160);
constexpr int kPauseOpacity = 224;
constexpr int kFpsX = 550, kFpsY = 460;

// The art direction's palette.

void drawOverlay(int opacity) {
  plat::setBlend(plat::kBlendAlpha, opacity);
  plat::drawFilledBox(0, 0, plat::kScreenWidth, plat::kScreenHeight, kOverlayColour);
}

using ui::drawCentred;
using ui::drawPanel;
using ui::fullClip;
using ui::kDimDate;
using ui::kPaleGold;
using ui::kRose;
using ui::kWarmWhite;
using ui::kWhite;

// ---- English in place of the pictures' Japanese ------------------------------

enum class PictureFont { kDesign, kMenu, kBanner };
enum class PictureAlign { kLeft, kCentre };

struct PictureText {
  UiText text;
  PictureFont font;
  PictureAlign align;  // in the picture's cell
  int cellWidth, cellHeight;
  plat::Colour colour;
};

// The English for a picture that holds Japanese words, or nullptr.
const PictureText* englishFor(int image) {
  if (image == plat::kInvalidHandle || currentLanguage() != Language::kEnglish) return nullptr;
  using enum PictureFont;
  using enum PictureAlign;
  static PictureText found;
  const struct {
    int image;
    PictureText text;
  } pictures[] = {
      {menuEntryImages[0], {UiText::kMenuStart, kMenu, kLeft, 240, 32, kWhite}},
      {menuEntryImages[1], {UiText::kMenuRanking, kMenu, kLeft, 240, 32, kWhite}},
      {menuEntryImages[2], {UiText::kMenuQuit, kMenu, kLeft, 240, 32, kWhite}},
      {footerImage, {UiText::kFooter, kDesign, kCentre, 448, 32, kWarmWhite}},
      {startBannerImage, {UiText::kStartBanner, kBanner, kCentre, 160, 32, kWarmWhite}},
      {timeUpBannerImage, {UiText::kTimeUpBanner, kBanner, kCentre, 160, 32, kWarmWhite}},
      {hudCaptionImages[0], {UiText::kScoreCaption, kDesign, kLeft, 112, 32, kPaleGold}},
      {hudCaptionImages[1], {UiText::kTimeCaption, kDesign, kLeft, 112, 32, kPaleGold}},
  };
  for (const auto& p : pictures) {
    if (p.image == image) {
      found = p.text;
      return &found;
    }
  }
  return nullptr;
}

struct FontOf {
  int handle, size;
};
FontOf fontOf(PictureFont which) {
  switch (which) {
    case PictureFont::kDesign: return {uiFont, 16};
    case PictureFont::kMenu: return {menuFont, kMenuFontSize};
    case PictureFont::kBanner: return {bannerFont, kBannerFontSize};
  }
  return {uiFont, 16};
}

// The words where the picture would be, in its cell: a turning picture (a
// banner) is placed by its centre, a still one by its top-left corner.
void drawPictureText(const GameObject& obj, const PictureText& t) {
  const char* text = uiText(t.text);
  const FontOf font = fontOf(t.font);
  const bool centred =
      obj.drawMode == DrawMode::kRotatedPlayfield || obj.drawMode == DrawMode::kRotatedScreen;
  const bool onField =
      obj.drawMode != DrawMode::kRotatedScreen && obj.drawMode != DrawMode::kAtScreen;
  int left = roundToInt(obj.x) + (onField ? kPlayfieldLeft : 0);
  int top = roundToInt(obj.y) + (onField ? kPlayfieldTop : 0);
  if (centred) {
    left -= t.cellWidth / 2;
    top -= t.cellHeight / 2;
  }
  const int width = plat::textWidth(text, font.handle);
  const int x = t.align == PictureAlign::kCentre ? left + (t.cellWidth - width) / 2 : left + 4;
  const int y = top + (t.cellHeight - font.size) / 2;
  plat::setBlend(obj.blendMode, int(obj.blendValue));
  if (!centred) fullClip();  // still pictures are drawn unclipped, as drawObject does
  plat::drawString(x, y, text, t.colour, font.handle);
  setObjectClip();
}

// ---- the result at the time-up ---------------------------------------------

void drawResult() {
  if (!timeUpBannerShown()) return;
  // The score large in the HUD's digits, under the banner, then the place
  // and the personal best, on a panel just large enough for them, so that
  // no shard shows through.
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", std::max(gameState().score, 0));
  constexpr int kStep = 24, kDigitsY = 296, kPlaceY = 326, kBestY = 348, kPad = 14;
  constexpr double kScale = 1.5;
  const int left = 320 - (n - 1) * kStep / 2;
  const Language language = currentLanguage();
  char place[32] = "";
  const bool ranked = !watch.on;  // a watched play enters nothing
  const bool best = ranked && isPersonalBest(gameState().score, playerName());
  if (ranked) {
    const int at = placeForScore(gameState().score);
    if (at > 0) {
      placeText(at, language, place, sizeof place);
    } else {
      std::snprintf(place, sizeof place, "%s", uiText(UiText::kNotRanked));
    }
  }
  int width = n * kStep;
  if (ranked) width = std::max(width, plat::textWidth(place, uiFont));
  if (best) width = std::max(width, plat::textWidth(uiText(UiText::kPersonalBest), uiFont));
  const int bottom = best ? kBestY + 16 + kPad / 2 : ranked ? kPlaceY + 16 + kPad / 2 : 322;
  drawPanel(320 - width / 2 - kPad, kDigitsY - 26, 320 + (width + 1) / 2 + kPad, bottom);
  plat::setBlend(plat::kBlendNone, 255);
  for (int i = 0; i < n; ++i) {
    plat::drawRotated(left + kStep * i, kDigitsY, kScale, 0.0, digitImages[size_t(digits[i] - '0')],
                      true, false);
  }
  if (!ranked) return;
  drawCentred(320, kPlaceY, place, kWarmWhite, uiFont);
  if (best) drawCentred(320, kBestY, uiText(UiText::kPersonalBest), kPaleGold, uiFont);
}

// ---- the ranking -------------------------------------------------------------

bool rankingShown() { return sceneState().SceneId == SceneCode::kRanking && !watch.on; }

// The night sky behind the places and a thin gold frame around them, as
// around the playfield.
void drawRankingBackdrop() {
  fullClip();
  ui::drawNightSky();
  constexpr int x1 = kPlayfieldLeft - 14, y1 = kPlayfieldTop - 8;
  constexpr int x2 = kPlayfieldLeft + kPlayfieldWidth + 100, y2 = kPlayfieldTop + 336;
  ui::drawGoldRule(x1, y1, x2, y2);
  setObjectClip();
}

void formatDate(int64_t seconds, char* out, size_t size) {
  std::tm local{};
  if (!plat::localTime(seconds, local) || std::strftime(out, size, "%Y-%m-%d", &local) == 0) {
    out[0] = '\0';
  }
}

// Over the places: the newest entry's star, each entry's date, the keys.
void drawRankingMarks() {
  constexpr int kFirstLineY = 100, kLineStep = 20, kDateX = 508, kStarX = 116;
  if (sceneState().rankingPage == 0) {
    const int newest = newestRankPlace();
    for (int i = 0; i < kRankPlaces; ++i) {
      const int y = kFirstLineY + kLineStep * i;
      char date[16];
      formatDate(rankDates[size_t(i)], date, sizeof date);
      if (rankDates[size_t(i)] > 0 && date[0] != '\0') {
        plat::drawString(kDateX, y + 3, date, i == newest ? kRose : kDimDate, smallFont);
      }
      if (i == newest) plat::drawString(kStarX, y, "★", kRose, uiFont);
    }
  }
  char keys[128];
  std::snprintf(keys, sizeof keys,
                uiText(sceneState().rankingPage == 0 ? UiText::kRankingKeys : UiText::kBoardKeys),
                rawButtonKey(1), rawButtonKey(2));
  drawCentred(320, 452, keys, kWarmWhite, uiFont);
}

// ---- hints ---------------------------------------------------------------------

bool titleMenuShown() {
  return sceneState().SceneId == SceneCode::kTitle &&
         currentPhase<TitlePhase>() == TitlePhase::kMenu;
}

// Under the title's footer: the keys of a play, and the language key in
// both languages.
void drawTitleKeys() {
  char keys[160];
  std::snprintf(keys, sizeof keys, uiText(UiText::kPlayKeys), logicalButtonKey(4),
                logicalButtonKey(2));
  const char* settings = uiText(UiText::kSettingsKey);
  const char* language = uiText(UiText::kLanguageKey);
  constexpr int kGap = 14, kY = 457;
  const int keysWidth = plat::textWidth(keys, smallFont);
  const int settingsWidth = plat::textWidth(settings, smallFont);
  const int width = keysWidth + kGap + settingsWidth + kGap + plat::textWidth(language, uiFont);
  // Centred, but clear of the frame-rate reading at its right.
  const int x = std::max(4, std::min(290 - width / 2, kFpsX - 8 - width));
  plat::drawString(x, kY + 2, keys, kPaleGold, smallFont);
  plat::drawString(x + keysWidth + kGap, kY + 2, settings, kWarmWhite, smallFont);
  plat::drawString(x + width - plat::textWidth(language, uiFont), kY - 2, language, kWarmWhite,
                   uiFont);
}

// Drawn whole over the cover (the design's own label is drawn at the
// cover's opacity).
void drawResumeHint() {
  plat::setBlend(plat::kBlendNone, 255);
  char hint[64];
  std::snprintf(hint, sizeof hint, uiText(UiText::kResumeHint), logicalButtonKey(4));
  drawCentred(320, 228, hint, kWarmWhite, uiFont);
}

// A small crossed speaker in the corner of the panel.
void drawMuteMark() {
  constexpr int x = 612, y = 8;
  plat::setBlend(plat::kBlendNone, 255);
  plat::drawFilledBox(x, y + 5, x + 4, y + 11, kWarmWhite);  // the box
  for (int i = 0; i < 5; ++i) {                              // the cone
    plat::drawFilledBox(x + 4 + i, y + 4 - i, x + 5 + i, y + 12 + i, kWarmWhite);
  }
  for (int i = 0; i < 9; ++i) {  // the cross
    plat::drawFilledBox(x + 12 + i, y + 3 + i, x + 14 + i, y + 5 + i, kWarmWhite);
    plat::drawFilledBox(x + 20 - i, y + 3 + i, x + 22 - i, y + 5 + i, kWarmWhite);
  }
}

// Where the frame-rate reading starts: the design's place, or as far right
// as lets the whole reading show (1875.00 in the first frames).
int fpsX(const char* text) {
  return std::min(kFpsX, plat::kScreenWidth - plat::textWidth(text, uiFont));
}

}  // namespace

void renderFrame() {
  plat::clearScreen();
  if (settings_screen::isOpen()) {
    // The whole picture is the settings screen's.
    settings_screen::draw();
    if (gameOptions.muted) drawMuteMark();
    return;
  }
  plat::setFilter(plat::kFilterBilinear);
  setObjectClip();
  if (rankingShown()) drawRankingBackdrop();
  fillDrawList(drawList, objectState());
  // The ghost goes over the background, under the player and the shards.
  const int ghostAt =
      sceneState().SceneId == SceneCode::kGame && !watch.on ? int(DrawLayer::kPlayer) : -1;
  for (int i = 0; i < std::max(drawList.used, ghostAt + 1); ++i) {
    if (i == ghostAt) drawGhost();
    const GameObject* slot = drawList.slots[size_t(i)];
    if (slot == nullptr) continue;
    if (const PictureText* english = englishFor(slot->image)) {
      drawPictureText(*slot, *english);
    } else {
      drawObject(*slot);
    }
  }
  setTextClip();
  for (const TextObject& t : objectState().TextPool) {
    if (t.active && t.visible) drawText(t);
  }
  fullClip();
  plat::setFilter(plat::kFilterNearest);

  if (rankingShown()) drawRankingMarks();
  if (sceneState().SceneId == SceneCode::kGame) drawResult();
  // Drawing reads the play and never writes it: the fade is clamped here for
  // the overlay only (the frame's logic keeps it in range, settleFadeLevel).
  const double fade = std::max(objectState().FadeLevel, 0.0);
  // A replay held by its watcher shows where it stands, under the pause cover.
  if (pauseMenuShown()) {
    drawOverlay(kPauseOpacity);
    drawPauseMenu();
  } else if (gameState().paused || (watch.on && watch.held)) {
    drawOverlay(kPauseOpacity);
    plat::drawString(280, 200, uiText(UiText::kPaused), kWhite, uiFont);
    if (!watch.on) drawResumeHint();
  } else if (fade <= 254.0) {
    drawOverlay(int(255.0 - fade));
  }
  plat::setBlend(plat::kBlendNone, 256);

  if (watch.on) drawWatchMarks();

  char fps[32];
  std::snprintf(fps, sizeof fps, "FPS = %.2f", measuredFps);
  plat::drawString(fpsX(fps), kFpsY, fps, kFpsColour, uiFont);
  if (objectState().nowLoadingVisible) plat::drawString(10, 460, "NowLoading", kWhite, uiFont);
  name_prompt::draw();
  // Beside the design's labels, after them.
  if (titleMenuShown()) drawTitleKeys();
  if (gameOptions.muted) drawMuteMark();
}
