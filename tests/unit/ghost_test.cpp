// The ghost of the player's best: with ghost=on, the best play kept with the
// ranking runs beside a play as a faint pale spirit. The player's play is the
// same to the byte with and without it (its state every frame, its picture
// but for the ghost, its replay), the ghost's spirit is drawn exactly where
// the kept play has its spirit at the same moment of play, and a watched
// replay or the title's demo has no ghost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/ghost.h"
#include "app/play_session.h"
#include "app/replay_watch.h"
#include "files/options_file.h"
#include "files/replay_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "objects/geometry.h"
#include "objects/object_state.h"
#include "objects/renderer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrameBound = 20000;  // far past any play's end
constexpr uint32_t kWhite = 0xFFFFFF;

using Buttons = uint32_t (*)(int64_t);

// The best play: round the field, fast now and then, with two pauses of its
// own (which the ghost passes over).
uint32_t bestButtons(int64_t f) {
  if (f == 1500 || f == 1590 || f == 2600 || f == 2601 || f == 2900) return sim::kButton4;
  constexpr uint32_t kDirs[] = {
      sim::kUp | sim::kLeft,  sim::kRight, sim::kDown | sim::kRight, sim::kLeft, sim::kUp,
      sim::kDown | sim::kLeft};
  const uint32_t d = kDirs[(f / 47) % 6];
  return (f / 131) % 2 == 0 ? d : d | sim::kButton1;
}

// The play beside it: other paths, and a pause of the player's (which holds
// the ghost).
uint32_t liveButtons(int64_t f) {
  if (f == 1200 || f == 1400) return sim::kButton4;
  constexpr uint32_t kDirs[] = {sim::kRight, sim::kDown, sim::kLeft | sim::kUp,
                                sim::kRight | sim::kUp};
  const uint32_t d = kDirs[(f / 61) % 4];
  return (f / 200) % 3 == 0 ? d | sim::kButton1 : d;
}

// Every file under a folder with its bytes.
std::vector<std::pair<std::string, std::vector<uint8_t>>> filesUnder(const fs::path& folder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
  if (!fs::exists(folder)) return all;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) all.emplace_back(e.path().string(), unit_support::readBytes(e.path()));
  }
  std::sort(all.begin(), all.end());
  return all;
}

std::vector<int32_t> scores() {
  std::vector<int32_t> all;
  for (const RankEntry& e : rankEntries) all.push_back(e.score);
  return all;
}

uint64_t mix(uint64_t h, uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    h ^= (v >> (8 * i)) & 0xFFU;
    h *= 0x100000001b3ULL;
  }
  return h;
}

uint64_t bitsOf(double d) {
  uint64_t u = 0;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

// Every draw call of the frame but tinted ones, as one number.
uint64_t hashUntinted(std::span<const plat::headless::DrawCall> calls) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto& c : calls) {
    if (c.tint != kWhite) continue;
    for (int64_t v :
         {int64_t(c.op), int64_t(c.x), int64_t(c.y), int64_t(c.x2), int64_t(c.y2), int64_t(c.image),
          int64_t(c.blend), int64_t(c.blendValue), int64_t(c.filter), int64_t(c.clip.x1),
          int64_t(c.clip.y1), int64_t(c.clip.x2), int64_t(c.clip.y2), int64_t(c.transparent),
          int64_t(c.flipped), int64_t(c.colour)}) {
      h = mix(h, uint64_t(v));
    }
    h = mix(h, bitsOf(c.scale));
    h = mix(h, bitsOf(c.angle));
    for (char ch : c.text) h = mix(h, uint64_t(uint8_t(ch)));
  }
  return h;
}

struct GhostDraw {
  bool drawn = false;
  int x = 0, y = 0;
  int tinted = 0;  // tinted calls this frame
  plat::headless::DrawCall call{};
  // The outline's draws: how many, and how far each lies from the last
  // (the pale spirit), in pixels summed over both axes.
  int outline = 0, outlineSpread = 0;
  std::vector<std::pair<int, int>> outlineAt;
};

