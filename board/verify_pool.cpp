// Worker processes for verification, fed over pipes: a length-prefixed file
// in, a length-prefixed JSON report out.
#include "board/verify_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tools/verify/replay_verify.h"

extern char** environ;

namespace board {
namespace {

// Longer than any file the board takes; a bigger length is a broken pipe.
constexpr uint32_t kMaxMessage = 2u << 20;
constexpr int kWorkerNice = 10;

bool writeAll(int fd, const void* data, size_t size) {
  auto p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Reads exactly `size` bytes; with a deadline when timeoutMs >= 0.
bool readAll(int fd, void* data, size_t size, int timeoutMs) {
  auto p = static_cast<uint8_t*>(data);
  while (size > 0) {
    if (timeoutMs >= 0) {
      pollfd pfd{fd, POLLIN, 0};
      int r = ::poll(&pfd, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
    }
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool writeMessage(int fd, std::span<const uint8_t> body) {
  uint8_t head[4];
  uint32_t n = uint32_t(body.size());
  for (int i = 0; i < 4; ++i) head[i] = uint8_t(n >> (8 * i));
  return writeAll(fd, head, 4) && writeAll(fd, body.data(), body.size());
}

bool readMessage(int fd, std::vector<uint8_t>& body, int timeoutMs) {
  uint8_t head[4];
  if (!readAll(fd, head, 4, timeoutMs)) return false;
  uint32_t n = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
               uint32_t(head[3]) << 24;
  if (n > kMaxMessage) return false;
  body.resize(n);
  return readAll(fd, body.data(), n, timeoutMs);
}

Verification::Outcome outcomeOf(const std::string& verdict) {
  if (verdict == "ok") return Verification::Outcome::kOk;
  if (verdict == "mismatch") return Verification::Outcome::kMismatch;
  if (verdict == "desync") return Verification::Outcome::kDesync;
  return Verification::Outcome::kUnreadable;
}

std::string toHex(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kHex[c >> 4];
    s += kHex[c & 15];
  }
  return s;
}

std::string fromHex(const std::string& hex) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string s;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    s += char(nibble(hex[i]) << 4 | nibble(hex[i + 1]));
  return s;
}

}  // namespace

const char* outcomeName(Verification::Outcome outcome) {
  switch (outcome) {
    case Verification::Outcome::kOk: return "ok";
    case Verification::Outcome::kMismatch: return "mismatch";
    case Verification::Outcome::kDesync: return "desync";
    case Verification::Outcome::kUnreadable: return "unreadable";
    case Verification::Outcome::kBusy: return "busy";
    case Verification::Outcome::kWorkerFailed: return "verifier failed";
  }
  return "?";
}

VerifyPool::VerifyPool(std::string program, std::vector<std::string> args, int workers,
                       int maxWaiting, int timeoutSeconds)
    : program_(std::move(program)),
      args_(std::move(args)),
      maxWaiting_(maxWaiting),
      timeoutMs_(timeoutSeconds * 1000),
      slots_(size_t(std::max(1, workers))) {
  for (Slot& s : slots_) start(s);
}

VerifyPool::~VerifyPool() {
  for (Slot& s : slots_) stop(s);
}

int64_t VerifyPool::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

// Without reaping it: the slot's owner does that when it stops the worker.
bool VerifyPool::running(const Slot& slot) {
  if (slot.pid <= 0) return false;
  siginfo_t info{};
  return waitid(P_PID, id_t(slot.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

int VerifyPool::alive() const {
  std::vector<pid_t> pids;
  {
    std::lock_guard lock(mutex_);
    for (const Slot& s : slots_) {
      if (s.pid > 0) pids.push_back(s.pid);
    }
  }
  int n = 0;
  for (pid_t pid : pids) {
    // The third field of /proc/PID/stat is the state; Z is a worker that
    // died and was not yet found dead.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) continue;
    char buf[256] = {};
    size_t len = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(buf, ')');
    if (len > 0 && close != nullptr && close[1] == ' ' && close[2] != 'Z') ++n;
  }
  return n;
}

// A worker found dead before it is given a file is replaced first, so the
// upload is not lost to it.
// Ended by a SIGKILL the pool did not send (it sends one only in stop()),
// left unreaped.
bool VerifyPool::killedFromOutside(const Slot& slot) {
  if (slot.pid <= 0) return false;
  // A worker's pipes close as it dies, a moment before it can be waited
  // for: a worker that has not ended within two seconds was not killed.
  for (int look = 0; look < 400; ++look) {
    siginfo_t info{};
    if (waitid(P_PID, id_t(slot.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
    if (info.si_pid == slot.pid) return info.si_code == CLD_KILLED && info.si_status == SIGKILL;
    usleep(5000);
  }
  return false;
}

void VerifyPool::restartIfDead(Slot& slot) {
  if (running(slot)) return;
  {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;  // the board is out of time to stop: none again
  }
  stop(slot);
  try {
    start(slot);
  } catch (const std::exception&) {
    return;  // tried again on the next look
  }
  std::lock_guard lock(mutex_);
  ++restarts_;
}

void VerifyPool::reviveDead() {
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot* slot = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (slots_[i].busy || running(slots_[i])) continue;
      slot = &slots_[i];
      slot->busy = true;
    }
    restartIfDead(*slot);
    {
      std::lock_guard lock(mutex_);
      slot->busy = false;
    }
    freed_.notify_one();
  }
}

void VerifyPool::abandon() {
  std::lock_guard lock(mutex_);
  abandoned_ = true;
  for (Slot& s : slots_) {
    if (s.pid > 0) kill(s.pid, SIGKILL);
  }
}

void VerifyPool::start(Slot& slot) {
  int down[2], up[2];
  if (pipe2(down, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  if (pipe2(up, O_CLOEXEC) != 0) {
    close(down[0]);
    close(down[1]);
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, down[0], 0);
  posix_spawn_file_actions_adddup2(&actions, up[1], 1);
  std::vector<char*> argv;
  argv.push_back(program_.data());
  for (std::string& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The board's threads block its stop signals; a worker starts with none blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program_.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(down[0]);
  close(up[1]);
  if (rc != 0) {
    close(down[1]);
    close(up[0]);
    throw std::runtime_error("cannot start a verify worker: " + std::string(strerror(rc)));
  }
  std::lock_guard lock(mutex_);
  slot.pid = pid;
  slot.toWorker = down[1];
  slot.fromWorker = up[0];
}

void VerifyPool::stop(Slot& slot) {
  if (slot.toWorker >= 0) close(slot.toWorker);
  if (slot.fromWorker >= 0) close(slot.fromWorker);
  if (slot.pid > 0) {
    kill(slot.pid, SIGKILL);
    while (waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Still busy (its verify() frees it): no other upload takes it meanwhile.
  std::lock_guard lock(mutex_);
  const bool busy = slot.busy;
  slot = Slot{};
  slot.busy = busy;
}

bool VerifyPool::exchange(Slot& slot, std::span<const uint8_t> file, std::string& reply) {
  std::vector<uint8_t> body;
  if (!writeMessage(slot.toWorker, file)) return false;
  if (!readMessage(slot.fromWorker, body, timeoutMs_)) return false;
  reply.assign(body.begin(), body.end());
  return true;
}

Verification VerifyPool::verify(std::span<const uint8_t> file) {
  Verification v;
  Slot* slot = nullptr;
  {
    std::unique_lock lock(mutex_);
    auto findIdle = [&]() -> Slot* {
      for (Slot& s : slots_) {
        if (!s.busy) return &s;
      }
      return nullptr;
    };
    slot = findIdle();
    if (!slot) {
      if (waiting_ >= maxWaiting_) {
        v.outcome = Verification::Outcome::kBusy;
        v.error = "busy";
        return v;
      }
      ++waiting_;
      freed_.wait(lock, [&] { return (slot = findIdle()) != nullptr; });
      --waiting_;
    }
    slot->busy = true;
  }

  restartIfDead(*slot);
  std::string reply;
  bool answered = slot->pid > 0 && exchange(*slot, file, reply);
  if (!answered && killedFromOutside(*slot)) {
    // Killed by someone else (the operator, the OOM killer) as the file
    // came: not the file's doing, so once more on a fresh worker.
    stop(*slot);
    restartIfDead(*slot);
    answered = slot->pid > 0 && exchange(*slot, file, reply);
  }
  if (answered) {
    try {
      auto j = nlohmann::json::parse(reply);
      v.outcome = outcomeOf(j.at("verdict").get<std::string>());
      v.error = j.value("error", "");
      v.score = j.value("score", 0);
      v.recordedScore = j.value("recordedScore", 0);
      v.frames = j.value("frames", int64_t(0));
      v.desyncSecond = j.value("desyncSecond", -1);
      v.name = fromHex(j.value("nameHex", ""));
      v.utcDate = j.value("utcDate", "");
      v.cpuMs = j.value("cpuMs", 0.0);
    } catch (const std::exception&) {
      answered = false;
    }
  }
  if (!answered) {
    // Dead, hung or talking nonsense: replace it; this upload gets no verdict.
    v = Verification{};
    v.outcome = Verification::Outcome::kWorkerFailed;
    v.error = "verifier failed";
    stop(*slot);
    bool abandoned;
    {
      std::lock_guard lock(mutex_);
      abandoned = abandoned_;
    }
    try {
      if (!abandoned) start(*slot);
    } catch (const std::exception&) {
      // Tried again on the next upload that lands on this slot.
    }
  }
  {
    std::lock_guard lock(mutex_);
    if (!answered) ++restarts_;
    slot->busy = false;
  }
  freed_.notify_one();
  return v;
}

int runVerifyWorker(int in, int out) {
  // Verification is the board's bulk work: a lower priority lets the request
  // threads (ranking, page, downloads) answer at once while workers are busy.
  errno = 0;
  if (nice(kWorkerNice) == -1 && errno != 0) std::perror("neroka-board: nice");
  std::vector<uint8_t> file;
  for (;;) {
    if (!readMessage(in, file, -1)) return 0;  // the board closed the pipe
    timespec before{}, after{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    replay::VerifyReport r = replay::verifyReplay(file);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    const double cpuMs =
        double(after.tv_sec - before.tv_sec) * 1e3 + double(after.tv_nsec - before.tv_nsec) / 1e6;
    nlohmann::json j = {
        {"verdict", replay::verdictName(r.verdict)},
        {"error", r.error},
        {"score", r.score},
        {"recordedScore", r.recordedScore},
        {"frames", r.frames},
        {"desyncSecond", r.desyncSecond},
        // As hex: the name's bytes reach the board as they are in the file,
        // to be checked there, even when they are not UTF-8.
        {"nameHex", toHex(r.name)},
        {"utcDate", r.utcDate},
        {"cpuMs", cpuMs},
    };
    std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (!writeMessage(out, {reinterpret_cast<const uint8_t*>(text.data()), text.size()})) return 1;
  }
}

}  // namespace board
