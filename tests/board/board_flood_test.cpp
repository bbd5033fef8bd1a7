// Floods that keep within every per-address limit, and a board that is not
// well: idle sockets from many addresses, reads while a write waits for the
// database, another process's changes, a player's listing, a full disk and
// dead verify workers. Every wait is bounded and polled.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/leaderboard.h"
#include "board/store.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

int idleConnection(const std::string& from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from.c_str(), &local.sin_addr);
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

json health(int port) {
  const RawReply r = httpFrom("127.0.0.1", port, "GET", "/healthz");
  if (r.status != 200 && r.status != 503) return json();
  json j = json::parse(r.body, nullptr, false);
  if (j.is_discarded()) return json();
  j["http"] = r.status;
  return j;
}

// More idle sockets than the board takes in all, each address within its
// own cap: a newcomer is still answered, at once, not when they time out.
TEST(BoardFloods, IdleSocketsOfManyAddressesLockNobodyOut) {
  Scratch scratch;
  BoardProcess board(
      scratch, "sqlite:" + (scratch.path() / "idle.db").string(),
      {"--max-connections", "64", "--connections-per-address", "16", "--timeout", "3600"});
  std::vector<int> idle;
  for (int a = 0; a < 5; ++a) {
    for (int i = 0; i < 16; ++i)
      idle.push_back(idleConnection("127.0.0." + std::to_string(20 + a), board.port()));
  }
  for (int n = 0; n < 3; ++n) {
    const RawReply r = httpFrom("127.0.0.9", board.port(), "GET", "/healthz", {}, {}, 60);
    EXPECT_EQ(r.status, 200) << "a newcomer waited for idle sockets to time out";
  }
  EXPECT_NE(board.log().find("closed idle to let another address in"), std::string::npos);
  for (int fd : idle) {
    if (fd >= 0) close(fd);
  }
}

// An upload whose write waits for the database (another process holds its
// write lock) keeps no read waiting: players, the ranking, every play.
TEST(BoardFloods, ReadsNeverWaitForAWrite) {
  if (onPostgres()) GTEST_SKIP() << "the write lock held here is SQLite's";
  Scratch scratch;
  const std::string file = (scratch.path() / "w.db").string();
  BoardProcess board(scratch, "sqlite:" + file, {"--rate", "0"});
  ASSERT_EQ(uploadFrom("127.0.0.1", board.port(),
                       named(recordReplay(scratch, playScript(1), "a"), "alice"))
                .status,
            201);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::vector<uint8_t> next = named(recordReplay(scratch, playScript(2), "b"), "alice");
  std::thread uploader([&] { uploadFrom("127.0.0.2", board.port(), next); });
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("storing", 0) == 1; }))
      << health(board.port()).dump();
  for (const char* path : {"/api/players/alice", "/api/ranking?all=1", "/api/ranking", "/"})
    EXPECT_EQ(httpFrom("127.0.0.3", board.port(), "GET", path, {}, {}, 60).status, 200) << path;
  EXPECT_EQ(health(board.port()).value("storing", 0), 1) << "the write went through meanwhile";
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  uploader.join();
}

board::NewPlay fakePlay(const std::string& tag, const std::string& name, int32_t score,
                        const std::vector<uint8_t>& file) {
  board::NewPlay p;
  p.playKey = "play " + tag;
  p.fileHash = tag;
  p.name = name;
  p.ownerKey = std::string(64, 'a');
  p.score = score;
  p.frames = 3600;
  p.playedAt = p.receivedAt = "2026-12-14T00:00:00Z";
  p.file = file;
  return p;
}

