// The board's HTTP side: routes, limits and the request log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_log.h"
#include "board/client_address.h"

namespace board {

#ifndef NEROKA_INSTALLED_RECORD
#define NEROKA_INSTALLED_RECORD ""
#endif
// The record play the game installs.
inline constexpr const char* kInstalledRecord = NEROKA_INSTALLED_RECORD;

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8077;
  std::string db = "sqlite:board.db";
  int workers = 0;                 // 0: one per core
  int queue = 32;                  // uploads that may wait for a worker
  int threads = 4;                 // event-loop threads answering requests
  double rate = 5;                 // requests per second per address; <= 0 off
  double burst = 60;               // bucket size per address
  int readTimeout = 10;            // seconds a whole request (header and body) may take
  int writeTimeout = 10;           // seconds an answer may wait for the client to read it
  int verifyTimeout = 60;          // seconds one verification may take
  int connectionsPerAddress = 16;  // open connections one address may hold
  int maxConnections = 512;        // open connections in all
  // Reverse proxies whose X-Forwarded-For says who the client is.
  std::vector<Cidr> trustedProxies;
  int ipv6Prefix = 64;   // IPv6 clients counted by their network of this many bits
  std::string portFile;  // written with the bound port once listening
  // The record play shown with the board's best ("best known N of at most
  // M"), verified at start; empty: none.
  std::string record = kInstalledRecord;
  // The web game's files (scripts/web-build.sh), served as /play/ and
  // /watch/ID; empty: none.
  std::string web;
  std::string self;            // this program, started again as a worker
  std::string dbPasswordFile;  // the database password, kept off the command line
  std::string logFile;         // empty: standard error (the journal under systemd)
  LogLevel logLevel = LogLevel::kInfo;
  // Where /metrics is served apart from the API; port -1: on the API's own
  // address instead.
  std::string metricsHost = "127.0.0.1";
  int metricsPort = -1;
  int stopTimeout = 20;  // seconds a stop waits for the uploads taken to be answered
  // What the options were read from, for the start line, and what was odd
  // in them.
  std::string configFile;
  std::vector<std::string> warnings;
  // Reads the options again from where they came (SIGHUP); false with the
  // reason, and the board keeps the ones it has.
  std::function<bool(ServerOptions& fresh, std::string& error)> reload;
};

inline constexpr size_t kMaxUploadBytes = 64 * 1024;

// What the board's one route table makes of a request: its label in the
// metrics, and status 0 for a route it takes, 404 for a path no route has,
// 405 for a method the path's routes do not take (`allow`: the methods they
// do, as the Allow header says them). /metrics is a route of the API's
// address only when metrics have no address of their own.
struct RouteDecision {
  int status = 0;
  std::string allow;
  std::string label = "other";
};
RouteDecision routeFor(std::string_view method, std::string_view path, bool metricsHere = true);

// HOST:PORT, [V6]:PORT; false when it is neither.
bool parseHostPort(const std::string& text, std::string& host, int& port);

// Listens at once (answering 503 "starting" until the ranking is loaded),
// then serves until SIGINT or SIGTERM, when it stops taking requests
// (503 "stopping"), answers every upload it has taken (at most
// stopTimeout seconds) and returns the exit code. SIGHUP opens the log file
// again and reloads the options that can change while it runs.
int runServer(const ServerOptions& options);

}  // namespace board
