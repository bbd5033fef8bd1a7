// neroka-solve: how high a play can go.
//   neroka-solve --bound: the score no play can beat, as JSON, with how it was reached
//   neroka-solve --seconds N [--threads T] [--out FILE.nrp] [--from FILE.nrp [--keep FRAMES]]
//                [--seed S] [--width W] [--block B] [--name NAME]
//     searches for the best play: rounds of beam search, the first of width 128,
//     the next as wide as the time left allows (or one round of --width W),
//     on every core unless --threads says otherwise; --from keeps a play's
//     path in the beam (so no round ends below it) and its first --keep
//     frames as the start. Every round's play is re-run through the board's
//     verifier; progress on standard error once a second, a JSON summary on
//     standard output, the best verified play written to --out.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/player_name.h"
#include "files/replay_file.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/bound.h"
#include "tools/solve/search.h"
#include "tools/verify/replay_verify.h"

namespace {

constexpr const char* kUsage =
    "usage: neroka-solve --bound\n"
    "       neroka-solve --seconds N [--threads T] [--out FILE.nrp] [--from FILE.nrp [--keep "
    "FRAMES]]\n"
    "                    [--seed S] [--width W] [--block B] [--name NAME]\n";

constexpr const char* kHelp =
    "The score no play can beat (--bound), or a search for the best play.\n"
    "\n"
    "  --bound           print the bound as JSON\n"
    "  --seconds N       search for N seconds\n"
    "  --threads T       search threads (default: one per core)\n"
    "  --out FILE.nrp    write the best verified play found as a replay\n"
    "  --from FILE.nrp   keep this play's path in the beam (no round ends below it)\n"
    "  --keep FRAMES     with --from, its first FRAMES frames are the start\n"
    "  --seed S          the search's random seed\n"
    "  --width W         one round of width W, not rounds as wide as the time allows\n"
    "  --block B         frames per step of the search\n"
    "  --name NAME       the player name the replay carries\n"
    "  --help            this text\n"
    "  --version         the version\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int printBound() {
  const solve::Timetable table = solve::readTimetable();
  const solve::Bound b = solve::computeBound(table);
  std::printf(
      "{\"bound\":%d,\"launches\":%d,\"launchedAfterTimeUp\":%d,\"catchFrames\":%d,"
      "\"firstCatchFrame\":%d,\"lastCatchFrame\":%d,\"endFrames\":%d,\"lostAtEnd\":%d,"
      "\"lostByApproach\":%d}\n",
      b.value, b.launches, b.afterTimeUp, b.catchFrames, table.firstCatchFrame,
      table.lastCatchFrame, b.endFrames, b.lostAtEnd, b.lostByApproach);
  return 0;
}

