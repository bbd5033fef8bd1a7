// Routes of neroka-board. Every upload is re-run by a verify worker before it
// is stored; nothing is stored for a refused one.
#include "tools/board/board_server.h"

#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "files/replay_file.h"
#include "tools/board/board_text.h"
#include "tools/board/page.h"
#include "tools/board/rate_limit.h"
#include "tools/board/sha256.h"
#include "tools/board/store.h"
#include "tools/board/verify_pool.h"

namespace board {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Past the cap, up to this much more is read and thrown away so the client
// gets its 413 instead of a reset connection; anything longer is cut off.
constexpr size_t kDrainBytes = 1 << 20;
constexpr int64_t kMaxLimit = 100;
constexpr int64_t kMaxOffset = 1'000'000'000;
constexpr int kPageEntries = 100;
constexpr size_t kCachedRankings = 256;

thread_local Clock::time_point requestStart;
thread_local bool requestTimed = false;

void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void sendError(httplib::Response& res, int status, const std::string& error,
               const std::string& detail = {}) {
  json j = {{"error", error}};
  if (!detail.empty()) j["detail"] = detail;
  sendJson(res, status, j);
}

class Board {
 public:
  Board(const ServerOptions& o, Store& store, VerifyPool& pool)
      : store_(store), pool_(pool), limiter_(o.rate, o.burst) {}

  bool admit(const httplib::Request& req, httplib::Response& res) {
    if (limiter_.allow(req.remote_addr, Clock::now())) return true;
    res.set_header("Retry-After", std::to_string(limiter_.retryAfterSeconds()));
    sendError(res, 429, "rate limit", "too many requests from this address");
    return false;
  }

  void upload(const httplib::Request& req, httplib::Response& res,
              const httplib::ContentReader& reader) {
    // Decide on the declared length before reading any of the body.
    size_t declared = 0;
    bool tooLarge = false;
    if (req.has_header("Content-Length")) {
      auto n = parseBoundedInt(req.get_header_value("Content-Length"), 0, INT64_MAX);
      if (!n) return sendError(res, 400, "bad Content-Length");
      declared = size_t(*n);
      tooLarge = declared > kMaxUploadBytes;
    }
    std::string body;
    size_t seen = 0;
    if (!tooLarge || declared <= kMaxUploadBytes + kDrainBytes) {
      reader([&](const char* data, size_t n) {
        seen += n;
        if (seen > kMaxUploadBytes) {
          tooLarge = true;
          body.clear();
          return seen <= kMaxUploadBytes + kDrainBytes;  // drain, keep nothing
        }
        body.append(data, n);
        return true;
      });
    }
    if (!admit(req, res)) return;
    if (tooLarge) return sendError(res, 413, "too large", "a replay file is at most 65536 bytes");

    std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    replay::Record record;
    std::string why;
    if (!replay::readReplay(file, record, why)) return sendError(res, 422, "unreadable", why);
    if (!validPlayerName(record.name, &why)) return sendError(res, 422, "name", why);
    if (!replay::watchable(record, &why)) return sendError(res, 422, "unwatchable", why);

    std::string hash = sha256Hex(file);
    if (auto id = store_.findByHash(hash)) return answerStored(res, 200, *id);

    Verification v = pool_.verify(file);
    switch (v.outcome) {
      case Verification::Outcome::kOk: break;
      case Verification::Outcome::kBusy:
        res.set_header("Retry-After", "1");
        return sendError(res, 503, "busy", "every verifier is busy; try again shortly");
      case Verification::Outcome::kWorkerFailed:
        return sendError(res, 500, "verifier failed", "the verifier stopped on this file");
      case Verification::Outcome::kMismatch: {
        json j = {{"error", "mismatch"},
                  {"detail", v.error},
                  {"score", v.score},
                  {"recordedScore", v.recordedScore}};
        return sendJson(res, 422, j);
      }
      case Verification::Outcome::kDesync: {
        json j = {{"error", "desync"}, {"detail", v.error}, {"second", v.desyncSecond}};
        return sendJson(res, 422, j);
      }
      case Verification::Outcome::kUnreadable: return sendError(res, 422, "unreadable", v.error);
    }
    NewReplay r{hash,
                record.name,
                v.score,
                v.frames,
                v.utcDate.empty() ? replay::formatUtc(record.utcSeconds) : v.utcDate,
                file};
    InsertResult stored = store_.insertOrGet(r);
    if (stored.created) forgetRankings();
    answerStored(res, stored.created ? 201 : 200, stored.id);
  }

