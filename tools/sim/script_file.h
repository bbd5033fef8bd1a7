// Reading neroka-sim's input script: a regular file, the null device (an
// empty script) or "-" for standard input, never a FIFO or another device.
// The full build reads it with POSIX calls (script_file_posix.cpp), the rules
// core with the C++ standard library alone (script_file_portable.cpp).
#pragma once

#include <cstddef>
#include <string>

namespace sim {

// No script of ours comes near this; anything larger is a mistake (a device,
// a log) and is refused rather than read without end.
inline constexpr size_t kMaxScriptBytes = size_t(64) << 20;

// Reads the whole script into text. False with the reason in why.
bool readScriptFile(const std::string& path, std::string& text, std::string& why);

}  // namespace sim
