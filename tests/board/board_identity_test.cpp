// One play, one entry, one owner: the same play re-encoded every way a file
// allows is stored once, a name belongs to the key that first used it, the
// ranking shows each player once, and two board processes on one database
// agree. On SQLite, or on the PostgreSQL the test script started.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <set>
#include <sstream>
#include <thread>

#include "board/play_key.h"
#include "board/store.h"
#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

replay::Record decode(const std::vector<uint8_t>& file) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  return r;
}

std::vector<uint8_t> rewritten(const std::vector<uint8_t>& file,
                               const std::function<void(replay::Record&)>& edit) {
  replay::Record r = decode(file);
  edit(r);
  return replay::writeReplay(r);
}

// The longest run, split in two equal runs side by side.
void splitRun(replay::Record& r) {
  auto longest = std::max_element(r.runs.begin(), r.runs.end(),
                                  [](const auto& a, const auto& b) { return a.frames < b.frames; });
  ASSERT_GE(longest->frames, 4u);
  replay::Run tail = *longest;
  tail.frames = longest->frames / 2;
  longest->frames -= tail.frames;
  r.runs.insert(longest + 1, tail);
}

// The longest run ended one frame early and that frame written as a
// one-frame group.
void runThenSingle(replay::Record& r) {
  auto longest = std::max_element(r.runs.begin(), r.runs.end(),
                                  [](const auto& a, const auto& b) { return a.frames < b.frames; });
  ASSERT_GE(longest->frames, 3u);
  replay::Run single = *longest;
  single.frames = 1;
  longest->frames -= 1;
  r.runs.insert(longest + 1, single);
}

// Every bit the first frame does not hold set in the held-before byte: the
// game never reads those.
void heldBeforeNoise(replay::Record& r) {
  r.heldBefore = uint8_t(r.heldBefore | ~r.runs.front().input);
}

class BoardIdentityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    play_ = new std::vector<uint8_t>(named(recordReplay(*scratch_, playScript(31), "a"), "alice"));
    other_ = new std::vector<uint8_t>(named(recordReplay(*scratch_, playScript(32), "b"), "alice"));
  }
  static void TearDownTestSuite() {
    delete play_;
    delete other_;
    delete scratch_;
  }
  void SetUp() override {
    db_ = std::make_unique<Scratch>();
    if (onPostgres()) emptyPostgres();
    url_ = testDatabase(*db_);
  }

  static json get(int port, const std::string& path) {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(120, 0);
    auto res = c.Get(path.c_str());
    if (!res || res->status != 200) return json();
    return json::parse(res->body);
  }

  static Scratch* scratch_;
  static std::vector<uint8_t>* play_;   // alice's first play
  static std::vector<uint8_t>* other_;  // another play, also named alice
  std::unique_ptr<Scratch> db_;
  std::string url_;
};

Scratch* BoardIdentityTest::scratch_ = nullptr;
std::vector<uint8_t>* BoardIdentityTest::play_ = nullptr;
std::vector<uint8_t>* BoardIdentityTest::other_ = nullptr;

struct Variant {
  const char* what;
  std::vector<uint8_t> file;
  const plat::PlayerKey* key;
};

