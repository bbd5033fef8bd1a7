// Button input: keyboard and pad 1 merged into raw buttons, logical buttons
// through the key assignment, and the 0 / 1 / 2 press counters.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "files/game_config.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "input/buttons.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;
using unit_support::ProgramTest;

struct Source {
  const char* name;
  int scanCode;
  int padBit;
  uint32_t bit;
  int32_t* counter;
  uint32_t keyboardAlso = 0;  // A, S and D also move, as W does (W A S D)
};

// The pad's directions run down, left, right, up (bits 0x1 ... 0x8); the
// game's run up, right, down, left.
const std::array<Source, 12> kSources{{
    {"up", 0xC8, 0x008, 0x001, &inputState().pressUp},
    {"right", 0xCD, 0x004, 0x002, &inputState().pressRight},
    {"down", 0xD0, 0x001, 0x004, &inputState().pressDown},
    {"left", 0xCB, 0x002, 0x008, &inputState().pressLeft},
    {"button 1 (Z)", 0x2C, 0x010, 0x010, &inputState().pressRaw[0]},
    {"button 2 (X)", 0x2D, 0x020, 0x020, &inputState().pressRaw[1]},
    {"button 3 (C)", 0x2E, 0x040, 0x040, &inputState().pressRaw[2]},
    {"button 4 (V)", 0x2F, 0x080, 0x080, &inputState().pressRaw[3]},
    {"button 5 (A)", 0x1E, 0x100, 0x100, &inputState().pressRaw[4], 0x008},
    {"button 6 (S)", 0x1F, 0x200, 0x200, &inputState().pressRaw[5], 0x004},
    {"button 7 (D)", 0x20, 0x400, 0x400, &inputState().pressRaw[6], 0x002},
    {"button 8 (F)", 0x21, 0x800, 0x800, &inputState().pressRaw[7]},
}};

using Buttons = ProgramTest;

// Escape as the last sample read it: the program's, not the play's.
uint8_t escape = 0;
// One frame of the devices counted into the play's input.
void sampleDevices() { sampleInput(deviceFrameInput(&escape)); }

TEST_F(Buttons, EachKeyAndPadInputDrivesItsOwnButtonOnly) {
  for (const Source& s : kSources) {
    for (bool fromPad : {false, true}) {
      SCOPED_TRACE(std::string(s.name) + (fromPad ? " on the pad" : " on the keyboard"));
      resetInput();
      hl::releaseAllKeys();
      hl::setPad(0);
      if (fromPad) {
        hl::setPad(s.padBit);
      } else {
        hl::setKey(s.scanCode, true);
      }
      sampleDevices();
      const uint32_t bits = s.bit | (fromPad ? 0 : s.keyboardAlso);
      EXPECT_EQ(rawButtonBits(), bits);
      for (const Source& other : kSources) {
        EXPECT_EQ(*other.counter, (other.bit & bits) != 0 ? kButtonPressed : kButtonUp)
            << other.name;
      }
      EXPECT_EQ(escape, 0);
    }
  }
}

