// neroka-board under attack, bounded and self-stopping, beside the same
// honest client without the attacker in the same run:
//  - honest (127.0.0.1): uploads 30 plays of its own, reads /api/ranking four
//    times a second (and as often from each of three more addresses,
//    127.0.4.x) and /healthz every 20 ms;
//  - attacker (127.0.0.2): keeps 200 idle sockets and 24 that send a byte
//    every two seconds, and four senders of a play paused for about 55
//    minutes whose score is claimed one too high (a new claim each time, so
//    none is answered from memory), retrying as soon as it is allowed;
//  - then a board of 300,000 stored plays: / and /api/ranking latency;
//  - the floods, beside the same honest client alone, on a board of 300,000
//    plays, twice each, the readings pooled: 40 addresses holding 16 idle sockets each (past the
//    512 the board takes), 120 addresses each sending costly plays within its own rate, one address
//    asking /api/players in a loop (honouring 429), the honest client following Retry-After as the
//    game does;
//  - the copy table (one play sent again with input the rules never read,
//    and with 1, 10 and 100 frames or the last 10 s steered otherwise, each
//    by another key) and the name table (look-alikes of another key's name).
// Under tests/board/with_postgres.sh the attack and flood phases run against
// that PostgreSQL instead (the 300,000 plays are filled into SQLite only).
// NEROKA_BOARD_BEFORE=PROGRAM runs the flood phases with another build of
// neroka-board first (its figures prefixed "before_"), so a change is
// measured against what it changed in one run; NEROKA_BOARD_ABUSE=floods
// runs the flood phases alone.
// Prints "key value" lines for ./bench.sh; exit 1 if a check fails.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "board/play_timeline.h"
#include "board/store.h"
#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace {

using namespace board_test;
using Clock = std::chrono::steady_clock;

constexpr int kHonestPlays = 30;
constexpr auto kUploadEvery = std::chrono::milliseconds(600);
constexpr auto kLongest = std::chrono::seconds(180);  // a phase never runs longer
constexpr int kIdle = 200, kDrip = 24, kCostlySenders = 4;
constexpr int kStoredPlays = 300'000;
constexpr int kPageReads = 1000;
constexpr int kFloodRounds = 2;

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

enum class Attack { kNone, kOneAddress, kFloods };

// The address of attacker `i` of a flood: 127.0.<block>.<i + 1>.
std::string floodAddress(int block, int i) {
  return "127.0." + std::to_string(block) + "." + std::to_string(1 + i);
}

// Seconds in a Retry-After header, 1 when there is none.
int retryAfter(const RawReply& r) {
  std::string lower = r.head;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t at = lower.find("\r\nretry-after:");
  return at == std::string::npos ? 1 : std::max(1, std::atoi(lower.c_str() + at + 15));
}

