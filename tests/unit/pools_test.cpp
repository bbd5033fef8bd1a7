// The object record and its pools: what spawn and kill touch, the free-slot
// searches and their limits, the step counters, the per-frame update that
// moves live objects, and the high-water marks the loops stop at.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "game/bullet.h"
#include "game/object_kinds.h"
#include "game/object_update.h"
#include "game/play_state.h"
#include "objects/draw_list.h"
#include "objects/game_object.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/text_objects.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

using unit_support::ProgramTest;

// A record with every field set to something no spawn would write.
GameObject littered() {
  GameObject o;
  // Both active and visible are 0 here, so a test of killing or clearing has to set them to 1
  // before it can see them cleared.
  o.active = 0;
  o.kind = ObjectKind(999);
  o.subtype = 7;
  o.phase = PhaseCounter{11, 12, 13, 14, 15, 16};
  o.x = -1.0;
  o.y = -2.0;
  o.vx = 3.5;
  o.vy = -4.5;
  o.speed = 5.5;
  o.visible = 0;
  o.drawMode = DrawMode::kAtScreen;
  o.transparent = 0;
  o.flipped = 1;
  o.angle = 33.0;
  o.scale = 2.0;
  o.layer = DrawLayer(9);
  o.image = 8;
  o.blendMode = plat::kBlendAdd;
  o.blendValue = 17.0;
  o.rect = {1.0, 2.0, 3.0, 4.0};
  o.collidable = 1;
  o.hitShape = HitShape::kCircle;
  o.kindInt = 42;
  o.radius = 6.5;
  return o;
}

// Holds only for an object that began as littered() and has since been no more than spawned or
// killed. These are the fields spawnObject() leaves alone, so code that spawns a kind needing a
// speed, rect or radius has to set it, or the slot's last user shows through.
void expectLeftovers(const GameObject& o) {
  const GameObject was = littered();
  EXPECT_EQ(o.vx, was.vx);
  EXPECT_EQ(o.vy, was.vy);
  EXPECT_EQ(o.speed, was.speed);
  EXPECT_EQ(o.rect, was.rect);
  EXPECT_EQ(o.radius, was.radius);
  EXPECT_EQ(o.kindInt, was.kindInt);
  EXPECT_EQ(o.phase.value, was.phase.value);
  EXPECT_EQ(o.phase.timer, was.phase.timer);
  EXPECT_EQ(o.phase.counter, was.phase.counter);
}

using Pools = ProgramTest;

TEST_F(Pools, SpawnFillsItsFieldsAndLeavesTheRestToTheKind) {
  GameObject o = littered();
  spawnObject(o, ObjectKind::kBullet, 12.5, -3.25, 77, DrawLayer(500));
  EXPECT_EQ(o.active, 1);
  EXPECT_EQ(o.kind, ObjectKind::kBullet);
  EXPECT_EQ(o.subtype, 0);
  EXPECT_EQ(o.x, 12.5);
  EXPECT_EQ(o.y, -3.25);
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.drawMode, DrawMode::kRotatedPlayfield);
  EXPECT_EQ(o.image, 77);
  EXPECT_EQ(o.layer, DrawLayer::kBullets);
  EXPECT_EQ(o.blendMode, plat::kBlendNone);
  EXPECT_EQ(o.blendValue, 255.0);
  EXPECT_EQ(o.scale, 1.0);
  EXPECT_EQ(o.angle, 0.0);
  EXPECT_EQ(o.flipped, 0);
  EXPECT_EQ(o.transparent, 1);
  EXPECT_EQ(o.phase.step, 0);
  // Only part of the phase counter is cleared: step, stepFrames and previous. Its value, timer and
  // counter stay and are checked as leftovers.
  EXPECT_EQ(o.phase.stepFrames, 0);
  EXPECT_EQ(o.phase.previous, 0);
  EXPECT_EQ(o.collidable, 0);
  EXPECT_EQ(o.hitShape, HitShape::kNone);
  expectLeftovers(o);
}

