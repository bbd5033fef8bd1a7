// Running neroka-board and neroka-sim from tests: scratch folders, child
// processes, a board on a free 127.0.0.1 port, honest replays made by
// recording scripted plays.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/common/player_key.h"
#include "tests/support/scratch.h"

namespace httplib {
class Client;
}

namespace board_test {

namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it at the end.
using Scratch = test_support::Scratch;

struct ProcessResult {
  int status = -1;  // exit code, or -1 when killed by a signal
  std::string out;
  std::string err;  // standard error, when captured
};

// Runs a program to its end, standard output captured, standard error passed
// on (or thrown away when quiet).
ProcessResult runProcess(const std::vector<std::string>& argv, bool quiet = false);
// The same with standard error captured too (in `err`).
ProcessResult runCaptured(const std::vector<std::string>& argv);

std::vector<uint8_t> readFile(const fs::path& file);
void writeFile(const fs::path& file, const std::vector<uint8_t>& bytes);

// A play script that differs with `seed`: runs of directions, both speeds
// and a pause, long enough to last the whole play.
std::string playScript(int seed);

// A play paused for `pauseFrames` frames near its start, then played as
// playScript(seed): a replay that costs the board that many frames to re-run.
std::string pausedScript(int seed, int pauseFrames);

// Records the play of `script` with neroka-sim; the replay file's bytes.
std::vector<uint8_t> recordReplay(const Scratch& scratch, const std::string& script,
                                  const std::string& tag);

// A replay rewritten through the file's own writer with another name.
std::vector<uint8_t> named(const std::vector<uint8_t>& file, const std::string& name);

// A replay with its input edited frame by frame (edit(frame, input) gives
// the frame's new input), everything else, digests too, as it was.
std::vector<uint8_t> withInputs(const std::vector<uint8_t>& file,
                                const std::function<uint8_t(size_t, uint8_t)>& edit);
// The replay's input, one byte a frame.
std::vector<uint8_t> inputsOf(const std::vector<uint8_t>& file);
// A play script holding `inputs` frame by frame (the game's default button
// assignment makes them the play's input bits).
std::string scriptOf(const std::vector<uint8_t>& inputs);

struct SimVerdict {
  int exitCode = -1;
  std::string verdict;
  int32_t score = 0;
};
SimVerdict simVerify(const Scratch& scratch, const std::vector<uint8_t>& file);

// Where a test's board keeps its data: $NEROKA_BOARD_PG when the test script
// started a PostgreSQL, else a fresh SQLite file in the scratch folder.
std::string testDatabase(const Scratch& scratch);
bool onPostgres();
// Drops the board's tables from $NEROKA_BOARD_PG, for a test of its own.
void emptyPostgres();

// neroka-board started with `args` on a free port, once it is ready (its
// ranking loaded), or as soon as it listens when told not to wait; stopped
// (SIGTERM, then SIGKILL if it will not go) when destroyed. `program` is the
// board's file, started through `prefix` (a command that ends by running
// its arguments). It takes no record play unless `args` names one, or
// `ownRecord` lets it find the one beside the build's data as it would.
class BoardProcess {
 public:
  BoardProcess(const Scratch& scratch, const std::string& db, std::vector<std::string> args = {},
               bool waitUntilReady = true, const std::string& program = NEROKA_BOARD,
               std::vector<std::string> prefix = {}, bool ownRecord = false);
  ~BoardProcess();
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running();
  // Stops the board; its exit code (-1 after a signal).
  int stop();
  // The log so far (standard error of the board).
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int exited_ = -1;
  fs::path logFile_;
};

// Debian's nginx (nginx-light) in front of a board on 127.0.0.1, started with
// a configuration of the test's own in the scratch folder and stopped when
// destroyed; with `tls`, over HTTPS with a certificate for 127.0.0.1 the test
// makes with openssl (certificate() is the file to trust). Every request goes
// to the board with X-Forwarded-For as nginx writes it.
class ProxyProcess {
 public:
  ProxyProcess(const Scratch& scratch, int boardPort, bool tls = false);
  ~ProxyProcess();
  ProxyProcess(const ProxyProcess&) = delete;
  ProxyProcess& operator=(const ProxyProcess&) = delete;
  int port() const { return port_; }
  std::string url() const;
  fs::path certificate() const { return folder_ / "cert.pem"; }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// A player key of the test's own (the secret only in memory).
plat::PlayerKey newPlayerKey();
// One key shared by the tests that do not care whose a play is.
const plat::PlayerKey& testPlayerKey();
struct UploadReply {
  int status = -1;  // -1: no answer
  std::string body;
};
// POST /api/replays with the key and its signature over the file (or the
// headers given as they are, for a test of bad ones).
UploadReply upload(httplib::Client& client, const std::vector<uint8_t>& file,
                   const plat::PlayerKey& key = testPlayerKey());
UploadReply uploadWithHeaders(httplib::Client& client, const std::vector<uint8_t>& file,
                              const std::string& keyHex, const std::string& signatureHex);

// One HTTP/1.1 exchange from a chosen address of this machine (127.0.0.x)
// to the board on 127.0.0.1: the board tells addresses apart, so an
// attacker and an honest player can both run here. status -1: no answer.
struct RawReply {
  int status = -1;
  std::string head;  // the status line and headers
  std::string body;
  bool hasHeader(const std::string& name) const;
};
RawReply httpFrom(const std::string& from, int port, const std::string& method,
                  const std::string& path, const std::string& body = {},
                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                  int timeoutSeconds = 300);
// A signed upload from `from`.
RawReply uploadFrom(const std::string& from, int port, const std::vector<uint8_t>& file,
                    const plat::PlayerKey& key = testPlayerKey());

// The child processes of `pid` (the verify workers of a board).
std::vector<pid_t> childrenOf(pid_t pid);

// Polls `done` every 20 ms for at most `seconds`.
template <typename F>
bool waitFor(F done, int seconds = 120);
bool sleepMs(int ms);

template <typename F>
bool waitFor(F done, int seconds) {
  for (int i = 0; i < seconds * 50; ++i) {
    if (done()) return true;
    sleepMs(20);
  }
  return done();
}

}  // namespace board_test
