// The outbox as an attacker and an impatient player would meet it, in the
// whole program on the headless platform against a small stand-in board in
// this process (which records what it is sent and can hold an upload open):
// nothing is read, sent or removed through a link, only replays the game
// wrote are sent, the outbox has a cap and an expiry, the player's page comes
// before the queue, quitting does not wait for an upload, and a refusal is
// shown on the board's page with its control bytes taken out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/frame_loop.h"
#include "net/board_client.h"
#include "objects/object_state.h"
#include "objects/text_objects.h"
#include "tests/board/board_harness.h"
#include "tests/support/program.h"
#include "tools/sim/input_script.h"

namespace board_test {
namespace {

using test_support::screenDump;
using test_support::showingPart;
using test_support::textsShown;

// A board that answers every upload with `status` and `answer`, each after
// `slow` milliseconds (a slow board; nothing in the test waits on it by time).
class StandInBoard {
 public:
  StandInBoard() {
    server_.Post("/api/replays", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      bodies_.push_back(req.body);
      changed_.wait_for(lock, std::chrono::milliseconds(slowMs_), [this] { return closing_; });
      ++answered_;
      res.status = status_;
      res.set_content(answer_, "application/json");
    });
    server_.Get("/api/ranking", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++rankingAsked_;
      res.set_content(ranking_, "application/json");
    });
    server_.Get(R"(/api/replays/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++replaysAsked_;
      res.status = 404;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~StandInBoard() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    changed_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    answer_ = body;
  }
  void ranking(const std::string& body) {
    std::lock_guard lock(mutex_);
    ranking_ = body;
  }
  int replaysAsked() {
    std::lock_guard lock(mutex_);
    return replaysAsked_;
  }
  void slow(int ms) {
    std::lock_guard lock(mutex_);
    slowMs_ = ms;
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  int answered() {
    std::lock_guard lock(mutex_);
    return answered_;
  }
  int rankingAsked() {
    std::lock_guard lock(mutex_);
    return rankingAsked_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> bodies_;
  int status_ = 201;
  std::string answer_ = R"({"id":1,"rank":1,"score":1})";
  int slowMs_ = 0;
  std::string ranking_ =
      R"({"total":1,"entries":[{"rank":1,"score":4321,"id":7,"name":"stand-in"}]})";
  int replaysAsked_ = 0;
  bool closing_ = false;
  int answered_ = 0;
  int rankingAsked_ = 0;
};

size_t queued(const fs::path& outbox) {
  if (!fs::exists(fs::symlink_status(outbox)) || fs::is_symlink(outbox)) return 0;
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(outbox)) n += e.is_regular_file() ? 1 : 0;
  return n;
}

// Public: the cases' planting functions take the fixture.
class OutboxTest : public test_support::ProgramTest {
 public:
  void SetUp() override {
    ProgramTest::SetUp();
    honest_ = recordReplay(scratch_, playScript(5), "honest");
    fs::create_directories(outside());
  }
  void TearDown() override {
    closeDown();
    ProgramTest::TearDown();
  }
  fs::path outbox() const { return sysdata() / "outbox"; }
  fs::path outside() const { return scratch_.path() / "elsewhere"; }
  void start(const StandInBoard& board) {
    fs::create_directories(sysdata());
    const std::string options = "board=" + board.url() + "\n";
    writeFile(sysdata() / "options.txt", std::vector<uint8_t>(options.begin(), options.end()));
    ASSERT_TRUE(startUp());
    openRanking();
  }
  // Frames until `done`, for at most 300 s by the clock: the answers come
  // from the client's own thread.
  template <typename F>
  bool framesUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || !frame()) return false;
      sleepMs(1);
    }
    return true;
  }
  std::string honestText() const { return std::string(honest_.begin(), honest_.end()); }

  Scratch scratch_;
  std::vector<uint8_t> honest_;
};

