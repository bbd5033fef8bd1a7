// Finding mirt/ and sysdata/ (see folders.h).
#include "platform/common/folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifndef NEROKA_INSTALLED_DATA
#define NEROKA_INSTALLED_DATA ""
#endif

namespace plat::folders {

namespace fs = std::filesystem;

namespace {

// The error_code overload doesn't throw, so a path that cannot be examined counts as no folder and
// the search goes on.
bool isFolder(const fs::path& p) {
  std::error_code error;
  return fs::is_directory(p, error);
}

// Works on the text alone, without touching the disk: "/usr/bin/../share/neroka/mirt" becomes
// "/usr/share/neroka/mirt". The duplicate check in find compares strings, so it relies on this one
// spelling.
std::string clean(const fs::path& p) { return p.lexically_normal().string(); }

}  // namespace

Found find(const std::string& workingFolder, const std::string& executableFolder,
           const std::string& installedData) {
  Found found;
  // Started from a folder with its own mirt/ (a build folder, an unpacked
  // copy): relative paths, sysdata/ beside it, exactly as always.
  const fs::path work = fs::path(workingFolder) / "mirt";
  // Noted before the test, so that the list also names the places that failed.
  found.searched.push_back(clean(work));
  if (!workingFolder.empty() && isFolder(work)) {
    found.layout = Layout::kWorkingFolder;
    // Relative paths hold only while the process stays in workingFolder.
    found.data = "mirt";
    found.sysdata = "sysdata";
    return found;
  }
  if (!executableFolder.empty()) {
    const fs::path beside = fs::path(executableFolder) / "mirt";
    found.searched.push_back(clean(beside));
    if (isFolder(beside)) {
      found.layout = Layout::kBesideExecutable;
      found.data = clean(beside);
      found.sysdata = clean(fs::path(executableFolder) / "sysdata");
      return found;
    }
    const fs::path shared = fs::path(executableFolder) / ".." / "share" / "neroka" / "mirt";
    found.searched.push_back(clean(shared));
    if (isFolder(shared)) {
      found.layout = Layout::kInstalled;
      // sysdata stays empty here; findForThisProgram fills it in.
      found.data = clean(shared);
      return found;
    }
  }
  if (!installedData.empty()) {
    const std::string built = clean(fs::path(installedData) / "mirt");
    bool seen = false;
    // With the program in /usr/bin and installedData "/usr/share/neroka", this is the path already
    // tried above, so it is neither listed nor tested twice.
    for (const std::string& s : found.searched) seen = seen || s == built;
    if (!seen) {
      found.searched.push_back(built);
      if (isFolder(built)) {
        found.layout = Layout::kInstalled;
        found.data = built;
        return found;
      }
    }
  }
  return found;
}

std::string userFolder(const char* xdgDataHome, const char* home) {
  std::string base;
  // A variable set to nothing counts as unset.
  if (xdgDataHome != nullptr && *xdgDataHome != '\0') {
    base = xdgDataHome;
  } else if (home != nullptr && *home != '\0') {
    base = std::string(home) + (std::string(home).back() == '/' ? "" : "/") + ".local/share";
  } else {
    return {};
  }
  // base cannot be empty here, which back() needs. "/data" and "/data/" both end as
  // "/data/neroka/".
  if (base.back() != '/') base += '/';
  return base + "neroka/";
}

std::string executableFolder() {
  std::error_code error;
  // The link gives the program's real path, whatever name or folder it was started from. On
  // failure the empty result makes find skip both places relative to the executable.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return self.parent_path().string();
}

std::string workingFolder() {
  std::error_code error;
  const fs::path here = fs::current_path(error);
  return error ? std::string() : here.string();
}

const char* describe(Layout layout) {
  switch (layout) {
    case Layout::kWorkingFolder: return "the working folder has its own mirt/";
    case Layout::kBesideExecutable: return "mirt/ beside the executable";
    case Layout::kInstalled: return "installed: the player's own data folder";
    case Layout::kNoData: break;
  }
  return "no data folder";
}

Found findForThisProgram(std::string (*userDir)()) {
  // Qualified: std::find is a candidate too, by its std::string arguments.
  Found found = folders::find(workingFolder(), executableFolder(), NEROKA_INSTALLED_DATA);
  // The two are joined as they stand, so userDir's result must end in '/', as userFolder's does.
  if (found.layout == Layout::kInstalled) found.sysdata = userDir() + "sysdata";
  return found;
}

}  // namespace plat::folders
