// The files the game keeps in folders of its own under sysdata/ (replays/,
// outbox/), reached so that no link can lead anywhere else: the settings
// folder is opened once, the kept folder relative to it without following a
// link, and each file relative to that, again without following one. Only
// regular files are read or listed; writes create a fresh file and rename it.
#include <dirent.h>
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

constexpr size_t kMaxPath = 4096;

// A descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// A plain file name: no folder part, not "." or "..".
bool plainName(const char* name) {
  return name[0] != '\0' && std::strchr(name, '/') == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// Opens `folder` (".../sysdata/outbox"): its parent as named, its last part
// only when it is a real folder and not a link. `make`: made first, 0700,
// when missing. -1 with errno set otherwise (ELOOP or ENOTDIR for a link).
int openKeptFolder(const char* folder, bool make) {
  std::array<char, kMaxPath> parent{};
  const char* slash = std::strrchr(folder, '/');
  const char* leaf = folder;
  if (slash != nullptr) {
    const size_t n = slash == folder ? 1 : size_t(slash - folder);
    if (n + 1 > parent.size()) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(parent.data(), folder, n);
    leaf = slash + 1;
  } else {
    parent[0] = '.';
  }
  if (!plainName(leaf)) {
    errno = EINVAL;
    return -1;
  }
  const Fd top(::open(parent.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) return -1;
  if (make && ::mkdirat(top.fd, leaf, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(top.fd, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

thread_local int keptError = 0;

bool failKept(int error) {
  keptError = error;
  return false;
}

}  // namespace

int readFileIn(const char* folder, const char* name, std::span<uint8_t> buffer) {
  if (!plainName(name)) return kFileMissing;
  const Fd dir(openKeptFolder(folder, false));
  if (dir.fd < 0) return kFileMissing;
  const Fd file(::openat(dir.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    keptError = errno;
    return errno == EACCES || errno == EIO ? kFileUnreadable : kFileMissing;
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kFileMissing;
  size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t n = ::read(file.fd, buffer.data() + total, buffer.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      keptError = errno;
      return kFileUnreadable;
    }
    if (n == 0) break;
    total += size_t(n);
  }
  return int(total);
}

bool writeFileIn(const char* folder, const char* name, std::span<const uint8_t> data) {
  if (!plainName(name)) return failKept(EINVAL);
  std::array<char, 300> temp{};
  if (std::strlen(name) + sizeof ".tmp" > temp.size()) return failKept(ENAMETOOLONG);
  std::strcpy(temp.data(), name);
  std::strcat(temp.data(), ".tmp");
  const Fd dir(openKeptFolder(folder, true));
  if (dir.fd < 0) return failKept(errno);
  // The folder's lock keeps two copies of the game from sharing a temporary.
  while (::flock(dir.fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  if (::unlinkat(dir.fd, temp.data(), 0) != 0 && errno != ENOENT) return failKept(errno);
  const Fd file(
      ::openat(dir.fd, temp.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (file.fd < 0) return failKept(errno);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(file.fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::unlinkat(dir.fd, temp.data(), 0);
      return failKept(error);
    }
    done += size_t(n);
  }
  // rename replaces a link under the name itself, never what it points at.
  if (::fsync(file.fd) != 0 || ::renameat(dir.fd, temp.data(), dir.fd, name) != 0) {
    const int error = errno;
    ::unlinkat(dir.fd, temp.data(), 0);
    return failKept(error);
  }
  ::fsync(dir.fd);
  return true;
}

bool removeFileIn(const char* folder, const char* name) {
  if (!plainName(name)) return false;
  const Fd dir(openKeptFolder(folder, false));
  if (dir.fd < 0) return errno == ENOENT;
  // Removes the name, whatever it is: a link goes, never what it points at.
  return ::unlinkat(dir.fd, name, 0) == 0 || errno == ENOENT;
}

bool listFilesIn(const char* folder, void (*each)(const KeptFile& file, void* context),
                 void* context) {
  const int fd = openKeptFolder(folder, false);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    if (!plainName(e->d_name)) continue;
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    KeptFile f;
    f.name = e->d_name;
    f.regular = S_ISREG(st.st_mode);
    f.bytes = int64_t(st.st_size);
    f.modifiedUtc = int64_t(st.st_mtime);
    each(f, context);
  }
  ::closedir(dir);
  return true;
}

const char* lastKeptFileError() { return std::strerror(keptError); }

}  // namespace plat