TEST_F(Pools, KillParksTheSlotAndANewSpawnInheritsTheRest) {
  GameObject o = littered();
  o.active = 1;
  o.visible = 1;
  killObject(o);
  EXPECT_EQ(o.active, 0);
  EXPECT_EQ(o.visible, 0);
  EXPECT_EQ(o.x, 100.0);
  EXPECT_EQ(o.y, 100.0);
  EXPECT_EQ(o.kind, ObjectKind(999)) << "kill touches nothing else";
  EXPECT_EQ(o.image, 8);
  // The kill did not wipe the record, so the next spawn in this slot finds the old speed, rect,
  // radius and timer still there.
  spawnObject(o, ObjectKind::kStaticImage, 0.0, 0.0, 1, DrawLayer(1));
  expectLeftovers(o);
}

TEST_F(Pools, ClearAllFreesEveryPoolAndChangesNothingElse) {
  objectState().PlayerSlot = littered();
  objectState().PlayerSlot.active = 1;
  // The first slot, the last one the bullet search checks, and the last of the pool, which that
  // search does not hand out but clearing must still reach.
  for (int i : {0, 1019, 1023}) {
    objectState().BulletPool[size_t(i)] = littered();
    objectState().BulletPool[size_t(i)].active = 1;
    objectState().EffectPool[size_t(i)] = littered();
    objectState().EffectPool[size_t(i)].active = 1;
  }
  objectState().TextPool[0].active = objectState().TextPool[127].active = 1;
  objectState().TextPool[127].x = 5.0;

  clearAllObjects();

  EXPECT_EQ(objectState().PlayerSlot.active, 0);
  EXPECT_EQ(objectState().PlayerSlot.visible, 0) << "no other field is written";
  // killObject() would have parked it at 100; clearing frees the slot and leaves the position.
  EXPECT_EQ(objectState().PlayerSlot.x, -1.0);
  for (int i : {0, 1019, 1023}) {
    EXPECT_EQ(objectState().BulletPool[size_t(i)].active, 0) << i;
    EXPECT_EQ(objectState().EffectPool[size_t(i)].active, 0) << i;
    EXPECT_EQ(objectState().EffectPool[size_t(i)].kind, ObjectKind(999)) << i;
  }
  EXPECT_EQ(objectState().TextPool[0].active, 0);
  EXPECT_EQ(objectState().TextPool[127].active, 0);
  EXPECT_EQ(objectState().TextPool[127].x, 5.0);
}

TEST_F(Pools, BulletSearchStopsShortOfTheLastFourSlots) {
  EXPECT_EQ(findFreeBullet(), 0);
  for (int i = 0; i < 5; ++i) objectState().BulletPool[size_t(i)].active = 1;
  // Makes a hole below a live slot. Slots 5 and up are free too, so the answer 3 shows that the
  // search starts from the bottom.
  objectState().BulletPool[3].active = 0;
  EXPECT_EQ(findFreeBullet(), 3) << "the lowest free slot";

  for (int i = 0; i < 1019; ++i) objectState().BulletPool[size_t(i)].active = 1;
  EXPECT_EQ(findFreeBullet(), 1019);
  objectState().BulletPool[1019].active = 1;
  // 1021 ... 1023 are free, but never handed out: slot 1020 is answered,
  // free or not, so a new bullet replaces the one there.
  EXPECT_EQ(findFreeBullet(), 1020);
  objectState().BulletPool[1020].active = 1;
  // A full pool has no answer of its own: the caller gets 1020 again, and spawning there
  // overwrites a live bullet. The effect and text searches do report it, as the next test shows.
  EXPECT_EQ(findFreeBullet(), 1020);
}

TEST_F(Pools, EffectAndTextSearchesReportAFullPoolByItsCapacity) {
  EXPECT_EQ(findFreeEffect(), 0);
  for (GameObject& e : objectState().EffectPool) e.active = 1;
  objectState().EffectPool[1023].active = 0;
  EXPECT_EQ(findFreeEffect(), 1023);
  EXPECT_EQ(freeEffectSlot(), &objectState().EffectPool[1023]);
  objectState().EffectPool[1023].active = 1;
  // The capacity is one past the last index, so a caller must compare the result before indexing
  // with it. freeEffectSlot() turns the same case into a null pointer.
  EXPECT_EQ(findFreeEffect(), kEffectPoolSize);
  EXPECT_EQ(freeEffectSlot(), nullptr);

  EXPECT_EQ(findFreeText(), 0);
  for (TextObject& t : objectState().TextPool) t.active = 1;
  objectState().TextPool[127].active = 0;
  EXPECT_EQ(findFreeText(), 127);
  objectState().TextPool[127].active = 1;
  EXPECT_EQ(findFreeText(), kTextPoolSize);
}

