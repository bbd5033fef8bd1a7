// The game's side of the online board: one worker thread that sends the
// replays waiting in the outbox and fetches the board's top ten and its
// replays, with libcurl. The game thread only writes a file, asks, and reads
// answers into its own fixed buffers; it never waits on the network.
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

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

#include "platform/common/crc32.h"
#include "platform/common/player_key.h"
#include "platform/common/utf8.h"
#include "platform/platform.h"

namespace plat {
namespace {

constexpr size_t kUrlBytes = 512;
constexpr size_t kFolderBytes = 1100;
constexpr size_t kMaxReplayBytes = 65536;  // what the board takes at most
constexpr int kNamesPerRound = 64;
constexpr long kConnectTimeoutS = 3;
constexpr long kRequestTimeoutS = 5;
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

// Where a reply's body goes: as much as fits, the rest counted as overflow.
struct Sink {
  std::span<uint8_t> room;
  size_t length = 0;
  bool overflow = false;
};

struct Reply {
  std::array<uint8_t, 256> bytes{};
  Sink sink{bytes};
  const char* text() {
    bytes[std::min(sink.length, bytes.size() - 1)] = '\0';
    return reinterpret_cast<const char*>(bytes.data());
  }
};

// libcurl is opened only when a board is set: a game without one never
// pays for loading it and the libraries it brings (about a third of the
// game's own start-up before its first line runs).
struct CurlApi {
  void* library = nullptr;
  CURLcode (*globalInit)(long) = nullptr;
  void (*globalCleanup)() = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};
CurlApi curl;

template <typename F>
bool bind(F& to, const char* name) {
  to = reinterpret_cast<F>(dlsym(curl.library, name));
  return to != nullptr;
}

bool openCurl() {
  if (curl.library != nullptr) return true;
  curl.library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (curl.library == nullptr) {
    reportProblem("the online board needs libcurl (libcurl.so.4), which cannot be loaded");
    return false;
  }
  if (bind(curl.globalInit, "curl_global_init") &&
      bind(curl.globalCleanup, "curl_global_cleanup") && bind(curl.easyInit, "curl_easy_init") &&
      bind(curl.easySetopt, "curl_easy_setopt") && bind(curl.easyPerform, "curl_easy_perform") &&
      bind(curl.easyGetinfo, "curl_easy_getinfo") && bind(curl.easyCleanup, "curl_easy_cleanup") &&
      bind(curl.slistAppend, "curl_slist_append") &&
      bind(curl.slistFreeAll, "curl_slist_free_all")) {
    return true;
  }
  reportProblem("the online board needs libcurl, and the one found lacks a function it uses");
  dlclose(curl.library);
  curl = CurlApi{};
  return false;
}

size_t keepReply(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const size_t n = size * count;
  const size_t room = sink->room.size() - sink->length;
  const size_t take = n < room ? n : room;
  std::memcpy(sink->room.data() + sink->length, data, take);
  sink->length += take;
  if (take < n) sink->overflow = true;
  return n;
}

int stopIfAborted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return client.abort.load() ? 1 : 0;
}

// The worker's connection, so that quitting can cut it at once instead of
// waiting for libcurl's next look at stopIfAborted (up to a second apart).
std::mutex socketMutex;
curl_socket_t liveSocket = CURL_SOCKET_BAD;

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
  const curl_socket_t fd =
      ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  std::lock_guard lock(socketMutex);
  liveSocket = fd;
  if (client.abort.load() && fd != CURL_SOCKET_BAD) ::shutdown(fd, SHUT_RDWR);
  return fd;
}

int closeSocket(void*, curl_socket_t fd) {
  std::lock_guard lock(socketMutex);
  if (liveSocket == fd) liveSocket = CURL_SOCKET_BAD;
  return ::close(fd);
}

void cutConnection() {
  std::lock_guard lock(socketMutex);
  if (liveSocket != CURL_SOCKET_BAD) ::shutdown(liveSocket, SHUT_RDWR);
}

// The HTTP status, or 0 when no answer came (no server, timeout, cut short).
// A request with a body is a POST of it, signed with the player key, else a GET.
long request(const char* url, std::span<const uint8_t> body, Sink& sink) {
  CURL* handle = curl.easyInit();
  if (handle == nullptr) return 0;
  curl_slist* headers = nullptr;
  curl.easySetopt(handle, CURLOPT_URL, url);
  if (!body.empty()) {
    std::array<char, kSignatureHex + 1> signature{};
    signUpload(playerKey, body, signature);
    std::array<char, 32 + kSignatureHex> line{};
    headers = curl.slistAppend(nullptr, "Content-Type: application/octet-stream");
    std::snprintf(line.data(), line.size(), "X-Neroka-Key: %s", playerKey.publicHex.data());
    headers = curl.slistAppend(headers, line.data());
    std::snprintf(line.data(), line.size(), "X-Neroka-Signature: %s", signature.data());
    headers = curl.slistAppend(headers, line.data());
    curl.easySetopt(handle, CURLOPT_POST, 1L);
    curl.easySetopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE, long(body.size()));
    curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers);
  }
  curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, keepReply);
  curl.easySetopt(handle, CURLOPT_WRITEDATA, &sink);
  curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl.easySetopt(handle, CURLOPT_TIMEOUT, kRequestTimeoutS);
  curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http");
  curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, stopIfAborted);
  curl.easySetopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
  curl.easySetopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
  long status = 0;
  if (curl.easyPerform(handle) == CURLE_OK)
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl.slistFreeAll(headers);
  curl.easyCleanup(handle);
  return status;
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
  removeFileIn(client.outbox.data(), name);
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
  if (!listFilesIn(client.outbox.data(), listOutbox, nullptr)) return false;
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

