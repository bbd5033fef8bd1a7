// Puts a plain value back as freshly made, its padding included, so that a
// reset leaves the very bytes the program started with (the reset test
// compares them).
#pragma once

#include <cstring>
#include <type_traits>

template <typename T>
requires std::is_trivially_copyable_v<T>
void makeFresh(T& value) {
  // Static, so zero-filled before it is made: its padding is zero.
  static const T fresh{};
  std::memcpy(static_cast<void*>(&value), &fresh, sizeof value);
}
