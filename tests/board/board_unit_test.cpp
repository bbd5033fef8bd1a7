// The board's parts on their own: hashing, names, escaping, numbers, the
// rate limiter, the page, and the storage contract on both backends.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

#include "board/board_server.h"
#include "board/board_text.h"
#include "board/page.h"
#include "board/play_key.h"
#include "board/rate_limit.h"
#include "board/sha256.h"
#include "board/store.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

// The span points into the string's own storage and copies nothing, so the string has to outlive
// every use of the span. Passing a temporary is fine only within the same full expression.
std::span<const uint8_t> bytesOf(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST(BoardSha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* hex;
  };
  // The lengths probe the padding. SHA-256 appends a 0x80 byte and an 8-byte length, so 56 bytes
  // leave no room in their block and spill into a second, while 64 bytes fill a block exactly and
  // the padding gets one of its own. The million bytes are 15625 full blocks.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two tail blocks
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(board::sha256Hex(bytesOf(c.input)), c.hex) << c.input.size();
}

// A refusal is remembered by the verdict key: the play and every claim of
// the file a re-run checks (score, frames, the incomplete flag, digests),
// so the same play claiming anything else gets a re-run of its own; names,
// dates and input the rules never read (buttons 2 and 3) change neither key.
TEST(BoardPlayKey, TheVerdictKeyHoldsEveryClaimAReRunChecks) {
  replay::Record base;
  base.rulesVersion = 3;
  base.name = "alice";
  base.utcSeconds = 1'786'000'000;
  base.score = 40;
  // Past the frames before the player steers (about 380), so the last run's
  // steering is read.
  base.runs = {{0, 600}, {0x12, 30}};
  // The frame count is the sum of the runs, 600 + 30; change one and the other has to follow.
  base.frames = 630;
  base.digests = {11, 22};
  const struct {
    const char* what;
    // The edits capture nothing, so each lambda converts to a plain function pointer.
    void (*edit)(replay::Record&);
    // What is expected when the edited record's keys are compared with the unedited one's. Input
    // that counts (0x12 to 0x14) changes both keys, since another play needs another verdict; the
    // ignored bits (0x12 to 0x72) change neither.
    bool samePlay, sameVerdict;
  } cases[] = {
      {"the score", [](replay::Record& r) { r.score += 1; }, true, false},
      {"the incomplete flag", [](replay::Record& r) { r.incomplete = true; }, true, false},
      {"a digest", [](replay::Record& r) { r.digests.back() ^= 1; }, true, false},
      {"the input", [](replay::Record& r) { r.runs.back().input = 0x14; }, false, false},
      {"input the rules never read", [](replay::Record& r) { r.runs.back().input |= 0x60; }, true,
       true},
      {"the name", [](replay::Record& r) { r.name = "bob"; }, true, true},
      {"the date", [](replay::Record& r) { r.utcSeconds += 86400; }, true, true},
  };
  const board::CanonicalPlay original = board::canonicalPlay(base);
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so one edit can't hide or cause the result of the next.
    replay::Record r = base;
    c.edit(r);
    const board::CanonicalPlay edited = board::canonicalPlay(r);
    EXPECT_EQ(edited.playKey == original.playKey, c.samePlay) << c.what;
    EXPECT_EQ(edited.verdictKey == original.verdictKey, c.sameVerdict) << c.what;
  }
}

TEST(BoardText, PlayerNames) {
  struct Case {
    std::string name;
    bool ok;
  };
  // The limit of 16 counts characters, not bytes, which is why 48 bytes of kana pass and 17 ASCII
  // digits don't. The NUL case passes its length, as a plain literal would end at "nul" and be a
  // valid name. The override case is split in two literals because a hex escape would otherwise
  // swallow the letters abc as more digits.
  const Case cases[] = {
      {"NEROKA", true},
      {"ほしくず", true},
      {"<b>\"x\"&'y'</b>", true},  // shown escaped, stored as given
      {"1234567890123456", true},
      {"ネロカネロカネロカネロカネロカネ", true},  // 16 characters, 48 bytes
      {"ネロカネロカネロカネロカネロカネロ", false},
      {"12345678901234567", false},
      {"", false},
      {"tab\there", false},
      {"new\nline", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"\xc2\x85", false},  // C1 control
      {"\xe2\x80\xae"
       "abc",
       false},                          // right-to-left override
      {"\xe2\x80\xa8", false},          // line separator
      {"\xff\xfe", false},              // not UTF-8
      {"\xc0\xaf", false},              // overlong
      {"\xed\xa0\x80", false},          // surrogate
      {"\xe3\x81", false},              // cut short
      {"\xf4\x90\x80\x80", false},      // past U+10FFFF
      {"\xf0\x9f\x8c\x99 moon", true},  // outside the BMP
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(board::validPlayerName(c.name, &why), c.ok) << c.name;
    // The reason is filled exactly when the name is refused; an accepted name must leave it empty.
    EXPECT_EQ(why.empty(), c.ok) << c.name;
  }
}