// What a play beside (or without) the ghost gave, frame by frame.
struct LiveRun {
  std::vector<uint64_t> digests;  // the player's play's state after each frame
  std::vector<uint64_t> pictures;
  std::vector<int32_t> sceneFrames;  // the player's frames of play so far
  std::vector<GhostDraw> ghost;
  std::vector<uint8_t> replay;
  bool began = false;
  int32_t score = 0;
};

// Where the kept play has its spirit, by frames of play.
struct Spirit {
  bool shown = false;
  double x = 0.0, y = 0.0;
};

class GhostTest : public unit_support::ProgramTest {
 protected:
  // Plays `buttons` to its end with the ranking on disk: its replay is kept.
  int32_t keepPlay(Buttons buttons) {
    sim::SimOptions options;
    options.sysdata = sysdata().c_str();
    sim::beginPlay(options);
    for (int f = 0; f < kFrameBound && sceneState().SceneId == SceneCode::kGame; ++f) {
      sim::holdScriptButtons(buttons(f));
      runFrameSteps();
      plat::present();
    }
    EXPECT_NE(sceneState().SceneId, SceneCode::kGame) << "the kept play did not end";
    return rankEntries[0].score;
  }

  void setGhostOption(const char* line) {
    const fs::path options = sysdata() / "options.txt";
    if (line == nullptr) {
      fs::remove(options);
    } else {
      unit_support::writeBytes(options, std::vector<uint8_t>(line, line + std::strlen(line)));
    }
  }

  // A play of `buttons` from the title's start entry, as the program runs it
  // (the ghost begun where the title leaves a play), with the settings file
  // as it is; the ranking stays in memory so each run sees the same best.
  LiveRun playBeside(Buttons buttons) {
    sim::SimOptions options;
    options.sysdata = sysdata().c_str();
    sim::beginPlay(options);
    setRankingOnDisk(false);
    plat::headless::setRecording(true);
    LiveRun run;
    run.began = beginGhost();
    for (int f = 0; f < kFrameBound && sceneState().SceneId == SceneCode::kGame; ++f) {
      sim::holdScriptButtons(buttons(f));
      runFrameSteps();
      run.digests.push_back(playStateDigest());
      run.sceneFrames.push_back(sceneState().SceneFrames);
      const auto calls = plat::headless::drawCalls();
      run.pictures.push_back(hashUntinted(calls));
      GhostDraw g;
      for (const auto& c : calls) {
        if (c.tint == kWhite) continue;
        g.tinted += 1;
        g.drawn = true;
        g.x = c.x;
        g.y = c.y;
        g.call = c;
        if (c.tint == kGhostOutlineTint) g.outlineAt.emplace_back(c.x, c.y);
      }
      g.outline = int(g.outlineAt.size());
      for (const auto& [x, y] : g.outlineAt)
        g.outlineSpread += std::abs(x - g.x) + std::abs(y - g.y);
      run.ghost.push_back(g);
      plat::present();
    }
    EXPECT_NE(sceneState().SceneId, SceneCode::kGame) << "the play did not end";
    EXPECT_FALSE(ghostRunning()) << "the ghost outlived the play";
    run.score = gameState().score;
    run.replay = replay::writeReplay(recordingAsRecord("player1", 0));
    return run;
  }

  // The best kept replay, played alone: its spirit by frames of play.
  std::vector<Spirit> bestSpirit() {
    std::array<char, kReplayPathSize> path{};
    EXPECT_TRUE(replayPath(0, path));
    const std::vector<uint8_t> bytes = unit_support::readBytes(path.data());
    replay::Record rec;
    std::string error;
    EXPECT_TRUE(replay::readReplay(bytes, rec, error)) << error;
    auto play = std::make_unique<Play>();
    PlayScope scope(*play);
    beginPlay(rec.heldBefore);
    std::vector<Spirit> byFrame;
    for (const replay::Run& r : rec.runs) {
      for (uint32_t i = 0; i < r.frames && !playEnded(); ++i) {
        stepPlay(r.input);
        if (playEnded()) break;
        const GameObject& p = objectState().PlayerSlot;
        const auto at = size_t(sceneState().SceneFrames);
        if (byFrame.size() <= at) byFrame.resize(at + 1);
        byFrame[at] = Spirit{p.active && p.visible, p.x, p.y};
      }
    }
    EXPECT_TRUE(playEnded()) << "the kept replay did not play to its end";
    return byFrame;
  }
};

