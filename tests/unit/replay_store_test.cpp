// Replays kept beside the ranking: every entry's replay re-runs to that
// entry's score, last.nrp is the last play, the ranking file is unchanged in
// form, and files no entry refers to are gone after the next save.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/program_state.h"
#include "files/replay_file.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "tests/unit/unit_fixture.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/verify/replay_verify.h"

namespace {

namespace fs = std::filesystem;

// Plays of different scores: the longer the player sits still at the start,
// the fewer bullets it meets.
std::string scriptFor(int i) {
  // Each line is a frame count and the keys held for it. Play 2, for example, is 494 frames of
  // nothing, 262 of R1 and 900 of UL.
  return std::to_string(300 + 97 * i) + "*\n" + std::to_string(200 + 31 * i) + "*R1\n900*UL\n";
}

// Runs one whole scripted play that keeps its files under sysdata. The options hold only a pointer
// into that string, so it has to live until runPlay returns. A script that fails to parse is
// reported, but the function still has to return a result, so it does not stop there.
sim::SimResult play(const std::string& sysdata, const std::string& text) {
  sim::InputScript script;
  std::string error;
  EXPECT_TRUE(sim::parseInputScript(text, script, error)) << error;
  sim::SimOptions options;
  options.sysdata = sysdata.c_str();
  return sim::runPlay(script, options);
}

// The ranking and its replays as a fresh start of the game sees them.
struct Kept {
  std::array<RankEntry, kRankPlaces> entries;
  std::array<std::string, kRankPlaces> replays;  // "" for none
};

// beginPlay has to come first: it makes the program read the ranking and the index from sysdata
// again. The entries and paths are then copied out, since the next play changes the program's own
// ranking.
Kept readKept(const std::string& sysdata) {
  sim::SimOptions options;
  options.sysdata = sysdata.c_str();
  sim::beginPlay(options);
  Kept k;
  for (int i = 0; i < kRankPlaces; ++i) {
    k.entries[size_t(i)] = rankEntries[size_t(i)];
    std::array<char, kReplayPathSize> path;
    // The path buffer is not initialised, so it is read only when replayPath reports a replay for
    // the place.
    if (replayPath(i, path)) k.replays[size_t(i)] = path.data();
  }
  return k;
}

replay::VerifyReport verifyFile(const fs::path& file) {
  return replay::verifyReplay(unit_support::readBytes(file));
}

// After each of twelve plays the folder is read back as a new start would see it. Every kept
// replay must re-run to the score of its own entry, and the folder may hold nothing but last.nrp,
// the index and files that an entry refers to.
TEST(ReplayStore, EveryEntryKeepsItsOwnPlayAndNothingElseStays) {
  unit_support::Scratch dir;
  const std::string sysdata = dir / "sysdata";
  const fs::path folder = dir.path() / "sysdata" / "replays";
  std::vector<int32_t> scores;
  // A kept replay is named by its content, so each distinct file is verified once.
  std::map<std::string, replay::VerifyReport> verified;
  for (int i = 0; i < 12; ++i) {
    const sim::SimResult r = play(sysdata, scriptFor(i));
    ASSERT_TRUE(r.finished);
    scores.push_back(r.score);

    // last.nrp is this play, whatever it scored.
    const replay::VerifyReport last = verifyFile(folder / "last.nrp");
    EXPECT_EQ(last.verdict, replay::Verdict::kOk) << last.error;
    EXPECT_EQ(last.recordedScore, r.score);
    EXPECT_EQ(last.name, "player1");

    const Kept kept = readKept(sysdata);
    // Replays are tied to entries outside the ranking file, so its size must not change.
    EXPECT_EQ(fs::file_size(dir.path() / "sysdata" / "score.hsd"), 724u);
    std::set<std::string> referenced;
    int withReplay = 0;
    for (int p = 0; p < kRankPlaces; ++p) {
      if (kept.replays[size_t(p)].empty()) continue;
      ++withReplay;
      const std::string name = fs::path(kept.replays[size_t(p)]).filename();
      referenced.insert(name);
      // Verifying re-runs the whole play, so each file is done once and the result is compared
      // again for every later ranking that still refers to it.
      if (verified.count(name) == 0) verified[name] = verifyFile(kept.replays[size_t(p)]);
      const replay::VerifyReport& v = verified[name];
      EXPECT_EQ(v.verdict, replay::Verdict::kOk) << "play " << i << ", place " << p;
      EXPECT_EQ(v.score, kept.entries[size_t(p)].score) << "play " << i << ", place " << p;
    }
    // The default entries have no replay; every play that ranked has one.
    int ranked = 0;
    for (const RankEntry& e : kept.entries) ranked += e.stage == kEnteredStage && e.score > 0;
    // After i + 1 plays there can be at most i + 1 replays. The smaller number is used so that
    // entries which pass the count above without having been played do not raise the expectation.
    EXPECT_EQ(withReplay, std::min(i + 1, ranked)) << "play " << i;
    for (const auto& f : fs::directory_iterator(folder)) {
      const std::string name = f.path().filename();
      // The set is rebuilt after each play, so the replay of an entry that was pushed out of the
      // ranking counts as a leftover here.
      EXPECT_TRUE(name == "last.nrp" || name == "index.txt" || referenced.count(name) == 1)
          << "play " << i << " left " << name;
    }
  }
  // If most plays scored the same, a replay tied to the wrong entry could pass the score check
  // unnoticed.
  EXPECT_GT(std::set<int32_t>(scores.begin(), scores.end()).size(), 5u)
      << "the plays should score differently";
}

// Writes a changed index over a good one and loads the ranking anew. An entry may lose its replay,
// which the loop skips, but a replay that is still given must verify and match the entry's score.
TEST(ReplayStore, AStaleOrDamagedIndexNeverGivesAnEntryAnotherPlaysReplay) {
  unit_support::Scratch dir;
  const std::string sysdata = dir / "sysdata";
  const fs::path index = dir.path() / "sysdata" / "replays" / "index.txt";
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(play(sysdata, scriptFor(i)).finished);
  const std::vector<uint8_t> good = unit_support::readBytes(index);
  const std::string text(good.begin(), good.end());

  const struct {
    const char* what;
    std::string index;
  } cases[] = {
      {"missing", ""},
      {"cut in a line", text.substr(0, text.find('\n') + 10)},
      {"lines swapped",
       text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n')) +
           text.substr(0, text.find('\n') + 1) +
           text.substr(text.find('\n', text.find('\n') + 1) + 1)},
      {"scores edited", "9999 1 " + text.substr(text.find(' ', text.find(' ') + 1) + 1)},
      {"garbage", "x y z\n\n\n- - - -\n"},
  };
  for (const auto& c : cases) {
    unit_support::writeBytes(index, std::vector<uint8_t>(c.index.begin(), c.index.end()));
    const Kept kept = readKept(sysdata);
    for (int p = 0; p < kRankPlaces; ++p) {
      if (kept.replays[size_t(p)].empty()) continue;
      const replay::VerifyReport v = verifyFile(kept.replays[size_t(p)]);
      EXPECT_EQ(v.verdict, replay::Verdict::kOk) << c.what;
      EXPECT_EQ(v.score, kept.entries[size_t(p)].score) << c.what << ", place " << p;
    }
  }
}

// The last name line wins, and the carriage return at its end is not part of the name. An empty
// name, one of 17 characters or one with a tab falls back to player1, as does a file with no name
// line.
TEST(ReplayStore, ThePlayersNameGoesToTheEntryAndTheReplay) {
  const struct {
    std::string options;
    const char* name;
  } cases[] = {
      {"", "player1"},
      {"board=http://127.0.0.1:8077\nname=ネロカ\n", "ネロカ"},
      {"name=first\nname=Ann Lee\r\n", "Ann Lee"},
      {"name=\n", "player1"},                   // empty: not a name
      {"name=0123456789abcdefg\n", "player1"},  // 17 characters
      {"name=tab\there\n", "player1"},
  };
  for (const auto& c : cases) {
    unit_support::Scratch dir;
    const std::string sysdata = dir / "sysdata";
    // The options have to be in place before the play starts, since the name is taken from them.
    unit_support::writeBytes(dir.path() / "sysdata" / "options.txt",
                             std::vector<uint8_t>(c.options.begin(), c.options.end()));
    const sim::SimResult r = play(sysdata, scriptFor(1));
    ASSERT_TRUE(r.finished);
    const replay::VerifyReport last = verifyFile(dir.path() / "sysdata" / "replays" / "last.nrp");
    EXPECT_EQ(last.verdict, replay::Verdict::kOk) << c.options;
    EXPECT_EQ(last.name, c.name) << c.options;
    const Kept kept = readKept(sysdata);
    bool entered = false;
    for (const RankEntry& e : kept.entries) {
      // The entry is found by score and name together, so its place in the ranking does not
      // matter.
      entered = entered || (e.score == r.score && std::string(e.name.data()) == c.name);
    }
    EXPECT_TRUE(entered) << c.options;
  }
}

}  // namespace
