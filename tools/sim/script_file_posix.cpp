// neroka-sim's script reader with POSIX calls: a FIFO is refused without
// blocking on its open, and only the null device is taken for a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/sim/script_file.h"

namespace sim {

bool readScriptFile(const std::string& path, std::string& text, std::string& why) {
  int fd = STDIN_FILENO;
  if (path != "-") {
    // O_NONBLOCK: a FIFO must not block the open; it is refused just below.
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      why = std::strerror(errno);
      return false;
    }
    // The null device is the usual way to say "an empty script".
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 &&
                    (S_ISREG(st.st_mode) || (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)));
    if (!ok) {
      why = "not a regular file (a script is a file, or - for standard input)";
      ::close(fd);
      return false;
    }
  }
  text.clear();
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    if (text.size() + size_t(n) > kMaxScriptBytes) {
      why = "longer than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
      ok = false;
      break;
    }
    text.append(chunk, size_t(n));
  }
  if (fd != STDIN_FILENO) ::close(fd);
  return ok;
}

}  // namespace sim