// A file the game wrote: the replay magic and a checksum that matches.
bool looksLikeReplay(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16 || std::memcmp(bytes.data(), "NRKP", 4) != 0) return false;
  const size_t body = bytes.size() - 4;
  const uint32_t stored = uint32_t(bytes[body]) | uint32_t(bytes[body + 1]) << 8 |
                          uint32_t(bytes[body + 2]) << 16 | uint32_t(bytes[body + 3]) << 24;
  return stored == crc::crc32(bytes.first(body));
}

// One line for the player, the board's reason cut to one line.
void reportRefusal(const char* name, long status, Reply& reply) {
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
    haveKey = loadOrCreatePlayerKey(client.keyFile.data(), playerKey);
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
      const int n = readFileIn(client.outbox.data(), name, sendBuffer);
      if (n < 0) continue;  // gone meanwhile
      if (size_t(n) > kMaxReplayBytes) {
        drop(name, "is too large for the board");
        ++settled;
        continue;
      }
      if (!looksLikeReplay(std::span(sendBuffer).first(size_t(n)))) {
        drop(name, "is not a replay the game wrote");
        ++settled;
        continue;
      }
      Reply reply;
      const long status = request(url.data(), std::span(sendBuffer).first(size_t(n)), reply.sink);
      if (status == 200 || status == 201) {
        removeFileIn(client.outbox.data(), name);
        std::lock_guard lock(client.mutex);
        refusal.fill('\0');
        ++settled;
      } else if (status == 422 || status == 403) {  // refused, or the name is another's
        reportRefusal(name, status, reply);
        removeFileIn(client.outbox.data(), name);
        ++settled;
      } else if ((status >= 500 || status == 429) &&
                 utcNow() - round[size_t(i)].modifiedUtc > kOutboxExpirySeconds) {
        drop(name, "was refused by a busy or failing board for 30 days");
        ++settled;
      } else {
        return;  // no board, busy or failing: try again later
      }
    }
    if (settled == 0) return;
  }
}

// A board's name as it came, when it fits with its NUL; otherwise none. The
// ranking page judges it by the game's name rule before showing it (the
// board checks names, but the game does not rely on it).
void copyName(const std::string& from, std::array<char, kBoardNameBytes>& to) {
  to.fill('\0');
  if (from.size() >= to.size() || from.find('\0') != std::string::npos) return;
  std::memcpy(to.data(), from.data(), from.size());
}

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

void fetchTopTen() {
  std::array<char, kUrlBytes + 32> url{};
  std::snprintf(url.data(), url.size(), "%s/api/ranking?limit=%d", client.base.data(),
                kBoardPlaces);
  Sink sink{fetchBuffer};
  const long status = request(url.data(), {}, sink);
  BoardTopTen got;
  const bool ok =
      status == 200 && !sink.overflow && readTopTen(std::span(fetchBuffer).first(sink.length), got);
  std::lock_guard lock(client.mutex);
  if (client.wantTopTen) return;  // asked again meanwhile: that answer counts
  topTen = ok ? got : BoardTopTen{};
  topTen.state = ok ? BoardFetch::kReady : BoardFetch::kUnreachable;
}

void fetchReplay(int64_t id) {
  std::array<char, kUrlBytes + 48> url{};
  std::snprintf(url.data(), url.size(), "%s/api/replays/%lld", client.base.data(),
                static_cast<long long>(id));
  Sink sink{fetchBuffer};
  const long status = request(url.data(), {}, sink);
  const bool ok = status == 200 && !sink.overflow && sink.length > 0;
  std::lock_guard lock(client.mutex);
  if (id != replayId || client.wantReplay != 0) return;  // another was asked for
  if (ok) std::memcpy(replayBytes.data(), fetchBuffer.data(), sink.length);
  replaySize = ok ? sink.length : 0;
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
  if (!openCurl() || curl.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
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

void boardSubmit(std::span<const uint8_t> replay) {
  if (!client.running) return;
  // Named after the bytes: the same play queued twice is one file.
  uint64_t hash = 1469598103934665603ULL;
  for (const uint8_t b : replay) hash = (hash ^ b) * 1099511628211ULL;
  std::array<char, 40> name{};
  std::snprintf(name.data(), name.size(), "p%016llx.nrp", static_cast<unsigned long long>(hash));
  // Into outbox/ itself, never through a link there.
  if (!writeFileIn(client.outbox.data(), name.data(), replay)) {
    reportProblem("the play could not be queued for the board");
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
  client.abort = true;  // a request still going ends now
  cutConnection();
  client.wake.notify_one();
  client.worker.join();
  client.running = false;
  curl.globalCleanup();
}

}  // namespace plat

namespace plat {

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

}  // namespace plat
