// A fresh folder of one test's own, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// A whole file's bytes, as bytes or as text; empty when it cannot be read.
std::vector<uint8_t> readBytes(const std::filesystem::path& file);
std::string readText(const std::filesystem::path& file);

// Runs the whole test program inside a private folder: the working folder is
// a fresh scratch folder holding a link to the build's mirt/, and HOME and
// the XDG folders point inside it, so nothing a test runs can reach the
// player's settings, ranking or data. Made once by main, before any test.
class PrivateRun {
 public:
  PrivateRun();
  ~PrivateRun();
  PrivateRun(const PrivateRun&) = delete;
  PrivateRun& operator=(const PrivateRun&) = delete;

  const std::filesystem::path& path() const { return scratch_.path(); }

 private:
  Scratch scratch_;
  std::filesystem::path previous_;
};

}  // namespace test_support
