// Shared set-up for the unit tests: a fresh program state and platform for
// every test, and throw-away folders for the files the game reads and writes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "platform/headless/headless.h"
#include "files/config_file.h"
#include "files/ranking_file.h"

namespace unit_support {

namespace fs = std::filesystem;

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "neroka_unit_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary folder";
    }
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

inline void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void putLe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A picture for drawing tests that need no real sheet: the headless platform
// only reads a PNG's signature and header chunk.
inline int loadBlankSheet(const TempDir& dir, int width, int height) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13,
                              'I',  'H', 'D', 'R'};
  for (int v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(uint8_t(v >> shift));
  }
  const fs::path file = dir.path() / "blank.png";
  writeBytes(file, png);
  return plat::loadImage(file.c_str());
}

// Every test starts from the program's initial state on a fresh headless
// platform, with the settings and ranking files in a folder of its own so
// that tests never see each other's files (nor the build folder's).
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    plat::headless::reset();
    sysdata_ = fs::path(temp_.path()) / "sysdata";
    setSysdataFolder(sysdata_.c_str());
    setRankingOnDisk(true);
  }
  void TearDown() override {
    setSysdataFolder("sysdata");
    setRankingOnDisk(true);
  }

  // The sysdata folder of this test; it does not exist until written.
  const fs::path& sysdata() const { return sysdata_; }

  TempDir temp_;
  fs::path sysdata_;
};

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
