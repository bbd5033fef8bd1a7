// neroka-board as an operator runs it: /metrics (checked by promtool), the
// log's lines and the secrets kept out of them, options from a file, the
// environment and the command line, SIGHUP, start-up and readiness, a stop
// that answers every upload taken, and the admin tools (a missing database,
// backup, check, export and import, deletion for privacy). On SQLite, or on
// the PostgreSQL the test script started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <regex>
#include <sstream>
#include <thread>

#include "board/play_key.h"
#include "board/store.h"
#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

// Copies byte for byte, zero bytes included, so that binary files and the zero-separated /proc
// cmdline can be searched like other text.
std::string text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Splits at newlines. A final newline adds no empty last line, a last line without one is still
// kept, and empty text gives an empty list.
std::vector<std::string> lines(const std::string& all) {
  std::vector<std::string> out;
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The value of one sample in a Prometheus page ("name{labels}"), or -1.
double sample(const std::string& page, const std::string& series) {
  // The space added to the series ends the match at the whole name: "neroka_board_verify_workers"
  // does not pick up the line of "neroka_board_verify_workers_alive". What follows that space is
  // parsed as the value.
  for (const std::string& line : lines(page)) {
    if (line.rfind(series + " ", 0) == 0) return std::atof(line.c_str() + series.size() + 1);
  }
  // Distinct from a real 0, so a check that expects 0 also fails when the series is missing from
  // the page.
  return -1;
}

// The first log line holding every part, or "".
std::string lineWith(const std::string& log, const std::vector<std::string>& parts) {
  // The parts are plain substrings and may stand in the line in any order. Callers add a space
  // after a value where it must end there, as in "status=201 ".
  for (const std::string& line : lines(log)) {
    bool all = true;
    for (const std::string& p : parts) all = all && line.find(p) != std::string::npos;
    if (all) return line;
  }
  return "";
}

// One statement on the test's database, whichever it is.
void execSql(const std::string& url, const std::string& sql) {
  // Dropping the seven characters of "sqlite:" leaves the file's path. Any other URL goes to
  // libpqxx as it is.
  if (url.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    // A failed ASSERT returns from this function only, and the calling test carries on after it.
    ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    // err stays null when the statement succeeds, and sqlite3_free takes null. The message is
    // printed only when the check fails.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << err;
    sqlite3_free(err);
    sqlite3_close(db);
    return;
  }
  pqxx::connection c(url);
  // A pqxx::work that is destroyed without commit rolls back, so the commit below is what makes
  // the change last.
  pqxx::work w(c);
  w.exec(sql);
  w.commit();
}

// sodium_bin2hex also writes a closing zero byte, so the buffer is one longer than the digits and
// that byte is cut off afterwards: 2 bytes need 5 characters and give a string of 4.
std::string hex(const uint8_t* bytes, size_t n) {
  std::string s(n * 2 + 1, '\0');
  sodium_bin2hex(s.data(), s.size(), bytes, n);
  s.pop_back();
  return s;
}

// Recording replays is done once for the whole suite and shared by the tests, which only read
// them. The database is made anew for each test, so ids start afresh and counts can be compared
// exactly.
class BoardOpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    plays_ = new std::vector<std::vector<uint8_t>>;
    // The order of the seeds is the index the tests use: play(0) comes from seed 41 and play(4)
    // from seed 45.
    for (int seed : {41, 42, 43, 44, 45})
      plays_->push_back(recordReplay(*scratch_, playScript(seed), "ops" + std::to_string(seed)));
  }
  static void TearDownTestSuite() {
    delete plays_;
    delete scratch_;
  }
  // On SQLite the new folder is enough to give a new database. The PostgreSQL database outlives a
  // test, so what the last one left is emptied before the URL is handed out.
  void SetUp() override {
    db_ = std::make_unique<Scratch>();
    if (onPostgres()) emptyPostgres();
    url_ = testDatabase(*db_);
  }

  // The index is not checked. With five seeds it must be 0 to 4.
  static const std::vector<uint8_t>& play(size_t i) { return (*plays_)[i]; }

  // neroka-board admin on the test's database (or `url`); no configuration file.
  ProcessResult admin(std::vector<std::string> args, const std::string& url = {}) {
    // The options stand before the command, and args holds the command followed by its own
    // arguments. An empty url means the test's own database.
    std::vector<std::string> argv = {NEROKA_BOARD, "admin", "--config",
                                     "",           "--db",  url.empty() ? url_ : url};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCaptured(argv);
  }

  // Returns the body whatever the status was. A caller that cares about the status passes a
  // pointer for it.
  static std::string get(int port, const std::string& path, int* status = nullptr) {
    RawReply r = httpFrom("127.0.0.1", port, "GET", path);
    if (status) *status = r.status;
    return r.body;
  }

  static Scratch* scratch_;
  static std::vector<std::vector<uint8_t>>* plays_;
  // Lives until the fixture is destroyed, which is after the test body. A BoardProcess local to a
  // test is therefore gone before the folder it works in.
  std::unique_ptr<Scratch> db_;
  std::string url_;
};

Scratch* BoardOpsTest::scratch_ = nullptr;
std::vector<std::vector<uint8_t>>* BoardOpsTest::plays_ = nullptr;

// ---- metrics ---------------------------------------------------------------

