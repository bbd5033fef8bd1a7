// A play is what the rules read of it: bits of the input the rules never
// act on make no new play, whoever sends it; and a copy of another owner's
// play with some steering changed is refused as a copy, while plays that
// merely look alike (the golden plays, seeded scripts, plays the solver
// found) are never taken for copies of one another.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <thread>

#include "board/board_api.h"
#include "board/play_key.h"
#include "board/play_timeline.h"
#include "files/replay_file.h"
#include "tests/board/board_harness.h"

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

// Input with no pause: runs of the eight directions and standing still, at
// both speeds, from a fixed generator.
std::vector<uint8_t> seededInputs(uint32_t seed, size_t frames) {
  static const uint8_t kMoves[] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x09, 0x00};
  std::mt19937 rng(seed * 2654435761u + 7u);
  std::vector<uint8_t> inputs;
  while (inputs.size() < frames) {
    const uint8_t move = uint8_t(kMoves[rng() % 9] | (rng() % 3 == 0 ? 0x10 : 0));
    inputs.insert(inputs.end(), 10 + rng() % 120, move);
  }
  inputs.resize(frames);
  return inputs;
}

// Another steering than `input` holds: a different direction, or the other speed.
uint8_t otherSteering(uint8_t input, uint32_t pick) {
  static const uint8_t kMoves[] = {0x01, 0x03, 0x02, 0x06, 0x04, 0x0c, 0x08, 0x09};
  const uint8_t move = kMoves[pick % 8];
  return move == (input & 0x0f) ? uint8_t(move ^ 0x10) : move;
}

// `inputs` with `count` steering frames changed, spread by a fixed
// generator, or (count < 0) every steering frame from the last -count on
// steered some other way.
std::vector<uint8_t> changed(std::vector<uint8_t> inputs, int count, uint32_t seed) {
  const size_t from = board::playTimeline().steerFrom;
  const size_t frames = board::playTimeline().steerFrames;
  std::mt19937 rng(seed);
  if (count < 0) {
    for (size_t f = from + frames - size_t(-count); f < from + frames; ++f)
      inputs[f] = otherSteering(inputs[f], uint32_t(f / 40 + 3));
    return inputs;
  }
  std::set<size_t> picked;
  while (int(picked.size()) < count) picked.insert(from + rng() % frames);
  for (size_t f : picked) inputs[f] = otherSteering(inputs[f], rng());
  return inputs;
}

class BoardCopiesOfOthers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (onPostgres()) emptyPostgres();
    board_ = std::make_unique<BoardProcess>(
        scratch_, testDatabase(scratch_),
        std::vector<std::string>{"--rate", "0", "--record", NEROKA_RECORD_FILE});
  }
  UploadReply send(const std::vector<uint8_t>& file, const plat::PlayerKey& key) {
    httplib::Client c("127.0.0.1", board_->port());
    c.set_read_timeout(120, 0);
    return upload(c, file, key);
  }
  std::vector<uint8_t> record(const std::vector<uint8_t>& inputs, const std::string& name) {
    return named(recordReplay(scratch_, scriptOf(inputs), "p" + std::to_string(++serial_)), name);
  }
  Scratch scratch_;
  std::unique_ptr<BoardProcess> board_;
  int serial_ = 0;
};

TEST_F(BoardCopiesOfOthers, CopiesWithSomeSteeringChangedAreRefused) {
  const plat::PlayerKey alice = newPlayerKey(), thief = newPlayerKey();
  const std::vector<uint8_t> mine = seededInputs(5, 4600);
  const UploadReply first = send(record(mine, "alice"), alice);
  ASSERT_EQ(first.status, 201) << first.body;
  const UploadReply shipped = send(named(readFile(NEROKA_RECORD_FILE), "thief"), thief);
  ASSERT_EQ(shipped.status, 409) << "the record is the board's: " << shipped.body;
  const struct {
    const char* whose;
    std::vector<uint8_t> inputs;
    int64_t id;
  } originals[] = {
      {"alice's play", mine, json::parse(first.body)["id"]},
      {"the record", inputsOf(readFile(NEROKA_RECORD_FILE)), json::parse(shipped.body)["id"]},
  };
  for (const auto& o : originals) {
    for (const int count : {1, 10, 100, -600}) {
      SCOPED_TRACE(std::string(o.whose) + ", " +
                   (count < 0 ? "the last 10 s steered otherwise"
                              : std::to_string(count) + " frames changed"));
      const std::vector<uint8_t> copy = record(changed(o.inputs, count, 11), "thief");
      const UploadReply r = send(copy, thief);
      EXPECT_EQ(r.status, 409) << r.body;
      EXPECT_EQ(json::parse(r.body).value("error", ""), "copy") << r.body;
      EXPECT_EQ(json::parse(r.body).value("id", int64_t(0)), o.id) << r.body;
    }
  }
  // The owner may improve her own play.
  const UploadReply better = send(record(changed(mine, 100, 12), "alice"), alice);
  EXPECT_EQ(better.status, 201) << better.body;
}

