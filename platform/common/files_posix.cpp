// File access shared by both platforms: plain POSIX reads of regular files
// only, a folder lock shared by every copy of the game, and atomic
// replacement so that a crash or a full disk never leaves a torn file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace plat {

namespace {

// Per thread: the board client's worker reads and writes files too.
thread_local int lastError = 0;

// Opens path for reading only when it is a regular file. O_NONBLOCK keeps a
// FIFO from blocking the open until a writer comes; fstat then turns it away.
int openRegular(const char* path, int& status) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    lastError = errno;
    status =
        (errno == ENOENT || errno == ENOTDIR || errno == ENXIO || errno == ELOOP || errno == EISDIR)
            ? kFileMissing
            : kFileUnreadable;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    lastError = S_ISREG(st.st_mode) ? errno : EINVAL;
    status = S_ISREG(st.st_mode) ? kFileUnreadable : kFileMissing;
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int readFile(const char* path, std::span<uint8_t> buffer) {
  int status = 0;
  const int fd = openRegular(path, status);
  if (fd < 0) return status;
  size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      lastError = errno;
      ::close(fd);
      return kFileUnreadable;
    }
    if (n == 0) break;
    total += size_t(n);
  }
  ::close(fd);
  return int(total);
}

namespace {

bool writeAll(int fd, std::span<const uint8_t> data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

constexpr size_t kMaxPath = 4096;

// The folder part of path, "." when there is none. False when too long.
bool folderOf(const char* path, std::span<char, kMaxPath> folder) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder.data(), ".");
    return true;
  }
  const size_t n = slash == path ? 1 : size_t(slash - path);  // "/x" lives in "/"
  if (n + 1 > folder.size()) return false;
  std::memcpy(folder.data(), path, n);
  folder[n] = '\0';
  return true;
}

// The rename is only durable once the folder entry itself is on disk.
void syncFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool fail(int error) {
  lastError = error;
  return false;
}

}  // namespace

int lockFolderOf(const char* path) {
  // Plain buffers: this runs inside the frame loop, which never allocates.
  std::array<char, kMaxPath> folder{};
  if (!folderOf(path, folder)) return kInvalidHandle;
  ::mkdir(folder.data(), 0755);  // fine if it exists; the open below reports real failures
  const int fd = ::open(folder.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return kInvalidHandle;
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ::close(fd);  // no locks on this file system: on without one
    return kInvalidHandle;
  }
  return fd;
}

void unlockFolder(int lock) {
  if (lock >= 0) ::close(lock);  // closing releases the lock
}

bool replaceFileLocked(const char* path, std::span<const uint8_t> data) {
  std::array<char, kMaxPath> folder{};
  std::array<char, kMaxPath> temp{};
  if (!folderOf(path, folder)) return fail(ENAMETOOLONG);
  if (std::snprintf(temp.data(), temp.size(), "%s.tmp", path) >= int(temp.size())) {
    return fail(ENAMETOOLONG);
  }
  ::mkdir(folder.data(), 0755);

  // Under the folder's lock nobody else is writing the temporary, so one
  // already there is a leftover of a crash, or a link planted to make us
  // write elsewhere: unlink removes the name (never what a link points at),
  // and the exclusive, link-refusing create below takes only a fresh file.
  if (::unlink(temp.data()) != 0 && errno != ENOENT) return fail(errno);
  const int fd = ::open(temp.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  const int closeError = errno;
  const bool renamed = written && closed && ::rename(temp.data(), path) == 0;
  const int renameError = errno;
  if (!renamed) {
    ::unlink(temp.data());
    return fail(!written ? writeError : !closed ? closeError : renameError);
  }
  syncFolder(folder.data());
  return true;
}

bool writeFileAtomic(const char* path, std::span<const uint8_t> data) {
  const int lock = lockFolderOf(path);
  const bool replaced = replaceFileLocked(path, data);
  unlockFolder(lock);
  return replaced;
}

const char* lastFileError() { return std::strerror(lastError); }

void reportProblem(const char* utf8) { std::fprintf(stderr, "neroka: %s\n", utf8); }

}  // namespace plat
