// The HTTP side of neroka-board, on GNU libmicrohttpd: a few event-loop
// threads serve every connection, so an idle or slow socket costs a file
// descriptor and never a thread. An upload whose file needs a re-run is set
// aside (suspended) until the verify line has run it, and reads are answered
// meanwhile. Each address has a cap on open connections, and a request must
// arrive whole (header and body) within a fixed deadline from its first
// byte, however slowly it trickles.
//
// The board listens before its ranking is loaded, answering 503 "starting"
// until it is, so a proxy in front sees a board coming up rather than none;
// on SIGTERM it answers 503 "stopping" to new requests while the uploads it
// has taken are finished and answered.
#include "board/board_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board/board_api.h"
#include "board/board_text.h"
#include "board/board_version.h"
#include "board/client_address.h"
#include "board/metrics.h"
#include "board/play_timeline.h"
#include "board/store.h"
#include "board/verify_pool.h"
#include "board/verify_queue.h"
#include "board/web_game.h"
#include "files/replay_file.h"
#include "tools/solve/bound.h"
#include "tools/verify/replay_verify.h"

namespace board {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReaperEvery = std::chrono::milliseconds(200);
// After the stop deadline, how long the last answers may take to go out.
constexpr auto kLastAnswersWait = std::chrono::seconds(5);
constexpr auto kHealthEvery = std::chrono::seconds(1);
// Room past --max-connections for newcomers while the idle connections
// closed for them are going.
constexpr int kSpareConnections = 64;
// Less free room than this beside the database, and the next plays may not fit.
constexpr uint64_t kMinFreeBytes = 1 << 20;

IpAddress socketAddress(const sockaddr* sa) {
  IpAddress a{};
  if (sa != nullptr && sa->sa_family == AF_INET) {
    a[10] = a[11] = 0xff;
    std::memcpy(a.data() + 12, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
  } else if (sa != nullptr && sa->sa_family == AF_INET6) {
    std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
  }
  return a;
}

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

enum class Phase { kStarting, kReady, kStopping };

// The connection an accept let in, counted there (so that no other
// event-loop thread's accept sees the address short of it) and taken over
// when MHD starts that connection: MHD starts it on the thread that
// accepted it, straight after. Still set at the thread's next accept, MHD
// dropped the connection between the two and the count is given back.
thread_local bool acceptCounted = false;
thread_local std::string acceptCountedKey;

// One TCP connection (one request: every answer closes it).
struct Conn {
  std::string address;  // the peer, as logged
  std::string key;      // the peer as its connections are counted (client_address.h)
  IpAddress peer{};
  bool proxy = false;    // a trusted proxy: its requests say whose they are
  bool evicted = false;  // closed idle to let a newcomer in (under the connection lock)
  int fd = -1;
  Clock::time_point started = Clock::now();
  // kHeader until MHD hands the request over, kBody while an upload's body
  // comes, kDone once the request is in whole (the deadline is then met).
  enum Phase { kHeader, kBody, kDone };
  std::atomic<int> phase{kHeader};
  bool reaped = false;  // under the server's connection lock
  const char* reapedWhy = "";
  const char* reapedReason = "";  // the metric's label
  int stoppedLooks = 0;           // reaper looks in a row that found the client done sending
  bool sawRequest = false;        // a request was logged on it
  struct Req* current = nullptr;  // the request being read, if any
};

// An upload set aside for its re-run. The verify line and a stop that has
// run out of time may both try to answer it; the first one does, and
// neither touches the request once it has ended.
struct Suspension {
  std::mutex mutex;
  struct Req* req = nullptr;  // null once the request has ended
  MHD_Connection* connection = nullptr;
  bool answered = false;
};

// One HTTP request on a connection.
struct Req {
  Conn* conn = nullptr;
  std::string client;     // who sent it, as logged (the peer, or the forwarded client)
  std::string clientKey;  // and as its limits count it
  std::string uri;        // as sent, query included (for the log)
  std::string method;
  std::string route = "other";
  Clock::time_point started = Clock::now();
  bool called = false;
  bool upload = false;
  bool tooLarge = false;
  std::string body;
  std::string name;              // the upload's player name, when its file reads
  int status = 0;                // the status queued, for the log
  std::string answerBody;        // an upload's answer, for the log's outcome
  double verifyCpuMs = -1;       // the re-run's CPU time, when there was one
  std::optional<Answer> answer;  // ready to send (set by the verify line while suspended)
  std::shared_ptr<PendingUpload> pending;
  std::shared_ptr<Suspension> suspension;
};

// What an answer to an upload says: outcome and reason for the log and
// the metrics, and the entry's id when it has one.
struct UploadOutcome {
  const char* outcome = "failed";
  std::string reason;
  int64_t id = 0;
};

UploadOutcome uploadOutcome(int status, const std::string& body) {
  UploadOutcome u;
  nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (status == 201 || status == 200) {
    u.outcome = status == 201 ? "stored" : "duplicate";
    u.reason = "ok";
    if (j.is_object() && j.contains("id") && j["id"].is_number_integer()) u.id = j["id"];
    return u;
  }
  u.outcome = status < 500 ? "refused" : "failed";
  u.reason = j.is_object() && j.contains("error") && j["error"].is_string()
                 ? j["error"].get<std::string>()
                 : std::to_string(status);
  // A label value from a short list only.
  for (char& c : u.reason) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) c = '-';
  }
  if (u.reason.size() > 32) u.reason.resize(32);
  return u;
}

Answer notNowAnswer(const char* state, const char* detail) {
  Answer a = errorAnswer(503, state, detail);
  a.headers.emplace_back("Retry-After", "1");
  return a;
}

// The threads that answer from the database, apart from the event loop: a
// look that waits for the database (or a slow disk) holds one of these,
// never a thread that other connections are waiting on.
constexpr int kStoreThreads = 4;
constexpr size_t kStoreWaiting = 512;  // past this many waiting, 503 busy

