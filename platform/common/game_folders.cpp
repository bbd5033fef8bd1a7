// Copies what folders::find found into the platform's fixed-size record.
#include "platform/common/game_folders.h"

#include <cstring>

namespace plat::folders {

namespace {

// N comes from the array itself. Text needs a byte more for its terminator, so N = 4 holds three
// characters; longer text leaves an empty string, never a cut path.
template <size_t N>
bool copy(char (&to)[N], const std::string& from) {
  if (from.size() >= N) {
    to[0] = '\0';
    return false;
  }
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

bool fill(const Found& f, GameFolders& out) {
  std::string searched;
  for (const std::string& s : f.searched) searched += "  " + s + "\n";
  // Results ignored: a list too long comes out empty without failing the lookup.
  copy(out.searched, searched);
  copy(out.where, describe(f.layout));
  if (f.layout == Layout::kNoData) {
    out.data[0] = out.sysdata[0] = '\0';
    return false;
  }
  return copy(out.data, f.data) && copy(out.sysdata, f.sysdata);
}

}  // namespace plat::folders
