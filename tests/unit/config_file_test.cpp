// The settings file: nine little-endian integers, read once at start-up.
// Fields the file does not reach keep their defaults.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "files/config_file.h"
#include "files/game_config.h"
#include "input/buttons.h"
#include "platform/headless/headless.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;
using unit_support::ProgramTest;
using unit_support::putLe32;

// The nine stored integers, in file order.
using Stored = std::array<int32_t, 9>;

// Field i lands at byte offset 4 * i, so the five flags fill bytes 0 to 19 and the first button,
// index 5, starts at byte 20. The cast keeps a negative value's bit pattern: -1 is stored as four
// 0xFF bytes.
std::vector<uint8_t> configBytes(const Stored& values) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < values.size(); ++i) putLe32(out, 4 * i, uint32_t(values[i]));
  return out;
}

// Compares field by field, so a field added to GameConfig goes unchecked until it gets a line
// here.
void expectConfig(const GameConfig& got, const GameConfig& want) {
  EXPECT_EQ(got.colourDepth, want.colourDepth);
  EXPECT_EQ(got.waitVsync, want.waitVsync);
  EXPECT_EQ(got.windowed, want.windowed);
  EXPECT_EQ(got.pageFlip, want.pageFlip);
  EXPECT_EQ(got.divideImages, want.divideImages);
  EXPECT_EQ(got.buttonAssign, want.buttonAssign);
}

// Spelled out as literals instead of being taken from the parser, so a changed default in the
// program fails the tests that compare against this.
GameConfig defaults() {
  GameConfig c;
  c.colourDepth = 32;
  c.waitVsync = 0;
  c.windowed = 1;
  c.pageFlip = 1;
  c.divideImages = 0;
  c.buttonAssign = {1, 2, 3, 4};
  return c;
}

// A file in which every field differs from its default.
const Stored kUnusual{0, 1, 0, 0, 1, 4, 5, 6, 7};
// What kUnusual must decode to: a first field of 0 means 16 bit colour, and the stored buttons 4
// to 7 become 5 to 8. Change the two together.
GameConfig unusual() {
  GameConfig c;
  c.colourDepth = 16;
  c.waitVsync = 1;
  c.windowed = 0;
  c.pageFlip = 0;
  c.divideImages = 1;
  c.buttonAssign = {5, 6, 7, 8};
  return c;
}

class ConfigFile : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    gameConfig = unusual();  // whatever was there before must not survive
  }
  // The name must match the one readConfigFile opens; under another name the tests would see the
  // defaults of a missing file.
  void writeConfig(const std::vector<uint8_t>& bytes) {
    unit_support::writeBytes(sysdata() / "config.hsd", bytes);
  }
};

TEST_F(ConfigFile, MissingFileGivesTheDefaultsAndWritesNothing) {
  readConfigFile();
  expectConfig(gameConfig, defaults());
  // Checks the directory, not just the file, so nothing in the fixture may create it beforehand.
  EXPECT_FALSE(std::filesystem::exists(sysdata()));
}

TEST_F(ConfigFile, EveryFieldIsReadFromItsOffset) {
  // One flag on at a time, so that two fields read from each other's place
  // cannot pass; the buttons are all different for the same reason.
  for (size_t on = 0; on < 5; ++on) {
    SCOPED_TRACE(on);
    Stored stored{0, 0, 0, 0, 0, 4, 5, 6, 7};
    stored[on] = 1;
    writeConfig(configBytes(stored));
    readConfigFile();
    // The first field is a flag too, but decodes to a depth: 1 gives 32, anything else 16.
    EXPECT_EQ(gameConfig.colourDepth, on == 0 ? 32 : 16);
    EXPECT_EQ(gameConfig.waitVsync, on == 1);
    EXPECT_EQ(gameConfig.windowed, on == 2);
    EXPECT_EQ(gameConfig.pageFlip, on == 3);
    EXPECT_EQ(gameConfig.divideImages, on == 4);
    EXPECT_EQ(gameConfig.buttonAssign, (std::array<uint8_t, 4>{5, 6, 7, 8}));
  }
}

TEST_F(ConfigFile, OnlyTheValueOneSwitchesAFlagOn) {
  const struct {
    int32_t stored;
    bool on;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}, {0x101, false}, {0x01000001, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const GameConfig g =
        parseConfig(configBytes({c.stored, c.stored, c.stored, c.stored, c.stored, 0, 1, 2, 3}));
    EXPECT_EQ(g.colourDepth, c.on ? 32 : 16);
    EXPECT_EQ(g.waitVsync, c.on);
    EXPECT_EQ(g.windowed, c.on);
    EXPECT_EQ(g.pageFlip, c.on);
    EXPECT_EQ(g.divideImages, c.on);
  }
}

TEST_F(ConfigFile, ButtonsAreStoredMinusOneAndOnlyTheLowByteOfTheSumCounts) {
  const struct {
    int32_t stored;
    uint8_t assign;  // 1 ... 8 a raw button, anything else unassigned
  } cases[] = {
      {0, 1}, {3, 4}, {7, 8}, {8, 9}, {-1, 0}, {255, 0}, {258, 3}, {0x7FFFFFFF, 0}, {-2, 255},
  };
  // 258 + 1 is 0x103, whose low byte is 3; 255 + 1 leaves 0, and -2 + 1 leaves 255. 0x7FFFFFFF + 1
  // does not fit a signed 32-bit integer, so the sum has to be formed without signed overflow. 8
  // gives 9, which is kept and not clamped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    const GameConfig g =
        parseConfig(configBytes({1, 0, 1, 1, 0, c.stored, c.stored, c.stored, c.stored}));
    for (uint8_t a : g.buttonAssign) EXPECT_EQ(a, c.assign);
  }
}

