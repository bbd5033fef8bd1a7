// The settings screen, driven from start-up by key presses: O on the title's
// menu (named in its key bar) opens it, the title waits while it is open, up
// and down choose a line, Z changes it (a key or pad button pressed next, the
// name typed with the input method's text), left and right adjust, X or
// "back" close it; each change takes effect at once and is in options.txt.
// That the files are byte for byte what neroka-settings writes is shown in
// tests/tools/settings_screen_agrees_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "app/settings_screen.h"
#include "files/game_config.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "files/player_name.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "platform/headless/headless.h"
#include "tests/support/key_driven.h"

namespace {

namespace hl = plat::headless;
using settings_screen::Row;

class SettingsScreenTest : public test_support::KeyDrivenTest {
 protected:
  void open() {
    toTitleMenu();
    EXPECT_TRUE(drawn("O せってい")) << "the title's key bar names the key";
    tap(plat::kScanO);
    ASSERT_TRUE(settings_screen::isOpen());
  }
  void to(Row row) {
    while (int(settings_screen::cursor()) < int(row)) tap(plat::kScanDown);
    while (int(settings_screen::cursor()) > int(row)) tap(plat::kScanUp);
    ASSERT_EQ(settings_screen::cursor(), row);
  }
  std::string options() { return textOf(sysdata() / "options.txt"); }
};

TEST_F(SettingsScreenTest, OOpensItTheTitleWaitsAndXOrBackCloseIt) {
  open();
  for (const char* s : {"せってい", "はやくうごく　キー", "きゅうけい　パッド", "なまえ", "がめん",
                        "もどる", "↑↓ えらぶ　Z かえる　←→ ちょうせい　X もどる", "player1"}) {
    EXPECT_TRUE(drawn(s)) << s;
  }
  // The title does not run meanwhile: no demo after far more than its twenty
  // seconds, its frame counters held.
  const int32_t sceneFrames = sceneState().SceneFrames;
  idle(2000);
  EXPECT_EQ(sceneState().SceneFrames, sceneFrames);
  EXPECT_TRUE(settings_screen::isOpen());
  // X closes; the title goes on.
  tap(plat::kScanX);
  EXPECT_FALSE(settings_screen::isOpen());
  idle(2);
  EXPECT_GT(sceneState().SceneFrames, sceneFrames);
  EXPECT_TRUE(onTitleMenu());

  // "Back" chosen with Return, still held as the screen closes: the title
  // takes it for no press of its own.
  tap(plat::kScanO);
  to(Row::kBack);
  for (int i = 0; i < 10; ++i) keys({plat::kScanReturn});
  EXPECT_FALSE(settings_screen::isOpen());
  idle(3);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kTitle) << "no play was started";
  // O anywhere else opens nothing.
  tap(plat::kScanReturn);
  ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
  tap(plat::kScanO);
  EXPECT_FALSE(settings_screen::isOpen());
}

TEST_F(SettingsScreenTest, AKeyLineTakesTheNextKeyAndAPlayUsesIt) {
  open();
  tap(plat::kScanZ);
  ASSERT_TRUE(settings_screen::assigning());
  EXPECT_TRUE(drawn("キーをおしてください（Backspace でなし）"));
  tap(0x10);  // Q
  EXPECT_FALSE(settings_screen::assigning());
  EXPECT_TRUE(drawn("Q"));
  EXPECT_EQ(keys::buttonKeyOf(gameOptions.bindings, 1, 1), 0x10);
  EXPECT_NE(options().find("key_speed=Q\n"), std::string::npos) << options();
  // Halo takes Q: speed, which had it, takes halo's X.
  to(Row::kHaloKey);
  tap(plat::kScanZ);
  tap(0x10);
  EXPECT_EQ(keys::buttonKeyOf(gameOptions.bindings, 2, 2), 0x10);
  EXPECT_EQ(keys::buttonKeyOf(gameOptions.bindings, 1, 1), plat::kScanX);
  EXPECT_NE(options().find("key_speed=X\n"), std::string::npos) << options();
  EXPECT_NE(options().find("key_halo=Q\n"), std::string::npos) << options();
  // The game's own keys are no play's: M, L, O and Escape wait on.
  to(Row::kPauseKey);
  tap(plat::kScanZ);
  tap(0x32);  // M
  tap(0x26);  // L
  EXPECT_TRUE(settings_screen::assigning());
  tap(plat::kScanBackspace);  // none
  EXPECT_EQ(keys::buttonKeyOf(gameOptions.bindings, 4, 4), keys::kNone);
  EXPECT_NE(options().find("key_pause=none\n"), std::string::npos);
  // The up line moves beside the arrow.
  to(Row::kUpKey);
  tap(plat::kScanZ);
  tap(0x17);  // I
  EXPECT_EQ(gameOptions.bindings.directionKey[0], 0x17);
  tap(plat::kScanX);

  // In a play, X is now the speed button, I moves up, W no longer does.
  tap(plat::kScanReturn);
  ASSERT_EQ(sceneState().SceneId, SceneCode::kGame);
  keys({plat::kScanX, 0x17});
  EXPECT_EQ(playInputBits(), uint8_t(kBitButton1 | kBitUp));
  keys({plat::kScanW, plat::kScanZ});
  EXPECT_EQ(playInputBits(), 0);
}