template <typename T>
bool number(std::string_view text, T& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::vector<uint8_t> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Verified {
  std::vector<uint8_t> bytes;
  replay::VerifyReport report;
};

// The play of these inputs recorded by the game's own recorder (nothing held
// after them, until the play is saved) and re-run by the board's verifier.
Verified recordAndVerify(const std::vector<uint8_t>& inputs, const std::string& name,
                         const std::string& scratchPath) {
  sim::InputScript script;
  for (uint8_t in : inputs) {
    if (!script.runs.empty() && script.runs.back().buttons == in) {
      script.runs.back().frames += 1;
    } else {
      script.runs.push_back(sim::ScriptRun{1, in});
    }
  }
  script.totalFrames = int64_t(inputs.size());
  sim::runPlay(script, sim::SimOptions{});
  Verified v;
  if (!sim::writeRecording(scratchPath, name)) return v;
  v.bytes = readAll(scratchPath);
  std::remove(scratchPath.c_str());
  v.report = replay::verifyReplay(v.bytes);
  return v;
}

// A replay's inputs, one byte a frame.
std::vector<uint8_t> inputsOf(const std::vector<uint8_t>& bytes) {
  replay::Record rec;
  std::string error;
  if (!replay::readReplay(bytes, rec, error)) return {};
  return replay::frameInputs(rec);
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

int search(const std::vector<std::string>& args) {
  double seconds = -1;
  solve::SearchOptions options;
  options.threads = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  std::string out, from, name = "きろく";
  int32_t keep = 0, fixedWidth = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool last = i + 1 == args.size();
    if (last) return usage();
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--seconds") {
      ok = number(v, seconds) && seconds >= 0;
    } else if (a == "--threads") {
      ok = number(v, options.threads) && options.threads >= 1 && options.threads <= 64;
    } else if (a == "--seed") {
      ok = number(v, options.seed);
    } else if (a == "--width") {
      ok = number(v, fixedWidth) && fixedWidth >= 1 && fixedWidth <= 65536;
    } else if (a == "--block") {
      ok = number(v, options.block) && options.block >= 1 && options.block <= 60;
    } else if (a == "--keep") {
      ok = number(v, keep) && keep >= 0;
    } else if (a == "--out") {
      out = v;
    } else if (a == "--from") {
      from = v;
    } else if (a == "--name") {
      ok = names::validName(v);
    } else {
      ok = false;
    }
    if (a == "--name" && ok) name = v;
    if (!ok) {
      std::fprintf(stderr, "neroka-solve: bad %s %s\n", a.c_str(), v.c_str());
      return usage();
    }
  }
  if (seconds < 0) return usage();
  const std::string scratch = (out.empty() ? std::string("neroka-solve") : out) + ".tmp";

  const auto started = std::chrono::steady_clock::now();
  Verified best;
  int32_t bestWidth = 0;
  if (!from.empty()) {
    const std::vector<uint8_t> bytes = readAll(from);
    best.report = replay::verifyReplay(bytes);
    if (best.report.verdict != replay::Verdict::kOk) {
      std::fprintf(stderr, "neroka-solve: %s does not verify (%s)\n", from.c_str(),
                   replay::verdictName(best.report.verdict));
      return 1;
    }
    best.bytes = bytes;
    std::vector<uint8_t> inputs = inputsOf(bytes);
    options.guide = inputs;
    inputs.resize(std::min(inputs.size(), size_t(keep)));
    options.prefix = inputs;
    std::fprintf(stderr, "from %s: %d (verified)\n", from.c_str(), best.report.score);
  }

  int64_t framesSearched = 0;
  int32_t rounds = 0;
  double lastRound = 0;
  auto lastPrint = std::chrono::steady_clock::now();
  // A first round of width 128 measures what a unit of width costs on this
  // machine now; the next round is as wide as the rest of the budget allows
  // (a round's time grows with its width), and so on while time is left.
  // Each round depends only on its width, the seed and the start, all in
  // the summary, so `--width W --seed S` gives its play again.
  constexpr int32_t kFirstWidth = 128, kMaxWidth = 65536;
  for (int32_t width = fixedWidth > 0 ? fixedWidth : kFirstWidth;;) {
    if (rounds > 0) {
      if (fixedWidth > 0) break;
      const double left = seconds - secondsSince(started);
      const double perWidth = lastRound / double(width);
      const int32_t fits = int32_t(std::min(0.9 * left / perWidth, double(kMaxWidth)));
      if (fits < 2 * width) break;
      width = fits / 32 * 32;
    }
    options.width = width;
    const auto roundStart = std::chrono::steady_clock::now();
    int64_t framesBefore = framesSearched;
    bool cut = false;
    const solve::SearchResult r = solve::searchBest(options, [&](const solve::SearchProgress& p) {
      const double now = secondsSince(started);
      if (secondsSince(lastPrint) >= 1.0) {
        lastPrint = std::chrono::steady_clock::now();
        const double rate = double(framesBefore + p.framesSearched) / std::max(now, 1e-9);
        std::fprintf(stderr,
                     "%6.0f s  best %d (verified)  round %d width %d: frame %d, beam best %d  "
                     "%.0f frames searched/s\n",
                     now, best.report.score, rounds + 1, width, p.frame, p.bestScore, rate);
      }
      // Far past the budget (a slow machine): the round is dropped.
      if (fixedWidth == 0 && rounds > 0 && now > 1.5 * seconds) cut = true;
      return !cut;
    });
    framesSearched += r.framesSearched;
    lastRound = secondsSince(roundStart);
    if (cut) break;
    ++rounds;
    const Verified v = recordAndVerify(r.inputs, name, scratch);
    std::fprintf(stderr, "round %d width %d: %d searched, %d verified (%s) in %.1f s\n", rounds,
                 width, r.score, v.report.score, replay::verdictName(v.report.verdict), lastRound);
    if (v.report.verdict == replay::Verdict::kOk &&
        (best.bytes.empty() || v.report.score > best.report.score)) {
      best = v;
      bestWidth = width;
    }
    if (width >= kMaxWidth) break;
  }

  if (!out.empty() && !best.bytes.empty()) {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(best.bytes.data()), std::streamsize(best.bytes.size()));
    if (!f.flush()) {
      std::fprintf(stderr, "neroka-solve: cannot write %s\n", out.c_str());
      return 1;
    }
  }
  std::printf(
      "{\"score\":%d,\"verdict\":\"%s\",\"frames\":%lld,\"framesSearched\":%lld,\"seconds\":%.1f,"
      "\"rounds\":%d,\"width\":%d,\"threads\":%d,\"seed\":%llu}\n",
      best.report.score, replay::verdictName(best.report.verdict),
      static_cast<long long>(best.report.frames), static_cast<long long>(framesSearched),
      secondsSince(started), rounds, bestWidth, options.threads,
      static_cast<unsigned long long>(options.seed));
  return best.report.verdict == replay::Verdict::kOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf("%s\n%s", kUsage, kHelp);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("neroka-solve %s\n", NEROKA_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--bound") == 0) return printBound();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] != "--bound") return search(args);
  return usage();
}
