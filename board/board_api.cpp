// The board's answers. An upload is refused as early and as cheaply as it
// can be: the file read, the name, the date and the signature checked, the
// play found stored or its refusal remembered, and only then re-run.
#include "board/board_api.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include "board/board_text.h"
#include "board/copy_sketch.h"
#include "board/page.h"
#include "board/play_key.h"
#include "board/sha256.h"
#include "files/replay_file.h"
#include "platform/common/player_key.h"
#include "tools/verify/replay_verify.h"

namespace board {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

// The refusal text in ranking() spells this number out, so the two change together.
constexpr int64_t kMaxLimit = 100;
constexpr int64_t kMaxOffset = 1'000'000'000;
constexpr size_t kCachedAllPages = 256;

// Text that is not valid UTF-8 gets replacement characters here instead of an exception, so a
// strange name or error text cannot cost the client its answer.
Answer jsonAnswer(int status, const json& body) {
  Answer a;
  a.status = status;
  a.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return a;
}

// Lower-case or upper-case hex of exactly `bytes` bytes.
bool hexBytes(const std::string& hex, std::span<uint8_t> out) {
  // The size is compared first: a 32-byte key needs exactly 64 characters. The decoded length is
  // compared as well, since decoding stops at a character that is not hex.
  size_t length = 0;
  return hex.size() == 2 * out.size() &&
         sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length,
                        nullptr) == 0 &&
         length == out.size();
}

// libsodium ends its text with a zero byte, hence one character more in the buffer and pop_back at
// the end: the two bytes 0a ff need 5 characters and give "0aff". Owner keys go through here, so a
// key sent in upper case is the same owner.
std::string lowerHex(std::span<const uint8_t> bytes) {
  std::string s(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), bytes.data(), bytes.size());
  s.pop_back();
  return s;
}

// Null means the parameter is absent, while one given without a value yields an empty string. The
// pointer looks into the query map and lasts no longer than it.
const std::string* param(const std::map<std::string, std::string>& query, const char* key) {
  auto it = query.find(key);
  return it == query.end() ? nullptr : &it->second;
}

}  // namespace

Answer errorAnswer(int status, const std::string& error, const std::string& detail) {
  json j = {{"error", error}};
  if (!detail.empty()) j["detail"] = detail;
  return jsonAnswer(status, j);
}

// What prepareUpload hands to finishUpload across the re-run. It owns all its data, so the request
// may be gone by the time the verdict comes.
struct PendingUpload {
  std::string address;
  CanonicalPlay play;
  std::string ownerKey;
  std::vector<uint8_t> original;  // the file as sent: what the re-run reads
};

// Finding a refusal also makes it the newest. splice moves the list node without invalidating its
// iterator, so the one held in index_ stays right.
std::optional<Answer> RefusalMemory::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, it->second);
  return it->second->second;
}

