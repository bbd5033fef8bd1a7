// The ten-place ranking, kept in memory for the whole run and rewritten to
// its 724-byte file after every play.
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

// Entries 0 ... 9 are the ranking, best first; entry 10 is the scratch entry
// for the score being entered.
extern std::array<RankEntry, kRankPlaces + 1> rankEntries;
extern int32_t rankMagic;

// Off: the ranking starts from the defaults and never touches the disk.
void setRankingOnDisk(bool onDisk);
// The ranking in memory, the player's name and what was last read from or
// saved to the file, as at program start (on disk, nothing read yet).
void resetRanking();
bool rankingIsOnDisk();

// The name a play's entry gets: "player1" until the player sets one.
void setPlayerName(const char* name);
const char* playerName();
inline constexpr int32_t kEnteredStage = 1;  // scores of a play are entered with stage 1

void setDefaultRanking();
// Reads the file's bytes into the ranking. A short file keeps what it has
// and gives empty entries for the rest; every name ends in a NUL.
void parseScoreFile(std::span<const uint8_t> bytes);
std::array<uint8_t, kScoreFileSize> serializeScoreFile();

// False when the file held no ranking: the defaults are then set and
// written back.
bool readScoreFile();
// Enters a play's score and writes the file; the ranking lives on in
// memory when the file cannot be written.
void enterScore(int32_t score);

// What entering a score now would give, for the result shown before it is
// entered: its place (1 ... 10; 0 when it stays out, as a score equal to the
// tenth does), and whether it beats every entry under this name (an entry
// that enters while the name has none counts as a best too; 0 never does).
int placeForScore(int32_t score);
bool isPersonalBest(int32_t score, const char* name);
