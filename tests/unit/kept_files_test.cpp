// The files kept under sysdata/ (replays/, outbox/) are read through no link:
// the platform's reader on its own, and the replay store that uses it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "game/replay_store.h"
#include "platform/platform.h"
#include "tests/support/scratch.h"
#include "tests/unit/unit_fixture.h"

namespace {

namespace fs = std::filesystem;
using unit_support::writeBytes;

// What reading each kind of name in a kept folder gives: a plain file its
// bytes, a link (to a plain file outside, or inside the folder itself)
// nothing at all, so a link planted there shows the game no other file.
TEST(KeptFiles, AFileIsReadOnlyWhenItIsNoLink) {
  unit_support::Scratch dir;
  const fs::path folder = dir.path() / "kept";
  const std::vector<uint8_t> secret{'s', 'e', 'c', 'r', 'e', 't'};
  writeBytes(dir.path() / "outside.txt", secret);
  writeBytes(folder / "plain.nrp", secret);
  fs::create_symlink(dir.path() / "outside.txt", folder / "out.nrp");
  fs::create_symlink("plain.nrp", folder / "in.nrp");
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"plain.nrp", int(secret.size())},
      {"out.nrp", plat::kFileMissing},
      {"in.nrp", plat::kFileMissing},
      {"none.nrp", plat::kFileMissing},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 64> buffer{};
    EXPECT_EQ(plat::readFileIn(folder.c_str(), c.name, buffer), c.result) << c.name;
    if (c.result < 0) {
      EXPECT_EQ(buffer, (std::array<uint8_t, 64>{})) << c.name << " was read";
    }
  }
}

using KeptReplays = unit_support::ProgramTest;

// The last play's replay replaced by a link to a replay elsewhere: the game
// finds no last play rather than the file the link points at.
TEST_F(KeptReplays, ALastPlayThatIsALinkIsNotRead) {
  const fs::path replays = sysdata() / "replays";
  const std::vector<uint8_t> bytes{'N', 'R', 'K', 'P', 1, 0};
  writeBytes(temp_.path() / "elsewhere.nrp", bytes);
  fs::create_directories(replays);
  std::array<uint8_t, 64> buffer{};
  fs::create_symlink(temp_.path() / "elsewhere.nrp", replays / "last.nrp");
  EXPECT_EQ(readKeptReplay(-1, buffer), plat::kFileMissing);
  fs::remove(replays / "last.nrp");
  writeBytes(replays / "last.nrp", bytes);
  EXPECT_EQ(readKeptReplay(-1, buffer), int(bytes.size()));
}

}  // namespace
