// The golden plays committed in tests/golden/ still play out exactly as they
// were recorded: each replay verifies with its committed verdict, score and
// length, each script records the same replay bytes, and the kept traces
// match row for row. Any change to how a play comes out fails here; a
// deliberate one is made with tests/golden/regenerate.sh (see HACKING.md).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "tests/support/scratch.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/verify/replay_verify.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGolden = NEROKA_GOLDEN_DIR;

// A missing golden file reads as empty, which no check below accepts.
using test_support::readBytes;
using test_support::readText;

// The files in the golden folder ending in `ext`, sorted by name.
std::vector<fs::path> goldenFiles(const std::string& ext) {
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(kGolden)) {
    if (e.path().extension() == ext) found.push_back(e.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct Expected {
  std::string replay;
  std::string verdict;
  int32_t score = 0;
  int64_t frames = 0;
};

std::vector<Expected> readExpected() {
  std::vector<Expected> all;
  std::istringstream in(readText(kGolden / "expected.list"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Expected e;
    std::istringstream fields(line);
    EXPECT_TRUE(fields >> e.replay >> e.verdict >> e.score >> e.frames) << line;
    all.push_back(e);
  }
  return all;
}

sim::InputScript readScript(const fs::path& path) {
  sim::InputScript script;
  std::string error;
  EXPECT_TRUE(sim::parseInputScript(readText(path), script, error)) << path << ": " << error;
  return script;
}

// Where two texts first differ, as "line N: 'a' / 'b'".
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream ia(a), ib(b);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = bool(std::getline(ia, la)), hb = bool(std::getline(ib, lb));
    if (!ha && !hb) return "no difference";
    if (!ha || !hb || la != lb) {
      return "line " + std::to_string(line) + ": '" + (ha ? la : "<end>") + "' / '" +
             (hb ? lb : "<end>") + "'";
    }
  }
}

TEST(GoldenPlays, EveryCommittedReplayVerifiesToItsVerdictScoreAndLength) {
  const std::vector<Expected> expected = readExpected();
  std::vector<std::string> listed;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.replay);
    listed.push_back(e.replay);
    const replay::VerifyReport r = replay::verifyReplay(readBytes(kGolden / e.replay));
    EXPECT_EQ(replay::verdictName(r.verdict), e.verdict) << r.error;
    EXPECT_EQ(r.score, e.score);
    EXPECT_EQ(r.recordedScore, e.score);
    EXPECT_EQ(r.frames, e.frames);
  }
  // Every committed replay is listed, and none has gone missing.
  std::vector<std::string> present;
  for (const fs::path& p : goldenFiles(".nrp")) present.push_back(p.filename().string());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, present);
  EXPECT_GE(present.size(), 5u);
}

TEST(GoldenPlays, EveryScriptRecordsItsCommittedReplayByteForByte) {
  int checked = 0;
  for (const fs::path& script : goldenFiles(".txt")) {
    const std::string name = script.stem().string();
    if (name == "boot") continue;  // runs from start-up: its replay is dated
    SCOPED_TRACE(name);
    const sim::SimResult result = sim::runPlay(readScript(script), sim::SimOptions{});
    EXPECT_TRUE(result.finished);
    const std::vector<uint8_t> bytes = replay::writeReplay(recordingAsRecord("player1", 0));
    EXPECT_TRUE(bytes == readBytes(kGolden / (name + ".nrp")))
        << "the play records other bytes than its committed replay";
    ++checked;
  }
  EXPECT_GE(checked, 4);
}

TEST(GoldenPlays, KeptTracesMatchRowForRow) {
  int checked = 0;
  for (const fs::path& tracePath : goldenFiles(".csv")) {
    const std::string name = tracePath.stem().string();
    SCOPED_TRACE(name);
    const std::string want = readText(tracePath);
    char* buf = nullptr;
    size_t len = 0;
    std::FILE* out = open_memstream(&buf, &len);
    ASSERT_NE(out, nullptr);
    sim::SimOptions options;
    options.trace = out;
    const sim::InputScript script = readScript(kGolden / (name + ".txt"));
    if (name == "boot") {
      // From start-up for as many frames as the trace has rows.
      options.bootFrames = std::count(want.begin(), want.end(), '\n') - 1;
      sim::runBoot(script, options);
    } else {
      sim::runPlay(script, options);
    }
    std::fclose(out);
    const std::string got(buf, len);
    std::free(buf);
    EXPECT_TRUE(got == want) << firstDifference(want, got);
    ++checked;
  }
  EXPECT_GE(checked, 3);
}

}  // namespace
