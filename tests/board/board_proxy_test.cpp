// The board behind a reverse proxy (Debian's nginx, started by the test on
// 127.0.0.1 with its own configuration): every limit and log line follows
// the client the proxy forwards for, a client cannot choose who it is by
// writing X-Forwarded-For itself, and IPv6 clients are counted by their /64.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;

std::string client(int i) { return "127.0.0." + std::to_string(10 + i); }

TEST(BoardBehindProxy, EveryLimitFollowsTheForwardedClient) {
  Scratch scratch;
  BoardProcess board(scratch, testDatabase(scratch),
                     {"--trusted-proxy", "127.0.0.1/32", "--rate", "0.01", "--burst", "12"});
  ProxyProcess proxy(scratch, board.port());
  // 50 players, 10 reads each: each within its own share.
  int refused = 0;
  for (int i = 0; i < 50; ++i) {
    for (int n = 0; n < 10; ++n)
      refused += httpFrom(client(i), proxy.port(), "GET", "/api/ranking").status != 200;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_NE(board.log().find("addr=" + client(49) + " method=GET path=/api/ranking status=200"),
            std::string::npos)
      << "the log names the client, not the proxy";
  // One player past its share, each time claiming to be someone else.
  int limited = 0;
  for (int n = 0; n < 20; ++n) {
    limited += httpFrom(client(60), proxy.port(), "GET", "/api/ranking", {},
                        {{"X-Forwarded-For", "10.9.9." + std::to_string(n)}})
                   .status == 429;
  }
  EXPECT_GE(limited, 7);
  EXPECT_EQ(board.log().find("10.9.9."), std::string::npos) << "a client chose its own address";
  // A peer that is no trusted proxy is who it is, whatever it writes.
  EXPECT_EQ(
      httpFrom("127.0.0.5", board.port(), "GET", "/healthz", {}, {{"X-Forwarded-For", "10.1.1.1"}})
          .status,
      200);
  EXPECT_NE(board.log().find("addr=127.0.0.5 method=GET path=/healthz status=200"),
            std::string::npos)
      << board.log();
}

TEST(BoardBehindProxy, UploadsFromManyClientsAreEachTheirOwn) {
  Scratch scratch;
  if (onPostgres()) emptyPostgres();
  BoardProcess board(scratch, testDatabase(scratch),
                     {"--trusted-proxy", "127.0.0.1/32", "--rate", "5", "--burst", "10"});
  ProxyProcess proxy(scratch, board.port());
  constexpr int kClients = 40;
  std::vector<std::vector<uint8_t>> plays;
  for (int i = 0; i < kClients; ++i) {
    plays.push_back(named(recordReplay(scratch, playScript(200 + i), "c" + std::to_string(i)),
                          "player" + std::to_string(i)));
  }
  std::vector<int> statuses(kClients, -1);
  std::atomic<int> limited{0};
  std::vector<std::thread> senders;
  for (int i = 0; i < kClients; ++i) {
    senders.emplace_back([&, i] {
      const plat::PlayerKey key = newPlayerKey();
      // As the game does: a busy board is asked again after Retry-After.
      for (int attempt = 0; attempt < 600; ++attempt) {
        const RawReply r = uploadFrom(client(i), proxy.port(), plays[size_t(i)], key);
        statuses[size_t(i)] = r.status;
        limited += r.status == 429;
        if (r.status != 503) break;
        sleepMs(100);
      }
    });
  }
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(limited.load(), 0);
  EXPECT_EQ(statuses, std::vector<int>(kClients, 201));
}

TEST(BoardBehindProxy, IPv6ClientsAreCountedByTheirNetwork) {
  Scratch scratch;
  for (const char* prefix : {"64", "128"}) {
    SCOPED_TRACE(std::string("--ipv6-prefix ") + prefix);
    BoardProcess board(scratch,
                       "sqlite:" + (scratch.path() / (std::string(prefix) + ".db")).string(),
                       {"--trusted-proxy", "127.0.0.1", "--ipv6-prefix", prefix, "--rate", "0.01",
                        "--burst", "5"});
    int limited = 0;
    for (int n = 1; n <= 10; ++n) {
      limited += httpFrom("127.0.0.1", board.port(), "GET", "/api/ranking", {},
                          {{"X-Forwarded-For", "2001:db8:1:2::" + std::to_string(n)}})
                     .status == 429;
    }
    EXPECT_EQ(limited, std::string(prefix) == "64" ? 5 : 0);
    // Another network is another client.
    EXPECT_EQ(httpFrom("127.0.0.1", board.port(), "GET", "/api/ranking", {},
                       {{"X-Forwarded-For", "2001:db8:1:3::1"}})
                  .status,
              200);
  }
}

}  // namespace
}  // namespace board_test
