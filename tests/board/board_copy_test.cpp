// A play is what the rules read of it: bits of the input the rules never
// act on make no new play, whoever sends it; and a copy of another owner's
// play with some steering changed is refused as a copy, while plays that
// merely look alike (the golden plays, seeded scripts, plays the solver
// found) are never taken for copies of one another.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "files/replay_file.h"
#include "tests/board/board_harness.h"
#include "tools/board/play_key.h"
#include "tools/board/play_timeline.h"

namespace board_test {
namespace {

using nlohmann::json;

constexpr uint8_t kUp = 0x01, kDown = 0x04, kAllDirections = 0x0f;
constexpr uint8_t kButton2 = 0x20, kButton3 = 0x40;

replay::Record decode(const std::vector<uint8_t>& file) {
  replay::Record r;
  std::string error;
  if (!replay::readReplay(file, r, error)) throw std::runtime_error(error);
  return r;
}

std::vector<uint8_t> withHeldBefore(const std::vector<uint8_t>& file, uint8_t held) {
  replay::Record r = decode(file);
  r.heldBefore = held;
  return replay::writeReplay(r);
}

struct Variant {
  std::string what;
  std::vector<uint8_t> file;
};

// The same play with input the rules never read added, each way the
// attacks found; every one verifies to the same digests on its own.
std::vector<Variant> unreadInputTable(const std::vector<uint8_t>& play) {
  const size_t frames = decode(play).frames;
  const size_t steerFrom = board::playTimeline().steerFrom;
  const size_t middle = steerFrom + board::playTimeline().steerFrames / 2;
  return {
      {"button 3 on one frame",
       withInputs(play, [&](size_t f, uint8_t in) { return f == middle ? in | kButton3 : in; })},
      {"button 2 on every frame",
       withInputs(play, [](size_t, uint8_t in) { return in | kButton2; })},
      {"every direction during the entry",
       withInputs(play,
                  [&](size_t f, uint8_t in) { return f < steerFrom ? in | kAllDirections : in; })},
      {"every direction in the last 300 frames",
       withInputs(play, [&](size_t f,
                            uint8_t in) { return f + 300 >= frames ? in | kAllDirections : in; })},
      {"up turned into up and down",
       withInputs(play, [](size_t,
                           uint8_t in) { return (in & kAllDirections) == kUp ? in | kDown : in; })},
      {"held-before byte set to the first frame's input",
       withHeldBefore(play, inputsOf(play).front())},
  };
}

// The input as the rules read it, written as a replay of its own with the
// original's digests: it verifies exactly as the original does, so nothing
// the key leaves out is read by the rules.
std::vector<uint8_t> asReadByTheRules(const std::vector<uint8_t>& file) {
  const std::vector<uint8_t> read = board::inputAsRead(decode(file));
  return withHeldBefore(withInputs(file, [&](size_t f, uint8_t) { return read[f]; }), 0);
}

class BoardCopyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new Scratch;
    plays_ = new std::vector<Variant>{
        {"the record", readFile(NEROKA_RECORD_FILE)},
        {"a scripted play with pauses", recordReplay(*scratch_, playScript(71), "s71")},
    };
  }
  static void TearDownTestSuite() {
    delete plays_;
    delete scratch_;
  }
  static Scratch* scratch_;
  static std::vector<Variant>* plays_;
};

Scratch* BoardCopyTest::scratch_ = nullptr;
std::vector<Variant>* BoardCopyTest::plays_ = nullptr;

TEST_F(BoardCopyTest, InputTheRulesDoNotReadMakesNoNewPlay) {
  for (const Variant& play : *plays_) {
    SCOPED_TRACE(play.what);
    const SimVerdict original = simVerify(*scratch_, play.file);
    ASSERT_EQ(original.verdict, "ok");
    const SimVerdict read = simVerify(*scratch_, asReadByTheRules(play.file));
    EXPECT_EQ(read.verdict, "ok");
    EXPECT_EQ(read.score, original.score);
    const std::string key = board::canonicalPlay(decode(play.file)).playKey;
    for (const Variant& v : unreadInputTable(play.file)) {
      SCOPED_TRACE(v.what);
      const SimVerdict verdict = simVerify(*scratch_, v.file);
      EXPECT_EQ(verdict.verdict, "ok");
      EXPECT_EQ(verdict.score, original.score);
      EXPECT_EQ(board::canonicalPlay(decode(v.file)).playKey, key);
    }
  }
}

TEST_F(BoardCopyTest, EachSuchCopyUploadedByAnotherKeyIsTheFirstEntry) {
  Scratch db;
  if (onPostgres()) emptyPostgres();
  BoardProcess board(db, testDatabase(db), {"--rate", "0", "--record", ""});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  for (const Variant& play : *plays_) {
    SCOPED_TRACE(play.what);
    UploadReply first = upload(c, play.file, newPlayerKey());
    ASSERT_EQ(first.status, 201) << first.body;
    const int64_t id = json::parse(first.body)["id"];
    int n = 0;
    for (const Variant& v : unreadInputTable(play.file)) {
      SCOPED_TRACE(v.what);
      UploadReply r = upload(c, named(v.file, "thief" + std::to_string(++n)), newPlayerKey());
      EXPECT_EQ(r.status, 200) << r.body;
      EXPECT_EQ(json::parse(r.body).value("id", int64_t(0)), id) << r.body;
    }
  }
  httplib::Client reader("127.0.0.1", board.port());
  auto all = reader.Get("/api/ranking?all=1&limit=100");
  ASSERT_TRUE(all);
  EXPECT_EQ(json::parse(all->body)["entries"].size(), plays_->size()) << all->body;
}

}  // namespace
}  // namespace board_test
