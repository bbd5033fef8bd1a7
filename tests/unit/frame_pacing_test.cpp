// Start-up, the frame loop's exits, the 16/17/17 ms pacing and the frame-rate
// measurement, all on the headless platform's virtual clock: time moves only
// inside waits (1 ms per busy-wait poll) or by advanceClock, which stands in
// for the time a frame's logic takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "app/frame_loop.h"
#include "app/frame_pacing.h"
#include "files/game_config.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "objects/draw_list.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace hl = plat::headless;
using unit_support::ProgramTest;

int32_t slotFor(int frame) { return frame % 3 == 0 ? 16 : 17; }

using FramePacing = ProgramTest;

TEST_F(FramePacing, SlotsRunSixteenSeventeenSeventeenWhateverTheLogicTook) {
  // The wait fills each slot up to its end, so logic of 0 ... 6 ms changes
  // nothing: 60 frames still take exactly one second.
  for (int frame = 0; frame < 60; ++frame) {
    const int32_t before = lastFrameTime;
    hl::advanceClock(frame % 7);
    ASSERT_EQ(presentAndPace(), 0);
    EXPECT_EQ(lastFrameTime - before, slotFor(frame)) << "frame " << frame;
    EXPECT_EQ(plat::timeMs(), lastFrameTime);
  }
  EXPECT_EQ(plat::timeMs(), 1000);
  EXPECT_EQ(frameCount, 60);
  EXPECT_EQ(hl::presentCount(), 60);
}

TEST_F(FramePacing, ASlowFrameIsNotMadeUpLater) {
  hl::advanceClock(40);  // frame 0's logic overruns its 16 ms
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_EQ(lastFrameTime, 40);
  // Frame 1 gets its own full slot from there; nothing is caught up.
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_EQ(lastFrameTime, 40 + 17);
}

TEST_F(FramePacing, FrameRateIsMeasuredEveryThirtyFramesStartingWithFrameZero) {
  measuredFps = 0.0;
  hl::advanceClock(100);  // loading before the first frame counts into frame 0
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_DOUBLE_EQ(measuredFps, 30000.0 / 100.0);

  // Frames 1 ... 29 only accumulate; frame 30 measures frames 1 ... 30:
  // ten 16 ms slots (3, 6, ... 30) and twenty 17 ms ones, 500 ms.
  for (int frame = 1; frame < 30; ++frame) {
    ASSERT_EQ(presentAndPace(), 0);
    ASSERT_DOUBLE_EQ(measuredFps, 300.0) << "frame " << frame;
  }
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_DOUBLE_EQ(measuredFps, 30000.0 / 500.0);

  // Frames 31 ... 60 each take 20 ms of logic, longer than any slot.
  for (int frame = 31; frame <= 60; ++frame) {
    hl::advanceClock(20);
    ASSERT_EQ(presentAndPace(), 0);
  }
  EXPECT_DOUBLE_EQ(measuredFps, 30000.0 / 600.0);
  EXPECT_EQ(frameTimeSum, 0);
}

TEST_F(FramePacing, VsyncSkipsTheTimerWaitAndTheDisplaysRateIsMeasured) {
  gameConfig.waitVsync = 1;
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_EQ(plat::timeMs(), 0) << "no slot may be waited for";

  // A 50 Hz display: every present of frames 1 ... 30 takes 20 ms, and the
  // loop adds nothing of its own.
  for (int frame = 1; frame <= 30; ++frame) {
    hl::advanceClock(20);
    ASSERT_EQ(presentAndPace(), 0);
  }
  EXPECT_EQ(plat::timeMs(), 600);
  EXPECT_DOUBLE_EQ(measuredFps, 50.0);
}

TEST_F(FramePacing, AnEmptyMeasurementWindowKeepsTheLastRate) {
  gameConfig.waitVsync = 1;  // nothing waits, so the clock stands still
  measuredFps = 42.0;
  frameCount = 30;
  frameTimeSum = 0;
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_DOUBLE_EQ(measuredFps, 42.0);
  EXPECT_EQ(frameTimeSum, 0);
  EXPECT_EQ(frameCount, 31);
}

