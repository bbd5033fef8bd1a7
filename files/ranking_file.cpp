#include "files/ranking_file.h"

#include <algorithm>
#include <cstring>

#include "files/config_file.h"
#include "files/le_bytes.h"
#include "platform/platform.h"

std::array<RankEntry, kRankPlaces + 1> rankEntries;
int32_t rankMagic;

namespace {

constexpr int kEntryBytes = 72;
constexpr int kNameBytes = 64;
constexpr int32_t kEnteredStage = 1;  // scores of a play are entered with stage 1
bool rankingOnDisk = true;

struct DefaultEntry {
  const char* name;
  int32_t score;
  int32_t stage;
};

constexpr std::array<DefaultEntry, kRankPlaces> kDefaultRanking{{
    {"player1", 10, 4},
    {"player2", 9, 3},
    {"player3", 8, 2},
    {"player4", 7, 1},
    {"player5", 6, 1},
    {"player6", 5, 1},
    {"player7", 4, 1},
    {"player8", 3, 1},
    {"player9", 2, 1},
    {"playerA", 1, 1},
}};

void setName(RankEntry& e, const char* name) {
  e.name.fill('\0');
  std::strncpy(e.name.data(), name, e.name.size() - 1);
}

// Puts the scratch entry in its place and writes the file.
void sortAndSave() {
  // An insertion sort: stable, so a score equal to the tenth does not push
  // out the older entry, and it allocates nothing.
  for (size_t i = 1; i < rankEntries.size(); ++i) {
    for (size_t j = i; j > 0 && rankEntries[j - 1].score < rankEntries[j].score; --j) {
      std::swap(rankEntries[j - 1], rankEntries[j]);
    }
  }

  if (!rankingOnDisk) return;
  const auto bytes = serializeScoreFile();
  plat::writeFileAtomic(scoreFilePath(), bytes);
}

}  // namespace

void setRankingOnDisk(bool onDisk) { rankingOnDisk = onDisk; }

void setDefaultRanking() {
  for (int i = 0; i < kRankPlaces; ++i) {
    setName(rankEntries[i], kDefaultRanking[i].name);
    rankEntries[i].score = kDefaultRanking[i].score;
    rankEntries[i].stage = kDefaultRanking[i].stage;
  }
}

void parseScoreFile(std::span<const uint8_t> bytes) {
  // Missing bytes read as zero: a short file keeps what it has and the rest
  // become empty entries of score 0.
  std::array<uint8_t, kScoreFileSize> full{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
  const std::span<const uint8_t> b(full);
  rankMagic = readLe32(b.subspan(0, 4));
  for (int i = 0; i < kRankPlaces; ++i) {
    RankEntry& e = rankEntries[i];
    const size_t at = size_t(4 + kEntryBytes * i);
    e.score = readLe32(b.subspan(at, 4));
    e.stage = readLe32(b.subspan(at + 4, 4));
    std::memcpy(e.name.data(), &full[at + 8], kNameBytes);
    e.name[kNameBytes - 1] = '\0';  // a name without its NUL is cut at 63 bytes
  }
}

std::array<uint8_t, kScoreFileSize> serializeScoreFile() {
  std::array<uint8_t, kScoreFileSize> out{};
  const std::span<uint8_t> b(out);
  writeLe32(b.subspan(0, 4), rankMagic);
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[i];
    const size_t at = size_t(4 + kEntryBytes * i);
    writeLe32(b.subspan(at, 4), e.score);
    writeLe32(b.subspan(at + 4, 4), e.stage);
    std::memcpy(&out[at + 8], e.name.data(), kNameBytes);
  }
  return out;
}

bool readScoreFile() {
  int n = -1;
  if (rankingOnDisk) {
    std::array<uint8_t, kScoreFileSize> bytes{};
    n = plat::readFile(scoreFilePath(), bytes);
    // Fewer than 4 bytes hold no magic at all: treat as missing.
    if (n >= 4) parseScoreFile(std::span(bytes).first(size_t(n)));
  }
  if (n < 4) rankMagic = -1;
  if (rankMagic == kRankMagicValue) return true;

  rankMagic = kRankMagicValue;
  setDefaultRanking();
  // The scratch entry takes a score of 0 and keeps its stage.
  RankEntry& scratch = rankEntries[kRankPlaces];
  scratch.score = 0;
  setName(scratch, "player1");
  sortAndSave();
  return false;
}

void enterScore(int32_t score) {
  RankEntry& scratch = rankEntries[kRankPlaces];
  scratch.score = score;
  setName(scratch, "player1");
  scratch.stage = kEnteredStage;
  sortAndSave();
}
