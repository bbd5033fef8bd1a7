// File access shared by both platforms: plain POSIX reads, and atomic
// replacement so that a crash or a full disk never leaves a torn file.
#include <fcntl.h>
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

}  // namespace

bool writeFileAtomic(const char* path, std::span<const uint8_t> data) {
  // Plain buffers: this runs inside the frame loop, which never allocates.
  std::array<char, kMaxPath> folder{};
  std::array<char, kMaxPath> temp{};
  if (!folderOf(path, folder)) return false;
  if (std::snprintf(temp.data(), temp.size(), "%s.tmp", path) >= int(temp.size())) return false;
  ::mkdir(folder.data(), 0755);  // fine if it exists; the open below reports real failures

  const int fd = ::open(temp.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.data(), path) != 0) {
    ::unlink(temp.data());
    return false;
  }
  syncFolder(folder.data());
  return true;
}

}  // namespace plat
