// The game's side of the online board: one worker thread that sends the
// replays waiting in the outbox and fetches the board's top ten and its
// replays, with libcurl. The game thread only writes a file, asks, and reads
// answers into its own fixed buffers; it never waits on the network.
#include <curl/curl.h>
#include <dlfcn.h>

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/platform.h"

namespace plat {
namespace {

constexpr size_t kUrlBytes = 512;
constexpr size_t kFolderBytes = 1100;
constexpr size_t kMaxReplayBytes = 65536;  // what the board takes at most
constexpr int kNamesPerRound = 64;
constexpr long kConnectTimeoutS = 3;
constexpr long kRequestTimeoutS = 5;
constexpr int kStopWaitMs = 8000;  // longer than one request may take

struct BoardClient {
  std::array<char, kUrlBytes> base{};  // without a trailing '/'
  std::array<char, kFolderBytes> outbox{};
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

// The worker's own buffers.
std::array<std::array<char, 64>, kNamesPerRound> roundNames;
int roundCount = 0;
std::array<uint8_t, kMaxReplayBytes + 1> sendBuffer;
std::array<uint8_t, kMaxReplayBytes + 1> fetchBuffer;  // one byte more shows it was too long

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

// The HTTP status, or 0 when no answer came (no server, timeout, cut short).
// A request with a body is a POST of it, else a GET.
long request(const char* url, std::span<const uint8_t> body, Sink& sink) {
  CURL* handle = curl.easyInit();
  if (handle == nullptr) return 0;
  curl_slist* headers = nullptr;
  curl.easySetopt(handle, CURLOPT_URL, url);
  if (!body.empty()) {
    headers = curl.slistAppend(nullptr, "Content-Type: application/octet-stream");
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
  long status = 0;
  if (curl.easyPerform(handle) == CURLE_OK)
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl.slistFreeAll(headers);
  curl.easyCleanup(handle);
  return status;
}

void collectName(const char* name, void*) {
  const size_t n = std::strlen(name);
  // Only finished files: a temporary being written ends in ".tmp".
  if (roundCount >= kNamesPerRound || n < 5 || n >= roundNames[0].size() ||
      std::strcmp(name + n - 4, ".nrp") != 0) {
    return;
  }
  std::memcpy(roundNames[size_t(roundCount)].data(), name, n + 1);
  ++roundCount;
}

// One line for the player, the board's reason cut to one line.
void reportRefusal(const char* name, Reply& reply) {
  for (size_t i = 0; i < reply.sink.length; ++i) {
    if (reply.bytes[i] == '\n' || reply.bytes[i] == '\r') reply.bytes[i] = ' ';
  }
  std::fprintf(stderr, "neroka: the board refused the replay %s (422): %s\n", name, reply.text());
}

// Sends every replay in the outbox; stops at the first that cannot be sent
// now (it and the rest wait for the next try).
void drainOutbox() {
  std::array<char, kUrlBytes + 16> url{};
  std::snprintf(url.data(), url.size(), "%s/api/replays", client.base.data());
  for (;;) {
    roundCount = 0;
    if (!listFolder(client.outbox.data(), collectName, nullptr) || roundCount == 0) return;
    int settled = 0;
    for (int i = 0; i < roundCount; ++i) {
      if (client.abort.load()) return;
      std::array<char, kFolderBytes + 80> path{};
      std::snprintf(path.data(), path.size(), "%s/%s", client.outbox.data(),
                    roundNames[size_t(i)].data());
      const int n = readFile(path.data(), sendBuffer);
      if (n < 0) continue;  // gone meanwhile
      if (size_t(n) > kMaxReplayBytes) {
        std::fprintf(stderr, "neroka: %s is too large for the board: dropped\n", path.data());
        removeFile(path.data());
        ++settled;
        continue;
      }
      if (n == 0) {  // nothing to send: an empty file is no play
        removeFile(path.data());
        ++settled;
        continue;
      }
      Reply reply;
      const long status = request(url.data(), std::span(sendBuffer).first(size_t(n)), reply.sink);
      if (status == 200 || status == 201) {
        removeFile(path.data());
        ++settled;
      } else if (status == 422) {
        reportRefusal(roundNames[size_t(i)].data(), reply);
        removeFile(path.data());
        ++settled;
      } else {
        return;  // no board, busy or failing: try again later
      }
    }
    if (settled == 0) return;
  }
}

// A board's name as the game can show it: valid UTF-8 of printable
// characters, cut on a character boundary to fit with its NUL. Anything else
// becomes '?': the board checks names, but the game does not rely on it.
void copyName(const std::string& from, std::array<char, kBoardNameBytes>& to) {
  to.fill('\0');
  size_t out = 0;
  for (size_t i = 0; i < from.size();) {
    const auto lead = uint8_t(from[i]);
    size_t len = lead < 0x80             ? 1
                 : (lead & 0xE0) == 0xC0 ? 2
                 : (lead & 0xF0) == 0xE0 ? 3
                 : (lead & 0xF8) == 0xF0 ? 4
                                         : 0;
    bool good = len > 0 && i + len <= from.size() && (len == 1 || lead >= 0xC2) && lead < 0xF5;
    for (size_t k = 1; good && k < len; ++k) good = (uint8_t(from[i + k]) & 0xC0) == 0x80;
    if (good && len == 1 && (lead < 0x20 || lead == 0x7F)) good = false;
    if (!good) len = 1;
    if (out + (good ? len : 1) >= to.size()) break;
    if (good) {
      std::memcpy(to.data() + out, from.data() + i, len);
      out += len;
    } else {
      to[out++] = '?';
    }
    i += len;
  }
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
  std::array<char, kFolderBytes + 40> path{};
  std::snprintf(path.data(), path.size(), "%s/p%016llx.nrp", client.outbox.data(),
                static_cast<unsigned long long>(hash));
  if (!writeFileAtomic(path.data(), replay)) {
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
  client.abort = true;  // a request still going ends within about a second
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
