// neroka-board tried as an attacker would, on 127.0.0.1 and 127.0.0.2 (two
// addresses of this machine): connections held idle or fed a byte at a time,
// costly replays sent again and again, a body cut short, forged log lines,
// methods the board does not take. Every wait is bounded and polled.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A TCP connection to the board from a chosen address of this machine.
int connectFrom(const char* from, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, from, &local.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    close(fd);
    return -1;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the server sends until it closes, or until `seconds` pass.
std::string readAll(int fd, int seconds = 120) {
  std::string answer;
  char buf[4096];
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, size_t(n));
  }
  return answer;
}

std::string rawExchange(int port, const std::string& request, bool stopSending = false,
                        const char* from = "127.0.0.1") {
  int fd = connectFrom(from, port);
  if (fd < 0) return {};
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  if (stopSending) shutdown(fd, SHUT_WR);
  std::string answer = readAll(fd);
  close(fd);
  return answer;
}

httplib::Result signedPost(httplib::Client& c, const std::vector<uint8_t>& file) {
  const plat::PlayerKey& key = testPlayerKey();
  std::array<char, plat::kSignatureHex + 1> signature{};
  plat::signUpload(key, file, signature);
  httplib::Headers headers{{"X-Neroka-Key", key.publicHex.data()},
                           {"X-Neroka-Signature", signature.data()}};
  return c.Post("/api/replays", headers, std::string(file.begin(), file.end()),
                "application/octet-stream");
}

int countLines(const std::string& log, const std::string& part) {
  int n = 0;
  for (size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
  return n;
}

TEST(BoardHttp, LogLinesAreEscapedAndNameTheAddress) {
  Scratch scratch;
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "log.db").string(), {"--rate", "0"});
  // A request line that decodes to a line break, a forged line and a
  // terminal escape; a request refused while parsing; junk.
  rawExchange(board.port(),
              "GET /x%0a127.0.0.1%20GET%20/forged%20200%201ms%1b[31m HTTP/1.1\r\nHost: x\r\n\r\n");
  rawExchange(board.port(), "GET /a\x1b[2J HTTP/1.1\r\nHost: x\r\n\r\n");
  rawExchange(board.port(), "GARBAGE\r\n\r\n");
  rawExchange(board.port(), "GET / HTTP/1.1\r\n" + std::string(40000, 'h') + "\r\n\r\n");
  ASSERT_TRUE(waitFor([&] { return countLines(board.log(), " addr=127.0.0.1 ") >= 4; }))
      << board.log();
  board.stop();
  const std::string log = board.log();
  for (char c : log) {
    const auto u = static_cast<unsigned char>(c);
    EXPECT_FALSE(u < 0x20 && c != '\n') << "a control byte in the log: " << int(u);
  }
  // Every line is one of the board's own: time, level and message first.
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    if (!line.empty()) {
      EXPECT_TRUE(line.rfind("time=", 0) == 0 && line.find(" level=") == 29 &&
                  line.find(" msg=") != std::string::npos)
          << line;
    }
    start = end + 1;
  }
  EXPECT_EQ(log.find("path=/forged"), std::string::npos);
  EXPECT_NE(log.find("\\x1b"), std::string::npos) << "the escape is shown escaped";
}