void RefusalMemory::remember(const std::string& key, const Answer& answer) {
  std::lock_guard lock(mutex_);
  // A key already known keeps its first answer; a second list node for it would leave the index
  // pointing at only one of the two.
  if (index_.count(key) != 0) return;
  order_.emplace_front(key, answer);
  index_[key] = order_.begin();
  // Drops the least recently used. With a capacity of 2: remember a, remember b, find a, remember
  // c, and b is the one that goes. The index entry goes first because its key is read from the
  // list node.
  while (order_.size() > capacity_) {
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

size_t RefusalMemory::size() {
  std::lock_guard lock(mutex_);
  return order_.size();
}

// The copy secret is read once and kept, as the marks of every upload must be made with the same
// secret as the marks already stored. The leaderboard is loaded before the constructor returns, so
// the first request already finds it filled.
BoardApi::BoardApi(Store& store, VerifyPool& pool, double rate, double burst)
    : store_(store),
      pool_(pool),
      limiter_(rate, burst),
      leaderboard_(store),
      secret_(store.copySecret()) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  leaderboard_.reload();
}

// An empty result means the request may go on; otherwise the answer is the refusal to send. One
// reading of the clock serves both the decision and the waiting time.
std::optional<Answer> BoardApi::admitRead(const std::string& address) {
  auto now = Clock::now();
  if (limiter_.allow(address, now)) return std::nullopt;
  Answer a = errorAnswer(429, "rate limit", "too many requests from this address");
  a.headers.emplace_back("Retry-After", std::to_string(limiter_.retryAfterSeconds(address, now)));
  return a;
}

// A view into the pending upload, valid only while that upload is alive.
std::span<const uint8_t> BoardApi::pendingFile(const PendingUpload& pending) const {
  return pending.original;
}

int64_t BoardApi::pendingFrames(const PendingUpload& pending) const {
  return int64_t(pending.play.record.frames);
}

// Gives either an answer to send at once or a pending upload for the re-run, never both. A caller
// that gets no answer verifies pendingFile() and passes the outcome to finishUpload.
BoardApi::Prepared BoardApi::prepareUpload(const Upload& up, int64_t nowUtc) {
  auto now = Clock::now();
  if (!limiter_.allow(up.address, now)) {
    Answer a = errorAnswer(429, "rate limit", "too many requests from this address");
    a.headers.emplace_back("Retry-After",
                           std::to_string(limiter_.retryAfterSeconds(up.address, now)));
    return {a, nullptr};
  }
  std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(up.body.data()), up.body.size());
  replay::Record record;
  std::string why;
  if (!replay::readReplay(file, record, why)) return {errorAnswer(422, "unreadable", why), nullptr};
  if (!validPlayerName(record.name, &why)) return {errorAnswer(422, "name", why), nullptr};
  if (!replay::watchable(record, &why)) return {errorAnswer(422, "unwatchable", why), nullptr};
  // Allows for a player's clock running somewhat ahead; a date exactly at the limit still passes.
  if (record.utcSeconds > nowUtc + kDateSkewSeconds) {
    return {errorAnswer(422, "date",
                        "the play is dated " + replay::formatUtc(record.utcSeconds) +
                            ", after this board's clock"),
            nullptr};
  }

  // The player's key and signature over the file (and so the name in it).
  std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> key{};
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  if (up.key.empty() || up.signature.empty())
    return {errorAnswer(422, "signature", "an upload carries the player's key and signature"),
            nullptr};
  const std::array<uint8_t, 48> message = plat::uploadMessage(file);
  // The order matters: the signature is checked only after both texts have filled their arrays.
  // The message is computed from the bytes that arrived, so a signature made for another file does
  // not match.
  if (!hexBytes(up.key, key) || !hexBytes(up.signature, signature) ||
      crypto_sign_verify_detached(signature.data(), message.data(), message.size(), key.data()) !=
          0) {
    return {errorAnswer(422, "signature", "the signature does not match the key and the file"),
            nullptr};
  }

  auto pending = std::make_shared<PendingUpload>();
  pending->address = up.address;
  pending->play = canonicalPlay(record);
  pending->ownerKey = lowerHex(key);
  // Asked before the name and the copies, so sending a stored play again gets its id and rank back
  // even if its name has meanwhile gone to another key.
  if (auto answer = storedAnswer(pending->play)) return {*answer, nullptr};
  // nameOwner has three answers: nothing for a free name, an empty key for a reserved one, or the
  // owner's key. An empty key equals no uploader's, so a reserved name is refused as well, with
  // its own text.
  if (auto owner = store_.nameOwner(record.name); owner && *owner != pending->ownerKey) {
    return {nameTaken(owner->empty()), nullptr};
  }
  if (auto original = copyOf(pending->play, pending->ownerKey)) {
    // Another board may have stored this very play since the look above.
    if (auto answer = storedAnswer(pending->play)) return {*answer, nullptr};
    return {copyAnswer(*original), nullptr};
  }
  // Comes before the charge below, so repeating a refused play costs the address neither a re-run
  // nor its price.
  if (auto remembered = refusals_.find(pending->play.verdictKey)) return {*remembered, nullptr};

  // A re-run is paid for by its length: an hour of frames costs an hour's share.
  limiter_.charge(up.address, now, double(record.frames) / kFramesPerToken);
  // `file` only looks into the request's body, and the re-run may come after the request is gone,
  // so the bytes are copied, but only for an upload that got this far.
  pending->original.assign(file.begin(), file.end());
  return {std::nullopt, pending};
}

