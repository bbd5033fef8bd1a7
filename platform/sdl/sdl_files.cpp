// Whole files for the decoders: regular files only (a FIFO would block the
// open, a device would never end), and no larger than the caller allows.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

bool readWholeFile(const char* path, size_t maxBytes, std::vector<uint8_t>& out) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            uint64_t(st.st_size) <= maxBytes;
  try {
    if (ok) out.resize(size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  size_t done = 0;
  while (ok && done < out.size()) {
    const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;  // the file shrank meanwhile: keep what is there
      out.resize(done);
      break;
    }
    done += size_t(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace plat::sdl
