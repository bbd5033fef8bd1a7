// The ten-place ranking as the game keeps it: in memory for the whole run,
// entered into after every play and rewritten to its file (whose format is
// files/ranking_file.h), with the entries a failed save has not yet written.
#pragma once

#include <array>
#include <cstdint>

#include "files/ranking_file.h"

// Entries 0 ... 9 are the ranking, best first; entry 10 is the scratch entry
// for the score being entered.
extern std::array<RankEntry, kRankPlaces + 1> rankEntries;
extern int32_t rankMagic;

// The ten places of rankEntries, without the scratch entry.
RankPlaces rankPlaces();

// Off: the ranking starts from the defaults and never touches the disk.
void setRankingOnDisk(bool onDisk);
// The ranking in memory, the player's name and what was last read from or
// saved to the file, as at program start (on disk, nothing read yet).
void resetRanking();
bool rankingIsOnDisk();

// False when the file held no ranking: the defaults are then set and
// written back.
bool readScoreFile();
// Enters a play's score under the player's name and writes the file; the
// ranking lives on in memory when the file cannot be written.
void enterScore(int32_t score);

// What entering a score now would give, for the result shown before it is
// entered: its place (1 ... 10; 0 when it stays out, as a score equal to the
// tenth does), and whether it beats every entry under this name (an entry
// that enters while the name has none counts as a best too; 0 never does).
int placeForScore(int32_t score);
bool isPersonalBest(int32_t score, const char* name);