TEST_F(GhostTest, ThePlayIsTheSameToTheByteWithAndWithoutTheGhost) {
  ASSERT_GT(keepPlay(bestButtons), 0);
  setGhostOption(nullptr);  // off by default
  const LiveRun off = playBeside(liveButtons);
  setGhostOption("ghost=off\n");
  const LiveRun offToo = playBeside(liveButtons);
  setGhostOption("attract=off\nghost=on\n");
  const LiveRun on = playBeside(liveButtons);

  EXPECT_FALSE(off.began);
  EXPECT_FALSE(offToo.began);
  ASSERT_TRUE(on.began) << "no ghost with a best replay kept and ghost=on";
  int drawnOff = 0, drawnOn = 0;
  for (const GhostDraw& g : off.ghost) drawnOff += g.tinted;
  for (const GhostDraw& g : on.ghost) drawnOn += g.drawn ? 1 : 0;
  EXPECT_EQ(drawnOff, 0) << "a ghost drawn with ghost= unset";
  EXPECT_GT(drawnOn, 3000) << "the ghost was hardly drawn: the comparison proves little";

  ASSERT_EQ(on.digests.size(), off.digests.size());
  for (size_t f = 0; f < off.digests.size(); ++f) {
    ASSERT_EQ(on.digests[f], off.digests[f]) << "the play parted at frame " << f;
    ASSERT_EQ(on.pictures[f], off.pictures[f]) << "the picture parted at frame " << f;
    ASSERT_EQ(on.sceneFrames[f], off.sceneFrames[f]) << f;
  }
  EXPECT_EQ(on.replay, off.replay);
  EXPECT_EQ(offToo.replay, off.replay);
  EXPECT_EQ(on.score, off.score);
}

// A play stepped beside the player's by the frame's step, to its very end,
// keeps to its own Play: no score entered, no file written, no tune started,
// no picture or tune loaded again. What it asked for is in its events.
TEST_F(GhostTest, APlayBesideEntersNoScoreAndLoadsAndPlaysNothing) {
  sim::SimOptions options;
  options.sysdata = sysdata().c_str();
  sim::beginPlay(options);  // the ranking on disk, in sysdata()
  const std::vector<int32_t> ranking = scores();
  const auto files = filesUnder(sysdata());
  const int32_t sheet = sceneSheet, music = bgmSound;
  plat::headless::clearSoundPlays();
  auto beside = std::make_unique<Play>();
  {
    PlayScope scope(*beside);
    beginPlay(0);
    stopRecording();
  }
  std::vector<FrameEvents> events;
  for (int f = 0; f < kFrameBound && (events.empty() || !events.back().playOver); ++f) {
    const uint8_t input = uint8_t(f % 90 < 45 ? kBitLeft : kBitRight);
    events.push_back(stepFrame(*beside, FrameInput{input, 0}));
  }
  ASSERT_TRUE(events.back().playOver) << "the play beside did not reach its end";
  EXPECT_GT(events.size(), size_t(kPlayFrames));
  EXPECT_EQ(events.back().score, beside->game.score);
  EXPECT_EQ(scores(), ranking);
  EXPECT_TRUE(filesUnder(sysdata()) == files) << "a file was written";
  EXPECT_TRUE(plat::headless::soundPlays().empty());
  EXPECT_EQ(sceneSheet, sheet);
  EXPECT_EQ(bgmSound, music);

  // Its events acted on as the program acts on the player's frames: it loads
  // its pictures and tune, plays the tune and enters its score (the checks
  // above can fail).
  for (FrameEvents& e : events) {
    actOnFrame(e);
    playSoundCues(e.cues);
  }
  EXPECT_FALSE(plat::headless::soundPlays().empty());
  EXPECT_NE(sceneSheet, sheet);
  EXPECT_NE(scores(), ranking);
  EXPECT_FALSE(filesUnder(sysdata()) == files);
}

