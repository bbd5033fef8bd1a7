// Drives one play of the game scene frame by frame on the headless platform,
// starting as the title's start entry leaves things.
#pragma once

#include <gtest/gtest.h>

#include "app/frame_loop.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "tools/sim/sim_runner.h"

class PlayTest : public ::testing::Test {
 protected:
  void SetUp() override { sim::beginPlay(sim::SimOptions{}); }

  // One frame holding buttons (sim::kUp ... sim::kButton4).
  void step(uint32_t buttons = 0) {
    sim::holdScriptButtons(buttons);
    ASSERT_TRUE(runFrameSteps());
    plat::present();
  }

  // Steps until the game scene has ended (the save); returns frames run.
  int runToEnd(uint32_t buttons = 0) {
    int frames = 0;
    while (SceneId == SceneCode::kGame && frames < 20000) {
      step(buttons);
      ++frames;
    }
    return frames;
  }
};