// A store that counts what the ranking asks of it.
class CountingStore final : public board::Store {
 public:
  explicit CountingStore(board::Store& s) : s_(s) {}
  int everything = 0, files = 0;
  board::InsertResult insertPlay(const board::NewPlay& p, const board::CopyJudge& j) override {
    return s_.insertPlay(p, j);
  }
  int64_t insertKnown(const board::NewPlay& p) override { return s_.insertKnown(p); }
  std::optional<int64_t> findPlay(const std::string& k) override { return s_.findPlay(k); }
  std::optional<std::string> nameOwner(const std::string& n) override { return s_.nameOwner(n); }
  std::optional<board::Entry> entry(int64_t id) override { return s_.entry(id); }
  std::vector<board::Entry> ranking(int64_t l, int64_t o) override { return s_.ranking(l, o); }
  std::vector<board::Entry> bestPerPlayer() override {
    ++everything;
    return s_.bestPerPlayer();
  }
  std::optional<board::Entry> bestOf(const std::string& n) override { return s_.bestOf(n); }
  std::vector<board::Entry> playerPlays(const std::string& n) override { return s_.playerPlays(n); }
  std::optional<std::vector<uint8_t>> replayFile(int64_t id) override {
    ++files;
    return s_.replayFile(id);
  }
  std::vector<board::CopyCandidate> copyCandidates(std::span<const int64_t> m, int l) override {
    return s_.copyCandidates(m, l);
  }
  int64_t count() override { return s_.count(); }
  int64_t changeMark() override { return s_.changeMark(); }
  std::vector<board::Change> changesSince(int64_t seq, int64_t limit, int64_t& oldest) override {
    return s_.changesSince(seq, limit, oldest);
  }
  int64_t latestChange() override { return s_.latestChange(); }
  std::string copySecret() override { return s_.copySecret(); }
  void probeWrite() override { s_.probeWrite(); }
  std::vector<board::Entry> latest(int64_t l) override { return s_.latest(l); }
  bool setHidden(int64_t id, bool h) override { return s_.setHidden(id, h); }
  bool releaseName(const std::string& n) override { return s_.releaseName(n); }
  board::StoreStats stats() override { return s_.stats(); }
  int schemaVersion() override { return s_.schemaVersion(); }
  void forEachPlay(const std::function<void(const board::StoredPlay&)>& visit) override {
    s_.forEachPlay(visit);
  }
  std::vector<board::NameClaim> names() override { return s_.names(); }
  void importAll(const std::function<void(const PlaySink&)>& produce,
                 const std::vector<board::NameClaim>& claims) override {
    s_.importAll(produce, claims);
  }
  bool deletePlay(int64_t id) override { return s_.deletePlay(id); }
  board::DeletedPlayer deletePlayer(const std::string& name) override {
    return s_.deletePlayer(name);
  }
  std::vector<std::string> integrityCheck() override { return s_.integrityCheck(); }
  int64_t backupTo(const std::string& path) override { return s_.backupTo(path); }

 private:
  board::Store& s_;
};

// Another process's changes reach the ranking by the players they touch:
// nothing read again in whole, no replay file read.
TEST(BoardFloods, AnotherProcesssChangesReloadOnlyWhatChanged) {
  Scratch scratch;
  const std::string url = testDatabase(scratch);
  if (onPostgres()) emptyPostgres();
  auto mine = board::openStore(url);
  auto theirs = board::openStore(url);
  const std::vector<uint8_t> file(100, 7);
  for (int i = 0; i < 50; ++i)
    mine->insertPlay(fakePlay("p" + std::to_string(i), "player" + std::to_string(i), i, file));
  CountingStore counting(*mine);
  board::Leaderboard ranking(counting);
  ranking.reload();
  ASSERT_EQ(ranking.players(), 50);
  const int reloads = counting.everything;
  const auto id = theirs->insertPlay(fakePlay("top", "player3", 999, file)).id;
  theirs->setHidden(mine->bestOf("player7")->id, true);
  ranking.reloadIfChanged();
  EXPECT_EQ(ranking.placeOf("player3"), 1);
  EXPECT_EQ(ranking.placeOf("player7"), 0);
  EXPECT_EQ(ranking.players(), 49);
  EXPECT_EQ(ranking.plays(), 50);
  theirs->setHidden(id, true);
  ranking.reloadIfChanged();
  EXPECT_EQ(ranking.placeOf("player3"), 46);  // back to its 3, behind 4 ... 49 but 7
  EXPECT_EQ(counting.everything, reloads) << "the whole ranking was read again";
  EXPECT_EQ(counting.files, 0) << "a replay file was read";
}

