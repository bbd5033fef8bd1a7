// The seam's file functions answer alike in both implementations: this one
// source is built twice, against the POSIX files of the full build and
// against the rules core's standard-library files (platform/portable/), so
// a play that reads and writes its ranking and replays does the same on
// every target.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// What readFile (or readFileIn) gives back: the bytes, or the status code.
std::string readBack(int n, const std::array<uint8_t, 64>& buffer) {
  if (n < 0) return n == plat::kFileMissing ? "<missing>" : "<unreadable>";
  return std::string(reinterpret_cast<const char*>(buffer.data()), size_t(n));
}

TEST(FilesSeam, ReadFileReadsRegularFilesOnly) {
  const test_support::Scratch s;
  writeText(s.path() / "plain", "ranking bytes");
  writeText(s.path() / "long", std::string(100, 'x'));
  fs::create_directory(s.path() / "folder");
  fs::create_symlink(s.path() / "plain", s.path() / "link");
  ASSERT_EQ(::mkfifo((s / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string want;
  } cases[] = {
      {"plain", "ranking bytes"}, {"long", std::string(64, 'x')},  // no more than the buffer holds
      {"link", "ranking bytes"},  // a link is followed (the settings may be one)
      {"absent", "<missing>"},    {"absent/below", "<missing>"},  {"plain/below", "<missing>"},
      {"folder", "<missing>"},    {"fifo", "<missing>"},  // and never waited on
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 64> buffer{};
    EXPECT_EQ(readBack(plat::readFile((s / c.name).c_str(), buffer), buffer), c.want) << c.name;
  }
}

TEST(FilesSeam, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
  const test_support::Scratch s;
  const std::string file = s / "sysdata/score.hsd";  // its folder is made
  ASSERT_TRUE(plat::writeFileAtomic(file.c_str(), bytesOf("first, longer contents")));
  ASSERT_TRUE(plat::writeFileAtomic(file.c_str(), bytesOf("second")));
  EXPECT_EQ(test_support::readText(file), "second");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  // A link planted as the temporary is replaced, never written through.
  writeText(s.path() / "elsewhere", "untouched");
  fs::create_symlink(s.path() / "elsewhere", file + ".tmp");
  ASSERT_TRUE(plat::writeFileAtomic(file.c_str(), bytesOf("third")));
  EXPECT_EQ(test_support::readText(file), "third");
  EXPECT_EQ(test_support::readText(s.path() / "elsewhere"), "untouched");
  // Two folders down is not made: a failure, with its reason.
  const std::string deep = s / "no/such/file";
  EXPECT_FALSE(plat::writeFileAtomic(deep.c_str(), bytesOf("x")));
  EXPECT_STRNE(plat::lastFileError(), "");
  EXPECT_FALSE(fs::exists(s.path() / "no"));
}

TEST(FilesSeam, RemoveAndListFolders) {
  const test_support::Scratch s;
  writeText(s.path() / "a", "1");
  writeText(s.path() / "b", "2");
  EXPECT_TRUE(plat::removeFile((s / "a").c_str()));
  EXPECT_TRUE(plat::removeFile((s / "a").c_str()));  // already gone is fine
  std::vector<std::string> names;
  EXPECT_TRUE(plat::listFolder(
      s.path().c_str(),
      [](const char* name, void* into) {
        static_cast<std::vector<std::string>*>(into)->push_back(name);
      },
      &names));
  EXPECT_EQ(names, std::vector<std::string>{"b"});
  EXPECT_FALSE(plat::listFolder((s / "absent").c_str(), [](const char*, void*) {}, nullptr));
}

struct Listed {
  std::string name;
  bool regular;
  int64_t bytes;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> listKept(const std::string& folder, bool* opened = nullptr) {
  std::vector<Listed> all;
  const bool ok = plat::listFilesIn(
      folder.c_str(),
      [](const plat::KeptFile& f, void* into) {
        static_cast<std::vector<Listed>*>(into)->push_back(
            {f.name, f.regular, f.regular ? f.bytes : 0});
      },
      &all);
  if (opened != nullptr) *opened = ok;
  std::sort(all.begin(), all.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return all;
}

TEST(FilesSeam, KeptFilesAreReachedThroughNoLink) {
  const test_support::Scratch s;
  const std::string replays = s / "replays";
  // Written into a folder made for them, owner only.
  ASSERT_TRUE(plat::writeFileIn(replays.c_str(), "last.nrp", bytesOf("a replay")));
  EXPECT_EQ(fs::status(replays).permissions() & fs::perms::all, fs::perms::owner_all);
  std::array<uint8_t, 64> buffer{};
  EXPECT_EQ(readBack(plat::readFileIn(replays.c_str(), "last.nrp", buffer), buffer), "a replay");

  // A file there that is a link reads as missing, is listed as not regular,
  // and removing it removes the link alone.
  writeText(s.path() / "secret", "not yours");
  fs::create_symlink(s.path() / "secret", s.path() / "replays/index.txt");
  EXPECT_EQ(readBack(plat::readFileIn(replays.c_str(), "index.txt", buffer), buffer), "<missing>");
  EXPECT_EQ(listKept(replays),
            (std::vector<Listed>{{"index.txt", false, 0}, {"last.nrp", true, 8}}));
  EXPECT_TRUE(plat::removeFileIn(replays.c_str(), "index.txt"));
  EXPECT_EQ(test_support::readText(s.path() / "secret"), "not yours");
  EXPECT_TRUE(plat::removeFileIn(replays.c_str(), "index.txt"));  // gone already

  // Names with a folder part are refused.
  for (const char* name : {"../secret", ".", "..", "", "a/b"}) {
    EXPECT_EQ(plat::readFileIn(replays.c_str(), name, buffer), plat::kFileMissing) << name;
    EXPECT_FALSE(plat::writeFileIn(replays.c_str(), name, bytesOf("x"))) << name;
  }

  // A kept folder that is itself a link is not used at all.
  fs::create_directory(s.path() / "real");
  writeText(s.path() / "real/last.nrp", "planted");
  fs::create_symlink(s.path() / "real", s.path() / "outbox");
  const std::string outbox = s / "outbox";
  EXPECT_EQ(plat::readFileIn(outbox.c_str(), "last.nrp", buffer), plat::kFileMissing);
  EXPECT_FALSE(plat::writeFileIn(outbox.c_str(), "new.nrp", bytesOf("x")));
  bool opened = true;
  EXPECT_TRUE(listKept(outbox, &opened).empty());
  EXPECT_FALSE(opened);
  EXPECT_FALSE(fs::exists(s.path() / "real/new.nrp"));
  EXPECT_STRNE(plat::lastKeptFileError(), "");
}

TEST(FilesSeam, LocalTimeIsTheCalendarOfTheZone) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  std::tm t{};
  ASSERT_TRUE(plat::localTime(1797231212, t));  // 2026-12-14T06:53:32Z
  EXPECT_EQ(t.tm_year + 1900, 2026);
  EXPECT_EQ(t.tm_mon + 1, 12);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_hour, 6);
  ::setenv("TZ", "JST-9", 1);
  ::tzset();
  ASSERT_TRUE(plat::localTime(1797231212, t));
  EXPECT_EQ(t.tm_hour, 15);
  ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
