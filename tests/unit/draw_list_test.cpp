// The layered draw list: an object's layer is the first slot it may take, a
// crowded layer spills upwards, and each frame's picture files the play's
// live objects anew.
#include <gtest/gtest.h>

#include <vector>

#include "app/screen.h"
#include "game/object_update.h"
#include "objects/draw_list.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/renderer.h"
#include "platform/headless/headless.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;
using unit_support::ProgramTest;

using DrawListTest = ProgramTest;

DrawList list;  // too large for the stack

TEST_F(DrawListTest, AnObjectTakesTheFirstFreeSlotFromItsLayerUp) {
  emptyDrawList(list);
  for (int layer : {0, 1, 500, 2047}) EXPECT_EQ(drawListSlot(list, layer), layer);

  std::vector<GameObject> crowd(10);
  for (GameObject& o : crowd) {
    o.layer = DrawLayer(500);
    fileForDrawing(list, o);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(list.slots[size_t(500 + i)], &crowd[size_t(i)]);
  EXPECT_EQ(drawListSlot(list, 500), 510);
  EXPECT_EQ(drawListSlot(list, 505), 510);
  EXPECT_EQ(drawListSlot(list, 499), 499);
}

TEST_F(DrawListTest, AnObjectFindingNoSlotIsLeftOut) {
  emptyDrawList(list);
  std::vector<GameObject> top(8);
  for (GameObject& o : top) {
    o.layer = DrawLayer(2040);
    fileForDrawing(list, o);
  }
  EXPECT_EQ(drawListSlot(list, 2040), kDrawListSize);
  GameObject late;
  late.layer = DrawLayer(2045);
  fileForDrawing(list, late);
  GameObject beyond;
  beyond.layer = DrawLayer(5000);
  fileForDrawing(list, beyond);
  for (const GameObject* slot : list.slots) {
    EXPECT_NE(slot, &late);
    EXPECT_NE(slot, &beyond);
  }
  // A negative layer is filed from the bottom rather than outside the list.
  GameObject below;
  below.layer = DrawLayer(-3);
  fileForDrawing(list, below);
  EXPECT_EQ(list.slots[0], &below);
}

TEST_F(DrawListTest, ACrowdedLayerSpillsUpwardsAndLaterLayersStayOnTop) {
  // 600 bullets filed from slot 500 reach slot 1099; an effect of layer
  // 1000, filed after them, lands behind the last bullet and is drawn last.
  for (int i = 0; i < 600; ++i) {
    spawnObject(objectState().BulletPool[size_t(i)], ObjectKind::kStaticImage, 10.0, 10.0, 1,
                DrawLayer(500));
  }
  GameObject& effect = objectState().EffectPool[0];
  spawnObject(effect, ObjectKind::kStaticImage, 10.0, 10.0, 1, DrawLayer(1000));
  updatePools();
  fillDrawList(list, objectState());
  EXPECT_EQ(list.slots[1099], &objectState().BulletPool[599]);
  EXPECT_EQ(list.slots[1100], &effect);
  EXPECT_EQ(list.slots[1101], nullptr);
}

TEST_F(DrawListTest, EachPictureFilesThePlaysLiveObjectsAnewInSlotOrder) {
  unit_support::Scratch dir;
  const int image = unit_support::loadBlankSheet(dir, 64, 64);
  ASSERT_TRUE(hl::imageInfo(image).valid);
  // Layers out of slot order on purpose; each gets an x of its own to tell
  // them apart in the record of draw calls.
  const int layers[] = {1000, 1, 500, 500, 200};
  for (size_t i = 0; i < std::size(layers); ++i) {
    GameObject& o = objectState().EffectPool[2 * i];
    spawnObject(o, ObjectKind::kStaticImage, double(i), 0.0, image, DrawLayer(layers[i]));
    o.drawMode = DrawMode::kAtPlayfield;
  }
  const auto drawn = [] {
    renderFrame();
    std::vector<int> xs;
    for (const hl::DrawCall& c : hl::drawCalls()) {
      if (c.op == hl::DrawOp::Image) xs.push_back(c.x - kPlayfieldLeft);
    }
    return xs;
  };
  EXPECT_EQ(drawn(), (std::vector<int>{1, 4, 2, 3, 0}));
  EXPECT_EQ(drawn(), (std::vector<int>{1, 4, 2, 3, 0})) << "the same play, the same picture";

  objectState().EffectPool[4].visible = 0;  // hidden: not drawn
  killObject(objectState().EffectPool[6]);  // gone: not drawn
  EXPECT_EQ(drawn(), (std::vector<int>{1, 4, 0}));
  clearAllObjects();
  EXPECT_TRUE(drawn().empty());
}

}  // namespace
