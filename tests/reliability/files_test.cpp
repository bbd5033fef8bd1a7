// Plays on machines we do not control: no sysdata/ folder, one that cannot be
// written, a damaged ranking file, any file of mirt/ missing. The game runs
// on in each case, and the same input gives the same play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/reliability/play_script.h"
#include "tests/reliability/ranking_file.h"
#include "tests/support/headless_boot.h"
#include "tests/support/scratch.h"

namespace reliability {

using namespace test_support;
namespace {

namespace fs = std::filesystem;

// Built once and kept, so the reference and each case play exactly the same input; only then may
// their scores be compared.
const std::string& onePlay() {
  static const std::string text = playScript(7, 1);
  return text;
}

// The play with everything in place: a fresh, writable sysdata/.
const BootOutcome& reference() {
  // The play runs on the first call only, and later calls in the same process return the stored
  // outcome.
  static const BootOutcome outcome = [] {
    const Scratch scratch;
    const ChildOutcome child = inChild([&] {
      return bootHeadless(parsedScript(onePlay()), (scratch.path() / "sysdata").string());
    });
    // A child that failed yields a default outcome here without failing the test itself, so each
    // test asserts ranThrough before it uses the scores.
    return child.ok ? child.outcome : BootOutcome{};
  }();
  return outcome;
}

// A boot outcome carries only the ten scores, so a full ranking is cut down to them before the two
// are compared.
std::array<int32_t, 10> scoresOf(const Ranking& r) {
  std::array<int32_t, 10> s{};
  for (size_t i = 0; i < s.size(); ++i) s[i] = r[i].score;
  return s;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A ranking file holding the default ranking with one play of 50 entered.
std::string earlierRanking() {
  const Scratch scratch;
  const Ranking r = entered(defaultRanking(), 50);
  // Starts as zeros at full size, so whatever the fields below do not fill stays zero.
  std::string bytes(kFileSize, '\0');
  // Writes v as four bytes, lowest first: 50 becomes 32 00 00 00 in hex. The cast to unsigned
  // makes the shifts give the same bytes for negative values too.
  const auto put = [&](size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(uint32_t(v) >> (8 * i));
  };
  put(0, kMagic);
  for (size_t i = 0; i < r.size(); ++i) {
    // After the 4-byte magic come records of 72 bytes: score, stage, then name. Place 0 has them
    // at 4, 8 and 12, place 1 at 76, 80 and 84.
    put(4 + 72 * i, r[i].score);
    put(8 + 72 * i, r[i].stage);
    // Replaces as many bytes as it puts in, so the string keeps its length and the later records
    // stay at their offsets.
    bytes.replace(12 + 72 * i, r[i].name.size(), r[i].name);
  }
  return bytes;
}

TEST(Reference, PlayRunsThroughTheTitleAndBack) {
  const BootOutcome& ref = reference();
  ASSERT_TRUE(ref.ranThrough);
  EXPECT_EQ(ref.plays, 1);
  EXPECT_EQ(ref.scene, 1);
  // With no sysdata/ to begin with, the play's score must have been entered exactly once into the
  // default ranking.
  EXPECT_EQ(ref.ranking, scoresOf(entered(defaultRanking(), ref.scores[0])));
}

// ---- sysdata/ ---------------------------------------------------------------

enum class After { Created, Untouched, Absent };

struct FolderCase {
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  // Lays out root/ before the run; the game is pointed at root/sysdata.
  void (*prepare)(const fs::path& root);
  Ranking (*startsFrom)();  // the ranking the game starts with
  // Created also covers a file that was there before: afterwards it must read back as the starting
  // ranking with this play entered.
  After file;               // what becomes of root/sysdata/score.hsd
};

// Entries can still be listed and opened, but none created, renamed or removed. This binds only
// users without root's rights.
void makeReadOnly(const fs::path& p) { fs::permissions(p, fs::perms(0555)); }

const FolderCase kFolderCases[] = {
    {"no_folder", [](const fs::path&) {}, defaultRanking, After::Created},
    {"empty_folder", [](const fs::path& root) { fs::create_directory(root / "sysdata"); },
     defaultRanking, After::Created},
    {"read_only_folder_with_ranking",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       writeBytes(root / "sysdata/score.hsd", earlierRanking());
       // Must come last, as nothing can be put into the folder afterwards. The file keeps its own
       // mode; only the folder refuses changes.
       makeReadOnly(root / "sysdata");
     },
     [] { return entered(defaultRanking(), 50); }, After::Untouched},
    {"read_only_empty_folder",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       makeReadOnly(root / "sysdata");
     },
     defaultRanking, After::Absent},
    {"folder_cannot_be_made", [](const fs::path& root) { makeReadOnly(root); }, defaultRanking,
     After::Absent},
    {"sysdata_is_a_file",
     [](const fs::path& root) { writeBytes(root / "sysdata", "not a folder"); }, defaultRanking,
     After::Absent},
    {"ranking_file_is_a_folder",
     [](const fs::path& root) { fs::create_directories(root / "sysdata/score.hsd"); },
     defaultRanking, After::Untouched},
    {"empty_ranking_file",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       writeBytes(root / "sysdata/score.hsd", "");
     },
     defaultRanking, After::Created},
    {"ranking_with_wrong_magic",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       std::string bytes = earlierRanking();
       // One flipped bit spoils the magic and leaves the rest whole, so the 50 in the file must
       // not show up in the game's ranking.
       bytes[0] ^= 1;
       writeBytes(root / "sysdata/score.hsd", bytes);
     },
     defaultRanking, After::Created},
    // Unreadable (to the unprivileged player) but there: never replaced, as
    // it may hold the player's best scores; the run keeps its ranking in memory.
    {"unreadable_ranking",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       writeBytes(root / "sysdata/score.hsd", earlierRanking());
       fs::permissions(root / "sysdata/score.hsd", fs::perms::none);
     },
     defaultRanking, After::Untouched},
    // FIFOs would block the open for ever: not a regular file, so not there.
    {"ranking_is_a_fifo",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       ::mkfifo((root / "sysdata/score.hsd").c_str(), 0644);
     },
     defaultRanking, After::Created},
    {"settings_file_is_a_fifo",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       // A sound ranking beside the FIFO: trouble with the settings must not cost the player the
       // 50 already entered.
       writeBytes(root / "sysdata/score.hsd", earlierRanking());
       ::mkfifo((root / "sysdata/config.hsd").c_str(), 0644);
     },
     [] { return entered(defaultRanking(), 50); }, After::Created},
    {"ranking_with_junk_after_it",
     [](const fs::path& root) {
       fs::create_directory(root / "sysdata");
       writeBytes(root / "sysdata/score.hsd", earlierRanking() + std::string(300, '\x7f'));
     },
     [] { return entered(defaultRanking(), 50); }, After::Created},
};

