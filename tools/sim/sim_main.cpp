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

int usage() {
  std::fputs(
      "usage: neroka-sim --play SCRIPT [--trace FILE] [--sysdata DIR] [--record FILE [--name "
      "NAME]]\n"
      "       neroka-sim --boot SCRIPT --frames N [--trace FILE] [--sysdata DIR] [--utc SECONDS]\n"
      "       neroka-sim --verify REPLAY... [--threads N]\n",
      stderr);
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

}  // namespace

int main(int argc, char** argv) {
  std::string mode, scriptPath, tracePath, sysdata, recordPath, name = "player1";
  std::vector<std::string> replays;
  bool named = false;
  long long frames = -1, utc = -1, threads = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "--play" || arg == "--boot" || arg == "--verify") && hasValue && mode.empty()) {
      mode = arg;
      scriptPath = argv[++i];
      // --verify takes every file named after it, up to the next option.
      if (mode == "--verify") {
        replays.push_back(scriptPath);
        while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
          replays.emplace_back(argv[++i]);
      }
    } else if (arg == "--threads" && hasValue) {
      if (!parseCount(argv[++i], threads) || threads < 1 || threads > 4096) {
        std::fprintf(stderr, "--threads: '%s' is not a count of threads (1 ... 4096)\n", argv[i]);
        return 2;
      }
    } else if (arg == "--trace" && hasValue) {
      tracePath = argv[++i];
    } else if (arg == "--record" && hasValue) {
      recordPath = argv[++i];
    } else if (arg == "--name" && hasValue) {
      name = argv[++i];
      named = true;
    } else if (arg == "--sysdata" && hasValue) {
      sysdata = argv[++i];
    } else if (arg == "--frames" && hasValue) {
      if (!parseCount(argv[++i], frames)) {
        std::fprintf(stderr, "--frames: '%s' is not a whole number of frames\n", argv[i]);
        return 2;
      }
    } else if (arg == "--utc" && hasValue) {
      // The date the game saves the play with, for runs that must give the
      // same files every time.
      if (!parseCount(argv[++i], utc) || utc > replay::kLastUtcSecond) {
        std::fprintf(stderr, "--utc: '%s' is not a date in seconds since 1970\n", argv[i]);
        return 2;
      }
    } else {
      return usage();
    }
  }
  if (mode.empty() || (mode == "--boot") != (frames >= 0)) return usage();
  if ((!recordPath.empty() || named) && mode != "--play") return usage();
  if (named && recordPath.empty()) return usage();
  if (utc >= 0 && mode != "--boot") return usage();
  if (threads >= 0 && mode != "--verify") return usage();
  if (mode == "--verify") {
    if (!tracePath.empty() || !sysdata.empty()) return usage();
    const int code = sim::verifyFiles(replays, threads < 0 ? 0 : int(threads));
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) return 1;
    return code;
  }
  std::string why;
  if (!names::validName(name, &why)) {
    std::fprintf(stderr, "--name: %s\n", why.c_str());
    return 2;
  }

  if (!sysdata.empty() && !setSysdataFolder(sysdata.c_str())) {
    std::fprintf(stderr, "--sysdata: folder name longer than %zu bytes\n", kMaxSysdataFolder);
    return 2;
  }
  std::string text, unread;
  if (!sim::readScriptFile(scriptPath, text, unread)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", scriptPath.c_str(), unread.c_str());
    return 2;
  }
  sim::InputScript script;
  std::string error;
  if (!sim::parseInputScript(text, script, error)) {
    std::fprintf(stderr, "%s: %s\n", scriptPath.c_str(), error.c_str());
    return 2;
  }

  sim::SimOptions options;
  options.sysdata = sysdata.empty() ? nullptr : sysdata.c_str();
  options.bootFrames = frames;
  options.utc = utc;
  std::FILE* trace = nullptr;
  if (!tracePath.empty()) {
    // Binary: the same bytes on every system (no CR before each LF on Windows).
    trace = std::fopen(tracePath.c_str(), "wb");
    if (trace == nullptr) {
      std::fprintf(stderr, "%s: cannot write\n", tracePath.c_str());
      return 2;
    }
    options.trace = trace;
  }

  const bool boot = mode == "--boot";
  const sim::SimResult result =
      boot ? sim::runBoot(script, options) : sim::runPlay(script, options);
  // Output that did not reach the disk (a full disk, a closed pipe) is a
  // failed run, not a quiet success.
  if (trace != nullptr && (std::ferror(trace) != 0 || std::fclose(trace) != 0)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", tracePath.c_str(), std::strerror(errno));
    return 1;
  }
  if (!recordPath.empty() && !sim::writeRecording(recordPath, name)) {
    std::fprintf(stderr, "%s: cannot write\n", recordPath.c_str());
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
