// The ranking save killed at any moment: whatever instant the process dies,
// the file on disk is a whole ranking, the last complete save or the one that
// was under way, never torn, empty or missing once it existed.
//
// Where the kills fall is decided by the saver's own progress, never by a
// clock: it stops itself before each of its file calls in turn, and it is
// killed from outside once it has reported a chosen number of saves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/config_file.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "tests/reliability/ranking_file.h"
#include "tests/support/scratch.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/verify/replay_verify.h"

namespace reliability {

using namespace test_support;
namespace {

// Long enough for a saver on a machine under any load; only a saver that
// hangs ever waits this long.
constexpr int kReportWaitMs = 120'000;

// The ranking after the save that made best the best score.
Ranking rankingWithBest(int32_t best) {
  Ranking r = defaultRanking();
  for (int32_t s = 11; s <= best; ++s) r = entered(r, s);
  return r;
}

// One report of the saver: the best score on disk after start-up or a save,
// and the file calls it had made by then.
struct Report {
  int32_t best = -1;
  long calls = 0;
};

// A running saver and its report lines.
class Saver {
 public:
  // dieAt > 0: the saver kills itself just before that file call. plays:
  // "SCORE=REPLAY" arguments, for a saver of whole plays.
  explicit Saver(const std::filesystem::path& folder, long dieAt = 0,
                 const std::vector<std::string>& plays = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> args{RANKING_SAVER, folder.string(), std::to_string(dieAt)};
    args.insert(args.end(), plays.begin(), plays.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::execv(RANKING_SAVER, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~Saver() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  Saver(const Saver&) = delete;
  Saver& operator=(const Saver&) = delete;

  bool started() const { return pid_ > 0 && out_ >= 0; }

  // Waits until the saver has made `count` reports in all; false if it ended
  // or went silent for kReportWaitMs first.
  bool waitForReports(size_t count) {
    while (reports_.size() < count) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, kReportWaitMs) <= 0 || !readSome()) return false;
    }
    return true;
  }

  // Kills it (unless it is gone already); the exit status.
  int killAndReap() {
    ::kill(pid_, SIGKILL);
    return reap();
  }
  int reap() {
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) status = -1;
    pid_ = -1;
    while (readSome()) {
    }
    return status;
  }

  // Every report it made (complete once it is reaped).
  const std::vector<Report>& reports() const { return reports_; }
  // The best score of its last complete save or start-up; -1 when none.
  int32_t lastBest() const { return reports_.empty() ? -1 : reports_.back().best; }

