// The player: entry, steering, catching, and the end of the play.
#include "game/player.h"

#include "game/assets.h"
#include "game/effects.h"
#include "game/object_kinds.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/pools.h"

namespace {

// Runs the player object through three steps held in its phase: a shrinking, blinking entry, a
// control step that steers and catches bullets, and an ended step that hides it. updatePlayer runs
// one step per call, starting from the state spawnPlayer set. The control step counts the play's
// time down and its score up in gameState(); the ended step waits, then raises playOver there.
constexpr double kStartX = 180.0, kStartY = 280.0;
constexpr double kEntryScale = 3.0, kPlayScale = 1.2, kEntryShrink = 0.025;
constexpr int kEntryFrames = 80;
constexpr int kInvincibleFrames = 150;
constexpr int kBankCap = 16, kBankUpright = 13;
constexpr double kSpeed = 4.5, kFastSpeed = 7.5;
// Root two to eight places: diagonal steps come out exactly as this gives.
constexpr double kDiagonal = 1.41421356;
constexpr int kSaveAfterFrames = 400;

int32_t& invincibleFrames() { return objectState().PlayerSlot.phase.timer; }
int32_t& bankFrames() { return objectState().PlayerSlot.phase.counter; }

// From 3.0 the scale reaches 1.2 after 72 frames and is held there, so the size has settled before
// the 80 frames are over.
void entryStep(GameObject& p) {
  p.scale -= kEntryShrink;
  if (p.scale < kPlayScale) p.scale = kPlayScale;
  p.visible = p.phase.stepFrames % 5 > 2;
  advanceStepAfter(p.phase, kEntryFrames);
}

void move(GameObject& p) {
  const InputState& in = inputState();
  const bool up = in.pressUp > 0, right = in.pressRight > 0, down = in.pressDown > 0,
             left = in.pressLeft > 0;
  const uint32_t directions = (up ? kBitUp : 0U) | (right ? kBitRight : 0U) |
                              (down ? kBitDown : 0U) | (left ? kBitLeft : 0U);
  steerPlayer(p.x, p.y, directions, in.pressLogical[0] > 0);

  bankFrames() += 1;
  if (bankFrames() > kBankCap) bankFrames() = kBankCap;
  p.image = bankFrames() >= kBankUpright ? playerUprightImage : playerBankingImage;
  // A held direction overrides the counted image; right is tested first, so it wins when both are
  // held.
  if (right) {
    p.image = playerUprightImage;
  } else if (left) {
    p.image = playerBankingImage;
  }
}

// Takes the first touching bullet in slot order; at most one a frame.
bool catchBullet(GameObject& p) {
  ObjectState& s = objectState();
  for (int32_t i = 0; i < s.bulletTop; ++i) {
    GameObject& b = s.BulletPool[size_t(i)];
    if (!b.active || b.collidable != 1 || b.hitShape != HitShape::kCircle) continue;
    if (!circlesTouch(p.x, p.y, kPlayerRadius, b.x, b.y, b.radius)) continue;
    spawnSparkleBurst(p.x, p.y);
    killObject(b);
    gameState().cueHit = 1;
    return true;
  }
  return false;
}

void controlStep(GameObject& p) {
  move(p);
  p.visible = invincibleFrames() != 0 ? p.phase.stepFrames % 5 >= 3 : 1;
  // Counted down before the catch test: from 150, the 150th control frame reaches 0 and can
  // already catch, though its blink was chosen above.
  invincibleFrames() -= 1;
  if (invincibleFrames() < 0) invincibleFrames() = 0;
  const bool hit = invincibleFrames() == 0 && catchBullet(p);

  // The catch was tested first, so a bullet caught on the frame that brings timeLeft to 0 still
  // scores.
  gameState().timeLeft -= 1;
  if (gameState().timeLeft <= 0) advanceStepIf(p.phase, 1);
  if (hit) {
    gameState().hitCount += 1;  // and this frame is not counted in stepFrames
    gameState().score = gameState().hitCount;
  } else {
    advanceStepIf(p.phase, 0);
  }
}

void endedStep(GameObject& p) {
  p.visible = 0;
  // The banner gets a single try: when no effect slot is free on this frame, it is skipped.
  if (p.phase.stepFrames == kTimeUpBannerFrame) {
    if (GameObject* slot = freeEffectSlot()) spawnBanner(*slot, kBannerTimeUp);
  }
  if (p.phase.stepFrames > kSaveAfterFrames) gameState().playOver = 1;
  advanceStepIf(p.phase, 0);
}

}  // namespace

void steerPlayer(double& x, double& y, uint32_t directions, bool fast) {
  const double s = fast ? kFastSpeed : kSpeed;
  // A diagonal splits the speed over both axes: 4.5 gives about 3.18 on each and 7.5 about 5.30,
  // so the player is no faster diagonally.
  const double d = s / kDiagonal;
  const bool up = (directions & kBitUp) != 0, right = (directions & kBitRight) != 0,
             down = (directions & kBitDown) != 0, left = (directions & kBitLeft) != 0;
  double dx = 0.0, dy = 0.0;
  // Pairs are tested before single directions, or a diagonal would be taken as a straight move.
  // With up, right and down held, up and right wins.
  if (up && right) {
    dx = d, dy = -d;
  } else if (right && down) {
    dx = d, dy = d;
  } else if (down && left) {
    dx = -d, dy = d;
  } else if (left && up) {
    dx = -d, dy = -d;
  } else if (up) {
    dy = -s;
  } else if (right) {
    dx = s;
  } else if (down) {
    dy = s;
  } else if (left) {
    dx = -s;
  }
  x += dx;
  y += dy;
  // Each axis is clamped on its own, so steering diagonally into an edge still slides along it.
  if (x < kPlayerMinX) x = kPlayerMinX;
  if (x > kPlayerMaxX) x = kPlayerMaxX;
  if (y < kPlayerMinY) y = kPlayerMinY;
  if (y > kPlayerMaxY) y = kPlayerMaxY;
}

void spawnPlayer() {
  GameObject& p = objectState().PlayerSlot;
  spawnKind(p, ObjectKind::kPlayer, kStartX, kStartY, playerUprightImage);
  p.radius = kPlayerRadius;
  p.scale = kEntryScale;
  // controlStep counts this down, so the entry does not use it up.
  invincibleFrames() = kInvincibleFrames;
  bankFrames() = 0;
}

void updatePlayer() {
  GameObject& p = objectState().PlayerSlot;
  switch (PlayerStep(p.phase.step)) {
    case PlayerStep::kEntry: entryStep(p); break;
    case PlayerStep::kControl: controlStep(p); break;
    case PlayerStep::kEnded: endedStep(p); break;
  }
}