TEST(BoardText, EscapesAndNumbers) {
  EXPECT_EQ(board::htmlEscape("<a href=\"x\">Tom & 'Jerry'</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  // Only the markup characters are replaced; the bytes of multi-byte characters go through
  // unchanged.
  EXPECT_EQ(board::htmlEscape("ネロカ"), "ネロカ");
  struct Case {
    const char* text;
    std::optional<int64_t> value;
  };
  // Both bounds are included, and the whole text has to be plain digits: no sign, space or
  // exponent. The last case has twenty digits, more than an int64_t holds, and must be refused
  // rather than wrap round into the range.
  const Case cases[] = {{"0", 0},
                        {"100", 100},
                        {"101", std::nullopt},
                        {"-1", std::nullopt},
                        {"", std::nullopt},
                        {"1e2", std::nullopt},
                        {" 5", std::nullopt},
                        {"5 ", std::nullopt},
                        {"+5", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(board::parseBoundedInt(c.text, 0, 100), c.value) << c.text;
}

TEST(BoardRateLimit, TokenBucketsPerAddress) {
  using namespace std::chrono;
  board::RateLimiter limiter(2.0, 3.0);  // two a second, three at once
  // The caller passes the time in, so the test moves the clock by hand and never sleeps.
  auto t0 = steady_clock::time_point{} + hours(1);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", t0)) << i;
  EXPECT_FALSE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("b", t0)) << "another address has a bucket of its own";
  // At two tokens a second, 400 ms earn 0.8 of a token, which is not enough. The refusal must not
  // throw that fraction away: 100 ms later the bucket has to hold exactly one token.
  EXPECT_FALSE(limiter.allow("a", t0 + milliseconds(400)));
  EXPECT_TRUE(limiter.allow("a", t0 + milliseconds(500)));  // one token back after half a second
  EXPECT_FALSE(limiter.allow("a", t0 + milliseconds(500)));
  // A hundred seconds would earn 200 tokens, but the bucket stops at its burst of 3, so three
  // calls pass and the fourth at the same instant is refused.
  EXPECT_TRUE(limiter.allow("a", t0 + seconds(100)));  // full again, never more than the burst
  EXPECT_TRUE(limiter.allow("a", t0 + seconds(100)));
  EXPECT_TRUE(limiter.allow("a", t0 + seconds(100)));
  EXPECT_FALSE(limiter.allow("a", t0 + seconds(100)));
  // One token takes half a second to come back; the answer is in whole seconds, so it is rounded
  // up to 1 and not down to 0.
  EXPECT_EQ(limiter.retryAfterSeconds(), 1);

  // A rate of zero turns the limit off: a hundred calls at one instant pass although the burst is
  // 1.
  board::RateLimiter off(0, 1);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.allow("a", t0));
}

TEST(BoardPage, TableHistogramAndEscaping) {
  board::PageData d;
  d.top = {{7, "<script>alert(1)</script>", 300, 3600, "2026-12-13T10:00:00Z",
            "2026-12-13T10:01:00Z", false, ""},
           {3, "ネロカ", 120, 3600, "2026-12-12T09:00:00Z", "2026-12-12T09:01:00Z", false, ""}};
  d.scores = {300, 120, 120, 5};
  d.total = 4;
  // The viewer's entry is also the second row of the table, so that row should carry the "mine"
  // class looked for below.
  d.mine = d.top[1];
  d.myRank = 2;
  std::string html = board::renderPage(d);
  // This searches the whole page, so it also fails if the page gains a script tag of its own, not
  // just when a name gets through unescaped.
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("href=\"/api/replays/7\""), std::string::npos);
  EXPECT_NE(html.find("href=\"/api/replays/3\""), std::string::npos);
  EXPECT_NE(html.find("<tr class=\"mine\">"), std::string::npos);

  // Three filled bars (5, 120 twice, 300), the viewer's in rose.
  std::string svg = board::renderHistogram(d.scores, 120);
  size_t bars = 0, rose = 0;
  // The step after each match moves past its first character; without it the search would find the
  // same place for ever.
  for (size_t p = 0; (p = svg.find("<rect", p)) != std::string::npos; ++p) ++bars;
  for (size_t p = 0; (p = svg.find("#ff7fb0", p)) != std::string::npos; ++p) ++rose;
  // Four scores give three bars because the two 120s share one. It also means nothing else in the
  // drawing may be a rect element.
  EXPECT_EQ(bars, 3u);
  EXPECT_EQ(rose, 1u);
  EXPECT_EQ(board::renderHistogram({}, std::nullopt).find("<rect"), std::string::npos);
  // One score alone, or all equal, still draws one bar.
  std::string one = board::renderHistogram({42, 42}, std::nullopt);
  // First and last match being the same place means at most one bar. It would hold for no bar at
  // all too, so the next check is needed.
  EXPECT_EQ(one.find("<rect"), one.rfind("<rect"));
  EXPECT_NE(one.find("<rect"), std::string::npos);
}

// One language a page: English, or Japanese when asked for (?lang=ja), each
// count in its own form.
TEST(BoardPage, OneLanguageAPageWithItsCountsPlural) {
  struct Case {
    bool japanese;
    int64_t players, plays;
    std::vector<std::string> shown, notShown;
  };
  // The texts are matched as substrings, so "1 players" catches a wrong plural, and the Japanese
  // case lists English words to catch a heading left untranslated.
  const Case cases[] = {
      {false,
       1,
       1,
       {"lang=\"en\"", "1 player, 1 play,", "Ranking</h2>", "Score distribution"},
       {"1 players", "1 plays", "ランキング", "とくてん", "オンライン"}},
      {false, 2, 5, {"2 players, 5 plays,", "href=\"?lang=ja\">日本語</a>"}, {"1 player"}},
      {false, 0, 0, {"0 players, 0 plays,", "No plays yet."}, {"まだ"}},
      {true,
       3,
       7,
       {"lang=\"ja\"", "3人、7プレイ", "ランキング</h2>", "まだ記録がありません。"},
       {"players", "plays", "Ranking", "No plays"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.players) + (c.japanese ? " ja" : " en"));
    // Only the counts are set and the table stays empty, which is why the Japanese case expects
    // the "no records" text even with 3 players.
    board::PageData d;
    d.total = c.players;
    d.plays = c.plays;
    d.japanese = c.japanese;
    const std::string html = board::renderPage(d);
    for (const std::string& s : c.shown) EXPECT_NE(html.find(s), std::string::npos) << s;
    for (const std::string& s : c.notShown) EXPECT_EQ(html.find(s), std::string::npos) << s;
  }
}

// The board's one route table: what it takes, what it refuses (404; 405
// with the methods the path does take) and the label the metrics count a
// request under, refused ones too.
TEST(BoardRoutes, OneTableDecidesMethodsAnswersAndLabels) {
  // Status 0 means the route takes the request, and allow is filled only with a 405. Labels
  // replace ids and names by a placeholder, and unknown paths share "other", so the metrics don't
  // grow a label for every path asked for. "/healthz/" and "/api/rankings" show that a near match
  // is not a match.
  const struct {
    const char* method;
    const char* path;
    bool metricsHere;
    int status;
    const char* allow;
    const char* label;
  } cases[] = {
      {"GET", "/", true, 0, "", "/"},
      {"HEAD", "/healthz", true, 0, "", "/healthz"},
      {"GET", "/api/ranking", true, 0, "", "/api/ranking"},
      {"POST", "/api/replays", true, 0, "", "/api/replays"},
      {"GET", "/api/replays", true, 405, "POST", "/api/replays"},
      {"GET", "/api/replays/12", true, 0, "", "/api/replays/{id}"},
      {"POST", "/api/replays/12", true, 405, "GET, HEAD", "/api/replays/{id}"},
      {"GET", "/api/players/alice", true, 0, "", "/api/players/{name}"},
      {"DELETE", "/api/players/alice", true, 405, "GET, HEAD", "/api/players/{name}"},
      {"POST", "/", true, 405, "GET, HEAD", "/"},
      {"GET", "/metrics", true, 0, "", "/metrics"},
      {"GET", "/metrics", false, 404, "", "other"},
      {"GET", "/play", true, 0, "", "/play"},
      {"GET", "/play/neroka.js", true, 0, "", "/play/{file}"},
      {"PUT", "/watch/3", true, 405, "GET, HEAD", "/watch/{id}"},
      {"GET", "/nothing", true, 404, "", "other"},
      {"GET", "/healthz/", true, 404, "", "other"},
      {"GET", "/api/rankings", true, 404, "", "other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const board::RouteDecision d = board::routeFor(c.method, c.path, c.metricsHere);
    EXPECT_EQ(d.status, c.status);
    EXPECT_EQ(d.allow, c.allow);
    EXPECT_EQ(d.label, c.label);
  }
}

// The storage contract, on SQLite and (when the script started one) PostgreSQL.
class StoreContract : public ::testing::TestWithParam<const char*> {
 protected:
  // Each SQLite test gets a new file in its own scratch folder, while the PostgreSQL database is
  // shared by the tests and has to be emptied first. A skip here also keeps the test body from
  // running.
  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      if (!onPostgres()) GTEST_SKIP() << "no PostgreSQL (run through with_postgres.sh)";
      emptyPostgres();
      url_ = std::getenv("NEROKA_BOARD_PG");
    } else {
      url_ = "sqlite:" + (scratch_.path() / "store.db").string();
    }
  }
  // The play key and file come from the tag alone, so two calls with one tag make the same play
  // even under another name, owner or score. An empty name becomes "name " plus the tag.
  board::NewPlay play(const std::string& tag, int32_t score, const std::string& name = "",
                      const std::string& owner = "") {
    files_.push_back(std::make_unique<std::string>("file of " + tag));
    const std::string& f = *files_.back();
    board::NewPlay p;
    p.playKey = "play " + tag;
    p.fileHash = board::sha256Hex(bytesOf(f));
    p.name = name.empty() ? "name " + tag : name;
    p.ownerKey = owner;
    p.score = score;
    p.frames = 3600;
    p.playedAt = "2026-12-13T00:00:00Z";
    p.receivedAt = "2026-12-14T00:00:00Z";
    // The play only borrows these bytes; files_ owns them, so a NewPlay must not be used after the
    // fixture is gone.
    p.file = bytesOf(f);
    return p;
  }
  Scratch scratch_;
  std::string url_;
  // Held by pointer so that growing the vector never moves a string. A short string keeps its
  // characters inside the object, and moving it would leave earlier spans dangling.
  std::vector<std::unique_ptr<std::string>> files_;
};

