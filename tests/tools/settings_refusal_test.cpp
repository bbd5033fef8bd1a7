// A bad command line is refused with a message and status 2, and leaves
// everything on disk exactly as it was: no byte changed, nothing created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings_tool_run.h"

namespace settings_test {
namespace {

struct Refusal {
  std::vector<std::string> args;
  const char* named;  // the message must name what was wrong
};

const Refusal kRefusals[] = {
    {{"--bogus"}, "--bogus"},
    {{"--bogus=on"}, "--bogus"},
    {{"--button5=Z"}, "--button5"},
    {{"-v"}, "-v"},
    {{"stray"}, "stray"},
    {{"--vsync=maybe"}, "maybe"},
    {{"--windowed=yes"}, "yes"},
    {{"--page-flip=on"}, "--page-flip"},  // read from the file, no longer set
    {{"--key-speed=Bogus"}, "--key-speed"},
    {{"--key-speed"}, "--key-speed"},
    {{"--pad-pause=Z"}, "--pad-pause"},
    {{"--key-up=Escape"}, "--key-up"},
    {{"--pad-up=A"}, "--pad-up"},
    {{"--split-images="}, "--split-images"},
    {{"--vsync"}, "--vsync"},
    {{"--colour=24"}, "24"},
    {{"--colour="}, "--colour"},
    {{"--speed=Q"}, "Q"},
    {{"--speed=ZX"}, "ZX"},
    {{"--halo=pad:Z"}, "pad:Z"},
    {{"--button3=key:Start"}, "key:Start"},
    {{"--pause=pad:"}, "pad:"},
    {{"--pause="}, "--pause"},
    {{"--pause"}, "--pause"},
    {{"--help=yes"}, "--help"},
    {{"--file"}, "--file"},
    {{"--sysdata="}, "--sysdata"},
    {{"--file=elsewhere.hsd", "--sysdata=elsewhere"}, "--sysdata"},
    // Good options before a bad one are not written either.
    {{"--vsync=on", "--colour=16", "--speed=nope"}, "nope"},
    {{"--defaults", "--pause=Escape"}, "Escape"},
    {{"--file=elsewhere.hsd", "--windowed=of"}, "of"},
};

// A settings file of odd length with unusual values, so that any rewrite
// shows.
std::vector<uint8_t> handMadeFile() {
  std::vector<uint8_t> bytes = storedBytes({0, 1, 0, 0, 1, 4, 5, 6, 7});
  bytes.push_back(0xA5);
  return bytes;
}

void expectRefused(const GameFolder& folder, const Refusal& r) {
  const auto before = snapshot(folder.game());
  const ToolRun run = folder.run(r.args);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find(r.named), std::string::npos) << "message: " << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(snapshot(folder.game()), before);
}

TEST(SettingsRefusal, BadOptionLeavesTheFileByteForByte) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    GameFolder folder;
    writeBytes(folder.configFile(), handMadeFile());
    expectRefused(folder, r);
    EXPECT_EQ(readBytes(folder.configFile()), handMadeFile());
  }
}

TEST(SettingsRefusal, BadOptionCreatesNoFile) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    GameFolder folder;
    expectRefused(folder, r);
    EXPECT_FALSE(fs::exists(folder.game() / "sysdata"));
  }
}

// Not a bad option but a file that cannot be written: a different status,
// and still nothing changed.
TEST(SettingsRefusal, UnwritableFileIsReportedAndLeftAlone) {
  GameFolder folder;
  fs::create_directories(folder.configFile());  // a folder where the file should be
  const auto before = snapshot(folder.game());
  const ToolRun run = folder.run({"--vsync=on"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("config.hsd"), std::string::npos) << run.err;
  EXPECT_EQ(snapshot(folder.game()), before);
}

// Whatever --file= or the sysdata folder names that is not a plain file is
// refused with status 1 and the reason, listing or writing alike: a FIFO
// must not hang the tool, a device or folder must never be replaced.
TEST(SettingsRefusal, NonRegularFilesAreRefusedNotReplaced) {
  struct OddFile {
    const char* name;
    const char* said;
    bool (*make)(const fs::path& where);  // false: cannot be made here
  };
  const OddFile kinds[] = {
      {"fifo", "FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }},
      {"folder", "folder", [](const fs::path& p) { return fs::create_directories(p); }},
      // A null device node of our own (root only), never the system's.
      {"device", "device",
       [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }},
  };
  for (const OddFile& kind : kinds) {
    for (const bool viaFileOption : {false, true}) {
      for (const bool writing : {false, true}) {
        SCOPED_TRACE(std::string(kind.name) + (viaFileOption ? " --file=" : " sysdata/") +
                     (writing ? " writing" : " listing"));
        GameFolder folder;
        const fs::path target = viaFileOption ? folder.game() / "odd.hsd" : folder.configFile();
        fs::create_directories(target.parent_path());
        if (!kind.make(target)) {
          ASSERT_NE(::geteuid(), 0u) << "root can make every kind";
          continue;
        }
        std::vector<std::string> args;
        if (viaFileOption) args.push_back("--file=odd.hsd");
        if (writing) args.push_back("--vsync=on");
        const fs::file_type typeBefore = fs::symlink_status(target).type();
        const ToolRun run = folder.run(args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(kind.said), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(fs::symlink_status(target).type(), typeBefore) << "replaced";
      }
    }
  }
}

// A link planted at the temporary file's name must not make the tool write
// through it.
TEST(SettingsRefusal, ALinkAtTheTemporaryNameIsNeverWrittenThrough) {
  GameFolder folder;
  const fs::path victim = folder.game() / "victim.txt";
  writeBytes(victim, {'k', 'e', 'e', 'p'});
  fs::create_directories(folder.configFile().parent_path());
  fs::create_symlink(victim, folder.game() / "sysdata" / "config.hsd.tmp");
  const ToolRun run = folder.run({"--vsync=on"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(readBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::is_symlink(folder.configFile()));
  ASSERT_TRUE(storedIn(readBytes(folder.configFile())).has_value());
  EXPECT_EQ((*storedIn(readBytes(folder.configFile())))[1], 1) << "vsync on";
}

}  // namespace
}  // namespace settings_test
