// neroka-settings: shows sysdata/config.hsd in words and changes it, writing
// the file with the game's own writer so the game reads back exactly what was
// asked for. Run with --help for the options.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "files/config_file.h"
#include "files/key_bindings.h"
#include "files/options_file.h"
#include "files/player_name.h"
#include "net/board_name.h"
#include "platform/common/folders.h"
#include "platform/common/player_key.h"
#include "platform/platform.h"
#include "tools/settings/settings_file.h"
#include "tools/settings/settings_help.h"
#include "tools/settings/settings_options.h"
#include "tools/settings/settings_report.h"

namespace {

// The file the game would read, or the one the options name.
bool settingsPath(const SettingsRequest& request, std::string& path) {
  if (!request.file.empty()) {
    path = request.file;
    return true;
  }
  if (!request.sysdata.empty()) {
    if (!setSysdataFolder(request.sysdata.c_str())) return false;
    path = configFilePath();
    return true;
  }
  // The folder the game itself would use, found the same way.
  namespace folders = plat::folders;
  const folders::Found found = folders::findForThisProgram(
      [] { return folders::userFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")); });
  if (found.layout != folders::Layout::kNoData && found.layout != folders::Layout::kWorkingFolder) {
    if (!setSysdataFolder(found.sysdata.c_str())) return false;
    std::printf("The game's settings folder: %s (%s)\n", found.sysdata.c_str(),
                folders::describe(found.layout));
  }
  path = configFilePath();
  return true;
}

// The file must be a regular file or not there yet: a FIFO would block the
// tool, and a device or folder named by mistake must never be replaced.
bool refuseOddFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    std::fprintf(stderr, "neroka-settings: cannot look at %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return true;
  }
  if (S_ISREG(st.st_mode)) return false;
  const char* kind = S_ISDIR(st.st_mode)                          ? "a folder"
                     : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                  : "not a plain file";
  std::fprintf(stderr, "neroka-settings: %s is %s, not a settings file: left alone\n", path.c_str(),
               kind);
  return true;
}

// Makes the folder a file goes into, and any folder above it that is missing,
// readable by the player alone: on a fresh install the per-user data folder
// does not exist until the game has run once. Folders already there are left
// as they are.
bool makeFoldersFor(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) return true;
  std::filesystem::path at;
  for (const std::filesystem::path& part : folder) {
    at /= part;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
      std::fprintf(stderr, "neroka-settings: cannot make the folder %s: %s\n", at.c_str(),
                   std::strerror(errno));
      return false;
    }
  }
  return true;
}

// --name=NAME: the name of new ranking entries and replays, kept in
// options.txt beside the settings file; the other lines there stay.
int setName(const std::string& settingsFile, const std::string& name) {
  std::string why;
  if (!names::validName(name, &why)) {
    std::fprintf(stderr, "neroka-settings: --name: %s\n", why.c_str());
    return 2;
  }
  const size_t slash = settingsFile.rfind('/');
  const std::string file =
      (slash == std::string::npos ? std::string(".") : settingsFile.substr(0, slash)) +
      "/options.txt";
  if (refuseOddFile(file)) return 1;
  if (!makeFoldersFor(file)) return 1;
  std::vector<uint8_t> bytes(kOptionsFileMax);
  const int n = plat::readFile(file.c_str(), bytes);
  if (n == plat::kFileUnreadable) {
    std::fprintf(stderr, "neroka-settings: cannot read %s: %s\n", file.c_str(),
                 plat::lastFileError());
    return 1;
  }
  const std::string_view old(reinterpret_cast<const char*>(bytes.data()), size_t(std::max(n, 0)));
  // With a board set, the name must not be another player's there.
  std::string_view board;
  if (optionValue(old, "board", board) && validBoardUrl(std::string(board).c_str())) {
    const std::string folder = file.substr(0, file.size() - sizeof "/options.txt" + 1);
    plat::KeyProblem keyProblem{};
    switch (net::askBoardAboutName(std::string(board), name, folder + "/player.key", &keyProblem)) {
      case net::NameOnBoard::kFree:
      case net::NameOnBoard::kYours: break;
      case net::NameOnBoard::kTaken:
        std::fprintf(stderr,
                     "neroka-settings: --name: %s is taken on the board %.*s by another "
                     "player's key; plays under it would be refused there. Choose another name.\n",
                     name.c_str(), int(board.size()), board.data());
        return 1;
      case net::NameOnBoard::kUnreachable:
        std::fprintf(stderr,
                     "neroka-settings: --name: the board %.*s did not answer; the name is set "
                     "without asking it\n",
                     int(board.size()), board.data());
        break;
      case net::NameOnBoard::kNoKey:
        std::fprintf(stderr,
                     "neroka-settings: --name: the player key %s/player.key %s; the name is set "
                     "without asking the board, and no play is sent until there is a key "
                     "(--new-key makes one)\n",
                     folder.c_str(), keyProblem.data());
        break;
    }
  }
  const std::pair<std::string_view, std::string_view> line{"name", name};
  if (!writeOptionLines(file.c_str(), std::span(&line, 1))) {
    std::fprintf(stderr, "neroka-settings: cannot write %s: %s\n", file.c_str(),
                 plat::lastFileError());
    return 1;
  }
  std::printf("Wrote %s: name=%s\n", file.c_str(), name.c_str());
  return 0;
}

