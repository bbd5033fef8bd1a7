// options.txt: the board address rule, reading each line into the options,
// and the writers of its lines (one line set, one removed, the game's own).
#include "files/options_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "files/config_file.h"
#include "files/player_name.h"
#include "platform/platform.h"

namespace {

// sizeof counts the terminating zero, so even the longest folder name that setSysdataFolder
// accepts fits whole.
std::array<char, kMaxSysdataFolder + sizeof "/options.txt"> path;
std::array<char, kMaxSysdataFolder + sizeof "/outbox"> outboxPath;

bool allowedInHost(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_' ||
         c == '[' || c == ']' || c == ':';
}

// strchr also finds the terminating zero, so a zero byte would pass here; validBoardUrl stops its
// loop before it gets that far. A "?" or "#" is refused, and with it any query or fragment.
bool allowedInPath(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("/-._~%", c) != nullptr;
}

}  // namespace

GameOptions gameOptions;

// Built anew on each call, so it follows a change of folder. The pointer is to one shared buffer
// that the next call writes again.
const char* outboxFolderPath() {
  std::snprintf(outboxPath.data(), outboxPath.size(), "%s/outbox", sysdataFolder());
  return outboxPath.data();
}

bool validBoardUrl(const char* url) {
  const size_t length = std::strlen(url);
  constexpr const char kPlain[] = "http://", kSecure[] = "https://";
  // The length of the scheme's prefix, 7 or 8, or 0 when neither matches. Capitals in the scheme
  // are refused.
  const size_t scheme = std::strncmp(url, kPlain, sizeof kPlain - 1) == 0     ? sizeof kPlain - 1
                        : std::strncmp(url, kSecure, sizeof kSecure - 1) == 0 ? sizeof kSecure - 1
                                                                              : 0;
  if (length > kMaxBoardUrl || scheme == 0) return false;
  const char* host = url + scheme;
  const char* end = host;
  while (*end != '\0' && *end != '/') ++end;
  if (end == host) return false;
  // HOST or HOST:PORT (a bracketed IPv6 host keeps its colons inside).
  const char* portColon = nullptr;
  // In "[::1]:8080" the colons inside the brackets are passed over and the one after them starts
  // the port. Without brackets the second colon is refused.
  bool bracket = false;
  for (const char* p = host; p < end; ++p) {
    if (!allowedInHost(*p)) return false;
    if (*p == '[') bracket = true;
    if (*p == ']') bracket = false;
    if (*p == ':' && !bracket) {
      if (portColon != nullptr) return false;
      portColon = p;
    }
  }
  if (portColon == host) return false;
  if (portColon != nullptr) {
    const char* digits = portColon + 1;
    // At most five digits also keeps the sum below from overflowing.
    if (digits == end || end - digits > 5) return false;
    long port = 0;
    for (const char* p = digits; p < end; ++p) {
      if (std::isdigit(static_cast<unsigned char>(*p)) == 0) return false;
      port = port * 10 + (*p - '0');
    }
    if (port < 1 || port > 65535) return false;
  }
  for (const char* p = end; *p != '\0'; ++p) {
    if (!allowedInPath(*p)) return false;
  }
  return true;
}

const char* optionsFilePath() {
  std::snprintf(path.data(), path.size(), "%s/options.txt", sysdataFolder());
  return path.data();
}

// The last line with the key wins. `value` points into `text`, so it lasts only as long as that
// does, and it is left alone when nothing is found. The "=" must follow the key at once, so a
// longer key that begins the same does not match.
bool optionValue(std::string_view text, std::string_view key, std::string_view& value) {
  bool found = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      value = line.substr(key.size() + 1);
      found = true;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return found;
}

// The first line with the key takes the new value and later ones are dropped, as optionValue would
// otherwise read an old one. Setting a to 9 in "a=1, b=2, a=3", one to a line, leaves a=9, then
// b=2. Without such a line it is added at the end; other lines keep their text and order.
std::string withOption(std::string_view text, std::string_view key, std::string_view value) {
  std::string out;
  bool placed = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      if (!placed) out.append(key).append("=").append(value).append("\n");
      placed = true;
    } else {
      out.append(line).append("\n");
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (!placed) out.append(key).append("=").append(value).append("\n");
  return out;
}

