// SHA-256 of a byte string, for telling uploaded replay files apart.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace board {

std::array<uint8_t, 32> sha256(std::span<const uint8_t> bytes);
// Lower-case hex, 64 characters.
std::string sha256Hex(std::span<const uint8_t> bytes);

}  // namespace board
