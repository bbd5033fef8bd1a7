// neroka-board run as a real server on 127.0.0.1 with real replays: the
// upload table, the read side of the API, limits and a worker crash. The
// database is SQLite in a scratch folder, or the PostgreSQL the test script
// started (NEROKA_BOARD_PG).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "board/play_key.h"
#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

std::string asText(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// An upload signed with the tests' shared player key.
httplib::Result post(httplib::Client& c, const std::vector<uint8_t>& file,
                     const plat::PlayerKey& key = testPlayerKey()) {
  std::array<char, plat::kSignatureHex + 1> signature{};
  plat::signUpload(key, file, signature);
  httplib::Headers headers{{"X-Neroka-Key", key.publicHex.data()},
                           {"X-Neroka-Signature", signature.data()}};
  return c.Post("/api/replays", headers, asText(file), "application/octet-stream");
}

// A replay rewritten through the file's own writer, so only the edit differs.
std::vector<uint8_t> edited(const std::vector<uint8_t>& file, void (*edit)(replay::Record&)) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  edit(r);
  return replay::writeReplay(r);
}

class BoardServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    honest_ = new std::vector<uint8_t>(recordReplay(*scratch_, playScript(1), "honest"));
    second_ = new std::vector<uint8_t>(recordReplay(*scratch_, playScript(2), "second"));
  }
  static void TearDownTestSuite() {
    delete honest_;
    delete second_;
    delete scratch_;
  }
  void SetUp() override {
    db_ = std::make_unique<Scratch>();
    board_ = std::make_unique<BoardProcess>(*db_, freshDatabase(),
                                            std::vector<std::string>{"--rate", "0"});
    client_ = std::make_unique<httplib::Client>("127.0.0.1", board_->port());
    client_->set_read_timeout(120, 0);
  }
  void TearDown() override {
    client_.reset();
    // A sanitizer build's board reports on its standard error, which is its log.
    board_->stop();
    std::string log = board_->log();
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
    board_.reset();
  }

  // A database of the test's own: a new SQLite file, or the PostgreSQL one
  // emptied first.
  std::string freshDatabase() {
    if (onPostgres()) emptyPostgres();
    return testDatabase(*db_);
  }

  json ranking(const std::string& query = "?limit=100") {
    auto res = client_->Get(("/api/ranking" + query).c_str());
    if (!res || res->status != 200) return json();
    return json::parse(res->body);
  }

  int64_t storedCount() {
    auto res = client_->Get("/healthz");
    return res && res->status == 200 ? json::parse(res->body).value("replays", int64_t(-1)) : -1;
  }

  static Scratch* scratch_;
  static std::vector<uint8_t>* honest_;
  static std::vector<uint8_t>* second_;
  std::unique_ptr<Scratch> db_;
  std::unique_ptr<BoardProcess> board_;
  std::unique_ptr<httplib::Client> client_;
};

Scratch* BoardServerTest::scratch_ = nullptr;
std::vector<uint8_t>* BoardServerTest::honest_ = nullptr;
std::vector<uint8_t>* BoardServerTest::second_ = nullptr;

