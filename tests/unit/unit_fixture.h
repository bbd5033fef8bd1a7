// Shared helpers of the unit tests: bytes in and out of files, a blank sheet,
// another working folder; the fixtures themselves are in tests/support.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/config_file.h"
#include "game/ranking.h"
#include "platform/headless/headless.h"
#include "tests/support/program.h"
#include "tests/support/scratch.h"

namespace unit_support {

namespace fs = std::filesystem;

using test_support::ProgramTest;
using test_support::Scratch;

inline void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using test_support::readBytes;

inline void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A picture for drawing tests that need no real sheet: the headless platform
// only reads a PNG's signature and header chunk.
inline int loadBlankSheet(const Scratch& dir, int width, int height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (int v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
  }
  const fs::path file = dir.path() / "blank.png";
  writeBytes(file, png);
  return plat::loadImage(file.c_str());
}

// Runs a block of code with another working directory and always comes back.
class WorkingDir {
 public:
  explicit WorkingDir(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~WorkingDir() { fs::current_path(old_); }
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  fs::path old_;
};

}  // namespace unit_support
