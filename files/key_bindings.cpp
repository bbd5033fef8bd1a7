// The names of keys and pad buttons, and the bindings read from options.txt.
#include "files/key_bindings.h"

#include <cctype>
#include <utility>

#include "files/options_file.h"

namespace keys {
namespace {

// Both lookups scan the table from the start, so the order of its rows does not matter, but a code
// or name entered twice would only be found at its first row.
struct KeyRow {
  int code;
  const char* name;
};

// The keys the game reads, by their PC scan codes (extended keys + 0x80).
constexpr std::array<KeyRow, 97> kKeys{{
    {0x02, "1"},          {0x03, "2"},         {0x04, "3"},       {0x05, "4"},
    {0x06, "5"},          {0x07, "6"},         {0x08, "7"},       {0x09, "8"},
    {0x0A, "9"},          {0x0B, "0"},         {0x0C, "Minus"},   {0x0D, "Equals"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},       {0x10, "Q"},       {0x11, "W"},
    {0x12, "E"},          {0x13, "R"},         {0x14, "T"},       {0x15, "Y"},
    {0x16, "U"},          {0x17, "I"},         {0x18, "O"},       {0x19, "P"},
    {0x1A, "["},          {0x1B, "]"},         {0x1C, "Return"},  {0x1D, "LeftCtrl"},
    {0x1E, "A"},          {0x1F, "S"},         {0x20, "D"},       {0x21, "F"},
    {0x22, "G"},          {0x23, "H"},         {0x24, "J"},       {0x25, "K"},
    {0x26, "L"},          {0x27, ";"},         {0x28, "'"},       {0x29, "`"},
    {0x2A, "LeftShift"},  {0x2B, "\\"},        {0x2C, "Z"},       {0x2D, "X"},
    {0x2E, "C"},          {0x2F, "V"},         {0x30, "B"},       {0x31, "N"},
    {0x32, "M"},          {0x33, ","},         {0x34, "."},       {0x35, "/"},
    {0x36, "RightShift"}, {0x37, "KP*"},       {0x38, "LeftAlt"}, {0x39, "Space"},
    {0x3A, "CapsLock"},   {0x3B, "F1"},        {0x3C, "F2"},      {0x3D, "F3"},
    {0x3E, "F4"},         {0x3F, "F5"},        {0x40, "F6"},      {0x41, "F7"},
    {0x42, "F8"},         {0x43, "F9"},        {0x44, "F10"},     {0x45, "NumLock"},
    {0x46, "ScrollLock"}, {0x47, "KP7"},       {0x48, "KP8"},     {0x49, "KP9"},
    {0x4A, "KP-"},        {0x4B, "KP4"},       {0x4C, "KP5"},     {0x4D, "KP6"},
    {0x4E, "KP+"},        {0x4F, "KP1"},       {0x50, "KP2"},     {0x51, "KP3"},
    {0x52, "KP0"},        {0x53, "KP."},       {0x57, "F11"},     {0x58, "F12"},
    {0x9C, "KPEnter"},    {0x9D, "RightCtrl"}, {0xB5, "KP/"},     {0xB8, "RightAlt"},
    {0xC7, "Home"},       {0xC8, "Up"},        {0xC9, "PageUp"},  {0xCB, "Left"},
    {0xCD, "Right"},      {0xCF, "End"},       {0xD0, "Down"},    {0xD1, "PageDown"},
    {0xD2, "Insert"},
}};

constexpr std::array<const char*, 8> kPadNames{"A", "B", "X", "Y", "LB", "RB", "Back", "Start"};
// Raw button n stands at index n - 1: button 5 gives 0x1E, the A of kKeys.
constexpr std::array<int, 8> kRawButtonScanCodes{0x2C, 0x2D, 0x2E, 0x2F, 0x1E, 0x1F, 0x20, 0x21};

// The casts matter: tolower is undefined for a negative char, which a byte above 0x7F in
// options.txt could be.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// A caller must be ready for nullptr before it prints the name.
const char* keyName(int scanCode) {
  for (const KeyRow& k : kKeys) {
    if (k.code == scanCode) return k.name;
  }
  return nullptr;
}

// "none" and an unknown name give different values so that readBindings can clear a binding for
// the first and leave it alone for the second.
int keyCode(std::string_view name) {
  if (sameName(name, "none")) return kNone;
  for (const KeyRow& k : kKeys) {
    if (sameName(name, k.name)) return k.code;
  }
  return kUnknownName;
}

const char* padButtonName(int button) {
  return button >= 1 && button <= int(kPadNames.size()) ? kPadNames[size_t(button - 1)] : nullptr;
}

// Gives the button's number, not its index: "lb" matches index 4 and returns 5.
int padButtonCode(std::string_view name) {
  if (sameName(name, "none")) return kNone;
  for (size_t i = 0; i < kPadNames.size(); ++i) {
    if (sameName(name, kPadNames[i])) return int(i + 1);
  }
  return kUnknownName;
}

int rawButtonScanCode(int raw) {
  return raw >= 1 && raw <= int(kRawButtonScanCodes.size()) ? kRawButtonScanCodes[size_t(raw - 1)]
                                                            : kNone;
}

// Starts from the defaults and overwrites only what a line names. "key_up=none" stores kNone and
// so unbinds the key, while a misspelt name leaves W in place.
Bindings readBindings(std::string_view optionsText) {
  Bindings b;
  std::string_view value;
  for (int i = 0; i < kDirections; ++i) {
    if (!optionValue(optionsText, kDirectionKeyOption[size_t(i)], value)) continue;
    if (const int code = keyCode(value); code != kUnknownName)
      b.directionKey[size_t(i)] = int16_t(code);
  }
  for (int i = 0; i < kButtons; ++i) {
    // The key and the pad button are read apart, so a button given only a key line still takes its
    // pad button from the settings file.
    if (optionValue(optionsText, kButtonKeyOption[size_t(i)], value)) {
      if (const int code = keyCode(value); code != kUnknownName)
        b.buttonKey[size_t(i)] = int16_t(code);
    }
    if (optionValue(optionsText, kButtonPadOption[size_t(i)], value)) {
      if (const int code = padButtonCode(value); code != kUnknownName) {
        b.buttonPad[size_t(i)] = int16_t(code);
      }
    }
  }
  return b;
}

// A line from options.txt wins over the raw button, and so does "none". With raw button 3, logical
// button 1 gives 0x2E (C) when it has no line, and 0x2D once key_speed=X is read.
int buttonKeyOf(const Bindings& b, int k, int raw) {
  if (k < 1 || k > kButtons) return kNone;
  const int bound = b.buttonKey[size_t(k - 1)];
  return bound == kFromRawButton ? rawButtonScanCode(raw) : bound;
}

// Needs no table, unlike the key: a raw button's number is the pad button's number. Outside 1 ...
// 8 the button is unassigned and gives kNone.
int buttonPadOf(const Bindings& b, int k, int raw) {
  if (k < 1 || k > kButtons) return kNone;
  const int bound = b.buttonPad[size_t(k - 1)];
  if (bound != kFromRawButton) return bound;
  return raw >= 1 && raw <= 8 ? raw : kNone;
}

}  // namespace keys
