// The game's side of the online board: one worker thread that sends the
// replays waiting in the outbox with libcurl. The game thread only writes a
// file and wakes the worker; it never waits on the network.
#include <curl/curl.h>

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
  bool pending = false;  // work asked for and not yet begun
  bool busy = false;     // the worker is draining the outbox
  bool stopping = false;
  std::atomic<bool> abort{false};  // cuts a request short at the end
  bool running = false;
};

BoardClient client;

// The worker's own buffers.
std::array<std::array<char, 64>, kNamesPerRound> roundNames;
int roundCount = 0;
std::array<uint8_t, kMaxReplayBytes + 1> sendBuffer;

struct Reply {
  std::array<char, 256> text{};
  size_t length = 0;
};

size_t keepReply(char* data, size_t size, size_t count, void* context) {
  auto* reply = static_cast<Reply*>(context);
  const size_t n = size * count;
  const size_t room = reply->text.size() - 1 - reply->length;
  const size_t take = n < room ? n : room;
  std::memcpy(reply->text.data() + reply->length, data, take);
  reply->length += take;
  return n;
}

int stopIfAborted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return client.abort.load() ? 1 : 0;
}

// The HTTP status, or 0 when no answer came (no server, timeout, cut short).
long post(const char* url, std::span<const uint8_t> body, Reply& reply) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return 0;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
  curl_easy_setopt(curl, CURLOPT_URL, url);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutS);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopIfAborted);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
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
  reply.text[reply.length] = '\0';
  for (size_t i = 0; i < reply.length; ++i) {
    if (reply.text[i] == '\n' || reply.text[i] == '\r') reply.text[i] = ' ';
  }
  std::fprintf(stderr, "neroka: the board refused the replay %s (422): %s\n", name,
               reply.text.data());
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
      Reply reply;
      const long status = post(url.data(), std::span(sendBuffer).first(size_t(n)), reply);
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

void work() {
  std::unique_lock lock(client.mutex);
  for (;;) {
    client.wake.wait(lock, [] { return client.pending || client.stopping; });
    if (!client.pending) return;
    client.pending = false;
    client.busy = true;
    lock.unlock();
    drainOutbox();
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
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
  std::memcpy(client.base.data(), url, n + 1);
  for (size_t end = n; end > 0 && client.base[end - 1] == '/'; --end) client.base[end - 1] = '\0';
  std::snprintf(client.outbox.data(), client.outbox.size(), "%s", outboxFolder);
  client.stopping = false;
  client.abort = false;
  client.pending = true;  // what an earlier run left behind
  client.busy = false;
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
  }
  client.abort = true;  // a request still going ends within about a second
  client.wake.notify_one();
  client.worker.join();
  client.running = false;
  curl_global_cleanup();
}

}  // namespace plat
