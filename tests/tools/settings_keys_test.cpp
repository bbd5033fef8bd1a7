// neroka-settings --key-* and --pad-*: each key and pad button of a play kept
// in options.txt under its one name, read back by the game's own reader to
// the keys the game will take, the listing saying them; unknown names
// refused with nothing written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/config_file.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "platform/platform.h"
#include "settings_tool_run.h"

namespace settings_test {
namespace {

std::string text(const fs::path& file) {
  const std::vector<uint8_t> b = readBytes(file);
  return std::string(b.begin(), b.end());
}

TEST(SettingsKeys, EachKeyAndPadButtonReadsBackThroughTheGame) {
  struct Case {
    std::string before;
    std::vector<std::string> args;
    std::string written;  // options.txt afterwards
    // What the game then takes for logical buttons 1 ... 4 (default raw
    // buttons 1 ... 4) and the directions' second keys.
    std::array<int, 4> keysOf, padsOf;
    std::array<int, 4> directionKeys;
  };
  constexpr std::array<int, 4> kZxcv{plat::kScanZ, plat::kScanX, plat::kScanC, plat::kScanV};
  constexpr std::array<int, 4> kAbxy{1, 2, 3, 4};
  constexpr std::array<int, 4> kWdsa{plat::kScanW, plat::kScanD, plat::kScanS, plat::kScanA};
  const Case cases[] = {
      {"",
       {"--key-speed=space"},
       "key_speed=Space\n",
       {plat::kScanSpace, kZxcv[1], kZxcv[2], kZxcv[3]},
       kAbxy,
       kWdsa},
      {"name=ami\n",
       {"--key-pause=Return", "--pad-pause=Start", "--pad-speed=none", "--pad-halo=A"},
       "name=ami\nkey_pause=Return\npad_pause=Start\npad_speed=none\npad_halo=A\n",
       {kZxcv[0], kZxcv[1], kZxcv[2], plat::kScanReturn},
       {keys::kNone, 1, 3, 8},
       kWdsa},
      {"key_up=I\nmuted=1\n",
       {"--key-up=KP8", "--key-left=none", "--key-halo=q"},
       "key_up=KP8\nmuted=1\nkey_left=none\nkey_halo=Q\n",
       {kZxcv[0], 0x10, kZxcv[2], kZxcv[3]},
       kAbxy,
       {0x48, plat::kScanD, plat::kScanS, keys::kNone}},
      // The last of a repeated option counts; arrows by name.
      {"",
       {"--key-down=J", "--key-down=Down"},
       "key_down=Down\n",
       kZxcv,
       kAbxy,
       {plat::kScanW, plat::kScanD, plat::kScanDown, plat::kScanA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    if (!c.before.empty())
      writeBytes(options, std::vector<uint8_t>(c.before.begin(), c.before.end()));
    const ToolRun run = folder.run(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(text(options), c.written);
    EXPECT_FALSE(fs::exists(folder.configFile())) << "only options.txt changes";

    ASSERT_TRUE(setSysdataFolder((folder.game() / "sysdata").c_str()));
    readOptionsFile();
    setSysdataFolder("sysdata");
    const keys::Bindings& b = gameOptions.bindings;
    for (int k = 1; k <= 4; ++k) {
      EXPECT_EQ(keys::buttonKeyOf(b, k, k), c.keysOf[size_t(k - 1)]) << "logical " << k;
      EXPECT_EQ(keys::buttonPadOf(b, k, k), c.padsOf[size_t(k - 1)]) << "logical " << k;
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(b.directionKey[i], c.directionKeys[i]) << i;

    // The listing names the keys the game takes.
    const ToolRun listing = folder.run({});
    const char* speedKey = keys::keyName(c.keysOf[0]);
    EXPECT_NE(listing.out.find(std::string("keys: speed ") + (speedKey ? speedKey : "none")),
              std::string::npos)
        << listing.out;
  }
}

TEST(SettingsKeys, ARawButtonOptionStillMovesBothUnlessOneIsSetApart) {
  GameFolder folder;
  ASSERT_EQ(folder.run({"--speed=A", "--key-halo=Q"}).status, 0);
  const ToolRun listing = folder.run({});
  // Raw button 5 is the A key and the pad's LB; halo's key is its own now,
  // its pad button still raw button 2's.
  EXPECT_NE(listing.out.find("keys: speed A / pad LB, halo Q / pad B"), std::string::npos)
      << listing.out;
}

TEST(SettingsKeys, UnknownNamesAreRefusedAndNothingIsWritten) {
  for (const char* arg : {"--key-speed=Bogus", "--key-pause=Escape", "--pad-halo=Z",
                          "--pad-halo=", "--key-left", "--pad-left=A"}) {
    GameFolder folder;
    const fs::path options = folder.game() / "sysdata" / "options.txt";
    writeBytes(options, {'b', '=', '1', '\n'});
    const ToolRun run = folder.run({arg, "--vsync=on"});
    EXPECT_EQ(run.status, 2) << arg;
    EXPECT_EQ(text(options), "b=1\n") << arg;
    EXPECT_FALSE(fs::exists(folder.configFile())) << arg;
  }
}

}  // namespace
}  // namespace settings_test
