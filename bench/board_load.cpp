// Load test of neroka-board on 127.0.0.1, bounded and self-stopping:
//  1. neroka-sim --verify alone on each of 50 honest replays (process
//     included): the single-core baseline, in the same run;
//  2. 2,000 uploads of those 50 replays from 16 concurrent clients while one
//     more client reads GET /api/ranking: every replay must be stored exactly
//     once, nothing lost, no status but 201/200 and the deliberate 429/503;
//  3. 200 distinct plays into an empty board from 16 clients: verified plays
//     per second, per verify worker (one a core).
// Prints "key value" lines for ./bench.sh; exit 1 if a check fails.
//   neroka_board_load [--db URL]   (default: SQLite in a scratch folder;
//                                   $NEROKA_BOARD_PG when set)
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace {

using namespace board_test;
using Clock = std::chrono::steady_clock;

constexpr int kDistinct = 50;
constexpr int kUploads = 2000;
constexpr int kClients = 16;
constexpr int kNames = 4;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
  return v[i];
}

struct Upload {
  int status = -1;
  int64_t id = 0;
  double ms = 0;
};

// One upload, with deliberate refusals (429/503) retried after a short wait.
Upload uploadRetrying(httplib::Client& c, const std::vector<uint8_t>& file,
                      std::atomic<int>& refusals) {
  Upload u;
  for (int attempt = 0; attempt < 200; ++attempt) {
    auto t = Clock::now();
    UploadReply res = upload(c, file);
    u.ms = msSince(t);
    u.status = res.status;
    if (u.status == 429 || u.status == 503) {
      ++refusals;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (u.status == 200 || u.status == 201)
      u.id = nlohmann::json::parse(res.body).value("id", int64_t(0));
    break;
  }
  return u;
}

// Runs `files[i % files.size()]` for i < count from kClients threads.
std::vector<Upload> runUploads(int port, const std::vector<std::vector<uint8_t>>& files, int count,
                               std::atomic<int>& refusals, double& wallMs) {
  std::vector<Upload> results(static_cast<size_t>(count));
  std::atomic<int> next{0};
  auto t0 = Clock::now();
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&] {
      httplib::Client c("127.0.0.1", port);
      c.set_read_timeout(300, 0);
      c.set_connection_timeout(60, 0);
      for (int i; (i = next++) < count;)
        results[size_t(i)] = uploadRetrying(c, files[size_t(i) % files.size()], refusals);
    });
  }
  for (auto& t : clients) t.join();
  wallMs = msSince(t0);
  return results;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--db") db = argv[i + 1];
  }
  Scratch scratch;
  if (db.empty())
    db = onPostgres() ? std::getenv("NEROKA_BOARD_PG")
                      : "sqlite:" + (scratch.path() / "load.db").string();
  bool ok = true;
  auto check = [&](bool cond, const char* what) {
    if (!cond) std::fprintf(stderr, "board_load: FAILED: %s\n", what);
    ok = ok && cond;
  };

  std::fprintf(stderr, "board_load: recording %d plays...\n", kDistinct);
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < kDistinct; ++i)
    files.push_back(recordReplay(scratch, playScript(100 + i), "l" + std::to_string(i)));

  // 1. The baseline: neroka-sim --verify alone, one process per file.
  std::vector<fs::path> paths;
  for (int i = 0; i < kDistinct; ++i)
    paths.push_back(scratch.path() / ("l" + std::to_string(i) + ".nrp"));
  auto t0 = Clock::now();
  for (const fs::path& p : paths)
    check(runProcess({NEROKA_SIM, "--verify", p.string()}).status == 0, "sim verify ok");
  double simPerSecond = kDistinct / (msSince(t0) / 1000.0);

  // 2. 2,000 uploads of the 50, ranking read all the while.
  if (onPostgres() && db == std::getenv("NEROKA_BOARD_PG")) emptyPostgres();
  int workers = int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
  std::vector<double> rankingMs, uploadMs;
  std::atomic<int> refusals{0};
  std::map<int, int> statuses;
  std::set<int64_t> ids;
  {
    BoardProcess board(scratch, db,
                       {"--rate", "0", "--queue", "64", "--workers", std::to_string(workers)});
    std::atomic<bool> loading{true};
    std::thread reader([&] {
      httplib::Client c("127.0.0.1", board.port());
      c.set_read_timeout(60, 0);
      while (loading) {
        auto t = Clock::now();
        auto res = c.Get("/api/ranking?limit=10");
        double ms = msSince(t);
        if (res && res->status == 200) rankingMs.push_back(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    double wallMs = 0;
    std::vector<Upload> results = runUploads(board.port(), files, kUploads, refusals, wallMs);
    loading = false;
    reader.join();
    std::map<size_t, std::set<int64_t>> idsByFile;
    for (size_t i = 0; i < results.size(); ++i) {
      ++statuses[results[i].status];
      uploadMs.push_back(results[i].ms);
      ids.insert(results[i].id);
      idsByFile[i % files.size()].insert(results[i].id);
    }
    bool oneIdEach = true;
    for (auto& [f, s] : idsByFile) oneIdEach = oneIdEach && s.size() == 1;
    check(oneIdEach, "each file answered with one id");
    check(statuses[201] == kDistinct, "each distinct replay created exactly once");
    check(statuses[201] + statuses[200] == kUploads, "every upload 201 or 200 in the end");
    httplib::Client c("127.0.0.1", board.port());
    auto res = c.Get("/api/ranking?all=1&limit=100");
    check(res && res->status == 200, "ranking after the load");
    if (res && res->status == 200) {
      auto j = nlohmann::json::parse(res->body);
      check(j["total"] == kDistinct, "the board holds exactly the 50 replays");
      std::set<int64_t> listed;
      for (auto& e : j["entries"]) listed.insert(e["id"].get<int64_t>());
      check(listed == ids, "the ranking lists the ids the uploads got");
    }
    std::printf("load_uploads %d\nload_wall_ms %.0f\nload_p50_ms %.2f\nload_p99_ms %.2f\n",
                kUploads, wallMs, percentile(uploadMs, 0.5), percentile(uploadMs, 0.99));
  }
  std::printf("load_status");
  for (auto& [s, n] : statuses) std::printf(" %d:%d", s, n);
  std::printf("\nload_refusals_retried %d\n", refusals.load());
  std::printf("ranking_reads %zu\nranking_p50_ms %.2f\nranking_p99_ms %.2f\n", rankingMs.size(),
              percentile(rankingMs, 0.5), percentile(rankingMs, 0.99));

  // 3. Throughput: every upload new, so every one is verified.
  if (onPostgres() && db == std::getenv("NEROKA_BOARD_PG")) emptyPostgres();
  std::string db2 =
      db.rfind("sqlite:", 0) == 0 ? "sqlite:" + (scratch.path() / "throughput.db").string() : db;
  // A play is one entry whatever its name: 200 plays of their own.
  std::vector<std::vector<uint8_t>> distinct = files;
  for (int i = kDistinct; i < kDistinct * kNames; ++i)
    distinct.push_back(recordReplay(scratch, playScript(100 + i), "l" + std::to_string(i)));
  {
    BoardProcess board(scratch, db2,
                       {"--rate", "0", "--queue", "64", "--workers", std::to_string(workers)});
    std::atomic<int> refused{0};
    double wallMs = 0;
    std::vector<Upload> results =
        runUploads(board.port(), distinct, int(distinct.size()), refused, wallMs);
    int created = 0;
    std::vector<double> ms;
    for (const Upload& u : results) {
      created += u.status == 201;
      ms.push_back(u.ms);
    }
    check(created == int(distinct.size()), "every distinct replay verified and stored");
    double perSecond = created / (wallMs / 1000.0);
    std::printf("verify_workers %d\nverified_per_s %.1f\nverified_per_s_per_worker %.1f\n", workers,
                perSecond, perSecond / workers);
    std::printf("sim_verify_alone_per_s %.1f\nratio_per_core %.2f\n", simPerSecond,
                perSecond / workers / simPerSecond);
    std::printf("verified_p50_ms %.2f\nverified_p99_ms %.2f\n", percentile(ms, 0.5),
                percentile(ms, 0.99));
  }
  std::printf("checks %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
