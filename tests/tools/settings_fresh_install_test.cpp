// neroka-settings on a fresh install, before the game has ever run: the
// per-user data folder does not exist yet. The tool is copied into a
// throw-away prefix (bin/ beside share/neroka/mirt/) so that it takes itself
// for an installed game, and runs with a home of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

// Each test runs the copied tool as a child process through run() and judges it by its exit
// status, its captured output and what appears under .local in the home. The fixture's one scratch
// folder holds the prefix, the home and the two capture files. Runs within a test therefore see
// what earlier runs stored, and a test that needs a fresh state again removes .local itself.
struct Outcome {
  // Stays -1 when the fork or the wait fails, and is set to -1 when a signal ended the tool, so it
  // cannot be confused with an exit code (0 ... 255).
  int status = -1;
  std::string out, err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FreshInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root() / "prefix" / "bin");
    fs::create_directories(root() / "prefix" / "share" / "neroka" / "mirt");
    fs::create_directories(home());
    fs::copy_file(NEROKA_SETTINGS, tool());
  }
  fs::path root() const { return scratch_.path(); }
  fs::path home() const { return root() / "home"; }
  fs::path tool() const { return root() / "prefix" / "bin" / "neroka-settings"; }
  fs::path sysdata() const { return home() / ".local" / "share" / "neroka" / "sysdata"; }

  Outcome run(const std::vector<std::string>& args) const {
    // Filled completely before any pointer is taken: a later insertion could move the strings and
    // leave argv dangling.
    std::vector<std::string> copies{tool().string()};
    copies.insert(copies.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = root() / "out", err = root() / "err";
    const pid_t pid = ::fork();
    // The child leaves only through execv or _exit, so it never runs on into the test program.
    // XDG_DATA_HOME is cleared because it would take precedence over HOME, and the alarm outlives
    // execv, so a tool that hangs is killed and reported as -1.
    if (pid == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(home().c_str()) != 0)
        ::_exit(127);
      ::setenv("HOME", home().c_str(), 1);
      ::unsetenv("XDG_DATA_HOME");
      ::alarm(300);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  test_support::Scratch scratch_;
};

// The mask drops the file type but keeps the setuid, setgid and sticky bits: 040700 gives 0700. A
// path that cannot be examined gives 0, which fails the comparison with 0700.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(FreshInstall, EveryWritingOptionMakesThePlayersFolders) {
  const struct {
    std::vector<std::string> args;
    const char* file;
    // An empty string means that only the file's existence is checked.
    const char* holds;
  } cases[] = {
      {{"--name=Aki"}, "options.txt", "name=Aki\n"},
      {{"--board=http://127.0.0.1:8077"}, "options.txt", "board=http://127.0.0.1:8077\n"},
      {{"--vsync=on"}, "config.hsd", ""},
      {{"--autopause=off"}, "options.txt", "autopause=off\n"},
  };
  for (const auto& c : cases) {
    // Without this, only the first case would find the folders missing.
    fs::remove_all(home() / ".local");
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.args[0];
    ASSERT_TRUE(fs::exists(sysdata() / c.file)) << c.args[0] << "\n" << r.out;
    if (c.holds[0] != '\0') {
      EXPECT_EQ(slurp(sysdata() / c.file), c.holds);
    }
    // Every level is checked, since a parent made with the usual 0755 would otherwise go
    // unnoticed.
    for (const fs::path& made : {home() / ".local", home() / ".local" / "share",
                                 home() / ".local" / "share" / "neroka", sysdata()}) {
      EXPECT_EQ(modeOf(made), 0700u) << made << " after " << c.args[0];
    }
  }
}

TEST_F(FreshInstall, ShowingListsTheNameAndTheBoardAndWritesNothing) {
  const Outcome fresh = run({});
  EXPECT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_NE(fresh.out.find("name: player1 (the default)"), std::string::npos) << fresh.out;
  EXPECT_NE(fresh.out.find("board: off"), std::string::npos) << fresh.out;
  EXPECT_NE(fresh.out.find("autopause: on"), std::string::npos) << fresh.out;
  // Has to come before the writing runs below, which create this folder.
  EXPECT_FALSE(fs::exists(home() / ".local"));

  // Three separate runs, so the listing afterwards also proves that each one kept the lines stored
  // before it.
  ASSERT_EQ(run({"--name=ネロカ"}).status, 0);
  ASSERT_EQ(run({"--board=http://127.0.0.1:8077/b"}).status, 0);
  ASSERT_EQ(run({"--autopause=off"}).status, 0);
  const Outcome shown = run({});
  EXPECT_NE(shown.out.find("name: ネロカ\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("board: http://127.0.0.1:8077/b"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("autopause: off"), std::string::npos) << shown.out;
  EXPECT_EQ(run({"--autopause=maybe"}).status, 2);
}

}  // namespace
