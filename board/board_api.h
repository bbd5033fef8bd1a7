// What the board answers, apart from how requests arrive: uploads checked,
// verified and stored, the ranking, players, files and health. The HTTP
// side (board_server.cpp) hands requests in and sends the answers out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/leaderboard.h"
#include "board/play_key.h"
#include "board/rate_limit.h"
#include "board/store.h"
#include "board/verify_pool.h"
#include "files/replay_file.h"

namespace board {

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

struct Upload {
  std::string address;
  std::string key;        // X-Neroka-Key: the player's public key, hex
  std::string signature;  // X-Neroka-Signature: over the file (player_key.h), hex
  std::string body;
};

// An upload that passed every cheap check and waits for its re-run.
struct PendingUpload;

// Answers of uploads the board refused after a re-run, by what decided them
// (the play and what the file claims of it), the newest `capacity` kept.
class RefusalMemory {
 public:
  explicit RefusalMemory(size_t capacity) : capacity_(capacity) {}
  std::optional<Answer> find(const std::string& key);
  void remember(const std::string& key, const Answer& answer);
  size_t size();

 private:
  size_t capacity_;
  std::mutex mutex_;
  std::list<std::pair<std::string, Answer>> order_;  // newest first
  std::unordered_map<std::string, std::list<std::pair<std::string, Answer>>::iterator> index_;
};

// The longest a claimed date may lie ahead of the board's clock.
inline constexpr int64_t kDateSkewSeconds = 24 * 60 * 60;
// An upload costs one token and one more for every this many frames re-run.
inline constexpr double kFramesPerToken = 3600;
inline constexpr size_t kRememberedRefusals = 10'000;

class BoardApi {
 public:
  BoardApi(Store& store, VerifyPool& pool, double rate, double burst);

  // Counts a read against the address's rate; an answer when refused.
  std::optional<Answer> admitRead(const std::string& address);

  // An upload in two halves: everything cheap first (an answer, or a
  // verification to run), then what the verification decided.
  struct Prepared {
    std::optional<Answer> answer;
    std::shared_ptr<PendingUpload> pending;  // set when a re-run is needed
  };
  Prepared prepareUpload(const Upload& upload, int64_t nowUtc);
  Answer finishUpload(const PendingUpload& pending, const Verification& verification);
  // Both halves on the calling thread.
  Answer upload(const Upload& upload, int64_t nowUtc);
  std::span<const uint8_t> pendingFile(const PendingUpload& pending) const;
  int64_t pendingFrames(const PendingUpload& pending) const;

  Answer ranking(const std::map<std::string, std::string>& query);
  Answer player(const std::string& name);
  Answer replayFile(const std::string& idText);
  Answer page(const std::map<std::string, std::string>& query);
  Answer health();

  Leaderboard& leaderboard() { return leaderboard_; }
  // Where /healthz reads the verify line: uploads re-running, and waiting.
  void setQueueState(std::function<std::pair<int, int>()> state) { queueState_ = std::move(state); }
  RefusalMemory& refusals() { return refusals_; }
  // The per-address rate from now on (a reloaded configuration).
  void setRateLimit(double rate, double burst) { limiter_.setLimits(rate, burst); }
  // What /healthz reports as wrong (empty: nothing); set by the server's
  // health checks.
  void setHealthProblem(const std::string& problem);

 private:
  Answer stored(int status, int64_t id, const std::string& name);
  std::optional<Answer> claimRefused(int64_t id, const replay::Record& claim);
  std::optional<Answer> knownRefused(int64_t id);
  std::optional<Answer> storedAnswer(const CanonicalPlay& play);
  std::optional<int64_t> copyOf(const CanonicalPlay& play, const std::string& owner);
  static std::optional<int64_t> copyAmong(const CanonicalPlay& play, const std::string& owner,
                                          const std::vector<CopyCandidate>& stored);
  static Answer nameTaken(bool reserved);
  static Answer copyAnswer(int64_t original);

  Store& store_;
  VerifyPool& pool_;
  RateLimiter limiter_;
  Leaderboard leaderboard_;
  RefusalMemory refusals_{kRememberedRefusals};
  std::function<std::pair<int, int>()> queueState_;
  std::mutex allCacheMutex_;
  std::map<std::pair<int64_t, int64_t>, std::string> allCache_;  // ?all=1 pages
  int64_t allCacheMark_ = -1;
  std::string secret_;  // the store's copy secret
  std::mutex healthMutex_;
  std::string healthProblem_;
  std::atomic<int> storing_{0};  // verified uploads the database is taking
};

Answer errorAnswer(int status, const std::string& error, const std::string& detail = {});

// A play as the store keeps it, `owner`'s, with its copy marks.
NewPlay playToStore(const CanonicalPlay& play, const std::string& owner, int32_t score,
                    int64_t frames, const std::string& secret);

// A play the operator vouches for as known (the record, admin known):
// verified here (one play at a time in this process) and stored as the
// board's, so no upload of it or of a copy is anyone's. Its id, or the
// reason in `why`.
std::optional<int64_t> storeKnownPlay(Store& store, std::span<const uint8_t> file,
                                      std::string& why);

}  // namespace board
