// Finding mirt/ and sysdata/ from any working folder: which layout wins, the
// paths it gives, what is listed when nothing is found, and the per-user
// folder computed the way SDL computes it.
#include "platform/common/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using plat::folders::Layout;

class Tree {
 public:
  std::string make(const std::string& relative) const {
    fs::create_directories(root() / relative);
    return (root() / relative).string();
  }
  std::string at(const std::string& relative) const { return (root() / relative).string(); }

 private:
  const fs::path& root() const { return scratch_.path(); }
  test_support::Scratch scratch_;
};

struct Case {
  const char* what;
  std::vector<const char*> folders;  // made under the scratch root
  const char* work;                  // working folder, under the root
  const char* exe;                   // executable's folder, under the root
  const char* installed;             // the build's install data folder, "" for none
  Layout layout;
  const char* data;     // expected, under the root, or as is when relative
  const char* sysdata;  // expected, under the root, or as is when relative; "" when installed
};

const Case kCases[] = {
    {"a build folder started from itself: relative, as always",
     {"build/mirt"},
     "build",
     "build",
     "",
     Layout::kWorkingFolder,
     "mirt",
     "sysdata"},
    {"the working folder wins over everything else",
     {"here/mirt", "pkg/bin", "pkg/share/neroka/mirt"},
     "here",
     "pkg/bin",
     "",
     Layout::kWorkingFolder,
     "mirt",
     "sysdata"},
    {"a portable folder started from elsewhere",
     {"game/mirt", "cwd"},
     "cwd",
     "game",
     "",
     Layout::kBesideExecutable,
     "=game/mirt",
     "=game/sysdata"},
    {"installed under a prefix, started from /",
     {"usr/bin", "usr/share/neroka/mirt", "cwd"},
     "cwd",
     "usr/bin",
     "",
     Layout::kInstalled,
     "=usr/share/neroka/mirt",
     ""},
    {"the executable moved away: the build's install folder",
     {"elsewhere", "opt/share/neroka/mirt", "cwd"},
     "cwd",
     "elsewhere",
     "=opt/share/neroka",
     Layout::kInstalled,
     "=opt/share/neroka/mirt",
     ""},
    {"a file named mirt is not a data folder",
     {"cwd", "bin"},
     "cwd",
     "bin",
     "",
     Layout::kNoData,
     "",
     ""},
};

TEST(Folders, EachLayoutIsFoundFromItsFolders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    for (const char* f : c.folders) tree.make(f);
    if (c.layout == Layout::kNoData) {
      std::ofstream(tree.at("cwd/mirt")) << "not a folder";
    }
    const auto path = [&](const char* p) {
      return p[0] == '=' ? fs::path(tree.at(p + 1)).lexically_normal().string() : std::string(p);
    };
    const auto found = plat::folders::find(tree.at(c.work), tree.at(c.exe), path(c.installed));
    EXPECT_EQ(found.layout, c.layout);
    EXPECT_EQ(found.data, path(c.data));
    EXPECT_EQ(found.sysdata, path(c.sysdata));
  }
}

TEST(Folders, NothingFoundListsEveryFolderLookedIn) {
  Tree tree;
  tree.make("cwd");
  tree.make("prefix/bin");
  const auto found =
      plat::folders::find(tree.at("cwd"), tree.at("prefix/bin"), tree.at("opt/share/neroka"));
  EXPECT_EQ(found.layout, Layout::kNoData);
  const std::vector<std::string> want{tree.at("cwd/mirt"), tree.at("prefix/bin/mirt"),
                                      tree.at("prefix/share/neroka/mirt"),
                                      tree.at("opt/share/neroka/mirt")};
  EXPECT_EQ(found.searched, want);
  // The same folder twice is listed once.
  const auto again = plat::folders::find(tree.at("cwd"), tree.at("prefix/bin"),
                                         tree.at("prefix/bin/../share/neroka"));
  EXPECT_EQ(again.searched.size(), 3u);
}

TEST(Folders, UserFolderFollowsXdgDataHomeThenHome) {
  struct UserCase {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const UserCase cases[] = {
      {"/x/data", "/home/p", "/x/data/neroka/"},
      {"/x/data/", "/home/p", "/x/data/neroka/"},
      {nullptr, "/home/p", "/home/p/.local/share/neroka/"},
      {"", "/home/p/", "/home/p/.local/share/neroka/"},
      {nullptr, nullptr, ""},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EXPECT_EQ(plat::folders::userFolder(c.xdg, c.home), c.want);
  }
}

}  // namespace
