// The layered draw list: an object's layer is the first slot it may take, so
// drawing the slots in order gives the layering without any sorting. It is
// built from the play when a frame is drawn, and is no part of the play.
#pragma once

#include <array>
#include <cstdint>

#include "objects/game_object.h"
#include "objects/object_state.h"

inline constexpr int kDrawListSize = 2048;

struct DrawList {
  std::array<const GameObject*, kDrawListSize> slots{};
  // Per layer, the slot its last search ended on: every slot from the layer
  // up to there was taken, and slots only fill until the list is emptied, so
  // the next search from that layer may start there. Without this a full
  // bullet pool, all on one layer, costs half a million slot checks.
  std::array<int16_t, kDrawListSize> searchFrom{};
  // One past the highest slot of either array written since the list was
  // emptied: drawing and emptying stop there.
  int32_t used = 0;
};

// The first empty slot at or above layer, or kDrawListSize when none is left.
int drawListSlot(DrawList& list, int32_t layer);
// Files obj at drawListSlot(obj.layer); an object finding no slot is not
// drawn this frame.
void fileForDrawing(DrawList& list, const GameObject& obj);
void emptyDrawList(DrawList& list);
// The list of a frame's picture: emptied, then every live and visible
// object filed in the order of the frame's update (the player, the bullets
// and the effects by slot), so that a crowded layer spills as it always has.
void fillDrawList(DrawList& list, const ObjectState& objects);