// Turns the verdict of the re-run into an answer and stores the play if it held. Mismatch, desync
// and unreadable are remembered, because the same play would end the same way again. A busy or
// failed verifier says nothing about the play, so the next try is run anew.
Answer BoardApi::finishUpload(const PendingUpload& p, const Verification& v) {
  Answer refusal;
  switch (v.outcome) {
    case Verification::Outcome::kOk: break;
    case Verification::Outcome::kBusy: {
      Answer a = errorAnswer(503, "busy", "every verifier is busy; try again shortly");
      a.headers.emplace_back("Retry-After", "1");
      return a;
    }
    case Verification::Outcome::kWorkerFailed:
      return errorAnswer(500, "verifier failed", "the verifier stopped on this file");
    case Verification::Outcome::kMismatch:
      refusal = jsonAnswer(422, {{"error", "mismatch"},
                                 {"detail", v.error},
                                 {"score", v.score},
                                 {"recordedScore", v.recordedScore}});
      refusals_.remember(p.play.verdictKey, refusal);
      return refusal;
    case Verification::Outcome::kDesync:
      refusal =
          jsonAnswer(422, {{"error", "desync"}, {"detail", v.error}, {"second", v.desyncSecond}});
      refusals_.remember(p.play.verdictKey, refusal);
      return refusal;
    case Verification::Outcome::kUnreadable:
      refusal = errorAnswer(422, "unreadable", v.error);
      refusals_.remember(p.play.verdictKey, refusal);
      return refusal;
  }
  // Score and frames come from the re-run, not from what the file claims.
  const NewPlay play = playToStore(p.play, p.ownerKey, v.score, v.frames, secret_);
  InsertResult r;
  {
    // Counted while the database takes it (/healthz "storing").
    struct Storing {
      std::atomic<int>& n;
      // Counted down in the destructor, so an insert that throws does not leave the count too high
      // for good.
      explicit Storing(std::atomic<int>& count) : n(count) { ++n; }
      ~Storing() { --n; }
    } storing(storing_);
    // Asked again inside the insert: a copy verified beside this one may
    // have been stored since the look before the re-run.
    r = store_.insertPlay(play, [&](const std::vector<CopyCandidate>& stored) {
      return copyAmong(p.play, p.ownerKey, stored);
    });
  }
  // The insert can end in four ways: a copy of another play (0 stands for none), a name taken in
  // the meantime, a new row, or the same play already stored, which falls through to the 200 at
  // the end.
  if (r.copyOf != 0) return copyAnswer(r.copyOf);
  if (r.nameTaken) return nameTaken(false);
  if (r.created) {
    Entry e;
    e.id = r.id;
    e.name = play.name;
    e.score = play.score;
    e.frames = play.frames;
    e.playedAt = play.playedAt;
    e.receivedAt = play.receivedAt;
    // The leaderboard learns of the play before stored() asks it for the rank, so the rank in the
    // answer already counts this play.
    leaderboard_.added(e);
    return stored(201, r.id, play.name);
  }
  return stored(200, r.id, "");
}

// Both uploads and storeKnownPlay build their rows here, so the two kinds are stored alike.
NewPlay playToStore(const CanonicalPlay& c, const std::string& owner, int32_t score, int64_t frames,
                    const std::string& secret) {
  NewPlay play;
  play.playKey = c.playKey;
  // Hashes the canonical file, the one stored below, not the bytes as they were sent. The admin
  // check command recomputes this hash from the stored file.
  play.fileHash = sha256Hex(c.file);
  play.name = c.record.name;
  play.ownerKey = owner;
  play.score = score;
  play.frames = frames;
  play.playedAt = replay::formatUtc(c.record.utcSeconds);
  play.receivedAt = utcNow();
  play.file = c.file;
  play.copyMarks = copyMarks(c.steering, secret);
  return play;
}