TEST_F(BoardServerTest, UploadTable) {
  SimVerdict sim = simVerify(*scratch_, *honest_);
  ASSERT_EQ(sim.verdict, "ok");

  // The honest play goes in first, with the score the verifier gives.
  auto res = post(*client_, *honest_);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  json first = json::parse(res->body);
  EXPECT_EQ(first["score"], sim.score);
  EXPECT_EQ(first["rank"], 1);
  const int64_t honestId = first["id"];

  // The longest run that holds a direction, for flipping one of its bits.
  auto flipDirection = [](replay::Record& r) {
    replay::Run* longest = nullptr;
    for (replay::Run& run : r.runs) {
      if ((run.input & 0x0f) && (!longest || run.frames > longest->frames)) longest = &run;
    }
    longest->input ^= (longest->input & 0x0a) ? (longest->input & 0x0a) : 0x02;
  };
  // 40,004 single frames of changing input (46 KiB): the game holds 32,768 runs.
  auto fortyThousandRuns = [](replay::Record& r) {
    r.runs.clear();
    for (uint32_t i = 0; i < 40004; ++i) r.runs.push_back({uint8_t(i % 2 != 0 ? 2 : 8), 1});
    r.frames = 40004;
    r.digests.assign(r.frames / replay::kDigestEvery, 0);
  };
  std::vector<uint8_t> truncated(honest_->begin(), honest_->begin() + honest_->size() / 2);
  std::vector<uint8_t> wrongVersion = *honest_;
  wrongVersion[4] = 99;  // format version, then the checksum made right again
  uint32_t crc = replay::crc32(std::span(wrongVersion).first(wrongVersion.size() - 4));
  for (int i = 0; i < 4; ++i) wrongVersion[wrongVersion.size() - 4 + i] = uint8_t(crc >> (8 * i));
  std::vector<uint8_t> oversized(70 * 1024, 0x41);
  std::copy(honest_->begin(), honest_->end(), oversized.begin());

  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int status;
    const char* error;
  };
  const Case refusals[] = {
      {"flipped input bit", edited(*honest_, flipDirection), 422, "desync"},
      {"edited score", edited(*honest_, [](replay::Record& r) { r.score += 100; }), 422,
       "mismatch"},
      {"truncated", truncated, 422, "unreadable"},
      {"wrong version", wrongVersion, 422, "unreadable"},
      {"oversized", oversized, 413, "too large"},
      {"empty", {}, 422, "unreadable"},
      {"not a replay", std::vector<uint8_t>(500, 0xff), 422, "unreadable"},
      {"control character in name", named(*honest_, "a\x01z"), 422, "unreadable"},
      // The reader holds the game's name rule: a name the game would never
      // write is a file it cannot read.
      {"direction override in name",
       named(*honest_,
             "\xe2\x80\xae"
             "abc"),
       422, "unreadable"},
      {"a noncharacter in the name", named(*honest_, "ab\xef\xb7\x90"), 422, "unreadable"},
      {"more input runs than the game plays back", edited(*honest_, fortyThousandRuns), 422,
       "unwatchable"},
  };
  const json before = ranking();
  ASSERT_EQ(before["total"], 1);
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.what);
    auto r = post(*client_, c.file);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << r->body;
    EXPECT_EQ(json::parse(r->body).value("error", ""), c.error) << r->body;
    EXPECT_EQ(ranking(), before) << "a refusal changed the ranking";
    EXPECT_EQ(storedCount(), 1) << "a refusal stored something";  // read past any cache
  }

  // The same file again: the first id, nothing new stored.
  res = post(*client_, *honest_);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body)["id"], honestId);
  EXPECT_EQ(ranking(), before);

  // A name with markup and quotes is stored as given.
  const std::string markup = "<b>\"x\"&'y'</b>";
  res = post(*client_, named(*second_, markup));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  json after = ranking();
  ASSERT_EQ(after["total"], 2);
  bool found = false;
  for (const json& e : after["entries"]) found = found || e["name"] == markup;
  EXPECT_TRUE(found) << after.dump();

  // ... and shown escaped on the page.
  auto page = client_->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("&lt;b&gt;&quot;x&quot;&amp;&#39;y&#39;&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(page->body.find(markup), std::string::npos);

  // A stored play comes back as its canonical encoding, which is the same
  // play: sent again it is the first entry.
  auto file = client_->Get(("/api/replays/" + std::to_string(honestId)).c_str());
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  replay::Record record;
  std::string error;
  ASSERT_TRUE(replay::readReplay(*honest_, record, error)) << error;
  EXPECT_EQ(file->body, asText(board::canonicalPlay(record).file));
  res = post(*client_, std::vector<uint8_t>(file->body.begin(), file->body.end()));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body)["id"], honestId);
}

