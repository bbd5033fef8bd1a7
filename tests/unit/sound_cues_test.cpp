// Sound cues: per-frame flags, each played once near the end of the frame in
// a fixed order, whoever raised them and however often.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/frame_loop.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/sound_cues.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;
using unit_support::ProgramTest;

struct CueRow {
  uint8_t* flag;
  int32_t* sound;
};

// In the order playSoundCues tests them.
const std::array<CueRow, 4> kCues{{
    {&gameState().cueMove, &moveSound},
    {&gameState().cueConfirm, &confirmSound},
    {&gameState().cueStart, &startSound},
    {&gameState().cueHit, &hitSound},
}};

std::vector<int> playedSounds() {
  std::vector<int> sounds;
  for (const hl::SoundPlay& p : hl::soundPlays()) {
    EXPECT_EQ(p.mode, plat::kPlayOnce);
    sounds.push_back(p.sound);
  }
  return sounds;
}

class SoundCues : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    loadSounds();
    for (const CueRow& c : kCues) ASSERT_TRUE(hl::soundValid(*c.sound));
  }
};

TEST_F(SoundCues, EveryRaisedCueSoundsOnceInTableOrder) {
  for (int mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE(mask);
    clearSoundCues();
    hl::clearSoundPlays();
    std::vector<int> expected;
    // Raised back to front and twice over: neither the order nor the
    // count of raising may show.
    for (int i = 3; i >= 0; --i) {
      if (mask & (1 << i)) *kCues[size_t(i)].flag = 1;
    }
    for (int i = 0; i < 4; ++i) {
      if (mask & (1 << i)) {
        *kCues[size_t(i)].flag = 1;
        expected.push_back(*kCues[size_t(i)].sound);
      }
    }
    playSoundCues(raisedSoundCues());
    EXPECT_EQ(playedSounds(), expected);
  }
}

TEST_F(SoundCues, OnlyTheNextClearLowersTheFlags) {
  for (const CueRow& c : kCues) *c.flag = 1;
  playSoundCues(raisedSoundCues());
  for (const CueRow& c : kCues) EXPECT_EQ(*c.flag, 1) << "playing does not clear";
  clearSoundCues();
  for (const CueRow& c : kCues) EXPECT_EQ(*c.flag, 0);
  hl::clearSoundPlays();
  playSoundCues(raisedSoundCues());
  EXPECT_TRUE(hl::soundPlays().empty());
}

TEST_F(SoundCues, AFlagLeftFromTheLastFrameIsNotPlayedAgain) {
  ASSERT_TRUE(startUp());
  ASSERT_TRUE(runFrame());
  for (const CueRow& c : kCues) *c.flag = 1;
  hl::clearSoundPlays();
  ASSERT_TRUE(runFrame());  // the logo scene raises nothing of its own
  EXPECT_TRUE(hl::soundPlays().empty());
}

TEST_F(SoundCues, TheMenuCuesSoundInTheFrameThatRaisedThem) {
  ASSERT_TRUE(startUp());
  // Skip the logo and wait for the title menu.
  int frames = 0;
  hl::setKey(plat::kScanZ, true);
  while (!(sceneState().SceneId == SceneCode::kTitle &&
           currentPhase<TitlePhase>() == TitlePhase::kMenu) &&
         frames < 300) {
    ASSERT_TRUE(runFrame());
    hl::setKey(plat::kScanZ, false);
    ++frames;
  }
  ASSERT_EQ(currentPhase<TitlePhase>(), TitlePhase::kMenu) << "the title menu never appeared";
  hl::clearSoundPlays();

  // Down moves the cursor to the ranking entry; holding down does not move
  // it again; button 1 then takes the entry.
  hl::setKey(plat::kScanDown, true);
  ASSERT_TRUE(runFrame());
  const int moved = hl::presentCount() - 1;
  ASSERT_TRUE(runFrame());
  hl::setKey(plat::kScanDown, false);
  hl::setKey(plat::kScanZ, true);
  ASSERT_TRUE(runFrame());
  const int chosen = hl::presentCount() - 1;

  const auto plays = hl::soundPlays();
  ASSERT_EQ(plays.size(), 2U);
  EXPECT_EQ(plays[0].sound, moveSound);
  EXPECT_EQ(plays[0].frame, moved) << "played before that frame was presented";
  EXPECT_EQ(plays[1].sound, confirmSound);
  EXPECT_EQ(plays[1].frame, chosen);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
}

}  // namespace