// The same play every way a file can say it, some by another key.
std::vector<Variant> duplicateTable(const std::vector<uint8_t>& play, const plat::PlayerKey& owner,
                                    const plat::PlayerKey& thief) {
  auto renamed = [](const std::string& name) {
    return [name](replay::Record& r) { r.name = name; };
  };
  auto redated = [](replay::Record& r) { r.utcSeconds = 1'700'000'000; };
  return {
      {"as sent", play, &owner},
      {"renamed", rewritten(play, renamed("alias")), &owner},
      {"redated", rewritten(play, redated), &owner},
      {"dated within the clock skew",
       rewritten(play,
                 [](replay::Record& r) { r.utcSeconds = int64_t(std::time(nullptr)) + 3600; }),
       &owner},
      {"run split in two", rewritten(play, splitRun), &owner},
      {"run then a one-frame group", rewritten(play, runThenSingle), &owner},
      {"held-before byte", rewritten(play, heldBeforeNoise), &owner},
      {"stolen, signed by another key", play, &thief},
      {"stolen, renamed thief and re-signed", rewritten(play, renamed("thief")), &thief},
      {"stolen, every change at once",
       rewritten(play,
                 [&](replay::Record& r) {
                   r.name = "thief";
                   redated(r);
                   splitRun(r);
                   runThenSingle(r);
                   heldBeforeNoise(r);
                 }),
       &thief},
  };
}

TEST_F(BoardIdentityTest, EveryEncodingOfOnePlayIsOneEntry) {
  BoardProcess board(*db_, url_, {"--rate", "0"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  const plat::PlayerKey owner = newPlayerKey(), thief = newPlayerKey();
  const std::vector<Variant> table = duplicateTable(*play_, owner, thief);
  int64_t firstId = 0;
  for (const Variant& v : table) {
    SCOPED_TRACE(v.what);
    // Each variant is a file of its own that verifies on its own.
    EXPECT_EQ(simVerify(*scratch_, v.file).verdict, "ok");
    UploadReply r = upload(c, v.file, *v.key);
    json body = json::parse(r.body);
    if (firstId == 0) {
      ASSERT_EQ(r.status, 201) << r.body;
      firstId = body["id"];
    } else {
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(body["id"], firstId) << r.body;
    }
  }
  json all = get(board.port(), "/api/ranking?all=1&limit=100");
  ASSERT_EQ(all["entries"].size(), 1u) << all.dump();
  EXPECT_EQ(all["entries"][0]["name"], "alice");
  EXPECT_EQ(get(board.port(), "/api/players/thief"), json()) << "the thief has no entry";
  // The download is the canonical encoding of the first upload.
  auto file = c.Get(("/api/replays/" + std::to_string(firstId)).c_str());
  ASSERT_TRUE(file);
  auto canonical = board::canonicalPlay(decode(*play_)).file;
  EXPECT_EQ(file->body, std::string(canonical.begin(), canonical.end()));
}

TEST_F(BoardIdentityTest, KeysAreCanonicalAndTellPlaysApart) {
  const auto key = [](const std::vector<uint8_t>& f) {
    return board::canonicalPlay(decode(f)).playKey;
  };
  const plat::PlayerKey k = newPlayerKey();
  for (const Variant& v : duplicateTable(*play_, k, k))
    EXPECT_EQ(key(v.file), key(*play_)) << v.what;
  EXPECT_NE(key(*other_), key(*play_));
  // The pause button held before a first frame that holds it too is part of
  // the play: only a press pauses.
  auto held = rewritten(*play_, [](replay::Record& r) {
    r.runs.front().input |= 0x80;
    r.heldBefore = 0x80;
  });
  auto notHeld = rewritten(*play_, [](replay::Record& r) {
    r.runs.front().input |= 0x80;
    r.heldBefore = 0x00;
  });
  EXPECT_NE(key(held), key(notHeld));
  // The canonical file is a fixed point.
  auto c1 = board::canonicalPlay(decode(rewritten(*play_, splitRun))).file;
  EXPECT_EQ(board::canonicalPlay(decode(c1)).file, c1);
}

TEST_F(BoardIdentityTest, NamesBelongToTheirKeys) {
  BoardProcess board(*db_, url_, {"--rate", "0"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  const plat::PlayerKey alice = newPlayerKey(), mallory = newPlayerKey();
  UploadReply first = upload(c, *play_, alice);
  ASSERT_EQ(first.status, 201) << first.body;

  std::array<char, plat::kSignatureHex + 1> wrong{};
  plat::signUpload(alice, *play_, wrong);  // a signature over another file
  std::string flipped = wrong.data();
  flipped[0] = flipped[0] == '0' ? '1' : '0';
  struct Case {
    const char* what;
    UploadReply reply;
    int status;
    const char* error;
  };
  const Case cases[] = {
      {"another key on a taken name", upload(c, *other_, mallory), 403, "name-taken"},
      {"signature of another file",
       uploadWithHeaders(c, *other_, alice.publicHex.data(), wrong.data()), 422, "signature"},
      {"signature with a flipped bit",
       uploadWithHeaders(c, *play_, alice.publicHex.data(), flipped), 422, "signature"},
      {"no signature", uploadWithHeaders(c, *other_, alice.publicHex.data(), ""), 422, "signature"},
      {"no key", uploadWithHeaders(c, *other_, "", wrong.data()), 422, "signature"},
      {"key not hex", uploadWithHeaders(c, *other_, std::string(64, 'z'), wrong.data()), 422,
       "signature"},
      {"dated two days ahead",
       upload(c,
              rewritten(*other_,
                        [](replay::Record& r) {
                          r.utcSeconds = int64_t(std::time(nullptr)) + 2 * 86400;
                        }),
              alice),
       422, "date"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.reply.status, k.status) << k.reply.body;
    EXPECT_EQ(json::parse(k.reply.body).value("error", ""), k.error) << k.reply.body;
  }
  json players = get(board.port(), "/api/players/alice");
  ASSERT_EQ(players["plays"].size(), 1u) << "a refusal stored something: " << players.dump();
  EXPECT_EQ(players["owner"], alice.publicHex.data());

  // The owner's next play under the name goes in; the ranking shows alice
  // once, with her best, and ?all=1 both plays.
  UploadReply next = upload(c, *other_, alice);
  ASSERT_EQ(next.status, 201) << next.body;
  const int32_t best = std::max(json::parse(first.body)["score"].get<int32_t>(),
                                json::parse(next.body)["score"].get<int32_t>());
  json ranking = get(board.port(), "/api/ranking");
  ASSERT_EQ(ranking["entries"].size(), 1u) << ranking.dump();
  EXPECT_EQ(ranking["entries"][0]["score"], best);
  EXPECT_EQ(ranking["total"], 1);
  EXPECT_EQ(ranking["plays"], 2);
  EXPECT_EQ(get(board.port(), "/api/ranking?all=1")["entries"].size(), 2u);
  players = get(board.port(), "/api/players/alice");
  ASSERT_EQ(players["plays"].size(), 2u);
  EXPECT_EQ(players["plays"][0]["score"], best);
  EXPECT_EQ(players["rank"], 1);
  // The receipt time is the board's, whatever the file claims.
  std::string received = ranking["entries"][0]["date"];
  EXPECT_EQ(received.substr(0, 4), replay::formatUtc(int64_t(std::time(nullptr))).substr(0, 4));
}

TEST_F(BoardIdentityTest, TwoBoardsOnOneDatabaseStoreEachPlayOnce) {
  BoardProcess one(*db_, url_, {"--rate", "0"});
  BoardProcess two(*db_, url_, {"--rate", "0"});
  const plat::PlayerKey owner = newPlayerKey(), thief = newPlayerKey();
  std::vector<Variant> table = duplicateTable(*play_, owner, thief);
  for (Variant& v : duplicateTable(*other_, owner, thief)) table.push_back(std::move(v));
  std::vector<UploadReply> replies(table.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < table.size(); ++i) {
    threads.emplace_back([&, i] {
      httplib::Client c("127.0.0.1", (i % 2 ? one : two).port());
      c.set_read_timeout(120, 0);
      // A full verify line answers 503: sent again, as the game's client would.
      for (int attempt = 0; attempt < 300; ++attempt) {
        replies[i] = upload(c, table[i].file, *table[i].key);
        if (replies[i].status != 503) break;
        sleepMs(100);
      }
    });
  }
  for (auto& t : threads) t.join();
  int created = 0;
  std::set<int64_t> ids;
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i].what);
    // A variant under alice's name by the thief's key may lose the race for
    // the name to the owner's (403) or come after the play is stored (200).
    EXPECT_TRUE(replies[i].status == 200 || replies[i].status == 201 || replies[i].status == 403)
        << replies[i].status << " " << replies[i].body;
    if (replies[i].status == 201) ++created;
    if (replies[i].status == 200 || replies[i].status == 201)
      ids.insert(json::parse(replies[i].body)["id"].get<int64_t>());
  }
  // Each play once, whichever board and whichever variant won.
  EXPECT_EQ(created, 2);
  EXPECT_EQ(ids.size(), 2u);
  for (BoardProcess* b : {&one, &two}) {
    ASSERT_TRUE(waitFor([&] {
      json all = get(b->port(), "/api/ranking?all=1");
      return all.contains("entries") && all["entries"].size() == ids.size();
    })) << get(b->port(), "/api/ranking?all=1").dump();
  }
}

// A version-1 database (plays keyed by their file's bytes) with one play
// stored three times under other names and encodings.
void makeVersion1(const std::string& url, const std::vector<std::vector<uint8_t>>& files) {
  const char* schema =
      "CREATE TABLE board_schema (version INTEGER NOT NULL);"
      "INSERT INTO board_schema (version) VALUES (1);";
  if (url.rfind("sqlite:", 0) == 0) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(url.substr(7).c_str(), &db), SQLITE_OK);
    std::string sql = std::string(schema) +
                      "CREATE TABLE replays (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " file_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
                      " score INTEGER NOT NULL, frames INTEGER NOT NULL,"
                      " played_at TEXT NOT NULL, uploaded_at TEXT NOT NULL DEFAULT"
                      " (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')), file BLOB NOT NULL);";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    for (size_t i = 0; i < files.size(); ++i) {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db,
                                   "INSERT INTO replays (file_hash, name, score, frames,"
                                   " played_at, file) VALUES (?, ?, ?, ?, 'x', ?)",
                                   -1, &st, nullptr),
                SQLITE_OK);
      std::string hash = "h" + std::to_string(i);
      std::string name = decode(files[i]).name;
      sqlite3_bind_text(st, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 3, decode(files[i]).score);
      sqlite3_bind_int64(st, 4, decode(files[i]).frames);
      sqlite3_bind_blob(st, 5, files[i].data(), int(files[i].size()), SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return;
  }
  pqxx::connection c(url);
  pqxx::work w(c);
  w.exec(std::string(schema) +
         "CREATE TABLE replays (id BIGSERIAL PRIMARY KEY, file_hash TEXT NOT NULL UNIQUE,"
         " name TEXT NOT NULL, score INTEGER NOT NULL, frames BIGINT NOT NULL,"
         " played_at TEXT NOT NULL, uploaded_at TIMESTAMPTZ NOT NULL DEFAULT now(),"
         " file BYTEA NOT NULL);");
  for (size_t i = 0; i < files.size(); ++i) {
    pqxx::binarystring b(files[i].data(), files[i].size());
    w.exec_params(
        "INSERT INTO replays (file_hash, name, score, frames, played_at, file)"
        " VALUES ($1, $2, $3, $4, 'x', $5)",
        "h" + std::to_string(i), decode(files[i]).name, decode(files[i]).score,
        int64_t(decode(files[i]).frames), b);
  }
  w.commit();
}