struct Phase {
  std::vector<double> health, ranking, uploads;
  // The same reads as the board timed them (from the request's first line
  // to its answer), without the wait for the connection to be taken.
  std::vector<double> boardHealth, boardRanking;
  int accepted = 0, tried = 0, readFailures = 0, honestRetries = 0;
  std::map<int, int> readFailureStatuses;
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

// The honest client's reads of `path` in the board's log, as it timed them.
std::vector<double> boardTimes(const std::string& log, const std::string& path) {
  std::vector<double> out;
  std::istringstream in(log);
  std::string line;
  const std::string want = " method=GET path=" + path + " status=200 ";
  while (std::getline(in, line)) {
    const size_t at = line.find(want);
    const size_t ms = line.find(" duration_ms=");
    const bool honest = line.find(" addr=127.0.0.1 ") != std::string::npos ||
                        line.find(" addr=127.0.4.") != std::string::npos;
    if (honest && at != std::string::npos && ms != std::string::npos)
      out.push_back(std::atof(line.c_str() + ms + 13));
  }
  return out;
}

// The floods: idle sockets from many addresses, costly plays from many
// more, each within its own limits, and one address reading a player over
// and over.
void startFloods(std::vector<std::thread>& threads, std::atomic<bool>& running, int port,
                 const replay::Record& costly, std::mutex& m, Phase& ph) {
  threads.emplace_back([&, port] {
    std::vector<int> fds(40 * 16, -1);
    while (running) {
      for (size_t i = 0; i < fds.size(); ++i) {
        int& fd = fds[i];
        char c;
        if (fd >= 0 && recv(fd, &c, 1, MSG_DONTWAIT) == 0) {
          close(fd);
          fd = -1;
        }
        if (fd < 0) fd = connectFrom(floodAddress(1, int(i / 16)).c_str(), port);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  });
  static std::atomic<int> claim{1000};
  for (int a = 0; a < 120; ++a) {
    threads.emplace_back([&, a, port] {
      const plat::PlayerKey key = newPlayerKey();
      const std::string from = floodAddress(2, a);
      while (running) {
        replay::Record r = costly;
        r.score += claim++;
        const RawReply res = uploadFrom(from, port, replay::writeReplay(r), key);
        {
          std::lock_guard lock(m);
          ++ph.attackerUploads;
          ++ph.attackerStatuses[res.status];
        }
        // Within its rate: back after Retry-After, as told.
        for (int w = 0; running && w < 10 * retryAfter(res); ++w)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  threads.emplace_back([&, port] {
    while (running) {
      const RawReply r = httpFrom("127.0.3.1", port, "GET", "/api/players/player%201", {}, {}, 60);
      for (int w = 0; running && r.status == 429 && w < 10 * retryAfter(r); ++w)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
}

Phase runPhase(const Scratch& scratch, const std::string& db, Attack attack,
               const std::vector<std::vector<uint8_t>>& honest, const replay::Record& costly,
               int workers, const std::string& program = NEROKA_BOARD) {
  Phase ph;
  BoardProcess board(scratch, db, {"--workers", std::to_string(workers)}, true, program);
  const int port = board.port();
  std::atomic<bool> running{true};
  std::mutex m;
  std::vector<std::thread> threads;

  // The honest player's reads: each timed before the shared lock, and the
  // lock let go before the pause, so no reading includes another's wait.
  auto reader = [&](const char* from, const char* path, std::vector<double>& times, int pauseMs) {
    return std::thread([&, from, path, out = &times, pauseMs] {
      while (running) {
        auto t = Clock::now();
        RawReply r = httpFrom(from, port, "GET", path, {}, {}, 60);
        const double took = msSince(t);
        {
          std::lock_guard lock(m);
          if (r.status == 200) {
            out->push_back(took);
          } else {
            ++ph.readFailures;
            ++ph.readFailureStatuses[r.status];
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
    });
  };
  // Enough readings for a p99 that is not the slowest few: /healthz (not
  // rate-limited) every 20 ms, the ranking four times a second (within an
  // address's rate) from each of the player's address and three more.
  for (const char* from : {"127.0.0.1", "127.0.4.1", "127.0.4.2", "127.0.4.3"})
    threads.push_back(reader(from, "/api/ranking", ph.ranking, 250));
  threads.push_back(reader("127.0.0.1", "/healthz", ph.health, 20));

  if (attack == Attack::kFloods) startFloods(threads, running, port, costly, m, ph);
  if (attack == Attack::kOneAddress) {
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
      ++ph.honestRetries;
      std::fprintf(stderr, "board_abuse: honest upload answered %d: %s\n", r.status,
                   r.body.c_str());
      // As the game's client: a busy board is asked again after Retry-After.
      std::this_thread::sleep_for(std::chrono::seconds(retryAfter(r)));
    }
    std::this_thread::sleep_for(kUploadEvery);
  }
  ph.wallMs = msSince(t0);
  running = false;
  for (auto& t : threads) t.join();
  board.stop();
  cpuByAddress(board.log(), ph.honestCpuMs, ph.attackerCpuMs);
  ph.boardHealth = boardTimes(board.log(), "/healthz");
  ph.boardRanking = boardTimes(board.log(), "/api/ranking");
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
  const std::string done = "UPDATE board_changes SET mark = mark + 1, visible = visible + " +
                           std::to_string(count) + "; COMMIT";
  sqlite3_exec(db, done.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// `more`'s readings and counts added to `into`'s.
void pool(Phase& into, const Phase& more) {
  for (auto [to, from] : {std::pair{&into.health, &more.health},
                          {&into.ranking, &more.ranking},
                          {&into.uploads, &more.uploads},
                          {&into.boardHealth, &more.boardHealth},
                          {&into.boardRanking, &more.boardRanking}})
    to->insert(to->end(), from->begin(), from->end());
  into.accepted += more.accepted;
  into.tried += more.tried;
  into.readFailures += more.readFailures;
  into.honestRetries += more.honestRetries;
  into.wallMs += more.wallMs;
  into.attackerUploads += more.attackerUploads;
  for (const auto& [status, n] : more.readFailureStatuses) into.readFailureStatuses[status] += n;
  for (const auto& [status, n] : more.attackerStatuses) into.attackerStatuses[status] += n;
}

void printPhase(const char* name, const Phase& ph) {
  std::printf("%s_healthz_p99_ms %.2f\n%s_ranking_p99_ms %.2f\n%s_upload_p99_ms %.2f\n", name,
              percentile(ph.health, 0.99), name, percentile(ph.ranking, 0.99), name,
              percentile(ph.uploads, 0.99));
  std::printf("%s_healthz_board_p99_ms %.2f\n%s_ranking_board_p99_ms %.2f\n", name,
              percentile(ph.boardHealth, 0.99), name, percentile(ph.boardRanking, 0.99));
  std::printf("%s_healthz_reads %zu\n%s_ranking_reads %zu\n%s_read_failures %d\n", name,
              ph.health.size(), name, ph.ranking.size(), name, ph.readFailures);
  std::printf("%s_honest_accepted %d/%d\n%s_honest_retries %d\n%s_wall_ms %.0f\n", name,
              ph.accepted, ph.tried, name, ph.honestRetries, name, ph.wallMs);
  std::printf("%s_read_failure_statuses", name);
  for (const auto& [status, n] : ph.readFailureStatuses) std::printf(" %d:%d", status, n);
  std::printf("\n");
}

// Each copy of one play by another key, and each look-alike of another
// key's name: how many entries and refusals they make.
void copyAndNameTables(const Scratch& scratch) {
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "tables.db").string(),
                     {"--rate", "0", "--record", ""});
  const int port = board.port();
  // A play with no pause: runs of the eight directions at both speeds.
  std::vector<uint8_t> steered;
  std::mt19937 moves(5);
  static const uint8_t kMoves[] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x09};
  while (steered.size() < 4600)
    steered.insert(steered.end(), 10 + moves() % 100,
                   uint8_t(kMoves[moves() % 8] | (moves() % 3 == 0 ? 0x10 : 0)));
  const std::vector<uint8_t> original =
      named(recordReplay(scratch, scriptOf(steered), "tables"), "hon1");
  uploadFrom("127.0.0.1", port, original, newPlayerKey());
  const board::PlayTimeline& t = board::playTimeline();
  const size_t frames = inputsOf(original).size();
  const auto edit = [&](const std::function<uint8_t(size_t, uint8_t)>& f) {
    return withInputs(original, f);
  };
  // Another steering: a different direction on the frame.
  const auto steer = [](uint8_t in) {
    return uint8_t((in & ~0x0f) | ((in & 0x0f) == 0x02 ? 0x08 : 0x02));
  };
  const auto changed = [&](size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> in = inputsOf(original);
    for (size_t n = 0; n < count; ++n) {
      size_t f = t.steerFrom + rng() % t.steerFrames;
      in[f] = steer(in[f]);
    }
    return recordReplay(scratch, scriptOf(in), "changed" + std::to_string(count));
  };
  std::vector<std::vector<uint8_t>> copies = {
      edit([](size_t, uint8_t in) { return uint8_t(in | 0x20); }),
      edit([&](size_t f, uint8_t in) { return f == t.steerFrom + 100 ? uint8_t(in | 0x40) : in; }),
      edit([&](size_t f, uint8_t in) { return f < t.steerFrom ? uint8_t(in | 0x0f) : in; }),
      edit([&](size_t f, uint8_t in) { return f + 300 >= frames ? uint8_t(in | 0x0f) : in; }),
      edit([](size_t, uint8_t in) { return (in & 0x0f) == 0x01 ? uint8_t(in | 0x04) : in; }),
      changed(1, 1),
      changed(10, 2),
      changed(100, 3),
  };
  {
    std::vector<uint8_t> in = inputsOf(original);
    for (size_t f = t.steerFrom + t.steerFrames - 600; f < t.steerFrom + t.steerFrames; ++f)
      in[f] = steer(in[f]);
    copies.push_back(recordReplay(scratch, scriptOf(in), "last10s"));
  }
  int i = 0;
  for (const auto& copy : copies)
    uploadFrom("127.0.0.1", port, named(copy, "thief" + std::to_string(++i)), newPlayerKey());
  const RawReply all = httpFrom("127.0.0.1", port, "GET", "/api/ranking?all=1&limit=100");
  std::printf("copy_table_uploads %zu\ncopy_table_entries %zu\n", copies.size() + 1,
              nlohmann::json::parse(all.body)["entries"].size());
  const char* const looks[] = {"HON1",       "\uff48\uff4f\uff4e\uff11",
                               "h\u043en1",  "hon1\u0300",
                               "hon1 ",      " hon1",
                               "hon1\u00a0", "hon1\u2800",
                               "hon1\u3000", "hon1\u202f"};
  int refused = 0;
  const std::vector<uint8_t> other = recordReplay(scratch, playScript(77), "other");
  for (const char* name : looks) {
    const int status = uploadFrom("127.0.0.1", port, named(other, name), newPlayerKey()).status;
    refused += status == 403 || status == 422;
  }
  std::printf("name_table_refused %d/%zu\n", refused, std::size(looks));
}

}  // namespace

int main() {
  // Room for the floods' sockets, here and in the boards started from here.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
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
  const char* only = std::getenv("NEROKA_BOARD_ABUSE");
  const bool floodsOnly = only != nullptr && std::string(only) == "floods";
  if (!floodsOnly) {
    std::fprintf(stderr, "board_abuse: the honest client alone...\n");
    Phase calm = runPhase(scratch, store("calm.db"), Attack::kNone, honest, costly, workers);
    std::fprintf(stderr, "board_abuse: the honest client beside the attacker...\n");
    Phase attacked =
        runPhase(scratch, store("attacked.db"), Attack::kOneAddress, honest, costly, workers);
    printPhase("calm", calm);
    printPhase("attacked", attacked);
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
  }
  // The floods, beside the honest client alone, on 300,000 plays (SQLite)
  // or on the PostgreSQL the script started.
  {
    const std::string floodBase = (scratch.path() / "flood-base.db").string();
    if (!onPostgres()) fillBoard(floodBase, kStoredPlays);
    const auto floodStore = [&](const char* name) {
      if (onPostgres()) return store(name);
      const fs::path copy = scratch.path() / name;
      fs::copy_file(floodBase, copy);
      return "sqlite:" + copy.string();
    };
    // Each build's pair (alone, then flooded) run kFloodRounds times, the
    // builds taking turns, and each phase's readings pooled: the machine's
    // other load drifts between phases, not within a pair.
    struct Builds {
      std::string program, prefix;
      Phase quiet, flooded;
    };
    std::vector<Builds> builds;
    if (const char* before = std::getenv("NEROKA_BOARD_BEFORE"); before != nullptr && *before)
      builds.push_back({before, "before_", {}, {}});
    builds.push_back({NEROKA_BOARD, "", {}, {}});
    for (int round = 0; round < kFloodRounds; ++round) {
      for (Builds& b : builds) {
        const std::string tag = b.prefix + std::to_string(round);
        std::fprintf(stderr, "board_abuse: %s the honest client alone, before the floods...\n",
                     tag.c_str());
        pool(b.quiet, runPhase(scratch, floodStore((tag + "quiet.db").c_str()), Attack::kNone,
                               honest, costly, workers, b.program));
        std::fprintf(stderr, "board_abuse: %s the honest client beside the floods...\n",
                     tag.c_str());
        pool(b.flooded, runPhase(scratch, floodStore((tag + "flooded.db").c_str()), Attack::kFloods,
                                 honest, costly, workers, b.program));
      }
    }
    for (const Builds& b : builds) {
      printPhase((b.prefix + "quiet").c_str(), b.quiet);
      printPhase((b.prefix + "flooded").c_str(), b.flooded);
      std::printf("%sflood_attacker_statuses", b.prefix.c_str());
      for (const auto& [status, n] : b.flooded.attackerStatuses) std::printf(" %d:%d", status, n);
      std::printf("\n");
    }
    const Phase& quiet = builds.back().quiet;
    const Phase& flooded = builds.back().flooded;
    check(flooded.accepted == flooded.tried && quiet.accepted == quiet.tried,
          "every honest upload accepted beside the floods");
    check(flooded.readFailures == 0, "every read answered beside the floods");
  }
  if (!onPostgres() && !floodsOnly) copyAndNameTables(scratch);
  std::printf("checks %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
