// A store that times every call into the board's metrics (by operation,
// failures counted apart), around either backend.
#include <chrono>
#include <type_traits>

#include "board/metrics.h"
#include "board/store.h"

namespace board {
namespace {

// Passes calls on to the store it owns and measures how long each took and whether it threw. The
// overrides give timed() a label and a lambda; it runs the lambda on the caller's thread, books
// the duration under that label and gives back the result or the exception unchanged. Calls the
// inner store makes to its own methods do not come through here, so they count as part of the
// outer operation.
class TimedStore final : public Store {
 public:
  explicit TimedStore(std::unique_ptr<Store> inner) : inner_(std::move(inner)) {}

  // Time spent in isCopy while the inner store runs is part of insert_play, so a slow judge shows
  // up as a slow insert.
  InsertResult insertPlay(const NewPlay& p, const CopyJudge& isCopy) override {
    return timed("insert_play", [&] { return inner_->insertPlay(p, isCopy); });
  }
  int64_t insertKnown(const NewPlay& p) override {
    return timed("insert_known", [&] { return inner_->insertKnown(p); });
  }
  std::optional<Entry> bestOf(const std::string& name) override {
    return timed("best_of", [&] { return inner_->bestOf(name); });
  }
  std::vector<CopyCandidate> copyCandidates(std::span<const int64_t> marks, int limit) override {
    return timed("copy_candidates", [&] { return inner_->copyCandidates(marks, limit); });
  }
  // oldest is captured by reference, so what the inner store writes to it lands in the caller's
  // own variable.
  std::vector<Change> changesSince(int64_t seq, int64_t limit, int64_t& oldest) override {
    return timed("changes_since", [&] { return inner_->changesSince(seq, limit, oldest); });
  }
  int64_t latestChange() override {
    return timed("latest_change", [&] { return inner_->latestChange(); });
  }
  // Goes past timed(), so it leaves no duration and a throw from it is not counted in storeErrors.
  std::string copySecret() override { return inner_->copySecret(); }
  void probeWrite() override {
    timed("probe_write", [&] {
      inner_->probeWrite();
      return 0;
    });
  }
  std::optional<int64_t> findPlay(const std::string& key) override {
    return timed("find_play", [&] { return inner_->findPlay(key); });
  }
  std::optional<std::string> nameOwner(const std::string& name) override {
    return timed("name_owner", [&] { return inner_->nameOwner(name); });
  }
  std::optional<Entry> entry(int64_t id) override {
    return timed("entry", [&] { return inner_->entry(id); });
  }
  std::vector<Entry> ranking(int64_t limit, int64_t offset) override {
    return timed("ranking", [&] { return inner_->ranking(limit, offset); });
  }
  std::vector<Entry> bestPerPlayer() override {
    return timed("best_per_player", [&] { return inner_->bestPerPlayer(); });
  }
  std::vector<Entry> playerPlays(const std::string& name) override {
    return timed("player_plays", [&] { return inner_->playerPlays(name); });
  }
  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    return timed("replay_file", [&] { return inner_->replayFile(id); });
  }
  int64_t count() override {
    return timed("count", [&] { return inner_->count(); });
  }
  int64_t changeMark() override {
    return timed("change_mark", [&] { return inner_->changeMark(); });
  }
  std::vector<Entry> latest(int64_t limit) override {
    return timed("latest", [&] { return inner_->latest(limit); });
  }
  bool setHidden(int64_t id, bool hidden) override {
    return timed("set_hidden", [&] { return inner_->setHidden(id, hidden); });
  }
  bool releaseName(const std::string& name) override {
    return timed("release_name", [&] { return inner_->releaseName(name); });
  }
  StoreStats stats() override {
    return timed("stats", [&] { return inner_->stats(); });
  }
  int schemaVersion() override {
    return timed("schema_version", [&] { return inner_->schemaVersion(); });
  }
  // The time visit takes inside the call is measured too, and an exception from it that leaves the
  // inner store is booked as a failure of for_each_play.
  void forEachPlay(const std::function<void(const StoredPlay&)>& visit) override {
    timed("for_each_play", [&] { inner_->forEachPlay(visit); });
  }
  std::vector<NameClaim> names() override {
    return timed("names", [&] { return inner_->names(); });
  }
  void importAll(const std::function<void(const PlaySink&)>& produce,
                 const std::vector<NameClaim>& claims) override {
    timed("import", [&] { inner_->importAll(produce, claims); });
  }
  bool deletePlay(int64_t id) override {
    return timed("delete_play", [&] { return inner_->deletePlay(id); });
  }
  DeletedPlayer deletePlayer(const std::string& name) override {
    return timed("delete_player", [&] { return inner_->deletePlayer(name); });
  }
  std::vector<std::string> integrityCheck() override {
    return timed("integrity_check", [&] { return inner_->integrityCheck(); });
  }
  int64_t backupTo(const std::string& path) override {
    return timed("backup", [&] { return inner_->backupTo(path); });
  }

 private:
  template <typename F>
  static auto timed(const char* op, F&& body) -> std::invoke_result_t<F> {
    const auto started = std::chrono::steady_clock::now();
    // Reads the clock when called, not when defined; the branches below call it once body() has
    // ended.
    auto seconds = [&] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    try {
      // A void result cannot be held in a variable, so such calls need a branch of their own; if
      // constexpr keeps the other one from being compiled for them.
      if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        body();
        metrics().storeSeconds.observe({op}, seconds());
      } else {
        auto result = body();
        metrics().storeSeconds.observe({op}, seconds());
        return result;
      }
    } catch (...) {
      // A failed call is booked in both metrics: of 10 calls where 2 throw, storeSeconds gets 10
      // observations and storeErrors counts 2.
      metrics().storeSeconds.observe({op}, seconds());
      metrics().storeErrors.add({op});
      throw;
    }
  }

  std::unique_ptr<Store> inner_;
};

}  // namespace

// Takes over the store, which must not be null, since the methods dereference it unchecked. Only
// calls made through the returned pointer are measured.
std::unique_ptr<Store> timedStore(std::unique_ptr<Store> store) {
  return std::make_unique<TimedStore>(std::move(store));
}

}  // namespace board
