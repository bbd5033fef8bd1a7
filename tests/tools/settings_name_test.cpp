// neroka-settings --name: the player's name kept in options.txt beside the
// settings file, other lines there and the 36-byte settings file untouched,
// and a name the game could not show refused with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/config_file.h"
#include "files/options_file.h"
#include "settings_tool_run.h"

namespace settings_test {
namespace {

// Each case gets a GameFolder of its own, may plant an options.txt there, runs the tool and
// compares exit status, messages and the exact text of the file. Refusals expect status 2 and the
// planted line unchanged. The switch tests also load the stored file into the global gameOptions:
// setSysdataFolder() must come before readOptionsFile(), and the folder is set back to "sysdata"
// afterwards so that later tests do not inherit a case's path.
std::string text(const fs::path& file) {
  const std::vector<uint8_t> b = readBytes(file);
  return std::string(b.begin(), b.end());
}

// A new name replaces the first name line where it stands and drops further ones: name=old,
// board=x, name=older becomes name=new, board=x. Without such a line it is added at the end. The
// sixteen-character name is the longest accepted; one more is refused in the next test.
TEST(SettingsName, StoredBesideTheSettingsKeepingOtherLines) {
  const struct {
    std::string before;  // options.txt before; "" for none
    std::vector<std::string> args;
    std::string after;
  } cases[] = {
      {"", {"--name=ネロカ"}, "name=ネロカ\n"},
      {"board=http://127.0.0.1:8077\n",
       {"--name=Ann Lee"},
       "board=http://127.0.0.1:8077\nname=Ann Lee\n"},
      {"name=old\nboard=x\nname=older\n", {"--name=new"}, "name=new\nboard=x\n"},
      {"", {"--name=0123456789abcdef", "--vsync=on"}, "name=0123456789abcdef\n"},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    // With nothing to plant, the file is not created at all, so the tool has to make it itself.
    if (!c.before.empty())
      writeBytes(options, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    const ToolRun run = folder.run(c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text(options), c.after);
    // The settings file need not exist after a name alone. Where it does, as after --vsync=on, it
    // must have its full size.
    if (fs::exists(folder.configFile())) {
      EXPECT_EQ(fs::file_size(folder.configFile()), 36u);
    }
  }
}

TEST(SettingsName, ANameTheGameCannotShowIsRefused) {
  const struct {
    std::string name;
    // A piece of the expected message, so a case passes only when the name is refused for the
    // intended rule and not for some other one.
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"0123456789abcdefg", "longer than 16"},
      {"tab\there", "control character"},
      {"\xff\xfe", "not valid UTF-8"},
      // Sixteen four-byte characters: 64 bytes, one more than a ranking entry holds.
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "longer than 63 bytes"},
      {"abc\u202e", "direction-changing"},        // right-to-left override
      {"a\u2028b", "direction-changing"},         // line separator
      {"\u200eAki", "direction-changing"},        // left-to-right mark
      {"Aki\u200f", "direction-changing"},        // right-to-left mark
      {"\ufeffAki", "direction-changing"},        // byte-order mark
      {"\u2066Aki\u2069", "direction-changing"},  // isolates
      {"A\ufdd0", "direction-changing"},          // a noncharacter
      {"A\U0010FFFF", "direction-changing"},      // a noncharacter
      {"hon1 ", "ends with a space"},
      {" hon1", "begins or ends with a space"},
      {"hon  1", "two spaces together"},
      {"hon1\u00a0", "space other than U+0020"},  // no-break space
      {"hon1\u3000", "space other than U+0020"},  // ideographic space
      {"hon1\u202f", "space other than U+0020"},  // narrow no-break space
      {"hon1\u2800", "space other than U+0020"},  // blank Braille pattern
  };
  for (const auto& c : cases) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    // Planting a line first makes any write show, whether it adds a name or replaces the whole
    // file.
    writeBytes(options, {'b', '=', '1', '\n'});
    const ToolRun run = folder.run({"--name=" + c.name});
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_NE(run.err.find(c.why), std::string::npos) << run.err;
    EXPECT_EQ(text(options), "b=1\n");
  }
}

}  // namespace
}  // namespace settings_test

