// Keyboard scan codes and pad 1 on a virtual game controller.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <map>

#include "tests/sdl/sdl_test_support.h"

namespace sdltest {
namespace {

// Keyboard and pad input is followed from SDL to the codes and bits the game reads. The
// translation functions are tested directly on arrays, with no platform running. The event and pad
// tests go the whole way: they push an event or set the virtual pad's state, let processMessages
// take it in, and then read. The pump in between matters, because it is what carries a change to
// the next read.
struct KeyCase {
  SDL_Scancode sdl;
  int game;
};
// The size must match the list. An entry left out would become {0, 0}, which fails the first test,
// since code 0 is not counted there.
constexpr std::array<KeyCase, 13> kGameKeys{{
    {SDL_SCANCODE_ESCAPE, plat::kScanEscape},
    {SDL_SCANCODE_A, plat::kScanA},
    {SDL_SCANCODE_S, plat::kScanS},
    {SDL_SCANCODE_D, plat::kScanD},
    {SDL_SCANCODE_F, plat::kScanF},
    {SDL_SCANCODE_Z, plat::kScanZ},
    {SDL_SCANCODE_X, plat::kScanX},
    {SDL_SCANCODE_C, plat::kScanC},
    {SDL_SCANCODE_V, plat::kScanV},
    {SDL_SCANCODE_UP, plat::kScanUp},
    {SDL_SCANCODE_LEFT, plat::kScanLeft},
    {SDL_SCANCODE_RIGHT, plat::kScanRight},
    {SDL_SCANCODE_DOWN, plat::kScanDown},
}};

TEST(Keys, EachGameKeyComesFromItsSdlKeyAndNoOther) {
  std::map<int, int> sourcesOfGameCode;
  for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
    // Code 0 means the game has no use for the key, so it is left out of the count.
    if (const int game = plat::sdl::gameScanCode(sdl)) ++sourcesOfGameCode[game];
  }
  for (const KeyCase& key : kGameKeys) {
    EXPECT_EQ(plat::sdl::gameScanCode(key.sdl), key.game) << SDL_GetScancodeName(key.sdl);
    // One source means no second SDL key gives the same code. A code that nothing maps to reads as
    // 0 from the map and fails too.
    EXPECT_EQ(sourcesOfGameCode[key.game], 1) << SDL_GetScancodeName(key.sdl);
  }
}

TEST(Keys, KeyboardStateTranslatesKeyByKey) {
  for (const KeyCase& key : kGameKeys) {
    std::array<uint8_t, SDL_NUM_SCANCODES> sdlState{};
    sdlState[key.sdl] = 1;
    sdlState[SDL_SCANCODE_LSHIFT] = 1;  // held along, must not disturb
    std::array<uint8_t, 256> keys;
    keys.fill(7);  // stale contents are overwritten
    plat::sdl::translateKeys(sdlState, keys);
    for (int code = 0; code < 256; ++code) {
      // 0x2A is the code left shift has to arrive under. The other 254 entries must be 0, which
      // also shows that the 7s were overwritten.
      const bool down = code == key.game || code == 0x2A;
      EXPECT_EQ(keys[size_t(code)], down ? 1 : 0)
          << SDL_GetScancodeName(key.sdl) << " code " << code;
    }
  }
}

// SDL_PushEvent queues the event without changing SDL's own keyboard state, so the tap reaches the
// platform through the queue alone. It returns 1 when the event was queued. The ASSERT needs a
// void function and leaves just this helper, not the test.
void pushKey(Uint32 type, SDL_Scancode scancode) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

using KeyEventTest = PlatformTest;

// A frame reads the keys more than once (comfort keys, a watched replay, the
// frame's sample): a tap within one frame is down for each of its reads and
// for no later frame, and one pumped before any read is not lost.
TEST_F(KeyEventTest, TapWithinOneFrameReadsAsDownForThatFrameOnly) {
  std::array<uint8_t, 256> keys{};
  pushKey(SDL_KEYDOWN, SDL_SCANCODE_Z);
  pushKey(SDL_KEYUP, SDL_SCANCODE_Z);
  ASSERT_TRUE(plat::processMessages());
  // Nothing has been read yet, so this pump must not end the tap.
  ASSERT_TRUE(plat::processMessages());  // a second pump (the pacing's) before the frame reads
  for (int read = 0; read < 3; ++read) {
    plat::readKeys(keys);
    EXPECT_EQ(keys[plat::kScanZ], 1) << "read " << read;
    // Exactly one entry is 1, so the tap presses no other key.
    EXPECT_EQ(std::count(keys.begin(), keys.end(), 1), 1);
  }
  // A pump that follows a read starts the next frame, and the tap is over.
  ASSERT_TRUE(plat::processMessages());
  plat::readKeys(keys);
  EXPECT_EQ(keys[plat::kScanZ], 0) << "the next frame";
}

// A virtual pad that SDL presents as a standard game controller.
class PadTest : public PlatformTest {
 protected:
  // Also called from within a test to plug in a new pad, so it sets both members afresh.
  void SetUp() override {
    PlatformTest::SetUp();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The counts are the sizes of SDL's controller enums, because the tests pass controller button
    // and axis values as the joystick's own indices.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(deviceIndex, 0) << SDL_GetError();
    joystick = SDL_JoystickOpen(deviceIndex);  // our handle for setting its state
    ASSERT_NE(joystick, nullptr);
    plat::processMessages();  // the platform sees it plugged in
  }
  void TearDown() override {
    // Null when SetUp failed before opening it, since TearDown runs even then, or when a test
    // closed it itself.
    if (joystick) SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(deviceIndex);
    // Lets the platform notice that the pad is gone before another test counts the open ones.
    plat::processMessages();
  }
  // State set on the virtual joystick is seen after a pump, so each reading pumps first.
  int read() {
    plat::processMessages();
    return plat::readPad1();
  }
  int deviceIndex = -1;
  SDL_Joystick* joystick = nullptr;
};

struct PadCase {
  const char* name;
  SDL_GameControllerButton button;  // SDL_CONTROLLER_BUTTON_INVALID: axis case
  SDL_GameControllerAxis axis;
  int16_t axisValue;
  int expected;
};
// The stick gives the same bits as the d-pad, and negative Y is up, as SDL has it. The values 8000
// and 20000 lie on either side of the dead zone's edge. The empty braces in the button rows stand
// for the left X axis, which stays at 0.
const PadCase kPadCases[] = {
    {"dpad_down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, {}, 0, plat::kPadDown},
    {"dpad_left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, {}, 0, plat::kPadLeft},
    {"dpad_right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {}, 0, plat::kPadRight},
    {"dpad_up", SDL_CONTROLLER_BUTTON_DPAD_UP, {}, 0, plat::kPadUp},
    {"a", SDL_CONTROLLER_BUTTON_A, {}, 0, 0x010},
    {"b", SDL_CONTROLLER_BUTTON_B, {}, 0, 0x020},
    {"x", SDL_CONTROLLER_BUTTON_X, {}, 0, 0x040},
    {"y", SDL_CONTROLLER_BUTTON_Y, {}, 0, 0x080},
    {"left_shoulder", SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {}, 0, 0x100},
    {"right_shoulder", SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {}, 0, 0x200},
    {"back", SDL_CONTROLLER_BUTTON_BACK, {}, 0, 0x400},
    {"start", SDL_CONTROLLER_BUTTON_START, {}, 0, 0x800},
    {"stick_left", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, -20000,
     plat::kPadLeft},
    {"stick_right", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, 20000,
     plat::kPadRight},
    {"stick_up", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTY, -20000, plat::kPadUp},
    {"stick_down", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTY, 20000, plat::kPadDown},
    {"stick_inside_dead_zone", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_LEFTX, 8000, 0},
    {"right_stick_ignored", SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_AXIS_RIGHTX, 30000, 0},
};
void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }
class PadMappingTest : public PadTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadMappingTest, ControlGivesItsBitAndReleaseClearsIt) {
  const PadCase& c = GetParam();
  // With exactly one pad open, the bits read below can come from no other device.
  ASSERT_EQ(plat::sdl::openPadCount(), 1);
  EXPECT_EQ(read(), 0);
  if (c.button != SDL_CONTROLLER_BUTTON_INVALID) {
    SDL_JoystickSetVirtualButton(joystick, c.button, SDL_PRESSED);
  } else {
    SDL_JoystickSetVirtualAxis(joystick, c.axis, c.axisValue);
  }
  // Compared as a whole, so a control that sets an extra bit fails as well.
  EXPECT_EQ(read(), c.expected);
  SDL_JoystickSetVirtualButton(joystick, c.button, SDL_RELEASED);
  SDL_JoystickSetVirtualAxis(joystick, c.axis, 0);
  EXPECT_EQ(read(), 0);
}

INSTANTIATE_TEST_SUITE_P(Controls, PadMappingTest, ::testing::ValuesIn(kPadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PadTest, PadPulledOutAndPluggedInWhileRunning) {
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, SDL_PRESSED);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
  // Start and A together: 0x800 | 0x010.
  EXPECT_EQ(read(), 0x810);
  SDL_JoystickClose(joystick);
  // Keeps a TearDown that comes before a new pad is opened from closing the same handle twice.
  joystick = nullptr;
  ASSERT_EQ(SDL_JoystickDetachVirtual(deviceIndex), 0);
  // Both buttons were still held when the pad went; their bits must not linger.
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(plat::sdl::openPadCount(), 0);
  SetUp();  // plugged in again
  EXPECT_EQ(plat::sdl::openPadCount(), 1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
  // B alone: the new pad must not inherit the buttons held on the old one.
  EXPECT_EQ(read(), 0x020);
}

}  // namespace
}  // namespace sdltest