std::optional<int64_t> storeKnownPlay(Store& store, std::span<const uint8_t> file,
                                      std::string& why) {
  // Runs in the calling process, unlike an upload, which goes through the pool of verifiers. On
  // failure `why` holds the reason and nothing is stored.
  const replay::VerifyReport report = replay::verifyReplay(file);
  if (report.verdict != replay::Verdict::kOk) {
    why = std::string("it does not verify (") + replay::verdictName(report.verdict) +
          (report.error.empty() ? "" : ": " + report.error) + ")";
    return std::nullopt;
  }
  replay::Record record;
  if (!replay::readReplay(file, record, why)) return std::nullopt;
  const CanonicalPlay c = canonicalPlay(record);
  // Owned by the board and not by any player's key; this owner is what knownRefused looks for when
  // someone uploads the same play.
  return store.insertKnown(
      playToStore(c, kBoardOwner, report.score, report.frames, store.copySecret()));
}

Answer BoardApi::nameTaken(bool reserved) {
  return errorAnswer(403, "name-taken",
                     reserved ? "this name is kept for a player of this board's earlier days"
                              : "another player's key owns this name (or one that reads as it)"
                                " on this board");
}

// Also used for plays the board owns, so an uploader sees the same 409 for those as for another
// player's play.
Answer BoardApi::copyAnswer(int64_t original) {
  return jsonAnswer(409, {{"error", "copy"},
                          {"id", original},
                          {"detail", "this play repeats play " + std::to_string(original) +
                                         ", which is not yours"}});
}

// Already stored, under whatever name, date or encoding: the first entry,
// if the file claims of it what the board found.
std::optional<Answer> BoardApi::storedAnswer(const CanonicalPlay& play) {
  const std::optional<int64_t> id = store_.findPlay(play.playKey);
  if (!id) return std::nullopt;
  // The order matters: a play the board owns is refused as a copy even if the file's claims are
  // right, and only then are the claims compared.
  if (auto refused = knownRefused(*id)) return refused;
  if (auto refused = claimRefused(*id, play.record)) return refused;
  return stored(200, *id, "");
}

// A play the board owns (the record, a known play) is nobody's upload.
std::optional<Answer> BoardApi::knownRefused(int64_t id) {
  std::optional<Entry> e = store_.entry(id);
  if (!e || e->ownerKey != kBoardOwner) return std::nullopt;
  return copyAnswer(id);
}

// The stored play of another owner (or the board's) this one repeats: the
// plays sharing the most copy marks compared in full.
std::optional<int64_t> BoardApi::copyOf(const CanonicalPlay& play, const std::string& owner) {
  // The marks narrow the search to at most kCopyCandidates plays, so the full comparison of the
  // steering runs on a few files and not on the whole board.
  const std::vector<int64_t> marks = copyMarks(play.steering, secret_);
  return copyAmong(play, owner, store_.copyCandidates(marks, kCopyCandidates));
}

std::optional<int64_t> BoardApi::copyAmong(const CanonicalPlay& play, const std::string& owner,
                                           const std::vector<CopyCandidate>& stored) {
  // The first match decides. finishUpload runs this same loop inside the insert, on the candidates
  // the store gives it there.
  for (const CopyCandidate& c : stored) {
    if (c.ownerKey == owner) continue;  // the same owner may improve their own play
    replay::Record r;
    std::string why;
    // A stored file that does not read is passed over, and so is a play made under another version
    // of the rules: only plays under the same rules are compared.
    if (!replay::readReplay(c.file, r, why) || r.rulesVersion != play.record.rulesVersion) continue;
    if (steersAlike(play.steering, steeringOf(r))) return c.id;
  }
  return std::nullopt;
}

// A stored play's file against what an upload of the same play claims:
// another score or length is a mismatch, other digests a desync, without a
// re-run (the stored play was re-run when it came).
std::optional<Answer> BoardApi::claimRefused(int64_t id, const replay::Record& claim) {
  std::optional<Entry> e = store_.entry(id);
  if (!e) return std::nullopt;
  // With 1200 points stored, an upload of the same play claiming 1300 is answered with score 1200
  // and recordedScore 1300.
  if (e->score != claim.score || e->frames != int64_t(claim.frames)) {
    return jsonAnswer(422, {{"error", "mismatch"},
                            {"detail", "this play is stored with another score or length"},
                            {"score", e->score},
                            {"recordedScore", claim.score}});
  }
  std::optional<std::vector<uint8_t>> file = store_.replayFile(id);
  replay::Record storedRecord;
  std::string why;
  // Without a stored file that reads there is nothing to hold the digests against, so the claim
  // stands on its score and length alone.
  if (!file || !replay::readReplay(*file, storedRecord, why)) return std::nullopt;
  // Compares only as many digests as both files have. The position of the first difference goes
  // out as "second": if digests 0 to 11 agree and the next does not, it is 12.
  for (size_t k = 0; k < claim.digests.size() && k < storedRecord.digests.size(); ++k) {
    if (claim.digests[k] != storedRecord.digests[k]) {
      return jsonAnswer(422, {{"error", "desync"},
                              {"detail", "the file's state digests are not this play's"},
                              {"second", int64_t(k)}});
    }
  }
  return std::nullopt;
}