TEST_F(BoardCopiesOfOthers, PlaysThatMerelyLookAlikeAreNeverCopies) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> plays;
  for (const auto& e : std::filesystem::directory_iterator(NEROKA_GOLDEN_DIR)) {
    if (e.path().extension() == ".nrp") plays.emplace_back(e.path().stem(), readFile(e.path()));
  }
  for (uint32_t seed = 1; seed <= 6; ++seed)
    plays.emplace_back("script" + std::to_string(seed), record(seededInputs(seed, 4600), "x"));
  // Plays found by the solver from three seeds, searched side by side.
  std::vector<std::thread> solvers;
  for (int seed = 1; seed <= 3; ++seed) {
    solvers.emplace_back([this, seed] {
      runProcess({NEROKA_SOLVE, "--seconds", "2", "--threads", "1", "--seed", std::to_string(seed),
                  "--out", (scratch_.path() / ("solved" + std::to_string(seed) + ".nrp")).string()},
                 true);
    });
  }
  for (std::thread& t : solvers) t.join();
  for (int seed = 1; seed <= 3; ++seed) {
    const auto file = readFile(scratch_.path() / ("solved" + std::to_string(seed) + ".nrp"));
    ASSERT_FALSE(file.empty()) << "the solver wrote no play for seed " << seed;
    plays.emplace_back("solved" + std::to_string(seed), file);
  }
  for (const auto& [name, file] : plays) {
    SCOPED_TRACE(name);
    const UploadReply r = send(named(file, name), newPlayerKey());
    EXPECT_EQ(r.status, 201) << r.body;
  }
}

// Two boards on one database take, at once, an upload each that passed
// every early check while neither play was stored: a play by one key and a
// copy of it by another. Whichever the database takes second is the copy,
// whichever order the two finish in.
class BoardCopyRace : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "postgresql") {
      if (!onPostgres()) GTEST_SKIP() << "no PostgreSQL (run through with_postgres.sh)";
      emptyPostgres();
      url_ = std::getenv("NEROKA_BOARD_PG");
    } else {
      url_ = "sqlite:" + (scratch_.path() / "race.db").string();
    }
  }
  static board::Upload signedUpload(const std::vector<uint8_t>& file, const plat::PlayerKey& key) {
    std::array<char, plat::kSignatureHex + 1> signature{};
    plat::signUpload(key, file, signature);
    return {"127.0.0.1", key.publicHex.data(), signature.data(),
            std::string(file.begin(), file.end())};
  }
  // What the verifier finds of an honest recording: what it claims.
  static board::Verification honest(const std::vector<uint8_t>& file) {
    board::Verification v;
    v.outcome = board::Verification::Outcome::kOk;
    v.score = decode(file).score;
    v.frames = int64_t(decode(file).frames);
    return v;
  }
  Scratch scratch_;
  std::string url_;
};

TEST_P(BoardCopyRace, OfTwoCopiesVerifiedSideBySideOnlyTheFirstStoredIsKept) {
  const std::vector<uint8_t> inputs = seededInputs(9, 4600);
  const std::vector<uint8_t> mine =
      named(recordReplay(scratch_, scriptOf(inputs), "race-own"), "alice");
  const std::vector<uint8_t> copy =
      named(recordReplay(scratch_, scriptOf(changed(inputs, 10, 4)), "race-copy"), "thief");
  board::VerifyPool pool(NEROKA_BOARD, {"--verify-worker"}, 1, 4, 60);
  for (const bool copyFirst : {false, true}) {
    SCOPED_TRACE(copyFirst ? "the copy stored first" : "the original stored first");
    if (onPostgres() && std::string(GetParam()) == "postgresql") emptyPostgres();
    std::filesystem::remove(scratch_.path() / "race.db");
    auto one = board::openStore(url_);
    auto two = board::openStore(url_);
    board::BoardApi first(*one, pool, 0, 60), second(*two, pool, 0, 60);
    const plat::PlayerKey alice = newPlayerKey(), thief = newPlayerKey();
    board::BoardApi::Prepared a = first.prepareUpload(signedUpload(mine, alice), 2'000'000'000);
    board::BoardApi::Prepared b = second.prepareUpload(signedUpload(copy, thief), 2'000'000'000);
    ASSERT_TRUE(a.pending && b.pending) << (a.answer ? a.answer->body : b.answer->body);
    const board::Answer earlier = copyFirst ? second.finishUpload(*b.pending, honest(copy))
                                            : first.finishUpload(*a.pending, honest(mine));
    const board::Answer later = copyFirst ? first.finishUpload(*a.pending, honest(mine))
                                          : second.finishUpload(*b.pending, honest(copy));
    ASSERT_EQ(earlier.status, 201) << earlier.body;
    EXPECT_EQ(later.status, 409) << later.body;
    EXPECT_EQ(json::parse(later.body).value("error", ""), "copy") << later.body;
    EXPECT_EQ(json::parse(later.body).value("id", int64_t(-1)),
              json::parse(earlier.body).value("id", int64_t(0)));
    EXPECT_EQ(one->count(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, BoardCopyRace, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace board_test
