// The game as a client of a real neroka-board on 127.0.0.1: a headless play
// (neroka-sim --boot) is sent to the board after it ends, and a play made
// while the board is down waits in the outbox until the next start-up.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

// A whole play from the logo on: button 1 through the logo and title, the
// steered play, then idling on the ranking screen.
std::string bootScript(int seed) {
  std::string s = "# client test boot " + std::to_string(seed) + "\n";
  for (int i = 0; i < 100; ++i) s += "1\n\n";
  return s + playScript(seed) + "600*\n";
}

constexpr int kBootFrames = 9000;

struct BootResult {
  int status = -1;
  int32_t score = -1;
};

BootResult boot(const Scratch& scratch, const fs::path& sysdata, const std::string& script,
                int frames, const std::string& tag) {
  const fs::path file = scratch.path() / (tag + ".txt");
  writeFile(file, std::vector<uint8_t>(script.begin(), script.end()));
  const ProcessResult r = runProcess({NEROKA_SIM, "--boot", file.string(), "--frames",
                                      std::to_string(frames), "--sysdata", sysdata.string()});
  BootResult b;
  b.status = r.status;
  std::smatch m;
  if (std::regex_search(r.out, m, std::regex(R"("score":(-?\d+))"))) b.score = std::stoi(m[1]);
  return b;
}

void pointGameAt(const fs::path& sysdata, int port) {
  const ProcessResult r = runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string(),
                                      "--board=http://127.0.0.1:" + std::to_string(port)});
  ASSERT_EQ(r.status, 0) << r.out;
}

json ranking(int port, const char* query = "limit=100") {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60, 0);
  auto res = c.Get((std::string("/api/ranking?") + query).c_str());
  if (!res || res->status != 200) return json::object();
  return json::parse(res->body);
}

int countScore(const json& r, int32_t score) {
  int n = 0;
  if (!r.contains("entries")) return -1;
  for (const json& e : r["entries"]) n += e.value("score", -1) == score ? 1 : 0;
  return n;
}

size_t outboxFiles(const fs::path& sysdata) {
  const fs::path outbox = sysdata / "outbox";
  if (!fs::exists(outbox)) return 0;
  return size_t(std::distance(fs::directory_iterator(outbox), fs::directory_iterator()));
}

// How many uploads the board has answered with `status`, by its log.
int uploadsAnswered(const BoardProcess& board, int status) {
  const std::string log = board.log();
  const std::string line = " method=POST path=/api/replays status=" + std::to_string(status) + " ";
  int n = 0;
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
  return n;
}

// Starts the game for a moment until its outbox is empty. Quitting waits
// only a moment for an upload in flight, so on a slow machine a play can
// take a few start-ups to go, and reach the board more than once.
bool startUpsUntilSent(const Scratch& scratch, const fs::path& sysdata) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  for (int i = 0; outboxFiles(sysdata) != 0; ++i) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (boot(scratch, sysdata, "30*\n", 30, "again " + std::to_string(i)).status != 0) return false;
  }
  return true;
}

// Every play the board keeps, each player's best and the rest.
int playsStored(int port) {
  const json all = ranking(port, "all=1&limit=100");
  return all.contains("entries") ? int(all["entries"].size()) : -1;
}

