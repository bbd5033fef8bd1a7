// The game's entry: the command line, finding the data, then the program.
#include <cstdio>
#include <cstring>

#include "app/frame_loop.h"
#include "files/config_file.h"
#include "game/assets.h"
#include "platform/platform.h"

namespace {

// Reads the command line, finds the game's folders and hands control to runProgram, whose result
// becomes the exit status. readOptions leaves its findings in replayFile and windowedThisRun and
// tells main whether to stop early. Both folders have to be set before runProgram, which starts by
// reading files. A failed folder step shows an error and exits with 1, a bad option with 2.
constexpr const char* kUsage =
    "Usage: neroka [--fullscreen | --windowed] [[--replay] FILE.nrp]\n"
    "A sixty-second score attack: steer the lantern spirit into the shards of light.\n"
    "\n"
    "  --fullscreen  start in full screen, this run only (the settings stay as they are)\n"
    "  --windowed    start in a window, this run only\n"
    "  --replay FILE watch a recorded play (also: neroka FILE)\n"
    "  --help        show this and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Keys: arrows move, Z chooses (and moves faster), X goes back, V pauses,\n"
    "Alt+Enter switches full screen, Escape quits. Settings: neroka-settings.\n";

// Points into argv, which lasts as long as the program, so no copy is needed. Null starts the game
// without a replay.
const char* replayFile = nullptr;

// 0 to run, else the exit status (after --help, --version or a bad option).
int readOptions(int argc, char** argv, bool& exitNow) {
  exitNow = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::fputs(kUsage, stdout);
      exitNow = true;
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("neroka %s\n", NEROKA_VERSION);
      exitNow = true;
      return 0;
    }
    // A trailing --replay with no file after it fails this test and ends in the unknown option
    // branch, with status 2.
    if (std::strcmp(a, "--replay") == 0 && i + 1 < argc) {
      replayFile = argv[++i];
    } else if (std::strcmp(a, "--fullscreen") == 0) {
      windowedThisRun = 0;
    } else if (std::strcmp(a, "--windowed") == 0) {
      // Both switches write the same variable, so the last one given wins.
      windowedThisRun = 1;
    } else if (a[0] != '-' && replayFile == nullptr) {
      // Only taken while no replay is set: in "neroka A.nrp B.nrp" the second name is refused as
      // an unknown option.
      replayFile = a;  // a replay opened from the file manager
    } else {
      std::fprintf(stderr, "neroka: unknown option '%s' (neroka --help lists them)\n", a);
      exitNow = true;
      return 2;
    }
  }
  return 0;
}

plat::GameFolders folders;
// Sized from the searched list, with 256 bytes more for the sentences around it.
char message[sizeof folders.searched + 256];

}  // namespace

int main(int argc, char** argv) {
  bool exitNow = false;
  const int status = readOptions(argc, argv, exitNow);
  // exitNow is needed beside the status, because --help and a normal start both return 0.
  if (exitNow) return status;

  if (!plat::findGameFolders(folders)) {
    std::snprintf(message, sizeof message,
                  "neroka: cannot find the game's data folder (mirt/). Looked in:\n%s"
                  "Reinstall the game, or start it from the folder that holds mirt/.",
                  folders.searched);
    plat::showStartUpError("ネロカ cannot start", message);
    return 1;
  }
  setDataFolder(folders.data);
  if (!setSysdataFolder(folders.sysdata)) {
    std::snprintf(message, sizeof message, "neroka: the settings folder's path is too long: %s",
                  folders.sysdata);
    plat::showStartUpError("ネロカ cannot start", message);
    return 1;
  }
  return runProgram(replayFile);
}
