// neroka-sim: replays an input script through the game's own code, headless.
//   neroka-sim --play SCRIPT [--trace FILE] [--sysdata DIR]
//   neroka-sim --boot SCRIPT --frames N [--trace FILE] [--sysdata DIR]
//   neroka-sim --play SCRIPT --record FILE [--name NAME]: also writes the play's replay
//   neroka-sim --verify FILE: re-runs a replay; exit 0 ok, 1 mismatch or desync, 2 unreadable
// SCRIPT may be "-" for standard input. Prints one JSON object.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "files/replay_file.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"

namespace {

int usage() {
  std::fputs(
      "usage: neroka-sim --play SCRIPT [--trace FILE] [--sysdata DIR] [--record FILE [--name "
      "NAME]]\n"
      "       neroka-sim --boot SCRIPT --frames N [--trace FILE] [--sysdata DIR]\n"
      "       neroka-sim --verify REPLAY\n",
      stderr);
  return 2;
}

bool readAll(const std::string& path, std::string& text) {
  if (path == "-") {
    std::ostringstream s;
    s << std::cin.rdbuf();
    text = s.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, scriptPath, tracePath, sysdata, recordPath, name = "player1";
  bool named = false;
  long long frames = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "--play" || arg == "--boot" || arg == "--verify") && hasValue && mode.empty()) {
      mode = arg;
      scriptPath = argv[++i];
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
      char* end = nullptr;
      frames = std::strtoll(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || frames < 0) return usage();
    } else {
      return usage();
    }
  }
  if (mode.empty() || (mode == "--boot") != (frames >= 0)) return usage();
  if ((!recordPath.empty() || named) && mode != "--play") return usage();
  if (named && recordPath.empty()) return usage();
  if (mode == "--verify") {
    if (!tracePath.empty() || !sysdata.empty()) return usage();
    return sim::verifyFile(scriptPath);
  }
  std::string why;
  if (!replay::validName(name, &why)) {
    std::fprintf(stderr, "--name: %s\n", why.c_str());
    return 2;
  }

  std::string text;
  if (!readAll(scriptPath, text)) {
    std::fprintf(stderr, "%s: cannot read\n", scriptPath.c_str());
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
  std::FILE* trace = nullptr;
  if (!tracePath.empty()) {
    trace = std::fopen(tracePath.c_str(), "w");
    if (trace == nullptr) {
      std::fprintf(stderr, "%s: cannot write\n", tracePath.c_str());
      return 2;
    }
    options.trace = trace;
  }

  const bool boot = mode == "--boot";
  const sim::SimResult result =
      boot ? sim::runBoot(script, options) : sim::runPlay(script, options);
  if (trace != nullptr) std::fclose(trace);
  if (!recordPath.empty() && !sim::writeRecording(recordPath, name)) {
    std::fprintf(stderr, "%s: cannot write\n", recordPath.c_str());
    return 2;
  }
  sim::printResult(stdout, result, boot);
  if (!result.finished) {
    std::fputs("the play did not end (paused when the script ran out?)\n", stderr);
    return 1;
  }
  return 0;
}
