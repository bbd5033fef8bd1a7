// File access shared by both platforms: plain POSIX reads, and atomic
// replacement so that a crash or a full disk never leaves a torn file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <array>

#include "platform/platform.h"

namespace plat {

int readFile(const char* path, std::span<uint8_t> buffer) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + total, buffer.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return -1;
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
    done += size_t(n);
  }
  return true;
}

constexpr size_t kMaxPath = 1024;

// The folder part of path, "." when there is none. False when too long.
bool folderOf(const char* path, std::span<char, kMaxPath> folder) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(folder.data(), ".");
    return true;
  }
  const size_t n = size_t(slash - path);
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

// Opens the temporary file for writing, alone: a second copy of the game
// saving at the same moment waits here, or it would truncate the file this
// one is about to rename into place. The lock goes with the file, so after
// waiting make sure the file locked is still the one under that name.
int openTempAlone(const char* temp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(temp, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX) != 0) return fd;  // no locks on this file system: as before
    struct stat locked {}, named {};
    if (::fstat(fd, &locked) == 0 && ::stat(temp, &named) == 0 && locked.st_dev == named.st_dev &&
        locked.st_ino == named.st_ino) {
      return fd;
    }
    ::close(fd);  // renamed into place by the other copy meanwhile: start afresh
  }
  return -1;
}

}  // namespace

bool writeFileAtomic(const char* path, std::span<const uint8_t> data) {
  // Plain buffers: this runs inside the frame loop, which never allocates.
  std::array<char, kMaxPath> folder{};
  std::array<char, kMaxPath> temp{};
  if (!folderOf(path, folder)) return false;
  if (std::snprintf(temp.data(), temp.size(), "%s.tmp", path) >= int(temp.size())) return false;
  ::mkdir(folder.data(), 0755);  // fine if it exists; the open below reports real failures

  const int fd = openTempAlone(temp.data());
  if (fd < 0) return false;
  // Renamed while still locked, so nobody truncates it after the rename.
  const bool written = ::ftruncate(fd, 0) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
  const bool renamed = written && ::rename(temp.data(), path) == 0;
  if (!renamed) ::unlink(temp.data());
  const bool closed = ::close(fd) == 0;
  if (!renamed || !closed) return false;
  syncFolder(folder.data());
  return true;
}

}  // namespace plat
