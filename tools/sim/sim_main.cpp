// neroka-sim: replays an input script through the game's own code, headless.
//   neroka-sim --play SCRIPT [--trace FILE] [--sysdata DIR]
//   neroka-sim --boot SCRIPT --frames N [--trace FILE] [--sysdata DIR] [--utc SECONDS]
//   neroka-sim --play SCRIPT --record FILE [--name NAME]: also writes the play's replay
//   neroka-sim --verify FILE... [--threads N]: re-runs replays on N threads (one a core), one
//     JSON line each in the order given; exit 0 all ok, 1 some mismatch or desync, 2 some
//     unreadable
// SCRIPT is a file, /dev/null or "-" for standard input. Prints one JSON object (--verify: one
// a file).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/config_file.h"
#include "files/player_name.h"
#include "files/replay_file.h"
#include "tools/sim/input_script.h"
#include "tools/sim/script_file.h"
#include "tools/sim/sim_runner.h"

namespace {

constexpr const char* kUsage =
    "usage: neroka-sim --play SCRIPT [--trace FILE] [--sysdata DIR] [--record FILE [--name "
    "NAME]]\n"
    "       neroka-sim --boot SCRIPT --frames N [--trace FILE] [--sysdata DIR] [--utc SECONDS]\n"
    "       neroka-sim --verify REPLAY... [--threads N]\n";

constexpr const char* kHelp =
    "Runs the game's own rules without a window and prints one JSON object.\n"
    "\n"
    "  --play SCRIPT     a play from its start, driven by an input script (a file,\n"
    "                    /dev/null, or - for standard input)\n"
    "  --boot SCRIPT     the whole program from start-up, for --frames N frames\n"
    "  --frames N        how many frames --boot runs\n"
    "  --verify REPLAY...  re-runs replay files, one JSON line each in the order\n"
    "                    given: exit 0 all ok, 1 some mismatch or desync, 2 some\n"
    "                    unreadable\n"
    "  --threads N       how many replays --verify re-runs at once (default: one a\n"
    "                    processor)\n"
    "  --trace FILE      a frame-by-frame CSV of the play\n"
    "  --sysdata DIR     the settings and ranking folder --boot reads and writes\n"
    "  --record FILE     also write the play's replay (with --play)\n"
    "  --name NAME       the player name the replay carries (default player1)\n"
    "  --utc SECONDS     the date --boot saves its plays with, in seconds since 1970\n"
    "  --help            this text\n"
    "  --version         the version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Digits only, and no larger than a long long: anything else is refused.
bool parseCount(const char* text, long long& out) {
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
  }
  errno = 0;
  out = std::strtoll(text, nullptr, 10);
  return errno == 0;
}

// What the command line asks for.
struct SimArgs {
  std::string mode, scriptPath, tracePath, sysdata, recordPath, name = "player1";
  std::vector<std::string> replays;
  bool named = false;
  long long frames = -1, utc = -1, threads = -1;
};

constexpr int kGoOn = -1;

// Reads the options into `args`: kGoOn, or the exit code when the program
// ends here (help, the version, a refused option).
int readArgs(int argc, char** argv, SimArgs& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::printf("%s\n%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--version") {
      std::printf("neroka-sim %s\n", NEROKA_VERSION);
      return 0;
    }
    if ((arg == "--play" || arg == "--boot" || arg == "--verify") && hasValue &&
        args.mode.empty()) {
      args.mode = arg;
      args.scriptPath = argv[++i];
      // --verify takes every file named after it, up to the next option.
      if (args.mode == "--verify") {
        args.replays.push_back(args.scriptPath);
        while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
          args.replays.emplace_back(argv[++i]);
      }
    } else if (arg == "--threads" && hasValue) {
      if (!parseCount(argv[++i], args.threads) || args.threads < 1 || args.threads > 4096) {
        std::fprintf(stderr, "--threads: '%s' is not a count of threads (1 ... 4096)\n", argv[i]);
        return 2;
      }
    } else if (arg == "--trace" && hasValue) {
      args.tracePath = argv[++i];
    } else if (arg == "--record" && hasValue) {
      args.recordPath = argv[++i];
    } else if (arg == "--name" && hasValue) {
      args.name = argv[++i];
      args.named = true;
    } else if (arg == "--sysdata" && hasValue) {
      args.sysdata = argv[++i];
    } else if (arg == "--frames" && hasValue) {
      if (!parseCount(argv[++i], args.frames)) {
        std::fprintf(stderr, "--frames: '%s' is not a whole number of frames\n", argv[i]);
        return 2;
      }
    } else if (arg == "--utc" && hasValue) {
      // The date the game saves the play with, for runs that must give the
      // same files every time.
      if (!parseCount(argv[++i], args.utc) || args.utc > replay::kLastUtcSecond) {
        std::fprintf(stderr, "--utc: '%s' is not a date in seconds since 1970\n", argv[i]);
        return 2;
      }
    } else {
      return usage();
    }
  }
  return kGoOn;
}