// Each case puts something in or at the outbox beside one honest queued
// replay; once the honest one has been sent, nothing else may have been, and
// everything outside sysdata/ is as it was.
TEST_F(OutboxTest, NothingIsReadSentOrRemovedThroughALink) {
  const struct {
    const char* what;
    void (*plant)(OutboxTest& t);
    bool honestSent;  // false: the outbox itself is a link, so nothing goes
  } cases[] = {
      {"a file linked to a file outside",
       [](OutboxTest& t) {
         writeFile(t.outside() / "secret.nrp", t.honest_);  // even a real replay
         fs::create_symlink(t.outside() / "secret.nrp", t.outbox() / "x.nrp");
       },
       true},
      {"a file linked to /etc/passwd",
       [](OutboxTest& t) { fs::create_symlink("/etc/passwd", t.outbox() / "y.nrp"); }, true},
      {"a FIFO",
       [](OutboxTest& t) { ASSERT_EQ(::mkfifo((t.outbox() / "f.nrp").c_str(), 0600), 0); }, true},
      {"a folder", [](OutboxTest& t) { fs::create_directory(t.outbox() / "d.nrp"); }, true},
      {"the wrong magic",
       [](OutboxTest& t) {
         std::vector<uint8_t> bytes = t.honest_;
         bytes[0] = 'X';
         writeFile(t.outbox() / "w.nrp", bytes);
       },
       true},
      {"a bad checksum",
       [](OutboxTest& t) {
         std::vector<uint8_t> bytes = t.honest_;
         bytes[bytes.size() / 2] ^= 1;
         writeFile(t.outbox() / "c.nrp", bytes);
       },
       true},
      {"the outbox linked to a folder outside",
       [](OutboxTest& t) {
         fs::remove_all(t.outbox());
         writeFile(t.outside() / "q.nrp", t.honest_);
         fs::create_directory_symlink(t.outside(), t.outbox());
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetProgramState();
    plat::headless::reset();
    setSysdataFolder(sysdata().c_str());
    fs::remove_all(sysdata());
    fs::remove_all(outside());
    fs::create_directories(outside());
    fs::create_directories(outbox());
    writeFile(outbox() / "honest.nrp", honest_);
    c.plant(*this);
    std::map<std::string, std::string> before;
    for (const auto& e : fs::directory_iterator(outside())) {
      const auto b = readFile(e.path());
      before[e.path().string()] = std::string(b.begin(), b.end());
    }
    StandInBoard board;
    start(board);
    if (c.honestSent) {
      ASSERT_TRUE(framesUntil([&] { return board.answered() == 1 && queued(outbox()) == 0; }))
          << board.bodies().size();
      EXPECT_EQ(board.bodies(), std::vector<std::string>{honestText()});
      EXPECT_FALSE(fs::is_symlink(outbox() / "x.nrp"));  // the link's name went, only
    } else {
      // The outbox is looked at as the client starts; a top ten asked for
      // again afterwards is answered only once that look is over.
      ASSERT_TRUE(framesUntil([&] { return board.rankingAsked() >= 1; }));
      press(sim::kRight);
      ASSERT_TRUE(framesUntil([&] { return board.rankingAsked() >= 2; }));
      closeDown();
      EXPECT_TRUE(board.bodies().empty());
    }
    for (const auto& [path, bytes] : before) {
      ASSERT_TRUE(fs::exists(path)) << path;
      const auto now = readFile(path);
      EXPECT_EQ(std::string(now.begin(), now.end()), bytes) << path;
    }
    closeDown();
  }
}

// A replays/ folder that is a link: the play's replays are not written
// there, and the files there are not removed.
TEST_F(OutboxTest, AReplaysFolderThatIsALinkIsNeverWrittenNorCleared) {
  const fs::path sd = scratch_.path() / "sd";
  fs::create_directories(sd);
  writeFile(outside() / "r0123456789abcdef.nrp", honest_);
  writeFile(outside() / "index.txt", {'x', '\n'});
  fs::create_directory_symlink(outside(), sd / "replays");
  writeFile(scratch_.path() / "empty.txt", {});
  const ProcessResult r = runProcess(
      {NEROKA_SIM, "--play", (scratch_.path() / "empty.txt").string(), "--sysdata", sd.string()});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(outside())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"index.txt", "r0123456789abcdef.nrp"}));
  EXPECT_EQ(readFile(outside() / "r0123456789abcdef.nrp"), honest_);
  EXPECT_EQ(readFile(outside() / "index.txt"), (std::vector<uint8_t>{'x', '\n'}));
}

// Past 256 files the oldest go; a file a failing board (5xx, 429) has
// refused for 30 days goes, a younger one stays.
TEST_F(OutboxTest, TheOutboxHasACapAndAnExpiry) {
  StandInBoard board;
  board.answer(503, R"({"error":"busy"})");
  fs::create_directories(outbox());
  const auto now = std::chrono::system_clock::now();
  const auto setAge = [](const fs::path& p, std::chrono::system_clock::time_point when) {
    const timespec t{std::chrono::system_clock::to_time_t(when), 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  };
  // 300 files: the 44 oldest are 40 days old and go with the cap, the next
  // is 31 days old and goes with the expiry once the board refuses it; the
  // rest are young.
  for (int i = 0; i < 300; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "q%03d.nrp", i);
    writeFile(outbox() / name, honest_);
    const int days = i < 44 ? 40 : i == 44 ? 31 : 1;
    setAge(outbox() / name, now - std::chrono::hours(24 * days) + std::chrono::seconds(i));
  }
  start(board);
  ASSERT_TRUE(framesUntil([&] { return board.bodies().size() >= 2; }));
  closeDown();
  EXPECT_FALSE(fs::exists(outbox() / "q000.nrp"));
  EXPECT_FALSE(fs::exists(outbox() / "q043.nrp"));
  EXPECT_FALSE(fs::exists(outbox() / "q044.nrp"));  // expired after its 503
  EXPECT_TRUE(fs::exists(outbox() / "q045.nrp"));   // refused too, but young
  EXPECT_EQ(queued(outbox()), 255u);
}

