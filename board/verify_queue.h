// The bounded line of uploads waiting for a verify worker. An upload waits
// here, not on a request thread: the connection is set aside and answered
// when its re-run is done. The next upload to run is the one whose address
// has had the fewest frames re-run lately, so a costly sender waits behind
// everyone else; one address may hold only a share of the line, and when
// the line is full a newcomer takes the place of the newest upload of the
// address with the most waiting (which is answered busy), so many senders
// each within their share cannot keep everyone else out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "board/verify_pool.h"

namespace board {

class VerifyQueue {
 public:
  using Done = std::function<void(const Verification&)>;
  // One thread per worker of `pool`; at most `maxWaiting` uploads wait, at
  // most `maxPerAddress` of them from one address.
  VerifyQueue(VerifyPool& pool, int maxWaiting, int maxPerAddress);
  ~VerifyQueue();
  VerifyQueue(const VerifyQueue&) = delete;
  VerifyQueue& operator=(const VerifyQueue&) = delete;

  // False (and `done` never called) when the line is full for this address.
  // Otherwise `done` is called once, on a queue thread, or here with kBusy
  // for an upload another one took the place of.
  bool submit(const std::string& address, int64_t frames, std::vector<uint8_t> file, Done done);
  // Whether submit would take an upload from `address` now (it may still
  // refuse one a moment later): a cheap look before the file is read.
  bool mightTake(const std::string& address);
  // Ends the threads; uploads still waiting are answered kBusy.
  void stop();
  int waiting();
  int running();

 private:
  struct Job {
    std::string address;
    int64_t frames = 0;
    std::vector<uint8_t> file;
    Done done;
    std::chrono::steady_clock::time_point queuedAt;
  };
  void run();
  bool takeNext(Job& job);
  bool displaceLocked(const std::string& newcomer, Job& displaced);
  bool takesLocked(const std::string& address, bool& displacing);
  void forget(const Job& job);

  VerifyPool& pool_;
  int maxWaiting_;
  int maxPerAddress_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::unordered_map<std::string, int> waitingFrom_;
  std::unordered_map<std::string, int64_t> framesFrom_;  // frames waiting, by address
  std::unordered_map<std::string, double> served_;       // frames re-run lately, by address
  int running_ = 0;
  std::chrono::steady_clock::time_point lastFade_ = std::chrono::steady_clock::now();
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace board
