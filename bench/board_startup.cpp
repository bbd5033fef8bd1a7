// neroka_board_startup: how soon a board of 1,000,000 stored plays answers
// after it is started, and how soon it is ready. The plays are written
// straight into a SQLite board; the board is started as the service starts
// it, and /healthz is asked every few milliseconds from the moment it
// listens. Prints key value lines for bench/board_load.sh.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "board/store.h"
#include "tests/board/board_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using board_test::BoardProcess;
using board_test::Scratch;

constexpr int kPlays = 1'000'000;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A board file of `count` plays, a third as many players, scores spread like
// real ones (as bench/board_abuse.cpp fills its 300,000).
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
  const std::string path = (scratch.path() / "million.db").string();
  std::fprintf(stderr, "board_startup: filling a board with %d plays...\n", kPlays);
  fillBoard(path, kPlays);

  bool ok = true;
  for (int run = 0; run < 3; ++run) {
    const auto started = Clock::now();
    BoardProcess board(scratch, "sqlite:" + path, {}, false);
    const double listening = msSince(started);
    double firstAnswer = -1, ready = -1;
    int firstStatus = 0;
    while (msSince(started) < 600'000) {
      const int status = board_test::httpFrom("127.0.0.1", board.port(), "GET", "/healthz").status;
      if (status > 0 && firstAnswer < 0) {
        firstAnswer = msSince(started);
        firstStatus = status;
      }
      if (status == 200) {
        ready = msSince(started);
        break;
      }
      if (!board.running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The board's own "msg=ready plays=N ... startup_ms=T" line.
    const std::string log = board.log();
    double own = -1;
    if (const size_t at = log.find("msg=ready plays="); at != std::string::npos) {
      ok = ok && std::atoll(log.c_str() + at + 16) == kPlays;
      const size_t ms = log.find("startup_ms=", at);
      if (ms != std::string::npos) own = std::atof(log.c_str() + ms + 11);
    }
    ok = ok && ready > 0 && firstAnswer > 0;
    std::printf(
        "run%d_listening_ms %.0f\nrun%d_first_answer_ms %.0f\nrun%d_first_status %d\n"
        "run%d_ready_ms %.0f\nrun%d_board_startup_ms %.0f\n",
        run, listening, run, firstAnswer, run, firstStatus, run, ready, run, own);
    board.stop();
  }
  std::printf("plays %d\nchecks %s\n", kPlays, ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