TEST_P(StoreContract, OnePlayOneEntryRankingAndFiles) {
  auto store = board::openStore(url_);
  EXPECT_EQ(store->schemaVersion(), board::kSchemaVersion);
  const int64_t mark0 = store->changeMark();
  auto a = store->insertPlay(play("a", 100));
  auto b = store->insertPlay(play("b", 300));
  auto c = store->insertPlay(play("c", 100));  // ties with a, received later
  // The same play sent under another name: the first entry's id comes back, its name stays "name
  // a", and the change mark doesn't move, hence + 3 for four inserts.
  auto again = store->insertPlay(play("a", 100, "someone else"));
  EXPECT_TRUE(a.created && b.created && c.created);
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.id, a.id);
  EXPECT_EQ(store->changeMark(), mark0 + 3);
  EXPECT_EQ(store->count(), 3);
  // Entries a and c have equal scores and, as play() sets it, equal receivedAt texts, so the order
  // in which they were inserted has to decide.
  auto top = store->ranking(10, 0);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].id, b.id);
  EXPECT_EQ(top[1].id, a.id);
  EXPECT_EQ(top[2].id, c.id);
  EXPECT_EQ(top[1].name, "name a");
  EXPECT_EQ(top[1].playedAt, "2026-12-13T00:00:00Z");
  EXPECT_EQ(top[1].receivedAt, "2026-12-14T00:00:00Z");
  // The arguments are limit and offset: one row after skipping two is the third place.
  auto page = store->ranking(1, 2);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(page[0].id, c.id);
  EXPECT_EQ(store->findPlay("play b"), b.id);
  EXPECT_EQ(store->findPlay("play z"), std::nullopt);
  auto file = store->replayFile(b.id);
  ASSERT_TRUE(file);
  EXPECT_EQ(std::string(file->begin(), file->end()), "file of b");
  EXPECT_EQ(store->replayFile(999999), std::nullopt);

  // Hidden: out of the ranking and the downloads, still stored.
  EXPECT_TRUE(store->setHidden(b.id, true));
  EXPECT_FALSE(store->setHidden(999999, true));
  EXPECT_EQ(store->count(), 2);
  EXPECT_EQ(store->ranking(10, 0)[0].id, a.id);
  EXPECT_EQ(store->replayFile(b.id), std::nullopt);
  // Looking the entry up by id still finds it while hidden; only the count, the ranking and the
  // download leave it out.
  EXPECT_TRUE(store->entry(b.id)->hidden);
  EXPECT_EQ(store->stats().hidden, 1);
  EXPECT_TRUE(store->setHidden(b.id, false));
  EXPECT_EQ(store->count(), 3);

  // Opened again (as a restarted or second board would): same data, no new migration.
  store.reset();
  auto reopened = board::openStore(url_);
  EXPECT_EQ(reopened->schemaVersion(), board::kSchemaVersion);
  EXPECT_EQ(reopened->count(), 3);
}

