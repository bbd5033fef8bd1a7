// Every setting the tool changes comes back through the game's own reader,
// and the file has the nine-integer layout the game expects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "files/config_file.h"
#include "settings_tool_run.h"

namespace settings_test {
namespace {

// A file in which every field differs from its default.
const Stored kUnusualFile{0, 1, 0, 0, 1, 4, 5, 6, 7};
const Stored kDefaultFile{1, 0, 1, 1, 0, 0, 1, 2, 3};
// Values the game's own writer never stores; the game still reads them.
const Stored kOddFile{7, 2, -5, 1, 9, 8, 255, -1, 0};

struct RoundTrip {
  std::vector<std::string> args;
  std::function<void(GameConfig&)> change;
};

std::vector<RoundTrip> flagCases() {
  return {
      {{"--colour=16"}, [](GameConfig& c) { c.colourDepth = 16; }},
      {{"--colour=32"}, [](GameConfig& c) { c.colourDepth = 32; }},
      {{"--color=16"}, [](GameConfig& c) { c.colourDepth = 16; }},
      {{"--vsync=on"}, [](GameConfig& c) { c.waitVsync = 1; }},
      {{"--vsync=off"}, [](GameConfig& c) { c.waitVsync = 0; }},
      {{"--windowed=on"}, [](GameConfig& c) { c.windowed = 1; }},
      {{"--windowed=off"}, [](GameConfig& c) { c.windowed = 0; }},
      {{"--split-images=on"}, [](GameConfig& c) { c.divideImages = 1; }},
      {{"--split-images=off"}, [](GameConfig& c) { c.divideImages = 0; }},
      // The last of a repeated option counts.
      {{"--vsync=on", "--vsync=off"}, [](GameConfig& c) { c.waitVsync = 0; }},
      {{"--pause=Z", "--pause=F"}, [](GameConfig& c) { c.buttonAssign[3] = 8; }},
      // Several at once.
      {{"--windowed=off", "--halo=none", "--colour=16"},
       [](GameConfig& c) {
         c.windowed = 0;
         c.buttonAssign[1] = 0;
         c.colourDepth = 16;
       }},
  };
}

// Each name a button can be given by, and the raw button (0: none) it means.
struct ButtonName {
  const char* name;
  uint8_t raw;
};
// clang-format off
const ButtonName kButtonNames[] = {
    // Keys; a plain letter is a key even where a pad button has that letter.
    {"Z", 1}, {"X", 2}, {"C", 3}, {"V", 4}, {"A", 5}, {"S", 6}, {"D", 7}, {"F", 8},
    {"z", 1}, {"a", 5}, {"key:Z", 1}, {"key:A", 5}, {"KEY:s", 6},
    // Pad buttons.
    {"pad:A", 1}, {"pad:B", 2}, {"pad:X", 3}, {"pad:Y", 4}, {"pad:y", 4},
    {"LB", 5}, {"RB", 6}, {"Back", 7}, {"Start", 8}, {"start", 8},
    {"leftshoulder", 5}, {"rightshoulder", 6}, {"pad:LB", 5}, {"pad:Start", 8},
    {"none", 0}, {"NONE", 0},
};
// clang-format on

// Each option for a logical button and the logical button (0 ... 3) it sets.
struct ButtonOption {
  const char* option;
  int logical;
};
const ButtonOption kButtonOptions[] = {
    {"--speed", 0},   {"--button1", 0}, {"--halo", 1},    {"--button2", 1},
    {"--button3", 2}, {"--pause", 3},   {"--button4", 3},
};

std::vector<RoundTrip> roundTripCases() {
  std::vector<RoundTrip> cases = flagCases();
  for (const ButtonOption& o : kButtonOptions) {
    for (const ButtonName& n : kButtonNames) {
      cases.push_back({{std::string(o.option) + "=" + n.name},
                       [o, n](GameConfig& c) { c.buttonAssign[size_t(o.logical)] = n.raw; }});
    }
  }
  return cases;
}

// Run from a file of defaults and from one where everything differs, so that
// a setting the tool leaves alone cannot pass for a written one; and from one
// of odd values, whose other settings must come through as the game read them.
TEST(SettingsRoundTrip, EverySettingReadsBackThroughTheGame) {
  for (const RoundTrip& c : roundTripCases()) {
    const std::string what = ::testing::PrintToString(c.args);
    bool changesSomething = false;
    for (const Stored& start : {kDefaultFile, kUnusualFile, kOddFile}) {
      SCOPED_TRACE(what + " over " + ::testing::PrintToString(start));
      GameFolder folder;
      writeBytes(folder.configFile(), storedBytes(start));
      GameConfig want = parseConfig(storedBytes(start));
      const GameConfig before = want;
      c.change(want);
      changesSomething |= !sameConfig(want, before);

      const ToolRun r = folder.run(c.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      const std::vector<uint8_t> bytes = readBytes(folder.configFile());
      ASSERT_EQ(bytes.size(), size_t(kConfigFileSize));
      const GameConfig got = parseConfig(bytes);
      EXPECT_TRUE(sameConfig(got, want)) << "got " << describe(got) << "\nwant " << describe(want);
    }
    EXPECT_TRUE(changesSomething) << what << " changes neither starting file";
  }
}

// The stored integers themselves, against the file's layout: colour 1 for
// 32-bit, flags 1 for on, buttons as raw button minus one (-1: none).
struct Layout {
  const char* what;
  std::optional<Stored> start;
  std::vector<std::string> args;
  Stored stored;
};

TEST(SettingsRoundTrip, WritesTheNineIntegersTheGameReads) {
  const Layout cases[] = {
      {"all changed, no file before",
       std::nullopt,
       {"--colour=16", "--vsync=on", "--windowed=off", "--split-images=on", "--speed=A", "--halo=S",
        "--button3=D", "--pause=F"},
       {0, 1, 0, 1, 1, 4, 5, 6, 7}},
      {"pad names",
       std::nullopt,
       {"--speed=pad:B", "--halo=pad:A", "--button3=Start", "--pause=pad:Y"},
       {1, 0, 1, 1, 0, 1, 0, 7, 3}},
      {"unassigned", kDefaultFile, {"--speed=none", "--pause=none"}, {1, 0, 1, 1, 0, -1, 1, 2, -1}},
      {"defaults over a changed file", kUnusualFile, {"--defaults"}, kDefaultFile},
      {"defaults with no file", std::nullopt, {"--defaults"}, kDefaultFile},
      {"unassigned buttons are written as none",
       Stored{1, 0, 1, 1, 0, 8, 255, -2, 3},
       {"--vsync=on"},
       {1, 1, 1, 1, 0, -1, -1, -1, 3}},
      {"defaults, then one change",
       kUnusualFile,
       {"--vsync=on", "--defaults"},
       {1, 1, 1, 1, 0, 0, 1, 2, 3}},
  };
  for (const Layout& c : cases) {
    SCOPED_TRACE(c.what);
    GameFolder folder;
    if (c.start) writeBytes(folder.configFile(), storedBytes(*c.start));
    const ToolRun r = folder.run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto stored = storedIn(readBytes(folder.configFile()));
    ASSERT_TRUE(stored.has_value()) << "not a 36-byte file";
    EXPECT_EQ(*stored, c.stored);
  }
}

TEST(SettingsRoundTrip, SysdataAndFileOptionsPointElsewhere) {
  struct Place {
    std::vector<std::string> args;
    const char* written;  // under the game folder
  };
  const Place places[] = {
      {{"--sysdata=other", "--vsync=on"}, "other/config.hsd"},
      {{"--file=my.hsd", "--vsync=on"}, "my.hsd"},
      {{"--file=deep/my.hsd", "--vsync=on"}, "deep/my.hsd"},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.written);
    GameFolder folder;
    const ToolRun r = folder.run(p.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(parseConfig(readBytes(folder.game() / p.written)).waitVsync);
    EXPECT_FALSE(fs::exists(folder.configFile()));
  }
}

}  // namespace
}  // namespace settings_test