TEST_F(FramePacing, ClosingTheWindowEndsThePacingAtOnce) {
  // Closed before the frame is presented: no wait at all.
  hl::closeWindow();
  EXPECT_EQ(presentAndPace(), -1);
  EXPECT_EQ(plat::timeMs(), 0) << "the slot must not be waited out";
  EXPECT_EQ(frameCount, 0);

  // Closed 5 ms into frame 0's 16 ms wait: the wait ends right there.
  SetUp();
  hl::closeWindowAt(5);
  EXPECT_EQ(presentAndPace(), -1);
  EXPECT_EQ(plat::timeMs(), 5);
  EXPECT_EQ(frameCount, 0);
  EXPECT_EQ(hl::presentCount(), 1) << "the frame was shown before the wait";
}

using FrameLoop = ProgramTest;

TEST_F(FrameLoop, StartUpPreparesTheFirstFrame) {
  // Leftovers that start-up must clear, and one it must leave alone.
  objectState().PlayerSlot.active = 1;
  objectState().BulletPool[5].active = 1;
  objectState().EffectPool[1023].active = 1;
  objectState().TextPool[2].active = 1;
  sceneState().SceneId = SceneCode::kRanking;
  sceneState().SceneFrames = 99;
  sceneState().quitRequested = gameState().paused = objectState().nowLoadingVisible = 1;
  objectState().FadeLevel = 3.0;
  nextRandom();

  ASSERT_TRUE(startUp());

  EXPECT_EQ(objectState().PlayerSlot.active, 0);
  EXPECT_EQ(objectState().BulletPool[5].active, 0);
  EXPECT_EQ(objectState().EffectPool[1023].active, 0);
  EXPECT_EQ(objectState().TextPool[2].active, 1) << "the text pool is not touched at start-up";
  EXPECT_EQ(sceneState().SceneId, SceneCode::kLogo);
  EXPECT_EQ(sceneState().SceneFrames, 0);
  EXPECT_EQ(sceneState().quitRequested, 0);
  EXPECT_EQ(gameState().paused, 0);
  EXPECT_EQ(objectState().nowLoadingVisible, 0);
  EXPECT_EQ(objectState().FadeLevel, 255.0);
  EXPECT_EQ(hl::fontSize(uiFont), 16);

  // Time is taken before the 10 ms wait, so the first frame's slot
  // swallows that wait.
  EXPECT_EQ(lastFrameTime, 0);
  EXPECT_EQ(plat::timeMs(), 10);
  EXPECT_EQ(frameCount, 0);
  EXPECT_EQ(frameTimeSum, 0);

  EXPECT_EQ(randomDrawCount(), 0);
  const uint32_t first = nextRandom();
  seedRandom(777777);
  EXPECT_EQ(nextRandom(), first);
}

TEST_F(FrameLoop, SixtyFramesOfTheRealLoopTakeOneSecond) {
  ASSERT_TRUE(startUp());
  for (int frame = 0; frame < 60; ++frame) ASSERT_TRUE(runFrame()) << "frame " << frame;
  EXPECT_EQ(plat::timeMs(), 1000);
  EXPECT_EQ(frameCount, 60);
  EXPECT_EQ(hl::presentCount(), 60);
}

TEST_F(FrameLoop, VsyncFromTheSettingsFileReachesThePacing) {
  std::vector<uint8_t> config;
  unit_support::putLe32(config, 0, 1);   // 32-bit colour
  unit_support::putLe32(config, 4, 1);   // wait for the vertical blank
  unit_support::putLe32(config, 32, 3);  // fills the file to its 36 bytes
  unit_support::writeBytes(sysdata() / "config.hsd", config);

  ASSERT_TRUE(startUp());
  const int32_t started = plat::timeMs();
  for (int frame = 0; frame < 5; ++frame) ASSERT_TRUE(runFrame());
  EXPECT_EQ(plat::timeMs(), started);
}

struct LoopExit {
  const char* name;
  void (*cause)();
  int framesStillRun;  // complete frames between the cause and the end
};

TEST_F(FrameLoop, EachExitEndsTheLoopAtTheTopOfAFrame) {
  const LoopExit exits[] = {
      // Escape is seen by the input sample; the loop ends at the next frame.
      {"escape", [] { hl::setKey(plat::kScanEscape, true); }, 1},
      {"quit entry", [] { sceneState().quitRequested = 1; }, 0},
      {"window closed", [] { hl::closeWindow(); }, 0},
  };
  for (const LoopExit& e : exits) {
    SCOPED_TRACE(e.name);
    SetUp();
    ASSERT_TRUE(startUp());
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(runFrame());
    e.cause();
    for (int frame = 0; frame < e.framesStillRun; ++frame) ASSERT_TRUE(runFrame());

    const int presents = hl::presentCount();
    const int32_t sceneFrames = sceneState().SceneFrames;
    const int32_t time = plat::timeMs();
    EXPECT_FALSE(runFrame());
    // Nothing of the stopped frame runs: no scene step, no present, no wait.
    EXPECT_EQ(hl::presentCount(), presents);
    EXPECT_EQ(sceneState().SceneFrames, sceneFrames);
    EXPECT_EQ(plat::timeMs(), time);
  }
}