TEST(BoardHttp, MethodsListenAddressesAndCutShortBodies) {
  Scratch scratch;
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "m.db").string(), {"--rate", "0"});
  struct Case {
    const char* method;
    const char* path;
    int status;
    const char* allow;
  };
  const Case cases[] = {
      {"PUT", "/api/ranking", 405, "GET, HEAD"}, {"DELETE", "/api/replays/1", 405, "GET, HEAD"},
      {"OPTIONS", "/", 405, "GET, HEAD"},        {"GET", "/api/replays", 405, "POST"},
      {"PATCH", "/healthz", 405, "GET, HEAD"},   {"PUT", "/nothing", 404, ""},
      {"HEAD", "/api/ranking", 200, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    std::string answer = rawExchange(
        board.port(), std::string(c.method) + " " + c.path + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << answer;
    if (c.allow[0] != '\0') {
      EXPECT_NE(answer.find(std::string("Allow: ") + c.allow), std::string::npos) << answer;
    }
  }

  // A chunked body that stops before its end: 400, not a judged replay and
  // not the deadline's 408.
  const std::string cut = rawExchange(board.port(),
                                      "POST /api/replays HTTP/1.1\r\nHost: x\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\n400\r\nNRKP\1\0",
                                      true);
  // The board answers 400 as soon as it sees the client has stopped
  // sending; when the server library sees the end first, it closes the
  // connection itself, unanswered. Never a verdict on a replay, nor 408.
  EXPECT_TRUE(cut.empty() || cut.substr(0, 12) == "HTTP/1.1 400") << cut;
  EXPECT_EQ(board.log().find("method=POST path=/api/replays status=422"), std::string::npos)
      << board.log();
  const std::string badChunk = rawExchange(board.port(),
                                           "POST /api/replays HTTP/1.1\r\nHost: x\r\n"
                                           "Transfer-Encoding: chunked\r\n\r\nzz\r\n");
  EXPECT_EQ(badChunk.substr(0, 12), "HTTP/1.1 400") << badChunk;

  // [::1]:PORT, the usual way to write an IPv6 address with a port.
  BoardProcess six(scratch, "sqlite:" + (scratch.path() / "six.db").string(),
                   {"--listen", "[::1]:0"});
  int fd = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 addr{};
  addr.sin6_family = AF_INET6;
  addr.sin6_port = htons(uint16_t(six.port()));
  addr.sin6_addr = in6addr_loopback;
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string ask = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
  std::string health = readAll(fd);
  close(fd);
  EXPECT_EQ(health.substr(0, 12), "HTTP/1.1 200") << health;
  EXPECT_NE(six.log().find("addr=::1 method=GET path=/healthz status=200"), std::string::npos)
      << six.log();
}

// The per-address cap at its edge, alone: a request deadline longer than the
// test (so nothing but the cap closes a socket) and one event-loop thread
// (which takes connections in the order they came, each counted before the
// next is looked at). Eight idle connections from one address are all taken
// and answered; a ninth is closed unanswered while another address is
// served; once the eight are done, the address is served again.
TEST(BoardHttp, ThePerAddressCapTakesItsLimitAndRefusesOneMore) {
  Scratch scratch;
  BoardProcess board(
      scratch, "sqlite:" + (scratch.path() / "cap.db").string(),
      {"--rate", "0", "--connections-per-address", "8", "--timeout", "600", "--threads", "1"});
  const std::string ask = "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n";
  // The answer to `ask` on a connection already open ("" when it was closed
  // unanswered); the board closes it after one request.
  const auto answerOn = [&](int fd) {
    send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
    std::string answer = readAll(fd);
    close(fd);
    return answer.substr(0, 12);
  };
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i) {
    idle.push_back(connectFrom("127.0.0.1", board.port()));
    ASSERT_GE(idle.back(), 0);
  }
  const int ninth = connectFrom("127.0.0.1", board.port());
  ASSERT_GE(ninth, 0);
  EXPECT_EQ(answerOn(ninth), "") << "the ninth connection was taken";
  EXPECT_EQ(httpFrom("127.0.0.2", board.port(), "GET", "/healthz").status, 200);
  for (const int fd : idle) EXPECT_EQ(answerOn(fd), "HTTP/1.1 200") << "one of the eight was not";
  // Each of the eight is forgotten as the board sees it close.
  EXPECT_TRUE(waitFor([&] {
    const int fd = connectFrom("127.0.0.1", board.port());
    return fd >= 0 && answerOn(fd) == "HTTP/1.1 200";
  })) << board.log();
}

// One value of the board's /metrics page (asked from 127.0.0.2), -1 when
// the page or the line is missing.
double metricValue(int port, const std::string& line) {
  const RawReply r = httpFrom("127.0.0.2", port, "GET", "/metrics");
  const size_t at = r.body.find("\n" + line + " ");
  if (r.status != 200 || at == std::string::npos) return -1;
  return std::strtod(r.body.c_str() + at + line.size() + 2, nullptr);
}

