// A bad command line is refused with a message and status 2, and leaves
// everything on disk exactly as it was: no byte changed, nothing created.
#include <gtest/gtest.h>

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
    {{"--page-flip=1"}, "--page-flip"},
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

}  // namespace
}  // namespace settings_test
