// The small text settings file beside config.hsd, <sysdata>/options.txt:
// "key=value" lines. The game reads name= (the name of new ranking entries
// and replays), board= (where plays are sent, see validBoardUrl), attract=
// (off: no demo on an idle title), ghost= (on: the player's best play runs
// beside each play), language= (ja or en), music_volume= and
// sound_volume= (0 ... 100), muted= (0 or 1) and window= / fullscreen=
// (where the window was when the game last ended), and the keys and pad
// buttons (key_*=, pad_*=: files/key_bindings.h); other keys are kept as
// they are by whoever rewrites it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "files/key_bindings.h"

inline constexpr size_t kOptionsFileMax = 4096;

inline constexpr size_t kMaxBoardUrl = 255;

enum class Language : uint8_t { kJapanese = 0, kEnglish = 1 };

// Where the window was: its size and place on the desktop, and whether it
// filled the screen.
struct WindowPlace {
  bool known = false;  // false: no window= stored yet
  int x = 0, y = 0, width = 0, height = 0;
  int fullScreen = -1;  // -1: no fullscreen= stored (the settings file decides)
};

struct GameOptions {
  char board[kMaxBoardUrl + 1] = "";  // empty: no board, nothing leaves the machine
  bool attract = true;                // attract=off: the title never plays a demo
  bool ghost = false;                 // ghost=on: the best kept play runs beside each play
  Language language = Language::kJapanese;
  int musicVolume = 100;  // percent
  int soundVolume = 100;
  bool muted = false;
  WindowPlace window;
  // autopause=off: a play goes on when the window loses the focus or is
  // minimised; on (the default), it is paused as the pause button would.
  bool autopause = true;
  // The keys and pad buttons the player chose (key_*=, pad_*=).
  keys::Bindings bindings;
  // A name of the player's own is set (name=): entries are not player1's.
  bool named = false;
};
extern GameOptions gameOptions;

const char* optionsFilePath();
// <sysdata>/outbox: replays waiting to be sent to the board.
const char* outboxFolderPath();
// True for an address the game may send plays to: https://HOST[:PORT][/PATH]
// (the board's certificate checked against the system's CA store), or
// http:// for a board on this machine or a LAN; no user, query, fragment,
// blanks or control characters, at most kMaxBoardUrl bytes. Empty is not an
// address (it means off).
bool validBoardUrl(const char* url);
// The value of the last line "key=value" in the text; false when there is none.
bool optionValue(std::string_view text, std::string_view key, std::string_view& value);
// The text with key set to value: its line replaced, or one added at the end.
std::string withOption(std::string_view text, std::string_view key, std::string_view value);
// Sets the player's name from the file (as the name rule allows: see
// fittedName), and gameOptions (an invalid board address counts as none; a
// value out of its range counts as missing).
void readOptionsFile();

// The options' texts as the file holds them.
const char* languageName(Language language);  // "ja", "en"
bool parseLanguage(std::string_view text, Language& language);
// A whole number lo ... hi written in plain digits.
bool parsePercent(std::string_view text, int& percent);
// "X,Y,WIDTH,HEIGHT", the size at least 1 x 1.
bool parseWindowPlace(std::string_view text, WindowPlace& place);

// Sets each key's line to its value (each replaced where it stands, or added
// at the end) in the options file at `path`, under the folder's lock and
// keeping every other line: the one writer of the player's settings there,
// for neroka-settings and the game's settings screen alike. False when it
// cannot be read or written.
bool writeOptionLines(const char* path,
                      std::span<const std::pair<std::string_view, std::string_view>> lines);

// The text without any line of the key (every line then ends in a newline).
std::string withoutOption(std::string_view text, std::string_view key);
// Removes every line of the key from the options file at `path`, as
// writeOptionLines writes; the file is left untouched (or not made) when it
// has none. False when it cannot be read or written.
bool removeOptionLines(const char* path, std::string_view key);

// Writes the keys the game itself keeps (language=, muted=, window=,
// fullscreen=) from gameOptions into the file, under the folder's lock,
// keeping every other line. False when it cannot be written.
bool saveGameOwnedOptions(bool language, bool muted, bool window);
