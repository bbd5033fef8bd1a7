// The replays kept beside the ranking, in <sysdata>/replays/: one file per
// ranking entry that has one (named after a hash of its bytes), last.nrp for
// the last play whatever it scored, and index.txt tying each entry to its
// file. The index is written after the ranking and after the files it names,
// so a crash at any moment leaves at worst an entry without a replay. Nothing
// here allocates, and nothing reaches through a link: a replays/ that is a
// link, or a link inside it, is never read, written or followed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "files/config_file.h"
#include "game/ranking.h"

inline constexpr int kReplayNameSize = 24;  // "r0123456789abcdef.nrp" and its NUL
inline constexpr size_t kReplayPathSize = kMaxSysdataFolder + 40;

// The replay file name of each ranking place; empty for none.
extern std::array<std::array<char, kReplayNameSize>, kRankPlaces> rankReplays;
// When each place's play ended (seconds since 1970, UTC); 0 when unknown.
// The ranking file has no room for it, so the index keeps it as a fifth
// field of its line, which readers of four fields pass over.
extern std::array<int64_t, kRankPlaces> rankDates;

// The place whose play is the newest of those dated, or -1.
int newestRankPlace();

// Ties the ranking in memory to the replays the index names; an entry whose
// line is missing or names a file that is gone gets none.
void readReplayIndex();
// No replay kept with any place, the index not read: as at program start.
void forgetReplayIndex();

// After the play's score was entered (enterScore): writes the play's replay
// when its entry is in the ranking, last.nrp, then the index, and removes
// every replay no entry refers to. `entry` is what enterScore entered.
void keepPlayReplay(std::span<const uint8_t> replayBytes, const RankEntry& entry);

// Reads a ranking place's replay (place -1: last.nrp) from replays/, through
// no link: the number of bytes, or plat::kFileMissing / kFileUnreadable.
int readKeptReplay(int place, std::span<uint8_t> into);

// The path of a ranking place's replay, or of last.nrp for place -1; false
// when the place has none.
bool replayPath(int place, std::span<char> path);
