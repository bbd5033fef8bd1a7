// The replays kept with the ranking: the index read and written, each
// play's file kept or removed, a place's replay read back, never through a link.
#include "game/replay_store.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "files/config_file.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"

std::array<std::array<char, kReplayNameSize>, kRankPlaces> rankReplays;
std::array<int64_t, kRankPlaces> rankDates;

namespace {

constexpr int kMaxLines = kRankPlaces + 1;
constexpr size_t kNameHexSize = 2 * 64 + 1;
constexpr size_t kIndexSize = size_t(kMaxLines) * (24 + kReplayNameSize + kNameHexSize + 24);

// One index line: the entry's content, and its replay file ("" for none).
struct Line {
  int32_t score = 0;
  int32_t stage = 0;
  std::array<char, 64> name{};
  std::array<char, kReplayNameSize> file{};
  int64_t date = 0;  // seconds since 1970; 0: written before dates were kept
  bool used = false;
};

std::array<Line, kMaxLines> lines;
int lineCount = 0;
std::array<char, kIndexSize> text;

bool onDisk() { return rankingIsOnDisk(); }

void folderPath(std::span<char> out, const char* file) {
  std::snprintf(out.data(), out.size(), "%s/replays/%s", sysdataFolder(), file);
}

// The folder itself: every file in it is reached through the kept-file
// functions, which follow no link (a replays/ that is a link is not used).
const char* replaysFolder() {
  static std::array<char, kReplayPathSize> folder;
  std::snprintf(folder.data(), folder.size(), "%s/replays", sysdataFolder());
  return folder.data();
}

bool sameEntry(const Line& l, const RankEntry& e) {
  return l.score == e.score && l.stage == e.stage &&
         std::memcmp(l.name.data(), e.name.data(), l.name.size()) == 0;
}

// "r" and 16 lowercase hex digits and ".nrp": the only names we write or remove.
bool isReplayName(const char* name) {
  if (std::strlen(name) != 21 || name[0] != 'r' || std::strcmp(name + 17, ".nrp") != 0) {
    return false;
  }
  for (int i = 1; i < 17; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "<score> <stage> <file or -> <name as hex> [<date>]"; false for anything else.
bool parseLine(const char* s, Line& l) {
  l = Line{};
  char file[kReplayNameSize + 8] = {};
  char hex[kNameHexSize + 8] = {};
  int64_t date = 0;
  const int fields = std::sscanf(s, "%" SCNd32 " %" SCNd32 " %29s %136s %" SCNd64, &l.score,
                                 &l.stage, file, hex, &date);
  if (fields < 4) return false;
  if (fields == 5 && date > 0) l.date = date;
  if (std::strcmp(file, "-") != 0) {
    if (!isReplayName(file)) return false;
    std::memcpy(l.file.data(), file, 22);
  }
  const size_t n = std::strlen(hex);
  if (n % 2 != 0 || n > 2 * l.name.size()) return false;
  for (size_t i = 0; i < n / 2; ++i) {
    const int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    l.name[i] = char(hi * 16 + lo);
  }
  return true;
}

void readLines() {
  lineCount = 0;
  text.fill('\0');
  const int n =
      plat::readFileIn(replaysFolder(), "index.txt",
                       std::span(reinterpret_cast<uint8_t*>(text.data()), text.size() - 1));
  if (n <= 0) return;
  char* at = text.data();
  while (*at != '\0' && lineCount < kRankPlaces) {
    char* end = std::strchr(at, '\n');
    if (end == nullptr) break;  // a line without its end was never finished
    *end = '\0';
    if (parseLine(at, lines[size_t(lineCount)])) ++lineCount;
    at = end + 1;
  }
}

bool fileExists(const char* file) {
  std::array<uint8_t, 4> head;
  return plat::readFileIn(replaysFolder(), file, head) == int(head.size());
}

// Each ranking entry takes the first unused line with the same content: the
// ranking's sort is stable, so equal entries keep their order.
void matchLines() {
  for (int i = 0; i < kRankPlaces; ++i) {
    rankReplays[size_t(i)].fill('\0');
    rankDates[size_t(i)] = 0;
    for (int k = 0; k < lineCount; ++k) {
      Line& l = lines[size_t(k)];
      if (l.used || !sameEntry(l, rankEntries[size_t(i)])) continue;
      l.used = true;
      rankReplays[size_t(i)] = l.file;
      rankDates[size_t(i)] = l.date;
      break;
    }
  }
}

void writeIndex() {
  size_t at = 0;
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[size_t(i)];
    const char* file = rankReplays[size_t(i)][0] != '\0' ? rankReplays[size_t(i)].data() : "-";
    at += size_t(std::snprintf(text.data() + at, text.size() - at, "%" PRId32 " %" PRId32 " %s ",
                               e.score, e.stage, file));
    const size_t nameBytes = strnlen(e.name.data(), e.name.size());
    for (size_t k = 0; k < std::max<size_t>(nameBytes, 1); ++k) {
      at += size_t(
          std::snprintf(text.data() + at, text.size() - at, "%02x", unsigned(uint8_t(e.name[k]))));
    }
    if (rankDates[size_t(i)] > 0) {
      at += size_t(
          std::snprintf(text.data() + at, text.size() - at, " %" PRId64, rankDates[size_t(i)]));
    }
    text[at++] = '\n';
  }
  plat::writeFileIn(replaysFolder(), "index.txt",
                    std::span(reinterpret_cast<const uint8_t*>(text.data()), at));
}

void removeIfUnreferenced(const plat::KeptFile& file, void*) {
  if (!isReplayName(file.name)) return;
  for (const auto& r : rankReplays) {
    if (r[0] != '\0' && std::strcmp(r.data(), file.name) == 0) return;
  }
  plat::removeFileIn(replaysFolder(), file.name);
}

}  // namespace

void forgetReplayIndex() {
  for (auto& r : rankReplays) r.fill('\0');
  rankDates.fill(0);
  makeFresh(lines);
  lineCount = 0;
}

void readReplayIndex() {
  for (auto& r : rankReplays) r.fill('\0');
  rankDates.fill(0);
  if (!onDisk()) return;
  readLines();
  matchLines();
  for (auto& r : rankReplays) {
    if (r[0] != '\0' && !fileExists(r.data())) r.fill('\0');
  }
}

void keepPlayReplay(std::span<const uint8_t> bytes, const RankEntry& entry) {
  if (!onDisk()) return;
  uint64_t h = 0xcbf29ce484222325ULL;
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ULL;
  std::array<char, kReplayNameSize> name{};
  std::snprintf(name.data(), name.size(), "r%016" PRIx64 ".nrp", h);

  // Under the ranking's lock, as every copy of the game writes the ranking:
  // no other copy's index can come between this one's reading and writing.
  const int lock = plat::lockFolderOf(scoreFilePath());
  readLines();
  if (lineCount == kMaxLines) lineCount = kMaxLines - 1;
  Line& mine = lines[size_t(lineCount++)];
  mine = Line{};
  mine.score = entry.score;
  mine.stage = entry.stage;
  mine.name = entry.name;
  mine.file = name;
  mine.date = plat::utcNow();
  matchLines();

  bool entered = false;
  for (const auto& r : rankReplays) entered = entered || std::strcmp(r.data(), name.data()) == 0;
  if (entered && !plat::writeFileIn(replaysFolder(), name.data(), bytes)) {
    for (auto& r : rankReplays) {
      if (std::strcmp(r.data(), name.data()) == 0) r.fill('\0');
    }
  }
  plat::writeFileIn(replaysFolder(), "last.nrp", bytes);
  writeIndex();
  plat::listFilesIn(replaysFolder(), removeIfUnreferenced, nullptr);
  plat::unlockFolder(lock);
}

int readKeptReplay(int place, std::span<uint8_t> into) {
  const char* name = place < 0 ? "last.nrp"
                     : place < kRankPlaces && rankReplays[size_t(place)][0] != '\0'
                         ? rankReplays[size_t(place)].data()
                         : nullptr;
  if (name == nullptr) return plat::kFileMissing;
  return plat::readFileIn(replaysFolder(), name, into);
}

bool replayPath(int place, std::span<char> path) {
  if (place < 0) {
    folderPath(path, "last.nrp");
    return true;
  }
  if (place >= kRankPlaces || rankReplays[size_t(place)][0] == '\0') return false;
  folderPath(path, rankReplays[size_t(place)].data());
  return true;
}

int newestRankPlace() {
  int newest = -1;
  for (int i = 0; i < kRankPlaces; ++i) {
    if (rankDates[size_t(i)] > 0 &&
        (newest < 0 || rankDates[size_t(i)] > rankDates[size_t(newest)]))
      newest = i;
  }
  return newest;
}
