// The project's version, as every part of the board reports it (--version,
// the start line, /metrics).
#pragma once

#ifndef NEROKA_BOARD_VERSION
#define NEROKA_BOARD_VERSION "unknown"
#endif

namespace board {

inline constexpr const char* kBoardVersion = NEROKA_BOARD_VERSION;

}  // namespace board
