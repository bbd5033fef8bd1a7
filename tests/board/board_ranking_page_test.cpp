// The ranking screen's second page, the board's top ten, in the whole
// program on the headless platform against a real neroka-board: fetched when
// the ranking opens, shown when it comes, and each place watched by fetching
// its replay; without a board, or with one that does not answer, the page
// says so.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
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

// A board's address held by the test itself: it takes connections and
// answers none until open(), then passes each new one through to a board.
// Nothing but this process can answer there, whatever else the machine runs.
class BoardGate {
 public:
  BoardGate() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~BoardGate() {
    stopping_ = true;
    thread_.join();
    for (std::thread& t : relays_) t.join();
    ::close(fd_);
  }
  BoardGate(const BoardGate&) = delete;
  BoardGate& operator=(const BoardGate&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // From now on each connection goes through to the board on `port`.
  void open(int port) { target_ = port; }

 private:
  void serve() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // Closed: the connections wait in the queue, taken by the system, unanswered.
      if (target_ == 0 || ::poll(&p, 1, 50) <= 0) {
        if (target_ == 0) sleepMs(20);
        continue;
      }
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) relays_.emplace_back([this, client] { relay(client, target_); });
    }
  }
  // Bytes both ways until the board has answered and closed (or is gone).
  void relay(int client, int port) {
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      char buffer[65536];
      bool clientOpen = true;
      while (!stopping_) {
        if (::poll(p, 2, 100) < 0) break;
        if (clientOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
          if (n <= 0) {
            clientOpen = false;
            p[0].fd = -1;
            ::shutdown(upstream, SHUT_WR);
          } else if (::send(upstream, buffer, size_t(n), MSG_NOSIGNAL) != n) {
            break;
          }
        }
        if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
          if (n <= 0 || ::send(client, buffer, size_t(n), MSG_NOSIGNAL) != n) break;
        }
      }
    }
    ::close(upstream);
    ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> target_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  std::vector<std::thread> relays_;
};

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

  BoardGate gate;  // takes the connection, never answers
  resetProgramState();
  plat::headless::reset();
  startWithBoard(gate.url());
  press(sim::kRight);
  EXPECT_TRUE(showing("読み込んでいます…")) << screenDump();
  ASSERT_TRUE(framesUntil([] { return showing("ボードにつながりません。"); })) << screenDump();

  // Answering now, with one place: turning to the page asks anew. Its
  // replay then asked for from a board that has gone: the page says it
  // cannot be loaded, and nothing is watched.
  const Scratch scratch;
  BoardProcess board(scratch, testDatabase(scratch));
  const json ranking = boardWithPlays(board, scratch, 1);
  ASSERT_EQ(ranking["entries"].size(), 1u) << ranking.dump();
  gate.open(board.port());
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
