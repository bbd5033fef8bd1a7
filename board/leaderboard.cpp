// The in-memory ranking: places by binary search, answers cached until the
// next change, so a request's work does not grow with the stored plays.
#include "board/leaderboard.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "board/page.h"
#include "files/replay_file.h"

namespace board {
namespace {

constexpr size_t kPageEntries = 100;

// Ranking order: higher score first, then the earlier receipt.
bool before(const Entry& a, const Entry& b) {
  return a.score != b.score ? a.score > b.score : a.id < b.id;
}

}  // namespace

// Whether the game can play the entry back: uploads past the limit are
// refused, but entries stored before that may hold one. A play of no more
// frames than the game holds runs always fits; only a longer one is read.
bool Leaderboard::watchable(const Entry& e) {
  if (e.frames <= int64_t(replay::kMaxRuns)) return true;
  const auto file = store_.replayFile(e.id);
  replay::Record record;
  std::string why;
  return file && replay::readReplay(*file, record, why) && replay::watchable(record);
}

void Leaderboard::reload() {
  std::lock_guard update(updating_);
  // The marks first: a change made while reading shows as a newer mark and
  // is applied again later, never the other way round.
  int64_t mark = store_.changeMark();
  int64_t lastChange = store_.latestChange();
  std::vector<Entry> ranked = store_.bestPerPlayer();
  int64_t plays = store_.count();
  std::sort(ranked.begin(), ranked.end(), before);
  std::unordered_map<std::string, std::pair<int32_t, int64_t>> best;
  best.reserve(ranked.size());
  for (const Entry& e : ranked) best.emplace(e.name, std::make_pair(e.score, e.id));
  std::unique_lock lock(mutex_);
  ranked_ = std::move(ranked);
  best_ = std::move(best);
  plays_ = plays;
  knownMark_ = mark;
  lastChange_ = lastChange;
  changedLocked();
}

void Leaderboard::reloadIfChanged() {
  constexpr int64_t kMostChanges = 10'000;  // past this many, everything again
  int64_t mark = store_.changeMark();
  {
    std::shared_lock lock(mutex_);
    if (mark == knownMark_) return;
  }
  std::unique_lock update(updating_);
  int64_t oldest = 0;
  const std::vector<Change> changes = store_.changesSince(lastChange_, kMostChanges + 1, oldest);
  if (int64_t(changes.size()) > kMostChanges || (oldest > lastChange_ + 1 && lastChange_ > 0)) {
    update.unlock();
    reload();
    return;
  }
  std::unordered_set<std::string> touched;
  for (const Change& c : changes) {
    std::optional<Entry> e = store_.entry(c.playId);
    if (!e) {
      // Deleted for good (admin delete): whose it was is gone with it.
      update.unlock();
      reload();
      return;
    }
    touched.insert(e->name);
  }
  std::vector<std::pair<std::string, std::optional<Entry>>> bests;
  for (const std::string& name : touched) bests.emplace_back(name, store_.bestOf(name));
  const int64_t plays = store_.count();
  std::unique_lock lock(mutex_);
  for (const auto& [name, best] : bests) setBestLocked(name, best);
  plays_ = plays;
  knownMark_ = mark;
  if (!changes.empty()) lastChange_ = changes.back().seq;
  changedLocked();
}

// A player's best play as the store now has it (none: out of the ranking).
void Leaderboard::setBestLocked(const std::string& name, const std::optional<Entry>& best) {
  auto found = best_.find(name);
  // Already so (this board's own store, applied when it was made): the
  // ranking is not moved about again while readers wait for it.
  if (found != best_.end() && best && found->second == std::make_pair(best->score, best->id))
    return;
  if (found != best_.end()) {
    Entry old;
    old.score = found->second.first;
    old.id = found->second.second;
    auto at = std::lower_bound(ranked_.begin(), ranked_.end(), old, before);
    if (at != ranked_.end() && at->id == old.id) ranked_.erase(at);
    best_.erase(found);
  }
  if (best) insertLocked(*best);
}

void Leaderboard::insertLocked(const Entry& e) {
  auto found = best_.find(e.name);
  if (found != best_.end()) {
    Entry old;
    old.score = found->second.first;
    old.id = found->second.second;
    if (!before(e, old)) return;
    auto at = std::lower_bound(ranked_.begin(), ranked_.end(), old, before);
    if (at != ranked_.end() && at->id == old.id) ranked_.erase(at);
  }
  ranked_.insert(std::upper_bound(ranked_.begin(), ranked_.end(), e, before), e);
  best_[e.name] = {e.score, e.id};
}

void Leaderboard::changedLocked() {
  ++generation_;
  defaultRanking_.clear();
  defaultPage_.clear();
}

void Leaderboard::added(const Entry& play) {
  std::lock_guard update(updating_);
  std::unique_lock lock(mutex_);
  insertLocked(play);
  ++plays_;
  // The store's log holds this change too; applying it again is harmless.
  changedLocked();
}

int64_t Leaderboard::placeLocked(const std::string& name) const {
  auto found = best_.find(name);
  if (found == best_.end()) return 0;
  Entry key;
  key.score = found->second.first;
  key.id = found->second.second;
  return int64_t(std::lower_bound(ranked_.begin(), ranked_.end(), key, before) - ranked_.begin()) +
         1;
}

int64_t Leaderboard::placeOf(const std::string& name) {
  std::shared_lock lock(mutex_);
  return placeLocked(name);
}

int64_t Leaderboard::players() {
  std::shared_lock lock(mutex_);
  return int64_t(ranked_.size());
}

uint64_t Leaderboard::generation() {
  std::shared_lock lock(mutex_);
  return generation_;
}

int64_t Leaderboard::plays() {
  std::shared_lock lock(mutex_);
  return plays_;
}

void Leaderboard::setRecordAndBound(int32_t record, int32_t bound) {
  std::unique_lock lock(mutex_);
  record_ = record;
  bound_ = bound;
  changedLocked();
}

BestKnown Leaderboard::bestKnownLocked() const {
  return BestKnown{record_, ranked_.empty() ? 0 : ranked_.front().score, bound_};
}

std::string Leaderboard::rankingJson(int64_t limit, int64_t offset) {
  const bool isDefault = limit == 10 && offset == 0;
  {
    std::shared_lock lock(mutex_);
    if (isDefault && !defaultRanking_.empty()) return defaultRanking_;
  }
  std::string body;
  uint64_t generation;
  {
    std::shared_lock lock(mutex_);
    generation = generation_;
    nlohmann::json entries = nlohmann::json::array();
    for (int64_t i = offset; i < offset + limit && i < int64_t(ranked_.size()); ++i) {
      const Entry& e = ranked_[size_t(i)];
      entries.push_back({{"rank", i + 1},
                         {"name", e.name},
                         {"score", e.score},
                         {"date", e.receivedAt},
                         {"played", e.playedAt},
                         {"id", e.id},
                         {"watchable", watchable(e)}});
    }
    const BestKnown best = bestKnownLocked();
    body = nlohmann::json{{"total", int64_t(ranked_.size())},
                          {"plays", plays_},
                          {"offset", offset},
                          {"bestKnown", best.best()},
                          {"record", best.record},
                          {"bound", best.bound},
                          {"entries", entries}}
               .dump();
  }
  if (isDefault) {
    std::unique_lock lock(mutex_);
    if (generation == generation_) defaultRanking_ = body;
  }
  return body;
}

std::string Leaderboard::page(const std::optional<Entry>& mine, bool japanese) {
  // The page most asked for, English without a marked play, is kept.
  const bool usual = !mine && !japanese;
  {
    std::shared_lock lock(mutex_);
    if (usual && !defaultPage_.empty()) return defaultPage_;
  }
  std::string html;
  uint64_t generation;
  {
    std::shared_lock lock(mutex_);
    generation = generation_;
    PageData d;
    d.top.assign(ranked_.begin(), ranked_.begin() + std::min(ranked_.size(), kPageEntries));
    d.scores.reserve(ranked_.size());
    for (const Entry& e : ranked_) d.scores.push_back(e.score);
    d.total = int64_t(ranked_.size());
    d.plays = plays_;
    d.best = bestKnownLocked();
    d.japanese = japanese;
    if (mine) {
      d.mine = mine;
      d.myRank = placeLocked(mine->name);
    }
    html = renderPage(d);
  }
  if (usual) {
    std::unique_lock lock(mutex_);
    if (generation == generation_) defaultPage_ = html;
  }
  return html;
}

}  // namespace board
