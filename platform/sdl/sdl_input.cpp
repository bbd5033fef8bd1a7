// Keyboard by the game's scan codes, and pad 1 through SDL's game
// controller API (hot plugging included).
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

// SDL scancode -> the game's PC keyboard scan code (extended keys have 0x80).
constexpr std::array<std::pair<SDL_Scancode, uint8_t>, 98> kScanCodes{{
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
}};

// A stick must lean a third of the way before it counts as a direction.
constexpr int kDeadZone = SDL_JOYSTICK_AXIS_MAX / 3;

constexpr std::array<std::pair<SDL_GameControllerButton, int>, 12> kPadButtons{{
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},
    {SDL_CONTROLLER_BUTTON_A, kPadButton1 << 0},
    {SDL_CONTROLLER_BUTTON_B, kPadButton1 << 1},
    {SDL_CONTROLLER_BUTTON_X, kPadButton1 << 2},
    {SDL_CONTROLLER_BUTTON_Y, kPadButton1 << 3},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadButton1 << 4},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadButton1 << 5},
    {SDL_CONTROLLER_BUTTON_BACK, kPadButton1 << 6},
    {SDL_CONTROLLER_BUTTON_START, kPadButton1 << 7},
}};

// Open controllers in the order they arrived; the first one is pad 1.
std::vector<SDL_GameController*> pads;

// Keys pressed since the frame's pump. A tap shorter than a frame (or two
// events in one pump) reads as down to every read until the next pump after
// a read has seen it: a frame reads the keys more than once (the comfort
// keys, a watched replay, the frame's sample) and each must see the tap.
std::array<bool, SDL_NUM_SCANCODES> pressedSinceRead{};
bool pressesRead = false;

// Typed text waiting for takeTypedText, and the input method's composition.
std::string typedText;
std::string composition;
constexpr size_t kMaxTypedBytes = 1024;  // a frame's worth is a few characters

bool isOpen(SDL_JoystickID id) {
  return std::any_of(pads.begin(), pads.end(), [id](SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
  });
}

void openPad(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex) || isOpen(SDL_JoystickGetDeviceInstanceID(deviceIndex)))
    return;
  if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) pads.push_back(pad);
}

void closePad(SDL_JoystickID id) {
  const auto gone = std::find_if(pads.begin(), pads.end(), [id](SDL_GameController* pad) {
    return SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad)) == id;
  });
  if (gone == pads.end()) return;
  SDL_GameControllerClose(*gone);
  pads.erase(gone);
}

}  // namespace

int gameScanCode(int sdlScancode) {
  for (const auto& [sdl, game] : kScanCodes) {
    if (sdl == sdlScancode) return game;
  }
  return 0;
}

void translateKeys(std::span<const uint8_t> sdlState, std::span<uint8_t, 256> keys) {
  std::fill(keys.begin(), keys.end(), uint8_t{0});
  for (const auto& [sdl, game] : kScanCodes) {
    if (size_t(sdl) < sdlState.size() && sdlState[size_t(sdl)] != 0) keys[game] = 1;
  }
}

int openPadCount() { return int(pads.size()); }

void openInput() {
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  // Players can bring mappings for pads SDL does not know yet.
  // Read by us: only a regular file (a FIFO there must not block start-up).
  std::vector<uint8_t> mappings;
  if (readWholeFile("gamecontrollerdb.txt", size_t(16) << 20, mappings) && !mappings.empty()) {
    SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(mappings.data(), int(mappings.size())),
                                        1);
  }
  for (int i = 0; i < SDL_NumJoysticks(); ++i) openPad(i);
}

void closeInput() {
  for (SDL_GameController* pad : pads) SDL_GameControllerClose(pad);
  pads.clear();
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void beginInputPump() {
  if (!pressesRead) return;
  pressedSinceRead.fill(false);
  pressesRead = false;
}

void handleInputEvent(const SDL_Event& event) {
  if (event.type == SDL_KEYDOWN && event.key.keysym.scancode < SDL_NUM_SCANCODES) {
    pressedSinceRead[size_t(event.key.keysym.scancode)] = true;
  }
  if (event.type == SDL_TEXTINPUT && SDL_IsTextInputActive()) {
    if (typedText.size() + std::strlen(event.text.text) <= kMaxTypedBytes)
      typedText += event.text.text;
    composition.clear();
  }
  if (event.type == SDL_TEXTEDITING && SDL_IsTextInputActive()) composition = event.edit.text;
  if (event.type == SDL_CONTROLLERDEVICEADDED) openPad(event.cdevice.which);
  if (event.type == SDL_CONTROLLERDEVICEREMOVED) closePad(event.cdevice.which);
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

void readKeys(std::span<uint8_t, 256> keys) {
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  std::array<uint8_t, SDL_NUM_SCANCODES> held{};
  for (size_t i = 0; i < held.size(); ++i) {
    held[i] = (int(i) < count && state[i] != 0) || pressedSinceRead[i];
  }
  pressesRead = true;
  translateKeys(held, keys);
}

void startTextInput(int x, int y, int width, int height) {
  typedText.clear();
  composition.clear();
  // The field's place in window pixels, for the input method's window.
  const PictureRect shown = currentPictureRect();
  SDL_Rect field{x, y, width, height};
  int windowWidth = 0, pixelWidth = 0, h = 0;
  if (video().window != nullptr && shown.width > 0) {
    SDL_GetWindowSize(video().window, &windowWidth, &h);
    SDL_GetWindowSizeInPixels(video().window, &pixelWidth, &h);
    const double toWindow = pixelWidth > 0 ? double(windowWidth) / pixelWidth : 1.0;
    const double scale = double(shown.width) / kScreenWidth * toWindow;
    field = SDL_Rect{int((shown.x + x * double(shown.width) / kScreenWidth) * toWindow),
                     int((shown.y + y * double(shown.height) / kScreenHeight) * toWindow),
                     int(width * scale), int(height * scale)};
  }
  SDL_SetTextInputRect(&field);
  SDL_StartTextInput();
}

void stopTextInput() {
  SDL_StopTextInput();
  typedText.clear();
  composition.clear();
}

int takeTypedText(char* out, int size) {
  if (size <= 0) return 0;
  // Whole characters only: a cut never leaves half of one.
  size_t n = std::min(typedText.size(), size_t(size - 1));
  while (n > 0 && n < typedText.size() && (uint8_t(typedText[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, typedText.data(), n);
  out[n] = '\0';
  typedText.erase(0, n);
  return int(n);
}

const char* composingText() { return composition.c_str(); }

int readPad1() {
  if (pads.empty()) return 0;
  SDL_GameController* pad = pads.front();
  int bits = 0;
  for (const auto& [button, bit] : kPadButtons) {
    if (SDL_GameControllerGetButton(pad, button)) bits |= bit;
  }
  const int x = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX);
  const int y = SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY);
  if (x < -kDeadZone) bits |= kPadLeft;
  if (x > kDeadZone) bits |= kPadRight;
  if (y < -kDeadZone) bits |= kPadUp;
  if (y > kDeadZone) bits |= kPadDown;
  return bits;
}

}  // namespace plat