// Beside the design's keys: W A S D move as the arrows do (the same raw
// directions, so a play records the same byte), Return, Space and keypad
// Enter choose in menus as raw button 1 does but are no logical button; and
// the player's own keys and pad buttons (options.txt) stand in for a
// logical button's raw button on their device only.
TEST_F(Buttons, MovementKeysChooseKeysAndThePlayersOwnKeys) {
  struct Case {
    const char* what;
    std::string options;  // options.txt's lines
    std::vector<int> keys;
    int pad;
    uint32_t raw;  // raw button bits
    uint8_t play;  // the play's byte
  };
  const Case cases[] = {
      {"W", "", {plat::kScanW}, 0, kBitUp, kBitUp},
      {"A and S",
       "",
       {plat::kScanA, plat::kScanS},
       0,
       kBitLeft | kBitDown | 0x300,
       kBitLeft | kBitDown},
      {"D beside the right arrow",
       "",
       {plat::kScanD, plat::kScanRight},
       0,
       kBitRight | 0x400,
       kBitRight},
      {"Return", "", {plat::kScanReturn}, 0, kBitButton1, 0},
      {"Space", "", {plat::kScanSpace}, 0, kBitButton1, 0},
      {"keypad Enter", "", {plat::kScanKeypadEnter}, 0, kBitButton1, 0},
      {"Z", "", {plat::kScanZ}, 0, kBitButton1, kBitButton1},
      {"speed on Q", "key_speed=Q\n", {0x10}, 0, 0, kBitButton1},
      {"speed on Q: Z is only raw button 1", "key_speed=Q\n", {plat::kScanZ}, 0, kBitButton1, 0},
      {"speed on Space", "key_speed=Space\n", {plat::kScanSpace}, 0, kBitButton1, kBitButton1},
      {"pause on pad Start", "pad_pause=Start\n", {}, plat::kPadButton1 << 7, 0x800, 0x80},
      {"pause on pad Start: pad Y is only raw 4",
       "pad_pause=Start\n",
       {},
       plat::kPadButton1 << 3,
       0x080,
       0},
      {"pause on pad Start: V still pauses", "pad_pause=Start\n", {plat::kScanV}, 0, 0x080, 0x80},
      {"up moved to I", "key_up=I\n", {0x17}, 0, kBitUp, kBitUp},
      {"up moved to I: W is no longer up", "key_up=I\n", {plat::kScanW}, 0, 0, 0},
      {"no left key beside the arrow", "key_left=none\n", {plat::kScanA}, 0, 0x100, 0},
      {"halo on A: A is no longer left", "key_halo=A\n", {plat::kScanA}, 0, 0x100, 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetInput();
    hl::releaseAllKeys();
    for (int k : c.keys) hl::setKey(k, true);
    hl::setPad(c.pad);
    gameOptions.bindings = keys::readBindings(c.options);
    const FrameInput in = deviceFrameInput(&escape);
    EXPECT_EQ(in.buttons, c.raw);
    EXPECT_EQ(in.play, c.play);
  }
}

TEST_F(Buttons, CounterReadsOneOnTheFirstFrameTwoWhileHeldAndZeroOnRelease) {
  const struct {
    bool down;
    int32_t expected;
  } frames[] = {{false, 0}, {true, 1}, {true, 2}, {true, 2}, {true, 2}, {false, 0}, {true, 1}};
  for (const auto& f : frames) {
    hl::setKey(plat::kScanZ, f.down);
    sampleDevices();
    EXPECT_EQ(inputState().pressRaw[0], f.expected);
  }
}

TEST_F(Buttons, KeyAndPadTogetherCountAsOneButton) {
  hl::setKey(plat::kScanZ, true);
  sampleDevices();
  hl::setPad(plat::kPadButton1);
  sampleDevices();
  EXPECT_EQ(inputState().pressRaw[0], kButtonHeld);
  hl::setKey(plat::kScanZ, false);  // the pad still holds it
  sampleDevices();
  EXPECT_EQ(inputState().pressRaw[0], kButtonHeld);
  hl::setPad(0);
  sampleDevices();
  EXPECT_EQ(inputState().pressRaw[0], kButtonUp);
}

TEST_F(Buttons, LogicalButtonsFollowTheirAssignedRawButton) {
  struct Case {
    std::array<uint8_t, 4> assign;
    int heldRaw;                     // 1 ... 8
    std::array<int32_t, 4> logical;  // counters after one frame
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 1, {1, 0, 0, 0}},
      {{1, 2, 3, 4}, 4, {0, 0, 0, 1}},
      {{1, 2, 3, 4}, 5, {0, 0, 0, 0}},
      {{8, 1, 1, 2}, 1, {0, 1, 1, 0}},  // two logical buttons may share one raw
      {{8, 1, 1, 2}, 8, {1, 0, 0, 0}},
      {{0, 9, 255, 4}, 1, {0, 0, 0, 0}},  // out of range: never down
      {{0, 9, 255, 4}, 8, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "assign " << int(c.assign[0]) << int(c.assign[1]) << int(c.assign[2]) << " "
                 << int(c.assign[3]) << ", raw " << c.heldRaw);
    resetInput();
    hl::setPad(0);
    gameConfig.buttonAssign = c.assign;
    hl::setPad(plat::kPadButton1 << (c.heldRaw - 1));
    sampleDevices();
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(inputState().pressLogical[size_t(k)], c.logical[size_t(k)]) << k + 1;
  }
}

TEST_F(Buttons, UnassignedLogicalButtonStaysUpWhateverIsPressed) {
  gameConfig.buttonAssign = {0, 9, 1, 2};
  hl::setPad(0xFFF);
  for (int k = 0; k < 256; ++k) hl::setKey(k, true);
  for (int frame = 0; frame < 3; ++frame) {
    sampleDevices();
    EXPECT_EQ(inputState().pressLogical[0], 0);
    EXPECT_EQ(inputState().pressLogical[1], 0);
    EXPECT_EQ(inputState().pressLogical[2], frame == 0 ? 1 : 2);
  }
}

TEST_F(Buttons, EscapeIsPublishedAndResetClearsEverything) {
  hl::setKey(plat::kScanEscape, true);
  hl::setKey(plat::kScanZ, true);
  hl::setKey(plat::kScanUp, true);
  sampleDevices();
  sampleDevices();
  EXPECT_EQ(escape, 1);
  EXPECT_EQ(rawButtonBits(), uint32_t(kBitUp | kBitButton1)) << "Escape is no button";
  ASSERT_EQ(inputState().pressRaw[0], 2);

  resetInput();
  EXPECT_EQ(inputState().pressUp, 0);
  EXPECT_EQ(inputState().pressRaw[0], 0);
  EXPECT_EQ(inputState().pressLogical[0], 0);
  EXPECT_EQ(rawButtonBits(), 0U);
  // Counting starts afresh: the held buttons read "pressed" again.
  sampleDevices();
  EXPECT_EQ(inputState().pressRaw[0], 1);
  EXPECT_EQ(inputState().pressUp, 1);
  EXPECT_EQ(inputState().pressLogical[0], 1);

  hl::setKey(plat::kScanEscape, false);
  sampleDevices();
  EXPECT_EQ(escape, 0);
}

}  // namespace