class StoreLine {
 public:
  StoreLine(int threads, size_t maxWaiting) : maxWaiting_(maxWaiting) {
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  ~StoreLine() { stop(); }
  // False when the line is full or stopped: the job will not run.
  bool post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || jobs_.size() >= maxWaiting_) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }
  // The threads end once the job each is on is done; jobs waiting are dropped.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  size_t maxWaiting_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Server {
 public:
  Server(const ServerOptions& o, VerifyPool& pool, VerifyQueue& queue, bool metricsHere)
      : o_(o),
        pool_(pool),
        queue_(queue),
        metricsHere_(metricsHere),
        connectionsPerAddress_(o.connectionsPerAddress),
        readTimeout_(o.readTimeout) {}

  // ---- state ----
  void setApi(BoardApi* api) {
    api_ = api;
    phase_ = int(Phase::kReady);
  }
  BoardApi* api() const { return api_.load(); }
  // The web game, set with the API once the store is open.
  void setWeb(const WebGame* web) { web_ = web; }
  void setStopping() { phase_ = int(Phase::kStopping); }
  Phase phase() const { return Phase(phase_.load()); }
  // Requests taken and not yet answered (answers not yet sent), and of
  // them the uploads.
  int busy() const { return busy_.load(); }
  int uploadsBusy() const { return uploadsBusy_.load(); }
  void setConnectionsPerAddress(int n) { connectionsPerAddress_ = n; }
  void setReadTimeout(int seconds) { readTimeout_ = seconds; }
  void setStartTime(double secondsSince1970) { startTime_ = secondsSince1970; }

  // Every upload still set aside gets `a` (a stop out of time); how many.
  int answerSuspended(const Answer& a) {
    std::vector<std::shared_ptr<Suspension>> all;
    {
      std::lock_guard lock(suspendedMutex_);
      all.assign(suspended_.begin(), suspended_.end());
    }
    int n = 0;
    for (const auto& s : all) n += deliver(*s, a, -1) ? 1 : 0;
    return n;
  }

  std::string metricsText() {
    GaugeReadings g;
    g.ready = phase() == Phase::kReady;
    g.stopping = phase() == Phase::kStopping;
    g.startTimeSeconds = startTime_;
    g.verifyWaiting = queue_.waiting();
    g.verifyRunning = queue_.running();
    g.verifyQueueCapacity = o_.queue;
    g.workers = pool_.workers();
    g.workersAlive = pool_.alive();
    g.workerRestarts = pool_.restarts();
    {
      std::lock_guard lock(connMutex_);
      g.connectionsOpen = int64_t(conns_.size());
    }
    g.connectionsMax = o_.maxConnections;
    if (BoardApi* a = api()) {
      g.plays = a->leaderboard().plays();
      g.players = a->leaderboard().players();
      g.refusalsRemembered = int64_t(a->refusals().size());
    }
    return metrics().render(g);
  }

  // ---- refused connections: at most one line a second per address ----
  void logRefusedConnection(const std::string& address, const char* why) {
    auto now = Clock::now();
    int64_t suppressed = 0;
    {
      std::lock_guard lock(refusedMutex_);
      if (refusedLogged_.size() > 10'000) refusedLogged_.clear();
      auto& [last, count] = refusedLogged_[address];
      // A flood of refusals must not become a flood of log lines.
      if (now - last < std::chrono::seconds(1)) {
        ++count;
        return;
      }
      last = now;
      suppressed = count;
      count = 0;
    }
    LogLine line = logWarn("connection refused");
    line.field("addr", address).field("status", 503).field("reason", why);
    if (suppressed > 0) line.field("also_refused", suppressed);
  }

  // ---- connections ----
  // Past the cap of all connections, a newcomer is let in by closing an
  // idle connection (no request begun) of the address holding the most, so
  // idle sockets from many addresses cannot lock everyone out.
  MHD_Result accept(const sockaddr* addr) {
    const IpAddress peer = socketAddress(addr);
    const std::string key = limitKey(peer, o_.ipv6Prefix);
    const bool proxy = trustedPeer(peer, o_.trustedProxies);
    const char* why = nullptr;
    const char* reason = nullptr;
    {
      // The check and the count in one step under the lock.
      std::lock_guard lock(connMutex_);
      if (acceptCounted) uncountLocked(acceptCountedKey);
      acceptCounted = false;
      auto it = perAddress_.find(key);
      if (!proxy && it != perAddress_.end() && it->second >= connectionsPerAddress_.load()) {
        why = "too many open connections from this address";
        reason = "per-address";
      } else if (int(conns_.size()) + counting_ - evicting_ >= o_.maxConnections &&
                 !evictIdleLocked(key)) {
        why = "the board holds as many connections as it takes";
        reason = "max-connections";
      } else {
        ++perAddress_[key];
        ++counting_;
        acceptCounted = true;
        acceptCountedKey = key;
      }
    }
    if (why == nullptr) return MHD_YES;
    metrics().connectionsRefused.add({reason});
    logRefusedConnection(addressText(peer), why);
    return MHD_NO;
  }

  // Closes the oldest idle connection of the address holding the most
  // connections not yet closed (`newcomer` only when it holds more than one).
  bool evictIdleLocked(const std::string& newcomer) {
    struct Holding {
      int open = 0;
      Conn* oldestIdle = nullptr;
    };
    std::unordered_map<std::string, Holding> held;
    for (Conn* c : conns_) {
      if (c->reaped || c->fd < 0) continue;
      Holding& h = held[c->key];
      ++h.open;
      const bool idle = c->phase == Conn::kHeader && c->current == nullptr;
      if (idle && (h.oldestIdle == nullptr || c->started < h.oldestIdle->started)) h.oldestIdle = c;
    }
    Conn* victim = nullptr;
    int most = 0;
    for (const auto& [key, h] : held) {
      if (h.oldestIdle == nullptr || h.open <= most || (key == newcomer && h.open <= 1)) continue;
      most = h.open;
      victim = h.oldestIdle;
    }
    if (victim == nullptr) return false;
    victim->reaped = victim->evicted = true;
    victim->reapedWhy = "- closed idle to let another address in";
    victim->reapedReason = "evicted";
    ++evicting_;
    ::shutdown(victim->fd, SHUT_RDWR);
    return true;
  }

  void connectionStarted(MHD_Connection* c, void** context) {
    auto conn = new Conn;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    conn->peer = socketAddress(info ? info->client_addr : nullptr);
    conn->address = addressText(conn->peer);
    conn->key = limitKey(conn->peer, o_.ipv6Prefix);
    conn->proxy = trustedPeer(conn->peer, o_.trustedProxies);
    info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    conn->fd = info ? info->connect_fd : -1;
    *context = conn;
    metrics().connections.add({});
    std::lock_guard lock(connMutex_);
    if (acceptCounted && acceptCountedKey == conn->key) {
      acceptCounted = false;
      --counting_;
    } else {
      ++perAddress_[conn->key];
    }
    conns_.insert(conn);
  }

  // An accept's count given back: its connection never started.
  void uncountLocked(const std::string& key) {
    --counting_;
    if (--perAddress_[key] <= 0) perAddress_.erase(key);
  }

  void connectionClosed(void** context) {
    auto conn = static_cast<Conn*>(*context);
    if (conn == nullptr) return;
    {
      // Out of the reaper's sight before MHD closes the descriptor.
      std::lock_guard lock(connMutex_);
      conns_.erase(conn);
      if (--perAddress_[conn->key] <= 0) perAddress_.erase(conn->key);
      if (conn->evicted) --evicting_;
    }
    if (conn->current != nullptr) {
      // MHD refused it while parsing (bad header, too large, cut off): it
      // never reached the routes, but it is logged all the same.
      Req* r = conn->current;
      logInfo("request")
          .field("addr", conn->address)
          .field("method", "?")
          .field("path", r->uri)
          .field("status", conn->reaped ? conn->reapedWhy : "-")
          .ms("duration_ms", msSince(r->started))
          .field("detail", conn->reaped ? "" : "refused while reading the request");
      metrics().connectionsDropped.add({conn->reaped ? conn->reapedReason : "unreadable"});
      conn->sawRequest = true;
      forget(*r);
      delete r;
    } else if (!conn->sawRequest) {
      logInfo("connection closed")
          .field("addr", conn->address)
          .field("status", conn->reaped ? conn->reapedWhy : "-")
          .ms("duration_ms", msSince(conn->started))
          .field("detail", conn->reaped ? "" : "closed without a whole request");
      if (conn->reaped) metrics().connectionsDropped.add({conn->reapedReason});
    }
    delete conn;
    *context = nullptr;
  }

  // A connection whose request is not in whole by the deadline, or whose
  // client stopped sending before the end (a body cut short), gets its
  // answer here and is shut down; MHD then sees the socket end and closes
  // it. MHD writes nothing on a connection still reading its request, so
  // the few bytes of the answer go out alone.
  void reap() {
    auto deadline = std::chrono::seconds(readTimeout_.load());
    auto now = Clock::now();
    std::lock_guard lock(connMutex_);
    for (Conn* c : conns_) {
      if (c->reaped || c->fd < 0 || c->phase == Conn::kDone) continue;
      const char* answer = nullptr;
      if (now - c->started > deadline) {
        answer = kTimedOut;
        c->reapedWhy = "408";
        c->reapedReason = "timeout";
      } else if (c->phase == Conn::kBody && peerStoppedSending(c->fd)) {
        // Seen on two looks in a row with nothing left unread: MHD has
        // had every byte and the body is still not whole.
        if (++c->stoppedLooks < 2) continue;
        answer = kCutShort;
        c->reapedWhy = "400";
        c->reapedReason = "cut-short";
      } else {
        c->stoppedLooks = 0;
      }
      if (answer == nullptr) continue;
      c->reaped = true;
      ::send(c->fd, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::shutdown(c->fd, SHUT_RDWR);
    }
  }

  static bool peerStoppedSending(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    int unread = 0;
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0 &&
           ::ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
  }

  static constexpr const char* kTimedOut =
      "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: 63\r\n\r\n{\"error\":\"timeout\",\"detail\":\"the request did not arrive "
      "whole\"}";
  static constexpr const char* kCutShort =
      "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: 53\r\n\r\n{\"error\":\"cut short\",\"detail\":\"the body ended early\"}";

  // ---- requests ----
  void* requestStarted(const char* uri, MHD_Connection* c) {
    auto r = new Req;
    r->uri = uri ? uri : "";
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    r->conn = info ? static_cast<Conn*>(info->socket_context) : nullptr;
    if (r->conn) r->conn->current = r;
    return r;
  }

  // A request ends (answered, or its connection gone): out of the stop's count.
  void forget(Req& r) {
    if (r.suspension) {
      std::lock_guard lock(r.suspension->mutex);
      r.suspension->req = nullptr;
    }
    if (r.suspension) {
      std::lock_guard lock(suspendedMutex_);
      suspended_.erase(r.suspension);
    }
    if (r.called) --busy_;
    if (r.called && r.upload) --uploadsBusy_;
  }

  void requestCompleted(void** context, MHD_RequestTerminationCode toe) {
    auto r = static_cast<Req*>(*context);
    if (r == nullptr) return;
    const std::string status = r->status ? std::to_string(r->status) : std::string("-");
    LogLine line = logInfo("request");
    line.field("addr", who(*r))
        .field("method", r->method)
        .field("path", r->uri)
        .field("status", status)
        .ms("duration_ms", msSince(r->started));
    const double seconds = msSince(r->started) / 1000;
    if (r->status != 0) {
      metrics().requests.add({r->route, status});
      metrics().requestSeconds.observe({r->route}, seconds);
      if (r->status == 429) metrics().rateLimited.add({r->upload ? "upload" : "read"});
    }
    if (r->upload && r->status != 0 && r->route == std::string("/api/replays") &&
        r->status != 405) {
      UploadOutcome u = uploadOutcome(r->status, r->answerBody);
      line.field("outcome", u.outcome).field("reason", u.reason);
      if (u.id > 0) line.field("id", u.id);
      if (!r->name.empty()) line.field("name", r->name);
      metrics().uploads.add({u.outcome, u.reason});
    }
    if (r->verifyCpuMs >= 0) line.ms("verify_cpu_ms", r->verifyCpuMs);
    if (toe != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      bool reaped = false;
      const char* why = "";
      if (r->conn) {
        std::lock_guard lock(connMutex_);
        reaped = r->conn->reaped;
        why = r->conn->reapedReason;
      }
      line.field("detail", reaped ? why : "connection ended early");
      if (reaped) metrics().connectionsDropped.add({why});
    }
    if (r->conn) {
      r->conn->sawRequest = true;
      r->conn->current = nullptr;
    }
    forget(*r);
    delete r;
    *context = nullptr;
  }

  MHD_Result send(MHD_Connection* c, Req& r, const Answer& a) {
    MHD_Response* res =
        MHD_create_response_from_buffer(a.body.size(), (void*)a.body.data(), MHD_RESPMEM_MUST_COPY);
    if (res == nullptr) return MHD_NO;
    MHD_add_response_header(res, "Content-Type", a.contentType.c_str());
    // One request per connection: a refused body is never read whole, and
    // its rest must not be taken for a next request.
    MHD_add_response_header(res, "Connection", "close");
    for (const auto& [k, v] : a.headers) MHD_add_response_header(res, k.c_str(), v.c_str());
    r.status = a.status;
    if (r.upload) r.answerBody = a.body;
    MHD_Result ok = MHD_queue_response(c, unsigned(a.status), res);
    MHD_destroy_response(res);
    return ok;
  }

  static std::map<std::string, std::string> query(MHD_Connection* c) {
    std::map<std::string, std::string> q;
    MHD_get_connection_values(
        c, MHD_GET_ARGUMENT_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
          static_cast<std::map<std::string, std::string>*>(cls)->emplace(key ? key : "",
                                                                         value ? value : "");
          return MHD_YES;
        },
        &q);
    return q;
  }

  static std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? v : "";
  }

  // ---- routes ----
  // One answer's maker. Handlers that read the database hand their work to
  // the store line (offload), so the event-loop threads only parse requests
  // and answer from memory.
  using Handler = MHD_Result (Server::*)(MHD_Connection*, Req&, const std::string& rest);
  struct Route {
    const char* method;  // "GET" (HEAD too) or "POST"
    const char*
        pattern;  // the path, or a prefix then {what}: anything after it; the metrics' label
    Handler handler;
    bool limited;   // counted against the address's read rate
    bool anyPhase;  // answered while starting and stopping too
    bool metrics;   // served here only when /metrics has no address of its own
  };
  static std::span<const Route> routes();

  struct RouteChoice {
    const Route* route = nullptr;  // null: 404 (allow empty) or 405
    std::string rest;              // what the pattern's {what} matched
    std::string allow;             // the methods the path takes, for 405
    const char* label = "other";   // the metrics' label
  };
  static bool takes(const char* method, std::string_view asked) {
    return std::strcmp(method, "GET") == 0 ? asked == "GET" || asked == "HEAD" : asked == method;
  }
  static RouteChoice choose(std::string_view method, std::string_view path, bool metricsHere) {
    RouteChoice choice;
    for (const Route& route : routes()) {
      if (route.metrics && !metricsHere) continue;
      const std::string_view pattern = route.pattern;
      const size_t brace = pattern.find('{');
      const bool match = brace == std::string_view::npos
                             ? path == pattern
                             : path.substr(0, brace) == pattern.substr(0, brace);
      if (!match) continue;
      if (choice.label == std::string_view("other")) choice.label = route.pattern;
      if (takes(route.method, method)) {
        choice.route = &route;
        choice.label = route.pattern;
        if (brace != std::string_view::npos) choice.rest = std::string(path.substr(brace));
        return choice;
      }
      const char* shown = std::strcmp(route.method, "GET") == 0 ? "GET, HEAD" : route.method;
      choice.allow += (choice.allow.empty() ? "" : ", ") + std::string(shown);
    }
    return choice;
  }

  MHD_Result rankingRoute(MHD_Connection* c, Req& r, const std::string&) {
    return readDone(c, r, api()->ranking(query(c)));
  }
  MHD_Result healthRoute(MHD_Connection* c, Req& r, const std::string&) {
    return readDone(c, r, api()->health());
  }
  MHD_Result pageRoute(MHD_Connection* c, Req& r, const std::string&) {
    std::map<std::string, std::string> q = query(c);
    // The page marks a play only after a look in the database.
    if (q.count("id") == 0) return readDone(c, r, api()->page(q));
    return offload(c, r, [api = api(), q] { return api->page(q); });
  }
  MHD_Result replayRoute(MHD_Connection* c, Req& r, const std::string& id) {
    return offload(c, r, [api = api(), id] { return api->replayFile(id); });
  }
  MHD_Result playerRoute(MHD_Connection* c, Req& r, const std::string& name) {
    return offload(c, r, [api = api(), name] { return api->player(name); });
  }
  MHD_Result metricsRoute(MHD_Connection* c, Req& r, const std::string&) {
    return readDone(c, r, metricsAnswer());
  }
  MHD_Result playRedirect(MHD_Connection* c, Req& r, const std::string&) {
    Answer a = errorAnswer(301, "moved", "/play/");
    a.headers.emplace_back("Location", "/play/");
    return readDone(c, r, a);
  }
  // The game in the browser (web_game.h); 404 where the board serves none.
  MHD_Result playRoute(MHD_Connection* c, Req& r, const std::string& file) {
    const WebGame* web = web_.load();
    if (web == nullptr) return readDone(c, r, errorAnswer(404, "not found"));
    return readDone(c, r,
                    web->play(file, header(c, "If-None-Match"), header(c, "Accept-Encoding")));
  }
  MHD_Result watchRoute(MHD_Connection* c, Req& r, const std::string& id) {
    const WebGame* web = web_.load();
    if (web == nullptr) return readDone(c, r, errorAnswer(404, "not found"));
    return offload(c, r, [web, id] { return web->watch(id); });
  }
  // An upload: its length checked now, its body taken in the next calls.
  MHD_Result uploadRoute(MHD_Connection* c, Req& r, const std::string&) {
    std::string length = header(c, "Content-Length");
    if (!length.empty()) {
      auto n = parseBoundedInt(length, 0, INT64_MAX);
      if (!n) return readDone(c, r, errorAnswer(400, "bad Content-Length"));
      if (size_t(*n) > kMaxUploadBytes) {
        if (auto refused = api()->admitRead(r.clientKey)) return readDone(c, r, *refused);
        return readDone(c, r,
                        errorAnswer(413, "too large", "a replay file is at most 65536 bytes"));
      }
    }
    if (r.conn) r.conn->phase = Conn::kBody;
    return MHD_YES;
  }

  // Sets the request aside until `work`, on a store-line thread, has made
  // its answer; a full line answers busy at once.
  MHD_Result offload(MHD_Connection* c, Req& r, std::function<Answer()> work) {
    if (r.conn) r.conn->phase = Conn::kDone;
    std::shared_ptr<Suspension> s = setAside(c, r);
    const bool taken = storeLine_.post([this, s, work = std::move(work)] {
      Answer a;
      try {
        a = work();
      } catch (const std::exception& e) {
        logError("request failed").field("error", e.what());
        a = errorAnswer(500, "internal error");
      }
      deliver(*s, a, -1);
    });
    if (!taken) deliver(*s, notNowAnswer("busy", "the board is busy; try again shortly"), -1);
    return MHD_YES;
  }

  std::shared_ptr<Suspension> setAside(MHD_Connection* c, Req& r) {
    auto suspension = std::make_shared<Suspension>();
    suspension->req = &r;
    suspension->connection = c;
    r.suspension = suspension;
    {
      std::lock_guard lock(suspendedMutex_);
      suspended_.insert(suspension);
    }
    MHD_suspend_connection(c);
    return suspension;
  }

  // Ends the store line's threads (before the API they use is gone); what
  // it still held is answered by answerSuspended.
  void stopStoreLine() { storeLine_.stop(); }

  MHD_Result handle(MHD_Connection* c, const char* url, const char* method, const char* uploadData,
                    size_t* uploadSize, void** context) {
    auto r = static_cast<Req*>(*context);
    if (r == nullptr) return MHD_NO;
    if (!r->called) return firstCall(c, *r, url, method);
    if (r->upload && *uploadSize > 0) {
      // The body, kept up to the cap; past it the answer is 413 at once.
      if (!r->tooLarge) {
        if (r->body.size() + *uploadSize > kMaxUploadBytes) {
          r->tooLarge = true;
          r->body.clear();
          *uploadSize = 0;
          if (r->conn) r->conn->phase = Conn::kDone;
          return send(c, *r, errorAnswer(413, "too large", "a replay file is at most 65536 bytes"));
        }
        r->body.append(uploadData, *uploadSize);
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (*uploadSize > 0) {  // a body on a request that takes none: ignored
      *uploadSize = 0;
      return MHD_YES;
    }
    if (r->conn) r->conn->phase = Conn::kDone;
    if (r->answer) return send(c, *r, *r->answer);  // back from the verify line
    if (r->upload) return finishBody(c, *r);
    return MHD_YES;
  }

  static std::string who(const Req& r) {
    if (!r.client.empty()) return r.client;
    return r.conn ? r.conn->address : "?";
  }

  // The request's client: through a trusted proxy, the one it forwards for.
  void identify(MHD_Connection* c, Req& r) {
    if (r.conn == nullptr) {
      r.client = r.clientKey = "?";
      return;
    }
    const IpAddress client =
        r.conn->proxy
            ? forwardedClient(r.conn->peer, header(c, "X-Forwarded-For"), o_.trustedProxies)
            : r.conn->peer;
    r.client = addressText(client);
    r.clientKey = limitKey(client, o_.ipv6Prefix);
  }

  MHD_Result firstCall(MHD_Connection* c, Req& r, const char* url, const char* method) {
    r.called = true;
    ++busy_;
    r.method = method ? method : "";
    const std::string path = url ? url : "";
    const RouteChoice choice = choose(r.method, path, metricsHere_);
    r.route = choice.label;
    identify(c, r);
    if (choice.route == nullptr && choice.allow.empty())
      return readDone(c, r, errorAnswer(404, "not found"));
    if (choice.route == nullptr) {
      Answer a =
          errorAnswer(405, "method not allowed", std::string("this path takes ") + choice.allow);
      a.headers.emplace_back("Allow", choice.allow);
      return readDone(c, r, a);
    }
    const Route& route = *choice.route;
    r.upload = std::strcmp(route.method, "POST") == 0;
    if (r.upload) ++uploadsBusy_;
    if (!route.anyPhase) {
      const bool health = route.handler == &Server::healthRoute;
      const Phase phase = this->phase();
      if (phase == Phase::kStopping) return readDone(c, r, stoppingAnswer(health));
      if (phase == Phase::kStarting || api() == nullptr) {
        if (health) {
          Answer a;
          a.status = 503;
          a.body = R"({"status":"starting","detail":"the board is loading its ranking"})";
          a.headers.emplace_back("Retry-After", "1");
          return readDone(c, r, a);
        }
        return readDone(c, r, notNowAnswer("starting", "the board is starting; try again shortly"));
      }
    }
    if (route.limited) {
      if (auto refused = api()->admitRead(r.clientKey)) return readDone(c, r, *refused);
    }
    return (this->*route.handler)(c, r, choice.rest);
  }

  Answer metricsAnswer() {
    Answer a;
    a.contentType = "text/plain; version=0.0.4; charset=utf-8";
    a.body = metricsText();
    return a;
  }

  static Answer stoppingAnswer(bool health = false) {
    if (health) {
      Answer a;
      a.status = 503;
      a.body = R"({"status":"stopping","detail":"the board is stopping"})";
      a.headers.emplace_back("Retry-After", "5");
      return a;
    }
    Answer a = errorAnswer(503, "stopping", "the board is stopping; try again shortly");
    a.headers.emplace_back("Retry-After", "5");
    return a;
  }

  MHD_Result readDone(MHD_Connection* c, Req& r, const Answer& a) {
    if (r.conn) r.conn->phase = Conn::kDone;
    return send(c, r, a);
  }

  // Answers a suspended upload once, from whichever side gets there first.
  bool deliver(Suspension& s, const Answer& a, double verifyCpuMs) {
    std::lock_guard lock(s.mutex);
    if (s.answered || s.req == nullptr) return false;
    s.answered = true;
    s.req->answer = a;
    if (verifyCpuMs >= 0) s.req->verifyCpuMs = verifyCpuMs;
    MHD_resume_connection(s.connection);
    return true;
  }

  MHD_Result finishBody(MHD_Connection* c, Req& r) {
    if (r.tooLarge) return MHD_YES;  // answered already
    BoardApi* api = api_.load();
    std::span<const uint8_t> sent(reinterpret_cast<const uint8_t*>(r.body.data()), r.body.size());
    {
      // For the log line only; the verdict is the API's.
      replay::Record record;
      std::string why;
      if (replay::readReplay(sent, record, why)) r.name = record.name;
    }
    if (phase() == Phase::kStopping || api == nullptr) return send(c, r, stoppingAnswer());
    // A full line this upload could not take a place in: refused before
    // the file is judged at all.
    if (!queue_.mightTake(r.clientKey))
      return send(c, r, notNowAnswer("busy", "every verifier is busy; try again shortly"));
    auto up = std::make_shared<Upload>();
    up->address = r.clientKey;
    up->key = header(c, "X-Neroka-Key");
    up->signature = header(c, "X-Neroka-Signature");
    up->body = std::move(r.body);
    // Judged on the store line (the database's looks), then re-run on the
    // verify line; answered from whichever ends it.
    std::shared_ptr<Suspension> suspension = setAside(c, r);
    const bool taken = storeLine_.post([this, api, up, suspension] {
      try {
        judgeUpload(*api, *up, suspension);
      } catch (const std::exception& e) {
        logError("upload not judged").field("error", e.what());
        deliver(*suspension, errorAnswer(500, "internal error"), -1);
      }
    });
    if (!taken)
      deliver(*suspension, notNowAnswer("busy", "the board is busy; try again shortly"), -1);
    return MHD_YES;
  }

  void judgeUpload(BoardApi& api, const Upload& up, const std::shared_ptr<Suspension>& suspension) {
    BoardApi::Prepared p = api.prepareUpload(up, int64_t(std::time(nullptr)));
    if (p.answer) {
      deliver(*suspension, *p.answer, -1);
      return;
    }
    std::span<const uint8_t> file = api.pendingFile(*p.pending);
    std::shared_ptr<PendingUpload> pending = p.pending;
    BoardApi* a = &api;
    bool queued = queue_.submit(
        up.address, api.pendingFrames(*p.pending), std::vector<uint8_t>(file.begin(), file.end()),
        [this, a, pending, suspension](const Verification& v) {
          Answer answer;
          try {
            // Left in the line by a stop: told to come back, as new uploads are.
            answer = v.outcome == Verification::Outcome::kBusy && phase() == Phase::kStopping
                         ? stoppingAnswer()
                         : a->finishUpload(*pending, v);
          } catch (const std::exception& e) {
            logError("upload not stored").field("error", e.what());
            answer = errorAnswer(500, "internal error");
          }
          deliver(*suspension, answer, v.outcome != Verification::Outcome::kBusy ? v.cpuMs : -1);
        });
    if (!queued) {
      deliver(*suspension,
              phase() == Phase::kStopping
                  ? stoppingAnswer()
                  : notNowAnswer("busy", "every verifier is busy; try again shortly"),
              -1);
    }
  }

 private:
  const ServerOptions& o_;
  VerifyPool& pool_;
  VerifyQueue& queue_;
  const bool metricsHere_;
  std::atomic<BoardApi*> api_{nullptr};
  std::atomic<const WebGame*> web_{nullptr};
  std::atomic<int> phase_{int(Phase::kStarting)};
  std::atomic<int> busy_{0};
  std::atomic<int> uploadsBusy_{0};
  std::atomic<int> connectionsPerAddress_;
  std::atomic<int> readTimeout_;
  double startTime_ = 0;
  std::mutex refusedMutex_;
  std::unordered_map<std::string, std::pair<Clock::time_point, int64_t>> refusedLogged_;
  std::mutex connMutex_;
  std::unordered_set<Conn*> conns_;
  std::unordered_map<std::string, int> perAddress_;  // by Conn::key
  int evicting_ = 0;  // idle connections closed to make room, not yet gone
  int counting_ = 0;  // let in by an accept, not yet started
  std::mutex suspendedMutex_;
  std::unordered_set<std::shared_ptr<Suspension>> suspended_;
  StoreLine storeLine_{kStoreThreads, kStoreWaiting};
};

std::span<const Server::Route> Server::routes() {
  // One table: what each path takes (404, 405 and Allow from it), the
  // handler it reaches and its label in the metrics.
  static const Route kRoutes[] = {
      {"GET", "/", &Server::pageRoute, true, false, false},
      {"GET", "/healthz", &Server::healthRoute, false, false, false},
      {"GET", "/api/ranking", &Server::rankingRoute, true, false, false},
      {"POST", "/api/replays", &Server::uploadRoute, false, false, false},
      {"GET", "/api/replays/{id}", &Server::replayRoute, true, false, false},
      {"GET", "/api/players/{name}", &Server::playerRoute, true, false, false},
      {"GET", "/metrics", &Server::metricsRoute, false, true, true},
      {"GET", "/play", &Server::playRedirect, true, false, false},
      {"GET", "/play/{file}", &Server::playRoute, true, false, false},
      {"GET", "/watch/{id}", &Server::watchRoute, true, false, false},
  };
  return kRoutes;
}

// MHD's own complaints, one escaped line each.
void mhdLog(void*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string text = buf;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.find("connection limit") != std::string::npos)
    metrics().connectionsRefused.add({"max-connections"});
  logWarn("http").field("detail", text);
}