TEST_F(BoardOpsTest, MetricsPassPromtoolAndCountWhatHappened) {
  // The two workers are what the gauges are compared with below, and what the count of child
  // processes relies on.
  BoardProcess board(*db_, url_, {"--rate", "0", "--workers", "2"});
  // The same file twice gives 201 and then 200 as a duplicate. The third body is 300 equal bytes,
  // which cannot be read as a replay and is refused with 422.
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(0), "metric")).status, 201);
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(0), "metric")).status, 200);
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), std::vector<uint8_t>(300, 0xee)).status, 422);
  int status = 0;
  get(board.port(), "/nothing/here", &status);
  EXPECT_EQ(status, 404);
  get(board.port(), "/api/ranking", &status);
  EXPECT_EQ(status, 200);

  // Fetched once, after the requests above, so that the values in the table come from a single
  // page and do not move between checks.
  RawReply page = httpFrom("127.0.0.1", board.port(), "GET", "/metrics");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("text/plain; version=0.0.4"), std::string::npos) << page.head;
  // promtool, Prometheus's own checker, finds nothing to say of the page.
  ASSERT_NE(std::string(NEROKA_PROMTOOL), "")
      << "promtool is not installed (scripts/install-deps.sh)";
  // promtool reads the page from its standard input, so it goes through a file and a shell
  // redirection.
  writeFile(db_->path() / "metrics.txt", std::vector<uint8_t>(page.body.begin(), page.body.end()));
  ProcessResult checked =
      runCaptured({"/bin/sh", "-c",
                   "cd '" + db_->path().string() + "' && " + std::string(NEROKA_PROMTOOL) +
                       " check metrics < metrics.txt"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  // The output must be empty as well, so that a mere remark fails the test and not just a bad exit
  // status. The page is printed to show what was remarked on.
  EXPECT_EQ(checked.out + checked.err, "") << page.body;

  // Exact values that follow from the requests above. Three uploads were sent but the verify
  // counts are 1: neither the duplicate nor the unreadable file was re-run.
  const struct {
    const char* series;
    double value;
  } want[] = {
      {R"(neroka_board_uploads_total{outcome="stored",reason="ok"})", 1},
      {R"(neroka_board_uploads_total{outcome="duplicate",reason="ok"})", 1},
      {R"(neroka_board_uploads_total{outcome="refused",reason="unreadable"})", 1},
      {R"(neroka_board_http_requests_total{route="other",status="404"})", 1},
      {R"(neroka_board_http_requests_total{route="/api/ranking",status="200"})", 1},
      {R"(neroka_board_http_requests_total{route="/api/replays",status="201"})", 1},
      {"neroka_board_verify_duration_seconds_count", 1},
      {"neroka_board_verify_wait_seconds_count", 1},
      {R"(neroka_board_store_duration_seconds_count{op="insert_play"})", 1},
      {"neroka_board_plays", 1},
      {"neroka_board_players", 1},
      {"neroka_board_ready", 1},
      {"neroka_board_verify_workers", 2},
      {"neroka_board_verify_workers_alive", 2},
      {"neroka_board_verify_queue_length", 0},
      {R"(neroka_board_rate_limited_total{kind="read"})", 0},
  };
  // A missing series reads as -1, so the rows that want 0 also prove that the series is printed
  // before anything has been counted in it.
  for (const auto& w : want) EXPECT_EQ(sample(page.body, w.series), w.value) << w.series;
  // The time used differs from run to run, so only its being above zero can be checked.
  EXPECT_GT(sample(page.body, "neroka_board_verify_cpu_seconds_total"), 0);
  EXPECT_NE(page.body.find("neroka_board_build_info{version=\""), std::string::npos);

  // A worker that dies is found and replaced before an upload finds it
  // (the health check looks every second: how long the metrics show one
  // alive depends on when the scrape lands, so the test waits for the
  // replacement the restarts count).
  const std::string before = get(board.port(), "/metrics");
  const double restarts = sample(before, "neroka_board_verify_worker_restarts_total");
  const std::vector<pid_t> workers = childrenOf(board.pid());
  // Stops the test before workers[0] is used if the board has any other number of children.
  ASSERT_EQ(workers.size(), 2u);
  kill(workers[0], SIGKILL);
  std::string after;
  // Both conditions are needed: the count one higher shows that the death was noticed, and two
  // alive shows that the replacement is there. The last page is kept in after, so that a failure
  // can print it.
  ASSERT_TRUE(waitFor([&] {
    after = get(board.port(), "/metrics");
    return sample(after, "neroka_board_verify_worker_restarts_total") == restarts + 1 &&
           sample(after, "neroka_board_verify_workers_alive") == 2;
  })) << after;

  // --metrics-listen: /metrics there alone, and not beside the API.
  Scratch other;
  // Port 0 lets the system choose a free port, so the real one has to be read back from the log.
  BoardProcess apart(other, testDatabase(other), {"--metrics-listen", "127.0.0.1:0"});
  std::smatch m;
  // Kept in a variable because the match results point into the string that was searched, and m[1]
  // is read further down.
  std::string log = apart.log();
  ASSERT_TRUE(std::regex_search(log, m, std::regex("metrics=http://127\\.0\\.0\\.1:([0-9]+)/")))
      << log;
  const int metricsPort = std::stoi(m[1]);
  get(apart.port(), "/metrics", &status);
  EXPECT_EQ(status, 404);
  // The separation is checked from both sides: the API port has no /metrics, and the metrics port
  // has no /api/ranking.
  EXPECT_NE(get(metricsPort, "/metrics", &status).find("neroka_board_ready 1"), std::string::npos);
  EXPECT_EQ(status, 200);
  get(metricsPort, "/api/ranking", &status);
  EXPECT_EQ(status, 404);
}

// ---- the log and secrets -----------------------------------------------------

TEST_F(BoardOpsTest, LogLinesAreLogfmtAndNameEachUploadsOutcome) {
  const plat::PlayerKey key = newPlayerKey();
  BoardProcess board(*db_, url_, {"--rate", "0"});
  RawReply stored = uploadFrom("127.0.0.1", board.port(), named(play(1), "logged one"), key);
  ASSERT_EQ(stored.status, 201) << stored.body;
  // Builds an upload that is well formed but untrue: a recorded play is read, its score raised by
  // 7 and the file written again. It can be read, so the refusal comes from the re-run and is
  // logged as a mismatch.
  replay::Record r;
  std::string why;
  ASSERT_TRUE(replay::readReplay(play(2), r, why));
  r.score += 7;
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), replay::writeReplay(r), key).status, 422);
  // Stopped before the log is read, so that the lines about stopping and stopped are in it.
  board.stop();
  const std::string log = board.log();

  // Each line must be a UTC time with milliseconds, a level, a msg, then key=value pairs. A value
  // is bare or in quotes with backslash escapes, and may be empty. A bare value cannot hold a
  // space, which is why the name "logged one" appears in quotes below.
  const std::regex shape(
      R"(^time=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z level=(debug|info|warn|error) msg=("[^"]*"|\S+)( [a-z_]+=("([^"\\]|\\")*"|\S*))*$)");
  for (const std::string& line : lines(log)) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  const int64_t id = json::parse(stored.body)["id"];
  EXPECT_NE(
      lineWith(log, {"msg=request addr=127.0.0.1 method=POST path=/api/replays status=201 ",
                     "outcome=stored reason=ok id=" + std::to_string(id) + " name=\"logged one\""}),
      "")
      << log;
  EXPECT_NE(lineWith(log, {"status=422", "outcome=refused reason=mismatch"}), "") << log;
  // The events a plain start and stop must leave in the log. The space after a value makes the
  // match cover the whole of it.
  for (const char* event : {"msg=starting ", "msg=configuration listen=", "msg=listening ",
                            "msg=ready ", "msg=stopping ", "msg=stopped "})
    EXPECT_NE(lineWith(log, {event}), "") << event << "\n" << log;
  // Neither half of the player's key, nor the signature's key, is written.
  EXPECT_EQ(log.find(hex(key.secret.data(), key.secret.size())), std::string::npos);
  // The public half is already hex text and is searched for as it is. The secret half is raw
  // bytes, so it is turned into hex first.
  EXPECT_EQ(log.find(key.publicHex.data()), std::string::npos);
}