// Found by GoogleTest through the argument's namespace; without it a failing case would be printed
// as raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class SysdataTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(SysdataTest, GameRunsOnAndKeepsTheRankingItCan) {
  const FolderCase& c = GetParam();
  const BootOutcome& ref = reference();
  ASSERT_TRUE(ref.ranThrough);
  const Scratch scratch;
  // Set before prepare, since a case may then make this very folder read-only.
  fs::permissions(scratch.path(), fs::perms(0755));  // the unprivileged user must get in
  c.prepare(scratch.path());
  // Only root can give files away. This follows prepare so that all it laid out changes hands;
  // without root the files already belong to the user running the test.
  if (::geteuid() == 0) {
    // The game runs as an unprivileged user, for whom file modes count: give
    // it what a player would own.
    for (const auto& e : fs::recursive_directory_iterator(scratch.path())) {
      (void)!::lchown(e.path().c_str(), 65534, 65534);
    }
    (void)!::lchown(scratch.path().c_str(), 65534, 65534);
  }
  const fs::path file = scratch.path() / "sysdata/score.hsd";
  // Only a regular file is read: opening a FIFO would block, and a folder has no text. Those count
  // as empty.
  const std::string before = fs::is_regular_file(file) ? readText(file) : std::string();

  const ChildOutcome run = inChild(
      [&] { return bootHeadless(parsedScript(onePlay()), (scratch.path() / "sysdata").string()); },
      /*unprivileged=*/true);

  ASSERT_TRUE(run.ok);
  EXPECT_TRUE(run.outcome.ranThrough);
  EXPECT_EQ(run.outcome.plays, 1);
  EXPECT_EQ(run.outcome.scores[0], ref.scores[0]) << "same input, same play";
  // For a file that held the 50, this is the default ranking with 50 and then the new score
  // entered. It must hold in memory even where nothing can be saved.
  const Ranking expected = entered(c.startsFrom(), ref.scores[0]);
  EXPECT_EQ(run.outcome.ranking, scoresOf(expected)) << "the ranking in memory";
  std::string why;
  switch (c.file) {
    // A missing or unreadable ranking compares unequal to the expected one, so it fails here with
    // the reason in why.
    case After::Created: EXPECT_EQ(readRanking(file, why), expected) << why; break;
    case After::Untouched:
      // Where score.hsd is a folder both sides are empty, so a regular file with content put in
      // its place would show.
      EXPECT_EQ(fs::is_regular_file(file) ? readText(file) : std::string(), before);
      break;
    case After::Absent: EXPECT_FALSE(fs::exists(file)); break;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "sysdata/score.hsd.tmp")) << "no leftovers";
}

