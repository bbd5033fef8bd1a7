// Per-address token buckets: each request takes a token (an upload one more
// for every so many frames it makes the board re-run), tokens come back at a
// steady rate up to the bucket's size. A request is let in while the bucket
// holds a token and is charged in full, so a costly one leaves the bucket
// in debt until its cost is paid back.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace board {

class RateLimiter {
 public:
  // perSecond <= 0 turns the limit off.
  RateLimiter(double perSecond, double burst) : rate_(perSecond), burst_(burst) {}
  // True when `address` may go on now. `now` is a steady clock reading.
  bool allow(const std::string& address, std::chrono::steady_clock::time_point now,
             double cost = 1.0);
  // Takes `cost` more from the address's bucket, into debt if need be.
  void charge(const std::string& address, std::chrono::steady_clock::time_point now, double cost);
  // Seconds until the next token, rounded up (for Retry-After).
  int retryAfterSeconds() const;
  // Seconds until `address` has a token again, rounded up, at least 1.
  int retryAfterSeconds(const std::string& address, std::chrono::steady_clock::time_point now);
  // New limits for every address (a reloaded configuration).
  void setLimits(double perSecond, double burst);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  double rate_;
  double burst_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace board
