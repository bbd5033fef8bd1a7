// The ranking file: its 724-byte layout, the default ranking, entering a
// score, and the ways the disk can let the game down (missing, unwritable or
// truncated files, garbage, a write cut off half-way). The ranking always
// lives on in memory, and an old file is only ever replaced whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "files/player_name.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;
using unit_support::ProgramTest;
using unit_support::putLe32;
using unit_support::readBytes;
using unit_support::writeBytes;

struct Entry {
  std::string name;
  int32_t score;
  int32_t stage;
  bool operator==(const Entry&) const = default;
  friend void PrintTo(const Entry& e, std::ostream* os) {
    *os << "{\"" << e.name << "\", " << e.score << ", " << e.stage << "}";
  }
};
using Ranking = std::vector<Entry>;

constexpr uint32_t kMagic = 10610200;

const Ranking kDefaults{
    {"player1", 10, 4}, {"player2", 9, 3}, {"player3", 8, 2}, {"player4", 7, 1}, {"player5", 6, 1},
    {"player6", 5, 1},  {"player7", 4, 1}, {"player8", 3, 1}, {"player9", 2, 1}, {"playerA", 1, 1},
};

// The file as laid out by hand: the magic, then per entry its score at
// 4 + 72i, its stage at 8 + 72i and its 64-byte name at 12 + 72i.
std::vector<uint8_t> scoreBytes(const Ranking& ranking, uint32_t magic = kMagic) {
  std::vector<uint8_t> out(724, 0);
  putLe32(out, 0, magic);
  for (size_t i = 0; i < ranking.size(); ++i) {
    putLe32(out, 4 + 72 * i, uint32_t(ranking[i].score));
    putLe32(out, 8 + 72 * i, uint32_t(ranking[i].stage));
    for (size_t c = 0; c < ranking[i].name.size() && c < 64; ++c) {
      out[12 + 72 * i + c] = uint8_t(ranking[i].name[c]);
    }
  }
  return out;
}

Ranking inMemory() {
  Ranking r;
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[size_t(i)];
    r.push_back({std::string(e.name.data()), e.score, e.stage});
  }
  return r;
}

void expectNamesTerminated() {
  for (const RankEntry& e : rankEntries) {
    ASSERT_NE(std::find(e.name.begin(), e.name.end(), '\0'), e.name.end());
  }
}

class ScoreFile : public ProgramTest {
 protected:
  fs::path file() const { return sysdata() / "score.hsd"; }
  fs::path temp() const { return sysdata() / "score.hsd.tmp"; }

  // A fresh program start reading whatever is on disk.
  Ranking readAsAtStartUp() {
    resetProgramState();
    readScoreFile();
    return inMemory();
  }
};

TEST_F(ScoreFile, WithoutAFileTheDefaultRankingIsWrittenAtOnce) {
  EXPECT_FALSE(readScoreFile());
  EXPECT_EQ(inMemory(), kDefaults);
  EXPECT_EQ(rankMagic, int32_t(kMagic));
  // The missing folder is made; the scratch score of 0 stays out.
  ASSERT_TRUE(fs::is_directory(sysdata()));
  EXPECT_EQ(readBytes(file()), scoreBytes(kDefaults));
  EXPECT_FALSE(fs::exists(temp())) << "no temporary file is left behind";
}

TEST_F(ScoreFile, StartUpWithoutARankingBeginsAtTheLogoWithNothingScored) {
  // The ranking only reports a fresh file; start-up does the resets.
  gameState().score = 77;
  sceneState().SceneId = SceneCode::kGame;
  ASSERT_TRUE(startUp());
  EXPECT_EQ(gameState().score, 0);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kLogo);
  EXPECT_EQ(sceneState().SceneFrames, 0);
  EXPECT_EQ(readBytes(file()), scoreBytes(kDefaults));
}