// Connections from one address arriving together on several event-loop
// threads: each is counted as it is let in, so however the threads take
// them no more than the cap are ever open. Rounds from fresh addresses, all
// of each round's connections open before any is asked anything.
TEST(BoardHttp, ConnectionsArrivingTogetherOnManyThreadsKeepToTheCap) {
  Scratch scratch;
  BoardProcess board(
      scratch, "sqlite:" + (scratch.path() / "together.db").string(),
      {"--rate", "0", "--connections-per-address", "4", "--timeout", "600", "--threads", "8"});
  constexpr int kCap = 4, kTogether = 64;
  const std::string refusedLine = "neroka_board_connections_refused_total{reason=\"per-address\"}";
  const std::string openLine = "neroka_board_connections_open";
  // The page's own connection is open while it is written.
  const auto othersOpen = [&] { return metricValue(board.port(), openLine) - 1; };
  const auto refused = [&] { return std::max(0.0, metricValue(board.port(), refusedLine)); };
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string from = "127.0.0." + std::to_string(40 + round);
    const double refusedBefore = refused();
    std::vector<int> fds(kTogether, -1);
    std::atomic<bool> go{false};
    std::vector<std::thread> openers;
    for (int i = 0; i < kTogether; ++i) {
      openers.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        fds[size_t(i)] = connectFrom(from.c_str(), board.port());
      });
    }
    go = true;
    for (std::thread& t : openers) t.join();
    // Every connection taken or refused by the board.
    double open = 0, turnedAway = 0;
    ASSERT_TRUE(waitFor([&] {
      open = othersOpen();
      turnedAway = refused() - refusedBefore;
      return open + turnedAway >= kTogether;
    })) << "open "
        << open << ", refused " << turnedAway;
    EXPECT_EQ(open, kCap);
    EXPECT_EQ(turnedAway, kTogether - kCap);
    for (const int fd : fds) {
      if (fd >= 0) close(fd);
    }
    ASSERT_TRUE(waitFor([&] { return othersOpen() == 0; }));
  }
}

// A request fed a byte at a time is cut off at the whole-request deadline
// however often a byte comes.
TEST(BoardHttp, ARequestMustArriveWholeWithinTheDeadline) {
  Scratch scratch;
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "c.db").string(),
                     {"--rate", "0", "--timeout", "3"});
  // One byte of a header every 200 ms: a per-read timeout would never fire.
  int drip = connectFrom("127.0.0.2", board.port());
  ASSERT_GE(drip, 0);
  const std::string header = "GET / HTTP/1.1\r\nX-Drip: " + std::string(100000, 'a');
  std::string answer;
  for (size_t i = 0; i < header.size() && answer.empty(); ++i) {
    if (send(drip, &header[i], 1, MSG_NOSIGNAL) != 1) break;
    pollfd p{drip, POLLIN, 0};
    if (poll(&p, 1, 200) > 0) answer = readAll(drip, 10);
  }
  close(drip);
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 408") << answer;
}

