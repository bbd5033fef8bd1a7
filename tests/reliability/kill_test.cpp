// The ranking save killed at random moments: whatever instant the process
// dies, the file on disk is a whole ranking, the last complete save or the
// one that was under way, never torn, empty or missing once it existed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "tests/reliability/ranking_file.h"
#include "tests/reliability/scratch.h"

namespace reliability {
namespace {

constexpr int kKills = 250;

// The ranking after the save that made best the best score.
Ranking rankingWithBest(int32_t best) {
  Ranking r = defaultRanking();
  for (int32_t s = 11; s <= best; ++s) r = entered(r, s);
  return r;
}

struct Saver {
  pid_t pid = -1;
  int out = -1;  // its reports
};

Saver startSaver(const std::filesystem::path& folder) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(RANKING_SAVER, RANKING_SAVER, folder.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  return Saver{pid, fds[0]};
}

// The last best score the saver reported complete, or -1 for none.
int32_t lastReported(int fd) {
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, size_t(n));
  const size_t end = all.rfind('\n');
  if (end == std::string::npos) return -1;
  const size_t start = all.rfind('\n', end - 1);
  return std::stoi(all.substr(start == std::string::npos ? 0 : start + 1));
}

// Reads the saver's reports until it has made `saves` more saves.
void waitForSaves(int fd, int saves) {
  char c;
  while (saves > 0 && ::read(fd, &c, 1) == 1) saves -= c == '\n';
}

// How long this machine takes to start the saver and make a few saves, so
// that kills fall into start-up, the first save and a run of saves alike
// however fast its disk syncs.
std::chrono::microseconds longestLife() {
  using Clock = std::chrono::steady_clock;
  static const std::chrono::microseconds longest = [] {
    const Scratch calibration;
    const auto t0 = Clock::now();
    const Saver probe = startSaver(calibration.path());
    waitForSaves(probe.out, 1);
    const auto started = Clock::now();
    waitForSaves(probe.out, 20);
    const auto perSave = (Clock::now() - started) / 20;
    ::kill(probe.pid, SIGKILL);
    ::waitpid(probe.pid, nullptr, 0);
    ::close(probe.out);
    return std::chrono::duration_cast<std::chrono::microseconds>(started - t0 + 4 * perSave);
  }();
  return longest;
}

void killAndWait(const Saver& saver) {
  ::kill(saver.pid, SIGKILL);
  ::waitpid(saver.pid, nullptr, 0);
}

TEST(KillDuringSave, FileIsAlwaysTheLastCompleteSaveOrTheNextOne) {
  const Scratch scratch;
  const std::filesystem::path file = scratch.path() / "score.hsd";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int64_t> lifeUs(0, longestLife().count());

  int32_t known = -1;  // best score of the file on disk; -1: no file yet
  int kills = 0, savesSeen = 0, roundsWithSaves = 0;
  for (int round = 0; round < kKills; ++round) {
    const Saver saver = startSaver(scratch.path());
    ASSERT_GE(saver.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(lifeUs(random)));
    ASSERT_EQ(::kill(saver.pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(saver.pid, &status, 0), saver.pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver ended by itself";
    ++kills;
    const int32_t reported = lastReported(saver.out);
    ::close(saver.out);

    // The last complete save, and the one that may have been under way.
    const int32_t complete = reported >= 0 ? reported : known;
    const int32_t next = complete < 0 ? 10 : complete + 1;
    std::string why;
    const auto ranking = readRanking(file, why);
    ASSERT_TRUE(why.empty()) << "round " << round << ": " << why;
    if (!ranking) {
      ASSERT_LT(complete, 0) << "round " << round << ": the ranking file vanished";
      continue;
    }
    const int32_t best = (*ranking)[0].score;
    ASSERT_TRUE(best == complete || best == next)
        << "round " << round << ": best " << best << ", last complete save " << complete;
    ASSERT_EQ(*ranking, rankingWithBest(best)) << "round " << round;
    savesSeen += std::max(0, best - std::max<int32_t>(known, 10));
    roundsWithSaves += best > known;
    known = best;
  }
  // Leftovers of a killed save may stay beside the file, nothing else.
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "score.hsd" || name == "score.hsd.tmp") << name;
  }
  EXPECT_EQ(kills, kKills);
  // Lives reach up to four saves past start-up: most rounds save something.
  EXPECT_GT(roundsWithSaves, kKills / 4);
  std::printf(
      "[ figures  ] %d kills survived, %d saves completed in all, %d rounds saved something\n",
      kills, savesSeen, roundsWithSaves);
}

// Two copies of the game saving into one folder at the same moment (started
// twice by a player, or by a launcher) must not tear the file for each other.
TEST(KillDuringSave, TwoCopiesSavingAtOnceLeaveAWholeRanking) {
  constexpr int kRounds = 60;
  const Scratch scratch;
  const std::filesystem::path file = scratch.path() / "score.hsd";
  std::mt19937 random(777);
  std::uniform_int_distribution<int64_t> lifeUs(0, 2 * longestLife().count());
  bool everSaved = false;
  for (int round = 0; round < kRounds; ++round) {
    const Saver a = startSaver(scratch.path());
    const Saver b = startSaver(scratch.path());
    ASSERT_TRUE(a.pid >= 0 && b.pid >= 0);
    std::this_thread::sleep_for(std::chrono::microseconds(lifeUs(random)));
    killAndWait(a);
    killAndWait(b);
    const bool savedA = lastReported(a.out) >= 0;
    const bool savedB = lastReported(b.out) >= 0;
    everSaved = everSaved || savedA || savedB;
    ::close(a.out);
    ::close(b.out);
    std::string why;
    const auto ranking = readRanking(file, why);
    ASSERT_TRUE(why.empty()) << "round " << round << ": " << why;
    if (everSaved) {
      ASSERT_TRUE(ranking.has_value()) << "round " << round << ": the ranking file vanished";
    }
  }
}

}  // namespace
}  // namespace reliability