TEST_F(GhostTest, TheGhostIsDrawnWhereTheBestPlayHasItsSpiritFaintAndPale) {
  ASSERT_GT(keepPlay(bestButtons), 0);
  const std::vector<Spirit> expected = bestSpirit();
  setGhostOption("ghost=on\n");
  const LiveRun run = playBeside(liveButtons);
  ASSERT_TRUE(run.began);

  int compared = 0, heldFrames = 0;
  std::vector<std::pair<int, int>> places;
  for (size_t f = 0; f < run.ghost.size(); ++f) {
    const auto at = size_t(run.sceneFrames[f]);
    const Spirit want = at < expected.size() ? expected[at] : Spirit{};
    const GhostDraw& got = run.ghost[f];
    EXPECT_LE(got.tinted, 1 + kGhostOutlineDraws) << "frame " << f;
    ASSERT_EQ(got.drawn, want.shown) << "frame " << f << ", frame of play " << at;
    if (!got.drawn) continue;
    EXPECT_EQ(got.x, roundToInt(want.x) + kPlayfieldLeft) << "frame " << f;
    EXPECT_EQ(got.y, roundToInt(want.y) + kPlayfieldTop) << "frame " << f;
    EXPECT_EQ(got.call.tint, kGhostTint);
    EXPECT_EQ(got.call.blend, plat::kBlendAlpha);
    EXPECT_EQ(got.call.blendValue, kGhostAlpha);
    // Under it, the darker outline: once a pixel off each way.
    EXPECT_EQ(got.outline, kGhostOutlineDraws) << "frame " << f;
    EXPECT_EQ(got.outlineSpread, kGhostOutlineDraws) << "frame " << f;
    if (f > 0 && run.sceneFrames[f] == run.sceneFrames[f - 1]) {
      // The player's pause holds the ghost where it was.
      ++heldFrames;
      EXPECT_EQ(got.x, run.ghost[f - 1].x);
      EXPECT_EQ(got.y, run.ghost[f - 1].y);
    }
    if (places.empty() || places.back() != std::pair(got.x, got.y))
      places.emplace_back(got.x, got.y);
    ++compared;
  }
  EXPECT_GT(compared, 3000);
  EXPECT_GT(heldFrames, 100) << "the player's pause never held the ghost";
  // It moves: the best play's path, not a still picture.
  EXPECT_GT(places.size(), 500u);
}

TEST_F(GhostTest, AWatchedReplayAndTheDemoHaveNoGhost) {
  ASSERT_GT(keepPlay(bestButtons), 0);
  setGhostOption("ghost=on\n");
  std::array<char, kReplayPathSize> path{};
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo ? "the demo" : "a watched replay");
    resetProgramState();
    plat::headless::reset();
    setSysdataFolder(sysdata().c_str());
    ASSERT_TRUE(startUp());
    ASSERT_TRUE(gameOptions.ghost);
    ASSERT_TRUE(replayPath(0, path));
    ASSERT_TRUE(demo ? startDemo() : startWatching(path.data(), false));
    int frames = 0, tinted = 0;
    while (watch.on && frames < kFrameBound) {
      ASSERT_TRUE(frame());
      for (const auto& c : plat::headless::drawCalls()) tinted += c.tint != kWhite ? 1 : 0;
      EXPECT_FALSE(ghostRunning());
      ++frames;
    }
    EXPECT_FALSE(watch.on) << "the replay did not end";
    EXPECT_GT(frames, 3000);
    EXPECT_EQ(tinted, 0);
  }
}

}  // namespace
