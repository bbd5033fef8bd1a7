// Filing objects into the layered draw list.
#include "objects/draw_list.h"

#include <cstddef>
#include <cstdint>

constinit thread_local std::array<GameObject*, kDrawListSize> DrawList{};

namespace {

// Per layer, the slot its last search ended on: every slot from the layer up
// to there was taken, and slots only fill until the list is emptied, so the
// next search from that layer may start there. Without this a full bullet
// pool, all on one layer, costs half a million slot checks a frame.
thread_local std::array<int16_t, kDrawListSize> searchFrom{};

}  // namespace

int drawListSlot(int32_t layer) {
  const int start = layer < 0 ? 0 : layer;
  if (start >= kDrawListSize) return start;
  int slot = searchFrom[std::size_t(start)] > start ? searchFrom[std::size_t(start)] : start;
  while (slot < kDrawListSize && DrawList[std::size_t(slot)] != nullptr) ++slot;
  searchFrom[std::size_t(start)] = int16_t(slot);
  return slot;
}

void fileForDrawing(GameObject& obj) {
  const int slot = drawListSlot(int32_t(obj.layer));
  if (slot < kDrawListSize) DrawList[std::size_t(slot)] = &obj;
}

void emptyDrawList() {
  DrawList.fill(nullptr);
  searchFrom.fill(0);
}