// options.txt sits beside the settings file.
std::string optionsPathBeside(const std::string& settingsPath) {
  const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
  return ((folder.empty() ? std::filesystem::path(".") : folder) / "options.txt").string();
}

// options.txt as the game reads it: through the same bounded reader, so a
// FIFO, a device or a huge file there reads as nothing (or its start), never
// hanging or exhausting the tool.
std::string readText(const std::string& path) {
  std::vector<uint8_t> bytes(kOptionsFileMax);
  const int n = plat::readFile(path.c_str(), bytes);
  if (n <= 0) return {};
  return std::string(reinterpret_cast<const char*>(bytes.data()), size_t(n));
}

// The name new plays get, as the game will read it from options.txt.
std::string describeName(const std::string& optionsPath) {
  const std::string text = readText(optionsPath);
  std::string_view stored;
  if (!optionValue(text, "name", stored)) return "name: player1 (the default)\n";
  const std::string_view fitted = names::fittedName(stored);
  if (fitted.empty()) return "name: player1 (the one stored breaks the name rule)\n";
  std::string line = "name: " + std::string(fitted);
  if (fitted.size() != stored.size()) line += " (cut: the one stored is longer than 63 bytes)";
  return line + "\n";
}

// A board reached over plain HTTP beyond this machine and the LAN: what it
// is sent can be read and changed on the way.
bool inTheClear(std::string_view url) {
  constexpr std::string_view kPlain = "http://";
  if (url.substr(0, kPlain.size()) != kPlain) return false;
  std::string host(
      url.substr(kPlain.size(), url.find_first_of("/", kPlain.size()) - kPlain.size()));
  if (host.front() == '[') {
    host = host.substr(1, host.find(']') - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  for (const char* local : {"localhost", "127.", "10.", "192.168.", "::1", "fe80:", "fd"}) {
    if (host.rfind(local, 0) == 0) return false;
  }
  if (host.size() > 6 && host.rfind("172.", 0) == 0) {
    const int second = std::atoi(host.c_str() + 4);
    if (second >= 16 && second <= 31) return false;
  }
  return host.size() < 6 || host.substr(host.size() - 6) != ".local";
}

std::string describeBoard(const std::string& optionsPath) {
  const std::string text = readText(optionsPath);
  std::string_view url;
  if (!optionValue(text, "board", url) || !validBoardUrl(std::string(url).c_str())) url = "";
  std::string line =
      std::string("board: ") +
      (url.empty() ? std::string("off (plays stay on this machine)") : std::string(url)) + " (" +
      optionsPath + ")\n";
  if (inTheClear(url)) {
    line +=
        "  (plain http: plays and names travel in the clear; an https:// address is "
        "safer for a board beyond this machine or the LAN)\n";
  }
  return line;
}

// The player key beside options.txt, as the game will find it.
std::string describeKey(const std::string& optionsPath) {
  const std::filesystem::path key = std::filesystem::path(optionsPath).parent_path() / "player.key";
  plat::PlayerKey k;
  plat::KeyProblem problem{};
  if (plat::readPlayerKey(key.c_str(), k, &problem))
    return std::string("player key: ") + k.publicHex.data() + " (" + key.string() + ")\n";
  if (problem[0] == '\0')
    return "player key: none yet (made with the first play sent to a board)\n";
  return std::string("player key: ") + key.string() + " " + problem.data() +
         ": no play is sent to a board (--new-key makes a new key; the names the old one "
         "owns on boards are lost)\n";
}

// --new-key: a fresh player key, whatever was there kept as player.key.old.
int newKey(const std::string& settingsPath) {
  const std::filesystem::path folder = std::filesystem::path(settingsPath).parent_path();
  const std::filesystem::path key = (folder.empty() ? "." : folder) / "player.key";
  std::error_code ec;
  std::filesystem::create_directories(key.parent_path(), ec);
  plat::PlayerKey k;
  plat::KeyProblem problem{};
  if (!plat::makeNewPlayerKey(key.c_str(), k, &problem)) {
    std::fprintf(stderr, "neroka-settings: --new-key: %s %s\n", key.c_str(), problem.data());
    return 1;
  }
  std::printf(
      "Made a new player key %s (%s); the old file, if any, is %s.old. The names your old key "
      "owns on boards are lost: this key cannot send plays under them unless a board's operator "
      "releases them.\n",
      key.c_str(), k.publicHex.data(), key.c_str());
  return 0;
}

// One switch of options.txt as the game reads it: "on", "off", else its default.
std::string describeOnOff(const std::string& optionsPath, const OnOffOption& o) {
  const std::string text = readText(optionsPath);  // the value points into it
  std::string_view value;
  bool on = o.byDefault;
  if (optionValue(text, o.key, value) && (value == "on" || value == "off")) {
    on = value == "on";
  }
  std::string line = std::string(o.key) + ": " + (on ? o.onText : o.offText);
  if (o.namesFile) line += " (" + optionsPath + ")";
  return line + "\n";
}

std::string describeOnOffs(const std::string& optionsPath) {
  std::string all;
  for (const OnOffOption& o : kOnOffOptions) all += describeOnOff(optionsPath, o);
  return all;
}

// Rewrites options.txt with one switch's line set to on or off; other lines are kept.
bool writeOnOff(const std::string& optionsPath, const char* key, bool on) {
  const std::string text = withOption(readText(optionsPath), key, on ? "on" : "off");
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!makeFoldersFor(optionsPath)) return false;
  if (plat::writeFileAtomic(optionsPath.c_str(), bytes)) return true;
  std::fprintf(stderr, "neroka-settings: cannot write %s: %s\n", optionsPath.c_str(),
               plat::lastFileError());
  return false;
}

// Rewrites options.txt with one key's line changed (none: removed); other
// lines are kept.
bool writeOption(const std::string& optionsPath, const std::string& key, const std::string& value) {
  std::istringstream old(readText(optionsPath));
  std::string text, line;
  while (std::getline(old, line)) {
    if (line.rfind(key + "=", 0) != 0) text += line + "\n";
  }
  if (!value.empty()) text += key + "=" + value + "\n";
  const std::span bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!makeFoldersFor(optionsPath)) return false;
  if (plat::writeFileAtomic(optionsPath.c_str(), bytes)) return true;
  std::fprintf(stderr, "neroka-settings: cannot write %s: %s\n", optionsPath.c_str(),
               plat::lastFileError());
  return false;
}

