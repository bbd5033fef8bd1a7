// The screen frame, the HUD captions and the HUD digits.
#include <cstddef>

#include "game/assets.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "game/play_state.h"
#include "objects/pools.h"

namespace {

constexpr int kScoreDigits = 6;  // selectors 0 ... 5; 6 ... 9 are the seconds
constexpr double kPopScale = 2.0;
constexpr double kPopShrink = 0.1;

// The digit keeps the score it showed last, and the seconds in kindInt.
int32_t& lastScore(GameObject& o) { return o.phase.value; }
int32_t& lastSeconds(GameObject& o) { return o.kindInt; }

int32_t powerOfTen(int32_t n) {
  int32_t p = 1;
  for (int32_t i = 0; i < n; ++i) p *= 10;
  return p;
}

}  // namespace

void spawnFrameImage(GameObject& obj) {
  spawnKind(obj, ObjectKind::kScreenPicture, 0, 0, frameImage);
  obj.layer = DrawLayer::kBack;  // everything else is drawn over the frame
}

void spawnHudLabel(GameObject& obj, int32_t type) {
  if (type == kCaptionScore) {
    spawnKind(obj, ObjectKind::kScreenPicture, 510, 245, hudCaptionImages[0]);
  } else {
    spawnKind(obj, ObjectKind::kScreenPicture, 510, 304, hudCaptionImages[1]);
  }
}

void spawnHudDigit(GameObject& obj, int32_t digit, double x, double y) {
  spawnKind(obj, ObjectKind::kHudDigit, x, y, digitImages[0]);
  obj.subtype = digit;
  lastScore(obj) = 0;
  lastSeconds(obj) = 0;
}

void updateHudDigit(GameObject& obj) {
  gameState().secondsLeft = gameState().timeLeft / 60;

  const int32_t digit = obj.subtype;
  const bool isScore = digit < kScoreDigits;
  const int32_t value = isScore ? gameState().score : gameState().secondsLeft;
  const int32_t place = isScore ? digit : digit - kScoreDigits;
  // Stay in the table even for a negative count.
  int32_t v = (value / powerOfTen(place)) % 10;
  if (v < 0) v = -v;
  obj.image = digitImages[std::size_t(v)];

  // Every digit of a number pops when the number changes, then shrinks back.
  const bool changed =
      isScore ? gameState().score != lastScore(obj) : gameState().secondsLeft != lastSeconds(obj);
  if (changed) obj.scale = kPopScale;
  obj.scale -= kPopShrink;
  if (obj.scale < 1.0) obj.scale = 1.0;

  lastScore(obj) = gameState().score;
  lastSeconds(obj) = gameState().secondsLeft;
}
