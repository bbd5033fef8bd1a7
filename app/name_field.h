// A line the player types a name into, for the settings screen and the name
// prompt: the keyboard's text through the system's input method (so a
// Japanese name can be typed), kept to the one name rule as it is typed
// (files/player_name.h), Backspace taking back the last character, Return
// finishing. While it is open the keyboard types: no other key acts.
#pragma once

#include <cstdint>

namespace name_field {

enum class Step : uint8_t { kTyping, kDone };

// Opens the field holding `start`, drawn at (x, y) and width wide.
void open(const char* start, int x, int y, int width);
bool isOpen();
// One frame: what was typed, Backspace, Return. kDone once Return finishes
// a name the rule takes (or an empty one: nothing to set).
Step step();
void close();
const char* text();
// Draws the field: its text, the input method's composition in rose and
// the text cursor.
void draw();
// The line that says how to finish (or, while a name is refused, why):
// below the field, or centred at (centreX, y) where the row below is taken.
void drawHintBelow();
void drawHintCentred(int centreX, int y);
void reset();

}  // namespace name_field
