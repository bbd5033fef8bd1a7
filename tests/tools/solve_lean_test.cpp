// The search's lean play against the game: stepped side by side from the same
// start with the same input, they catch the same bullets on the same frames,
// and the player and every bullet in flight stand at the same place, to the
// last bit, until the time is up.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/play_session.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "game/player.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "scenes/play.h"
#include "tests/tools/shipped_record.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/lean_play.h"

namespace {

// Blocks of one to twelve frames of a random direction, fast or slow, or none.
std::vector<uint8_t> randomBlocks(uint32_t seed, size_t frames) {
  std::mt19937 random(seed);
  std::vector<uint8_t> inputs;
  while (inputs.size() < frames) {
    const uint8_t in = uint8_t(random() & (kDirectionBits | kBitButton1));
    inputs.insert(inputs.end(), 1 + random() % 12, in);
  }
  return inputs;
}

uint8_t at(const std::vector<uint8_t>& inputs, size_t frame) {
  return frame < inputs.size() ? inputs[frame] : uint8_t(0);
}

struct Case {
  const char* name;
  std::vector<uint8_t> inputs;  // from the play's first frame
  size_t leanFrom;              // the frame the lean play takes over at
};

TEST(SolveLeanPlay, CatchesWhatTheGameCatchesFrameByFrame) {
  const std::vector<uint8_t> record = replay::frameInputs(shippedRecord());
  const std::vector<Case> cases{
      {"still", {}, 0},
      {"the record", record, 0},
      {"the record, from its frame 2,400", record, 2400},
      {"random blocks", randomBlocks(1, 5000), 0},
      {"other random blocks, from frame 3,000", randomBlocks(2, 5000), 3000},
  };
  auto game = std::make_unique<Play>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::beginPlay(sim::SimOptions{});
    stopRecording();
    size_t frame = 0;
    while (frame < c.leanFrom ||
           !(objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl)) {
      stepPlay(at(c.inputs, frame++));
    }
    *game = programPlay();
    const solve::LeanRules rules = solve::leanRules(*game);
    solve::LeanPlay lean = solve::leanPlay(*game);
    PlayScope scope(*game);
    int32_t caught = 0;
    while (!lean.ended) {
      const uint8_t in = at(c.inputs, frame++);
      stepPlay(in);
      solve::stepLean(rules, lean, in);
      caught = lean.hits - rules.firstCatches;
      ASSERT_EQ(lean.hits, gameState().hitCount) << "frame " << frame;
      ASSERT_EQ(lean.px, objectState().PlayerSlot.x) << "frame " << frame;
      ASSERT_EQ(lean.py, objectState().PlayerSlot.y) << "frame " << frame;
      int32_t i = 0;
      for (const GameObject& b : objectState().BulletPool) {
        if (!b.active) continue;
        ASSERT_LT(i, lean.count) << "frame " << frame;
        const solve::Shot& s = lean.shots[size_t(i++)];
        ASSERT_EQ(s.x, b.x) << "frame " << frame;
        ASSERT_EQ(s.y, b.y) << "frame " << frame;
      }
      ASSERT_EQ(i, lean.count) << "frame " << frame;
    }
    EXPECT_EQ(playerStep(), PlayerStep::kEnded);
    EXPECT_GT(caught, 0);
  }
}

}  // namespace
