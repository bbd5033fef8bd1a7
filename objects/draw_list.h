// The layered draw list: an object's layer is the first slot it may take, so
// drawing the slots in order gives the layering without any sorting.
#pragma once

#include <array>

#include "objects/game_object.h"

inline constexpr int kDrawListSize = 2048;

// Filled by a frame's update and emptied when that frame is drawn, so it
// holds nothing between frames and is not part of a play: one list per
// thread, for the play that thread runs.
extern constinit thread_local std::array<GameObject*, kDrawListSize> DrawList;

// The first empty slot at or above layer, or kDrawListSize when none is left.
// Slots are only emptied by emptyDrawList (renderFrame calls it after drawing).
int drawListSlot(int32_t layer);
// Files obj at drawListSlot(obj.layer); an object finding no slot is not
// drawn this frame.
void fileForDrawing(GameObject& obj);
void emptyDrawList();