TEST_F(ScoreFile, ReadsEveryFieldFromItsOffsetAndKeepsTheFileAsItIs) {
  // Not in order, so a rewrite (which sorts) would show; scores holding
  // bytes 0x0A, 0x0D and 0x1A, which are plain data in this layout.
  const Ranking stored{
      {"short", 3, 1},      {"cleared", 0x0A0D1A0A, 5},
      {"", 0, 0},           {std::string(63, 'n'), -5, 2},
      {"a\nb", 0x1A, 0x0A}, {"player6", 5, 1},
      {"七", 70, 3},        {"x", 0x7FFFFFFF, 4},
      {"y", 8, 9},          {"z", 9, 1},
  };
  const std::vector<uint8_t> bytes = scoreBytes(stored);
  writeBytes(file(), bytes);
  readScoreFile();
  EXPECT_EQ(inMemory(), stored);
  EXPECT_EQ(readBytes(file()), bytes);
  const auto again = serializeScoreFile(rankMagic, rankPlaces());
  EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), bytes);
}

TEST_F(ScoreFile, AWrongMagicNumberBringsBackTheDefaults) {
  const Ranking stored(10, Entry{"cheat", 999, 5});
  for (uint32_t magic :
       {0U, kMagic + 1, kMagic - 1, 0xFFFFFFFFU, 0x18E61A00U /* bytes swapped */}) {
    SCOPED_TRACE(magic);
    writeBytes(file(), scoreBytes(stored, magic));
    EXPECT_EQ(readAsAtStartUp(), kDefaults);
    EXPECT_EQ(readBytes(file()), scoreBytes(kDefaults));
  }
}

TEST_F(ScoreFile, AnEnteredScoreTakesItsPlaceAndTheLowestFallsOut) {
  const auto withNew = [](size_t at, int32_t points) {
    Ranking r = kDefaults;
    r.insert(r.begin() + long(at), Entry{"player1", points, 1});
    r.pop_back();
    return r;
  };
  const struct {
    int32_t score;
    Ranking expected;
  } cases[] = {
      {11, withNew(0, 11)}, {6, withNew(5, 6)},  // after the older entry of equal score
      {2, withNew(9, 2)},                        // one above the tenth: it is pushed out
      {0, kDefaults},                            // below every default score
      {-3, kDefaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.score);
    fs::remove(file());
    resetProgramState();
    readScoreFile();
    enterScore(c.score);
    EXPECT_EQ(inMemory(), c.expected);
    EXPECT_EQ(readBytes(file()), scoreBytes(c.expected)) << "written after every play";
    EXPECT_EQ(readAsAtStartUp(), c.expected);
  }
}

TEST_F(ScoreFile, AScoreEqualToTheTenthKeepsTheRankingWhole) {
  // Whether the new or the old entry keeps tenth place is open; either
  // way the ranking stays ten entries, best first, ending at score 1.
  readScoreFile();
  enterScore(1);
  const Ranking r = inMemory();
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(r[i], kDefaults[i]);
  EXPECT_EQ(r[9].score, 1);
}

TEST_F(ScoreFile, AFreshRankingKeepsTheScratchStageAndAnEnteredScoreTakesStageOne) {
  rankEntries[kRankPlaces].stage = 5;
  rankEntries[kRankPlaces].score = 9;
  EXPECT_FALSE(readScoreFile());
  EXPECT_EQ(rankEntries[kRankPlaces].score, 0);
  EXPECT_EQ(rankEntries[kRankPlaces].stage, 5);
  enterScore(50);
  EXPECT_EQ(inMemory()[0], (Entry{"player1", 50, 1}));
}

