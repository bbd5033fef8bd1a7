// The layered draw list: an object's layer is the first slot it may take,
// a crowded layer spills upwards, and the list is emptied by every frame's
// drawing.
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

TEST_F(DrawListTest, AnObjectTakesTheFirstFreeSlotFromItsLayerUp) {
  for (int layer : {0, 1, 500, 2047}) EXPECT_EQ(drawListSlot(layer), layer);

  std::vector<GameObject> crowd(10);
  for (GameObject& o : crowd) {
    o.layer = DrawLayer(500);
    fileForDrawing(o);
  }
  for (int i = 0; i < 10; ++i) EXPECT_EQ(DrawList[size_t(500 + i)], &crowd[size_t(i)]);
  EXPECT_EQ(drawListSlot(500), 510);
  EXPECT_EQ(drawListSlot(505), 510);
  EXPECT_EQ(drawListSlot(499), 499);
}

TEST_F(DrawListTest, AnObjectFindingNoSlotIsLeftOut) {
  std::vector<GameObject> top(8);
  for (GameObject& o : top) {
    o.layer = DrawLayer(2040);
    fileForDrawing(o);
  }
  EXPECT_EQ(drawListSlot(2040), kDrawListSize);
  GameObject late;
  late.layer = DrawLayer(2045);
  fileForDrawing(late);
  GameObject beyond;
  beyond.layer = DrawLayer(5000);
  fileForDrawing(beyond);
  for (GameObject* slot : DrawList) {
    EXPECT_NE(slot, &late);
    EXPECT_NE(slot, &beyond);
  }
  // A negative layer is filed from the bottom rather than outside the list.
  GameObject below;
  below.layer = DrawLayer(-3);
  fileForDrawing(below);
  EXPECT_EQ(DrawList[0], &below);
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
  EXPECT_EQ(DrawList[1099], &objectState().BulletPool[599]);
  EXPECT_EQ(DrawList[1100], &effect);
  EXPECT_EQ(DrawList[1101], nullptr);
}

TEST_F(DrawListTest, DrawingFollowsSlotOrderAndEmptiesTheList) {
  unit_support::Scratch dir;
  const int image = unit_support::loadBlankSheet(dir, 64, 64);
  ASSERT_TRUE(hl::imageInfo(image).valid);
  // Filed out of order on purpose; each gets an x of its own to tell them
  // apart in the record of draw calls.
  const int layers[] = {1000, 1, 500, 500, 200};
  std::vector<GameObject> objects(5);
  for (size_t i = 0; i < objects.size(); ++i) {
    spawnObject(objects[i], ObjectKind::kStaticImage, double(i), 0.0, image, DrawLayer(layers[i]));
    objects[i].drawMode = DrawMode::kAtPlayfield;
    fileForDrawing(objects[i]);
  }
  renderFrame();
  std::vector<int> drawnX;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op == hl::DrawOp::Image) drawnX.push_back(c.x - kPlayfieldLeft);
  }
  EXPECT_EQ(drawnX, (std::vector<int>{1, 4, 2, 3, 0}));
  for (GameObject* slot : DrawList) ASSERT_EQ(slot, nullptr);

  renderFrame();  // nothing filed: nothing drawn
  for (const hl::DrawCall& c : hl::drawCalls()) EXPECT_NE(c.op, hl::DrawOp::Image);
}

}  // namespace
