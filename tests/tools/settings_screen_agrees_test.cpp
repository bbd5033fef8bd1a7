// The settings screen writes what neroka-settings writes: each change made
// on the screen by key presses (the game on the headless platform, from
// start-up) leaves options.txt and the settings file byte for byte as the
// tool leaves them for the same change, from the same files before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/settings_screen.h"
#include "platform/headless/headless.h"
#include "settings_tool_run.h"
#include "tests/support/key_driven.h"

namespace {

namespace hl = plat::headless;
using settings_screen::Row;
using settings_test::GameFolder;

// A case runs in three steps: beforeStartUp() puts its options.txt in place, open() goes from the
// title menu to the settings screen, and to() walks the cursor to a row, where the case presses
// its keys.
class SettingsScreenAgrees : public test_support::KeyDrivenTest {
 public:
  // An empty string writes no file; the test leaves out the tool's file on the same condition, so
  // both sides begin alike.
  void beforeStartUp() override {
    if (!options.empty()) {
      settings_test::writeBytes(sysdata() / "options.txt",
                                std::vector<uint8_t>(options.begin(), options.end()));
    }
  }
  void open() {
    toTitleMenu();
    tap(plat::kScanO);
    ASSERT_TRUE(settings_screen::isOpen());
  }
  // Presses only Down, so for a row above the cursor the loop ends at once and the assertion
  // fails.
  void to(Row row) {
    while (int(settings_screen::cursor()) < int(row)) tap(plat::kScanDown);
    ASSERT_EQ(settings_screen::cursor(), row);
  }
  std::string options;  // options.txt before the program starts
};

struct Case {
  const char* what;
  std::string options;
  std::function<void(SettingsScreenAgrees&)> onScreen;
  std::vector<std::string> toolArgs;
};

TEST_F(SettingsScreenAgrees, EachChangeIsWrittenAsNerokaSettingsWritesIt) {
  using T = SettingsScreenAgrees;
  // The first Z starts the assignment and the next key is the one assigned, so the halo case taps
  // Z twice. Row and key are captured by value because the returned function runs after this call
  // has ended.
  const auto assignKey = [](Row row, int key) {
    return [row, key](T& t) {
      t.to(row);
      t.tap(plat::kScanZ);
      t.tap(key);
    };
  };
  const auto assignPad = [](Row row, int bits) {
    return [row, bits](T& t) {
      t.to(row);
      t.tap(plat::kScanZ);
      t.tapPad(bits);
    };
  };
  const std::string some = "muted=1\nname=ami\n";
  // Where the screen hands the old key or button to another row, the tool needs both changes
  // spelled out: one assignment of Z to halo is matched by --key-halo=Z and --key-speed=X.
  const Case cases[] = {
      {"speed on Q", some, assignKey(Row::kSpeedKey, 0x10), {"--key-speed=Q"}},
      {"halo on Z, speed taking X",
       some,
       assignKey(Row::kHaloKey, plat::kScanZ),
       {"--key-halo=Z", "--key-speed=X"}},
      {"up on I over an older line",
       "key_up=K\n" + some,
       assignKey(Row::kUpKey, 0x17),
       {"--key-up=I"}},
      {"no left key", some, assignKey(Row::kLeftKey, plat::kScanBackspace), {"--key-left=none"}},
      {"pause on pad Start",
       some,
       assignPad(Row::kPausePad, plat::kPadButton1 << 7),
       {"--pad-pause=Start"}},
      {"speed on pad B, halo taking A",
       some,
       assignPad(Row::kSpeedPad, plat::kPadButton1 << 1),
       {"--pad-speed=B", "--pad-halo=A"}},
      {"a Japanese name",
       some,
       [](T& t) {
         t.to(Row::kName);
         t.tap(plat::kScanZ);
         // One Backspace for each letter of "ami", the name in the starting file.
         for (int i = 0; i < 3; ++i) t.tap(plat::kScanBackspace);
         hl::typeText("ほしの");
         t.tap(plat::kScanReturn);
       },
       {"--name=ほしの"}},
      {"English",
       some,
       [](T& t) {
         t.to(Row::kLanguage);
         t.tap(plat::kScanZ);
       },
       {"--language=en"}},
      {"music at 80",
       "",
       [](T& t) {
         t.to(Row::kMusic);
         t.tap(plat::kScanLeft);
         t.tap(plat::kScanLeft);
       },
       {"--music-volume=80"}},
      {"sound round to 0",
       some,
       [](T& t) {
         t.to(Row::kSound);
         t.tap(plat::kScanReturn);
       },
       {"--sound-volume=0"}},
      {"full screen",
       "fullscreen=0\n" + some,
       [](T& t) {
         t.to(Row::kWindow);
         t.tap(plat::kScanSpace);
       },
       {"--windowed=off"}},
      {"back into a window",
       some + "fullscreen=1\n",
       [](T& t) {
         t.to(Row::kWindow);
         t.tap(plat::kScanRight);
       },
       {"--windowed=on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set ahead of SetUp(), since beforeStartUp() reads it. GoogleTest has already called SetUp()
    // once before the test body, with options still empty.
    options = c.options;
    SetUp();
    open();
    c.onScreen(*this);
    // A failed ASSERT inside open() or to() leaves only that helper, so this check stops the test
    // if the screen is not open.
    ASSERT_TRUE(settings_screen::isOpen());

    GameFolder tool;
    if (!c.options.empty()) {
      settings_test::writeBytes(tool.game() / "sysdata" / "options.txt",
                                std::vector<uint8_t>(c.options.begin(), c.options.end()));
    }
    const settings_test::ToolRun run = tool.run(c.toolArgs);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* file : {"options.txt", "config.hsd"}) {
      EXPECT_EQ(textOf(sysdata() / file), textOf(tool.game() / "sysdata" / file)) << file;
    }
    // Two untouched files would also compare equal, so the change has to show against the starting
    // text.
    EXPECT_NE(textOf(sysdata() / "options.txt"), c.options) << "something was written";
  }
}

}  // namespace
