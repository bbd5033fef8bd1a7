// The ranking as players see it, kept in memory: each player's best visible
// play in order, the score of each for the histogram, and the answers built
// from them. Requests read it without touching the database; this board's
// own stores update it at once, and another process's changes (the store's
// log of changes) update the players they touch within a second, never
// reading a replay file.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board/page.h"
#include "board/store.h"

namespace board {

class Leaderboard {
 public:
  explicit Leaderboard(Store& store) : store_(store) {}

  // Everything again from the store.
  void reload();
  // Follows the changes any process made since the last look: the players
  // they touch looked up again (or everything, after very many).
  void reloadIfChanged();
  // This board stored a play (visible, not yet in the ranking).
  void added(const Entry& play);

  // GET /api/ranking without ?all: the players' places from offset + 1.
  std::string rankingJson(int64_t limit, int64_t offset);
  // The web page; `mine` marks one play (?id=); in Japanese or English.
  std::string page(const std::optional<Entry>& mine, bool japanese = false);
  // The place of a player's best play (0: not ranked).
  int64_t placeOf(const std::string& name);
  int64_t players();
  int64_t plays();
  // Moves on with every change this board has seen.
  uint64_t generation();
  // The shipped record's verified score and the bound (0: not known), shown
  // with the board's own best on the page and in the ranking's JSON.
  void setRecordAndBound(int32_t record, int32_t bound);

 private:
  void insertLocked(const Entry& e);
  void setBestLocked(const std::string& name, const std::optional<Entry>& best);
  void changedLocked();
  BestKnown bestKnownLocked() const;
  bool watchable(const Entry& e);
  int64_t placeLocked(const std::string& name) const;

  Store& store_;
  std::mutex updating_;  // one reload or update at a time
  mutable std::shared_mutex mutex_;
  std::vector<Entry> ranked_;  // best per player: score high to low, then receipt
  std::unordered_map<std::string, std::pair<int32_t, int64_t>> best_;  // name -> score, id
  int64_t plays_ = 0;
  int32_t record_ = 0, bound_ = 0;
  int64_t knownMark_ = -1;
  int64_t lastChange_ = 0;  // the store's last change applied
  // Answers built since the last change; cleared by every change.
  uint64_t generation_ = 0;
  std::string defaultRanking_;
  std::string defaultPage_;
};

}  // namespace board
