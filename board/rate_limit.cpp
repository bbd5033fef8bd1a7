// Token buckets per client address, pruned when the table grows large.
#include "board/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace board {
namespace {
// Past this many addresses, buckets that have filled up again are dropped:
// a full bucket is what a new address gets anyway.
constexpr size_t kPruneAbove = 50'000;
}  // namespace

bool RateLimiter::allow(const std::string& address, std::chrono::steady_clock::time_point now,
                        double cost) {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0) return true;
  if (buckets_.size() > kPruneAbove) {
    std::erase_if(buckets_, [&](const auto& kv) {
      double secs = std::chrono::duration<double>(now - kv.second.last).count();
      return kv.second.tokens + secs * rate_ >= burst_;
    });
  }
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    double secs = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, secs) * rate_);
    b.last = now;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= std::max(1.0, cost);
  return true;
}

void RateLimiter::charge(const std::string& address, std::chrono::steady_clock::time_point now,
                         double cost) {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0 || cost <= 0) return;
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    double secs = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, secs) * rate_);
    b.last = now;
  }
  b.tokens -= cost;
}

int RateLimiter::retryAfterSeconds(const std::string& address,
                                   std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0) return 0;
  auto it = buckets_.find(address);
  if (it == buckets_.end()) return 1;
  double secs = std::chrono::duration<double>(now - it->second.last).count();
  double tokens = std::min(burst_, it->second.tokens + std::max(0.0, secs) * rate_);
  return std::max(1, int(std::ceil((1.0 - tokens) / rate_)));
}

int RateLimiter::retryAfterSeconds() const {
  std::lock_guard lock(mutex_);
  if (rate_ <= 0) return 0;
  return std::max(1, int(std::ceil(1.0 / rate_)));
}

void RateLimiter::setLimits(double perSecond, double burst) {
  std::lock_guard lock(mutex_);
  rate_ = perSecond;
  burst_ = burst;
  // A smaller bucket holds no more than its size from now on.
  for (auto& [address, b] : buckets_) b.tokens = std::min(b.tokens, burst_);
}

}  // namespace board