TEST_F(ConfigFile, AShortFileKeepsTheDefaultsOfTheFieldsItDoesNotReach) {
  const std::vector<uint8_t> full = configBytes(kUnusual);
  // Lengths on and just beside field boundaries: 19 cuts the fifth flag one byte short, 20 ends
  // after the flags, 24 after the first button, and 35 lacks only the last byte.
  for (size_t length : {0U, 3U, 4U, 19U, 20U, 24U, 35U}) {
    SCOPED_TRACE(length);
    writeConfig(std::vector<uint8_t>(full.begin(), full.begin() + long(length)));
    readConfigFile();
    // Rounds down, so a partly present field counts as not reached: 19 / 4 is 4, and divideImages
    // keeps its default.
    const size_t whole = length / 4;  // fields read completely
    const GameConfig u = unusual();
    const GameConfig d = defaults();
    EXPECT_EQ(gameConfig.colourDepth, whole > 0 ? u.colourDepth : d.colourDepth);
    EXPECT_EQ(gameConfig.waitVsync, whole > 1 ? u.waitVsync : d.waitVsync);
    EXPECT_EQ(gameConfig.windowed, whole > 2 ? u.windowed : d.windowed);
    EXPECT_EQ(gameConfig.pageFlip, whole > 3 ? u.pageFlip : d.pageFlip);
    EXPECT_EQ(gameConfig.divideImages, whole > 4 ? u.divideImages : d.divideImages);
    for (size_t k = 0; k < 4; ++k) {
      // Button k is field 5 + k. At length 35 eight fields are whole, so k = 3 still expects the
      // default.
      EXPECT_EQ(gameConfig.buttonAssign[k], whole > 5 + k ? u.buttonAssign[k] : d.buttonAssign[k])
          << "button " << k + 1;
    }
  }
}

TEST_F(ConfigFile, BytesBeyondTheThirtySixAreIgnored) {
  std::vector<uint8_t> longer = configBytes(kUnusual);
  // Only bytes 36 to 99 become 0xFF; the nine real fields stay as they were.
  longer.resize(100, 0xFF);
  writeConfig(longer);
  readConfigFile();
  expectConfig(gameConfig, unusual());
}

TEST_F(ConfigFile, SerializedSettingsHaveTheFileLayoutAndReadBackTheSame) {
  // The round trip is exact only for flags of 0 or 1 and buttons within a byte's reach: a stored
  // flag of 2 parses like 0, so it could not come back as 2. The two rows have opposite flags
  // throughout.
  for (const Stored& stored : {kUnusual, Stored{1, 0, 1, 1, 0, 0, 1, 2, 3}}) {
    const GameConfig g = parseConfig(configBytes(stored));
    const auto bytes = serializeConfig(g);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), configBytes(stored));
  }
}

TEST_F(ConfigFile, TheAssignmentReachesTheButtons) {
  // Stored 7 gives logical button 1 the F key; stored 8 leaves button 2
  // without any.
  writeConfig(configBytes({1, 0, 1, 1, 0, 7, 8, 2, 3}));
  readConfigFile();
  hl::setKey(plat::kScanF, true);
  // X is raw button 2, which this file assigns to no logical button, so holding it must leave
  // logical button 2 unpressed.
  hl::setKey(plat::kScanX, true);
  sampleInput(deviceFrameInput());
  EXPECT_EQ(inputState().pressLogical[0], 1);
  EXPECT_EQ(inputState().pressLogical[1], 0);
  EXPECT_EQ(inputState().pressRaw[7], 1);
}

TEST_F(ConfigFile, WithoutAFileZXCVAreTheLogicalButtons) {
  readConfigFile();
  const int keys[] = {plat::kScanZ, plat::kScanX, plat::kScanC, plat::kScanV};
  for (int k = 0; k < 4; ++k) {
    resetInput();
    // Without this, keys from earlier rounds would stay held and press their logical buttons as
    // well.
    hl::releaseAllKeys();
    hl::setKey(keys[k], true);
    sampleInput(deviceFrameInput());
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(inputState().pressLogical[size_t(j)], j == k ? 1 : 0) << k << j;
  }
}

TEST_F(ConfigFile, RandomBytesGiveAUsableConfiguration) {
  std::mt19937 rng(20240607);
  for (int round = 0; round < 2000; ++round) {
    // Lengths run from 0 to 47, covering empty, cut-off, complete and overlong files. The buttons
    // go unchecked below because every byte value is a legal assignment.
    std::vector<uint8_t> bytes(rng() % 48);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    const GameConfig g = parseConfig(bytes);
    ASSERT_TRUE(g.colourDepth == 16 || g.colourDepth == 32);
    ASSERT_LE(g.waitVsync, 1);
    ASSERT_LE(g.windowed, 1);
    ASSERT_LE(g.pageFlip, 1);
    ASSERT_LE(g.divideImages, 1);
  }
}

}  // namespace