// neroka-settings' on/off switches (--attract, --ghost, --autopause) in
// options.txt: other lines kept, shown by the tool, read back by the game's
// own reader, and each one's default without a line.
namespace settings_test {
namespace {

// A switch follows the same rule as the name: its line is replaced in place, or added at the end
// if there is none. Setting a switch to its default still writes the line, as --ghost=off on an
// empty folder shows.
TEST(SettingsSwitches, StoredBesideTheSettingsShownAndReadByTheGame) {
  const struct {
    std::string before;
    std::string arg;
    std::string after;
    // A pointer to member lets one loop check whichever switch the case sets; it is applied to
    // gameOptions after the file has been read.
    bool GameOptions::*field;
    bool game;
    std::string shown;
  } cases[] = {
      {"", "--attract=off", "attract=off\n", &GameOptions::attract, false, "attract: off"},
      {"name=Ann\nboard=x\n", "--attract=off", "name=Ann\nboard=x\nattract=off\n",
       &GameOptions::attract, false, "attract: off"},
      {"attract=off\nname=Ann\n", "--attract=on", "attract=on\nname=Ann\n", &GameOptions::attract,
       true, "attract: on"},
      {"", "--ghost=on", "ghost=on\n", &GameOptions::ghost, true, "ghost: on"},
      {"name=Ann\nattract=off\n", "--ghost=on", "name=Ann\nattract=off\nghost=on\n",
       &GameOptions::ghost, true, "ghost: on"},
      {"ghost=on\nname=Ann\n", "--ghost=off", "ghost=off\nname=Ann\n", &GameOptions::ghost, false,
       "ghost: off"},
      {"", "--ghost=off", "ghost=off\n", &GameOptions::ghost, false, "ghost: off"},
      {"autopause=off\n", "--autopause=on", "autopause=on\n", &GameOptions::autopause, true,
       "autopause: on"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before + " + " + c.arg);
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    if (!c.before.empty())
      writeBytes(options, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    const ToolRun run = folder.run({c.arg});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text(options), c.after);
    EXPECT_FALSE(fs::exists(folder.configFile())) << "the settings file is not touched";
    // The writing run must already report the new value; the run without arguments below must then
    // find the same value in the file.
    EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
    const ToolRun show = folder.run({});
    EXPECT_NE(show.out.find(c.shown), std::string::npos) << show.out;

    const std::string sysdata = (folder.game() / "sysdata").string();
    setSysdataFolder(sysdata.c_str());
    readOptionsFile();
    // EXPECT and not ASSERT, so that a mismatch still reaches the line that sets the folder back.
    EXPECT_EQ(gameOptions.*c.field, c.game);
    setSysdataFolder("sysdata");
  }
  // Without a line: the demo on, no ghost, autopause on.
  GameFolder folder;
  setSysdataFolder((folder.game() / "sysdata").c_str());
  // Needed again because gameOptions still holds what the last case loaded. This folder has no
  // options.txt, so the values checked next come from the reader alone.
  readOptionsFile();
  EXPECT_TRUE(gameOptions.attract);
  EXPECT_FALSE(gameOptions.ghost);
  EXPECT_TRUE(gameOptions.autopause);
  setSysdataFolder("sysdata");
  EXPECT_NE(folder.run({"--help"}).out.find("--ghost=on|off"), std::string::npos);
}

TEST(SettingsSwitches, AnythingButOnOrOffIsRefused) {
  for (const std::string key : {"attract", "ghost", "autopause"}) {
    // Each value is joined straight to the option: "" gives a bare --ghost, "=" gives one with an
    // empty value. "=ON" is refused because the values are case-sensitive.
    for (const std::string value : {"", "=", "=yes", "=ON"}) {
      const std::string arg = "--" + key + value;
      GameFolder folder;
      const fs::path options = folder.game() / "sysdata" / "options.txt";
      writeBytes(options, {'b', '=', '1', '\n'});
      const ToolRun run = folder.run({arg});
      EXPECT_EQ(run.status, 2) << arg;
      // The message has to name the option, since for a bare or empty one there is no value to
      // quote.
      EXPECT_NE(run.err.find("--" + key), std::string::npos) << run.err;
      EXPECT_EQ(text(options), "b=1\n") << arg;
    }
  }
}

// Adds the upper-case OFF to the refused spellings; the loop above tries only ON in capitals.
TEST(SettingsAttract, AnythingButOnOrOffIsRefused) {
  for (const char* arg : {"--attract", "--attract=", "--attract=yes", "--attract=OFF"}) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    writeBytes(options, {'b', '=', '1', '\n'});
    const ToolRun run = folder.run({arg});
    EXPECT_EQ(run.status, 2) << arg;
    EXPECT_NE(run.err.find("--attract"), std::string::npos) << run.err;
    EXPECT_EQ(text(options), "b=1\n") << arg;
  }
}

}  // namespace
}  // namespace settings_test
