// The game on the SDL platform (dummy video driver) with a virtual game pad
// carrying all the input: the pad pulled out and plugged back in during a
// play, and no audio device. Whole plays through the title; the results must
// be those of the headless runner given the same input.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "input/buttons.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"
#include "scenes/scene_state.h"
#include "tests/reliability/play_script.h"
#include "tests/support/scratch.h"
#include "tools/sim/input_script.h"

namespace reliability {

using namespace test_support;
namespace {

constexpr uint32_t kSeed = 99;

struct Outcome {
  int plays = 0;
  int32_t lastScore = -1;
  std::vector<int32_t> ranking;
};

// What the headless runner's boot mode makes of the script.
Outcome headlessOutcome(const std::string& scriptFile, int64_t frames) {
  const std::string command =
      std::string(NEROKA_SIM) + " --boot " + scriptFile + " --frames " + std::to_string(frames);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string json;
  char buf[512];
  while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr) json += buf;
  if (pipe != nullptr) ::pclose(pipe);
  Outcome out;
  std::smatch m;
  if (std::regex_search(json, m, std::regex(R"("score":(-?\d+))"))) out.lastScore = std::stoi(m[1]);
  if (std::regex_search(json, m, std::regex(R"("ranking":\[([-\d,]*)\])"))) {
    const std::string list = m[1];
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      out.ranking.push_back(std::stoi(list.substr(at, end - at)));
      at = end + 1;
    }
  }
  return out;
}

// A controller as SDL's virtual joystick presents it, plugged in on attach().
class VirtualPad {
 public:
  bool attach() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "reliability pad";
    index_ = SDL_JoystickAttachVirtualEx(&desc);
    if (index_ < 0) return false;
    joystick_ = SDL_JoystickOpen(index_);
    return joystick_ != nullptr;
  }
  void detach() {
    if (joystick_ != nullptr) SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    SDL_JoystickDetachVirtual(index_);
  }
  bool attached() const { return joystick_ != nullptr; }
  // Script buttons onto the controller: directions on the d-pad, 1 ... 4 on A B X Y.
  void hold(uint32_t b) {
    if (joystick_ == nullptr) return;
    const std::pair<uint32_t, SDL_GameControllerButton> kMap[] = {
        {sim::kUp, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {sim::kRight, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {sim::kDown, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {sim::kLeft, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {sim::kButton1, SDL_CONTROLLER_BUTTON_A},
        {sim::kButton2, SDL_CONTROLLER_BUTTON_B},
        {sim::kButton3, SDL_CONTROLLER_BUTTON_X},
        {sim::kButton4, SDL_CONTROLLER_BUTTON_Y},
    };
    for (const auto& [bit, button] : kMap) {
      SDL_JoystickSetVirtualButton(joystick_, button, (b & bit) != 0 ? SDL_PRESSED : SDL_RELEASED);
    }
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

struct DeviceCase {
  const char* name;
  const char* audioDriver;  // "dummy", or one no machine has
  bool replug;              // pulled out during play 1, plugged in 500 frames later
  int plays;                // the second play is started and steered by the pad plugged back
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.name; }

const DeviceCase kDeviceCases[] = {
    {"pad_plugged_in_throughout", "dummy", false, 1},
    {"pad_pulled_out_and_plugged_back", "dummy", true, 2},
    {"no_audio_device", "no-such-audio-device", false, 1},
};

class DevicesTest : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DevicesTest, PlaysComeOutAsWithTheSameInputHeadless) {
  const DeviceCase& c = GetParam();
  std::vector<int64_t> idleStarts;
  const std::string text = playScript(kSeed, c.plays, &idleStarts);
  sim::InputScript script;
  std::string error;
  ASSERT_TRUE(sim::parseInputScript(text, script, error)) << error;

  const Scratch scratch;
  const std::string scriptFile = (scratch.path() / "plays.txt").string();
  std::FILE* f = std::fopen(scriptFile.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(text.c_str(), f);
  std::fclose(f);
  const Outcome expected = headlessOutcome(scriptFile, script.totalFrames);
  ASSERT_EQ(expected.ranking.size(), 10u) << "the headless runner did not answer";

  // The frame loop paces itself by the clock unless presents wait for the
  // display: on the dummy driver they do not wait, so the test runs flat out.
  const std::string sysdata = (scratch.path() / "sysdata").string();
  GameConfig config;
  config.waitVsync = 1;
  const auto configBytes = serializeConfig(config);
  ASSERT_TRUE(plat::writeFileAtomic((sysdata + "/config.hsd").c_str(), configBytes));

  ::setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
  // The dummy driver's window never has focus, and SDL drops pad input for
  // programs without focus. (An environment variable: SDL_Quit forgets hints.)
  ::setenv(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1", 1);
  resetProgramState();
  setSysdataFolder(sysdata.c_str());
  setRankingOnDisk(true);
  ASSERT_TRUE(startUp());
  struct ShutDown {
    ~ShutDown() {
      closeDown();  // also when an assertion leaves early: the next case starts afresh
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
  } shutDown;
  VirtualPad pad;
  ASSERT_TRUE(pad.attach()) << SDL_GetError();

  Outcome got;
  SceneCode scene = sceneState().SceneId;
  int padsSeenAfterReplug = -1;
  sim::ScriptCursor cursor(script);
  for (int64_t frame = 0; frame < script.totalFrames; ++frame) {
    if (c.replug && frame == idleStarts[0] + 100) pad.detach();
    if (c.replug && frame == idleStarts[0] + 600) {
      ASSERT_EQ(sceneState().SceneId, SceneCode::kGame)
          << "the pad must come and go during the play";
      ASSERT_TRUE(pad.attach()) << SDL_GetError();
    }
    pad.hold(cursor.next());
    ASSERT_TRUE(runFrame()) << "the program ended at frame " << frame << " in scene "
                            << int(sceneState().SceneId)
                            << (sceneState().quitRequested ? ", quit chosen" : "")
                            << (escapeHeld() ? ", escape" : "");
    if (c.replug && frame == idleStarts[0] + 101) {
      EXPECT_EQ(plat::sdl::openPadCount(), 0) << "the pad was seen going";
    }
    if (c.replug && frame == idleStarts[0] + 601) padsSeenAfterReplug = plat::sdl::openPadCount();
    if (scene == SceneCode::kGame && sceneState().SceneId == SceneCode::kTitle) {
      ++got.plays;
      got.lastScore = gameState().score;
    }
    scene = sceneState().SceneId;
  }
  for (int i = 0; i < kRankPlaces; ++i) got.ranking.push_back(rankEntries[size_t(i)].score);
  pad.detach();

  if (c.replug) {
    EXPECT_EQ(padsSeenAfterReplug, 1) << "the pad was seen coming back";
  }
  EXPECT_EQ(got.plays, c.plays);
  EXPECT_EQ(got.lastScore, expected.lastScore);
  EXPECT_EQ(got.ranking, expected.ranking);
}

INSTANTIATE_TEST_SUITE_P(Devices, DevicesTest, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace reliability