TEST_F(Pools, AdvanceAfterNFramesFiresOnTheNthCall) {
  PhaseCounter p;
  p.step = 4;
  for (int round = 0; round < 2; ++round) {
    for (int call = 1; call <= 80; ++call) {
      const bool advanced = advanceStepAfter(p, 80);
      ASSERT_EQ(advanced, call == 80) << "round " << round << ", call " << call;
      // The firing call sets the count back to 0, so the second round again needs all 80 calls:
      // step goes from 4 to 5 and then to 6.
      ASSERT_EQ(p.stepFrames, call == 80 ? 0 : call);
    }
    EXPECT_EQ(p.step, 5 + round);
  }
  // One or fewer frames: every call advances.
  for (int n : {1, 0, -3}) {
    PhaseCounter q;
    for (int call = 1; call <= 3; ++call) {
      EXPECT_TRUE(advanceStepAfter(q, n)) << n;
      EXPECT_EQ(q.step, call);
      EXPECT_EQ(q.stepFrames, 0);
    }
  }
}

TEST_F(Pools, AdvanceIfCountsFramesAndAdvancesOnAnyNonZeroCondition) {
  PhaseCounter p;
  for (int call = 1; call <= 5; ++call) EXPECT_FALSE(advanceStepIf(p, 0));
  EXPECT_EQ(p.step, 0);
  // A zero condition still counts the frame, so five refusals leave 5 here until the advance
  // clears it.
  EXPECT_EQ(p.stepFrames, 5);
  EXPECT_TRUE(advanceStepIf(p, 1));
  EXPECT_EQ(p.step, 1);
  EXPECT_EQ(p.stepFrames, 0);
  EXPECT_TRUE(advanceStepIf(p, -7));
  EXPECT_EQ(p.step, 2);
}

// Sets vx and vy after the spawn because spawnObject() leaves them as the slot's last user had
// them. The caller chooses the slot, and the reference points into the pool, so it shows later
// updates.
GameObject& bulletAt(int slot, double x, double y, double vx,
                     DrawLayer layer = DrawLayer::kBullets) {
  GameObject& b = objectState().BulletPool[size_t(slot)];
  spawnObject(b, ObjectKind::kBullet, x, y, 1, layer);
  b.vx = vx;
  b.vy = 0.0;
  return b;
}

// Shared by the two tests below; each calls fillDrawList() before it reads a slot.
DrawList list;  // too large for the stack

TEST_F(Pools, UpdateMovesLiveObjectsAndThePictureFilesTheVisibleOnesInPoolAndSlotOrder) {
  // Slot 7 is filled before slot 2, so filing by order of spawning would put these two the other
  // way round.
  GameObject& later = bulletAt(7, 10.0, 20.0, 1.0);
  GameObject& earlier = bulletAt(2, 30.0, 20.0, -2.0);
  GameObject& hidden = bulletAt(4, 50.0, 20.0, 3.0);
  hidden.visible = 0;
  GameObject& freed = bulletAt(5, 60.0, 20.0, 4.0);
  // Freed by the flag alone: it keeps its place and speed, so an update by mistake would show as
  // 64.
  freed.active = 0;
  GameObject& leaving = bulletAt(6, 360.0 + 50.0, 20.0, 1.0);  // crosses the far margin
  GameObject& stranger = objectState().BulletPool[9];          // a kind with no bullet update
  spawnObject(stranger, ObjectKind::kStaticImage, 70.0, 20.0, 1, DrawLayer(500));
  // This kind has no update function, so the speed must have no effect, even in the bullet pool.
  stranger.vx = 5.0;
  GameObject& still = objectState().EffectPool[0];
  spawnObject(still, ObjectKind::kStaticImage, 80.0, 20.0, 1, DrawLayer(500));
  still.vx = 5.0;

  updatePools();

  EXPECT_EQ(later.x, 11.0);
  EXPECT_EQ(earlier.x, 28.0);
  EXPECT_EQ(hidden.x, 53.0) << "invisible objects still move";
  EXPECT_EQ(freed.x, 60.0) << "a free slot is never updated";
  EXPECT_EQ(leaving.active, 0);
  EXPECT_EQ(stranger.x, 70.0);
  EXPECT_EQ(still.x, 80.0);

  // Bullets by slot, then effects, each taking the next slot of layer 500.
  fillDrawList(list, objectState());
  const std::array<const GameObject*, 4> order{&earlier, &later, &stranger, &still};
  // The layer's number is also its first slot in the list, and further objects of that layer take
  // the slots after it: 500 to 503 here, with 504 left empty.
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list.slots[500 + i], order[i]) << i;
  EXPECT_EQ(list.slots[504], nullptr) << "hidden, freed and self-killed objects are not filed";
}