const char* languageName(Language language) {
  switch (language) {
    case Language::kJapanese: return "ja";
    case Language::kEnglish: return "en";
  }
  return "ja";
}

// On false `language` is untouched, so readOptionsFile keeps the default for an unknown name.
bool parseLanguage(std::string_view text, Language& language) {
  if (text == "ja") {
    language = Language::kJapanese;
  } else if (text == "en") {
    language = Language::kEnglish;
  } else {
    return false;
  }
  return true;
}

namespace {

// Takes digits with an optional minus; a plus sign or a space is refused. The six-digit limit is
// applied after the sign, so -100000 still fits and the sum cannot overflow. `out` is written only
// on success.
bool parseWhole(std::string_view text, long lo, long hi, int& out) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty() || text.size() > 6) return false;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  out = int(v);
  return true;
}

}  // namespace

bool parsePercent(std::string_view text, int& percent) { return parseWhole(text, 0, 100, percent); }

bool parseWindowPlace(std::string_view text, WindowPlace& place) {
  // Filled first and copied over only when all four numbers are good, so a bad line leaves `place`
  // as it was. fullScreen has its own line and is not touched.
  WindowPlace p;
  int* fields[] = {&p.x, &p.y, &p.width, &p.height};
  for (size_t i = 0; i < 4; ++i) {
    // The last field takes all that remains, so a fifth number leaves a comma in it and parseWhole
    // refuses the line.
    const size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return false;
    // A window's corner may lie at negative coordinates, but its width and height must be at least
    // 1.
    const long lo = i < 2 ? -100000 : 1;
    if (!parseWhole(text.substr(0, comma), lo, 100000, *fields[i])) return false;
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  place.known = true;
  place.x = p.x;
  place.y = p.y;
  place.width = p.width;
  place.height = p.height;
  return true;
}

bool writeOptionLines(const char* file,
                      std::span<const std::pair<std::string_view, std::string_view>> lines) {
  // The lock is held from before the read until after the replacement; otherwise two writers could
  // read the same text and the later one would undo the other's lines.
  const int lock = plat::lockFolderOf(file);
  std::array<uint8_t, kOptionsFileMax> bytes{};
  const int n = plat::readFile(file, bytes);
  // Stops before anything is written, as going on from an empty text would lose the lines that
  // could not be read. Other negative results do start from an empty text.
  if (n == plat::kFileUnreadable) {
    plat::unlockFolder(lock);
    return false;
  }
  std::string text(reinterpret_cast<const char*>(bytes.data()), size_t(std::max(n, 0)));
  for (const auto& [key, value] : lines) text = withOption(text, key, value);
  // The readers use a buffer of kOptionsFileMax bytes, so a longer text is refused and the file
  // stays as it was.
  const bool ok = text.size() <= kOptionsFileMax &&
                  plat::replaceFileLocked(
                      file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  plat::unlockFolder(lock);
  return ok;
}

std::string withoutOption(std::string_view text, std::string_view key) {
  std::string out;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const bool ofKey =
        line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=';
    if (!ofKey) out.append(line).append("\n");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

bool removeOptionLines(const char* file, std::string_view key) {
  const int lock = plat::lockFolderOf(file);
  std::array<uint8_t, kOptionsFileMax> bytes{};
  const int n = plat::readFile(file, bytes);
  if (n == plat::kFileUnreadable) {
    plat::unlockFolder(lock);
    return false;
  }
  const std::string text(reinterpret_cast<const char*>(bytes.data()), size_t(std::max(n, 0)));
  const std::string kept = withoutOption(text, key);
  // Without a line to remove there is normally nothing to write. A text lacking its final newline
  // gains one in withoutOption, so it differs and is written.
  const bool ok = kept == text ||
                  plat::replaceFileLocked(
                      file, std::span(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()));
  plat::unlockFolder(lock);
  return ok;
}

// The flags choose which lines to set. The file is read again under the lock, so lines changed by
// another program since start-up are kept rather than overwritten from gameOptions.
bool saveGameOwnedOptions(bool language, bool muted, bool window) {
  const char* file = optionsFilePath();
  const int lock = plat::lockFolderOf(file);
  std::array<uint8_t, kOptionsFileMax> bytes{};
  const int n = plat::readFile(file, bytes);
  if (n == plat::kFileUnreadable) {
    plat::unlockFolder(lock);
    return false;
  }
  std::string text(reinterpret_cast<const char*>(bytes.data()), size_t(std::max(n, 0)));
  const GameOptions& o = gameOptions;
  if (language) text = withOption(text, "language", languageName(o.language));
  if (muted) text = withOption(text, "muted", o.muted ? "1" : "0");
  if (window && o.window.known) {
    char place[64];
    std::snprintf(place, sizeof place, "%d,%d,%d,%d", o.window.x, o.window.y, o.window.width,
                  o.window.height);
    text = withOption(text, "window", place);
  }
  // A negative value means there is no choice to store, so a line already in the file stays.
  if (window && o.window.fullScreen >= 0) {
    text = withOption(text, "fullscreen", o.window.fullScreen != 0 ? "1" : "0");
  }
  const bool ok = text.size() <= kOptionsFileMax &&
                  plat::replaceFileLocked(
                      file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  plat::unlockFolder(lock);
  return ok;
}

void readOptionsFile() {
  std::array<uint8_t, kOptionsFileMax> bytes{};
  const int n = plat::readFile(optionsFilePath(), bytes);
  // Reset before the early return, so a missing or empty file gives the defaults and not the
  // values of an earlier read.
  gameOptions = GameOptions{};
  if (n <= 0) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size_t(n));
  std::string_view value;
  if (optionValue(text, "language", value)) parseLanguage(value, gameOptions.language);
  if (optionValue(text, "music_volume", value)) parsePercent(value, gameOptions.musicVolume);
  if (optionValue(text, "sound_volume", value)) parsePercent(value, gameOptions.soundVolume);
  int flag = 0;
  if (optionValue(text, "muted", value) && parseWhole(value, 0, 1, flag)) gameOptions.muted = flag;
  if (optionValue(text, "window", value)) parseWindowPlace(value, gameOptions.window);
  if (optionValue(text, "fullscreen", value) && parseWhole(value, 0, 1, flag)) {
    gameOptions.window.fullScreen = flag;
  }
  std::string_view board;
  // The size is checked before the copy into the fixed buffer. validBoardUrl needs a terminated
  // string, so it runs on the copy, and a refused address is emptied again.
  if (optionValue(text, "board", board) && board.size() <= kMaxBoardUrl) {
    std::memcpy(gameOptions.board, board.data(), board.size());
    gameOptions.board[board.size()] = '\0';
    if (!validBoardUrl(gameOptions.board)) gameOptions.board[0] = '\0';
  }
  std::string_view attract;
  if (optionValue(text, "attract", attract) && attract == "off") gameOptions.attract = false;
  std::string_view ghost;
  if (optionValue(text, "ghost", ghost) && ghost == "on") gameOptions.ghost = true;
  std::string_view autopause;
  // Any value but "off" turns this on, whereas attract and ghost react to one word only and
  // otherwise keep their defaults.
  if (optionValue(text, "autopause", autopause)) gameOptions.autopause = autopause != "off";
  gameOptions.bindings = keys::readBindings(text);
  // A name an older tool let through: cut on a character boundary when only
  // too long in bytes, otherwise the default stays.
  std::string_view name;
  // Comes last because of the returns from here on: an option read further down would be skipped
  // for a player without a name line.
  if (!optionValue(text, "name", name)) return;
  name = names::fittedName(name);
  if (name.empty()) return;
  // Zero-filled and one byte longer than the longest name, so the copy ends in a zero for
  // setPlayerName.
  std::array<char, names::kMaxNameBytes + 1> copy{};
  std::memcpy(copy.data(), name.data(), name.size());
  setPlayerName(copy.data());
  gameOptions.named = true;
}
