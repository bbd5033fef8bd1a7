// Little-endian 32-bit integers in byte buffers, whatever the host's order.
#pragma once

#include <cstdint>
#include <span>

inline int32_t readLe32(std::span<const uint8_t> b) {
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                 uint32_t(b[3]) << 24);
}

inline void writeLe32(std::span<uint8_t> b, int32_t value) {
  const uint32_t v = uint32_t(value);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}