// HOST:PORT to a socket address; numeric or a name.
bool resolve(const std::string& host, int port, sockaddr_storage& out, bool& v6) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
    return false;
  std::memcpy(&out, found->ai_addr, found->ai_addrlen);
  v6 = found->ai_family == AF_INET6;
  freeaddrinfo(found);
  return true;
}

// The record, stored as the board's own play (nobody's upload), and its
// score as the board's verifier finds it; 0 (and a line in the log) when
// there is none or it does not verify.
int32_t knownRecord(const std::string& path, Store& store) {
  if (path.empty()) return 0;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.is_open() && bytes.empty()) {
    logWarn("no record play").field("file", path);
    return 0;
  }
  std::string why;
  const std::optional<int64_t> id = storeKnownPlay(store, bytes, why);
  const std::optional<Entry> e = id ? store.entry(*id) : std::nullopt;
  if (!e) {
    logWarn("the record play is not shown").field("file", path).field("detail", why);
    return 0;
  }
  return e->score;
}

// What makes the board unable to take plays now, "; " between; empty: nothing.
std::string healthProblems(Store& store, VerifyPool& pool, const std::string& dbFolder) {
  std::vector<std::string> problems;
  pool.reviveDead();
  if (pool.alive() == 0) problems.push_back("no verify worker is alive");
  struct statvfs fs {};
  if (!dbFolder.empty() && ::statvfs(dbFolder.c_str(), &fs) == 0 &&
      uint64_t(fs.f_bavail) * fs.f_frsize < kMinFreeBytes) {
    problems.push_back("the disk is full");
  }
  try {
    store.probeWrite();
  } catch (const std::exception& e) {
    problems.push_back(std::string("the database cannot be written: ") + e.what());
  }
  std::string joined;
  for (const std::string& p : problems) joined += (joined.empty() ? "" : "; ") + p;
  return joined;
}

