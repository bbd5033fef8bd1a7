// The lean play: the launches read once from the game, then the player's
// steering, catch and the bullets' flight on plain numbers, in the game's
// order and with the game's own arithmetic.
#include "tools/solve/lean_play.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/play_session.h"
#include "game/bullet.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/waves.h"
#include "input/buttons.h"
#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/random.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"
#include "tools/solve/bound.h"

namespace solve {
namespace {

// Random draws of one launch and of one catch's sparkles.
constexpr int kLaunchDraws = 3, kCatchDraws = 8;

[[noreturn]] void unlike(const char* what) {
  std::fprintf(stderr, "neroka-solve: the game no longer plays as the search assumes: %s\n", what);
  std::abort();
}

bool isShot(const GameObject& b) {
  return b.active && b.collidable == 1 && b.hitShape == HitShape::kCircle;
}

}  // namespace

LeanRules leanRules(const Play& start) {
  LeanRules rules;
  rules.firstCatches = start.game.hitCount;
  auto scratch = std::make_unique<Play>(start);
  PlayScope scope(*scratch);

  // The launches of a play that catches nothing (a catch moves no launch):
  // each new bullet takes the lowest free slot, so slot order is launch order.
  std::vector<Edge> edges;
  objectState().PlayerSlot.phase.timer = 1 << 30;
  int32_t inFlight = 0;
  for (const GameObject& b : objectState().BulletPool) inFlight += b.active;
  // The play's time only starts running with its first wave, so the last
  // frame is read from the play, not from its clock.
  for (int32_t frame = 1; playerStep() == PlayerStep::kControl; ++frame) {
    std::array<uint8_t, kBulletPoolSize> wasLive{};
    for (size_t i = 0; i < wasLive.size(); ++i) wasLive[i] = objectState().BulletPool[i].active;
    const int32_t before = sceneState().bulletsLaunched;
    stepPlay(0);
    int32_t found = 0;
    for (size_t i = 0; i < wasLive.size(); ++i) {
      const GameObject& b = objectState().BulletPool[i];
      if (!b.active || wasLive[i]) continue;
      if (!isShot(b) || b.radius != kBulletRadius) unlike("a launch that is not a shard");
      rules.launchFrame.push_back(frame);
      edges.push_back(launchEdgeOf(b));
      ++found;
    }
    if (found != sceneState().bulletsLaunched - before) unlike("a launch into a full pool");
    rules.lastFrame = frame;
  }

  // Where each launch starts after each count of catches it can follow: at
  // most one catch a frame, and no more than the bullets there were to catch.
  RandomState base = start.objects.random;
  rules.starts.resize(edges.size());
  for (size_t i = 0; i < edges.size(); ++i) {
    const int32_t most = std::min(rules.launchFrame[i] - 1, inFlight + int32_t(i));
    std::vector<ShotStart>& starts = rules.starts[i];
    RandomState afterCatches = base;
    for (int32_t c = 0; c <= most; ++c) {
      objectState().BulletPool[0].active = 0;
      objectState().random = afterCatches;
      launchEdgeBullet(edges[i]);
      const GameObject& b = objectState().BulletPool[0];
      starts.push_back(ShotStart{b.x, b.y, b.vx, b.vy});
      objectState().random = afterCatches;
      for (int d = 0; d < kCatchDraws; ++d) nextRandom();
      afterCatches = objectState().random;
    }
    objectState().random = base;
    for (int d = 0; d < kLaunchDraws; ++d) nextRandom();
    base = objectState().random;
  }
  return rules;
}

LeanPlay leanPlay(const Play& start) {
  LeanPlay p;
  const GameObject& player = start.objects.PlayerSlot;
  p.px = player.x;
  p.py = player.y;
  p.invincible = player.phase.timer;
  p.hits = start.game.hitCount;
  p.ended = !player.active || PlayerStep(player.phase.step) != PlayerStep::kControl;
  for (size_t i = 0; i < start.objects.BulletPool.size(); ++i) {
    const GameObject& b = start.objects.BulletPool[i];
    if (!b.active) continue;
    if (!isShot(b) || b.radius != kBulletRadius) unlike("a bullet that is not a shard");
    if (p.count == kMaxShots) unlike("more bullets in flight than the search holds");
    p.shots[size_t(p.count++)] = Shot{b.x, b.y, b.vx, b.vy, int32_t(i)};
  }
  return p;
}

void stepLean(const LeanRules& rules, LeanPlay& p, uint8_t input) {
  ++p.frame;
  // The scene launches first, each bullet into the lowest free slot.
  while (size_t(p.nextLaunch) < rules.launchFrame.size() &&
         rules.launchFrame[size_t(p.nextLaunch)] == p.frame) {
    if (p.count == kMaxShots) unlike("more bullets in flight than the search holds");
    const ShotStart& s = rules.starts[size_t(p.nextLaunch)][size_t(p.hits - rules.firstCatches)];
    int32_t at = 0;
    while (at < p.count && p.shots[size_t(at)].slot == at) ++at;
    std::copy_backward(p.shots.begin() + at, p.shots.begin() + p.count,
                       p.shots.begin() + p.count + 1);
    p.shots[size_t(at)] = Shot{s.x, s.y, s.vx, s.vy, at};
    ++p.count;
    ++p.nextLaunch;
  }
  // Then the player steers and catches the first touching bullet in slot order.
  if (!p.ended) {
    steerPlayer(p.px, p.py, input & kDirectionBits, (input & kBitButton1) != 0);
    p.invincible = std::max(p.invincible - 1, 0);
    if (p.invincible == 0) {
      for (int32_t i = 0; i < p.count; ++i) {
        const Shot& s = p.shots[size_t(i)];
        if (!circlesTouch(p.px, p.py, kPlayerRadius, s.x, s.y, kBulletRadius)) continue;
        std::copy(p.shots.begin() + i + 1, p.shots.begin() + p.count, p.shots.begin() + i);
        --p.count;
        ++p.hits;
        break;
      }
    }
    if (p.frame >= rules.lastFrame) p.ended = true;
  }
  // Then the bullets fly on.
  int32_t kept = 0;
  for (int32_t i = 0; i < p.count; ++i) {
    Shot s = p.shots[size_t(i)];
    s.x += s.vx;
    s.y += s.vy;
    if (!bulletLeftField(s.x, s.y)) p.shots[size_t(kept++)] = s;
  }
  p.count = kept;
}

void copyLean(LeanPlay& dst, const LeanPlay& src) {
  std::memcpy(static_cast<void*>(&dst), static_cast<const void*>(&src), offsetof(LeanPlay, shots));
  std::copy_n(src.shots.begin(), src.count, dst.shots.begin());
}

}  // namespace solve