TEST_F(BoardOpsTest, TheDatabasePasswordIsNeverShown) {
  // Trust on the test cluster takes any password; without PostgreSQL, a
  // port nobody answers on (the board then stops with an error, which must
  // not show the password either).
  const std::string base =
      onPostgres() ? std::getenv("NEROKA_BOARD_PG") : "postgresql://board@127.0.0.1:1/board";
  // The insertion below counts on this prefix. It puts a colon and the password at offset 18,
  // right after the user's name and before the "@".
  ASSERT_EQ(base.rfind("postgresql://board@", 0), 0u) << base;
  const std::string password = "Pw-7fq2Zk9";
  std::string withPassword = base;
  withPassword.insert(std::strlen("postgresql://board"), ":" + password);
  const fs::path file = db_->path() / "db-password";
  // The space, "@" and "%" would have to be escaped inside a URL, so this case shows that a
  // password from a file is taken as it stands.
  const std::string spaced = "s3 @%Qx";
  writeFile(file, std::vector<uint8_t>(spaced.begin(), spaced.end()));
  const fs::path credentials = db_->path() / "credentials";
  fs::create_directories(credentials);
  // The file ends in a newline that is not part of the password. The secret the case looks for is
  // written without it.
  writeFile(credentials / "db-password", std::vector<uint8_t>{'c', 'R', 'e', 'd', '9', '!', '\n'});
  // One way of handing over the password. A null env means that no variable is set, and secret is
  // the text that must not show up in any output.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* env;
    std::string value;
    std::string secret;
  };
  const Case cases[] = {
      {"in --db", {"--db", withPassword}, nullptr, "", password},
      {"in a file", {"--db", base, "--db-password-file", file.string()}, nullptr, "", spaced},
      {"in the systemd credential",
       {"--db", base},
       "CREDENTIALS_DIRECTORY",
       credentials.string(),
       "cRed9!"},
      {"in NEROKA_BOARD_DB", {}, "NEROKA_BOARD_DB", withPassword, password},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in the test's own environment, because the processes started below inherit it. It is
    // removed again before the next case.
    if (c.env) setenv(c.env, c.value.c_str(), 1);
    std::string log, cmdline;
    // args[1] is the URL after "--db", and the options from index 2 on are passed along. The case
    // with empty args has no URL to take, so on PostgreSQL it starts no board and checks the admin
    // tool alone, with log and cmdline left empty.
    if (onPostgres() && !c.args.empty()) {
      // Connected: the board runs, and its command line shows no password.
      BoardProcess board(*db_, c.args[1],
                         std::vector<std::string>(c.args.begin() + 2, c.args.end()));
      // Has to be read while the board runs, since the /proc entry goes away with the process.
      cmdline = text(readFile("/proc/" + std::to_string(board.pid()) + "/cmdline"));
      EXPECT_NE(cmdline.find("postgresql://board"), std::string::npos) << cmdline;
      board.stop();
      log = board.log();
    } else if (!onPostgres()) {
      // Nobody answers at this URL, so the board ends by itself with status 1, and what it wrote
      // to stderr serves as the log.
      std::vector<std::string> argv = {NEROKA_BOARD, "--config", "", "--listen", "127.0.0.1:0"};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      ProcessResult r = runCaptured(argv);
      EXPECT_EQ(r.status, 1) << r.err;
      log = r.err;
    }
    std::vector<std::string> argv = {NEROKA_BOARD, "admin", "--config", ""};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("stats");
    ProcessResult a = runCaptured(argv);
    // Without PostgreSQL the command cannot connect, so its status is not checked. Its output is
    // still searched for the password.
    if (onPostgres()) {
      EXPECT_EQ(a.status, 0) << a.err;
    }
    if (c.env) unsetenv(c.env);
    // Both passwords are looked for in each output, whichever of them the case used. An empty
    // string passes without effect.
    for (const std::string& seen : {log, cmdline, a.out, a.err}) {
      EXPECT_EQ(seen.find(c.secret), std::string::npos) << seen;
      EXPECT_EQ(seen.find(password), std::string::npos) << seen;
    }
    if (!log.empty()) {
      // The URL is shown, its password masked.
      EXPECT_NE(lineWith(log, {"msg=configuration listen=", "postgresql://board", "***"}), "")
          << log;
    }
  }
}