// The player's comforts kept in options.txt, in words.
std::string describeComforts(const std::string& optionsPath) {
  const std::string text = readText(optionsPath);
  std::string_view value;
  Language language = Language::kJapanese;
  if (optionValue(text, "language", value)) parseLanguage(value, language);
  int music = 100, sound = 100;
  if (optionValue(text, "music_volume", value)) parsePercent(value, music);
  if (optionValue(text, "sound_volume", value)) parsePercent(value, sound);
  const bool muted = optionValue(text, "muted", value) && value == "1";
  return std::string("language: ") + languageName(language) +
         ", music volume: " + std::to_string(music) + ", sound volume: " + std::to_string(sound) +
         (muted ? " (muted in the game: M)" : "") + "\n";
}

// Rewrites options.txt with the comforts asked for; other lines are kept.
// A windowed flag set here decides the next start again, over the full
// screen the game last ended in. The same writes as the game's settings
// screen makes.
bool writeComforts(const std::string& optionsPath, const SettingsRequest& request) {
  std::string music, sound;
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  if (request.language) lines.emplace_back("language", *request.language);
  if (request.musicVolume)
    lines.emplace_back("music_volume", music = std::to_string(*request.musicVolume));
  if (request.soundVolume)
    lines.emplace_back("sound_volume", sound = std::to_string(*request.soundVolume));
  for (const auto& [key, value] : request.bindings) lines.emplace_back(key, value);
  bool windowed = request.defaults;
  for (const SettingChange& c : request.changes) {
    windowed = windowed || (c.kind == SettingChange::Kind::Flag && c.flag == &GameConfig::windowed);
  }
  if (lines.empty() && !windowed) return true;
  if (!makeFoldersFor(optionsPath)) return false;
  if ((lines.empty() || writeOptionLines(optionsPath.c_str(), lines)) &&
      (!windowed || removeOptionLines(optionsPath.c_str(), "fullscreen"))) {
    return true;
  }
  std::fprintf(stderr, "neroka-settings: cannot write %s: %s\n", optionsPath.c_str(),
               plat::lastFileError());
  return false;
}