// A foreign file too large for any board counts for nothing in the cap:
// it goes (with a line saying why) and every real play is sent.
TEST_F(OutboxTest, AFileNoBoardTakesNeverPushesARealPlayOut) {
  StandInBoard board;
  fs::create_directories(outbox());
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < 3; ++i) {
    const fs::path p = outbox() / ("real" + std::to_string(i) + ".nrp");
    writeFile(p, honest_);
    const timespec t{std::chrono::system_clock::to_time_t(now) - 3600 + i, 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
  writeFile(outbox() / "foreign.nrp", std::vector<uint8_t>(17 << 20, 'x'));
  start(board);
  ASSERT_TRUE(framesUntil([&] { return board.answered() == 3 && queued(outbox()) == 0; }))
      << board.answered() << " sent, " << queued(outbox()) << " left";
  EXPECT_EQ(board.bodies(), std::vector<std::string>(3, honestText()));
}

// A player key that cannot be used (a FIFO there) neither holds the game
// nor passes unseen: the board's page says why, and quitting is at once.
TEST_F(OutboxTest, AnUnusableKeyIsShownAndHoldsNothing) {
  StandInBoard board;
  fs::create_directories(outbox());
  writeFile(outbox() / "a.nrp", honest_);
  ASSERT_EQ(::mkfifo((sysdata() / "player.key").c_str(), 0600), 0);
  start(board);
  press(sim::kRight);
  ASSERT_TRUE(framesUntil([] { return showingPart("player.key is not a plain file"); }))
      << screenDump();
  EXPECT_TRUE(showingPart("プレイヤーキー")) << screenDump();
  closeDown();  // on a FIFO opened to wait for a writer, this would never return
  EXPECT_TRUE(board.bodies().empty());
  EXPECT_EQ(queued(outbox()), 1u) << "the play waits for a key";
}

// The cap alone, at its edge: young files only (none near the expiry) and a
// busy board, so nothing but the cap removes a file. 256 queued plays all
// stay; with 257 the oldest goes before anything is sent.
TEST_F(OutboxTest, AFullOutboxHolds256PlaysAndDropsTheOldestPastThem) {
  const auto now = std::chrono::system_clock::now();
  for (const int files : {256, 257}) {
    SCOPED_TRACE(std::to_string(files) + " files");
    resetProgramState();
    plat::headless::reset();
    setSysdataFolder(sysdata().c_str());
    fs::remove_all(sysdata());
    fs::create_directories(outbox());
    StandInBoard board;
    board.answer(503, R"({"error":"busy"})");
    for (int i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "q%03d.nrp", i);
      writeFile(outbox() / name, honest_);
      // A second apart, an hour old at most: the oldest is q000.
      const timespec t{std::chrono::system_clock::to_time_t(now - std::chrono::hours(1) +
                                                            std::chrono::seconds(i)),
                       0};
      const timespec times[2] = {t, t};
      ASSERT_EQ(::utimensat(AT_FDCWD, (outbox() / name).c_str(), times, 0), 0);
    }
    start(board);
    // The first upload comes after the outbox was looked at and trimmed.
    ASSERT_TRUE(framesUntil([&] { return !board.bodies().empty(); }));
    closeDown();
    EXPECT_EQ(queued(outbox()), 256u);
    EXPECT_EQ(fs::exists(outbox() / "q000.nrp"), files == 256);
    EXPECT_TRUE(fs::exists(outbox() / "q001.nrp"));
  }
}

