// The ranking screen's second page, the board's top ten, in the whole
// program on the headless platform against a real neroka-board: fetched when
// the ranking opens, shown when it comes, and each place watched by fetching
// its replay; without a board, or with one that does not answer, the page
// says so.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/replay_watch.h"
#include "objects/object_state.h"
#include "objects/text_objects.h"
#include "scenes/scene_state.h"
#include "tests/board/board_harness.h"
#include "tests/support/program.h"
#include "tools/sim/input_script.h"

namespace board_test {
namespace {

using test_support::screenDump;
using test_support::showing;
using test_support::textsShown;

using nlohmann::json;

constexpr const char* kHeading = "ボードの成績です。";

class BoardPageTest : public test_support::ProgramTest {
 protected:
  void TearDown() override {
    closeDown();  // stops the board client's worker and the platform
    ProgramTest::TearDown();
  }

  // Starts the program with the board at `url` (empty: none) and opens the
  // ranking screen.
  void startWithBoard(const std::string& url) {
    fs::create_directories(sysdata());
    const std::string options = url.empty() ? "" : "board=" + url + "\n";
    writeFile(sysdata() / "options.txt", std::vector<uint8_t>(options.begin(), options.end()));
    ASSERT_TRUE(startUp());
    openRanking();
  }
  // Runs frames until `done`, for at most 300 s of the real clock: the
  // answers come from another process.
  template <typename F>
  bool framesUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end || !frame()) return false;
      sleepMs(1);
    }
    return true;
  }
};

// Uploads honest replays; the board's own ranking JSON.
json boardWithPlays(const BoardProcess& board, const Scratch& scratch, int plays) {
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  for (int i = 0; i < plays; ++i) {
    // Each play its own player's, so every one is a place.
    const auto file = named(recordReplay(scratch, playScript(20 + i), "up" + std::to_string(i)),
                            "P" + std::to_string(i));
    UploadReply res = upload(c, file, newPlayerKey());
    EXPECT_EQ(res.status, 201) << res.body;
  }
  auto res = c.Get("/api/ranking?limit=10");
  if (!res || res->status != 200) return json::object();
  return json::parse(res->body);
}

// The board's places as the page shows them, beside its own ranking; then
// the second place watched to its end with the board's score, and back on
// the board's page with the cursor where it was.
TEST_F(BoardPageTest, ShowsTheBoardsTopTenAndWatchesItsReplays) {
  const Scratch scratch;
  BoardProcess board(scratch, testDatabase(scratch));
  const json ranking = boardWithPlays(board, scratch, 3);
  ASSERT_EQ(ranking["entries"].size(), 3u) << ranking.dump();

  startWithBoard("http://127.0.0.1:" + std::to_string(board.port()) + "/");
  EXPECT_TRUE(showing("これまでの成績です。")) << screenDump();
  EXPECT_FALSE(showing(kHeading));

  press(sim::kRight);
  EXPECT_TRUE(showing(kHeading)) << screenDump();
  char line[64];
  const json& entries = ranking["entries"];
  std::snprintf(line, sizeof line, "%2d位 %7d点", 3, entries[2]["score"].get<int>());
  ASSERT_TRUE(framesUntil([&] { return showing(line); })) << screenDump();
  for (int i = 0; i < 3; ++i) {
    std::snprintf(line, sizeof line, "%2d位 %7d点", i + 1, entries[size_t(i)]["score"].get<int>());
    EXPECT_TRUE(showing(line)) << line << " in " << screenDump();
  }
  EXPECT_TRUE(showing(entries[0]["name"].get<std::string>())) << screenDump();

  // The second place, watched.
  press(sim::kDown);
  press(sim::kDown);
  ASSERT_EQ(sceneState().rankingCursorPlace, 1);
  press(sim::kButton1);
  ASSERT_TRUE(framesUntil([] { return watch.on; })) << screenDump();
  EXPECT_EQ(watch.name.data(), entries[1]["name"].get<std::string>());
  for (int n = 0; watch.on && n < 20000; ++n) ASSERT_TRUE(frame());
  EXPECT_TRUE(watch.ended);
  EXPECT_EQ(watch.score, entries[1]["score"].get<int>());

  // Back on the board's page, the cursor on the same place.
  ASSERT_TRUE(framesUntil([] { return showing(kHeading); })) << screenDump();
  EXPECT_EQ(sceneState().rankingPage, 1);
  EXPECT_EQ(sceneState().rankingCursorPlace, 1);
  // Left: this machine's ranking again, which the watched play did not enter.
  press(sim::kLeft);
  EXPECT_TRUE(showing("これまでの成績です。")) << screenDump();
  for (const json& e : entries) {
    std::snprintf(line, sizeof line, "%2d位 %7d点", 1, e["score"].get<int>());
    EXPECT_FALSE(showing(line)) << line;
  }
}

// No board: the page says none is set and asks nothing. A board that takes
// the connection and never answers: the page says it is loading, then that
// the board cannot be reached. A replay the board no longer has: the page
// says it cannot be loaded and nothing is watched.
TEST_F(BoardPageTest, SaysWhenThereIsNoBoardOrItDoesNotAnswer) {
  {
    startWithBoard("");
    press(sim::kRight);
    EXPECT_TRUE(showing(kHeading)) << screenDump();
    EXPECT_TRUE(showing("ボードが設定されていません。")) << screenDump();
    press(sim::kButton1);
    EXPECT_FALSE(watch.on);
    closeDown();
  }

  const Scratch scratch;
  BoardProcess board(scratch, testDatabase(scratch));
  ASSERT_EQ(kill(board.pid(), SIGSTOP), 0);  // listening, never answering
  resetProgramState();
  plat::headless::reset();
  startWithBoard("http://127.0.0.1:" + std::to_string(board.port()));
  press(sim::kRight);
  EXPECT_TRUE(showing("読み込んでいます…")) << screenDump();
  ASSERT_TRUE(framesUntil([] { return showing("ボードにつながりません。"); })) << screenDump();
  ASSERT_EQ(kill(board.pid(), SIGCONT), 0);

  // Answering again, with one place: turning to the page asks anew. Its
  // replay then asked for from a board that has gone: the page says it
  // cannot be loaded, and nothing is watched.
  const json ranking = boardWithPlays(board, scratch, 1);
  ASSERT_EQ(ranking["entries"].size(), 1u) << ranking.dump();
  press(sim::kLeft);
  press(sim::kRight);
  char line[64];
  std::snprintf(line, sizeof line, "%2d位 %7d点", 1, ranking["entries"][0]["score"].get<int>());
  ASSERT_TRUE(framesUntil([&] { return showing(line); })) << screenDump();
  press(sim::kDown);
  board.stop();
  press(sim::kButton1);
  ASSERT_TRUE(framesUntil([] { return showing("リプレイを読み込めません。"); })) << screenDump();
  EXPECT_FALSE(watch.on);
  EXPECT_EQ(sceneState().SceneId, SceneCode::kRanking);
}

}  // namespace
}  // namespace board_test
