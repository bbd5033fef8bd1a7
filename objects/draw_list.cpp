#include "objects/draw_list.h"

std::array<GameObject*, kDrawListSize> DrawList;

int drawListSlot(int32_t layer) {
  int slot = layer < 0 ? 0 : layer;
  while (slot < kDrawListSize && DrawList[slot] != nullptr) ++slot;
  return slot;
}

void fileForDrawing(GameObject& obj) {
  const int slot = drawListSlot(obj.layer);
  if (slot < kDrawListSize) DrawList[slot] = &obj;
}

void emptyDrawList() { DrawList.fill(nullptr); }