TEST_F(ScoreFile, AnUnsortedFileIsWrittenBackBestFirst) {
  const Ranking stored{{"a", 1, 1},  {"b", 30, 1}, {"c", 2, 1}, {"d", 20, 1}, {"e", 3, 1},
                       {"f", 10, 1}, {"g", 4, 1},  {"h", 5, 1}, {"i", 6, 1},  {"j", 7, 1}};
  writeBytes(file(), scoreBytes(stored));
  readScoreFile();
  enterScore(0);
  const Ranking sorted{{"b", 30, 1}, {"d", 20, 1}, {"f", 10, 1}, {"j", 7, 1}, {"i", 6, 1},
                       {"h", 5, 1},  {"g", 4, 1},  {"e", 3, 1},  {"c", 2, 1}, {"a", 1, 1}};
  EXPECT_EQ(inMemory(), sorted);
  EXPECT_EQ(readBytes(file()), scoreBytes(sorted));
}

TEST_F(ScoreFile, AShortFileKeepsWhatItHasAndTheRestIsEmpty) {
  const Ranking stored{{"first", 40, 2}, {"second-name-is-long", 30, 3}, {"third", 20, 1}};
  const std::vector<uint8_t> full = scoreBytes(stored);
  const struct {
    size_t length;
    Ranking expected;
  } cases[] = {
      // Too short for the magic: as if there were no file.
      {0, kDefaults},
      {3, kDefaults},
      // The magic alone: ten empty entries.
      {4, Ranking(10, Entry{"", 0, 0})},
      // Entry 0 whole; entry 1 has its score, stage and 16 bytes of name.
      {100, {{"first", 40, 2}, {"second-name-is-l", 30, 3}}},
      // Entry 2 ends one byte early: only a byte of its NUL padding is lost.
      {4 + 72 * 3 - 1, stored},
      {723, stored},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    writeBytes(file(), std::vector<uint8_t>(full.begin(), full.begin() + long(c.length)));
    Ranking expected = c.expected;
    expected.resize(10, Entry{"", 0, 0});
    EXPECT_EQ(readAsAtStartUp(), expected);
  }
}

TEST_F(ScoreFile, ANameWithoutItsEndIsCutAtSixtyThreeBytes) {
  std::vector<uint8_t> bytes = scoreBytes(kDefaults);
  for (size_t c = 0; c < 64; ++c) bytes[12 + 72 * 3 + c] = 'q';
  writeBytes(file(), bytes);
  readScoreFile();
  const Ranking r = inMemory();
  EXPECT_EQ(r[3].name, std::string(63, 'q'));
  EXPECT_EQ(r[4], kDefaults[4]) << "the next entry is untouched";
  // Written back, the field ends in its NUL.
  const auto out = serializeScoreFile(rankMagic, rankPlaces());
  EXPECT_EQ(out[12 + 72 * 3 + 62], 'q');
  EXPECT_EQ(out[12 + 72 * 3 + 63], 0);
}

TEST_F(ScoreFile, RandomBytesNeverBreakTheRanking) {
  std::mt19937 rng(7);
  const auto randomFile = [&](int round) {
    std::vector<uint8_t> bytes(rng() % 800);
    for (uint8_t& b : bytes) b = uint8_t(rng());
    if (bytes.size() >= 4 && round % 2 == 0) putLe32(bytes, 0, kMagic);
    return bytes;
  };
  // Many in memory: whatever is read, every name ends, entering a score
  // sorts, and what would be written reads back the same.
  setRankingOnDisk(false);
  for (int round = 0; round < 3000; ++round) {
    rankMagic = parseScoreFile(randomFile(round), rankPlaces());
    expectNamesTerminated();
    enterScore(int32_t(rng() % 100));
    const Ranking r = inMemory();
    for (size_t i = 1; i < r.size(); ++i) ASSERT_GE(r[i - 1].score, r[i].score) << round;
    const auto bytes = serializeScoreFile(rankMagic, rankPlaces());
    rankMagic = parseScoreFile(bytes, rankPlaces());
    ASSERT_EQ(inMemory(), r) << round;
  }
  // A few through the disk, as the game meets them at start-up.
  setRankingOnDisk(true);
  for (int round = 0; round < 10; ++round) {
    const std::vector<uint8_t> bytes = randomFile(round);
    writeBytes(file(), bytes);
    const Ranking r = readAsAtStartUp();
    ASSERT_EQ(rankMagic, int32_t(kMagic));
    expectNamesTerminated();
    if (bytes.size() < 4 || round % 2 != 0) {
      EXPECT_EQ(r, kDefaults) << round;
    }
  }
}

