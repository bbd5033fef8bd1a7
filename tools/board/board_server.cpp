// The HTTP side of neroka-board, on GNU libmicrohttpd: a few event-loop
// threads serve every connection, so an idle or slow socket costs a file
// descriptor and never a thread. An upload whose file needs a re-run is set
// aside (suspended) until the verify line has run it, and reads are answered
// meanwhile. Each address has a cap on open connections, and a request must
// arrive whole (header and body) within a fixed deadline from its first
// byte, however slowly it trickles.
#include "tools/board/board_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/board/board_api.h"
#include "tools/board/board_text.h"
#include "tools/board/client_address.h"
#include "tools/board/play_timeline.h"
#include "tools/board/store.h"
#include "tools/board/verify_pool.h"
#include "tools/board/verify_queue.h"
#include "tools/solve/bound.h"
#include "tools/verify/replay_verify.h"

namespace board {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kReaperEvery = std::chrono::milliseconds(200);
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
  int stoppedLooks = 0;           // reaper looks in a row that found the client done sending
  bool sawRequest = false;        // a request was logged on it
  struct Req* current = nullptr;  // the request being read, if any
};

// One HTTP request on a connection.
struct Req {
  Conn* conn = nullptr;
  std::string client;     // who sent it, as logged (the peer, or the forwarded client)
  std::string clientKey;  // and as its limits count it
  std::string uri;        // as sent, query included (for the log)
  std::string method;
  Clock::time_point started = Clock::now();
  bool called = false;
  bool upload = false;
  bool tooLarge = false;
  bool suspended = false;
  std::string body;
  int status = 0;                // the status queued, for the log
  double verifyCpuMs = -1;       // the re-run's CPU time, when there was one
  std::optional<Answer> answer;  // ready to send (set by the verify line while suspended)
  std::shared_ptr<PendingUpload> pending;
};

class Server {
 public:
  Server(const ServerOptions& o, BoardApi& api, VerifyQueue& queue)
      : o_(o), api_(api), queue_(queue) {}

  // ---- the log: one line per request or refused connection, escaped ----
  void log(const std::string& line) {
    std::lock_guard lock(logMutex_);
    std::fprintf(stderr, "%s\n", line.c_str());
  }

