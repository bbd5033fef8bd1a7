// Folder listing, file removal and the local time, shared by both platforms.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

namespace plat {

bool removeFile(const char* path) { return ::unlink(path) == 0 || errno == ENOENT; }

bool listFolder(const char* folder, void (*each)(const char* name, void* context), void* context) {
  DIR* dir = ::opendir(folder);
  if (dir == nullptr) return false;
  while (const dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    each(e->d_name, context);
  }
  ::closedir(dir);
  return true;
}

// localtime_r: the board client's worker and the ghost run beside the game's thread.
bool localTime(int64_t utcSeconds, std::tm& out) {
  const std::time_t t = std::time_t(utcSeconds);
  return localtime_r(&t, &out) != nullptr;
}

}  // namespace plat
