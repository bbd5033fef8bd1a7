// The record play shipped with the game (data/kiroku.nrp, copied into mirt/):
// it must keep re-running to its score under the game's rules, like the
// golden plays, and beat every one of them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tools/verify/replay_verify.h"
#include "unit_fixture.h"

namespace {

TEST(RecordPlay, VerifiesToItsScoreUnderItsName) {
  const std::vector<uint8_t> bytes = unit_support::readBytes(NEROKA_RECORD_FILE);
  ASSERT_FALSE(bytes.empty());
  const replay::VerifyReport r = replay::verifyReplay(bytes);
  EXPECT_EQ(r.verdict, replay::Verdict::kOk) << r.error;
  EXPECT_EQ(r.score, r.recordedScore);
  EXPECT_EQ(r.name, "きろく");
  // The data folder the game loads from carries the same bytes.
  EXPECT_EQ(unit_support::readBytes("mirt/kiroku.nrp"), bytes);

  std::ifstream list(std::string(NEROKA_GOLDEN_DIR) + "/expected.list");
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string file, verdict;
    int32_t score = 0;
    in >> file >> verdict >> score;
    EXPECT_GT(r.score, score) << file;
  }
}

}  // namespace