// A play ends: its replay goes to the board; with the board down it waits in
// the outbox and goes when a start-up finds the board back. However long an
// upload takes, each play is stored once.
TEST(BoardClient, EachPlayIsStoredOnceAndQueuedOnesGoWhenTheBoardIsBack) {
  const Scratch scratch;
  const fs::path sysdata = scratch.path() / "sysdata";
  const std::string db = testDatabase(scratch);
  {
    BoardProcess board(scratch, db);
    pointGameAt(sysdata, board.port());
    const BootResult first = boot(scratch, sysdata, bootScript(1), kBootFrames, "first");
    ASSERT_EQ(first.status, 0);
    ASSERT_TRUE(startUpsUntilSent(scratch, sysdata)) << board.log();
    ASSERT_TRUE(waitFor([&] { return uploadsAnswered(board, 201) == 1; })) << board.log();
    EXPECT_EQ(playsStored(board.port()), 1);
    // The upload was signed with a key made for it: the player's alone,
    // and its secret never reached the board.
    struct stat st {};
    ASSERT_EQ(stat((sysdata / "player.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<uint8_t> keyFile = readFile(sysdata / "player.key");
    const std::string secret(keyFile.end() - 65, keyFile.end() - 1);
    EXPECT_EQ(board.log().find(secret), std::string::npos);
    board.stop();
  }

  // The board is down: the play waits in the outbox.
  ASSERT_EQ(boot(scratch, sysdata, bootScript(2), kBootFrames, "second").status, 0);
  ASSERT_EQ(outboxFiles(sysdata), 1u);
  const fs::path queued = fs::directory_iterator(sysdata / "outbox")->path();
  EXPECT_EQ(readFile(queued), readFile(sysdata / "replays" / "last.nrp"));

  // The board back (on a new port), the game started again for a moment.
  BoardProcess board(scratch, db);
  pointGameAt(sysdata, board.port());
  ASSERT_TRUE(startUpsUntilSent(scratch, sysdata)) << board.log();
  ASSERT_TRUE(waitFor([&] { return uploadsAnswered(board, 201) == 1; })) << board.log();
  EXPECT_EQ(playsStored(board.port()), 2);
  // A further start-up has nothing to send and the board stores nothing more.
  ASSERT_EQ(boot(scratch, sysdata, "30*\n", 30, "once more").status, 0);
  EXPECT_EQ(outboxFiles(sysdata), 0u);
  EXPECT_EQ(uploadsAnswered(board, 201), 1) << board.log();
  EXPECT_EQ(playsStored(board.port()), 2);
}

// Replays left in the outbox by an earlier run reach the ranking with the
// score the board verifies, each once; the outbox ends empty.
TEST(BoardClient, QueuedHonestReplaysReachTheRankingOnce) {
  const Scratch scratch;
  const fs::path sysdata = scratch.path() / "sysdata";
  const std::vector<uint8_t> honest = recordReplay(scratch, playScript(5), "honest");
  const SimVerdict verdict = simVerify(scratch, honest);
  ASSERT_EQ(verdict.exitCode, 0);
  BoardProcess board(scratch, testDatabase(scratch));
  pointGameAt(sysdata, board.port());
  fs::create_directories(sysdata / "outbox");
  writeFile(sysdata / "outbox" / "queued.nrp", honest);
  ASSERT_TRUE(startUpsUntilSent(scratch, sysdata)) << board.log();
  ASSERT_TRUE(waitFor([&] { return playsStored(board.port()) == 1; }));
  const json r = ranking(board.port());
  EXPECT_EQ(countScore(r, verdict.score), 1) << r.dump();
  ASSERT_EQ(boot(scratch, sysdata, "30*\n", 30, "once more").status, 0);
  EXPECT_EQ(outboxFiles(sysdata), 0u);
  EXPECT_EQ(uploadsAnswered(board, 201), 1) << board.log();
  EXPECT_EQ(playsStored(board.port()), 1);
}

// What the settings tool takes as a board's address.
TEST(BoardClient, SettingsToolAcceptsOnlyHttpAndHttpsAddresses) {
  const Scratch scratch;
  const fs::path sysdata = scratch.path() / "sysdata";
  struct Case {
    const char* url;
    int status;
  };
  const Case kCases[] = {
      {"http://127.0.0.1:8080", 0},
      {"http://board.example/neroka/", 0},
      {"http://localhost", 0},
      {"", 0},
      {"https://", 2},
      {"https://127.0.0.1", 0},
      {"https://board.example:8443/neroka", 0},
      {"ftp://127.0.0.1", 2},
      {"http://", 2},
      {"http://:80", 2},
      {"http://host:0", 2},
      {"http://host:99999", 2},
      {"http://user@host", 2},
      {"http://host/a?b=1", 2},
      {"http://host/a b", 2},
      {"127.0.0.1:8080", 2},
      {"http://host/\nboard=x", 2},
  };
  for (const Case& c : kCases) {
    const ProcessResult r = runProcess(
        {NEROKA_SETTINGS, "--sysdata=" + sysdata.string(), std::string("--board=") + c.url}, true);
    EXPECT_EQ(r.status, c.status) << c.url;
    const std::vector<uint8_t> text = fs::exists(sysdata / "options.txt")
                                          ? readFile(sysdata / "options.txt")
                                          : std::vector<uint8_t>();
    const std::string options(text.begin(), text.end());
    if (c.status == 0) {
      EXPECT_EQ(options, c.url[0] == '\0' ? "" : "board=" + std::string(c.url) + "\n") << c.url;
      const ProcessResult shown = runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string()});
      EXPECT_NE(shown.out.find(c.url[0] == '\0' ? "board: off" : c.url), std::string::npos)
          << shown.out;
    } else {
      EXPECT_EQ(options.find(c.url), std::string::npos) << c.url;
    }
  }
}

// Both ends of a command's output, standard error after standard output.
ProcessResult runWithErrors(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& a : argv) command += "'" + a + "' ";
  return runProcess({"/bin/sh", "-c", command + "2>&1"});
}