TEST_P(StoreContract, NamesBelongToTheFirstKeyAndPlayersRankOnce) {
  auto store = board::openStore(url_);
  const std::string k1(64, '1'), k2(64, '2');
  auto first = store->insertPlay(play("p1", 50, "alice", k1));
  auto better = store->insertPlay(play("p2", 90, "alice", k1));
  // With 500 this would lead the ranking if it were stored, so a leak would show in
  // bestPerPlayer() below.
  auto taken = store->insertPlay(play("p3", 500, "alice", k2));
  auto bob = store->insertPlay(play("p4", 90, "bob", k2));
  auto tie = store->insertPlay(play("p5", 90, "alice", k1));  // ties alice's best, later
  EXPECT_TRUE(first.created && better.created && bob.created && tie.created);
  EXPECT_TRUE(taken.nameTaken);
  EXPECT_FALSE(taken.created);
  EXPECT_EQ(store->findPlay("play p3"), std::nullopt) << "nothing stored for a taken name";
  EXPECT_EQ(store->nameOwner("alice"), k1);
  EXPECT_EQ(store->nameOwner("carol"), std::nullopt);
  auto best = store->bestPerPlayer();
  ASSERT_EQ(best.size(), 2u);
  EXPECT_EQ(best[0].id, better.id);  // 90, received before bob's 90
  EXPECT_EQ(best[1].id, bob.id);
  auto plays = store->playerPlays("alice");
  // The plays p1, p2 and p5, best first; p2 comes ahead of p5 with the same 90 because it was
  // stored earlier.
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].id, better.id);
  EXPECT_EQ(store->stats().players, 2);
  EXPECT_EQ(store->stats().ownedNames, 2);
  // Released, the name goes to the next key that uses it.
  EXPECT_TRUE(store->releaseName("alice"));
  // The second release finds no owner any more and says so.
  EXPECT_FALSE(store->releaseName("alice"));
  EXPECT_TRUE(store->insertPlay(play("p6", 1, "alice", k2)).created);
  EXPECT_EQ(store->nameOwner("alice"), k2);
}