// The keys and pad buttons of a play as the game will read them.
std::string describeBindings(const std::string& optionsPath, const GameConfig& config) {
  const keys::Bindings b = keys::readBindings(readText(optionsPath));
  constexpr std::array<const char*, keys::kButtons> kWhat{"speed", "halo", "button 3", "pause"};
  constexpr std::array<const char*, keys::kDirections> kWay{"up", "right", "down", "left"};
  const auto key = [](int code) -> std::string {
    const char* name = keys::keyName(code);
    return name != nullptr ? name : "none";
  };
  std::string out = "keys:";
  for (int k = 1; k <= keys::kButtons; ++k) {
    const int raw = config.buttonAssign[size_t(k - 1)];
    const char* pad = keys::padButtonName(keys::buttonPadOf(b, k, raw));
    out += std::string(k == 1 ? " " : ", ") + kWhat[size_t(k - 1)] + " " +
           key(keys::buttonKeyOf(b, k, raw)) + " / pad " + (pad != nullptr ? pad : "none");
  }
  out += "; moving: the arrows and";
  for (int i = 0; i < keys::kDirections; ++i) {
    out +=
        std::string(i == 0 ? " " : ", ") + kWay[size_t(i)] + " " + key(b.directionKey[size_t(i)]);
  }
  return out + "\n";
}

// Without a change asked for: every setting as it stands.
void printSettings(const std::string& path, const SettingsFile& before,
                   const std::string& optionsPath) {
  std::fputs(describeSettings(path, before).c_str(), stdout);
  std::fputs(describeName(optionsPath).c_str(), stdout);
  std::fputs(describeBoard(optionsPath).c_str(), stdout);
  std::fputs(describeKey(optionsPath).c_str(), stdout);
  std::fputs(describeOnOffs(optionsPath).c_str(), stdout);
  std::fputs(describeComforts(optionsPath).c_str(), stdout);
  std::fputs(describeBindings(optionsPath, settingsOf(before)).c_str(), stdout);
}

