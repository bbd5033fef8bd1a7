// The board's HTTP side: routes, limits and the request log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/board/client_address.h"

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
  std::string self;  // this program, started again as a worker
};

inline constexpr size_t kMaxUploadBytes = 64 * 1024;

// Runs until SIGINT or SIGTERM; returns the exit code.
int runServer(const ServerOptions& options);

}  // namespace board