// A player's listing is the best plays, at most a hundred: the work of one
// request does not grow with the plays stored.
TEST(BoardFloods, APlayersListingIsBounded) {
  Scratch scratch;
  const std::string url = testDatabase(scratch);
  if (onPostgres()) emptyPostgres();
  auto store = board::openStore(url);
  const std::vector<uint8_t> file(100, 7);
  for (int i = 0; i < 150; ++i) store->insertPlay(fakePlay(std::to_string(i), "many", i, file));
  const std::vector<board::Entry> plays = store->playerPlays("many");
  ASSERT_EQ(plays.size(), 100u);
  EXPECT_EQ(plays.front().score, 149);
  EXPECT_EQ(plays.back().score, 50);
}

// /healthz says what keeps the board from taking plays, and ok again once
// it passes: the disk full (a small file system of the test's own, filled
// and emptied again), and no verify worker alive (killed, and the program
// file gone so none can start until it is back).
TEST(BoardHealth, AFullDiskIsReportedUntilThereIsRoomAgain) {
  if (onPostgres()) GTEST_SKIP() << "the disk filled here is the SQLite file's";
  Scratch scratch;
  const fs::path small = scratch.path() / "small";
  fs::create_directories(small);
  // A mount namespace of the board's own with a 4 MiB file system there.
  BoardProcess board(scratch, "sqlite:" + (small / "board.db").string(), {}, true, NEROKA_BOARD,
                     {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                      "mount -t tmpfs -o size=4m none \"$0\" && exec \"$@\"", small.string()});
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("status", "") == "ok"; }));
  const fs::path filler =
      fs::path("/proc") / std::to_string(board.pid()) / "root" / small.relative_path() / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(64 * 1024, 'x');
    while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
    }
  }
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("http", 0) == 503; }))
      << health(board.port()).dump();
  json h = health(board.port());
  EXPECT_EQ(h["status"], "degraded");
  EXPECT_NE(h.value("reason", "").find("disk is full"), std::string::npos) << h.dump();
  fs::remove(filler);
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("http", 0) == 200; }))
      << health(board.port()).dump();
}

TEST(BoardHealth, NoLiveVerifierIsReportedAndTheNextUploadStillGoesIn) {
  Scratch scratch;
  if (onPostgres()) emptyPostgres();
  const fs::path program = scratch.path() / "neroka-board";
  fs::copy_file(NEROKA_BOARD, program);
  BoardProcess board(scratch, testDatabase(scratch), {"--workers", "2", "--rate", "0"}, true,
                     program.string());
  const auto killWorkers = [&] {
    for (pid_t w : childrenOf(board.pid())) kill(w, SIGKILL);
  };
  // Dead, and none can start while the program file is gone.
  fs::remove(program);
  killWorkers();
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("http", 0) == 503; }))
      << health(board.port()).dump();
  EXPECT_NE(health(board.port()).value("reason", "").find("no verify worker is alive"),
            std::string::npos)
      << health(board.port()).dump();
  fs::copy_file(NEROKA_BOARD, program);
  ASSERT_TRUE(waitFor([&] { return health(board.port()).value("http", 0) == 200; }))
      << health(board.port()).dump();
  // Killed again just before an upload (as it may be while the file is on
  // its way): it is verified all the same.
  const std::vector<uint8_t> file = named(recordReplay(scratch, playScript(3), "k"), "kim");
  killWorkers();
  const RawReply up = uploadFrom("127.0.0.1", board.port(), file);
  EXPECT_EQ(up.status, 201) << up.body;
}

}  // namespace
}  // namespace board_test