// The folder an SQLite database lives in ("" for PostgreSQL).
std::string databaseFolder(const std::string& url) {
  if (url.rfind("sqlite:", 0) != 0) return "";
  const std::string path = url.substr(7);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The score no play can beat, worked out as neroka-solve --bound does (one
// headless play, a fraction of a second).
int32_t playBound() { return solve::computeBound(solve::readTimetable()).value; }

// One daemon on HOST:PORT; null (and a line in the log) when it cannot listen.
struct Listener {
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  std::string shown;  // http://HOST:PORT/
};

void logMigration(const MigrationReport& m) {
  if (!m.finished) {
    LogLine line = logWarn("migrating the database");
    line.field("from", m.from).field("to", m.to);
    line.field("backup", m.backup.empty() ? "none (back up PostgreSQL with pg_dump)" : m.backup);
    return;
  }
  logWarn("migrated the database")
      .field("from", m.from)
      .field("to", m.to)
      .field("rows", m.rowsRead)
      .field("plays", m.playsWritten)
      .field("duplicates_folded", m.folded)
      .field("names_reserved", m.namesReserved)
      .field("backup", m.backup.empty() ? "none" : m.backup)
      .ms("duration_ms", m.seconds * 1000);
}

double unixNow() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void notifySystemd(const std::string& state) { sd_notify(0, state.c_str()); }

// What a reload found changed: applied at once, or only at the next start.
void applyReload(const ServerOptions& now, const ServerOptions& fresh, Server& server,
                 BoardApi* api) {
  std::string applied, later;
  auto note = [](std::string& list, const char* name) {
    if (!list.empty()) list += ',';
    list += name;
  };
  if (fresh.rate != now.rate || fresh.burst != now.burst) {
    if (api) api->setRateLimit(fresh.rate, fresh.burst);
    note(applied, fresh.rate != now.rate ? "rate" : "burst");
  }
  if (fresh.connectionsPerAddress != now.connectionsPerAddress) {
    server.setConnectionsPerAddress(fresh.connectionsPerAddress);
    note(applied, "connections-per-address");
  }
  if (fresh.readTimeout != now.readTimeout) {
    server.setReadTimeout(fresh.readTimeout);
    note(applied, "timeout");
  }
  if (fresh.logLevel != now.logLevel) {
    setLogLevel(fresh.logLevel);
    note(applied, "log-level");
  }
  if (fresh.logFile != now.logFile) {
    std::string why;
    if (setLogFile(fresh.logFile, why)) {
      note(applied, "log-file");
    } else {
      logError("cannot open the new log file; keeping the old one").field("error", why);
    }
  }
  const struct {
    const char* name;
    bool changed;
  } fixed[] = {
      {"listen", fresh.host != now.host || fresh.port != now.port},
      {"db", fresh.db != now.db},
      {"workers", fresh.workers != now.workers},
      {"queue", fresh.queue != now.queue},
      {"threads", fresh.threads != now.threads},
      {"max-connections", fresh.maxConnections != now.maxConnections},
      {"verify-timeout", fresh.verifyTimeout != now.verifyTimeout},
      {"record", fresh.record != now.record},
      {"metrics-listen",
       fresh.metricsHost != now.metricsHost || fresh.metricsPort != now.metricsPort},
      {"stop-timeout", fresh.stopTimeout != now.stopTimeout},
  };
  for (const auto& f : fixed) {
    if (f.changed) note(later, f.name);
  }
  LogLine line = logInfo("reloaded the configuration");
  line.field("file", fresh.configFile.empty() ? "none" : fresh.configFile);
  line.field("applied", applied.empty() ? "nothing changed" : applied);
  if (!later.empty()) line.field("restart_needed_for", later);
}

// What the board runs with, whichever of file, environment and command line
// said it (the password never: the URL is masked, the file only named).
void logConfiguration(const ServerOptions& o) {
  logInfo("configuration")
      .field("listen", o.host + ":" + std::to_string(o.port))
      .field("db", maskedDbUrl(o.db))
      .field("db_password_file", o.dbPasswordFile.empty() ? "none" : o.dbPasswordFile)
      .field("workers", o.workers > 0 ? std::to_string(o.workers) : std::string("per-core"))
      .field("queue", o.queue)
      .field("threads", o.threads)
      .field("connections_per_address", o.connectionsPerAddress)
      .field("max_connections", o.maxConnections)
      .number("rate", o.rate)
      .number("burst", o.burst)
      .field("timeout", o.readTimeout)
      .field("verify_timeout", o.verifyTimeout)
      .field("stop_timeout", o.stopTimeout)
      .field("metrics_listen", o.metricsPort >= 0
                                   ? o.metricsHost + ":" + std::to_string(o.metricsPort)
                                   : std::string("with the API"))
      .field("log_file", o.logFile.empty() ? "standard error" : o.logFile)
      .field("log_level", logLevelName(o.logLevel))
      .field("record", o.record.empty() ? "none" : o.record);
}

}  // namespace

RouteDecision routeFor(std::string_view method, std::string_view path, bool metricsHere) {
  const Server::RouteChoice choice = Server::choose(method, path, metricsHere);
  RouteDecision d;
  d.status = choice.route != nullptr ? 0 : choice.allow.empty() ? 404 : 405;
  d.allow = choice.allow;
  d.label = choice.label;
  return d;
}

bool parseHostPort(const std::string& value, std::string& host, int& port) {
  auto colon = value.rfind(':');
  auto p = colon == std::string::npos ? std::nullopt
                                      : parseBoundedInt(value.substr(colon + 1), 0, 65535);
  if (!p.has_value() || colon == 0) return false;
  host = value.substr(0, colon);
  port = int(*p);
  // [::1]:8077, the usual way to write an IPv6 address with a port.
  if (host.front() == '[') {
    if (host.size() <= 2 || host.back() != ']') return false;
    host = host.substr(1, host.size() - 2);
  }
  return true;
}

int runServer(const ServerOptions& given) {
  const auto started = Clock::now();
  ServerOptions o = given;
  setLogLevel(o.logLevel);
  if (std::string why; !setLogFile(o.logFile, why)) {
    logError("cannot open the log file").field("error", why);
    return 1;
  }
  for (const std::string& w : o.warnings) logWarn("configuration warning").field("detail", w);
  logInfo("starting")
      .field("version", kBoardVersion)
      .field("pid", int64_t(getpid()))
      .field("config", o.configFile.empty() ? "none" : o.configFile)
      .field("db", maskedDbUrl(o.db));
  logConfiguration(o);

  // Workers first: they are separate programs, started while this one is
  // still a single thread.
  int workers = o.workers > 0 ? o.workers : int(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<VerifyPool> pool;
  try {
    pool = std::make_unique<VerifyPool>(o.self, std::vector<std::string>{"--verify-worker"},
                                        workers, o.queue, o.verifyTimeout);
  } catch (const std::exception& e) {
    logError("cannot start the verify workers").field("error", e.what());
    return 1;
  }

  // SIGINT, SIGTERM and SIGHUP are taken by a thread of their own, waiting
  // in sigwait; every thread started from here on keeps them blocked.
  sigset_t handled;
  sigemptyset(&handled);
  sigaddset(&handled, SIGINT);
  sigaddset(&handled, SIGTERM);
  sigaddset(&handled, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &handled, nullptr);

  VerifyQueue queue(*pool, o.queue, std::max(1, o.queue / 4));
  const bool metricsApart = o.metricsPort >= 0;
  Server server(o, *pool, queue, !metricsApart);
  server.setStartTime(unixNow());

  using AcceptFn = MHD_Result (*)(void*, const sockaddr*, socklen_t);
  using AccessFn = MHD_Result (*)(void*, MHD_Connection*, const char*, const char*, const char*,
                                  const char*, size_t*, void**);
  using UriFn = void* (*)(void*, const char*, MHD_Connection*);
  using CompletedFn = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  using NotifyFn = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
  using LogFn = void (*)(void*, const char*, va_list);
  AcceptFn onAccept = [](void* cls, const sockaddr* a, socklen_t) {
    return static_cast<Server*>(cls)->accept(a);
  };
  AccessFn onRequest = [](void* cls, MHD_Connection* c, const char* url, const char* method,
                          const char*, const char* data, size_t* size, void** context) {
    try {
      return static_cast<Server*>(cls)->handle(c, url, method, data, size, context);
    } catch (const std::exception& e) {
      logError("request failed").field("error", e.what());
      auto r = static_cast<Req*>(*context);
      if (r == nullptr) return MHD_NO;
      return static_cast<Server*>(cls)->send(c, *r, errorAnswer(500, "internal error"));
    }
  };
  UriFn onUri = [](void* cls, const char* uri, MHD_Connection* c) -> void* {
    return static_cast<Server*>(cls)->requestStarted(uri, c);
  };
  CompletedFn onCompleted = [](void* cls, MHD_Connection*, void** context,
                               MHD_RequestTerminationCode toe) {
    static_cast<Server*>(cls)->requestCompleted(context, toe);
  };
  NotifyFn onConnection = [](void* cls, MHD_Connection* c, void** context,
                             MHD_ConnectionNotificationCode code) {
    auto* s = static_cast<Server*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      s->connectionStarted(c, context);
    } else {
      s->connectionClosed(context);
    }
  };
  // The metrics address: GET /metrics and nothing else, no limits (it is
  // for the operator's scraper, on an address of the operator's choosing).
  AccessFn onMetrics = [](void* cls, MHD_Connection* c, const char* url, const char* method,
                          const char*, const char*, size_t* size, void** context) -> MHD_Result {
    if (*context == nullptr) {
      static int first;
      *context = &first;
      return MHD_YES;
    }
    *size = 0;
    Answer a;
    if (std::strcmp(url, "/metrics") != 0) {
      a = errorAnswer(404, "not found", "this address serves /metrics only");
    } else if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
      a = errorAnswer(405, "method not allowed", "this path takes GET, HEAD");
    } else {
      a.contentType = "text/plain; version=0.0.4; charset=utf-8";
      a.body = static_cast<Server*>(cls)->metricsText();
    }
    MHD_Response* res =
        MHD_create_response_from_buffer(a.body.size(), (void*)a.body.data(), MHD_RESPMEM_MUST_COPY);
    if (res == nullptr) return MHD_NO;
    MHD_add_response_header(res, "Content-Type", a.contentType.c_str());
    MHD_Result ok = MHD_queue_response(c, unsigned(a.status), res);
    MHD_destroy_response(res);
    return ok;
  };
  LogFn onLog = mhdLog;

  auto listen = [&](const std::string& host, int port, bool api) -> Listener {
    Listener l;
    sockaddr_storage addr{};
    bool v6 = false;
    if (!resolve(host, port, addr, v6)) {
      logError("cannot listen: unknown address").field("address", host).field("port", port);
      return l;
    }
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (v6) flags |= MHD_USE_IPv6;
    if (api) {
      // MHD's own limit stands behind the board's (which counts and logs
      // its refusals); MHD splits its own among the threads.
      l.daemon = MHD_start_daemon(flags, uint16_t(port), onAccept, &server, onRequest, &server,   //
                                  MHD_OPTION_EXTERNAL_LOGGER, onLog, nullptr,                     //
                                  MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),       //
                                  MHD_OPTION_THREAD_POOL_SIZE, unsigned(std::max(1, o.threads)),  //
                                  MHD_OPTION_CONNECTION_LIMIT,
                                  unsigned(o.maxConnections + kSpareConnections),          //
                                  MHD_OPTION_CONNECTION_TIMEOUT, unsigned(o.readTimeout),  //
                                  MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),   //
                                  MHD_OPTION_URI_LOG_CALLBACK, onUri, &server,             //
                                  MHD_OPTION_NOTIFY_COMPLETED, onCompleted, &server,       //
                                  MHD_OPTION_NOTIFY_CONNECTION, onConnection, &server,     //
                                  MHD_OPTION_END);
    } else {
      l.daemon = MHD_start_daemon(flags, uint16_t(port), nullptr, nullptr, onMetrics, &server,
                                  MHD_OPTION_EXTERNAL_LOGGER, onLog, nullptr, MHD_OPTION_SOCK_ADDR,
                                  reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT,
                                  16u, MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_END);
    }
    if (l.daemon == nullptr) {
      logError("cannot listen").field("address", host).field("port", port);
      return l;
    }
    l.port = port;
    if (const MHD_DaemonInfo* info = MHD_get_daemon_info(l.daemon, MHD_DAEMON_INFO_BIND_PORT))
      l.port = info->port;
    l.shown = "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(l.port) + "/";
    return l;
  };

  Listener main = listen(o.host, o.port, true);
  if (main.daemon == nullptr) return 1;
  Listener side;
  if (metricsApart) {
    side = listen(o.metricsHost, o.metricsPort, false);
    if (side.daemon == nullptr) {
      MHD_stop_daemon(main.daemon);
      return 1;
    }
  }
  if (!o.portFile.empty()) {
    // Written whole under another name and renamed, so a reader never sees half.
    std::string tmp = o.portFile + ".tmp";
    { std::ofstream(tmp) << main.port << "\n"; }
    std::rename(tmp.c_str(), o.portFile.c_str());
  }
  {
    LogLine line = logInfo("listening");
    line.field("address", main.shown).field("workers", workers).field("state", "starting");
    line.field("metrics", metricsApart ? side.shown + "metrics" : main.shown + "metrics");
  }
  notifySystemd("STATUS=Loading the ranking; answering 503 starting");

  // The signal thread: a stop ends it, a hang-up is counted for the main
  // thread to act on.
  std::mutex signalMutex;
  std::condition_variable signalWake;
  int stopSignal = 0;
  int hangups = 0;
  std::thread signals([&] {
    for (;;) {
      int sig = 0;
      if (sigwait(&handled, &sig) != 0) continue;
      std::lock_guard lock(signalMutex);
      if (sig == SIGHUP) {
        ++hangups;
      } else {
        stopSignal = sig;
      }
      signalWake.notify_all();
      if (sig != SIGHUP) return;
    }
  });

  // Five times a second: requests past their deadline. Once a second:
  // another board process or the admin tool may have changed the ranking.
  std::atomic<bool> done{false};
  std::mutex tickMutex;
  std::condition_variable tickWake;
  std::thread ticker([&] {
    auto lastRefresh = Clock::now();
    std::unique_lock lock(tickMutex);
    while (!tickWake.wait_for(lock, kReaperEvery, [&] { return done.load(); })) {
      lock.unlock();
      server.reap();
      BoardApi* api = server.api();
      if (api != nullptr && Clock::now() - lastRefresh >= std::chrono::seconds(1)) {
        lastRefresh = Clock::now();
        try {
          api->leaderboard().reloadIfChanged();
        } catch (const std::exception& e) {
          logError("cannot read the ranking").field("error", e.what());
        }
      }
      lock.lock();
    }
  });

  // Once a second, on a thread of its own as a write to the database may
  // wait: what /healthz says is wrong (started once the store is open).
  std::thread checker;
  auto stopThreads = [&] {
    {
      std::lock_guard lock(tickMutex);
      done = true;
    }
    tickWake.notify_all();
    ticker.join();
    if (checker.joinable()) checker.join();
    {
      std::lock_guard lock(signalMutex);
      if (stopSignal == 0) pthread_kill(signals.native_handle(), SIGTERM);
    }
    signals.join();
  };

  // The ranking into memory (the slow part at a million plays) while the
  // board already answers 503 starting.
  std::unique_ptr<Store> store;
  std::unique_ptr<BoardApi> api;
  std::unique_ptr<WebGame> web;
  try {
    OpenOptions open;
    open.onMigration = logMigration;
    playTimeline();  // measured here, once, before any play is keyed
    store = timedStore(openStore(o.db, open));
    api = std::make_unique<BoardApi>(*store, *pool, o.rate, o.burst);
    api->leaderboard().setRecordAndBound(knownRecord(o.record, *store), playBound());
    api->setQueueState([&queue] { return std::make_pair(queue.running(), queue.waiting()); });
    web = std::make_unique<WebGame>(o.web, *store);
  } catch (const std::exception& e) {
    logError("cannot start").field("error", e.what()).field("db", maskedDbUrl(o.db));
    stopThreads();
    queue.stop();
    MHD_stop_daemon(main.daemon);
    if (side.daemon) MHD_stop_daemon(side.daemon);
    return 1;
  }
  checker = std::thread([&] {
    const std::string folder = databaseFolder(o.db);
    std::unique_lock lock(tickMutex);
    do {
      lock.unlock();
      api->setHealthProblem(healthProblems(*store, *pool, folder));
      lock.lock();
    } while (!tickWake.wait_for(lock, kHealthEvery, [&] { return done.load(); }));
  });
  server.setWeb(web.get());
  server.setApi(api.get());
  logInfo("ready")
      .field("plays", api->leaderboard().plays())
      .field("players", api->leaderboard().players())
      .ms("startup_ms", msSince(started));
  notifySystemd("READY=1\nSTATUS=Serving " + std::to_string(api->leaderboard().plays()) +
                " plays on " + main.shown);

  // Hang-ups until a stop.
  int handledHangups = 0;
  for (;;) {
    std::unique_lock lock(signalMutex);
    signalWake.wait(lock, [&] { return stopSignal != 0 || hangups > handledHangups; });
    if (stopSignal != 0) break;
    handledHangups = hangups;
    lock.unlock();
    notifySystemd("RELOADING=1");
    std::string why;
    if (reopenLog(why)) {
      metrics().logReopens.add({});
    } else {
      logError("cannot open the log file again").field("error", why);
    }
    if (o.reload) {
      ServerOptions fresh;
      if (o.reload(fresh, why)) {
        applyReload(o, fresh, server, api.get());
        logConfiguration(fresh);
        // What could be applied is now in effect; the rest waits for a restart.
        o.rate = fresh.rate, o.burst = fresh.burst, o.logLevel = fresh.logLevel;
        o.logFile = fresh.logFile, o.readTimeout = fresh.readTimeout;
        o.connectionsPerAddress = fresh.connectionsPerAddress, o.configFile = fresh.configFile;
        metrics().configReloads.add({"ok"});
      } else {
        logError("the configuration was not reloaded; the board keeps the one it has")
            .field("error", why);
        metrics().configReloads.add({"failed"});
      }
    }
    notifySystemd("READY=1");
  }

  // The stop: new requests get 503 stopping while every upload taken is
  // finished and answered, for at most stopTimeout seconds.
  server.setStopping();
  notifySystemd("STOPPING=1\nSTATUS=Stopping: answering the uploads taken");
  logInfo("stopping")
      .field("signal", stopSignal == SIGINT ? "SIGINT" : "SIGTERM")
      .field("in_flight", server.busy())
      .field("uploads_in_flight", server.uploadsBusy())
      .field("verifying", queue.running())
      .field("waiting", queue.waiting());
  // The uploads decide how long a stop takes; reads (503 stopping by now)
  // are answered at once, and may keep coming.
  const auto stopAt = Clock::now() + std::chrono::seconds(o.stopTimeout);
  while (server.uploadsBusy() > 0 && Clock::now() < stopAt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (server.uploadsBusy() > 0) {
    // Out of time: what is still set aside is told to come back, and the
    // workers are stopped so the line's threads return at once.
    const int cutShort = server.answerSuspended(Server::stoppingAnswer());
    pool->abandon();
    logWarn("stop timeout reached")
        .field("stop_timeout_s", o.stopTimeout)
        .field("answered_stopping", cutShort);
  }
  // The last answers out before the daemon closes their connections.
  const auto lastAt = Clock::now() + kLastAnswersWait;
  while (server.busy() > 0 && Clock::now() < lastAt)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stopThreads();
  // Every upload set aside is answered (and its connection resumed) before
  // the daemon stops: MHD must not stop with a connection suspended.
  queue.stop();
  server.stopStoreLine();
  server.answerSuspended(Server::stoppingAnswer());
  MHD_stop_daemon(main.daemon);
  if (side.daemon) MHD_stop_daemon(side.daemon);
  logInfo("stopped").ms("uptime_ms", msSince(started));
  return 0;
}

}  // namespace board
