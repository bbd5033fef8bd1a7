// The eight raw buttons by the names players know them by: a keyboard key
// and a pad button each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// "Z", "X", ... for raw buttons 1 ... 8; nullptr outside.
const char* rawButtonKey(int raw);
// "A", "B", "X", "Y", "LB", "RB", "Back", "Start"; nullptr outside.
const char* rawButtonPad(int raw);

// "Z key / pad A"; "none" for anything but 1 ... 8.
std::string describeRawButton(int raw);

// The raw button (1 ... 8) a name stands for, 0 for "none", nothing when the
// name is unknown. A plain name is looked up among the keys first, so a bare
// letter is always a key; "key:" and "pad:" choose the list. Case is ignored.
std::optional<uint8_t> parseRawButton(std::string_view name);
