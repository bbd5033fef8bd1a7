// ranking_saver FOLDER [DIE_AT]: saves rankings into FOLDER/score.hsd through
// the game's own code, one after another, until it is killed. Each save
// enters a score one above the best so far, so the best score names the save.
// Once started it prints "BEST CALLS" on a line of its own (the ranking it
// read or created, and how many file calls it has made), then the same after
// every save, unbuffered, so whoever kills it knows which saves were complete.
//
// ranking_saver FOLDER DIE_AT SCORE=REPLAY...: the same with whole plays:
// save k enters the k-th given play (round and round the list) and keeps
// its replay beside the ranking as the game does after a play; each report
// is then "SAVES CALLS", the saves completed so far.
//
// The file calls (open, write, rename, ...) are counted as they are made:
// with DIE_AT = n > 0 the saver kills itself with SIGKILL just before its
// n-th call, so a test can stop it at every point of a save in turn, on any
// machine at any load. The calls are caught at link time (--wrap).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/config_file.h"
#include "files/player_name.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "scenes/scene_state.h"

namespace {

long callsMade = 0;
long dieAt = 0;  // 0: never

// Every caught call passes here first.
void beforeCall() {
  ++callsMade;
  if (callsMade == dieAt) ::raise(SIGKILL);
}

}  // namespace

// What the linker names the real functions and our stand-ins for them.
extern "C" {
int __real_open(const char* path, int flags, ...);
int __real_openat(int dir, const char* path, int flags, ...);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t n);
ssize_t __real_pwrite(int fd, const void* data, size_t n, off_t at);
int __real_ftruncate(int fd, off_t length);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_flock(int fd, int op);
int __real_rename(const char* from, const char* to);
int __real_renameat(int fromDir, const char* from, int toDir, const char* to);
int __real_link(const char* from, const char* to);
int __real_linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
int __real_unlink(const char* path);
int __real_unlinkat(int dir, const char* path, int flags);
int __real_mkdir(const char* path, mode_t mode);
int __real_mkstemp(char* pattern);
int __real_mkostemp(char* pattern, int flags);

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  beforeCall();
  return __real_open(path, flags, mode);
}
int __wrap_openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  beforeCall();
  return __real_openat(dir, path, flags, mode);
}
int __wrap_close(int fd) {
  beforeCall();
  return __real_close(fd);
}
ssize_t __wrap_write(int fd, const void* data, size_t n) {
  beforeCall();
  return __real_write(fd, data, n);
}
ssize_t __wrap_pwrite(int fd, const void* data, size_t n, off_t at) {
  beforeCall();
  return __real_pwrite(fd, data, n, at);
}
int __wrap_ftruncate(int fd, off_t length) {
  beforeCall();
  return __real_ftruncate(fd, length);
}
int __wrap_fsync(int fd) {
  beforeCall();
  return __real_fsync(fd);
}
int __wrap_fdatasync(int fd) {
  beforeCall();
  return __real_fdatasync(fd);
}
int __wrap_flock(int fd, int op) {
  beforeCall();
  return __real_flock(fd, op);
}
int __wrap_rename(const char* from, const char* to) {
  beforeCall();
  return __real_rename(from, to);
}
int __wrap_renameat(int fromDir, const char* from, int toDir, const char* to) {
  beforeCall();
  return __real_renameat(fromDir, from, toDir, to);
}
int __wrap_link(const char* from, const char* to) {
  beforeCall();
  return __real_link(from, to);
}
int __wrap_linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  beforeCall();
  return __real_linkat(fromDir, from, toDir, to, flags);
}
int __wrap_unlink(const char* path) {
  beforeCall();
  return __real_unlink(path);
}
int __wrap_unlinkat(int dir, const char* path, int flags) {
  beforeCall();
  return __real_unlinkat(dir, path, flags);
}
int __wrap_mkdir(const char* path, mode_t mode) {
  beforeCall();
  return __real_mkdir(path, mode);
}
int __wrap_mkstemp(char* pattern) {
  beforeCall();
  return __real_mkstemp(pattern);
}
int __wrap_mkostemp(char* pattern, int flags) {
  beforeCall();
  return __real_mkostemp(pattern, flags);
}
}

namespace {

// Straight to the real write: reports are not file calls of a save.
void report(int32_t best) {
  const std::string line = std::to_string(best) + " " + std::to_string(callsMade) + "\n";
  (void)!__real_write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

// A prepared play: its score and its replay file's bytes.
struct Play {
  int32_t score = 0;
  std::vector<uint8_t> bytes;
};

// Saves the given plays in turn, ranking then replays, as the game does.
[[noreturn]] void savePlays(const std::vector<Play>& plays) {
  readReplayIndex();
  long saves = 0;
  report(0);
  for (;;) {
    const Play& p = plays[size_t(saves) % plays.size()];
    enterScore(p.score);
    RankEntry entry;
    entry.score = p.score;
    entry.stage = kEnteredStage;
    std::snprintf(entry.name.data(), entry.name.size(), "%s", playerName());
    keepPlayReplay(p.bytes, entry);
    report(int32_t(++saves));
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: ranking_saver FOLDER [DIE_AT [SCORE=REPLAY...]]\n", stderr);
    return 2;
  }
  std::vector<Play> plays;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (eq == std::string::npos) return 2;
    std::ifstream in(arg.substr(eq + 1), std::ios::binary);
    Play p;
    p.score = std::atoi(arg.substr(0, eq).c_str());
    p.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (p.bytes.empty()) return 2;
    plays.push_back(std::move(p));
  }
  // Counting starts once the plays are read: the kill points are the saves'.
  callsMade = 0;
  if (argc >= 3) dieAt = std::atol(argv[2]);
  setSysdataFolder(argv[1]);
  setRankingOnDisk(true);
  readScoreFile();  // a missing file is created with the default ranking
  if (!plays.empty()) savePlays(plays);
  report(rankEntries[0].score);
  for (;;) {
    enterScore(rankEntries[0].score + 1);
    report(rankEntries[0].score);
  }
}
