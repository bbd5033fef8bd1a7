// The scratch folders every test works in.
#include "tests/support/scratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

Scratch::Scratch() {
  // mkdtemp() writes over the six X's in place, so the string must be writable and afterwards
  // holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / "neroka-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("cannot make a scratch folder");
    std::abort();  // nothing may run outside one
  }
  path_ = pattern;
}

// Errors go to ec throughout, since a destructor must not throw.
Scratch::~Scratch() {
  // Tests make folders read-only to try the game's failures: undo that first.
  std::error_code ec;
  // A folder is visited before its contents: its permissions are widened first, and only then does
  // increment() try to open it.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are passed over because changing permissions follows them, and would alter a folder
    // outside the scratch one, such as the build's mirt/.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::vector<uint8_t> readBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string readText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The old working folder is taken before anything changes it, for the destructor to return to.
PrivateRun::PrivateRun() : previous_(fs::current_path()) {
  const fs::path data = fs::path(NEROKA_BUILD_DIR) / "mirt";
  std::error_code ec;
  // Without a built mirt/ no link is made, and a failure to link is ignored here.
  if (fs::is_directory(data, ec)) fs::create_directory_symlink(data, scratch_.path() / "mirt", ec);
  const fs::path home = scratch_.path() / "home";
  fs::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  fs::current_path(scratch_.path());
}

// This body runs before scratch_ is destroyed, so the process has left the folder by the time it
// is removed.
PrivateRun::~PrivateRun() {
  std::error_code ec;
  fs::current_path(previous_, ec);
}

}  // namespace test_support
