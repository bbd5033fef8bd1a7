// The ranking file's bytes and the default ranking.
#include "files/ranking_file.h"

#include <algorithm>
#include <cstring>

#include "files/le_bytes.h"

namespace {

// An entry is stored as score at +0, stage at +4 and name at +8, so 4 + 4 + 64 = 72 bytes; ten of
// them after the 4-byte magic make 724, which is kScoreFileSize. parseScoreFile and
// serializeScoreFile both work out their offsets from these sizes and must stay mirror images.
constexpr int kEntryBytes = 72;
constexpr int kNameBytes = 64;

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

}  // namespace

void setEntryName(RankEntry& e, const char* name) {
  e.name.fill('\0');
  // At most 63 bytes are copied, without a terminator; the fill above supplies the NUL and clears
  // what a longer earlier name left behind.
  std::memcpy(e.name.data(), name, strnlen(name, e.name.size() - 1));
}

void setDefaultRanking(RankPlaces places) {
  for (int i = 0; i < kRankPlaces; ++i) {
    setEntryName(places[i], kDefaultRanking[i].name);
    places[i].score = kDefaultRanking[i].score;
    places[i].stage = kDefaultRanking[i].stage;
  }
}

int32_t parseScoreFile(std::span<const uint8_t> bytes, RankPlaces into) {
  // Missing bytes read as zero: a short file keeps what it has and the rest
  // become empty entries of score 0.
  std::array<uint8_t, kScoreFileSize> full{};
  // Bytes past 724 are ignored.
  std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
  const std::span<const uint8_t> b(full);
  for (int i = 0; i < kRankPlaces; ++i) {
    RankEntry& e = into[size_t(i)];
    // Entry 0 starts at 4 and entry 9 at 652, ending exactly at 724.
    const size_t at = size_t(4 + kEntryBytes * i);
    e.score = readLe32(b.subspan(at, 4));
    e.stage = readLe32(b.subspan(at + 4, 4));
    std::memcpy(e.name.data(), &full[at + 8], kNameBytes);
    e.name[kNameBytes - 1] = '\0';  // a name without its NUL is cut at 63 bytes
  }
  // The magic is handed back unchecked, after the places have been overwritten; comparing it with
  // kRankMagicValue is left to the caller.
  return readLe32(b.subspan(0, 4));
}

std::array<uint8_t, kScoreFileSize> serializeScoreFile(
    int32_t magic, std::span<const RankEntry, kRankPlaces> places) {
  std::array<uint8_t, kScoreFileSize> out{};
  const std::span<uint8_t> b(out);
  writeLe32(b.subspan(0, 4), magic);
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = places[size_t(i)];
    const size_t at = size_t(4 + kEntryBytes * i);
    writeLe32(b.subspan(at, 4), e.score);
    writeLe32(b.subspan(at + 4, 4), e.stage);
    std::memcpy(&out[at + 8], e.name.data(), kNameBytes);
  }
  return out;
}
