// What both searches share: the start they search from, a seeded hash for
// ties and noise, and sharing work out among threads so that the result does
// not depend on how many there are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace solve {

// The program's play set up for a search: as the title's start entry leaves
// it, through `prefix`, then on to the frame the player takes control (with
// the guide's own inputs there, so that its path stays its own).
struct SearchStart {
  std::vector<uint8_t> inputs;  // every frame stepped so far
  bool guided = false;          // the start is on the guide's path
};
SearchStart startSearch(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& guide);

inline uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Runs work(thread, from, to) over [0, n) in contiguous shares, one a
// thread. What is computed for an index does not depend on its share, so
// the result is the same on any number of threads.
template <typename Work>
void shareOut(int32_t n, int32_t threads, const Work& work) {
  threads = std::min(threads, n);
  if (threads <= 1) {
    if (n > 0) work(0, 0, n);
    return;
  }
  std::vector<std::thread> pool;
  for (int32_t t = 1; t < threads; ++t) {
    const int32_t from = int32_t(int64_t(n) * t / threads);
    const int32_t to = int32_t(int64_t(n) * (t + 1) / threads);
    pool.emplace_back([&work, t, from, to] { work(t, from, to); });
  }
  work(0, 0, int32_t(int64_t(n) / threads));
  for (std::thread& th : pool) th.join();
}

}  // namespace solve
