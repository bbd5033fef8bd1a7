// The fixtures that start a fresh program for each test: the game's state
// back to its start, a fresh headless platform, and the settings and ranking
// files in a scratch folder of the test's own, so that tests never see each
// other's files, the build folder's or the player's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "game/ranking.h"
#include "objects/object_state.h"
#include "objects/text_objects.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "tests/support/scratch.h"
#include "tools/sim/sim_runner.h"

namespace test_support {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    plat::headless::reset();
    sysdata_ = temp_.path() / "sysdata";
    setSysdataFolder(sysdata_.c_str());
    setRankingOnDisk(true);
  }
  void TearDown() override {
    setSysdataFolder("sysdata");
    setRankingOnDisk(true);
  }

  // The sysdata folder of this test; it does not exist until written.
  const std::filesystem::path& sysdata() const { return sysdata_; }

  // After startUp(): one whole frame of the program holding buttons
  // (sim::kUp ... sim::kButton4); false when the loop ended.
  bool frame(uint32_t buttons = 0) {
    sim::holdScriptButtons(buttons);
    return runFrame();
  }
  // Buttons down for a frame, then up for one.
  void press(uint32_t buttons) {
    ASSERT_TRUE(frame(buttons));
    ASSERT_TRUE(frame());
  }
  // Straight to the ranking screen, shown and waiting for a button.
  void openRanking() {
    setScene(SceneCode::kRanking);
    setPhase(0);
    // Changed outside a scene step, the scene runs its first phase twice.
    ASSERT_TRUE(frame());
    ASSERT_TRUE(frame());
  }

  Scratch temp_;
  std::filesystem::path sysdata_;
};

// One play of the game scene frame by frame, starting as the title's start
// entry leaves things; the ranking stays in memory.
class PlayTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    sim::beginPlay(sim::SimOptions{});  // as the headless runner plays: the ranking in memory
    setSysdataFolder(sysdata_.c_str());
  }

  // One frame holding buttons (sim::kUp ... sim::kButton4).
  void step(uint32_t buttons = 0) {
    sim::holdScriptButtons(buttons);
    runFrameSteps();
    plat::present();
  }

  // Steps until the game scene has ended (the save); returns frames run.
  int runToEnd(uint32_t buttons = 0) {
    int frames = 0;
    while (sceneState().SceneId == SceneCode::kGame && frames < 20000) {
      step(buttons);
      ++frames;
    }
    return frames;
  }
};

// Every text the screen shows now, in slot order.
inline std::vector<std::string> textsShown() {
  std::vector<std::string> all;
  for (const TextObject& t : objectState().TextPool) {
    if (!t.active || !t.visible) continue;
    all.emplace_back(t.textKind == TextKind::kReferenced ? t.textRef : t.textBuf.data());
  }
  return all;
}

inline bool showing(const std::string& text) {
  const auto all = textsShown();
  return std::find(all.begin(), all.end(), text) != all.end();
}

inline bool showingPart(const std::string& part) {
  const auto all = textsShown();
  return std::any_of(all.begin(), all.end(),
                     [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// What the screen shows, for a failure's message.
inline std::string screenDump() {
  std::string s;
  for (const std::string& t : textsShown()) s += "[" + t + "] ";
  return s;
}

}  // namespace test_support