TEST_F(FrameLoop, ClosingWaitLastsASecondUnlessTheWindowIsClosed) {
  ASSERT_TRUE(startUp());
  const int32_t before = plat::timeMs();
  shutDown();
  EXPECT_EQ(plat::timeMs(), before + 1000);

  // Closed during a frame's wait: the loop ends, and so does the closing
  // wait, at once.
  SetUp();
  ASSERT_TRUE(startUp());
  ASSERT_TRUE(runFrame());
  hl::closeWindowAt(plat::timeMs() + 3);
  EXPECT_FALSE(runFrame());
  const int32_t closedAt = plat::timeMs();
  EXPECT_EQ(closedAt, 16 + 3);
  shutDown();
  EXPECT_EQ(plat::timeMs(), closedAt);
}

TEST_F(FrameLoop, WholeProgramEndsOnEscape) {
  hl::setKey(plat::kScanEscape, true);
  EXPECT_EQ(runProgram(), 0);
  // Frame 0 runs and samples Escape; frame 1 stops at its top. Frame 0's
  // 16 ms slot covers the 10 ms start-up wait, then comes the closing second.
  EXPECT_EQ(hl::presentCount(), 1);
  EXPECT_EQ(plat::timeMs(), 16 + 1000);
}

TEST_F(FrameLoop, WholeProgramWithTheWindowClosedFromTheStartNeverWaits) {
  hl::closeWindow();
  EXPECT_EQ(runProgram(), 0);
  EXPECT_EQ(hl::presentCount(), 0);
  EXPECT_EQ(plat::timeMs(), 0);
}

TEST_F(FrameLoop, FailedPlatformStartEndsWithoutLoadingAnything) {
  hl::failNextInit();
  EXPECT_NE(runProgram(), 0);
  EXPECT_EQ(hl::presentCount(), 0);
  EXPECT_EQ(plat::timeMs(), 0);
  EXPECT_EQ(uiFont, plat::kInvalidHandle);
  const std::array<int32_t, 5> images{frameImage, spriteSheet, sceneSheet, playerUprightImage,
                                      bulletImage};
  for (int32_t image : images) EXPECT_EQ(image, plat::kInvalidHandle);
  const std::array<int32_t, 4> sounds{moveSound, confirmSound, startSound, hitSound};
  for (int32_t sound : sounds) EXPECT_EQ(sound, plat::kInvalidHandle);
}

