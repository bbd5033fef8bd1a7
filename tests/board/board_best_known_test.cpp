// The board's "best known N of at most M" above its ranking, on a real board
// on 127.0.0.1: N the better of the record play (--record, verified at
// start) and the board's best play, M the bound neroka-solve --bound works
// out; a record that does not verify, or none, is left out.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

int32_t boundFromSolver() {
  const ProcessResult r = runProcess({NEROKA_SOLVE, "--bound"});
  EXPECT_EQ(r.status, 0);
  return json::parse(r.out).at("bound").get<int32_t>();
}

struct Case {
  const char* name;
  // kBeside: no --record, so the board takes the record beside its data (the
  // build's mirt/).
  enum class Record { kShipped, kScripted, kBroken, kNone, kBeside } record;
  bool uploadShipped;  // the shipped record also played to the board
};

TEST(BoardBestKnown, PageAndRankingShowTheRecordAndTheBound) {
  Scratch scratch;
  const std::vector<uint8_t> shipped = readFile(NEROKA_RECORD_FILE);
  const SimVerdict shippedVerdict = simVerify(scratch, shipped);
  ASSERT_EQ(shippedVerdict.verdict, "ok");
  const std::vector<uint8_t> scripted = recordReplay(scratch, playScript(3), "scripted");
  const SimVerdict scriptedVerdict = simVerify(scratch, scripted);
  ASSERT_EQ(scriptedVerdict.verdict, "ok");
  // The board's best must be the one that shows when the record is lower.
  ASSERT_LT(scriptedVerdict.score, shippedVerdict.score);
  std::vector<uint8_t> broken = shipped;
  broken[broken.size() / 2] ^= 0x5a;
  ASSERT_NE(simVerify(scratch, broken).verdict, "ok");
  const int32_t bound = boundFromSolver();
  ASSERT_GE(bound, shippedVerdict.score);

  const Case cases[] = {
      {"shipped record, empty board", Case::Record::kShipped, false},
      {"scripted record, the board's best above it", Case::Record::kScripted, true},
      {"record that does not verify", Case::Record::kBroken, false},
      {"record that does not verify, the board's best", Case::Record::kBroken, true},
      {"no record, empty board", Case::Record::kNone, false},
      {"no --record: the one beside the build's data", Case::Record::kBeside, false},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path recordFile = scratch.path() / ("record" + std::to_string(++serial) + ".nrp");
    int32_t record = 0;
    switch (c.record) {
      case Case::Record::kShipped:
        writeFile(recordFile, shipped);
        record = shippedVerdict.score;
        break;
      case Case::Record::kScripted:
        writeFile(recordFile, scripted);
        record = scriptedVerdict.score;
        break;
      case Case::Record::kBroken: writeFile(recordFile, broken); break;
      case Case::Record::kNone: break;
      case Case::Record::kBeside: record = shippedVerdict.score; break;
    }
    const std::string recordArg = c.record == Case::Record::kNone ? "" : recordFile.string();
    std::vector<std::string> recordArgs = {"--record", recordArg};
    if (c.record == Case::Record::kBeside) recordArgs.clear();
    const std::string db =
        "sqlite:" + (scratch.path() / ("board" + std::to_string(serial) + ".db")).string();
    BoardProcess board(scratch, db, recordArgs, true, NEROKA_BOARD, {},
                       c.record == Case::Record::kBeside);
    httplib::Client client("127.0.0.1", board.port());
    client.set_read_timeout(300);
    int32_t boardTop = 0;
    if (c.uploadShipped) {
      const UploadReply up = upload(client, shipped);
      ASSERT_EQ(up.status, 201) << up.body;
      boardTop = shippedVerdict.score;
    }
    const int32_t best = std::max(record, boardTop);
    const std::string expected =
        best > 0 ? "best known " + std::to_string(best) + " of at most " + std::to_string(bound)
                 : "at most " + std::to_string(bound);

    std::string page;
    EXPECT_TRUE(waitFor(
        [&] {
          auto res = client.Get("/");
          page = res && res->status == 200 ? res->body : "";
          return page.find("id=\"best-known\">" + expected + "</p>") != std::string::npos;
        },
        300))
        << page;
    // Above the ranking.
    EXPECT_LT(page.find("best-known"), page.find("Ranking</h2>"));

    auto res = client.Get("/api/ranking");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const json j = json::parse(res->body);
    EXPECT_EQ(j.at("bestKnown"), best);
    EXPECT_EQ(j.at("record"), record);
    EXPECT_EQ(j.at("bound"), bound);
    if (c.record == Case::Record::kBroken) {
      EXPECT_NE(board.log().find("does not verify"), std::string::npos) << board.log();
    }
  }
}

}  // namespace
}  // namespace board_test
