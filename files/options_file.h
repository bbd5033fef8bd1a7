// The small text settings file beside config.hsd, <sysdata>/options.txt:
// "key=value" lines. The game reads name= (the name of new ranking entries
// and replays), board= (where plays are sent, see validBoardUrl) and
// attract= (off: no demo on an idle title); other keys are kept as they
// are by whoever rewrites it.
#pragma once

#include <string>
#include <string_view>

inline constexpr size_t kOptionsFileMax = 4096;

inline constexpr size_t kMaxBoardUrl = 255;

struct GameOptions {
  char board[kMaxBoardUrl + 1] = "";  // empty: no board, nothing leaves the machine
  bool attract = true;                // attract=off: the title never plays a demo
};
extern GameOptions gameOptions;

const char* optionsFilePath();
// <sysdata>/outbox: replays waiting to be sent to the board.
const char* outboxFolderPath();
// True for an address the game may send plays to: http://HOST[:PORT][/PATH],
// no user, query, fragment, blanks or control characters, at most
// kMaxBoardUrl bytes. Empty is not an address (it means off).
bool validBoardUrl(const char* url);
// The value of the last line "key=value" in the text; false when there is none.
bool optionValue(std::string_view text, std::string_view key, std::string_view& value);
// The text with key set to value: its line replaced, or one added at the end.
std::string withOption(std::string_view text, std::string_view key, std::string_view value);
// Sets the player's name from the file when it holds a valid one, and
// gameOptions (an invalid board address counts as none).
void readOptionsFile();
