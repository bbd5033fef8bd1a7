// neroka-settings --language, --music-volume and --sound-volume: kept in
// options.txt beside the settings file, read back by the game's own reader,
// other lines kept, bad values refused with nothing written; and a windowed
// flag set by the tool decides the next start over the remembered one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/config_file.h"
#include "files/options_file.h"
#include "settings_tool_run.h"

namespace settings_test {
namespace {

std::string text(const fs::path& file) {
  const std::vector<uint8_t> b = readBytes(file);
  return std::string(b.begin(), b.end());
}

// Each row writes a starting options.txt, runs the tool on it, then checks the result in three
// ways: through the game's reader, in the file's raw text and in the tool's own listing.
TEST(SettingsComforts, LanguageAndVolumesRoundTripThroughTheGamesReader) {
  const struct {
    std::string before;
    std::vector<std::string> args;
    Language language;
    // A setting that a row neither passes nor has in its file is expected at the reader's default:
    // Japanese, and 100 for each volume. The third row passes both volumes but no language, so it
    // expects Japanese.
    int music, sound;
    // An empty string is found in any text, so the first row checks nothing here.
    std::string kept;  // a line that must still be there
  } cases[] = {
      {"", {"--language=en"}, Language::kEnglish, 100, 100, ""},
      {"language=en\nname=ami\n", {"--language=ja"}, Language::kJapanese, 100, 100, "name=ami\n"},
      {"board=http://127.0.0.1:8077\n",
       {"--music-volume=0", "--sound-volume=100"},
       Language::kJapanese,
       0,
       100,
       "board=http://127.0.0.1:8077\n"},
      {"muted=1\nwindow=1,2,800,600\n",
       {"--music-volume=35", "--sound-volume=7", "--language=en", "--vsync=on"},
       Language::kEnglish,
       35,
       7,
       "window=1,2,800,600\n"},
  };
  for (const auto& c : cases) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    // With an empty start no file is written, so that row begins without this test having made an
    // options.txt.
    if (!c.before.empty())
      writeBytes(options, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    const ToolRun run = folder.run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The reader runs in this test's own process, so it is pointed at the tool's folder for one
    // read and then back at the default, before any check on the values.
    ASSERT_TRUE(setSysdataFolder((folder.game() / "sysdata").c_str()));
    readOptionsFile();
    setSysdataFolder("sysdata");
    EXPECT_EQ(gameOptions.language, c.language) << c.args[0];
    EXPECT_EQ(gameOptions.musicVolume, c.music) << c.args[0];
    EXPECT_EQ(gameOptions.soundVolume, c.sound) << c.args[0];
    EXPECT_NE(text(options).find(c.kept), std::string::npos) << text(options);
    // The listing says it back.
    const ToolRun listing = folder.run({});
    // Run without arguments, the tool prints its settings, which must agree with what the reader
    // found.
    EXPECT_NE(listing.out.find(std::string("language: ") + languageName(c.language)),
              std::string::npos)
        << listing.out;
    EXPECT_NE(listing.out.find("music volume: " + std::to_string(c.music)), std::string::npos)
        << listing.out;
  }
}

// Each bad value is passed together with a good --vsync=on, so a tool that saved the good part
// before refusing the bad one would fail here. The volumes 101 and -1 lie just outside 0 and 100,
// which the round trip above shows are accepted.
TEST(SettingsComforts, BadValuesAreRefusedAndNothingIsWritten) {
  for (const char* arg :
       {"--language=fr", "--language=", "--language", "--music-volume=101", "--music-volume=-1",
        "--sound-volume=loud", "--sound-volume=", "--music-volume=50%"}) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    writeBytes(options, {'b', '=', '1', '\n'});
    const ToolRun run = folder.run({arg, "--vsync=on"});
    EXPECT_EQ(run.status, 2) << arg;
    // The whole text is compared, so even an added or reordered line would fail.
    EXPECT_EQ(text(options), "b=1\n") << arg;
    EXPECT_FALSE(fs::exists(folder.configFile())) << arg;
  }
}

TEST(SettingsComforts, SettingWindowedForgetsTheRememberedFullScreenOnly) {
  GameFolder folder;
  const fs::path options = folder.game() / "sysdata" / "options.txt";
  const std::string before = "name=ami\nwindow=1,2,800,600\nfullscreen=1\n";
  writeBytes(options, std::vector<uint8_t>(before.begin(), before.end()));
  // This run shows that a setting other than --windowed leaves options.txt as it was, so the
  // change after the second run comes from --windowed=on alone.
  ASSERT_EQ(folder.run({"--vsync=on"}).status, 0);
  EXPECT_EQ(text(options), before) << "other settings leave it";
  ASSERT_EQ(folder.run({"--windowed=on"}).status, 0);
  // Just the fullscreen line goes; the name and the remembered window place and size stay.
  EXPECT_EQ(text(options), "name=ami\nwindow=1,2,800,600\n");
}

}  // namespace
}  // namespace settings_test