TEST_F(BoardIdentityTest, MigrationKeysOldRowsAndFoldsDuplicatesIntoTheEarliest) {
  const std::vector<std::vector<uint8_t>> files = {
      *play_, rewritten(*play_, [](replay::Record& r) { r.name = "bob"; }),
      rewritten(*play_, splitRun), *other_, rewritten(*play_, heldBeforeNoise)};
  makeVersion1(url_, files);
  auto store = board::openStore(url_);
  EXPECT_EQ(store->schemaVersion(), board::kSchemaVersion);
  auto rows = store->ranking(100, 0);
  ASSERT_EQ(rows.size(), 2u);
  std::set<int64_t> ids;
  for (const auto& e : rows) ids.insert(e.id);
  EXPECT_EQ(ids, (std::set<int64_t>{1, 4}));  // the earliest of the play, and the other
  auto file = store->replayFile(1);
  ASSERT_TRUE(file);
  EXPECT_EQ(*file, board::canonicalPlay(decode(*play_)).file);
  EXPECT_EQ(store->findPlay(board::canonicalPlay(decode(files[2])).playKey), 1);
  // A board on the migrated database knows the old play under any name.
  store.reset();
  BoardProcess board(*db_, url_, {"--rate", "0"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  UploadReply again = upload(c, files[1], newPlayerKey());
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(json::parse(again.body)["id"], 1);
}

// A name belongs to its key as people read it: another key's look-alike of
// it is taken, and a name with spaces that cannot be seen is no name.
TEST_F(BoardIdentityTest, NamesThatReadAsAnotherKeysAreTaken) {
  BoardProcess board(*db_, url_, {"--rate", "0"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  const plat::PlayerKey owner = newPlayerKey(), other = newPlayerKey();
  ASSERT_EQ(upload(c, named(*play_, "hon1"), owner).status, 201);
  const struct {
    const char* what;
    std::string name;
    int status;
    const char* error;
  } cases[] = {
      {"capitals", "HON1", 403, "name-taken"},
      {"full-width letters", "\uff48\uff4f\uff4e\uff11", 403, "name-taken"},
      {"a Cyrillic o", "h\u043en1", 403, "name-taken"},
      {"a combining grave accent", "hon1\u0300", 403, "name-taken"},
      {"a space after", "hon1 ", 422, "unreadable"},
      {"a space before", " hon1", 422, "unreadable"},
      {"a no-break space", "hon1\u00a0", 422, "unreadable"},
      {"a blank Braille pattern", "hon1\u2800", 422, "unreadable"},
      {"an ideographic space", "hon1\u3000", 422, "unreadable"},
      {"a narrow no-break space", "hon1\u202f", 422, "unreadable"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const UploadReply r = upload(c, named(*other_, k.name), other);
    EXPECT_EQ(r.status, k.status) << r.body;
    EXPECT_EQ(json::parse(r.body).value("error", ""), k.error) << r.body;
  }
  // The board says whose a look-alike is, as neroka-settings --name asks.
  EXPECT_EQ(get(board.port(), "/api/players/HON1")["owner"], owner.publicHex.data());
  // The owner may write her name another way.
  EXPECT_EQ(upload(c, named(*other_, "HON1"), owner).status, 201);
}

// Names found in a schema-1 database stay their players': no key owns them
// and none may take them, until the operator releases one.
TEST_F(BoardIdentityTest, MigratedNamesAreKeptForTheirPlayersUntilReleased) {
  makeVersion1(url_, {named(*play_, "bob")});
  BoardProcess board(*db_, url_, {"--rate", "0"});
  EXPECT_NE(board.log().find("schema-1 player until admin release-name\" name=bob"),
            std::string::npos)
      << board.log();
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  const plat::PlayerKey newcomer = newPlayerKey();
  for (const char* name : {"bob", "BOB"}) {
    SCOPED_TRACE(name);
    const UploadReply r = upload(c, named(*other_, name), newcomer);
    EXPECT_EQ(r.status, 403) << r.body;
  }
  json bob = get(board.port(), "/api/players/bob");
  EXPECT_EQ(bob["plays"].size(), 1u) << bob.dump();
  EXPECT_EQ(bob["reserved"], true) << bob.dump();
  const ProcessResult released =
      runProcess({NEROKA_BOARD, "admin", "--db", url_, "release-name", "bob"});
  ASSERT_EQ(released.status, 0);
  ASSERT_TRUE(waitFor([&] { return upload(c, named(*other_, "bob"), newcomer).status == 201; }));
}

// A board starting while another holds the database for its migration
// waits for it, saying so, instead of giving up.
TEST_F(BoardIdentityTest, ABoardStartingDuringAMigrationWaitsForIt) {
  std::atomic<bool> sawWait{false};
  std::thread holder;
  const auto waitingSaid = [&] {
    for (const auto& e : fs::directory_iterator(db_->path())) {
      if (e.path().extension() != ".log") continue;
      const auto bytes = readFile(e.path());
      if (std::string(bytes.begin(), bytes.end()).find("waiting") != std::string::npos) return true;
    }
    return false;
  };
  if (onPostgres()) {
    { auto store = board::openStore(url_); }
    holder = std::thread([&] {
      pqxx::connection conn(url_);
      pqxx::work w(conn);
      w.exec("SELECT pg_advisory_xact_lock(1314016066)");  // the boards' migration lock
      sawWait = waitFor(waitingSaid);
      w.commit();
    });
  } else {
    makeVersion1(url_, {*play_});
    holder = std::thread([&] {
      sqlite3* db = nullptr;
      sqlite3_open(url_.substr(7).c_str(), &db);
      sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sawWait = waitFor(waitingSaid);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
  }
  std::unique_ptr<BoardProcess> board;
  EXPECT_NO_THROW(board = std::make_unique<BoardProcess>(*db_, url_));
  holder.join();
  EXPECT_TRUE(sawWait);
  if (board) {
    EXPECT_TRUE(board->running()) << board->log();
  }
}

// The board says what a migration did, and on SQLite keeps the database as
// it was beside it (board.db.v1-backup) before changing anything.
TEST_F(BoardIdentityTest, MigrationIsLoggedAndTheOldDatabaseKeptAside) {
  makeVersion1(url_, {*play_, rewritten(*play_, [](replay::Record& r) { r.name = "bob"; }),
                      rewritten(*play_, splitRun), *other_, rewritten(*play_, heldBeforeNoise)});
  std::string log;
  {
    BoardProcess board(*db_, url_, {"--rate", "0"});
    board.stop();
    log = board.log();
  }
  auto line = [&](const std::string& log, const char* what) {
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);) {
      if (l.find(what) != std::string::npos) return l;
    }
    return std::string();
  };
  const std::string done = line(log, "msg=\"migrated the database\"");
  for (const char* part : {" from=1 ", " to=3 ", " rows=5 ", " plays=2 ", " duplicates_folded=3 ",
                           " names_reserved=2 "})
    EXPECT_NE(done.find(part), std::string::npos) << part << "\n" << log;
  EXPECT_LT(log.find("msg=\"migrating the database\""), log.find("msg=\"migrated the database\""));
  EXPECT_LT(log.find("msg=\"migrated the database\""), log.find(" msg=ready "));
  if (onPostgres()) {
    EXPECT_NE(line(log, "msg=\"migrating the database\"").find("pg_dump"), std::string::npos)
        << log;
  } else {
    const std::string copy = url_.substr(7) + ".v1-backup";
    EXPECT_NE(done.find("backup=" + copy), std::string::npos) << done;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto one = [&](const char* sql) {
      sqlite3_stmt* st = nullptr;
      int64_t v = -1;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        v = sqlite3_column_int64(st, 0);
      sqlite3_finalize(st);
      return v;
    };
    EXPECT_EQ(one("SELECT version FROM board_schema"), 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM replays"), 5);
    sqlite3_close(db);
  }
  // Once migrated, a start neither migrates nor copies again.
  BoardProcess again(*db_, url_, {"--rate", "0"});
  again.stop();
  EXPECT_EQ(again.log().find("migrat"), std::string::npos) << again.log();
  EXPECT_FALSE(fs::exists(url_.substr(7) + ".v1-backup.2"));
}

}  // namespace
}  // namespace board_test