// Costly replays: paid for by their frames, the same refused one answered
// from memory without a second re-run, and an upload waits in the verify
// line, not on a thread, so reads go on while the line is full.
TEST(BoardHttp, CostlyReplaysArePaidForAndRememberedAndReadsNeverWait) {
  Scratch scratch;
  // A play paused for about 55 minutes, its score claimed one too high.
  std::vector<uint8_t> paused = recordReplay(scratch, pausedScript(41, 200000), "paused");
  replay::Record r;
  std::string error;
  ASSERT_TRUE(replay::readReplay(paused, r, error)) << error;
  r.score += 1;
  const std::vector<uint8_t> costly = replay::writeReplay(r);
  const std::vector<uint8_t> honest = recordReplay(scratch, playScript(42), "honest");

  {
    // Charged by frames: a burst of 30 tokens covers an honest upload and
    // reads after it, while the costly one leaves the address in debt.
    BoardProcess board(scratch, "sqlite:" + (scratch.path() / "rate.db").string(),
                       {"--rate", "0.5", "--burst", "30"});
    httplib::Client c("127.0.0.1", board.port());
    c.set_read_timeout(300, 0);
    auto up = signedPost(c, honest);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->status, 201) << up->body;
    EXPECT_EQ(c.Get("/api/ranking")->status, 200);
    RawReply bad = uploadFrom("127.0.0.2", board.port(), costly);
    EXPECT_EQ(bad.status, 422) << bad.body;
    RawReply after = httpFrom("127.0.0.2", board.port(), "GET", "/api/ranking");
    EXPECT_EQ(after.status, 429) << "an hour of frames cost no more than a read";
    EXPECT_TRUE(after.hasHeader("Retry-After"));
  }

  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "cost.db").string(),
                     {"--rate", "0", "--workers", "1", "--queue", "1"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(300, 0);
  auto first = signedPost(c, costly);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 422) << first->body;
  EXPECT_EQ(json::parse(first->body)["error"], "mismatch");
  // The same play with the same false claim, renamed: answered from memory.
  auto again = signedPost(c, named(costly, "another"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 422);
  EXPECT_EQ(again->body, first->body);
  ASSERT_TRUE(waitFor(
      [&] { return countLines(board.log(), "method=POST path=/api/replays status=422") == 2; }));
  EXPECT_EQ(countLines(board.log(), "verify_cpu_ms="), 1) << board.log();

  // The line full: the one worker held stopped on an upload, one more
  // waiting; a newcomer from a third address takes the waiting one's place
  // (that one gets 503 at once), one more from the newcomer's address gets
  // 503, and reads are answered all along.
  const std::vector<pid_t> workers = childrenOf(board.pid());
  ASSERT_EQ(workers.size(), 1u);
  auto claim = [&](int extra) {
    replay::Record k = r;
    k.score += extra;  // another claim each: never answered from memory
    return replay::writeReplay(k);
  };
  auto state = [&] {
    auto h = c.Get("/healthz");  // 200, or 503 with the reason: the line either way
    return h && (h->status == 200 || h->status == 503) ? json::parse(h->body) : json();
  };
  kill(workers[0], SIGSTOP);
  // Going on again whatever happens here, so no stopped worker outlives the test.
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{workers[0]};
  std::vector<int> statuses(3, -1);
  std::vector<std::thread> senders;
  senders.emplace_back([&] {
    httplib::Client s("127.0.0.1", board.port());
    s.set_read_timeout(300, 0);
    auto res = signedPost(s, claim(10));
    statuses[0] = res ? res->status : -1;
  });
  ASSERT_TRUE(waitFor([&] { return state().value("verifying", -1) == 1; })) << state().dump();
  RawReply displaced;
  senders.emplace_back([&] {
    displaced = uploadFrom("127.0.0.2", board.port(), claim(11));
    statuses[1] = displaced.status;
  });
  ASSERT_TRUE(waitFor([&] { return state().value("waiting", -1) == 1; })) << state().dump();
  senders.emplace_back(
      [&] { statuses[2] = uploadFrom("127.0.0.3", board.port(), claim(12)).status; });
  senders[1].join();
  EXPECT_EQ(displaced.status, 503) << displaced.body;
  EXPECT_TRUE(displaced.hasHeader("Retry-After"));
  ASSERT_TRUE(waitFor([&] { return state().value("waiting", -1) == 1; })) << state().dump();
  RawReply full = uploadFrom("127.0.0.3", board.port(), claim(13));
  EXPECT_EQ(full.status, 503) << full.body;
  EXPECT_TRUE(full.hasHeader("Retry-After"));
  for (const char* path : {"/api/ranking", "/", "/healthz", "/api/ranking?all=1"})
    EXPECT_EQ(httpFrom("127.0.0.3", board.port(), "GET", path).status, 200) << path;
  kill(workers[0], SIGCONT);
  senders[0].join();
  senders[2].join();
  EXPECT_EQ(statuses, (std::vector<int>{422, 503, 422}));
}

}  // namespace
}  // namespace board_test