TEST_F(BoardServerTest, RankingOrderAndQueryChecks) {
  // Three plays: the ranking lists them by score, ranks counted from offset.
  std::vector<int> scores;
  int player = 0;
  for (const auto* f : {honest_, second_}) {
    auto res = post(*client_, named(*f, "player " + std::to_string(++player)));
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 201) << res->body;
    scores.push_back(json::parse(res->body)["score"]);
  }
  json all = ranking("?limit=10&offset=0");
  ASSERT_EQ(all["entries"].size(), 2u);
  EXPECT_GE(all["entries"][0]["score"], all["entries"][1]["score"]);
  EXPECT_EQ(all["entries"][0]["rank"], 1);
  json tail = ranking("?limit=1&offset=1");
  ASSERT_EQ(tail["entries"].size(), 1u);
  EXPECT_EQ(tail["entries"][0]["rank"], 2);
  EXPECT_EQ(tail["entries"][0]["id"], all["entries"][1]["id"]);
  for (const char* key : {"rank", "name", "score", "date", "id"})
    EXPECT_TRUE(tail["entries"][0].contains(key)) << key;

  struct Query {
    const char* path;
    int status;
  };
  const Query queries[] = {
      {"/api/ranking?limit=0", 400},
      {"/api/ranking?limit=101", 400},
      {"/api/ranking?limit=-1", 400},
      {"/api/ranking?limit=abc", 400},
      {"/api/ranking?limit=1e3", 400},
      {"/api/ranking?offset=-1", 400},
      {"/api/ranking?offset=x", 400},
      {"/api/ranking?limit=100", 200},
      {"/api/ranking?all=1", 200},
      {"/api/ranking?all=2", 400},
      {"/api/players/nobody", 404},
      {"/api/ranking", 200},
      {"/api/replays/999999", 404},
      {"/api/replays/abc", 404},
      {"/api/replays/0", 404},
      {"/nothing/here", 404},
      {"/healthz", 200},
      {"/?id=abc", 200},
      {"/api/replays/99999999999999999999999", 404},
  };
  for (const Query& q : queries) {
    auto res = client_->Get(q.path);
    ASSERT_TRUE(res) << q.path;
    EXPECT_EQ(res->status, q.status) << q.path << " " << res->body;
  }
}

// Sends raw bytes and reads until the server closes; the whole answer.
std::string rawExchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return {};
  }
  timeval tv{120, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  close(fd);
  return answer;
}

TEST_F(BoardServerTest, RefusesLargeBodyBeforeReadingItAndSurvivesJunk) {
  // Only the headers of a 10 MB upload: the answer comes without the body.
  std::string answer = rawExchange(
      board_->port(), "POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;

  const std::string junk[] = {
      "GARBAGE\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n",
      "POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: abc\r\n\r\n",
      "POST /api/replays HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
      std::string("\0\1\2\3\r\n\r\n", 8),
  };
  for (const std::string& j : junk) rawExchange(board_->port(), j);
  auto health = client_->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(BoardServerTest, CrashedWorkerIsReplaced) {
  std::vector<pid_t> workers = childrenOf(board_->pid());
  ASSERT_FALSE(workers.empty());
  for (pid_t w : workers) kill(w, SIGKILL);
  // An upload that meets a dead worker gets 500; the worker is started again
  // and the same file then goes in.
  int status = 0;
  for (int attempt = 0; attempt < 10 && status != 201; ++attempt) {
    auto res = post(*client_, *honest_);
    ASSERT_TRUE(res);
    status = res->status;
    EXPECT_TRUE(status == 201 || status == 500) << status << " " << res->body;
  }
  EXPECT_EQ(status, 201);
  EXPECT_TRUE(board_->running());
  EXPECT_EQ(ranking()["total"], 1);
}

TEST(BoardFlood, RateLimitGivesExactStatusCodes) {
  Scratch scratch;
  // Three requests at once, then one a thousand seconds: a flood meets 429.
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "flood.db").string(),
                     {"--rate", "0.001", "--burst", "3"});
  httplib::Client c("127.0.0.1", board.port());
  std::vector<int> statuses;
  for (int i = 0; i < 8; ++i) {
    auto res = c.Get("/api/ranking");
    statuses.push_back(res ? res->status : -1);
    if (res && res->status == 429) {
      EXPECT_TRUE(res->has_header("Retry-After"));
    }
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 429, 429, 429, 429, 429}));
  // Uploads count too, and health checks never do.
  auto up = c.Post("/api/replays", std::string(100, 'x'), "application/octet-stream");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 429);
  auto health = c.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_NE(board.log().find("method=GET path=/api/ranking status=429"), std::string::npos)
      << board.log();
}

}  // namespace
}  // namespace board_test