INSTANTIATE_TEST_SUITE_P(Folders, SysdataTest, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- mirt/ --------------------------------------------------------------------

const char* const kMirtFiles[] = {"skn.png", "dot.png", "pec0.png", "pec1.png", "mt.wav", "eb1.wav",
                                  "se1.wav", "se2.wav", "opn.mp3",  "bgm.mp3",  "all"};

class MissingAssetTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MissingAssetTest, PlayIsTheSameWithoutIt) {
  // Held as a string so that the comparisons below go by text, not by pointer.
  const std::string missing = GetParam();
  const BootOutcome& ref = reference();
  ASSERT_TRUE(ref.ranThrough);
  ASSERT_TRUE(fs::is_directory("mirt")) << "run from the build folder, beside mirt/";
  const Scratch scratch;
  fs::create_directory(scratch.path() / "mirt");
  int copied = 0;
  for (const char* name : kMirtFiles) {
    // The entry "all" copies nothing. Any other value leaves out just that file, and the entry
    // "all" in the list is skipped as no such file exists.
    if (missing != "all" && name != missing && fs::exists(fs::path("mirt") / name)) {
      fs::copy_file(fs::path("mirt") / name, scratch.path() / "mirt" / name);
      ++copied;
    }
  }
  // Ten real files less the missing one make 9. A build folder that lacks another file fails here
  // instead of quietly testing something else.
  EXPECT_EQ(copied, missing == "all" ? 0 : 9);

  const ChildOutcome run = inChild([&] {
    // Changing folder inside the child leaves the test's own working folder alone, which the next
    // case needs to find mirt/ again.
    if (::chdir(scratch.path().c_str()) != 0) return BootOutcome{};
    // Relative, so it lands in the scratch folder entered just above, where no ranking exists yet,
    // as in the reference run.
    return bootHeadless(parsedScript(onePlay()), "sysdata");
  });
  ASSERT_TRUE(run.ok);
  EXPECT_TRUE(run.outcome.ranThrough);
  EXPECT_EQ(run.outcome.plays, 1);
  EXPECT_EQ(run.outcome.scores[0], ref.scores[0]);
  EXPECT_EQ(run.outcome.ranking, ref.ranking);
}

INSTANTIATE_TEST_SUITE_P(Mirt, MissingAssetTest, ::testing::ValuesIn(kMirtFiles),
                         [](const auto& info) {
                           std::string n = info.param;
                           // Test names may not contain dots, so "pec0.png" becomes "pec0_png".
                           for (char& ch : n) ch = ch == '.' ? '_' : ch;
                           return n;
                         });

}  // namespace
}  // namespace reliability