// The wait sleeps through most of each slot, once, to an absolute moment
// just before its end, and spins only the last stretch. Whatever the system
// oversleeps by (scripted here on the virtual clock), a slot never ends
// early, ends at most a millisecond or two late when a sleep overshoots its
// end, and the next slots make that up: the schedule of slot ends never
// drifts. The spin is a poll or two (a millisecond each on this clock).
TEST_F(FramePacing, SleepingWaitKeepsTheScheduleWhateverTheOversleep) {
  struct Case {
    const char* what;
    std::vector<int32_t> oversleepUs;
    int worstLateMs;  // how late a slot may end, at most
  };
  const Case cases[] = {
      {"exact sleeps", {0}, 0},
      {"a usual desktop", {60}, 0},
      {"a loaded machine", {950}, 0},
      {"a coarse timer", {2500}, 0},
      {"a very coarse timer", {5000}, 0},
      {"jitter, the worst first", {2000, 100, 600, 50}, 2},
      {"jitter under a millisecond", {700, 1200, 300, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    hl::scriptOversleep(c.oversleepUs);
    int32_t expected = 0;
    for (int frame = 0; frame < 600; ++frame) {
      const int pollsBefore = hl::spinPollCount();
      const int sleepsBefore = hl::sleepCount();
      hl::advanceClock(frame % 6);  // 0 ... 5 ms of logic
      ASSERT_EQ(presentAndPace(), 0);
      expected += slotFor(frame);
      const int32_t late = lastFrameTime - expected;
      ASSERT_GE(late, 0) << "frame " << frame << " ended early";
      // Frame 0's sleep knows nothing of the system yet.
      ASSERT_LE(late, frame == 0 ? 5 : c.worstLateMs) << "frame " << frame;
      ASSERT_EQ(plat::timeMs(), lastFrameTime) << "frame " << frame;
      ASSERT_EQ(hl::sleepCount() - sleepsBefore, 1) << "frame " << frame << ": one sleep a slot";
      // Once the oversleep is known (a few slots), the spin is a poll or two.
      if (frame >= 20) {
        ASSERT_LE(hl::spinPollCount() - pollsBefore, 2) << "frame " << frame;
      }
    }
    // Frame 599's sleep takes the last scripted oversleep (599 % 4 == 3).
    EXPECT_EQ(lastFrameTime, 10000);
  }
}

// A slot that ended late is made up by the next ones while it is late by at
// most a slot: sixty frames still take one second. Later than that (a file
// loaded, a long stall) nothing is caught up: the schedule starts again from
// the late frame, as the design's wait does.
TEST_F(FramePacing, ALateSlotIsMadeUpAndAStallIsNot) {
  struct Case {
    const char* what;
    int32_t logicMs;      // frame 10's logic
    int32_t oversleepUs;  // frame 20's sleep oversleeps by this
    int32_t shiftMs;      // how far the schedule moves for good
  };
  const Case cases[] = {
      {"on time", 0, 0, 0},
      {"logic 4 ms past its slot", 21, 0, 0},
      {"logic a whole slot past it", 33, 0, 0},
      {"logic past it by more than a slot", 40, 0, 40 - 17},
      {"a sleep preempted for 10 ms", 0, 10000, 0},
      {"a sleep preempted for 30 ms", 0, 30000, 30 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    std::vector<int32_t> oversleeps(16, 0);
    int32_t expected = 0;
    for (int frame = 0; frame < 120; ++frame) {
      if (frame == 10) hl::advanceClock(c.logicMs);
      // The sleep of frame 20 is the 21st: script it alone.
      oversleeps.assign(16, frame == 20 ? c.oversleepUs : 0);
      hl::scriptOversleep(oversleeps);
      ASSERT_EQ(presentAndPace(), 0);
      expected += slotFor(frame);
    }
    EXPECT_EQ(lastFrameTime, expected + c.shiftMs);
    // The next 60 frames take exactly one second again.
    const int32_t before = lastFrameTime;
    for (int frame = 0; frame < 60; ++frame) ASSERT_EQ(presentAndPace(), 0);
    EXPECT_EQ(lastFrameTime - before, 1000);
  }
}

// One sleep that wakes a whole frame late (another program held the
// processor) must not make the wait spin through the slots after it: the
// usual oversleep is the least of the last ones, and the spin stays a
// bounded stretch however the oversleeps go.
TEST_F(FramePacing, OneLongPreemptionNeverTurnsTheWaitIntoASpin) {
  std::vector<int32_t> oversleeps(16, 60);
  oversleeps[3] = 40000;  // every sixteenth sleep comes back 40 ms late
  hl::scriptOversleep(oversleeps);
  int spunFrames = 0;
  for (int frame = 0; frame < 600; ++frame) {
    const int pollsBefore = hl::spinPollCount();
    const int sleepsBefore = hl::sleepCount();
    ASSERT_EQ(presentAndPace(), 0);
    EXPECT_EQ(hl::sleepCount() - sleepsBefore, 1) << "frame " << frame << " did not sleep";
    EXPECT_LE(hl::spinPollCount() - pollsBefore, 1) << "frame " << frame;
    spunFrames += hl::spinPollCount() - pollsBefore > 0 ? 1 : 0;
    EXPECT_LE(wakeLeadUs(), 60 + kSpinMarginUs) << "frame " << frame;
  }
  EXPECT_GT(spunFrames, 0);
}

// A frame whose logic fills its whole slot leaves nothing to sleep.
TEST_F(FramePacing, NoSleepWhenTheLogicTookTheWholeSlot) {
  hl::advanceClock(16);
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_EQ(lastFrameTime, 16);
  hl::advanceClock(16);  // 1 ms left of 17: spun, not slept
  ASSERT_EQ(presentAndPace(), 0);
  EXPECT_EQ(lastFrameTime, 33);
  EXPECT_EQ(hl::sleepCount(), 0);
}

}  // namespace