// Options that only go with another mode than the one asked for.
bool argsAgree(const SimArgs& args) {
  if (args.mode.empty() || (args.mode == "--boot") != (args.frames >= 0)) return false;
  if ((!args.recordPath.empty() || args.named) && args.mode != "--play") return false;
  if (args.named && args.recordPath.empty()) return false;
  if (args.utc >= 0 && args.mode != "--boot") return false;
  if (args.threads >= 0 && args.mode != "--verify") return false;
  if (args.mode == "--verify" && (!args.tracePath.empty() || !args.sysdata.empty())) return false;
  return true;
}

// The name, the folder and the script: false, having said why, when one
// cannot be used.
bool prepareRun(const SimArgs& args, sim::InputScript& script) {
  std::string why;
  if (!names::validName(args.name, &why)) {
    std::fprintf(stderr, "--name: %s\n", why.c_str());
    return false;
  }
  if (!args.sysdata.empty() && !setSysdataFolder(args.sysdata.c_str())) {
    std::fprintf(stderr, "--sysdata: folder name longer than %zu bytes\n", kMaxSysdataFolder);
    return false;
  }
  std::string text, unread;
  if (!sim::readScriptFile(args.scriptPath, text, unread)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", args.scriptPath.c_str(), unread.c_str());
    return false;
  }
  std::string error;
  if (!sim::parseInputScript(text, script, error)) {
    std::fprintf(stderr, "%s: %s\n", args.scriptPath.c_str(), error.c_str());
    return false;
  }
  return true;
}

// --play or --boot: the run, its trace and replay written, its result printed.
int runScript(const SimArgs& args, const sim::InputScript& script) {
  sim::SimOptions options;
  options.sysdata = args.sysdata.empty() ? nullptr : args.sysdata.c_str();
  options.bootFrames = args.frames;
  options.utc = args.utc;
  std::FILE* trace = nullptr;
  if (!args.tracePath.empty()) {
    // Binary: the same bytes on every system (no CR before each LF on Windows).
    trace = std::fopen(args.tracePath.c_str(), "wb");
    if (trace == nullptr) {
      std::fprintf(stderr, "%s: cannot write\n", args.tracePath.c_str());
      return 2;
    }
    options.trace = trace;
  }

  const bool boot = args.mode == "--boot";
  const sim::SimResult result =
      boot ? sim::runBoot(script, options) : sim::runPlay(script, options);
  // Output that did not reach the disk (a full disk, a closed pipe) is a
  // failed run, not a quiet success.
  if (trace != nullptr && (std::ferror(trace) != 0 || std::fclose(trace) != 0)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", args.tracePath.c_str(), std::strerror(errno));
    return 1;
  }
  if (!args.recordPath.empty() && !sim::writeRecording(args.recordPath, args.name)) {
    std::fprintf(stderr, "%s: cannot write\n", args.recordPath.c_str());
    return 2;
  }
  sim::printResult(stdout, result, boot);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "standard output: cannot write: %s\n", std::strerror(errno));
    return 1;
  }
  if (!result.finished) {
    std::fprintf(stderr,
                 result.paused ? "the play did not end: it was still paused %lld frames after "
                                 "the script's last line\n"
                               : "the play did not end within %lld frames after the script's "
                                 "last line\n",
                 static_cast<long long>(sim::kPlayGraceFrames));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SimArgs args;
  if (const int code = readArgs(argc, argv, args); code != kGoOn) return code;
  if (!argsAgree(args)) return usage();
  if (args.mode == "--verify") {
    const int code = sim::verifyFiles(args.replays, args.threads < 0 ? 0 : int(args.threads));
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
    return code;
  }
  sim::InputScript script;
  if (!prepareRun(args, script)) return 2;
  return runScript(args, script);
}