// The sysdata folder cannot be made or written in each of these ways. Every
// way works as root too, where permissions stop nothing.
struct Blocked {
  const char* name;
  void (*block)(const fs::path& sysdata);
};

const Blocked kBlockedWays[] = {
    {"sysdata is a plain file",
     [](const fs::path& s) {
       writeBytes(s, {1, 2, 3});
     }},
    {"the folder above sysdata is a plain file",
     [](const fs::path& s) {
       writeBytes(s.parent_path() / "blocker", {1});
       setSysdataFolder((s.parent_path() / "blocker" / "sysdata").c_str());
     }},
};

TEST_F(ScoreFile, WithoutAWritableFolderTheRankingLivesOnInMemory) {
  for (const Blocked& way : kBlockedWays) {
    SCOPED_TRACE(way.name);
    SetUp();
    way.block(sysdata());
    readScoreFile();
    EXPECT_EQ(inMemory(), kDefaults);
    enterScore(25);
    enterScore(12);
    EXPECT_EQ(inMemory()[0], (Entry{"player1", 25, 1}));
    EXPECT_EQ(inMemory()[1], (Entry{"player1", 12, 1}));
  }
}

TEST_F(ScoreFile, WithoutAWritableFolderTheGameStillStartsAndRuns) {
  kBlockedWays[1].block(sysdata());
  ASSERT_TRUE(startUp());
  for (int frame = 0; frame < 30; ++frame) ASSERT_TRUE(runFrame());
  EXPECT_EQ(inMemory(), kDefaults);
}

TEST_F(ScoreFile, AReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: folder permissions do not stop writes; the plain-file "
                    "blockers above cover the unwritable folder";
  }
  readScoreFile();
  ASSERT_EQ(::chmod(sysdata().c_str(), 0555), 0);
  enterScore(40);
  ::chmod(sysdata().c_str(), 0755);
  EXPECT_EQ(inMemory()[0], (Entry{"player1", 40, 1}));
  EXPECT_EQ(readBytes(file()), scoreBytes(kDefaults));
}

TEST_F(ScoreFile, AHalfWrittenTemporaryFromAnEarlierRunIsIgnoredAndReplaced) {
  readScoreFile();
  enterScore(30);
  const std::vector<uint8_t> good = readBytes(file());
  // A crash in the middle of the last write left half a file beside it.
  std::vector<uint8_t> half = scoreBytes(Ranking(10, Entry{"torn", 999, 1}));
  half.resize(300);
  writeBytes(temp(), half);

  const Ranking before = readAsAtStartUp();
  EXPECT_EQ(before[0], (Entry{"player1", 30, 1}));
  EXPECT_EQ(readBytes(file()), good);

  enterScore(31);
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_EQ(readAsAtStartUp()[0], (Entry{"player1", 31, 1}));
}

TEST_F(ScoreFile, AWriteThatFailsHalfWayLeavesTheOldRankingReadable) {
  readScoreFile();
  enterScore(30);
  const std::vector<uint8_t> old = readBytes(file());
  // The temporary file cannot be written: its name is taken by a folder
  // with something in it, which neither open nor unlink can get past.
  fs::create_directories(temp() / "in-the-way");

  enterScore(50);
  EXPECT_EQ(inMemory()[0], (Entry{"player1", 50, 1})) << "memory has the new ranking";
  EXPECT_EQ(readBytes(file()), old) << "the file has the old one, whole";

  fs::remove_all(temp());
  EXPECT_EQ(readAsAtStartUp()[0], (Entry{"player1", 30, 1}));
}

// ---- other copies, links, unreadable files, a full disk ----------------------