  void answerStored(httplib::Response& res, int status, int64_t id) {
    std::optional<Entry> e = store_.entry(id);
    if (!e) return sendError(res, 500, "storage", "stored replay vanished");
    sendJson(res, status, {{"id", id}, {"score", e->score}, {"rank", store_.rankOf(id)}});
  }

  void ranking(const httplib::Request& req, httplib::Response& res) {
    int64_t limit = 10, offset = 0;
    if (req.has_param("limit")) {
      auto v = parseBoundedInt(req.get_param_value("limit"), 1, kMaxLimit);
      if (!v) return sendError(res, 400, "limit", "limit is a whole number from 1 to 100");
      limit = *v;
    }
    if (req.has_param("offset")) {
      auto v = parseBoundedInt(req.get_param_value("offset"), 0, kMaxOffset);
      if (!v) return sendError(res, 400, "offset", "offset is a whole number from 0");
      offset = *v;
    }
    res.status = 200;
    res.set_content(rankingJson(limit, offset), "application/json");
  }

  // Whether the game can play the entry back: uploads past the limit are
  // refused, but entries stored before that may hold one. A play of no more
  // frames than the game holds runs always fits; only a longer one is read.
  bool watchable(const Entry& e) {
    if (e.frames <= int64_t(replay::kMaxRuns)) return true;
    const auto file = store_.replayFile(e.id);
    replay::Record record;
    std::string why;
    return file && replay::readReplay(*file, record, why) && replay::watchable(record);
  }

  // Rankings are read far more often than they change: answers are kept
  // until this board stores a replay, and at most a second (another board
  // process may have stored one meanwhile).
  std::string rankingJson(int64_t limit, int64_t offset) {
    auto now = Clock::now();
    std::pair<int64_t, int64_t> key{limit, offset};
    uint64_t generation;
    {
      std::lock_guard lock(cacheMutex_);
      generation = cacheGeneration_;
      auto it = rankingCache_.find(key);
      if (it != rankingCache_.end() && now - it->second.made < std::chrono::seconds(1))
        return it->second.body;
    }
    json entries = json::array();
    int64_t rank = offset;
    for (const Entry& e : store_.ranking(limit, offset)) {
      entries.push_back({{"rank", ++rank},
                         {"name", e.name},
                         {"score", e.score},
                         {"date", e.playedAt},
                         {"id", e.id},
                         {"watchable", watchable(e)}});
    }
    std::string body =
        json{{"total", store_.count()}, {"offset", offset}, {"entries", entries}}.dump();
    std::lock_guard lock(cacheMutex_);
    // Kept only if nothing was stored while it was read: it might be missing that.
    if (generation == cacheGeneration_) {
      if (rankingCache_.size() >= kCachedRankings) rankingCache_.clear();
      rankingCache_[key] = {body, now};
    }
    return body;
  }

  void forgetRankings() {
    std::lock_guard lock(cacheMutex_);
    ++cacheGeneration_;
    rankingCache_.clear();
  }

  void replayFile(const httplib::Request& req, httplib::Response& res) {
    auto id = parseBoundedInt(req.matches[1].str(), 1, INT64_MAX);
    auto file = id ? store_.replayFile(*id) : std::nullopt;
    if (!file) return sendError(res, 404, "no such replay");
    res.status = 200;
    res.set_header("Content-Disposition",
                   "attachment; filename=\"neroka-" + std::to_string(*id) + ".nrp\"");
    res.set_content(std::string(file->begin(), file->end()), "application/octet-stream");
  }

  void page(const httplib::Request& req, httplib::Response& res) {
    PageData d;
    d.top = store_.ranking(kPageEntries, 0);
    d.scores = store_.allScores();
    d.total = int64_t(d.scores.size());
    if (req.has_param("id")) {
      if (auto id = parseBoundedInt(req.get_param_value("id"), 1, INT64_MAX)) {
        d.mine = store_.entry(*id);
        if (d.mine) d.myRank = store_.rankOf(*id);
      }
    }
    res.status = 200;
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'");
    res.set_content(renderPage(d), "text/html; charset=utf-8");
  }

