// Filing objects into the layered draw list.
#include "objects/draw_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Fills a frame's slots from the live, visible objects. Each goes through drawListSlot, which
// climbs from the object's layer to the first empty slot and remembers where it stopped.
// emptyDrawList has to reset both arrays together, or later searches would skip free slots.
int drawListSlot(DrawList& list, int32_t layer) {
  const int start = layer < 0 ? 0 : layer;
  if (start >= kDrawListSize) return start;
  int16_t& from = list.searchFrom[std::size_t(start)];
  int slot = from > start ? from : start;
  while (slot < kDrawListSize && list.slots[std::size_t(slot)] != nullptr) ++slot;
  from = int16_t(slot);
  // A search from layer 500 ending on slot 502 makes used at least 503; a full list ends on 2048,
  // where min holds it.
  list.used = std::max(list.used, std::min(slot + 1, kDrawListSize));
  return slot;
}

void fileForDrawing(DrawList& list, const GameObject& obj) {
  const int slot = drawListSlot(list, int32_t(obj.layer));
  if (slot < kDrawListSize) list.slots[std::size_t(slot)] = &obj;
}

void emptyDrawList(DrawList& list) {
  std::fill_n(list.slots.begin(), list.used, nullptr);
  std::fill_n(list.searchFrom.begin(), list.used, int16_t(0));
  list.used = 0;
}

void fillDrawList(DrawList& list, const ObjectState& objects) {
  emptyDrawList(list);
  const auto file = [&list](const GameObject& obj) {
    if (obj.active && obj.visible) fileForDrawing(list, obj);
  };
  file(objects.PlayerSlot);
  for (int32_t i = 0; i < objects.bulletTop; ++i) file(objects.BulletPool[std::size_t(i)]);
  for (int32_t i = 0; i < objects.effectTop; ++i) file(objects.EffectPool[std::size_t(i)]);
}