// The default ranking with scores entered in order, as one copy would have it.
Ranking enteredInto(Ranking r, std::initializer_list<Entry> entries) {
  for (const Entry& e : entries) {
    size_t at = r.size();
    while (at > 0 && r[at - 1].score < e.score) --at;
    r.insert(r.begin() + std::ptrdiff_t(at), e);
    r.pop_back();
  }
  return r;
}

// A second copy of the game in the same folder saves between this copy's
// start-up and its end of play: the save merges into what is on disk.
TEST_F(ScoreFile, AnotherCopysSaveIsMergedIntoNotLost) {
  const Entry mine{"player1", 97, 1};
  const struct {
    const char* name;
    std::vector<uint8_t> (*otherCopy)();  // the file the other copy left; empty: removed it
    Ranking expected;
  } cases[] = {
      {"no other save", [] { return scoreBytes(kDefaults); }, enteredInto(kDefaults, {mine})},
      {"a better score",
       [] {
         return scoreBytes(enteredInto(kDefaults, {{"player1", 105, 1}}));
       },
       enteredInto(kDefaults, {{"player1", 105, 1}, mine})},
      {"a worse score",
       [] {
         return scoreBytes(enteredInto(kDefaults, {{"player1", 50, 1}}));
       },
       enteredInto(kDefaults, {{"player1", 50, 1}, mine})},
      // Equal scores keep the order they were saved in: theirs came first.
      {"an equal score",
       [] {
         return scoreBytes(enteredInto(kDefaults, {{"other", 97, 1}}));
       },
       enteredInto(kDefaults, {{"other", 97, 1}, mine})},
      {"removed the file", [] { return std::vector<uint8_t>(); }, enteredInto(kDefaults, {mine})},
      {"a foreign file",
       [] {
         return scoreBytes(Ranking(10, Entry{"x", 999, 1}), 7);
       },
       enteredInto(kDefaults, {mine})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(sysdata());
    resetProgramState();
    readScoreFile();
    const std::vector<uint8_t> theirs = c.otherCopy();
    if (theirs.empty()) {
      fs::remove(file());
    } else {
      writeBytes(file(), theirs);
    }
    enterScore(mine.score);
    EXPECT_EQ(inMemory(), c.expected) << "the ranking in memory follows the file";
    EXPECT_EQ(readBytes(file()), scoreBytes(c.expected));
  }
}

TEST_F(ScoreFile, ScoresWhoseSaveFailedAreMergedWhenTheNextSaveWorks) {
  readScoreFile();
  fs::create_directories(temp() / "in-the-way");  // this save cannot be made
  enterScore(40);
  fs::remove_all(temp());
  // Meanwhile another copy saved 105.
  writeBytes(file(), scoreBytes(enteredInto(kDefaults, {{"player1", 105, 1}})));
  enterScore(30);
  const Ranking expected =
      enteredInto(kDefaults, {{"player1", 105, 1}, {"player1", 40, 1}, {"player1", 30, 1}});
  EXPECT_EQ(inMemory(), expected);
  EXPECT_EQ(readBytes(file()), scoreBytes(expected));
}

// While saves fail, the run's scores wait in memory for the next save that
// works, ten at most: an eleventh drops the one that would rank last of them
// all (the lowest, the later of equals), and a score no better than that one
// does not wait. The next save merges the ten into another copy's ranking,
// so the file shows which ten waited.
TEST_F(ScoreFile, ATenthUnsavedScoreFillsTheQueueAndTheOneThatWouldRankLastGoes) {
  const Entry early{"early", 20, 1}, late{"late", 20, 1};
  Ranking nineties;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
    nineties.push_back({name, 90, 1});
  const auto with = [&](std::initializer_list<Entry> tail) {
    Ranking r = nineties;
    r.insert(r.end(), tail);
    return r;
  };
  const struct {
    const char* what;
    Entry eleventh;
    Ranking expected;  // the merged ranking
  } cases[] = {
      // Waiting: early, a ... h, late. The later of the two lowest goes.
      {"a better score",
       {"new", 95, 1},
       [&] {
         Ranking r = with({early});
         r.insert(r.begin(), {"new", 95, 1});
         return r;
       }()},
      // Equal to the lowest: it would rank below both, so it goes itself.
      {"a score equal to the lowest", {"tie", 20, 1}, with({early, late})},
      {"a lower score", {"low", 15, 1}, with({early, late})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(sysdata());
    resetProgramState();
    readScoreFile();
    fs::create_directories(temp() / "in-the-way");  // no save can be made
    std::vector<Entry> waiting{early};
    waiting.insert(waiting.end(), nineties.begin(), nineties.end());
    waiting.push_back(late);
    for (const Entry& e : waiting) {
      setPlayerName(e.name.c_str());
      enterScore(e.score);
    }
    fs::remove_all(temp());
    // Meanwhile another copy saved a ranking of its own.
    writeBytes(file(), scoreBytes(enteredInto(kDefaults, {{"other", 5, 1}})));
    setPlayerName(c.eleventh.name.c_str());
    enterScore(c.eleventh.score);
    EXPECT_EQ(readAsAtStartUp(), c.expected);
  }
}

// A link planted where the temporary file goes must not make the save write
// through it: the file it points at stays as it was, and the ranking is a
// file of its own.
TEST_F(ScoreFile, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  const fs::path victim = sysdata().parent_path() / "victim.txt";
  const std::vector<uint8_t> precious{'k', 'e', 'e', 'p', '\n'};
  writeBytes(victim, precious);
  fs::create_directories(sysdata());
  for (const char* when : {"at start-up", "at a save"}) {
    SCOPED_TRACE(when);
    fs::remove(temp());
    fs::create_symlink(victim, temp());
    if (std::string(when) == "at start-up") {
      readScoreFile();  // no ranking yet: the defaults are written
    } else {
      enterScore(60);
    }
    EXPECT_EQ(readBytes(victim), precious);
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_TRUE(fs::is_regular_file(file()));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp()))) << "the planted link is gone";
  }
  EXPECT_EQ(readAsAtStartUp()[0], (Entry{"player1", 60, 1}));
}

