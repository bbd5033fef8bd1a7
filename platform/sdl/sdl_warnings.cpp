// Warnings about data files the game runs on without, each said once.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sdl/sdl_internal.h"

namespace plat::sdl {

void warnMissingFile(const char* path, const char* consequence) {
  static std::mutex lock;  // the tune decoder warns from its own thread
  static std::vector<std::string> said;
  const std::lock_guard guard(lock);
  for (const std::string& s : said) {
    if (s == path) return;
  }
  said.emplace_back(path);
  std::fprintf(stderr, "neroka: cannot use %s; %s\n", path, consequence);
}

}  // namespace plat::sdl
