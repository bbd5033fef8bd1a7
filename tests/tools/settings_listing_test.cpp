// The listing: each setting in words as the game reads the file, for
// hand-made files, short and long ones, and no file at all. Showing never
// writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <string>
#include <vector>

#include "settings_tool_run.h"

namespace settings_test {
namespace {

// In file order.
const std::array<const char*, 9> kLabels{"colour depth",    "vsync",
                                         "windowed",        "page flip",
                                         "split images",    "button 1 (speed up)",
                                         "button 2 (halo)", "button 3 (fast-forward)",
                                         "button 4 (pause)"};

using Words = std::array<std::string, 9>;

const Words kDefaultWords{
    "32-bit",        "off",           "on",           "on (kept; not used)", "off", "Z key / pad A",
    "X key / pad B", "C key / pad X", "V key / pad Y"};

struct HandMade {
  const char* what;
  Stored stored;
  Words words;
};

const HandMade kHandMade[] = {
    {"the defaults", {1, 0, 1, 1, 0, 0, 1, 2, 3}, kDefaultWords},
    {"everything changed",
     {0, 1, 0, 0, 1, 4, 5, 6, 7},
     {"16-bit", "on", "off", "off (kept; not used)", "on", "A key / pad LB", "S key / pad RB",
      "D key / pad Back", "F key / pad Start"}},
    {"buttons shared and unassigned",
     {1, 0, 1, 1, 0, -1, 7, 0, 0},
     {"32-bit", "off", "on", "on (kept; not used)", "off", "none", "F key / pad Start",
      "Z key / pad A", "Z key / pad A"}},
    // Only 1 means on, or 32-bit; a button number outside 0 ... 7 is none.
    {"odd values",
     {7, 2, -1, 1, 256, 8, 255, -2, 6},
     {"16-bit  (stored as 7)", "off  (stored as 2)", "off  (stored as -1)", "on (kept; not used)",
      "off  (stored as 256)", "none  (stored as 8)", "none  (stored as 255)",
      "none  (stored as -2)", "D key / pad Back"}},
};

void expectWords(const std::string& out, const Words& words) {
  const auto listed = listedSettings(out);
  for (size_t i = 0; i < kLabels.size(); ++i) {
    const auto found = listed.find(kLabels[i]);
    ASSERT_NE(found, listed.end()) << kLabels[i] << " missing from:\n" << out;
    EXPECT_EQ(found->second, words[i]) << kLabels[i];
  }
}

// Shows, and must not touch anything while doing so.
ToolRun show(const GameFolder& folder, const std::vector<std::string>& args = {}) {
  const auto before = snapshot(folder.game());
  ToolRun r = folder.run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(snapshot(folder.game()), before);
  return r;
}

TEST(SettingsListing, HandMadeFilesInWords) {
  for (const HandMade& h : kHandMade) {
    SCOPED_TRACE(h.what);
    GameFolder folder;
    writeBytes(folder.configFile(), storedBytes(h.stored));
    expectWords(show(folder).out, h.words);
  }
}

TEST(SettingsListing, NoFileShowsTheDefaults) {
  GameFolder folder;
  const ToolRun r = show(folder);
  EXPECT_NE(r.out.find("defaults"), std::string::npos) << r.out;
  expectWords(r.out, kDefaultWords);
  EXPECT_FALSE(fs::exists(folder.game() / "sysdata"));
}

// A short file is read as far as it goes: a field counts only when all four
// of its bytes are there.
TEST(SettingsListing, ShortFileKeepsDefaultsPastItsEnd) {
  const HandMade& changed = kHandMade[1];
  const std::vector<uint8_t> whole = storedBytes(changed.stored);
  for (size_t length : {0, 1, 4, 7, 13, 20, 32, 35}) {
    SCOPED_TRACE(length);
    GameFolder folder;
    writeBytes(folder.configFile(),
               std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(length)));
    Words words;
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = 4 * (i + 1) <= length ? changed.words[i]
                                       : kDefaultWords[i] + "  (default: past the end of the file)";
    }
    const ToolRun r = show(folder);
    EXPECT_NE(r.out.find(std::to_string(length) + " of 36 bytes"), std::string::npos) << r.out;
    expectWords(r.out, words);
  }
}

// Changing a short file writes all nine fields: what the file had, the
// defaults for the rest, and the change.
TEST(SettingsListing, ChangingAShortFileFillsItOut) {
  GameFolder folder;
  const std::vector<uint8_t> whole = storedBytes(kHandMade[1].stored);
  writeBytes(folder.configFile(), std::vector<uint8_t>(whole.begin(), whole.begin() + 13));
  const ToolRun r = folder.run({"--button3=none"});
  EXPECT_EQ(r.status, 0) << r.err;
  Words words = kDefaultWords;
  for (size_t i = 0; i < 3; ++i) words[i] = kHandMade[1].words[i];
  words[7] = "none";
  expectWords(r.out, words);
  EXPECT_EQ(readBytes(folder.configFile()).size(), 36u);
  expectWords(show(folder).out, words);
}

TEST(SettingsListing, LongFileIsReadForItsFirst36Bytes) {
  GameFolder folder;
  std::vector<uint8_t> bytes = storedBytes(kHandMade[1].stored);
  bytes.insert(bytes.end(), {1, 0, 0, 0, 0xFF});
  writeBytes(folder.configFile(), bytes);
  const ToolRun r = show(folder);
  EXPECT_NE(r.out.find("longer than 36 bytes"), std::string::npos) << r.out;
  expectWords(r.out, kHandMade[1].words);
}

TEST(SettingsListing, ElsewhereByOption) {
  GameFolder folder;
  writeBytes(folder.game() / "mine" / "config.hsd", storedBytes(kHandMade[1].stored));
  writeBytes(folder.game() / "x.hsd", storedBytes(kHandMade[2].stored));
  expectWords(show(folder, {"--sysdata=mine"}).out, kHandMade[1].words);
  expectWords(show(folder, {"--file=x.hsd"}).out, kHandMade[2].words);
}

// options.txt read as the game reads it, bounded: a FIFO there would hang a
// plain read, a link to /dev/zero would read until memory runs out. Either
// lists the defaults, at once.
TEST(SettingsListing, AnOptionsFileThatIsNoFileListsTheDefaults) {
  const struct {
    const char* what;
    void (*make)(const fs::path&);
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    writeBytes(folder.configFile(), storedBytes(kHandMade[1].stored));
    c.make(folder.configFile().parent_path() / "options.txt");
    const ToolRun r = show(folder);
    EXPECT_EQ(r.status, 0) << c.what << ": " << r.err;
    EXPECT_NE(r.out.find("name: player1 (the default)"), std::string::npos)
        << c.what << ": " << r.out;
    EXPECT_NE(r.out.find("board: off"), std::string::npos) << c.what << ": " << r.out;
  }
}

TEST(SettingsListing, HelpNamesEveryOptionAndTouchesNothing) {
  GameFolder folder;
  writeBytes(folder.configFile(), storedBytes(kHandMade[1].stored));
  for (const char* help : {"--help", "-h"}) {
    const ToolRun r = show(folder, {help, "--vsync=on"});
    for (const char* option :
         {"--colour", "--vsync",        "--windowed", "--key-speed", "--pad-pause",
          "--key-up", "--split-images", "--speed",    "--halo",      "--button3",
          "--pause",  "--file",         "--sysdata",  "--defaults",  "pad:A",
          "none",     "--name",         "--board",    "--autopause", "--help"}) {
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
  }
}

}  // namespace
}  // namespace settings_test