// --name= with a board set asks it once whether the name is another
// player's; without an answer the name is set all the same.
TEST(BoardClient, SettingsNameAsksTheBoardWhoOwnsIt) {
  const Scratch scratch;
  const fs::path mine = scratch.path() / "mine", theirs = scratch.path() / "theirs";
  auto board = std::make_unique<BoardProcess>(scratch, testDatabase(scratch),
                                              std::vector<std::string>{"--rate", "0"});
  pointGameAt(mine, board->port());
  pointGameAt(theirs, board->port());
  plat::PlayerKey theirKey;
  ASSERT_TRUE(plat::loadOrCreatePlayerKey((theirs / "player.key").c_str(), theirKey));
  httplib::Client c("127.0.0.1", board->port());
  c.set_read_timeout(120, 0);
  UploadReply up =
      upload(c, named(recordReplay(scratch, playScript(7), "alice"), "alice"), theirKey);
  ASSERT_EQ(up.status, 201) << up.body;

  auto nameIn = [](const fs::path& sysdata) {
    if (!fs::exists(sysdata / "options.txt")) return std::string();
    const std::vector<uint8_t> t = readFile(sysdata / "options.txt");
    const std::string text(t.begin(), t.end());
    const size_t at = text.find("name=");
    return at == std::string::npos ? std::string()
                                   : text.substr(at + 5, text.find('\n', at) - at - 5);
  };
  struct Case {
    const fs::path* sysdata;
    const char* name;
    int status;
    const char* says;  // in the tool's output
  };
  const Case cases[] = {
      {&mine, "alice", 1, "is taken on the board"},
      {&mine, "bob", 0, "name=bob"},
      {&theirs, "alice", 0, "name=alice"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const ProcessResult r = runWithErrors(
        {NEROKA_SETTINGS, "--sysdata=" + k.sysdata->string(), std::string("--name=") + k.name});
    EXPECT_EQ(r.status, k.status) << r.out;
    EXPECT_NE(r.out.find(k.says), std::string::npos) << r.out;
  }
  EXPECT_EQ(nameIn(mine), "bob") << "a taken name was written";
  EXPECT_EQ(nameIn(theirs), "alice");

  // The board gone: the tool says so and sets the name.
  board.reset();
  const ProcessResult r =
      runWithErrors({NEROKA_SETTINGS, "--sysdata=" + mine.string(), "--name=carol"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("did not answer"), std::string::npos) << r.out;
  EXPECT_EQ(nameIn(mine), "carol");
}

// The key file: made once with mode 0600, read back the same, never
// replaced when it is not a key, and its signatures verify.
TEST(PlayerKey, MadeOncePrivateAndStable) {
  const Scratch scratch;
  const fs::path file = scratch.path() / "player.key";
  plat::PlayerKey a, b, c;
  ASSERT_TRUE(plat::loadOrCreatePlayerKey(file.c_str(), a));
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(plat::loadOrCreatePlayerKey(file.c_str(), b));
  EXPECT_EQ(a.publicKey, b.publicKey);
  EXPECT_EQ(a.secret, b.secret);
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    EXPECT_EQ(entry.path(), file) << "a temporary was left behind";

  const std::vector<uint8_t> message = {1, 2, 3};
  std::array<char, plat::kSignatureHex + 1> hex{};
  plat::signUpload(a, message, hex);
  std::array<uint8_t, 64> signature{};
  ASSERT_EQ(sodium_hex2bin(signature.data(), 64, hex.data(), 128, nullptr, nullptr, nullptr), 0);
  const auto signedMessage = plat::uploadMessage(message);
  EXPECT_EQ(crypto_sign_verify_detached(signature.data(), signedMessage.data(),
                                        signedMessage.size(), a.publicKey.data()),
            0);
  const std::vector<uint8_t> other = {1, 2, 4};
  const auto otherMessage = plat::uploadMessage(other);
  EXPECT_NE(crypto_sign_verify_detached(signature.data(), otherMessage.data(), otherMessage.size(),
                                        a.publicKey.data()),
            0);

  // Not a key: left as it is, and no key from it.
  const fs::path junk = scratch.path() / "junk.key";
  writeFile(junk, {'n', 'o', 'p', 'e'});
  EXPECT_FALSE(plat::loadOrCreatePlayerKey(junk.c_str(), c));
  EXPECT_EQ(readFile(junk), (std::vector<uint8_t>{'n', 'o', 'p', 'e'}));

  // Readable by others: made private again, and used.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  ASSERT_TRUE(plat::loadOrCreatePlayerKey(file.c_str(), c));
  EXPECT_EQ(c.publicKey, a.publicKey);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A key file that cannot be used is opened as the game opens every file
// (never through a link, never waiting on a FIFO, at most a key's size),
// left as it is, and named with the reason.
TEST(PlayerKey, AnUnusableKeyIsNamedAndLeftAlone) {
  const Scratch scratch;
  const fs::path good = scratch.path() / "good.key";
  plat::PlayerKey k;
  ASSERT_TRUE(plat::loadOrCreatePlayerKey(good.c_str(), k));
  const std::vector<uint8_t> key = readFile(good);
  const struct {
    const char* what;
    void (*plant)(const fs::path& at, const fs::path& good, const std::vector<uint8_t>& key);
    const char* why;
  } cases[] = {
      {"a link to a key",
       [](const fs::path& at, const fs::path& g, const std::vector<uint8_t>&) {
         fs::create_symlink(g, at);
       },
       "is a link"},
      {"a FIFO",
       [](const fs::path& at, const fs::path&, const std::vector<uint8_t>&) {
         ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
       },
       "not a plain file"},
      {"a folder",
       [](const fs::path& at, const fs::path&, const std::vector<uint8_t>&) {
         fs::create_directory(at);
       },
       "is a folder"},
      {"empty",
       [](const fs::path& at, const fs::path&, const std::vector<uint8_t>&) { writeFile(at, {}); },
       "is empty"},
      {"cut short",
       [](const fs::path& at, const fs::path&, const std::vector<uint8_t>& key) {
         writeFile(at, std::vector<uint8_t>(key.begin(), key.end() - 10));
       },
       "cut short"},
      {"too large",
       [](const fs::path& at, const fs::path&, const std::vector<uint8_t>&) {
         writeFile(at, std::vector<uint8_t>(1 << 20, 'k'));
       },
       "larger than a key"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path at = scratch.path() / ("key" + std::to_string(++n));
    c.plant(at, good, key);
    std::atomic<bool> done{false}, loaded{true};
    plat::KeyProblem why{};
    std::thread reader([&] {
      plat::PlayerKey out;
      loaded = plat::loadOrCreatePlayerKey(at.c_str(), out, &why);
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done.load(); }, 60)) << "the key's open waits";
    reader.join();
    EXPECT_FALSE(loaded);
    EXPECT_NE(std::string(why.data()).find(c.why), std::string::npos) << why.data();
    EXPECT_TRUE(fs::exists(fs::symlink_status(at))) << "the file was removed";
  }
  EXPECT_EQ(readFile(good), key) << "the key a link points at was changed";
}

// neroka-settings names a key that cannot be used, and makes a new one only
// when told to, saying the old one's names are lost.
TEST(PlayerKey, TheSettingsToolNamesAnUnusableKeyAndMakesANewOneWhenTold) {
  const Scratch scratch;
  const fs::path sysdata = scratch.path() / "sysdata";
  fs::create_directories(sysdata);
  const fs::path key = sysdata / "player.key";
  writeFile(key, {'n', 'o', 'p', 'e'});
  const ProcessResult shown = runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string()});
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.out.find("player.key is cut short or not a player key"), std::string::npos)
      << shown.out;
  EXPECT_NE(shown.out.find("--new-key"), std::string::npos) << shown.out;
  EXPECT_EQ(readFile(key), (std::vector<uint8_t>{'n', 'o', 'p', 'e'}));

  const ProcessResult made =
      runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string(), "--new-key"});
  EXPECT_EQ(made.status, 0);
  EXPECT_NE(made.out.find("are lost"), std::string::npos) << made.out;
  EXPECT_EQ(readFile(sysdata / "player.key.old"), (std::vector<uint8_t>{'n', 'o', 'p', 'e'}));
  plat::PlayerKey k;
  EXPECT_TRUE(plat::readPlayerKey(key.c_str(), k));
  const ProcessResult after = runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string()});
  EXPECT_NE(after.out.find(std::string("player key: ") + k.publicHex.data()), std::string::npos)
      << after.out;
}