  void health(httplib::Response& res) {
    sendJson(res, 200,
             {{"status", "ok"}, {"replays", store_.count()}, {"workers", pool_.workers()}});
  }

 private:
  struct CachedRanking {
    std::string body;
    Clock::time_point made;
  };
  Store& store_;
  VerifyPool& pool_;
  RateLimiter limiter_;
  std::mutex cacheMutex_;
  std::map<std::pair<int64_t, int64_t>, CachedRanking> rankingCache_;
  uint64_t cacheGeneration_ = 0;
};

}  // namespace

int runServer(const ServerOptions& o) {
  // Workers first: they are separate programs, started while this one is
  // still a single thread.
  int workers = o.workers > 0 ? o.workers : int(std::max(1u, std::thread::hardware_concurrency()));
  std::unique_ptr<VerifyPool> pool;
  std::unique_ptr<Store> store;
  try {
    pool = std::make_unique<VerifyPool>(o.self, std::vector<std::string>{"--verify-worker"},
                                        workers, o.queue, o.verifyTimeout);
    store = openStore(o.db);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "neroka-board: %s\n", e.what());
    return 1;
  }
  Board board(o, *store, *pool);

  // SIGINT and SIGTERM stop the server from a thread of its own, waiting in
  // sigwait; every thread started from here on keeps them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  int threads = std::max(2, o.threads);
  server.new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
  server.set_read_timeout(o.readTimeout, 0);
  server.set_write_timeout(o.writeTimeout, 0);
  // One request per connection: a refused body is never read whole, and its
  // rest must not be taken for the next request.
  server.set_keep_alive_max_count(1);
  server.set_payload_max_length(kMaxUploadBytes);

  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    requestStart = Clock::now();
    requestTimed = true;
    // Uploads are counted after their body is read (see upload); health
    // checks are never limited.
    if (req.method == "POST" || req.path == "/healthz")
      return httplib::Server::HandlerResponse::Unhandled;
    return board.admit(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                 : httplib::Server::HandlerResponse::Handled;
  });
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    double ms = requestTimed
                    ? std::chrono::duration<double, std::milli>(Clock::now() - requestStart).count()
                    : 0.0;
    requestTimed = false;
    std::fprintf(stderr, "%s %s %s %d %.1fms\n", req.remote_addr.c_str(), req.method.c_str(),
                 req.path.c_str(), res.status, ms);
  });
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "internal error";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        std::fprintf(stderr, "neroka-board: %s\n", what.c_str());
        sendError(res, 500, "internal error");
      });
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) {
      sendError(res, res.status, res.status == 404 ? "not found" : "error");
    }
  });

  server.Post("/api/replays",
              [&](const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader& reader) { board.upload(req, res, reader); });
  server.Get("/api/ranking",
             [&](const httplib::Request& req, httplib::Response& res) { board.ranking(req, res); });
  server.Get(
      R"(/api/replays/(\d{1,18}))",
      [&](const httplib::Request& req, httplib::Response& res) { board.replayFile(req, res); });
  server.Get("/healthz",
             [&](const httplib::Request&, httplib::Response& res) { board.health(res); });
  server.Get("/",
             [&](const httplib::Request& req, httplib::Response& res) { board.page(req, res); });

  int port = o.port;
  if (port == 0) {
    port = server.bind_to_any_port(o.host.c_str());
  } else if (!server.bind_to_port(o.host.c_str(), port)) {
    port = -1;
  }
  if (port < 0) {
    std::fprintf(stderr, "neroka-board: cannot listen on %s:%d\n", o.host.c_str(), o.port);
    return 1;
  }
  if (!o.portFile.empty()) {
    // Written whole under another name and renamed, so a reader never sees half.
    std::string tmp = o.portFile + ".tmp";
    { std::ofstream(tmp) << port << "\n"; }
    std::rename(tmp.c_str(), o.portFile.c_str());
  }
  std::fprintf(stderr, "neroka-board: listening on http://%s:%d/ (%s, %d verify workers)\n",
               o.host.c_str(), port, o.db.c_str(), workers);
  std::atomic<bool> done{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (!done) server.stop();
  });
  server.listen_after_bind();
  done = true;
  kill(getpid(), SIGTERM);  // wakes the stopper if the server ended on its own
  stopper.join();
  std::fprintf(stderr, "neroka-board: stopped\n");
  return 0;
}

}  // namespace board