// The whole way of an upload in one call, blocking its thread until the verifier is done. pending
// is set whenever there is no answer, so it can be followed without a test.
Answer BoardApi::upload(const Upload& up, int64_t nowUtc) {
  Prepared p = prepareUpload(up, nowUtc);
  if (p.answer) return *p.answer;
  return finishUpload(*p.pending, pool_.verify(p.pending->original));
}

Answer BoardApi::stored(int status, int64_t id, const std::string& knownName) {
  std::string name = knownName;
  int32_t score = 0;
  std::optional<Entry> e = store_.entry(id);
  // The play may have been deleted between being stored or found and this read, by the admin tools
  // for instance.
  if (!e) return errorAnswer(500, "storage", "stored play vanished");
  name = e->name;
  score = e->score;
  // The rank is asked for by name: it is the player's place on the leaderboard, which a weaker
  // play of theirs does not change.
  return jsonAnswer(status, {{"id", id}, {"score", score}, {"rank", leaderboard_.placeOf(name)}});
}

// Without all=1 the leaderboard makes the answer. With all=1 the page comes from the database,
// through a cache keyed by limit and offset. A parameter out of range is a 400 rather than being
// cut to fit.
Answer BoardApi::ranking(const std::map<std::string, std::string>& query) {
  int64_t limit = 10, offset = 0;
  bool all = false;
  if (const std::string* v = param(query, "limit")) {
    auto n = parseBoundedInt(*v, 1, kMaxLimit);
    if (!n) return errorAnswer(400, "limit", "limit is a whole number from 1 to 100");
    limit = *n;
  }
  if (const std::string* v = param(query, "offset")) {
    auto n = parseBoundedInt(*v, 0, kMaxOffset);
    if (!n) return errorAnswer(400, "offset", "offset is a whole number from 0");
    offset = *n;
  }
  if (const std::string* v = param(query, "all")) {
    if (*v != "0" && *v != "1") return errorAnswer(400, "all", "all is 0 or 1");
    all = *v == "1";
  }
  Answer a;
  if (!all) {
    a.body = leaderboard_.rankingJson(limit, offset);
    return a;
  }
  // Every play: from the database, the pages asked for kept until a change.
  const auto key = std::make_pair(limit, offset);
  // Read before the database is asked: if a play arrives in between, the page carries the older
  // mark and cannot pass for a newer one.
  const int64_t mark = int64_t(leaderboard_.generation());
  {
    std::lock_guard lock(allCacheMutex_);
    // Any change of the leaderboard's generation makes every kept page stale, so all of them go at
    // once.
    if (allCacheMark_ != mark) {
      allCache_.clear();
      allCacheMark_ = mark;
    }
    if (auto it = allCache_.find(key); it != allCache_.end()) {
      a.body = it->second;
      return a;
    }
  }
  json entries = json::array();
  // Places count on from the offset: with offset 20 the first entry is number 21.
  int64_t rank = offset;
  for (const Entry& e : store_.ranking(limit, offset)) {
    entries.push_back({{"rank", ++rank},
                       {"name", e.name},
                       {"score", e.score},
                       {"date", e.receivedAt},
                       {"played", e.playedAt},
                       {"id", e.id}});
  }
  a.body = json{{"total", leaderboard_.plays()}, {"offset", offset}, {"entries", entries}}.dump(
      -1, ' ', false, json::error_handler_t::replace);
  std::lock_guard lock(allCacheMutex_);
  // The lock was free during the query, so another request may have moved the cache on to a newer
  // generation, say from 7 to 8. A page built under 7 is then sent but not kept.
  if (allCacheMark_ == mark) {
    // A full cache is emptied as a whole, which bounds its memory without tracking which page was
    // used last.
    if (allCache_.size() >= kCachedAllPages) allCache_.clear();
    allCache_[key] = a.body;
  }
  return a;
}