// A board behind nginx over TLS, its certificate made by the test: the game
// sends nothing to it while the certificate is not one the system trusts
// (the play waits in the outbox), and everything once it is (SSL_CERT_FILE,
// as curl reads it); the settings tool asks it about names the same way.
TEST(BoardClient, AnHttpsBoardIsUsedOnlyWithATrustedCertificate) {
  const Scratch scratch;
  const fs::path sysdata = scratch.path() / "sysdata";
  BoardProcess board(scratch, testDatabase(scratch), {"--trusted-proxy", "127.0.0.1/32"});
  ProxyProcess proxy(scratch, board.port(), true);
  ASSERT_EQ(runProcess({NEROKA_SETTINGS, "--sysdata=" + sysdata.string(), "--board=" + proxy.url()})
                .status,
            0);
  unsetenv("SSL_CERT_FILE");
  ASSERT_EQ(boot(scratch, sysdata, bootScript(3), kBootFrames, "untrusted").status, 0);
  EXPECT_EQ(board.log().find("method=POST path=/api/replays"), std::string::npos) << board.log();
  EXPECT_EQ(outboxFiles(sysdata), 1u);

  setenv("SSL_CERT_FILE", proxy.certificate().c_str(), 1);
  ASSERT_TRUE(startUpsUntilSent(scratch, sysdata));
  const std::string other = "--sysdata=" + (scratch.path() / "other").string();
  ASSERT_EQ(runProcess({NEROKA_SETTINGS, other, "--board=" + proxy.url()}).status, 0);
  const ProcessResult named = runWithErrors({NEROKA_SETTINGS, other, "--name=player1"});
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(playsStored(board.port()), 1) << board.log();
  EXPECT_NE(named.out.find("is taken on the board"), std::string::npos) << named.out;
}

}  // namespace
}  // namespace board_test
