// Per-address token buckets: each request takes a token, tokens come back at
// a steady rate up to the bucket's size.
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
  bool allow(const std::string& address, std::chrono::steady_clock::time_point now);
  // Seconds until the next token, rounded up (for Retry-After).
  int retryAfterSeconds() const;

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point last;
  };
  double rate_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace board
