#include "files/options_file.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "files/config_file.h"
#include "files/ranking_file.h"
#include "files/replay_file.h"
#include "platform/platform.h"

namespace {

std::array<char, kMaxSysdataFolder + sizeof "/options.txt"> path;

}  // namespace

const char* optionsFilePath() {
  std::snprintf(path.data(), path.size(), "%s/options.txt", sysdataFolder());
  return path.data();
}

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

void readOptionsFile() {
  std::array<uint8_t, kOptionsFileMax> bytes{};
  const int n = plat::readFile(optionsFilePath(), bytes);
  if (n <= 0) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), size_t(n));
  std::string_view name;
  if (!optionValue(text, "name", name) || !replay::validName(name)) return;
  std::array<char, 64> copy{};
  std::memcpy(copy.data(), name.data(), std::min(name.size(), copy.size() - 1));
  setPlayerName(copy.data());
}
