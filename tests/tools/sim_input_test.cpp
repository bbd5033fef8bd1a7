// neroka-sim refuses what it cannot honestly run and fails when its output is
// lost: scripts that are not files (a folder, a FIFO, a device, endless
// standard input), sloppy numbers, an over-long --sysdata, a trace or
// standard output on a full disk, and a play that never ends.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct SimRun {
  int status = -1;
  std::string err;
};

using test_support::readText;

class SimInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "good.txt") << "30*\n";
    std::ofstream(dir_ / "blank_in_count.txt") << "1 0*U\n";
    std::ofstream(dir_ / "ends_paused.txt") << "10*\nP\n";
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0644), 0);
  }
  // Runs the tool from the scratch folder; `timeout` bounds a hang (a FIFO
  // opened for reading) far beyond any honest run.
  SimRun sim(const std::string& args, const std::string& redirects) {
    const std::string cmd = "cd '" + dir_.string() + "' && timeout 300 '" + NEROKA_SIM + "' " +
                            args + " 2>'" + (dir_ / "err").string() + "' " + redirects;
    const int w = std::system(cmd.c_str());
    return {WIFEXITED(w) ? WEXITSTATUS(w) : -1, readText(dir_ / "err")};
  }
  test_support::Scratch scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(SimInput, RefusesWhatItCannotRunAndFailsWhenOutputIsLost) {
  const std::string longFolder(1100, 'a');
  const struct {
    const char* name;
    std::string args;
    std::string redirects;
    int status;
    const char* said;  // in the message on standard error
  } cases[] = {
      {"a good script", "--play good.txt", ">/dev/null", 0, ""},
      {"the null device: an empty script", "--play /dev/null", ">/dev/null", 0, ""},
      {"a folder", "--play .", ">/dev/null", 2, "not a regular file"},
      {"a FIFO", "--play fifo", ">/dev/null", 2, "not a regular file"},
      {"a device", "--play /dev/zero", ">/dev/null", 2, "not a regular file"},
      {"endless standard input", "--play -", "</dev/zero >/dev/null", 2, "longer than"},
      {"a missing script", "--play nowhere.txt", ">/dev/null", 2, "nowhere.txt"},
      {"blanks inside a count", "--play blank_in_count.txt", ">/dev/null", 2, "line 1"},
      {"empty --frames", "--boot good.txt --frames ''", ">/dev/null", 2, "--frames"},
      {"--frames too large", "--boot good.txt --frames 99999999999999999999", ">/dev/null", 2,
       "--frames"},
      {"--frames with a sign", "--boot good.txt --frames +5", ">/dev/null", 2, "--frames"},
      {"--frames with a blank", "--boot good.txt --frames ' 5'", ">/dev/null", 2, "--frames"},
      {"--frames negative", "--boot good.txt --frames -5", ">/dev/null", 2, "--frames"},
      {"--sysdata too long", "--play good.txt --sysdata " + longFolder, ">/dev/null", 2,
       "--sysdata"},
      {"trace on a full disk", "--play good.txt --trace /dev/full", ">/dev/null", 1,
       "cannot write"},
      {"standard output on a full disk", "--play good.txt", ">/dev/full", 1, "standard output"},
      {"a script that ends paused", "--play ends_paused.txt", ">/dev/null", 1, "still paused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SimRun run = sim(c.args, c.redirects);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(dir_ / "a")) << "no cut-short --sysdata folder was made";
}

}  // namespace