TEST_F(SettingsScreenTest, APadLineTakesTheNextPadButton) {
  open();
  to(Row::kPausePad);
  tap(plat::kScanZ);
  ASSERT_TRUE(settings_screen::assigning());
  EXPECT_TRUE(drawn("パッドのボタンをおしてください（Backspace でなし）"));
  tapPad(plat::kPadButton1 << 7);  // Start
  EXPECT_EQ(keys::buttonPadOf(gameOptions.bindings, 4, 4), 8);
  EXPECT_TRUE(drawn("Start"));
  EXPECT_NE(options().find("pad_pause=Start\n"), std::string::npos);
}

TEST_F(SettingsScreenTest, TheNameIsTypedWithTheInputMethodsText) {
  open();
  to(Row::kName);
  tap(plat::kScanZ);
  ASSERT_TRUE(settings_screen::typingName());
  ASSERT_TRUE(hl::textInputOn());
  // Keys type, they do not move the cursor or close the screen.
  for (int i = 0; i < 7; ++i) tap(plat::kScanBackspace);  // "player1" gone
  hl::setComposing("ほし");
  keys({});
  EXPECT_TRUE(drawn("ほし")) << "the composition shows, in rose";
  hl::setComposing("");
  hl::typeText("ほしの");
  tap(plat::kScanX);       // a key that types (its text comes as text), no closing
  hl::typeText("\u200b");  // invisible: the name rule keeps it out
  hl::typeText("x");
  keys({});
  EXPECT_TRUE(settings_screen::isOpen());
  EXPECT_TRUE(drawn("ほしのx"));
  tap(plat::kScanBackspace);
  tap(plat::kScanReturn);
  EXPECT_FALSE(settings_screen::typingName());
  EXPECT_FALSE(hl::textInputOn());
  EXPECT_STREQ(playerName(), "ほしの");
  EXPECT_TRUE(gameOptions.named);
  EXPECT_NE(options().find("name=ほしの\n"), std::string::npos) << options();
}

TEST_F(SettingsScreenTest, LanguageVolumesAndTheWindowChangeAtOnce) {
  open();
  to(Row::kLanguage);
  tap(plat::kScanZ);
  EXPECT_EQ(currentLanguage(), Language::kEnglish);
  EXPECT_TRUE(drawn("Settings"));
  EXPECT_TRUE(drawn("English"));
  to(Row::kMusic);
  tap(plat::kScanLeft);
  tap(plat::kScanA);  // A moves as the left arrow does
  EXPECT_EQ(gameOptions.musicVolume, 80);
  EXPECT_EQ(hl::musicVolume(), 80);
  to(Row::kSound);
  tap(plat::kScanZ);  // past 100 it comes round to 0
  EXPECT_EQ(gameOptions.soundVolume, 0);
  EXPECT_EQ(hl::effectsVolume(), 0);
  to(Row::kWindow);
  EXPECT_TRUE(drawn("window"));
  tap(plat::kScanRight);
  EXPECT_FALSE(hl::displaySettings().windowed);
  EXPECT_TRUE(drawn("full screen"));
  EXPECT_EQ(gameConfig.windowed, 0);
  const std::string o = options();
  for (const char* line : {"language=en\n", "music_volume=80\n", "sound_volume=0\n"}) {
    EXPECT_NE(o.find(line), std::string::npos) << line << " in " << o;
  }
  EXPECT_EQ(bytesOf(sysdata() / "config.hsd").size(), 36u);
}

}  // namespace