// ---- configuration -----------------------------------------------------------

TEST_F(BoardOpsTest, OptionsComeFromTheFileThenTheEnvironmentThenTheCommandLine) {
  const fs::path conf = db_->path() / "board.conf";
  // Each option is set in a different number of places: queue and burst only here, rate here and
  // in the environment, timeout also on the command line. The expected values 7, 9, 3 and 6 show
  // that the last place wins. The spaces around timeout must be trimmed, and the quoted empty
  // record shows up as "none".
  const std::string body =
      "# the board's options\n"
      "queue = 7\n"
      "rate = 2\n"
      "burst = 9\n"
      "  timeout = 4  \n"
      "record = \"\"\n";
  writeFile(conf, std::vector<uint8_t>(body.begin(), body.end()));
  setenv("NEROKA_BOARD_RATE", "3", 1);
  setenv("NEROKA_BOARD_TIMEOUT", "5", 1);
  std::string log;
  {
    BoardProcess board(*db_, url_, {"--config", conf.string(), "--timeout", "6"});
    // The board got its own copy of the environment when it started, so the variables can go at
    // once and do not reach the processes started later.
    unsetenv("NEROKA_BOARD_RATE");
    unsetenv("NEROKA_BOARD_TIMEOUT");
    log = board.log();
  }
  const std::string line = lineWith(log, {"msg=configuration listen="});
  // The spaces around the parts keep "queue=7" from matching a longer number such as 70.
  for (const char* part : {" queue=7 ", " rate=3 ", " burst=9 ", " timeout=6 ", " record=none"})
    EXPECT_NE(line.find(part), std::string::npos) << part << "\n" << line;
  EXPECT_NE(lineWith(log, {"msg=starting ", "config=" + conf.string()}), "") << log;

  // A key the board does not know stops it before anything starts.
  const std::string bad = "listen = 127.0.0.1:0\nbogus = 1\n";
  writeFile(conf, std::vector<uint8_t>(bad.begin(), bad.end()));
  ProcessResult r = runCaptured({NEROKA_BOARD, "--config", conf.string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(conf.string() + ":2: unknown option bogus"), std::string::npos) << r.err;
  // A configuration file that is named but missing is an error with the same status 2. It does not
  // fall back to the defaults.
  r = runCaptured({NEROKA_BOARD, "--config", (db_->path() / "missing.conf").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read the configuration file"), std::string::npos) << r.err;
}

TEST_F(BoardOpsTest, HangUpReopensTheLogAndReloadsTheConfiguration) {
  const fs::path conf = db_->path() / "board.conf";
  const fs::path logFile = db_->path() / "board.log";
  auto writeConf = [&](const std::string& body) {
    writeFile(conf, std::vector<uint8_t>(body.begin(), body.end()));
  };
  writeConf("rate = 1\nqueue = 5\n");
  BoardProcess board(*db_, url_, {"--config", conf.string(), "--log-file", logFile.string()});
  // Opens the path again at each call, which matters once the log has been moved and a new file
  // has taken its name.
  auto logText = [&](const fs::path& f) { return text(readFile(f)); };
  // The signal is sent only after the board has reported itself ready, so the reload is not mixed
  // up with the start.
  ASSERT_TRUE(waitFor([&] { return logText(logFile).find(" msg=ready ") != std::string::npos; }));

  writeConf("rate = 4\nqueue = 9\n");
  kill(board.pid(), SIGHUP);
  // kill returns before the board has acted on the signal, so the log is polled until the reload
  // shows in it.
  ASSERT_TRUE(waitFor([&] {
    return lineWith(logText(logFile), {"msg=\"reloaded the configuration\""}) != "";
  })) << logText(logFile);
  const std::string reloaded = lineWith(logText(logFile), {"msg=\"reloaded the configuration\""});
  // Both options changed in the file, but only the rate can be changed in a running board. The new
  // queue length must be reported as waiting for a restart.
  EXPECT_NE(reloaded.find("applied=rate"), std::string::npos) << reloaded;
  EXPECT_NE(reloaded.find("restart_needed_for=queue"), std::string::npos) << reloaded;
  EXPECT_TRUE(board.running()) << "SIGHUP must not stop the board";

  // As logrotate does it: the file moved away, then SIGHUP; the board
  // writes to a new file of the old name.
  fs::rename(logFile, db_->path() / "board.log.1");
  kill(board.pid(), SIGHUP);
  // A rename does not affect an open file, so the board would go on writing to the moved one. That
  // a file of the old name exists again shows that the log was reopened.
  ASSERT_TRUE(waitFor([&] { return fs::exists(logFile); }));
  int status = 0;
  get(board.port(), "/healthz", &status);
  EXPECT_EQ(status, 200);
  // Existence alone would not prove that the new file is in use, so a request is made and its line
  // awaited there.
  ASSERT_TRUE(waitFor([&] {
    return logText(logFile).find("path=/healthz status=200") != std::string::npos;
  })) << logText(logFile);
  // A configuration broken on disk is refused, and the board goes on.
  writeConf("rate = fast\n");
  kill(board.pid(), SIGHUP);
  ASSERT_TRUE(waitFor([&] {
    return logText(logFile).find("the configuration was not reloaded") != std::string::npos;
  }));
  EXPECT_TRUE(board.running());
  EXPECT_EQ(board.stop(), 0);
}

// ---- start-up, readiness and the stop ------------------------------------------

TEST_F(BoardOpsTest, ListensAtOnceStartingUntilLoadedAndTellsSystemd) {
  // The record is read from a FIFO: the board is held in its loading until
  // the test writes it, so "starting" is seen for certain.
  const fs::path record = db_->path() / "record.nrp";
  // Opening a FIFO for reading blocks until somebody opens it for writing, which this test does
  // only after the checks on "starting".
  ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
  const fs::path socketPath = db_->path() / "notify.sock";
  // Bound before the board starts, so that its first message already has somewhere to go.
  int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path is a short fixed array, so the length, with room for the closing zero, must be
  // checked before the copy below.
  ASSERT_LT(socketPath.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::string told;
  // Takes whatever datagrams are waiting without blocking, adds them to told and returns
  // everything heard so far. A message taken by an earlier call is therefore still found by a
  // later one.
  auto heard = [&] {
    char buf[4096];
    for (ssize_t n; (n = recv(sock, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
      told += std::string(buf, size_t(n)) + "\n";
    return told;
  };
  setenv("NOTIFY_SOCKET", socketPath.c_str(), 1);
  // The board cannot become ready before the FIFO is written further down, so nothing up to that
  // point may wait for readiness.
  BoardProcess board(*db_, url_, {"--record", record.string()}, false);
  unsetenv("NOTIFY_SOCKET");

  RawReply health = httpFrom("127.0.0.1", board.port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(json::parse(health.body).value("status", ""), "starting") << health.body;
  EXPECT_TRUE(health.hasHeader("Retry-After"));
  RawReply ranking = httpFrom("127.0.0.1", board.port(), "GET", "/api/ranking");
  EXPECT_EQ(ranking.status, 503);
  EXPECT_EQ(json::parse(ranking.body).value("error", ""), "starting");
  // The same play is accepted with 201 once loading is done. Had this refused attempt been stored,
  // the later one would count as a duplicate and get 200.
  RawReply up = uploadFrom("127.0.0.1", board.port(), play(0));
  EXPECT_EQ(up.status, 503);
  EXPECT_EQ(sample(get(board.port(), "/metrics"), "neroka_board_ready"), 0);
  EXPECT_EQ(heard().find("READY=1"), std::string::npos) << told;

  {
    const std::vector<uint8_t> bytes = readFile(NEROKA_RECORD_FILE);
    // Blocks until the board has the FIFO open for reading. Closing it after the write is what
    // gives the reader its end of file.
    int fd = open(record.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
  }
  ASSERT_TRUE(waitFor([&] { return heard().find("READY=1") != std::string::npos; })) << told;
  int status = 0;
  get(board.port(), "/healthz", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), play(0)).status, 201);

  kill(board.pid(), SIGTERM);
  // The datagram waits in the test's socket even if the board has already exited, so a quick stop
  // does not lose it.
  ASSERT_TRUE(waitFor([&] { return heard().find("STOPPING=1") != std::string::npos; })) << told;
  EXPECT_EQ(board.stop(), 0);
  close(sock);
}

TEST_F(BoardOpsTest, StopAnswersEveryUploadTakenAndNewRequestsStopping) {
  // With a single worker, holding it holds all re-running. The queue of 8 has room for the three
  // that wait, and 300 is far longer than the test holds the worker, so the stop does not run out
  // of time.
  BoardProcess board(*db_, url_,
                     {"--rate", "0", "--workers", "1", "--queue", "8", "--stop-timeout", "300"});
  const std::vector<pid_t> workers = childrenOf(board.pid());
  ASSERT_EQ(workers.size(), 1u);
  auto state = [&] {
    int status = 0;
    std::string body = get(board.port(), "/healthz", &status);
    return status == 200 ? json::parse(body) : json();
  };
  // The one worker held: one upload re-running, three waiting, each from
  // an address of its own.
  kill(workers[0], SIGSTOP);
  // Sized before the threads start, so the slots do not move. Each thread writes only its own
  // slot, and they are read after the joins, so no lock is needed.
  std::vector<RawReply> replies(4);
  std::vector<std::thread> senders;
  for (int i = 0; i < 4; ++i) {
    // The loop's i is captured by value because it changes while the thread runs.
    senders.emplace_back([&, i] {
      replies[size_t(i)] = uploadFrom("127.0.0." + std::to_string(i + 1), board.port(),
                                      named(play(size_t(i)), "stopper"));
    });
    // Waits until this upload is counted before sending the next: the sum goes 1, 2, 3, 4. All
    // four are thus taken before SIGTERM, which the test depends on.
    ASSERT_TRUE(waitFor([&] {
      json s = state();
      return s.value("verifying", 0) + s.value("waiting", 0) == i + 1;
    })) << state().dump();
  }
  kill(board.pid(), SIGTERM);
  // The signal is handled some time after kill returns, so the change to 503 is awaited before the
  // answer is looked at closely.
  ASSERT_TRUE(waitFor(
      [&] { return httpFrom("127.0.0.9", board.port(), "GET", "/healthz").status == 503; }));
  RawReply health = httpFrom("127.0.0.9", board.port(), "GET", "/healthz");
  EXPECT_EQ(json::parse(health.body).value("status", ""), "stopping") << health.body;
  EXPECT_TRUE(health.hasHeader("Retry-After"));
  // Uses a play that is not among the four, so that storing it by mistake would raise the final
  // count to 5.
  RawReply late = uploadFrom("127.0.0.9", board.port(), play(4));
  EXPECT_EQ(late.status, 503);
  EXPECT_EQ(json::parse(late.body).value("error", ""), "stopping") << late.body;
  EXPECT_TRUE(late.hasHeader("Retry-After"));
  EXPECT_TRUE(board.running()) << "the board stopped before answering the uploads it took";

  kill(workers[0], SIGCONT);
  // The senders return only when they are answered, which needs the worker to run again, so the
  // joins must come after SIGCONT.
  for (auto& t : senders) t.join();
  for (const RawReply& r : replies) EXPECT_EQ(r.status, 201) << r.body;
  ASSERT_TRUE(waitFor([&] { return !board.running(); }));
  EXPECT_EQ(board.stop(), 0);
  // The four set aside, and perhaps the last look at /healthz, still closing.
  std::smatch m;
  const std::string stopping = lineWith(board.log(), {"msg=stopping "});
  ASSERT_TRUE(std::regex_search(stopping, m, std::regex(" in_flight=([0-9]+) "))) << board.log();
  EXPECT_GE(std::stoi(m[1]), 4) << stopping;
  auto store = board::openStore(url_);
  // Read from the database after the board has exited: the four uploads answered with 201 are
  // stored, and the late one is not.
  EXPECT_EQ(store->count(), 4);
}

TEST_F(BoardOpsTest, AStopOutOfTimeTellsTheUploadsLeftToComeBack) {
  BoardProcess board(*db_, url_,
                     {"--rate", "0", "--workers", "1", "--queue", "8", "--stop-timeout", "1"});
  const std::vector<pid_t> workers = childrenOf(board.pid());
  ASSERT_EQ(workers.size(), 1u);
  kill(workers[0], SIGSTOP);  // never let go: the stop runs out of time
  std::vector<RawReply> replies(2);
  std::vector<std::thread> senders;
  for (int i = 0; i < 2; ++i) {
    senders.emplace_back(
        [&, i] { replies[size_t(i)] = uploadFrom("127.0.0.1", board.port(), play(size_t(i))); });
  }
  // This form of parse returns a discarded value instead of throwing on a body that is not JSON.
  // Such an answer fails is_object, and the wait tries again.
  ASSERT_TRUE(waitFor([&] {
    json s = json::parse(get(board.port(), "/healthz"), nullptr, false);
    return s.is_object() && s.value("verifying", 0) + s.value("waiting", 0) == 2;
  }));
  kill(board.pid(), SIGTERM);
  // The threads end although the worker is still held, because the board answers them itself once
  // the timeout is reached.
  for (auto& t : senders) t.join();
  for (const RawReply& r : replies) {
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_EQ(json::parse(r.body).value("error", ""), "stopping") << r.body;
    EXPECT_TRUE(r.hasHeader("Retry-After"));
  }
  ASSERT_TRUE(waitFor([&] { return !board.running(); }));
  // Running out of time still counts as a regular stop, so the exit status is 0.
  EXPECT_EQ(board.stop(), 0);
  // Two were left, one with the worker and one in the queue, and both must be counted as answered.
  EXPECT_NE(lineWith(board.log(), {"msg=\"stop timeout reached\"", "answered_stopping=2"}), "")
      << board.log();
}

// ---- admin ---------------------------------------------------------------------

TEST_F(BoardOpsTest, AdminOnAMissingDatabaseSaysSoAndCreatesNothing) {
  const fs::path missing = db_->path() / "none.db";
  const std::string url = "sqlite:" + missing.string();
  const fs::path out = db_->path() / "out";
  // "import" is not in the list, because it may create its target: the export and import test runs
  // it into databases that do not exist yet.
  const std::vector<std::vector<std::string>> commands = {
      {"stats"},
      {"list"},
      {"hide", "1"},
      {"unhide", "1"},
      {"delete", "1"},
      {"delete-player", "x"},
      {"release-name", "x"},
      {"check"},
      {"backup", (out / "copy.db").string()},
      {"export", (out / "export").string()},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    ProcessResult r = admin(command, url);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("no board database at " + missing.string()), std::string::npos) << r.err;
    // The tails are the files SQLite can put beside a database. Any of them would show that the
    // missing file had been opened for writing.
    for (const char* tail : {"", "-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(missing.string() + tail)) << tail;
    // The folder is the target of "backup" and "export", which must fail before they create
    // anything there.
    EXPECT_FALSE(fs::exists(out));
  }
  // Without --db, in a folder with no board.db: the same.
  ProcessResult r = runCaptured({NEROKA_BOARD, "admin", "--config", "", "stats"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no board database at board.db"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists("board.db"));
  if (onPostgres()) {
    // A PostgreSQL database without a board is left without one.
    r = admin({"stats"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds no board"), std::string::npos) << r.err;
    pqxx::connection c(url_);
    pqxx::work w(c);
    // to_regclass gives NULL for a table that does not exist, where a plain SELECT from it would
    // be an error.
    EXPECT_TRUE(w.exec("SELECT to_regclass('board_schema') IS NULL")[0][0].as<bool>());
  }
}

TEST_F(BoardOpsTest, BackupWhileUploadingHoldsEveryPlayStoredBeforeIt) {
  BoardProcess board(*db_, url_, {"--rate", "0"});
  for (size_t i = 0; i < 3; ++i)
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), play(i)).status, 201);
  const fs::path copy = db_->path() / "copy.db";
  // On PostgreSQL the command declines, names pg_dump and leaves no file, and the rest of the test
  // is about SQLite.
  if (onPostgres()) {
    ProcessResult r = admin({"backup", copy.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("pg_dump"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(copy));
    return;
  }
  // More plays arrive while the copy is made.
  std::thread more([&] {
    for (size_t i = 3; i < 5; ++i) uploadFrom("127.0.0.2", board.port(), play(i));
  });
  ProcessResult r = admin({"backup", copy.string()});
  // Joined before the ASSERT, since a failed ASSERT returns at once and destroying a thread that
  // is not joined ends the whole process.
  more.join();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("backed up "), std::string::npos) << r.out;
  // One file, whole on its own: moved elsewhere without anything beside it.
  const fs::path moved = db_->path() / "restored.db";
  fs::copy_file(copy, moved);
  for (const char* tail : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(copy.string() + tail));
  // Reading it changes nothing, and leaves nothing beside it.
  const std::vector<uint8_t> bytes = readFile(moved);
  ProcessResult check = admin({"check"}, "sqlite:" + moved.string());
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_EQ(admin({"stats"}, "sqlite:" + moved.string()).status, 0);
  EXPECT_EQ(readFile(moved), bytes);
  for (const char* tail : {"-wal", "-shm"}) EXPECT_FALSE(fs::exists(moved.string() + tail));
  auto restored = board::openStore("sqlite:" + moved.string());
  // The last two uploads race with the copy, so 3, 4 or 5 plays are all right. The number the
  // command printed must be the one the copy holds.
  const int64_t held = restored->count();
  EXPECT_GE(held, 3);
  EXPECT_LE(held, 5);
  EXPECT_NE(r.out.find("backed up " + std::to_string(held) + " plays"), std::string::npos) << r.out;
  // Restored: a board on the copy serves what it holds.
  restored.reset();
  BoardProcess again(*db_, "sqlite:" + moved.string(), {"--rate", "0"});
  EXPECT_EQ(json::parse(get(again.port(), "/healthz")).value("replays", -1), held);
}

TEST_F(BoardOpsTest, CheckFindsDamageAndReRunsEveryReplay) {
  {
    // The inner scope ends the board, so the checks and the edits below work on a database that no
    // board has open.
    BoardProcess board(*db_, url_, {"--rate", "0"});
    for (size_t i = 0; i < 2; ++i)
      ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), play(i)).status, 201);
  }
  ProcessResult r = admin({"check", "--replays", "--workers", "2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("checked 2 plays, every replay re-run: no problem found"), std::string::npos)
      << r.out;
  // The database was fresh, so the two uploads have ids 1 and 2. Each row gets damage of its own
  // kind: a score that differs from the file's, and a hash that does not belong to the file.
  execSql(url_, "UPDATE plays SET score = score + 1 WHERE id = 1");
  execSql(url_, "UPDATE plays SET file_hash = 'x' WHERE id = 2");
  r = admin({"check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("play 1: the file claims"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("play 2: the file is not the one stored"), std::string::npos) << r.out;
  // Both kinds are found by comparing the row with its file. Without "--replays" nothing is
  // re-run, so the output must not speak of it.
  EXPECT_EQ(r.out.find("re-run"), std::string::npos) << r.out;
  r = admin({"check", "--replays"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("play 1: the re-run scores"), std::string::npos) << r.out;
}

TEST_F(BoardOpsTest, ExportAndImportMoveEveryPlayWithItsIdAndOwner) {
  const plat::PlayerKey alice = newPlayerKey(), bob = newPlayerKey();
  {
    BoardProcess board(*db_, url_, {"--rate", "0"});
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(0), "alice"), alice).status, 201);
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(1), "bob"), bob).status, 201);
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(2), "alice"), alice).status, 201);
  }
  // Makes one play differ in its hidden flag, so that losing the flag on the way would show in the
  // comparison.
  ASSERT_EQ(admin({"hide", "2"}).status, 0);
  // Everything a board holds of its plays and names, to compare two boards.
  auto contents = [](const std::string& url) {
    auto store = board::openStore(url);
    std::string all;
    // The line holds the time received, the owner's key and the file's bytes, so an import that
    // put in its own time or rewrote the file would not compare equal.
    store->forEachPlay([&](const board::StoredPlay& p) {
      all += std::to_string(p.entry.id) + " " + p.entry.name + " " + std::to_string(p.entry.score) +
             " " + std::to_string(p.entry.frames) + " " + p.entry.playedAt + " " +
             p.entry.receivedAt + " " + (p.entry.hidden ? "h" : "v") + " " + p.ownerKey + " " +
             p.playKey + " " + p.fileHash + " " + text(p.file) + "\n";
    });
    for (const board::NameClaim& c : store->names())
      all += c.name + " " + c.ownerKey + " " + c.claimedAt + "\n";
    return all;
  };
  const std::string before = contents(url_);

  const fs::path dir = db_->path() / "export";
  ProcessResult r = admin({"export", dir.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "index.json"));
  EXPECT_EQ(readFile(dir / "plays" / "1.nrp"),
            *board::openStore(url_)->replayFile(1));  // the stored file, as it is
  const std::string fromFolder = "sqlite:" + (db_->path() / "from-folder.db").string();
  r = admin({"import", dir.string()}, fromFolder);
  ASSERT_EQ(r.status, 0) << r.err;
  // Three plays but two names, since alice owns two of the plays under one name.
  EXPECT_NE(r.out.find("imported 3 plays and 2 owned names"), std::string::npos) << r.out;
  EXPECT_EQ(contents(fromFolder), before);
  // Into a board that holds plays: refused, nothing changed.
  r = admin({"import", dir.string()}, fromFolder);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("import goes into an empty board"), std::string::npos) << r.err;
  EXPECT_EQ(contents(fromFolder), before);

  // One command each way, database to database (SQLite to PostgreSQL and
  // back when there is one).
  std::string there = "sqlite:" + (db_->path() / "moved.db").string();
  if (onPostgres()) {
    // The test's PostgreSQL database was the source and now becomes the target, so it is emptied
    // first. The plays come from the SQLite copy made above, which was found equal to the
    // original.
    emptyPostgres();
    there = url_;
    r = admin({"import", fromFolder}, there);
  } else {
    r = admin({"import", url_}, there);
  }
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents(there), before);
  // Each step is compared with the same contents taken at the start, so differences cannot build
  // up unseen over several moves.
  const std::string back = "sqlite:" + (db_->path() / "back.db").string();
  r = admin({"import", there}, back);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(contents(back), before);

  // The moved board goes on from the highest id, and the names are still owned.
  BoardProcess moved(*db_, there, {"--rate", "0"});
  // The highest id moved is 3, so the next must be 4. Bob may go on using his name, while his key
  // under alice's name gets 403.
  RawReply next = uploadFrom("127.0.0.1", moved.port(), named(play(3), "bob"), bob);
  ASSERT_EQ(next.status, 201) << next.body;
  EXPECT_EQ(json::parse(next.body)["id"], 4);
  EXPECT_EQ(uploadFrom("127.0.0.1", moved.port(), named(play(4), "alice"), bob).status, 403);
}

TEST_F(BoardOpsTest, DeleteForPrivacyRemovesPlaysAndFreesTheName) {
  const plat::PlayerKey alice = newPlayerKey(), bob = newPlayerKey(), later = newPlayerKey();
  // Kept because its bytes are searched for in the database file after the deletion.
  const std::vector<uint8_t> alicesFirst = named(play(0), "alice");
  int64_t bobsId = 0;
  {
    BoardProcess board(*db_, url_, {"--rate", "0"});
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), alicesFirst, alice).status, 201);
    ASSERT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(1), "alice"), alice).status, 201);
    RawReply b = uploadFrom("127.0.0.1", board.port(), named(play(2), "bob"), bob);
    ASSERT_EQ(b.status, 201);
    bobsId = json::parse(b.body)["id"];
    // While the board runs: gone from the ranking within a second.
    ProcessResult r = admin({"delete", std::to_string(bobsId)});
    EXPECT_EQ(r.status, 0) << r.err;
    // Alice's two plays make one entry in the ranking, so the total is 1 once bob's play is gone.
    // The deletion comes from another process, so the board needs a moment to notice it.
    ASSERT_TRUE(waitFor(
        [&] { return json::parse(get(board.port(), "/api/ranking")).value("total", -1) == 1; }));
    int status = 0;
    get(board.port(), "/api/replays/" + std::to_string(bobsId), &status);
    EXPECT_EQ(status, 404);
    // Deleting the same id again is an error with status 1, which tells the operator that nothing
    // was removed.
    r = admin({"delete", std::to_string(bobsId)});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no play"), std::string::npos) << r.err;
  }
  ProcessResult r = admin({"delete-player", "alice"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("deleted 2 plays of alice and released the name"), std::string::npos)
      << r.out;
  // By default SQLite only marks the space of deleted rows as free and leaves the bytes there, so
  // the raw file is searched instead of asking the database.
  if (!onPostgres()) {
    // Not left in the file's free pages or its log either.
    replay::Record rec;
    std::string why;
    ASSERT_TRUE(replay::readReplay(alicesFirst, rec, why));
    // What is stored is the canonical form of the play, not the bytes as uploaded, so that form
    // has to be searched for.
    const std::string stored = text(board::canonicalPlay(rec).file);
    // SQLite spreads a large value over several pages, so the whole file would not be found in one
    // run of bytes. 64 bytes from the middle are enough: in a file of 1000 they are bytes 500 to
    // 563.
    const std::string piece = stored.substr(stored.size() / 2, 64);
    for (const char* tail : {"", "-wal"}) {
      const fs::path f = url_.substr(7) + tail;
      // The "-wal" file may already be gone once the last connection is closed.
      if (fs::exists(f)) {
        EXPECT_EQ(text(readFile(f)).find(piece), std::string::npos) << f;
      }
    }
  }
  BoardProcess board(*db_, url_, {"--rate", "0"});
  int status = 0;
  get(board.port(), "/api/players/alice", &status);
  EXPECT_EQ(status, 404);
  // A third key takes the name. Had it still belonged to alice's key, the answer would be 403.
  EXPECT_EQ(uploadFrom("127.0.0.1", board.port(), named(play(3), "alice"), later).status, 201);
}

}  // namespace
}  // namespace board_test
