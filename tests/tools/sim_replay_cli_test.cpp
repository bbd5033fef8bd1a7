// neroka-sim --record and --verify run as a player or the board would: the
// replay written, its verdict as JSON and the exit code for each verdict.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/replay_file.h"

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string out, err;
};

using test_support::readText;

class SimCli : public ::testing::Test {
 protected:
  void SetUp() override {}
  ToolRun sim(const std::string& args) {
    const std::string cmd = std::string("'") + NEROKA_SIM + "' " + args + " >'" +
                            (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    ToolRun r;
    const int w = std::system(cmd.c_str());
    r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    r.out = readText(dir_ / "out");
    r.err = readText(dir_ / "err");
    return r;
  }
  fs::path file(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return dir_ / name;
  }
  std::string path(const std::string& name) { return "'" + (dir_ / name).string() + "'"; }
  test_support::Scratch scratch_;
  const fs::path dir_ = scratch_.path();
};

std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
std::string textOf(const std::vector<uint8_t>& b) { return {b.begin(), b.end()}; }

TEST_F(SimCli, RecordsAndVerifiesWithAVerdictAndExitCodeForEach) {
  file("play.txt", "300*R\n1*P\n20*\n1*P\n400*DL1\n300*U2\n500*LU\n");
  const ToolRun plain = sim("--play " + path("play.txt"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const ToolRun rec = sim("--play " + path("play.txt") + " --record " + path("a.nrp"));
  ASSERT_EQ(rec.status, 0) << rec.err;
  EXPECT_EQ(rec.out, plain.out) << "recording changes nothing of the play's output";
  ASSERT_EQ(sim("--play " + path("play.txt") + " --record " + path("b.nrp")).status, 0);
  const std::string honest = readText(dir_ / "a.nrp");
  EXPECT_EQ(honest, readText(dir_ / "b.nrp"));

  replay::Record r;
  std::string error;
  ASSERT_TRUE(replay::readReplay(bytesOf(honest), r, error)) << error;
  const std::string score = std::to_string(r.score);
  ASSERT_GT(r.score, 0);

  replay::Record edited = r;
  edited.score += 5;
  replay::Record moved = r;  // a digest that the re-run cannot meet
  moved.digests[5] ^= 1;
  std::string badSum = honest;
  badSum[badSum.size() - 2] ^= 1;

  const struct {
    const char* what;
    std::string bytes;
    int status;
    std::string json;  // the start of the output
    const char* err;   // in standard error; "" for nothing at all
  } cases[] = {
      {"honest", honest, 0,
       "{\"verdict\":\"ok\",\"score\":" + score + ",\"recordedScore\":" + score, ""},
      {"edited score", textOf(replay::writeReplay(edited)), 1,
       "{\"verdict\":\"mismatch\",\"score\":" + score, ""},
      {"moved", textOf(replay::writeReplay(moved)), 1, "{\"verdict\":\"desync\"", ""},
      {"bad checksum", badSum, 2, "{\"verdict\":\"unreadable\"", "bad checksum"},
      {"truncated", honest.substr(0, honest.size() / 2), 2, "{\"verdict\":\"unreadable\"",
       "truncated"},
      {"2 MiB", std::string(2 << 20, 'x'), 2, "{\"verdict\":\"unreadable\"", "larger than 1 MiB"},
  };
  for (const auto& c : cases) {
    file("t.nrp", c.bytes);
    const ToolRun v = sim("--verify " + path("t.nrp"));
    EXPECT_EQ(v.status, c.status) << c.what << ": " << v.out << v.err;
    EXPECT_EQ(v.out.rfind(c.json, 0), 0u) << c.what << ": " << v.out;
    if (*c.err == '\0') {
      EXPECT_EQ(v.err, "") << c.what;
    } else {
      EXPECT_NE(v.err.find(c.err), std::string::npos) << c.what << ": " << v.err;
    }
  }
  const ToolRun frames = sim("--verify " + path("a.nrp"));
  EXPECT_NE(frames.out.find("\"frames\":" + std::to_string(r.frames) + "}"), std::string::npos)
      << frames.out;
  file("t.nrp", textOf(replay::writeReplay(moved)));
  EXPECT_NE(sim("--verify " + path("t.nrp")).out.find(",\"desyncSecond\":5}"), std::string::npos);

  const ToolRun missing = sim("--verify " + path("none.nrp"));
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// A play started from the title's menu, as a player starts one, keeps a
// replay that re-runs to the same score: the title's frame that started the
// play is not part of it. Button 1 is held and let go around the start, so
// a replay shifted by a frame would steer differently. With --utc the play
// is saved with that date, so the same run gives the same bytes.
TEST_F(SimCli, APlayStartedFromTheTitleVerifies) {
  const struct {
    const char* what;
    const char* script;
  } cases[] = {
      {"tapped start, then right", "25*\n1\n150*\n1\n300*\n2000*R\n3000*DL1\n"},
      {"start held into the play", "25*\n1\n150*\n400*1\n1*P\n30*\n1*P\n5000*UR\n"},
  };
  for (const auto& c : cases) {
    file("boot.txt", c.script);
    std::error_code ec;
    fs::remove_all(dir_ / "sd", ec);
    const ToolRun boot = sim("--boot " + path("boot.txt") + " --frames 6500 --sysdata " +
                             path("sd") + " --utc 1797231212");
    ASSERT_EQ(boot.status, 0) << c.what << ": " << boot.err;
    const ToolRun v = sim("--verify " + path("sd/replays/last.nrp"));
    EXPECT_EQ(v.status, 0) << c.what << ": " << v.out << v.err;
    EXPECT_EQ(v.out.rfind("{\"verdict\":\"ok\"", 0), 0u) << c.what << ": " << v.out;
    replay::Record r;
    std::string error;
    ASSERT_TRUE(replay::readReplay(bytesOf(readText(dir_ / "sd/replays/last.nrp")), r, error))
        << c.what << ": " << error;
    EXPECT_EQ(r.utcSeconds, 1797231212) << c.what;
  }
}

TEST_F(SimCli, RefusesBadOptionsAndNames) {
  file("play.txt", "10*R\n");
  const struct {
    std::string args;
    const char* err;
  } cases[] = {
      {"--verify", "usage"},
      {"--verify x --record y", "usage"},
      {"--play " + path("play.txt") + " --name x", "usage"},
      {"--play " + path("play.txt") + " --record " + path("n.nrp") + " --name 0123456789abcdefg",
       "longer than 16"},
      {"--play " + path("play.txt") + " --record " + path("n.nrp") + " --name ''", "empty"},
      {"--play " + path("play.txt") + " --utc 0", "usage"},
      {"--boot " + path("play.txt") + " --frames 10 --utc 1e9", "not a date"},
      {"--boot " + path("play.txt") + " --frames 10 --utc 253402300800", "not a date"},
  };
  for (const auto& c : cases) {
    const ToolRun r = sim(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "n.nrp"));
}

// An options.txt an older settings tool wrote with a name the game cannot
// hold whole (sixteen four-byte characters, 64 bytes) or one the board would
// refuse: the play's replay still reads and verifies, with the long name cut
// on a character boundary and the other replaced by the default.
TEST_F(SimCli, AStoredNameBreakingTheRuleNeverMakesAnUnreadableReplay) {
  const struct {
    std::string stored;
    std::string written;
  } cases[] = {
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
      {"Aki\u202e", "player1"},  // replaced: a broken character is not cut away
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "sd");
    fs::create_directories(dir_ / "sd");
    file("sd/options.txt", "name=" + c.stored + "\n");
    file("empty.txt", "");
    const ToolRun play = sim("--play " + path("empty.txt") + " --sysdata " + path("sd"));
    ASSERT_EQ(play.status, 0) << play.err;
    const std::string written = readText(dir_ / "sd" / "replays" / "last.nrp");
    replay::Record r;
    std::string error;
    ASSERT_TRUE(replay::readReplay(bytesOf(written), r, error)) << c.stored << ": " << error;
    EXPECT_EQ(r.name, c.written);
    const ToolRun verified = sim("--verify " + path("sd/replays/last.nrp"));
    EXPECT_EQ(verified.status, 0) << c.stored << ": " << verified.out << verified.err;
  }
}

}  // namespace

namespace {

// The golden plays and the record, each as it is and made into every other
// verdict: a score edited (mismatch), a digest that cannot be met (desync),
// bytes cut off (unreadable).
std::vector<std::vector<uint8_t>> sixtyFourReplays() {
  std::vector<std::vector<uint8_t>> honest;
  for (const char* name : {"boot", "dirs", "idle", "long", "turns"}) {
    honest.push_back(bytesOf(readText(fs::path(NEROKA_GOLDEN_DIR) / (std::string(name) + ".nrp"))));
  }
  honest.push_back(bytesOf(readText(NEROKA_RECORD_FILE)));
  std::vector<std::vector<uint8_t>> all;
  for (size_t k = 0; all.size() < 64; ++k) {
    const std::vector<uint8_t>& base = honest[k % honest.size()];
    replay::Record r;
    std::string error;
    EXPECT_TRUE(replay::readReplay(base, r, error)) << error;
    switch (k / honest.size() % 4) {
      case 0: all.push_back(base); break;
      case 1:
        r.score += int32_t(1 + k);
        all.push_back(replay::writeReplay(r));
        break;
      case 2:
        r.digests[k % r.digests.size()] ^= 1;
        all.push_back(replay::writeReplay(r));
        break;
      case 3: all.emplace_back(base.begin(), base.begin() + std::ptrdiff_t(base.size() / 2)); break;
    }
  }
  return all;
}

}  // namespace

TEST_F(SimCli, ManyReplaysOnThreadsGetTheVerdictsEachGetsAlone) {
  const std::vector<std::vector<uint8_t>> replays = sixtyFourReplays();
  std::string names;
  std::vector<std::string> alone;
  int worst = 0;
  for (size_t i = 0; i < replays.size(); ++i) {
    const std::string name = "r" + std::to_string(i) + ".nrp";
    file(name, textOf(replays[i]));
    names += " " + path(name);
    const ToolRun one = sim("--verify " + path(name));
    alone.push_back(one.out);
    worst = std::max(worst, one.status);
  }
  names += " " + path("no-such.nrp");
  alone.push_back("{\"verdict\":\"unreadable\"}\n");
  worst = 2;

  std::string expected;
  for (const std::string& line : alone) expected += line;
  for (const char* threads : {"8", "3"}) {
    const ToolRun many = sim("--verify" + names + " --threads " + threads);
    EXPECT_EQ(many.out, expected) << threads << " threads";
    EXPECT_EQ(many.status, worst) << threads << " threads";
  }
  // Every verdict is there, so the comparison covers each kind of answer.
  for (const char* verdict : {"ok", "mismatch", "desync", "unreadable"}) {
    EXPECT_NE(expected.find(std::string("\"verdict\":\"") + verdict + "\""), std::string::npos)
        << verdict;
  }
}