TEST_F(Pools, PauseFreezesEveryObjectButKeepsDrawingIt) {
  spawnObject(objectState().PlayerSlot, ObjectKind::kPlayer, 180.0, 300.0, 1, DrawLayer(200));
  GameObject& bullet = bulletAt(0, 10.0, 20.0, 1.5);
  GameObject& effect = objectState().EffectPool[3];
  spawnObject(effect, ObjectKind::kSparkle, 40.0, 40.0, 1, DrawLayer(1000));
  effect.phase.timer = 5;  // its delay: step 0 counts frames
  effect.vy = 2.0;

  gameState().paused = 1;
  for (int frame = 0; frame < 3; ++frame) {
    updatePools();
    fillDrawList(list, objectState());
    EXPECT_EQ(list.slots[200], &objectState().PlayerSlot);
    EXPECT_EQ(list.slots[500], &bullet);
    EXPECT_EQ(list.slots[1000], &effect);
  }
  EXPECT_EQ(objectState().PlayerSlot.x, 180.0);
  EXPECT_EQ(bullet.x, 10.0);
  EXPECT_EQ(effect.y, 40.0);
  // Without the pause, step 0 would have counted three frames towards the delay of 5.
  EXPECT_EQ(effect.phase.stepFrames, 0) << "no step frames are counted";

  // Unpaused, the next frame moves by exactly one frame's worth.
  killObject(objectState().PlayerSlot);  // the player's own update needs a play around it
  gameState().paused = 0;
  updatePools();
  // 10 + 1.5: the three paused frames are not made up.
  EXPECT_EQ(bullet.x, 11.5);
  EXPECT_EQ(effect.y, 42.0);
  EXPECT_EQ(effect.phase.stepFrames, 1);
}

TEST(KindRules, EveryKindHasItsOwnNameAndSpawnsAsItsRulesSay) {
  // Every code up to the highest kind: the named ones have rules of their
  // own, the rest none.
  std::set<std::string> names;
  int named = 0;
  for (int32_t code = 0; code <= 4000; ++code) {
    const ObjectKind kind = ObjectKind(code);
    const KindRules rules = kindRules(kind);
    // A code without rules is answered with this name and no update function, so the scan can run
    // over the gaps between kinds.
    if (std::string(rules.name) == "unknown") {
      EXPECT_EQ(rules.update, nullptr) << code;
      continue;
    }
    ++named;
    names.insert(rules.name);
    GameObject o;
    // spawnKind() takes layer, draw mode and blend from the kind's rules, while spawnObject() is
    // handed a layer and sets the other two itself.
    spawnKind(o, kind, 1.0, 2.0, 3);
    EXPECT_EQ(o.kind, kind);
    EXPECT_EQ(o.layer, rules.layer) << rules.name;
    EXPECT_EQ(o.drawMode, rules.drawMode) << rules.name;
    EXPECT_EQ(o.blendMode, rules.blend) << rules.name;
  }
  // A fixed count, so a new kind with rules at a code up to 4000 fails here until the number is
  // raised.
  EXPECT_EQ(named, 11);
  // The set drops repeats: two kinds with one name would leave it at 10.
  EXPECT_EQ(names.size(), size_t(named)) << "two kinds share a name";
  EXPECT_EQ(kindRules(ObjectKind::kBullet).update, &updateBullet);
  EXPECT_EQ(kindRules(ObjectKind::kStaticImage).update, nullptr);
}

}  // namespace