Answer BoardApi::player(const std::string& name) {
  if (!validPlayerName(name)) return errorAnswer(404, "no such player");
  std::vector<Entry> plays = store_.playerPlays(name);
  std::optional<std::string> owner = store_.nameOwner(name);
  // A name that has an owner but no plays is still answered, with an empty list. Only a name with
  // neither is unknown.
  if (plays.empty() && !owner) return errorAnswer(404, "no such player");
  json list = json::array();
  for (const Entry& e : plays) {
    list.push_back(
        {{"id", e.id}, {"score", e.score}, {"date", e.receivedAt}, {"played", e.playedAt}});
  }
  json j = {{"name", name}, {"rank", leaderboard_.placeOf(name)}, {"plays", list}};
  // The owner of the name as read: this name or one that reads as it.
  j["owner"] = owner ? json(*owner) : json(nullptr);
  // An empty owner key marks a name kept for an earlier player, which clients could not easily
  // tell from an ordinary owner by the key alone.
  if (owner && owner->empty()) j["reserved"] = true;
  return jsonAnswer(200, j);
}

Answer BoardApi::replayFile(const std::string& idText) {
  // A text that is no id and an id without a file end in the same 404. Past that test id is known
  // to be set, so it can be used in the file name.
  auto id = parseBoundedInt(idText, 1, INT64_MAX);
  auto file = id ? store_.replayFile(*id) : std::nullopt;
  if (!file) return errorAnswer(404, "no such replay");
  Answer a;
  a.contentType = "application/octet-stream";
  a.headers.emplace_back("Content-Disposition",
                         "attachment; filename=\"neroka-" + std::to_string(*id) + ".nrp\"");
  a.body.assign(file->begin(), file->end());
  return a;
}

// An id that does not read, is unknown or belongs to a hidden play is passed over, and the page
// comes without it instead of failing.
Answer BoardApi::page(const std::map<std::string, std::string>& query) {
  std::optional<Entry> mine;
  if (const std::string* v = param(query, "id")) {
    if (auto id = parseBoundedInt(*v, 1, INT64_MAX)) {
      mine = store_.entry(*id);
      if (mine && mine->hidden) mine.reset();
    }
  }
  Answer a;
  a.contentType = "text/html; charset=utf-8";
  // Lets the browser load only inline styles and images from this board. A script, a web font or a
  // separate stylesheet added to the page would be blocked until this line allows it.
  a.headers.emplace_back("Content-Security-Policy",
                         "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
  const std::string* lang = param(query, "lang");
  a.body = leaderboard_.page(mine, lang != nullptr && *lang == "ja");
  return a;
}

// An empty text means all is well again and clears the last problem.
void BoardApi::setHealthProblem(const std::string& problem) {
  std::lock_guard lock(healthMutex_);
  healthProblem_ = problem;
}

Answer BoardApi::health() {
  // From memory: the server's checks write to the database once a second
  // (setHealthProblem), so a flood of these never queues for it.
  auto [verifying, waiting] = queueState_ ? queueState_() : std::make_pair(0, 0);
  // Copied under the lock, so the answer is put together without holding up setHealthProblem.
  std::string problem;
  {
    std::lock_guard lock(healthMutex_);
    problem = healthProblem_;
  }
  json j = {{"status", problem.empty() ? "ok" : "degraded"},
            {"replays", leaderboard_.plays()},
            {"players", leaderboard_.players()},
            {"workers", pool_.workers()},
            {"verifying", verifying},
            {"waiting", waiting},
            {"storing", storing_.load()}};
  if (!problem.empty()) j["reason"] = problem;
  // The status code carries the verdict too, so a monitor that does not read the body still
  // notices a problem.
  return jsonAnswer(problem.empty() ? 200 : 503, j);
}

}  // namespace board
