// The layered draw list: an object's layer is the first slot it may take, so
// drawing the slots in order gives the layering without any sorting.
#pragma once

#include <array>

#include "objects/game_object.h"

inline constexpr int kDrawListSize = 2048;

extern std::array<GameObject*, kDrawListSize> DrawList;

// The first empty slot at or above layer, or kDrawListSize when none is left.
// Slots are only emptied by emptyDrawList (renderFrame calls it after drawing).
int drawListSlot(int32_t layer);
// Files obj at drawListSlot(obj.layer); an object finding no slot is not
// drawn this frame.
void fileForDrawing(GameObject& obj);
void emptyDrawList();