 private:
  // Reads what is there into whole report lines; false at the end.
  bool readSome() {
    char buf[4096];
    const ssize_t n = ::read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    pending_.append(buf, size_t(n));
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      Report r;
      if (std::sscanf(pending_.c_str(), "%d %ld", &r.best, &r.calls) == 2) reports_.push_back(r);
      pending_.erase(0, end + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::vector<Report> reports_;
};

bool killedBySigkill(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// The file must be the ranking of the last complete save, or of the one
// under way when the saver died. known: the best score on disk before this
// saver started (-1: no file). Returns the best score found (-1: no file).
int32_t checkFile(const std::filesystem::path& file, int32_t known, int32_t reported,
                  const std::string& where) {
  const int32_t complete = reported >= 0 ? reported : known;
  const int32_t next = complete < 0 ? 10 : complete + 1;
  std::string why;
  const auto ranking = readRanking(file, why);
  EXPECT_TRUE(why.empty()) << where << ": " << why;
  if (!ranking) {
    EXPECT_LT(complete, 0) << where << ": the ranking file vanished";
    return -1;
  }
  const int32_t best = (*ranking)[0].score;
  EXPECT_TRUE(best == complete || best == next)
      << where << ": best " << best << ", last complete save " << complete;
  EXPECT_EQ(*ranking, rankingWithBest(best)) << where;
  return best;
}

// Leftovers of a killed save may stay beside the file, nothing else.
void expectOnlyRankingFiles(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "score.hsd" || name.rfind("score.hsd.", 0) == 0) << name;
  }
}

// How many file calls start-up and each of the first saves take, from a
// saver left to run: its reports give the call count at each boundary.
std::vector<Report> boundaries(int saves) {
  const Scratch scratch;
  Saver probe(scratch.path());
  EXPECT_TRUE(probe.started());
  EXPECT_TRUE(probe.waitForReports(size_t(saves) + 1)) << "the saver never reported its saves";
  probe.killAndReap();
  std::vector<Report> marks = probe.reports();
  if (marks.size() > size_t(saves) + 1) marks.resize(size_t(saves) + 1);
  return marks;
}

// The saver stopped before each of its file calls in turn, from creating the
// missing file through three saves: every step of a save is a kill point.
TEST(KillDuringSave, StoppedBeforeEveryFileCallOfASave) {
  constexpr int kSaves = 3;
  const std::vector<Report> marks = boundaries(kSaves);
  ASSERT_EQ(marks.size(), size_t(kSaves) + 1);
  const long lastCall = marks.back().calls;
  ASSERT_GT(marks[1].calls, marks[0].calls) << "the saver counted no file calls in a save";

  std::set<int32_t> outcomes;  // how far each kill had got, as best scores on disk
  int diedSaving = 0;
  for (long n = 1; n <= lastCall; ++n) {
    const Scratch scratch;
    Saver saver(scratch.path(), n);
    ASSERT_TRUE(saver.started());
    const int status = saver.reap();
    ASSERT_TRUE(killedBySigkill(status)) << "call " << n << ": the saver did not stop itself";
    const std::string where = "killed before file call " + std::to_string(n);
    const int32_t best = checkFile(scratch.path() / "score.hsd", -1, saver.lastBest(), where);
    if (::testing::Test::HasFailure()) return;
    expectOnlyRankingFiles(scratch.path());
    outcomes.insert(best);
    // The calls up to a report are the saves it names: the file there is
    // exactly the last reported one or the save begun after it.
    diedSaving += best > saver.lastBest();
  }
  // Every save's outcome was seen, and at some calls the save under way had
  // already reached the disk: the kills fell inside saves, not only between.
  for (int32_t best = 10; best <= 10 + kSaves; ++best) EXPECT_TRUE(outcomes.count(best)) << best;
  EXPECT_GT(diedSaving, 0);
  std::printf("[ figures  ] %ld kill points: start-up %ld file calls, a save %ld\n", lastCall,
              marks[0].calls, marks[1].calls - marks[0].calls);
}

// Killed from outside, in one folder round after round: the saver is let run
// until it has reported k saves, then killed after a few microseconds more,
// which lands anywhere within or between the next saves. Stale leftovers of
// one round meet the next round's saves.
TEST(KillDuringSave, FileIsAlwaysTheLastCompleteSaveOrTheNextOne) {
  constexpr int kKills = 200;
  const Scratch scratch;
  const std::filesystem::path file = scratch.path() / "score.hsd";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> reportsToWait(0, 4);  // 0: not even start-up
  std::uniform_int_distribution<int> extraUs(0, 3000);

  int32_t known = -1;  // best score of the file on disk; -1: no file yet
  int roundsWaitingForASave = 0, roundsWithSaves = 0, savesSeen = 0;
  for (int round = 0; round < kKills; ++round) {
    const int awaited = reportsToWait(random);
    const int us = extraUs(random);
    Saver saver(scratch.path());
    ASSERT_TRUE(saver.started());
    ASSERT_TRUE(saver.waitForReports(size_t(awaited))) << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    ASSERT_TRUE(killedBySigkill(saver.killAndReap()))
        << "round " << round << ": the saver ended by itself";

    const std::string where = "round " + std::to_string(round);
    const int32_t best = checkFile(file, known, saver.lastBest(), where);
    if (::testing::Test::HasFailure()) return;
    roundsWaitingForASave += awaited >= 2;  // its start-up and one save reported
    roundsWithSaves += best > known;
    savesSeen += std::max(0, best - std::max<int32_t>(known, 10));
    known = best;
  }
  expectOnlyRankingFiles(scratch.path());
  // A round that waited for a save's report has saved: coverage follows from
  // the saver's progress, not from how fast this machine is.
  EXPECT_GE(roundsWithSaves, roundsWaitingForASave);
  EXPECT_GT(roundsWaitingForASave, kKills / 2);
  std::printf(
      "[ figures  ] %d kills survived, %d saves completed in all, %d rounds saved something\n",
      kKills, savesSeen, roundsWithSaves);
}

// Two copies of the game saving into one folder at the same moment (started
// twice by a player, or by a launcher) must not tear the file for each other.
TEST(KillDuringSave, TwoCopiesSavingAtOnceLeaveAWholeRanking) {
  constexpr int kRounds = 60;
  const Scratch scratch;
  const std::filesystem::path file = scratch.path() / "score.hsd";
  std::mt19937 random(777);
  std::uniform_int_distribution<int> reportsToWait(0, 3);
  std::uniform_int_distribution<int> extraUs(0, 3000);
  bool everSaved = false;
  for (int round = 0; round < kRounds; ++round) {
    const int waitA = reportsToWait(random), waitB = reportsToWait(random);
    Saver a(scratch.path());
    Saver b(scratch.path());
    ASSERT_TRUE(a.started() && b.started());
    ASSERT_TRUE(a.waitForReports(size_t(waitA)) && b.waitForReports(size_t(waitB)))
        << "round " << round;
    std::this_thread::sleep_for(std::chrono::microseconds(extraUs(random)));
    ASSERT_TRUE(killedBySigkill(a.killAndReap())) << "round " << round;
    ASSERT_TRUE(killedBySigkill(b.killAndReap())) << "round " << round;
    everSaved = everSaved || a.lastBest() >= 0 || b.lastBest() >= 0;
    std::string why;
    const auto ranking = readRanking(file, why);
    ASSERT_TRUE(why.empty()) << "round " << round << ": " << why;
    if (everSaved) {
      ASSERT_TRUE(ranking.has_value()) << "round " << round << ": the ranking file vanished";
    }
  }
  expectOnlyRankingFiles(scratch.path());
  EXPECT_TRUE(everSaved);
}

// Plays of different scores, recorded by the game as a player makes them:
// the longer the player sits still at the start, the fewer bullets it meets.
struct RecordedPlay {
  int32_t score = 0;
  std::string arg;  // "SCORE=REPLAY" for the saver
};

std::vector<RecordedPlay> recordPlays(const Scratch& scratch, int count) {
  std::vector<RecordedPlay> plays;
  for (int i = 0; i < count; ++i) {
    const std::string text =
        std::to_string(300 + 97 * i) + "*\n" + std::to_string(200 + 31 * i) + "*R1\n900*UL\n";
    sim::InputScript script;
    std::string error;
    EXPECT_TRUE(sim::parseInputScript(text, script, error)) << error;
    const std::string sysdata = scratch / ("play" + std::to_string(i));
    sim::SimOptions options;
    options.sysdata = sysdata.c_str();
    const sim::SimResult r = sim::runPlay(script, options);
    EXPECT_TRUE(r.finished);
    const std::string kept = scratch / ("play" + std::to_string(i) + ".nrp");
    std::filesystem::copy_file(std::filesystem::path(sysdata) / "replays" / "last.nrp", kept);
    plays.push_back({r.score, std::to_string(r.score) + "=" + kept});
  }
  return plays;
}

std::vector<uint8_t> bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The ranking and replays a fresh start of the game finds in folder: each
// place's score and its replay's bytes (empty: none).
struct Found {
  std::array<int32_t, kRankPlaces> scores{};
  std::array<std::vector<uint8_t>, kRankPlaces> replays;
};

Found findAsTheGame(const std::filesystem::path& folder) {
  setSysdataFolder(folder.c_str());
  setRankingOnDisk(true);
  readScoreFile();
  readReplayIndex();
  Found f;
  for (int i = 0; i < kRankPlaces; ++i) {
    f.scores[size_t(i)] = rankEntries[size_t(i)].score;
    std::array<char, kReplayPathSize> path;
    if (replayPath(i, path)) f.replays[size_t(i)] = bytesOf(path.data());
  }
  setRankingOnDisk(false);
  return f;
}

// Ranking, index and replays killed before each file call of the first two
// saves of whole plays, and of the save where the first play falls out of the
// ranking and its replay is removed: after every kill the ranking is the
// last complete save or the next, and every place the index gives a replay
// re-runs to that place's score.
TEST(KillDuringSave, EveryKeptReplayReplaysToItsEntrysScore) {
  constexpr int kPlays = 11;  // ten to fill the ranking, the eleventh pushes one out
  const Scratch prepared;
  const std::vector<RecordedPlay> plays = recordPlays(prepared, kPlays);
  ASSERT_FALSE(::testing::Test::HasFailure());
  std::vector<std::string> args;
  for (const RecordedPlay& p : plays) args.push_back(p.arg);

  // The ranking after each number of saves, and where each save's calls end.
  constexpr int kSaves = 11;
  std::vector<Ranking> after{defaultRanking()};
  for (int k = 0; k < kSaves + 1; ++k)
    after.push_back(entered(after.back(), plays[k % kPlays].score));
  std::vector<Report> marks;
  {
    const Scratch scratch;
    Saver probe(scratch.path(), 0, args);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(probe.waitForReports(kSaves + 1)) << "the saver never reported its saves";
    probe.killAndReap();
    marks = probe.reports();
  }
  ASSERT_GT(marks[1].calls, marks[0].calls);
  std::vector<std::pair<long, long>> spans{{1, marks[2].calls},
                                           {marks[10].calls + 1, marks[kSaves].calls}};

  std::map<std::vector<uint8_t>, replay::VerifyReport> verified;  // each distinct file once
  int points = 0, placesChecked = 0, placesWithout = 0;
  for (const auto& [from, to] : spans) {
    for (long n = from; n <= to; ++n) {
      const Scratch scratch;
      Saver saver(scratch.path(), n, args);
      ASSERT_TRUE(saver.started());
      ASSERT_TRUE(killedBySigkill(saver.reap()))
          << "call " << n << ": the saver did not stop itself";
      const std::string where = "killed before file call " + std::to_string(n);
      const int saves = std::max(0, saver.lastBest());
      std::string why;
      const auto ranking = readRanking(scratch.path() / "score.hsd", why);
      ASSERT_TRUE(why.empty()) << where << ": " << why;
      if (ranking) {
        EXPECT_TRUE(*ranking == after[size_t(saves)] || *ranking == after[size_t(saves) + 1])
            << where << ": after " << saves << " saves:\n"
            << describe(*ranking);
      }
      const Found found = findAsTheGame(scratch.path());
      for (int i = 0; i < kRankPlaces; ++i) {
        const std::vector<uint8_t>& bytes = found.replays[size_t(i)];
        if (bytes.empty()) {
          ++placesWithout;
          continue;
        }
        auto it = verified.find(bytes);
        if (it == verified.end()) it = verified.emplace(bytes, replay::verifyReplay(bytes)).first;
        EXPECT_EQ(it->second.verdict, replay::Verdict::kOk) << where << ", place " << i + 1;
        EXPECT_EQ(it->second.score, found.scores[size_t(i)]) << where << ", place " << i + 1;
        ++placesChecked;
      }
      if (::testing::Test::HasFailure()) return;
      ++points;
    }
  }
  EXPECT_GT(placesChecked, 0);
  std::printf("[ figures  ] %d kill points: %d places' replays verified, %d places without one\n",
              points, placesChecked, placesWithout);
}

}  // namespace
}  // namespace reliability
