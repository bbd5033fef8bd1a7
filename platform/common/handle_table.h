// A fixed-capacity table of platform objects behind integer handles. A
// handle carries its slot's generation, so a handle kept after its object
// was deleted never reaches a newer object in the same slot.
#pragma once

#include <array>
#include <cstdint>

namespace plat {

template <typename T, int Capacity>
class HandleTable {
 public:
  // kInvalidHandle (-1) when the table is full.
  int add(const T& value) {
    for (int i = 0; i < Capacity; ++i) {
      if (!used_[i]) {
        used_[i] = true;
        items_[i] = value;
        generation_[i] = (generation_[i] + 1) & kGenerationMask;
        return (generation_[i] << kIndexBits) | i;
      }
    }
    return -1;
  }

  T* find(int handle) {
    if (handle < 0) return nullptr;
    const int i = handle & kIndexMask;
    if (i >= Capacity || !used_[i] || generation_[i] != (handle >> kIndexBits)) return nullptr;
    return &items_[i];
  }

  void remove(int handle) {
    if (find(handle) != nullptr) used_[handle & kIndexMask] = false;
  }

  template <typename Pred>
  void removeIf(Pred pred) {
    for (int i = 0; i < Capacity; ++i) {
      if (used_[i] && pred(items_[i])) used_[i] = false;
    }
  }

 private:
  static constexpr int kIndexBits = 12;
  static constexpr int kIndexMask = (1 << kIndexBits) - 1;
  static constexpr int kGenerationMask = (1 << 18) - 1;  // keeps handles positive
  static_assert(Capacity <= (1 << kIndexBits));

  std::array<T, Capacity> items_{};
  std::array<bool, Capacity> used_{};
  std::array<int, Capacity> generation_{};
};

}  // namespace plat