// What each answer of the board does to a queued play: an acceptance or a
// refusal (bad replay, a name another player's key owns, or a copy of another
// player's play) settles it and it
// goes; a busy or failing board, or none, leaves it for the next try.
TEST_F(OutboxTest, AnAcceptanceOrARefusalSettlesAQueuedPlayAndNothingElseDoes) {
  const struct {
    int status;
    bool settled;
  } cases[] = {
      {201, true},  {200, true},  {422, true},  {403, true},  {409, true},
      {503, false}, {500, false}, {429, false}, {404, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answered " + std::to_string(c.status));
    resetProgramState();
    plat::headless::reset();
    setSysdataFolder(sysdata().c_str());
    fs::remove_all(sysdata());
    fs::create_directories(outbox());
    writeFile(outbox() / "a.nrp", honest_);
    StandInBoard board;
    board.answer(c.status, R"({"error":"x","id":1,"rank":1,"score":1})");
    start(board);
    if (c.settled) {
      EXPECT_TRUE(framesUntil([&] { return queued(outbox()) == 0; })) << "the play was kept";
    } else {
      ASSERT_TRUE(framesUntil([&] { return board.answered() == 1; }));
      closeDown();
      EXPECT_EQ(queued(outbox()), 1u) << "the play was dropped";
    }
    EXPECT_EQ(board.bodies(), std::vector<std::string>{honestText()});
    closeDown();
  }
}

// 62 queued plays and a board that takes a second over each: the board's
// page asked for again is answered after at most the upload in flight, not
// after the queue; quitting lets at most that upload finish, and what was not
// sent stays queued. Counted by the board's answers, not timed.
TEST_F(OutboxTest, ThePlayerComesFirstAndQuittingDoesNotWaitForTheQueue) {
  StandInBoard board;
  board.slow(1000);
  fs::create_directories(outbox());
  for (int i = 0; i < 62; ++i) writeFile(outbox() / ("p" + std::to_string(i) + ".nrp"), honest_);
  start(board);
  ASSERT_TRUE(framesUntil([&] { return board.rankingAsked() >= 1; }));
  ASSERT_TRUE(framesUntil([&] { return !board.bodies().empty(); }));
  const int beforeAsking = board.answered();
  press(sim::kRight);
  ASSERT_TRUE(framesUntil([&] { return board.rankingAsked() >= 2; }));
  EXPECT_LE(board.answered() - beforeAsking, 1) << "the page waited for the queue";
  ASSERT_TRUE(framesUntil([] { return showingPart("stand-in"); })) << screenDump();

  const int beforeQuitting = board.answered();
  closeDown();  // what quitting does
  EXPECT_LE(board.answered() - beforeQuitting, 1) << "quitting waited for the queue";
  EXPECT_GE(queued(outbox()), size_t(62 - board.answered()));
  EXPECT_GT(queued(outbox()), 0u);
}

// A refusal: one line on the board's page, with the board's control bytes
// taken out, until the board next accepts a play.
TEST_F(OutboxTest, ARefusalIsShownOnTheBoardsPageUntilAPlayIsAccepted) {
  StandInBoard board;
  board.answer(422, "{\"error\":\"name\",\"detail\":\"bad\x1b[31mname\x07\"}");
  fs::create_directories(outbox());
  writeFile(outbox() / "a.nrp", honest_);
  start(board);
  press(sim::kRight);
  ASSERT_TRUE(framesUntil([] { return showingPart("断りました"); })) << screenDump();
  EXPECT_TRUE(showingPart("bad?[31mname?")) << screenDump();
  for (const std::string& t : textsShown()) EXPECT_EQ(t.find('\x1b'), std::string::npos) << t;
  EXPECT_EQ(queued(outbox()), 0u);

  board.answer(201, R"({"id":2,"rank":1,"score":1})");
  net::boardSubmit(honest_);
  ASSERT_TRUE(framesUntil([&] { return board.answered() == 2 && !showingPart("断りました"); }))
      << screenDump();
}

// A place the board says the game cannot play back has no ▶ and is not
// fetched; a name breaking the game's rule is not shown as it came.
TEST_F(OutboxTest, TheBoardsPageOffersOnlyWhatTheGameCanPlay) {
  StandInBoard board;
  board.ranking(
      "{\"total\":2,\"entries\":["
      "{\"rank\":1,\"score\":900,\"id\":3,\"name\":\"long\",\"watchable\":false},"
      "{\"rank\":2,\"score\":800,\"id\":4,\"name\":\"evil\\u202e\",\"watchable\":true}]}");
  start(board);
  press(sim::kRight);
  ASSERT_TRUE(framesUntil([] { return showingPart(" 900点"); })) << screenDump();
  EXPECT_FALSE(showingPart("evil")) << screenDump();
  EXPECT_TRUE(showingPart("？")) << screenDump();
  press(sim::kDown);  // the cursor on the first place
  const auto marks = [] {
    std::vector<std::string> m;
    for (const std::string& t : textsShown()) {
      if (t == "▶" || t == "―") m.push_back(t);
    }
    return m;
  };
  EXPECT_EQ(marks(), (std::vector<std::string>{"―", "▶"})) << screenDump();
  press(sim::kButton1);
  EXPECT_FALSE(showingPart("リプレイを読み込んでいます")) << screenDump();
  press(sim::kDown);
  press(sim::kButton1);  // the second place is fetched (and is not there)
  ASSERT_TRUE(framesUntil([] { return showingPart("リプレイを読み込めません。"); }))
      << screenDump();
  EXPECT_EQ(board.replaysAsked(), 1);
}

}  // namespace
}  // namespace board_test
