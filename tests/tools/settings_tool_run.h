// Running neroka-settings the way a player would, from a throw-away folder
// that stands for the game's own, and reading back what it left there.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/game_config.h"
#include "tests/support/scratch.h"

namespace settings_test {

namespace fs = std::filesystem;

// The nine stored integers, in file order.
using Stored = std::array<int32_t, 9>;

struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A folder of its own for one test: "game/" is where the tool runs, as the
// game runs from build/.
class GameFolder {
 public:
  GameFolder();
  ~GameFolder();
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  fs::path game() const { return root_ / "game"; }
  fs::path configFile() const { return game() / "sysdata" / "config.hsd"; }
  ToolRun run(const std::vector<std::string>& args) const;

 private:
  test_support::Scratch scratch_;
  fs::path root_;
};

std::vector<uint8_t> storedBytes(const Stored& values);
using test_support::readBytes;
void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes);
std::optional<Stored> storedIn(const std::vector<uint8_t>& bytes);

// Every file and folder under a folder with its contents, to tell that
// nothing at all changed.
std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder);

// The "name: value" lines of the tool's listing.
std::map<std::string, std::string> listedSettings(const std::string& out);

bool sameConfig(const GameConfig& a, const GameConfig& b);
std::string describe(const GameConfig& c);

}  // namespace settings_test
