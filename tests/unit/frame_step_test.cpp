// The frame's step and its events: what a play asks of the program, frame by
// frame, and that two plays stepped on threads of their own at once play as
// each does alone.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "app/play_session.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "scenes/frame_step.h"
#include "scenes/game_scene.h"
#include "scenes/play.h"

namespace {

// Steers round the field, fast now and then: a play that catches.
uint8_t wander(int f) {
  constexpr uint8_t kDirs[] = {kBitUp | kBitLeft, kBitRight, kBitDown, kBitLeft | kBitDown};
  const uint8_t fast = (f / 170) % 2 == 0 ? uint8_t(kBitButton1) : uint8_t(0);
  return uint8_t(kDirs[(f / 53) % 4] | fast);
}

struct Asked {
  int frame;
  SheetWanted sheet;
  MusicWanted music;
};

// The frames of a play that ask for anything, and its last frame's events.
struct PlayRun {
  std::vector<Asked> asked;
  int hits = 0;  // frames whose events sound a catch
  int frames = 0;
  FrameEvents last;
  uint64_t digest = 0;
};

PlayRun playToItsEnd() {
  const auto play = std::make_unique<Play>();
  PlayScope scope(*play);
  beginPlay(0);
  PlayRun run;
  for (int f = 1; f < 20000 && !playEnded(); ++f) {
    const FrameEvents e = stepPlay(wander(f));
    if (e.asks.sheet != SheetWanted::kNone || e.asks.music != MusicWanted::kNone) {
      run.asked.push_back({f, e.asks.sheet, e.asks.music});
    }
    EXPECT_EQ(e.asks.watch, WatchWanted::kNone) << f;
    EXPECT_FALSE(e.asks.fetchTopTen) << f;
    EXPECT_FALSE(e.cues.move || e.cues.confirm || e.cues.start) << f;
    EXPECT_EQ(e.playOver, playEnded()) << "only the last frame ends the play, at " << f;
    run.hits += e.cues.hit;
    run.frames = f;
    run.last = e;
  }
  run.digest = playStateDigest();
  return run;
}

TEST(FrameStep, APlayAsksForItsSheetAndTuneAndEndsWithItsScoreAndReplay) {
  const PlayRun run = playToItsEnd();
  // The set-up (the game scene's second step) swaps the sheet and loads the
  // tune; the fade-in starts it on its 260th frame.
  ASSERT_EQ(run.asked.size(), 2u);
  EXPECT_EQ(run.asked[0].frame, 2);
  EXPECT_EQ(run.asked[0].sheet, SheetWanted::kGame);
  EXPECT_EQ(run.asked[0].music, MusicWanted::kLoadGame);
  EXPECT_EQ(run.asked[1].frame, 2 + 260);
  EXPECT_EQ(run.asked[1].sheet, SheetWanted::kNone);
  EXPECT_EQ(run.asked[1].music, MusicWanted::kPlayGame);

  EXPECT_TRUE(run.last.playOver);
  EXPECT_TRUE(run.last.playRecorded) << "the recording ends with the play";
  EXPECT_GT(run.last.score, 0);
  EXPECT_EQ(run.hits, run.last.score) << "one catch a frame, each sounded";
}

TEST(FrameStep, PlaysSteppedOnThreadsAtOncePlayAsEachAlone) {
  const PlayRun alone = playToItsEnd();
  std::vector<PlayRun> runs(4);
  std::vector<std::thread> threads;
  for (PlayRun& r : runs) threads.emplace_back([&r] { r = playToItsEnd(); });
  for (std::thread& t : threads) t.join();
  for (const PlayRun& r : runs) {
    EXPECT_EQ(r.frames, alone.frames);
    EXPECT_EQ(r.last.score, alone.last.score);
    EXPECT_EQ(r.digest, alone.digest);
  }
}

}  // namespace