TEST_F(ScoreFile, AnUnreadableRankingIsLeftAsItIs) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root: file modes do not stop reads; the reliability "
                    "tests run this case as an unprivileged user";
  }
  const std::vector<uint8_t> stored = scoreBytes(enteredInto(kDefaults, {{"best", 500, 1}}));
  writeBytes(file(), stored);
  ASSERT_EQ(::chmod(file().c_str(), 0), 0);
  testing::internal::CaptureStderr();
  readScoreFile();
  enterScore(20);
  const std::string said = testing::internal::GetCapturedStderr();
  ::chmod(file().c_str(), 0644);
  EXPECT_EQ(readBytes(file()), stored);
  EXPECT_EQ(inMemory(), enteredInto(kDefaults, {{"player1", 20, 1}}));
  EXPECT_NE(said.find("unreadable ranking"), std::string::npos) << said;
}

// A disk that fills up during the save (here: a file size limit, which fails
// the write the same way): the old file stays, the player is told, and the
// score lives on in memory.
TEST_F(ScoreFile, AFullDiskIsReportedAndTheScoreKeptInMemory) {
  readScoreFile();
  enterScore(30);
  const std::vector<uint8_t> old = readBytes(file());
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 100;
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  enterScore(50);
  const std::string said = testing::internal::GetCapturedStderr();
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(inMemory()[0], (Entry{"player1", 50, 1}));
  EXPECT_EQ(readBytes(file()), old);
  EXPECT_NE(said.find("could not save the ranking"), std::string::npos) << said;
  EXPECT_NE(said.find(std::strerror(EFBIG)), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(temp()));
  // The next save that works writes everything the run kept.
  enterScore(40);
  EXPECT_EQ(readAsAtStartUp()[0], (Entry{"player1", 50, 1}));
  EXPECT_EQ(readAsAtStartUp()[1], (Entry{"player1", 40, 1}));
}

}  // namespace
