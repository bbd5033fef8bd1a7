// Replays are re-run in worker processes, one replay at a time each, one
// worker a core. The verify itself could run on threads (it steps a Play of
// its own and touches nothing else), but a worker is the unit the pool can
// stop: a replay that crashes its verifier, or runs past the time-out, costs
// that one upload and the worker is started again, while a thread cannot be
// stopped from outside and a crash would take every verify beside it (and,
// in the server's own process, the server). A verify is all processor work
// with nothing shared, so threads would verify no more a core than processes
// do. The pool keeps the workers busy and a bounded line of uploads waiting.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace board {

struct Verification {
  enum class Outcome {
    kOk,
    kMismatch,
    kDesync,
    kUnreadable,
    kBusy,         // every worker busy and the line full
    kWorkerFailed  // the worker died or hung on this file; it was replaced
  };
  Outcome outcome = Outcome::kWorkerFailed;
  std::string error;  // the reason, for everything but kOk
  int32_t score = 0;
  int32_t recordedScore = 0;
  int64_t frames = 0;
  int32_t desyncSecond = -1;
  std::string name;
  std::string utcDate;
  double cpuMs = 0;  // the worker's own CPU time for this re-run
};

const char* outcomeName(Verification::Outcome outcome);

class VerifyPool {
 public:
  // Starts `workers` processes running `program` with `args` (the program's
  // worker mode). `maxWaiting` uploads may wait for a free worker.
  VerifyPool(std::string program, std::vector<std::string> args, int workers, int maxWaiting,
             int timeoutSeconds);
  ~VerifyPool();
  VerifyPool(const VerifyPool&) = delete;
  VerifyPool& operator=(const VerifyPool&) = delete;

  Verification verify(std::span<const uint8_t> file);
  int workers() const { return int(slots_.size()); }
  // Workers that died or hung and were started again since start-up.
  int64_t restarts() const;
  // Worker processes running now (not ended, not a zombie).
  int alive() const;
  // Stops every worker and starts none again: a verification under way
  // ends at once as kWorkerFailed (a board out of time to stop).
  void abandon();
  // Starts again every idle worker whose process has ended (killed, or never
  // started); one that cannot be started stays dead until the next try.
  void reviveDead();

 private:
  struct Slot {
    pid_t pid = -1;
    int toWorker = -1;
    int fromWorker = -1;
    bool busy = false;
  };
  void start(Slot& slot);
  void stop(Slot& slot);
  static bool running(const Slot& slot);
  static bool killedFromOutside(const Slot& slot);
  void restartIfDead(Slot& slot);
  bool exchange(Slot& slot, std::span<const uint8_t> file, std::string& reply);

  std::string program_;
  std::vector<std::string> args_;
  int maxWaiting_;
  int timeoutMs_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Slot> slots_;
  int waiting_ = 0;
  int64_t restarts_ = 0;
  bool abandoned_ = false;
};

// The worker's side: reads files from `in`, answers on `out`, until `in`
// closes. Returns the process exit code.
int runVerifyWorker(int in, int out);

}  // namespace board
