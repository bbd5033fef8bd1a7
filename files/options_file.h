// The small text settings file beside config.hsd, <sysdata>/options.txt:
// "key=value" lines. The game reads name= (the name of new ranking entries
// and replays); other keys are kept as they are by whoever rewrites it.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t kOptionsFileMax = 4096;

const char* optionsFilePath();
// The value of the last line "key=value" in the text; false when there is none.
bool optionValue(std::string_view text, std::string_view key, std::string_view& value);
// The text with key set to value: its line replaced, or one added at the end.
std::string withOption(std::string_view text, std::string_view key, std::string_view value);
// Sets the player's name from the file when it holds a valid one.
void readOptionsFile();
