// The program from start-up, driven by real key presses on the headless
// platform: whole frames with chosen keys down, and what they drew.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"
#include "tests/support/program.h"

namespace test_support {

class KeyDrivenTest : public ProgramTest {
 public:
  static constexpr int kBound = 20000;  // frames any wait takes, with room to spare

  void SetUp() override {
    ProgramTest::SetUp();
    // A test may start the program again (a case of a table): each start
    // finds no files but its own.
    std::filesystem::remove_all(sysdata());
    plat::headless::setWallClock(1700000000);
    beforeStartUp();
    ASSERT_TRUE(startUp());
  }
  // What a test puts in place before the program starts (its files).
  virtual void beforeStartUp() {}

  // One frame of the program with exactly these keys (and pad bits) down.
  void keys(std::initializer_list<int> down, int pad = 0) {
    plat::headless::releaseAllKeys();
    for (int k : down) plat::headless::setKey(k, true);
    plat::headless::setPad(pad);
    ASSERT_TRUE(runFrame());
    plat::headless::releaseAllKeys();
    plat::headless::setPad(0);
  }
  // A key down for a frame, then up for one.
  void tap(int key) {
    keys({key});
    keys({});
  }
  void tapPad(int bits) {
    keys({}, bits);
    keys({});
  }
  void idle(int frames) {
    for (int i = 0; i < frames; ++i) keys({});
  }
  bool onTitleMenu() {
    return sceneState().SceneId == SceneCode::kTitle &&
           currentPhase<TitlePhase>() == TitlePhase::kMenu;
  }
  // From start-up (or anywhere the title comes back) to the title's menu.
  void toTitleMenu() {
    if (sceneState().SceneId == SceneCode::kLogo) tap(plat::kScanZ);
    for (int i = 0; i < kBound && !onTitleMenu(); ++i) keys({});
    ASSERT_TRUE(onTitleMenu());
  }

  std::vector<std::string> strings() {
    std::vector<std::string> out;
    for (const plat::headless::DrawCall& c : plat::headless::drawCalls()) {
      if (c.op == plat::headless::DrawOp::String) out.emplace_back(c.text.data());
    }
    return out;
  }
  bool drawn(const std::string& s) {
    const auto all = strings();
    return std::find(all.begin(), all.end(), s) != all.end();
  }
  bool drawnPart(const std::string& s) {
    const auto all = strings();
    return std::any_of(all.begin(), all.end(),
                       [&](const std::string& t) { return t.find(s) != std::string::npos; });
  }

  static std::vector<uint8_t> bytesOf(const std::filesystem::path& p) {
    return std::filesystem::exists(p) ? readBytes(p) : std::vector<uint8_t>{};
  }
  static std::string textOf(const std::filesystem::path& p) {
    const std::vector<uint8_t> b = bytesOf(p);
    return std::string(b.begin(), b.end());
  }
};

}  // namespace test_support
