// neroka-board under attack, bounded and self-stopping, beside the same
// honest client without the attacker in the same run:
//  - honest (127.0.0.1): uploads 30 plays of its own, reads /api/ranking four
//    times a second and /healthz ten times a second;
//  - attacker (127.0.0.2): keeps 200 idle sockets and 24 that send a byte
//    every two seconds, and four senders of a play paused for about 55
//    minutes whose score is claimed one too high (a new claim each time, so
//    none is answered from memory), retrying as soon as it is allowed;
//  - then a board of 300,000 stored plays: / and /api/ranking latency.
// Under tests/board/with_postgres.sh the two attack phases run against that
// PostgreSQL instead (the 300,000 plays are filled into SQLite only).
// Prints "key value" lines for ./bench.sh; exit 1 if a check fails.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "files/replay_file.h"
#include "tests/board/board_harness.h"
#include "tools/board/store.h"

namespace {

using namespace board_test;
using Clock = std::chrono::steady_clock;

constexpr int kHonestPlays = 30;
constexpr auto kUploadEvery = std::chrono::milliseconds(600);
constexpr auto kLongest = std::chrono::seconds(180);  // a phase never runs longer
constexpr int kIdle = 200, kDrip = 24, kCostlySenders = 4;
constexpr int kStoredPlays = 300'000;
constexpr int kPageReads = 1000;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

int connectFrom(const char* from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Phase {
  std::vector<double> health, ranking, uploads;
  int accepted = 0, tried = 0, readFailures = 0;
  double attackerCpuMs = 0, honestCpuMs = 0, wallMs = 0;
  int attackerUploads = 0, attackerRefusedAtOnce = 0;
  std::map<int, int> attackerStatuses;
};

// Worker CPU per address, from the board's log lines "ADDR POST ... verify_cpu_ms=X".
void cpuByAddress(const std::string& log, double& honest, double& attacker) {
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    size_t at = line.find(" verify_cpu_ms=");
    if (at == std::string::npos) continue;
    double ms = std::atof(line.c_str() + at + 15);
    if (line.find(" addr=127.0.0.2 ") != std::string::npos) attacker += ms;
    if (line.find(" addr=127.0.0.1 ") != std::string::npos) honest += ms;
  }
}

Phase runPhase(const Scratch& scratch, const std::string& db, bool attack,
               const std::vector<std::vector<uint8_t>>& honest, const replay::Record& costly,
               int workers) {
  Phase ph;
  BoardProcess board(scratch, db, {"--workers", std::to_string(workers)});
  const int port = board.port();
  std::atomic<bool> running{true};
  std::mutex m;
  std::vector<std::thread> threads;

  // The honest player's reads: each timed before the shared lock, and the
  // lock let go before the pause, so no reading includes another's wait.
  auto reader = [&](const char* path, std::vector<double>& times, int pauseMs) {
    return std::thread([&, path, out = &times, pauseMs] {
      while (running) {
        auto t = Clock::now();
        RawReply r = httpFrom("127.0.0.1", port, "GET", path, {}, {}, 60);
        const double took = msSince(t);
        {
          std::lock_guard lock(m);
          if (r.status == 200) {
            out->push_back(took);
          } else {
            ++ph.readFailures;
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
    });
  };
  threads.push_back(reader("/api/ranking", ph.ranking, 250));
  threads.push_back(reader("/healthz", ph.health, 100));

  if (attack) {
    // Idle sockets, reopened whenever the board closes one.
    threads.emplace_back([&] {
      std::vector<int> fds(kIdle, -1);
      while (running) {
        for (int& fd : fds) {
          char c;
          if (fd >= 0 && recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
            close(fd);
            fd = -1;
          }
          if (fd < 0) fd = connectFrom("127.0.0.2", port);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
      for (int fd : fds) {
        if (fd >= 0) close(fd);
      }
    });
    // Sockets fed one byte of a header every two seconds.
    threads.emplace_back([&] {
      std::vector<int> fds(kDrip, -1);
      std::vector<size_t> sent(kDrip, 0);
      const std::string header = "GET /api/ranking HTTP/1.1\r\nX-Slow: " + std::string(4000, 'z');
      while (running) {
        for (int i = 0; i < kDrip; ++i) {
          int& fd = fds[size_t(i)];
          if (fd < 0) {
            fd = connectFrom("127.0.0.2", port);
            sent[size_t(i)] = 0;
          }
          if (fd < 0) continue;
          size_t& k = sent[size_t(i)];
          if (send(fd, &header[k % header.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) {
            close(fd);
            fd = -1;
            continue;
          }
          ++k;
        }
        for (int w = 0; w < 20 && running; ++w)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      for (int fd : fds) {
        if (fd >= 0) close(fd);
      }
    });
    // Costly uploads, each with a claim of its own.
    std::atomic<int> claim{1};
    for (int s = 0; s < kCostlySenders; ++s) {
      threads.emplace_back([&] {
        const plat::PlayerKey key = newPlayerKey();
        while (running) {
          replay::Record r = costly;
          r.score += claim++;
          RawReply res = uploadFrom("127.0.0.2", port, replay::writeReplay(r), key);
          {
            std::lock_guard lock(m);
            ++ph.attackerUploads;
            ++ph.attackerStatuses[res.status];
            if (res.status == 429 || res.status == 503) ++ph.attackerRefusedAtOnce;
          }
          if (res.status == 429 || res.status == 503 || res.status < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
      });
    }
  }

  // The honest uploads, paced as a client that sends its outbox would.
  const plat::PlayerKey key = newPlayerKey();
  auto t0 = Clock::now();
  for (const auto& file : honest) {
    if (Clock::now() - t0 > kLongest) break;
    ++ph.tried;
    for (int attempt = 0; attempt < 20; ++attempt) {
      auto t = Clock::now();
      RawReply r = uploadFrom("127.0.0.1", port, file, key);
      double ms = msSince(t);
      if (r.status == 201 || r.status == 200) {
        ph.uploads.push_back(ms);
        ++ph.accepted;
        break;
      }
      std::fprintf(stderr, "board_abuse: honest upload answered %d: %s\n", r.status,
                   r.body.c_str());
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::this_thread::sleep_for(kUploadEvery);
  }
  ph.wallMs = msSince(t0);
  running = false;
  for (auto& t : threads) t.join();
  board.stop();
  cpuByAddress(board.log(), ph.honestCpuMs, ph.attackerCpuMs);
  return ph;
}

// A board file of `count` plays, written straight into the schema the board
// made: about a third as many players, scores spread like real ones.
void fillBoard(const std::string& path, int count) {
  board::openStore("sqlite:" + path);  // the schema
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO plays (play_key, file_hash, name, owner_key, score, frames,"
                     " played_at, received_at, file) VALUES (?, 'x', ?, '', ?, 4000,"
                     " '2026-12-01T00:00:00Z', '2026-12-02T00:00:00Z', x'4e524b50')",
                     -1, &st, nullptr);
  std::mt19937 rng(7);
  std::normal_distribution<double> scores(120, 30);
  for (int i = 0; i < count; ++i) {
    std::string key = "bench " + std::to_string(i);
    std::string name = "player " + std::to_string(i % (count / 3));
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, std::max(0, int(scores(rng))));
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "UPDATE board_changes SET mark = mark + 1; COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main() {
  Scratch scratch;
  bool ok = true;
  auto check = [&](bool cond, const char* what) {
    if (!cond) std::fprintf(stderr, "board_abuse: FAILED: %s\n", what);
    ok = ok && cond;
  };
  const int workers = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

  std::fprintf(stderr, "board_abuse: recording %d plays and a costly one...\n", kHonestPlays);
  std::vector<std::vector<uint8_t>> honest;
  for (int i = 0; i < kHonestPlays; ++i)
    honest.push_back(recordReplay(scratch, playScript(300 + i), "h" + std::to_string(i)));
  replay::Record costly;
  std::string error;
  // Under a name of the attacker's own: a name the honest player owns would
  // be refused (403) before any re-run.
  if (!replay::readReplay(
          named(recordReplay(scratch, pausedScript(299, 200000), "costly"), "mallory"), costly,
          error)) {
    std::fprintf(stderr, "board_abuse: %s\n", error.c_str());
    return 1;
  }

  // Each phase on a board of its own, empty.
  const auto store = [&](const char* name) {
    if (!onPostgres()) return "sqlite:" + (scratch.path() / name).string();
    emptyPostgres();
    return std::string(std::getenv("NEROKA_BOARD_PG"));
  };
  std::fprintf(stderr, "board_abuse: the honest client alone...\n");
  Phase calm = runPhase(scratch, store("calm.db"), false, honest, costly, workers);
  std::fprintf(stderr, "board_abuse: the honest client beside the attacker...\n");
  Phase attacked = runPhase(scratch, store("attacked.db"), true, honest, costly, workers);
  for (const auto& [name, ph] : {std::pair<const char*, const Phase&>{"calm", calm},
                                 std::pair<const char*, const Phase&>{"attacked", attacked}}) {
    std::printf("%s_healthz_p99_ms %.2f\n%s_ranking_p99_ms %.2f\n%s_upload_p99_ms %.2f\n", name,
                percentile(ph.health, 0.99), name, percentile(ph.ranking, 0.99), name,
                percentile(ph.uploads, 0.99));
    std::printf("%s_healthz_reads %zu\n%s_ranking_reads %zu\n%s_read_failures %d\n", name,
                ph.health.size(), name, ph.ranking.size(), name, ph.readFailures);
    std::printf("%s_honest_accepted %d/%d\n%s_wall_ms %.0f\n", name, ph.accepted, ph.tried, name,
                ph.wallMs);
  }
  const double usedCpu = attacked.attackerCpuMs + attacked.honestCpuMs;
  std::printf("attacker_uploads %d\nattacker_refused_at_once %d\nattacker_statuses",
              attacked.attackerUploads, attacked.attackerRefusedAtOnce);
  for (const auto& [status, n] : attacked.attackerStatuses) std::printf(" %d:%d", status, n);
  std::printf("\n");
  std::printf("attacker_cpu_ms %.0f\nhonest_cpu_ms %.0f\n", attacked.attackerCpuMs,
              attacked.honestCpuMs);
  std::printf("attacker_share_of_worker_capacity %.3f\n",
              attacked.attackerCpuMs / (attacked.wallMs * workers));
  std::printf("attacker_share_of_verify_cpu %.3f\n",
              usedCpu > 0 ? attacked.attackerCpuMs / usedCpu : 0.0);
  check(calm.accepted == calm.tried && attacked.accepted == attacked.tried,
        "every honest upload accepted");
  check(attacked.readFailures == 0 && calm.readFailures == 0, "every read answered");

  // 300,000 stored plays: the page and the ranking from memory (filled
  // into SQLite directly).
  if (!onPostgres()) {
    std::fprintf(stderr, "board_abuse: filling a board with %d plays...\n", kStoredPlays);
    const std::string big = (scratch.path() / "big.db").string();
    fillBoard(big, kStoredPlays);
    auto t = Clock::now();
    BoardProcess board(scratch, "sqlite:" + big, {"--rate", "0"});
    std::printf("big_start_ms %.0f\n", msSince(t));
    httplib::Client c("127.0.0.1", board.port());
    c.set_read_timeout(60, 0);
    std::vector<double> page, ranking, deep;
    for (int i = 0; i < kPageReads; ++i) {
      auto t1 = Clock::now();
      auto p = c.Get("/");
      page.push_back(msSince(t1));
      auto t2 = Clock::now();
      auto r = c.Get("/api/ranking");
      ranking.push_back(msSince(t2));
      auto t3 = Clock::now();
      auto d = c.Get(("/api/ranking?limit=100&offset=" + std::to_string(i * 50)).c_str());
      deep.push_back(msSince(t3));
      check(p && p->status == 200 && r && r->status == 200 && d && d->status == 200,
            "reads at 300,000 plays");
      if (!ok) break;
    }
    auto r = c.Get("/api/ranking");
    if (r && r->status == 200) {
      auto j = nlohmann::json::parse(r->body);
      check(j["plays"] == kStoredPlays, "the board counts 300,000 plays");
      std::printf("big_players %lld\n", static_cast<long long>(j["total"].get<int64_t>()));
    }
    std::printf("big_page_p50_ms %.2f\nbig_page_p99_ms %.2f\n", percentile(page, 0.5),
                percentile(page, 0.99));
    std::printf("big_ranking_p50_ms %.2f\nbig_ranking_p99_ms %.2f\n", percentile(ranking, 0.5),
                percentile(ranking, 0.99));
    std::printf("big_ranking_pages_p99_ms %.2f\n", percentile(deep, 0.99));
  }
  std::printf("checks %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