  void logRefusedConnection(const std::string& address, const char* why) {
    auto now = Clock::now();
    int64_t suppressed = 0;
    {
      std::lock_guard lock(refusedMutex_);
      if (refusedLogged_.size() > 10'000) refusedLogged_.clear();
      auto& [last, count] = refusedLogged_[address];
      // At most one line a second per address: a flood of refusals must
      // not become a flood of log lines.
      if (now - last < std::chrono::seconds(1)) {
        ++count;
        return;
      }
      last = now;
      suppressed = count;
      count = 0;
    }
    std::string line = logEscape(address) + " - - 503 connection refused: " + why;
    if (suppressed > 0) line += " (and " + std::to_string(suppressed) + " more)";
    log(line);
  }

  // ---- connections ----
  // Past the cap of all connections, a newcomer is let in by closing an
  // idle connection (no request begun) of the address holding the most, so
  // idle sockets from many addresses cannot lock everyone out.
  MHD_Result accept(const sockaddr* addr) {
    const IpAddress peer = socketAddress(addr);
    const std::string key = limitKey(peer, o_.ipv6Prefix);
    const bool proxy = trustedPeer(peer, o_.trustedProxies);
    const char* refused = nullptr;
    {
      std::lock_guard lock(connMutex_);
      auto it = perAddress_.find(key);
      if (!proxy && it != perAddress_.end() && it->second >= o_.connectionsPerAddress) {
        refused = "too many open connections from this address";
      } else if (int(conns_.size()) - evicting_ >= o_.maxConnections && !evictIdleLocked(key)) {
        refused = "the board holds as many connections as it takes";
      }
    }
    if (refused == nullptr) return MHD_YES;
    logRefusedConnection(addressText(peer), refused);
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
    std::lock_guard lock(connMutex_);
    ++perAddress_[conn->key];
    conns_.insert(conn);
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
      log(logEscape(conn->address) + " ? " + logEscape(r->uri) + " " +
          (conn->reaped ? conn->reapedWhy : "- refused while reading the request") + " " +
          fmtMs(msSince(r->started)));
      conn->sawRequest = true;
      delete r;
    } else if (!conn->sawRequest) {
      log(logEscape(conn->address) + " - - " +
          (conn->reaped ? conn->reapedWhy : "- closed without a whole request") + " " +
          fmtMs(msSince(conn->started)));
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
    auto deadline = std::chrono::seconds(o_.readTimeout);
    auto now = Clock::now();
    std::lock_guard lock(connMutex_);
    for (Conn* c : conns_) {
      if (c->reaped || c->fd < 0 || c->phase == Conn::kDone) continue;
      const char* answer = nullptr;
      if (now - c->started > deadline) {
        answer = kTimedOut;
        c->reapedWhy = "408 the request did not arrive whole in time";
      } else if (c->phase == Conn::kBody && peerStoppedSending(c->fd)) {
        // Seen on two looks in a row with nothing left unread: MHD has
        // had every byte and the body is still not whole.
        if (++c->stoppedLooks < 2) continue;
        answer = kCutShort;
        c->reapedWhy = "400 the body was cut short";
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

  void requestCompleted(void** context, MHD_RequestTerminationCode toe) {
    auto r = static_cast<Req*>(*context);
    if (r == nullptr) return;
    std::string line = logEscape(who(*r)) + " " + logEscape(r->method) + " " + logEscape(r->uri) +
                       " " + (r->status ? std::to_string(r->status) : std::string("-")) + " " +
                       fmtMs(msSince(r->started));
    if (r->verifyCpuMs >= 0) {
      char cpu[48];
      std::snprintf(cpu, sizeof cpu, " verify_cpu_ms=%.1f", r->verifyCpuMs);
      line += cpu;
    }
    if (toe != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      bool reaped = false;
      const char* why = "";
      if (r->conn) {
        std::lock_guard lock(connMutex_);
        reaped = r->conn->reaped;
        why = r->conn->reapedWhy;
      }
      line += reaped ? std::string(" (") + why + ")" : std::string(" (connection ended early)");
    }
    log(line);
    if (r->conn) {
      r->conn->sawRequest = true;
      r->conn->current = nullptr;
    }
    delete r;
    *context = nullptr;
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

  // Which methods a path takes; empty: no such path.
  static const char* allowed(const std::string& path) {
    if (path == "/api/replays") return "POST";
    if (path == "/" || path == "/healthz" || path == "/api/ranking" ||
        path.rfind("/api/replays/", 0) == 0 || path.rfind("/api/players/", 0) == 0)
      return "GET, HEAD";
    return "";
  }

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

  MHD_Result firstCall(MHD_Connection* c, Req& r, const char* url, const char* method) {
    r.called = true;
    r.method = method ? method : "";
    std::string path = url ? url : "";
    identify(c, r);
    const std::string address = r.clientKey;
    const char* allow = allowed(path);
    if (allow[0] == '\0') return readDone(c, r, errorAnswer(404, "not found"));
    const bool isGet = r.method == "GET" || r.method == "HEAD";
    const bool isPost = r.method == "POST";
    if ((std::strcmp(allow, "POST") == 0 && !isPost) ||
        (std::strcmp(allow, "POST") != 0 && !isGet)) {
      Answer a = errorAnswer(405, "method not allowed", std::string("this path takes ") + allow);
      a.headers.emplace_back("Allow", allow);
      return readDone(c, r, a);
    }
    if (isPost) {
      r.upload = true;
      std::string length = header(c, "Content-Length");
      if (!length.empty()) {
        auto n = parseBoundedInt(length, 0, INT64_MAX);
        if (!n) return readDone(c, r, errorAnswer(400, "bad Content-Length"));
        if (size_t(*n) > kMaxUploadBytes) {
          if (auto refused = api_.admitRead(address)) return readDone(c, r, *refused);
          return readDone(c, r,
                          errorAnswer(413, "too large", "a replay file is at most 65536 bytes"));
        }
      }
      if (r.conn) r.conn->phase = Conn::kBody;
      return MHD_YES;  // the body comes in the next calls
    }
    if (path != "/healthz") {
      if (auto refused = api_.admitRead(address)) return readDone(c, r, *refused);
    }
    std::map<std::string, std::string> q = query(c);
    if (path == "/api/ranking") return readDone(c, r, api_.ranking(q));
    if (path == "/healthz") return readDone(c, r, api_.health());
    if (path == "/") return readDone(c, r, api_.page(q));
    if (path.rfind("/api/replays/", 0) == 0)
      return readDone(c, r, api_.replayFile(path.substr(std::strlen("/api/replays/"))));
    return readDone(c, r, api_.player(path.substr(std::strlen("/api/players/"))));
  }

  MHD_Result readDone(MHD_Connection* c, Req& r, const Answer& a) {
    if (r.conn) r.conn->phase = Conn::kDone;
    return send(c, r, a);
  }

  MHD_Result finishBody(MHD_Connection* c, Req& r) {
    if (r.tooLarge) return MHD_YES;  // answered already
    // A full line this upload could not take a place in: refused before
    // the file is read at all.
    if (!queue_.mightTake(r.clientKey)) return send(c, r, busyAnswer());
    Upload up;
    up.address = r.clientKey;
    up.key = header(c, "X-Neroka-Key");
    up.signature = header(c, "X-Neroka-Signature");
    up.body = std::move(r.body);
    BoardApi::Prepared p = api_.prepareUpload(up, int64_t(std::time(nullptr)));
    if (p.answer) return send(c, r, *p.answer);
    // Set aside until the verify line has run it; answered from there.
    r.pending = p.pending;
    r.suspended = true;
    MHD_suspend_connection(c);
    std::span<const uint8_t> sent = api_.pendingFile(*p.pending);
    std::vector<uint8_t> file(sent.begin(), sent.end());
    Req* req = &r;
    bool queued = queue_.submit(up.address, api_.pendingFrames(*p.pending), std::move(file),
                                [this, req, c](const Verification& v) {
                                  Answer a;
                                  try {
                                    a = api_.finishUpload(*req->pending, v);
                                  } catch (const std::exception& e) {
                                    log(std::string("neroka-board: ") + logEscape(e.what()));
                                    a = errorAnswer(500, "internal error");
                                  }
                                  if (v.outcome != Verification::Outcome::kBusy)
                                    req->verifyCpuMs = v.cpuMs;
                                  req->answer = std::move(a);
                                  MHD_resume_connection(c);
                                });
    if (!queued) {
      r.answer = busyAnswer();
      MHD_resume_connection(c);
    }
    return MHD_YES;
  }

  static Answer busyAnswer() {
    Answer a = errorAnswer(503, "busy", "every verifier is busy; try again shortly");
    a.headers.emplace_back("Retry-After", "1");
    return a;
  }

  static std::string fmtMs(double ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1fms", ms);
    return buf;
  }

 private:
  const ServerOptions& o_;
  BoardApi& api_;
  VerifyQueue& queue_;
  std::mutex logMutex_;
  std::mutex refusedMutex_;
  std::unordered_map<std::string, std::pair<Clock::time_point, int64_t>> refusedLogged_;
  std::mutex connMutex_;
  std::unordered_set<Conn*> conns_;
  std::unordered_map<std::string, int> perAddress_;  // by Conn::key
  int evicting_ = 0;  // idle connections closed to make room, not yet gone
};

// MHD's own complaints, one escaped line each.
void mhdLog(void*, const char* fmt, va_list ap) {
  char buf[512];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  std::string text = buf;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::fprintf(stderr, "neroka-board: http: %s\n", logEscape(text, 512, true).c_str());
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

}  // namespace

namespace {

// The record, stored as the board's own play (nobody's upload), and its
// score as the board's verifier finds it; 0 (and a line in the log) when
// there is none or it does not verify.
int32_t knownRecord(const std::string& path, Store& store) {
  if (path.empty()) return 0;
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (!in.is_open() && bytes.empty()) {
    std::fprintf(stderr, "neroka-board: no record play at %s\n", logEscape(path).c_str());
    return 0;
  }
  std::string why;
  const std::optional<int64_t> id = storeKnownPlay(store, bytes, why);
  const std::optional<Entry> e = id ? store.entry(*id) : std::nullopt;
  if (!e) {
    std::fprintf(stderr, "neroka-board: the record play %s: %s; not shown\n",
                 logEscape(path).c_str(), logEscape(why, 512, true).c_str());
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

}  // namespace

int runServer(const ServerOptions& o) {
  // Workers first: they are separate programs, started while this one is
  // still a single thread.
  int workers = o.workers > 0 ? o.workers : int(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<VerifyPool> pool;
  std::unique_ptr<Store> store;
  std::unique_ptr<BoardApi> api;
  try {
    pool = std::make_unique<VerifyPool>(o.self, std::vector<std::string>{"--verify-worker"},
                                        workers, o.queue, o.verifyTimeout);
    playTimeline();  // measured here, on one thread, before any play is keyed
    store = openStore(o.db);
    api = std::make_unique<BoardApi>(*store, *pool, o.rate, o.burst);
    api->leaderboard().setRecordAndBound(knownRecord(o.record, *store), playBound());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "neroka-board: %s\n", e.what());
    return 1;
  }

  // SIGINT and SIGTERM stop the server from a thread of its own, waiting in
  // sigwait; every thread started from here on keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  VerifyQueue queue(*pool, o.queue, std::max(1, o.queue / 4));
  api->setQueueState([&queue] { return std::make_pair(queue.running(), queue.waiting()); });
  Server server(o, *api, queue);

  sockaddr_storage addr{};
  bool v6 = false;
  if (!resolve(o.host, o.port, addr, v6)) {
    std::fprintf(stderr, "neroka-board: cannot listen on %s:%d (unknown address)\n", o.host.c_str(),
                 o.port);
    return 1;
  }
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (v6) flags |= MHD_USE_IPv6;
  using AcceptFn = MHD_Result (*)(void*, const sockaddr*, socklen_t);
  using AccessFn = MHD_Result (*)(void*, MHD_Connection*, const char*, const char*, const char*,
                                  const char*, size_t*, void**);
  using UriFn = void* (*)(void*, const char*, MHD_Connection*);
  using CompletedFn = void (*)(void*, MHD_Connection*, void**, MHD_RequestTerminationCode);
  using NotifyFn = void (*)(void*, MHD_Connection*, void**, MHD_ConnectionNotificationCode);
  AcceptFn onAccept = [](void* cls, const sockaddr* a, socklen_t) {
    return static_cast<Server*>(cls)->accept(a);
  };
  AccessFn onRequest = [](void* cls, MHD_Connection* c, const char* url, const char* method,
                          const char*, const char* data, size_t* size, void** context) {
    try {
      return static_cast<Server*>(cls)->handle(c, url, method, data, size, context);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "neroka-board: %s\n", logEscape(e.what()).c_str());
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
  using LogFn = void (*)(void*, const char*, va_list);
  LogFn onLog = mhdLog;

  MHD_Daemon* daemon = MHD_start_daemon(
      flags, uint16_t(o.port), onAccept, &server, onRequest, &server,               //
      MHD_OPTION_EXTERNAL_LOGGER, onLog, nullptr,                                   //
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),                     //
      MHD_OPTION_THREAD_POOL_SIZE, unsigned(std::max(1, o.threads)),                //
      MHD_OPTION_CONNECTION_LIMIT, unsigned(o.maxConnections + kSpareConnections),  //
      MHD_OPTION_CONNECTION_TIMEOUT, unsigned(o.readTimeout),                       //
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(32 * 1024),                        //
      MHD_OPTION_URI_LOG_CALLBACK, onUri, &server,                                  //
      MHD_OPTION_NOTIFY_COMPLETED, onCompleted, &server,                            //
      MHD_OPTION_NOTIFY_CONNECTION, onConnection, &server,                          //
      MHD_OPTION_END);
  if (daemon == nullptr) {
    std::fprintf(stderr, "neroka-board: cannot listen on %s:%d\n", o.host.c_str(), o.port);
    return 1;
  }
  int port = o.port;
  if (const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT))
    port = info->port;
  if (!o.portFile.empty()) {
    // Written whole under another name and renamed, so a reader never sees half.
    std::string tmp = o.portFile + ".tmp";
    { std::ofstream(tmp) << port << "\n"; }
    std::rename(tmp.c_str(), o.portFile.c_str());
  }
  std::string shownHost = v6 ? "[" + o.host + "]" : o.host;
  std::fprintf(stderr, "neroka-board: listening on http://%s:%d/ (%s, %d verify workers)\n",
               shownHost.c_str(), port, o.db.c_str(), workers);

  // Once a second: another board process or the admin tool may have changed
  // the ranking. Five times a second: requests past their deadline. On a
  // thread of its own, as a write to the database may wait: what /healthz
  // says is wrong.
  std::atomic<bool> done{false};
  std::mutex tickMutex;
  std::condition_variable tickWake;
  std::thread checker([&] {
    const std::string folder = databaseFolder(o.db);
    std::unique_lock lock(tickMutex);
    do {
      lock.unlock();
      api->setHealthProblem(healthProblems(*store, *pool, folder));
      lock.lock();
    } while (!tickWake.wait_for(lock, kHealthEvery, [&] { return done.load(); }));
  });
  std::thread ticker([&] {
    auto lastRefresh = Clock::now();
    std::unique_lock lock(tickMutex);
    while (!tickWake.wait_for(lock, kReaperEvery, [&] { return done.load(); })) {
      lock.unlock();
      server.reap();
      if (Clock::now() - lastRefresh >= std::chrono::seconds(1)) {
        lastRefresh = Clock::now();
        try {
          api->leaderboard().reloadIfChanged();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "neroka-board: %s\n", logEscape(e.what()).c_str());
        }
      }
      lock.lock();
    }
  });

  int sig = 0;
  sigwait(&stopSignals, &sig);
  {
    std::lock_guard lock(tickMutex);
    done = true;
  }
  tickWake.notify_all();
  ticker.join();
  checker.join();
  // Every upload set aside is answered (and its connection resumed) before
  // the daemon stops: MHD must not stop with a connection suspended.
  queue.stop();
  MHD_stop_daemon(daemon);
  std::fprintf(stderr, "neroka-board: stopped\n");
  return 0;
}

}  // namespace board