TEST_P(StoreContract, RacingInsertsOfOnePlayStoreItOnce) {
  // Two stores on one database stand for two board processes; half the
  // racers use another name and key, as a thief would.
  auto one = board::openStore(url_);
  auto two = board::openStore(url_);
  // Both plays are built before the threads start, because play() appends to files_ without a
  // lock; the threads only read them.
  board::NewPlay owner = play("race", 77, "owner", std::string(64, 'a'));
  board::NewPlay thief = play("race", 77, "thief", std::string(64, 'b'));
  std::vector<board::InsertResult> results(16);
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      // The odd and even split picks the store and i % 4 picks the sender, so each of the four
      // pairings runs four times. Each thread writes only its own slot of a vector sized
      // beforehand, so no lock is needed.
      results[size_t(i)] = (i % 2 ? *one : *two).insertPlay(i % 4 < 2 ? owner : thief);
    });
  }
  for (auto& t : threads) t.join();
  int created = 0;
  for (const auto& res : results) {
    created += res.created;
    // Losers get the winner's id too, whichever name they sent. Who wins is left open; only that
    // there is one winner is checked.
    EXPECT_EQ(res.id, results[0].id);
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(one->count(), 1);
}

TEST(BoardStore, RefusesUnknownUrlsAndNewerSchemas) {
  EXPECT_THROW(board::openStore("mysql://x"), std::runtime_error);
  EXPECT_THROW(board::openStore("sqlite:"), std::runtime_error);
  Scratch scratch;
  std::string url = "sqlite:" + (scratch.path() / "s.db").string();
  // The returned store is dropped at once, so it is closed before the file is opened directly
  // below.
  board::openStore(url);
  // A database a newer board migrated is left alone.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((scratch.path() / "s.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "UPDATE board_schema SET version = 99", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  EXPECT_THROW(board::openStore(url), std::runtime_error);
}

// SetUp() compares these as text, and anything but "postgresql" takes the SQLite branch, so a new
// backend needs a branch there as well.
INSTANTIATE_TEST_SUITE_P(Backends, StoreContract, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace board_test
