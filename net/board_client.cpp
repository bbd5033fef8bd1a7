// The board protocol: one worker thread that sends the replays waiting in
// the outbox and fetches the board's top ten and its replays, through the
// platform's plain HTTP requests. The game thread only writes a file, asks,
// and reads answers into its own fixed buffers; it never waits on the network.
#include "net/board_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "files/player_name.h"
#include "files/replay_file.h"
#include "platform/common/player_key.h"
#include "platform/common/utf8.h"
#include "platform/platform.h"

namespace net {
namespace {

using plat::KeptFile;
using plat::kSignatureHex;
using plat::PlayerKey;

constexpr size_t kUrlBytes = 512;
constexpr size_t kFolderBytes = 1100;
constexpr size_t kMaxReplayBytes = 65536;  // what the board takes at most
constexpr int kNamesPerRound = 64;
constexpr int kConnectTimeoutS = 3;
constexpr int kRequestTimeoutS = 5;
// Quitting waits this long for the worker to finish what it is doing, then
// cuts its connection: the whole stop stays within a second, and what is not
// sent stays in the outbox for the next run.
constexpr int kStopWaitMs = 800;
// The outbox's bounds: past either the oldest files go; a file the board keeps
// answering "busy" or "failing" (5xx, 429) goes after 30 days.
constexpr int kOutboxMaxFiles = 256;
constexpr int64_t kOutboxMaxBytes = 16 << 20;
constexpr int64_t kOutboxExpirySeconds = 30 * 24 * 3600;
constexpr int kOutboxListed = 1024;  // the oldest are found among this many

struct BoardClient {
  std::array<char, kUrlBytes> base{};  // without a trailing '/'
  std::array<char, kFolderBytes> outbox{};
  std::array<char, kFolderBytes + 16> keyFile{};  // beside the outbox, in sysdata/
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idle;
  bool pending = false;  // outbox work asked for and not yet begun
  bool wantTopTen = false;
  int64_t wantReplay = 0;  // the replay number asked for and not yet begun
  bool busy = false;       // the worker is draining the outbox
  bool stopping = false;
  std::atomic<bool> abort{false};  // cuts a request short at the end
  bool running = false;
};

BoardClient client;

// The answers, under client.mutex.
BoardTopTen topTen;
BoardFetch replayState = BoardFetch::kOff;
int64_t replayId = 0;
size_t replaySize = 0;
std::array<uint8_t, kMaxReplayBytes> replayBytes;
// The board's reason for the last play it refused, until one is accepted.
std::array<char, kBoardRefusalBytes> refusal{};

// Keeps the reason as the page can show it: printable, cut on a character.
void noteRefusal(std::string_view reason) {
  std::string shown;
  utf8::copyPrintable(reason, [&](std::string_view part) {
    if (shown.size() + part.size() < refusal.size()) shown.append(part);
  });
  if (shown.empty()) shown.push_back('?');
  refusal.fill('\0');
  std::memcpy(refusal.data(), shown.data(), shown.size());
}

// The player asked for something while the outbox was being sent.
bool playerWaiting() {
  std::lock_guard lock(client.mutex);
  return client.wantTopTen || client.wantReplay != 0;
}

// The worker's own buffers.
struct Queued {
  std::array<char, 64> name{};
  int64_t modifiedUtc = 0;
  int64_t bytes = 0;
};
std::array<Queued, kNamesPerRound> round;
int roundCount = 0;
std::array<Queued, kOutboxListed> listed;
int listedCount = 0;
int64_t listedFiles = 0, listedBytes = 0;
std::array<uint8_t, kMaxReplayBytes + 1> sendBuffer;
std::array<uint8_t, kMaxReplayBytes + 1> fetchBuffer;  // one byte more shows it was too long
PlayerKey playerKey;  // loaded or made by the worker before its first upload
bool haveKey = false;

// An upload's answer: its start is all the game shows of it.
struct Reply {
  std::array<uint8_t, 256> bytes{};
  plat::HttpReply got;
  const char* text() {
    bytes[std::min(got.length, bytes.size() - 1)] = '\0';
    return reinterpret_cast<const char*>(bytes.data());
  }
};

// The answer's status is 0 when none came (no server, timeout, cut short); its
// body goes into `into` as far as it fits. A request with a body is a POST of
// it, signed with the player key, else a GET.
plat::HttpReply request(const char* url, std::span<const uint8_t> body, std::span<uint8_t> into) {
  std::array<char, kSignatureHex + 1> signature{};
  std::array<char, 32 + kSignatureHex> keyLine{}, signatureLine{};
  std::array<const char*, 3> headers{};
  plat::HttpRequest ask;
  ask.url = url;
  ask.connectTimeoutS = kConnectTimeoutS;
  ask.timeoutS = kRequestTimeoutS;
  if (!body.empty()) {
    plat::signUpload(playerKey, body, signature);
    std::snprintf(keyLine.data(), keyLine.size(), "X-Neroka-Key: %s", playerKey.publicHex.data());
    std::snprintf(signatureLine.data(), signatureLine.size(), "X-Neroka-Signature: %s",
                  signature.data());
    headers = {"Content-Type: application/octet-stream", keyLine.data(), signatureLine.data()};
    ask.method = "POST";
    ask.body = body;
    ask.headers = headers;
  }
  return plat::httpRequest(ask, into);
}

// A board message as the terminal may show it: controls and malformed bytes
// become '?', line breaks blanks.
void printForTerminal(const char* prefix, std::string_view text, const char* suffix) {
  std::string line = prefix;
  utf8::copyPrintable(text, [&](std::string_view part) { line.append(part); });
  line += suffix;
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool queuedName(const char* name) {
  const size_t n = std::strlen(name);
  // Only finished files: a temporary being written ends in ".tmp".
  return n >= 5 && n < Queued{}.name.size() && std::strcmp(name + n - 4, ".nrp") == 0;
}

// A file name in the outbox is anyone's: it is printed as safely as a
// board's message.
void drop(const char* name, const char* why) {
  printForTerminal("neroka: the queued play ", name,
                   (std::string(" ") + why + ": dropped").c_str());
  plat::removeFileIn(client.outbox.data(), name);
}

// Every queued file, oldest first in `listed` (up to kOutboxListed of them).
// Anything that is not a plain file (a link, a FIFO, a folder) is no play the
// game queued: its name is removed, what it points at is never touched.
void listOutbox(const KeptFile& file, void*) {
  if (!queuedName(file.name)) return;
  if (!file.regular) {
    drop(file.name, "is not a plain file");
    return;
  }
  ++listedFiles;
  listedBytes += file.bytes;
  Queued q;
  std::memcpy(q.name.data(), file.name, std::strlen(file.name) + 1);
  q.modifiedUtc = file.modifiedUtc;
  q.bytes = file.bytes;
  if (listedCount < kOutboxListed) {
    listed[size_t(listedCount++)] = q;
  } else {
    // Full: keep the oldest seen.
    auto newest = std::max_element(
        listed.begin(), listed.end(),
        [](const Queued& a, const Queued& b) { return a.modifiedUtc < b.modifiedUtc; });
    if (q.modifiedUtc < newest->modifiedUtc) *newest = q;
  }
}

// Lists the outbox and drops the oldest files past its bounds; false when it
// cannot be opened (missing, or a link: then nothing in it is sent).
bool readOutbox() {
  listedCount = 0;
  listedFiles = listedBytes = 0;
  if (!plat::listFilesIn(client.outbox.data(), listOutbox, nullptr)) return false;
  std::sort(listed.begin(), listed.begin() + listedCount, [](const Queued& a, const Queued& b) {
    return a.modifiedUtc != b.modifiedUtc ? a.modifiedUtc < b.modifiedUtc
                                          : std::strcmp(a.name.data(), b.name.data()) < 0;
  });
  int first = 0;
  while (first < listedCount && (listedFiles > kOutboxMaxFiles || listedBytes > kOutboxMaxBytes)) {
    drop(listed[size_t(first)].name.data(), "is the oldest of a full outbox");
    --listedFiles;
    listedBytes -= listed[size_t(first)].bytes;
    ++first;
  }
  roundCount = 0;
  for (int i = first; i < listedCount && roundCount < kNamesPerRound; ++i) {
    round[size_t(roundCount++)] = listed[size_t(i)];
  }
  return true;
}

// One line for the player, the board's reason cut to one line.
void reportRefusal(const char* name, int status, Reply& reply) {
  const std::string_view reason(reply.text());
  printForTerminal((std::string("neroka: the board refused the replay ") + name + " (" +
                    std::to_string(status) + "): ")
                       .c_str(),
                   reason, "");
  std::lock_guard lock(client.mutex);
  noteRefusal(reason);
}

// Sends every replay in the outbox; stops at the first that cannot be sent
// now (it and the rest wait for the next try), and between files whenever
// the player asks for something: that goes first.
void drainOutbox() {
  if (!haveKey) {
    haveKey = plat::loadOrCreatePlayerKey(client.keyFile.data(), playerKey);
    if (!haveKey) {
      std::fprintf(stderr, "neroka: the player key %s cannot be read or made: nothing is sent\n",
                   client.keyFile.data());
      return;
    }
  }
  std::array<char, kUrlBytes + 16> url{};
  std::snprintf(url.data(), url.size(), "%s/api/replays", client.base.data());
  for (;;) {
    if (!readOutbox() || roundCount == 0) return;
    int settled = 0;
    for (int i = 0; i < roundCount; ++i) {
      if (client.abort.load() || playerWaiting()) return;
      const char* name = round[size_t(i)].name.data();
      const int n = plat::readFileIn(client.outbox.data(), name, sendBuffer);
      if (n < 0) continue;  // gone meanwhile
      if (size_t(n) > kMaxReplayBytes) {
        drop(name, "is too large for the board");
        ++settled;
        continue;
      }
      if (!replay::hasReplayEnvelope(std::span(sendBuffer).first(size_t(n)))) {
        drop(name, "is not a replay the game wrote");
        ++settled;
        continue;
      }
      Reply reply;
      reply.got = request(url.data(), std::span(sendBuffer).first(size_t(n)), reply.bytes);
      const int status = reply.got.status;
      if (status == 200 || status == 201) {
        plat::removeFileIn(client.outbox.data(), name);
        std::lock_guard lock(client.mutex);
        refusal.fill('\0');
        ++settled;
      } else if (status == 422 || status == 403) {  // refused, or the name is another's
        reportRefusal(name, status, reply);
        plat::removeFileIn(client.outbox.data(), name);
        ++settled;
      } else if ((status >= 500 || status == 429) &&
                 plat::utcNow() - round[size_t(i)].modifiedUtc > kOutboxExpirySeconds) {
        drop(name, "was refused by a busy or failing board for 30 days");
        ++settled;
      } else {
        return;  // no board, busy or failing: try again later
      }
    }
    if (settled == 0) return;
  }
}

// A board's name as it came when it keeps the game's name rule and fits with
// its NUL; otherwise none. The board checks names, but the game does not rely
// on it.
void copyName(const std::string& from, std::array<char, kBoardNameBytes>& to) {
  to.fill('\0');
  if (from.size() >= to.size() || !names::validName(from)) return;
  std::memcpy(to.data(), from.data(), from.size());
}

}  // namespace

bool readTopTen(std::span<const uint8_t> body, BoardTopTen& into) {
  const auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  const auto entries = doc.find("entries");
  if (entries == doc.end() || !entries->is_array()) return false;
  into.count = 0;
  for (const auto& e : *entries) {
    if (into.count == kBoardPlaces) break;
    if (!e.is_object()) return false;
    const auto rank = e.find("rank"), score = e.find("score"), id = e.find("id"),
               name = e.find("name");
    if (rank == e.end() || score == e.end() || id == e.end() || name == e.end() ||
        !rank->is_number_integer() || !score->is_number_integer() || !id->is_number_integer() ||
        !name->is_string()) {
      return false;
    }
    const auto r = rank->get<int64_t>(), sc = score->get<int64_t>(), i = id->get<int64_t>();
    if (r < 1 || r > INT32_MAX || sc < INT32_MIN || sc > INT32_MAX || i < 1) return false;
    BoardPlace& p = into.places[size_t(into.count)];
    p.rank = int32_t(r);
    p.score = int32_t(sc);
    p.id = i;
    const auto watchable = e.find("watchable");
    p.watchable = watchable == e.end() || !watchable->is_boolean() || watchable->get<bool>();
    copyName(name->get_ref<const std::string&>(), p.name);
    ++into.count;
  }
  return true;
}

namespace {

void fetchTopTen() {
  std::array<char, kUrlBytes + 32> url{};
  std::snprintf(url.data(), url.size(), "%s/api/ranking?limit=%d", client.base.data(),
                kBoardPlaces);
  const plat::HttpReply got = request(url.data(), {}, fetchBuffer);
  BoardTopTen places;
  const bool ok = got.status == 200 && !got.overflow &&
                  readTopTen(std::span(fetchBuffer).first(got.length), places);
  std::lock_guard lock(client.mutex);
  if (client.wantTopTen) return;  // asked again meanwhile: that answer counts
  topTen = ok ? places : BoardTopTen{};
  topTen.state = ok ? BoardFetch::kReady : BoardFetch::kUnreachable;
}

void fetchReplay(int64_t id) {
  std::array<char, kUrlBytes + 48> url{};
  std::snprintf(url.data(), url.size(), "%s/api/replays/%lld", client.base.data(),
                static_cast<long long>(id));
  const plat::HttpReply got = request(url.data(), {}, fetchBuffer);
  const bool ok = got.status == 200 && !got.overflow && got.length > 0;
  std::lock_guard lock(client.mutex);
  if (id != replayId || client.wantReplay != 0) return;  // another was asked for
  if (ok) std::memcpy(replayBytes.data(), fetchBuffer.data(), got.length);
  replaySize = ok ? got.length : 0;
  replayState = ok ? BoardFetch::kReady : BoardFetch::kUnreachable;
}

void work() {
  std::unique_lock lock(client.mutex);
  for (;;) {
    client.wake.wait(lock, [] {
      return client.pending || client.wantTopTen || client.wantReplay != 0 || client.stopping;
    });
    if (client.stopping) return;
    // What the player is looking at comes before the outbox.
    const bool topTenNow = client.wantTopTen;
    const int64_t replayNow = client.wantReplay;
    const bool outboxNow = client.pending;
    client.wantTopTen = false;
    client.wantReplay = 0;
    client.pending = false;
    client.busy = true;
    lock.unlock();
    if (topTenNow) fetchTopTen();
    if (replayNow != 0) fetchReplay(replayNow);
    if (outboxNow) drainOutbox();
    lock.lock();
    // Left for the player's request: the rest of the outbox comes after it.
    if (outboxNow && (client.wantTopTen || client.wantReplay != 0)) client.pending = true;
    client.busy = false;
    client.idle.notify_all();
  }
}

}  // namespace

void boardStart(const char* url, const char* outboxFolder) {
  if (client.running || url == nullptr || url[0] == '\0') return;
  const size_t n = std::strlen(url);
  if (n >= kUrlBytes || std::strlen(outboxFolder) >= kFolderBytes) return;
  if (!plat::httpOpen()) return;
  std::memcpy(client.base.data(), url, n + 1);
  for (size_t end = n; end > 0 && client.base[end - 1] == '/'; --end) client.base[end - 1] = '\0';
  std::snprintf(client.outbox.data(), client.outbox.size(), "%s", outboxFolder);
  // The key lives in the folder that holds the outbox (sysdata/).
  const char* slash = std::strrchr(outboxFolder, '/');
  const int folderLength = slash != nullptr ? int(slash - outboxFolder) : 1;
  std::snprintf(client.keyFile.data(), client.keyFile.size(), "%.*s/player.key", folderLength,
                slash != nullptr ? outboxFolder : ".");
  client.stopping = false;
  client.abort = false;
  client.pending = true;  // what an earlier run left behind
  client.wantTopTen = false;
  client.wantReplay = 0;
  client.busy = false;
  topTen = BoardTopTen{};
  replayState = BoardFetch::kOff;
  client.worker = std::thread(work);
  client.running = true;
}

void resetBoardClient() {
  boardStop();
  topTen = BoardTopTen{};
  replayState = BoardFetch::kOff;
  replayId = 0;
  replaySize = 0;
  refusal.fill('\0');
  playerKey = PlayerKey{};
  haveKey = false;
}

void boardSubmit(std::span<const uint8_t> replay) {
  if (!client.running) return;
  // Named after the bytes: the same play queued twice is one file.
  uint64_t hash = 1469598103934665603ULL;
  for (const uint8_t b : replay) hash = (hash ^ b) * 1099511628211ULL;
  std::array<char, 40> name{};
  std::snprintf(name.data(), name.size(), "p%016llx.nrp", static_cast<unsigned long long>(hash));
  // Into outbox/ itself, never through a link there.
  if (!plat::writeFileIn(client.outbox.data(), name.data(), replay)) {
    plat::reportProblem("the play could not be queued for the board");
    return;
  }
  {
    std::lock_guard lock(client.mutex);
    client.pending = true;
  }
  client.wake.notify_one();
}

void boardStop() {
  if (!client.running) return;
  {
    std::unique_lock lock(client.mutex);
    client.idle.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                         [] { return !client.pending && !client.busy; });
    client.stopping = true;
    client.pending = false;
    topTen.state = BoardFetch::kOff;
    replayState = BoardFetch::kOff;
  }
  client.abort = true;
  plat::httpCancel();  // a request still going ends now
  client.wake.notify_one();
  client.worker.join();
  client.running = false;
  plat::httpClose();
}

void boardFetchTopTen() {
  if (!client.running) return;
  {
    std::lock_guard lock(client.mutex);
    client.wantTopTen = true;
    topTen.state = BoardFetch::kLoading;  // the places last fetched stay until answered
  }
  client.wake.notify_one();
}

void boardTopTen(BoardTopTen& out) {
  if (!client.running) {
    out = BoardTopTen{};
    return;
  }
  std::lock_guard lock(client.mutex);
  out = topTen;
}

void boardFetchReplay(int64_t id) {
  if (!client.running || id <= 0) return;
  {
    std::lock_guard lock(client.mutex);
    client.wantReplay = id;
    replayId = id;
    replayState = BoardFetch::kLoading;
    replaySize = 0;
  }
  client.wake.notify_one();
}

bool boardRefusal(std::span<char> into) {
  if (into.empty()) return false;
  into[0] = '\0';
  if (!client.running) return false;
  std::lock_guard lock(client.mutex);
  if (refusal[0] == '\0') return false;
  const size_t n = std::min(std::strlen(refusal.data()), into.size() - 1);
  std::memcpy(into.data(), refusal.data(), n);
  into[n] = '\0';
  return true;
}

BoardFetch boardReplayState() {
  if (!client.running) return BoardFetch::kOff;
  std::lock_guard lock(client.mutex);
  return replayState;
}

BoardFetch boardReplay(std::span<uint8_t> into, size_t& size) {
  size = 0;
  if (!client.running) return BoardFetch::kOff;
  std::lock_guard lock(client.mutex);
  if (replayState != BoardFetch::kReady) return replayState;
  if (replaySize > into.size()) return BoardFetch::kUnreachable;
  std::memcpy(into.data(), replayBytes.data(), replaySize);
  size = replaySize;
  return BoardFetch::kReady;
}

}  // namespace net
