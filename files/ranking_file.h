// The ranking file's format: ten entries of 72 bytes after a magic number,
// 724 bytes in all, and the ranking a missing file is replaced with. The
// ranking the game keeps and updates is game/ranking.h's.
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct RankEntry {
  std::array<char, 64> name{};  // NUL-terminated
  int32_t score = 0;
  int32_t stage = 0;  // 5 = the game was completed (shown as "クリア")
};

inline constexpr int kRankPlaces = 10;
inline constexpr int kScoreFileSize = 724;
inline constexpr int32_t kRankMagicValue = 10610200;
inline constexpr int32_t kClearedStage = 5;
inline constexpr int32_t kEnteredStage = 1;  // scores of a play are entered with stage 1

using RankPlaces = std::span<RankEntry, kRankPlaces>;

// The name cut to fit the entry's field, the rest of it NULs.
void setEntryName(RankEntry& e, const char* name);
// The ranking a fresh file starts with.
void setDefaultRanking(RankPlaces places);
// Reads the file's bytes into the places and returns the magic number. A
// short file keeps what it has and gives empty entries for the rest; every
// name ends in a NUL.
int32_t parseScoreFile(std::span<const uint8_t> bytes, RankPlaces into);
std::array<uint8_t, kScoreFileSize> serializeScoreFile(
    int32_t magic, std::span<const RankEntry, kRankPlaces> places);
