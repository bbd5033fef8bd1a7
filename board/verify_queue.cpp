// Fair by cost: frames served per address, halved every few seconds so old
// history fades, pick the waiting upload whose address has the least.
#include "board/verify_queue.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "board/metrics.h"

namespace board {
namespace {

// Feeds uploads to the pool from one thread per pool worker, so this queue never asks for more
// verifies at once than there are workers. submit() books a job and its address's counts under
// mutex_ and wakes a thread; run() takes a job with takeNext(), verifies it without the lock and
// hands the verdict to its callback. An accepted job gets its callback once: after its verify,
// when displaced, or from stop(). Jobs and per-address counts must change together under the lock.
constexpr auto kFadeEvery = std::chrono::seconds(5);

}  // namespace

VerifyQueue::VerifyQueue(VerifyPool& pool, int maxWaiting, int maxPerAddress)
    : pool_(pool), maxWaiting_(maxWaiting), maxPerAddress_(std::max(1, maxPerAddress)) {
  for (int i = 0; i < pool.workers(); ++i) threads_.emplace_back([this] { run(); });
}

VerifyQueue::~VerifyQueue() { stop(); }

int VerifyQueue::waiting() {
  std::lock_guard lock(mutex_);
  return int(jobs_.size());
}

int VerifyQueue::running() {
  std::lock_guard lock(mutex_);
  return running_;
}

// Whether the line takes an upload from `address`: free, or (`displacing`)
// full with an address holding more of it.
bool VerifyQueue::takesLocked(const std::string& address, bool& displacing) {
  // Free workers take an upload at once; past them, maxWaiting may wait.
  const int idle = int(threads_.size()) - running_;
  auto mine = waitingFrom_.find(address);
  const int waiting = mine == waitingFrom_.end() ? 0 : mine->second;
  if (stopping_ || waiting >= maxPerAddress_) return false;
  // With maxWaiting_ 10, four threads and one of them running, the line is full at 13: three of
  // those jobs are for the idle threads to take.
  displacing = int(jobs_.size()) >= maxWaiting_ + std::max(0, idle);
  if (!displacing) return true;
  for (const auto& [other, n] : waitingFrom_) {
    if (n > waiting) return true;
  }
  return false;
}

// The answer may be out of date once the lock is released; nothing is reserved, and submit()
// decides again.
bool VerifyQueue::mightTake(const std::string& address) {
  std::lock_guard lock(mutex_);
  bool displacing = false;
  return takesLocked(address, displacing);
}

bool VerifyQueue::submit(const std::string& address, int64_t frames, std::vector<uint8_t> file,
                         Done done) {
  Job displaced;
  {
    std::lock_guard lock(mutex_);
    bool displacing = false;
    if (!takesLocked(address, displacing)) return false;
    if (displacing && !displaceLocked(address, displaced)) return false;
    ++waitingFrom_[address];
    framesFrom_[address] += frames;
    jobs_.push_back(
        Job{address, frames, std::move(file), std::move(done), std::chrono::steady_clock::now()});
  }
  wake_.notify_one();
  // Called after the lock is released, so the callback can use the queue itself without a
  // deadlock.
  if (displaced.done) {
    Verification busy;
    busy.outcome = Verification::Outcome::kBusy;
    busy.error = "another address's upload took this one's place";
    displaced.done(busy);
  }
  return true;
}

// Takes out the newest job of the address with the most waiting (the most
// frames waiting between equals), when it has more waiting than `newcomer`.
bool VerifyQueue::displaceLocked(const std::string& newcomer, Job& displaced) {
  const auto mine = waitingFrom_.find(newcomer);
  const int newcomerWaiting = mine == waitingFrom_.end() ? 0 : mine->second;
  const std::string* heaviest = nullptr;
  for (const auto& [address, n] : waitingFrom_) {
    const int most = heaviest ? waitingFrom_[*heaviest] : 0;
    if (n > most || (heaviest && n == most && framesFrom_[address] > framesFrom_[*heaviest]))
      heaviest = &address;
  }
  if (heaviest == nullptr || waitingFrom_[*heaviest] <= newcomerWaiting) return false;
  const std::string victim = *heaviest;
  for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
    if (it->address != victim) continue;
    displaced = std::move(*it);
    // A reverse iterator's base() is one past its element, so the next one's base() is the element
    // itself.
    jobs_.erase(std::next(it).base());
    forget(displaced);
    return true;
  }
  return false;
}

void VerifyQueue::forget(const Job& job) {
  if (--waitingFrom_[job.address] == 0) waitingFrom_.erase(job.address);
  if ((framesFrom_[job.address] -= job.frames) <= 0) framesFrom_.erase(job.address);
}

bool VerifyQueue::takeNext(Job& job) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
  if (stopping_) return false;
  auto best = jobs_.begin();
  double least = std::numeric_limits<double>::max();
  for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
    auto s = served_.find(it->address);
    double v = s == served_.end() ? 0.0 : s->second;
    // Strictly less, so the earliest job wins a tie and one address's uploads are taken in the
    // order they came.
    if (v < least) {
      least = v;
      best = it;
    }
  }
  job = std::move(*best);
  jobs_.erase(best);
  forget(job);
  // Charged on taking, not on finishing, so the next thread to choose already sees it.
  served_[job.address] += double(job.frames);
  ++running_;
  auto now = std::chrono::steady_clock::now();
  if (now - lastFade_ >= kFadeEvery) {
    lastFade_ = now;
    // Runs only when a job is taken, and halves once however long the gap was. A count of 9000
    // falls below 1 after 14 halvings and is then dropped, which keeps old addresses from piling
    // up.
    for (auto it = served_.begin(); it != served_.end();) {
      it->second /= 2;
      it = it->second < 1 ? served_.erase(it) : std::next(it);
    }
  }
  return true;
}

void VerifyQueue::run() {
  for (;;) {
    Job job;
    if (!takeNext(job)) return;
    const auto taken = std::chrono::steady_clock::now();
    Verification v = pool_.verify(job.file);
    Metrics& m = metrics();
    m.verifyWaitSeconds.observe({}, std::chrono::duration<double>(taken - job.queuedAt).count());
    if (v.outcome != Verification::Outcome::kBusy) {
      m.verifySeconds.observe(
          {}, std::chrono::duration<double>(std::chrono::steady_clock::now() - taken).count());
      m.verifyCpuSeconds.add({}, v.cpuMs / 1000);
    }
    job.done(v);
    // running_ falls only after the callback has returned, so a slow callback keeps its thread
    // from counting as idle.
    std::lock_guard lock(mutex_);
    --running_;
  }
}

// The join waits for verifies under way and their callbacks, so a callback on a queue thread must
// not call this. Jobs not yet taken are answered last, as busy.
void VerifyQueue::stop() {
  std::deque<Job> left;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
    left.swap(jobs_);
    waitingFrom_.clear();
    framesFrom_.clear();
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  Verification busy;
  busy.outcome = Verification::Outcome::kBusy;
  busy.error = "the board is stopping";
  for (Job& j : left) j.done(busy);
}

}  // namespace board