// The options.txt lines asked for: the on-offs, the board, the comforts.
bool writeOptionsAsked(const std::string& optionsPath, const SettingsRequest& request) {
  for (const OnOffOption& o : kOnOffOptions) {
    const std::optional<bool>& asked = request.*o.request;
    if (asked.has_value() && !writeOnOff(optionsPath, o.key, *asked)) return false;
  }
  if (request.board.has_value() && !writeOption(optionsPath, "board", *request.board)) {
    return false;
  }
  return writeComforts(optionsPath, request);
}

// When only options.txt changed: each line written, as read back.
void printOptionsWritten(const std::string& optionsPath, const SettingsRequest& request,
                         const SettingsFile& before) {
  for (const OnOffOption& o : kOnOffOptions) {
    if ((request.*o.request).has_value()) {
      std::printf("Wrote %s", describeOnOff(optionsPath, o).c_str());
    }
  }
  if (request.board.has_value()) std::printf("Wrote %s", describeBoard(optionsPath).c_str());
  if (request.language || request.musicVolume || request.soundVolume) {
    std::printf("Wrote %s", describeComforts(optionsPath).c_str());
  }
  if (!request.bindings.empty()) {
    std::printf("Wrote %s", describeBindings(optionsPath, settingsOf(before)).c_str());
  }
}

// The settings file with the changes asked for, then everything as the game
// will see it.
int writeSettings(const std::string& path, const std::string& optionsPath,
                  const SettingsRequest& request, const SettingsFile& before) {
  const GameConfig config =
      applyChanges(request.defaults ? GameConfig{} : settingsOf(before), request.changes);
  const auto bytes = settingsFileBytes(config);
  if (!makeFoldersFor(path)) return 1;
  if (!plat::writeFileAtomic(path.c_str(), bytes)) {
    std::fprintf(stderr, "neroka-settings: cannot write %s: %s\n", path.c_str(),
                 plat::lastFileError());
    return 1;
  }
  // Shown as read back from the disk, the way the game will see it.
  std::printf("Wrote ");
  std::fputs(describeSettings(path, readSettingsFile(path)).c_str(), stdout);
  std::fputs(describeName(optionsPath).c_str(), stdout);
  std::fputs(describeBoard(optionsPath).c_str(), stdout);
  std::fputs(describeOnOffs(optionsPath).c_str(), stdout);
  std::fputs(describeComforts(optionsPath).c_str(), stdout);
  std::fputs(describeBindings(optionsPath, config).c_str(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string name;
  bool naming = false, keying = false;
  for (auto it = args.begin(); it != args.end();) {
    if (it->rfind("--name=", 0) == 0) {
      name = it->substr(7);
      naming = true;
      it = args.erase(it);
    } else if (*it == "--new-key") {
      keying = true;
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  const SettingsRequest request = readSettingsOptions(args);
  if (!request.error.empty()) {
    std::fprintf(stderr, "neroka-settings: %s\n", request.error.c_str());
    return 2;
  }
  if (request.help) {
    std::fputs(settingsHelpText(), stdout);
    return 0;
  }
  if (request.version) {
    std::printf("neroka-settings %s\n", NEROKA_VERSION);
    return 0;
  }
  std::string path;
  if (!settingsPath(request, path)) {
    std::fprintf(stderr, "neroka-settings: --sysdata folder name too long\n");
    return 2;
  }

  if (keying) {
    const int status = newKey(path);
    if (status != 0 || (!naming && !request.writes())) return status;
  }
  if (naming) {
    const int status = setName(path, name);
    if (status != 0 || !request.writes()) return status;
  }
  if (refuseOddFile(path)) return 1;
  const SettingsFile before = readSettingsFile(path);
  const std::string optionsPath = optionsPathBeside(path);
  if (!request.writes()) {
    printSettings(path, before, optionsPath);
    return 0;
  }
  if (!writeOptionsAsked(optionsPath, request)) return 1;
  if (!request.writesSettings()) {
    printOptionsWritten(optionsPath, request, before);
    return 0;
  }
  return writeSettings(path, optionsPath, request, before);
}
