// The ranking in memory, its reading and saving, and the entering of a score.
#include "game/ranking.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/config_file.h"
#include "files/le_bytes.h"
#include "files/player_name.h"
#include "files/ranking_file.h"
#include "platform/platform.h"

std::array<RankEntry, kRankPlaces + 1> rankEntries;
int32_t rankMagic;

namespace {

bool rankingOnDisk = true;

// What this copy last read from or wrote to the file. When the file still
// holds exactly this at the next save, no other copy has saved meanwhile.
std::array<uint8_t, kScoreFileSize> lastSeen{};
bool lastSeenValid = false;

// Entries of this run that are not on disk yet, in the order they were
// entered: the last save failed, or none has been made since.
std::array<RankEntry, kRankPlaces> unsaved{};
int unsavedCount = 0;

// Puts the scratch entry in its place.
void sortEntries() {
  // An insertion sort: stable, so a score equal to the tenth does not push
  // out the older entry, and it allocates nothing.
  for (size_t i = 1; i < rankEntries.size(); ++i) {
    for (size_t j = i; j > 0 && rankEntries[j - 1].score < rankEntries[j].score; --j) {
      std::swap(rankEntries[j - 1], rankEntries[j]);
    }
  }
}

void rememberUnsaved(const RankEntry& entry) {
  if (unsavedCount < kRankPlaces) {
    unsaved[size_t(unsavedCount++)] = entry;
    return;
  }
  // Ten entries already wait: the one that would rank last of them all (the
  // lowest, the later of equals) can never reach the ranking; drop it.
  size_t last = 0;
  for (size_t i = 1; i < unsaved.size(); ++i) {
    if (unsaved[i].score <= unsaved[last].score) last = i;
  }
  if (entry.score <= unsaved[last].score) return;
  std::copy(unsaved.begin() + std::ptrdiff_t(last) + 1, unsaved.end(),
            unsaved.begin() + std::ptrdiff_t(last));
  unsaved.back() = entry;
}

void report(const char* what, const char* why) {
  char line[512];
  std::snprintf(line, sizeof line, "%s %s (%s); the ranking of this run is kept in memory", what,
                scoreFilePath(), why);
  plat::reportProblem(line);
}

// The one way the ranking reaches the disk, after every change. Under the
// folder's lock shared by every copy of the game: read the file as it is
// now; when another copy has saved since this one last looked, take its
// ranking and enter this run's unsaved entries into it again; then replace
// the file. The ranking in memory follows what was written. A file that is
// there but cannot be read is never replaced. (Anything saved beside the
// ranking later belongs inside the same lock.)
void saveRanking() {
  if (!rankingOnDisk) return;
  const int lock = plat::lockFolderOf(scoreFilePath());
  std::array<uint8_t, kScoreFileSize> disk{};
  const int n = plat::readFile(scoreFilePath(), disk);
  if (n == plat::kFileUnreadable) {
    report("will not replace the unreadable ranking", plat::lastFileError());
    plat::unlockFolder(lock);
    return;
  }
  const bool isRanking = n >= 4 && readLe32(std::span(disk).first(4)) == kRankMagicValue;
  if (isRanking && !(lastSeenValid && disk == lastSeen)) {
    rankMagic = parseScoreFile(std::span(disk).first(size_t(n)), rankPlaces());
    for (int i = 0; i < unsavedCount; ++i) {
      rankEntries[kRankPlaces] = unsaved[size_t(i)];
      sortEntries();
    }
  }
  const auto bytes = serializeScoreFile(rankMagic, rankPlaces());
  if (plat::replaceFileLocked(scoreFilePath(), bytes)) {
    lastSeen = bytes;
    lastSeenValid = true;
    unsavedCount = 0;
  } else {
    report("could not save the ranking to", plat::lastFileError());
  }
  plat::unlockFolder(lock);
}

}  // namespace

RankPlaces rankPlaces() { return RankPlaces(rankEntries.data(), kRankPlaces); }

void setRankingOnDisk(bool onDisk) { rankingOnDisk = onDisk; }

void resetRanking() {
  rankEntries.fill(RankEntry{});
  rankMagic = 0;
  rankingOnDisk = true;
  setPlayerName("player1");
  lastSeen.fill(0);
  lastSeenValid = false;
  unsaved.fill(RankEntry{});
  unsavedCount = 0;
}
bool rankingIsOnDisk() { return rankingOnDisk; }

bool readScoreFile() {
  lastSeenValid = false;
  unsavedCount = 0;
  int n = plat::kFileMissing;
  std::array<uint8_t, kScoreFileSize> bytes{};
  if (rankingOnDisk) {
    n = plat::readFile(scoreFilePath(), bytes);
    // Fewer than 4 bytes hold no magic at all: treat as missing.
    if (n >= 4) rankMagic = parseScoreFile(std::span(bytes).first(size_t(n)), rankPlaces());
  }
  if (n < 4) rankMagic = -1;
  if (rankMagic == kRankMagicValue) {
    lastSeen = bytes;
    lastSeenValid = true;
    return true;
  }

  rankMagic = kRankMagicValue;
  setDefaultRanking(rankPlaces());
  // The scratch entry takes a score of 0 and keeps its stage.
  RankEntry& scratch = rankEntries[kRankPlaces];
  scratch.score = 0;
  setEntryName(scratch, "player1");
  sortEntries();
  // Only a missing file or one that is no ranking is replaced: one that is
  // there but cannot be read may hold a player's best scores.
  if (n == plat::kFileUnreadable) {
    report("will not replace the unreadable ranking", plat::lastFileError());
  } else {
    saveRanking();
  }
  return false;
}

void enterScore(int32_t score) {
  RankEntry& scratch = rankEntries[kRankPlaces];
  scratch.score = score;
  setEntryName(scratch, playerName());
  scratch.stage = kEnteredStage;
  rememberUnsaved(scratch);
  sortEntries();
  saveRanking();
}

int placeForScore(int32_t score) {
  // The insertion sort puts a new entry below every equal one.
  int place = 1;
  for (int i = 0; i < kRankPlaces; ++i) place += rankEntries[size_t(i)].score >= score ? 1 : 0;
  return place <= kRankPlaces ? place : 0;
}

bool isPersonalBest(int32_t score, const char* name) {
  if (score <= 0 || placeForScore(score) == 0) return false;
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[size_t(i)];
    if (std::strncmp(e.name.data(), name, e.name.size()) == 0 && e.score >= score) return false;
  }
  return true;
}
