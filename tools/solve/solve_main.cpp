// neroka-solve: how high a play can go.
//   neroka-solve --bound: the score no play can beat, as JSON, with how it was reached
//   neroka-solve --seconds N | --runs R [--threads T] [--out FILE.nrp]
//                [--from FILE.nrp [--keep FRAMES]] [--seed S] [--width W] [--name NAME]
//     searches for the best play with the catch-to-catch search: many seeded
//     runs at once, one a thread, from --from's first --keep frames, or each
//     from the best play so far cut before the time-up (without --from, after
//     the block beam's rounds have found a first play). Every run's play is
//     re-run through the board's verifier; progress on standard error once a
//     second, a JSON summary on standard output, each better verified play
//     written to --out as it is found.
//   neroka-solve --blocks --seconds N [--block B] ...: the block beam's
//     rounds alone, the first of width 128, the next as wide as the time left
//     allows (or one round of --width W); --from keeps a play's path in the
//     beam (so no round ends below it) and its first --keep frames as the start.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/player_name.h"
#include "files/replay_file.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/bound.h"
#include "tools/solve/catch_search.h"
#include "tools/solve/search.h"
#include "tools/verify/replay_verify.h"

namespace {

constexpr const char* kUsage =
    "usage: neroka-solve --bound\n"
    "       neroka-solve --seconds N | --runs R [--threads T] [--out FILE.nrp]\n"
    "                    [--from FILE.nrp [--keep FRAMES]] [--seed S] [--width W] [--name NAME]\n"
    "                    [--targets K] [--noise X] [--timing F] [--delay D]\n"
    "       neroka-solve --blocks --seconds N [--threads T] [--out FILE.nrp]\n"
    "                    [--from FILE.nrp [--keep FRAMES]] [--seed S] [--width W] [--block B]\n"
    "                    [--name NAME]\n";

constexpr const char* kHelp =
    "The score no play can beat (--bound), or a search for the best play.\n"
    "\n"
    "  --bound           print the bound as JSON, with how it was reached\n"
    "  --seconds N       search for N seconds: seeded catch-search runs, one a thread\n"
    "  --runs R          or search for R runs\n"
    "  --threads T       search threads (default: one per core)\n"
    "  --out FILE.nrp    write each better verified play found as a replay\n"
    "  --from FILE.nrp   start from this play\n"
    "  --keep FRAMES     with --from, its first FRAMES frames are the start\n"
    "  --seed S          the first run's random seed\n"
    "  --width W         plays kept from each frame (catch search) or one round's width\n"
    "  --targets K       shards a play's children go for, soonest first\n"
    "  --noise X         the largest noise on a play's value, in catches\n"
    "  --timing F        in the last F frames a catch is also tried later\n"
    "  --delay D         ... at most D frames after the next launch\n"
    "  --blocks          the block beam alone\n"
    "  --block B         with --blocks, frames per step of the search\n"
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
      "\"lostByApproach\":%d,\"lostByRoute\":%d,\"route\":{",
      b.value, b.launches, b.afterTimeUp, b.catchFrames, table.firstCatchFrame,
      table.lastCatchFrame, b.endFrames, b.lostAtEnd, b.lostByApproach, b.route.lost);
  constexpr const char* kNames[] = {"top", "bottom", "left", "right"};
  for (size_t e = 0; e < kEdges.size(); ++e) {
    std::printf("%s\"%s\":{\"lastNear\":%d,\"servedUntil\":%d,\"lost\":%d}", e > 0 ? "," : "",
                kNames[e], b.route.lastNear[e], b.route.servedUntil[e], b.route.lostFrom[e]);
  }
  std::printf("}}\n");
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

// Unless --width says otherwise, a first run of width kProbeWidth measures
// what a unit of width costs on this machine now; a run from the play's start
// is then given about kWholeShare of the budget (or of kRunsBudget for --runs
// alone), a run of a play's end kEndShare, within [kProbeWidth, kMostWidth].
constexpr int32_t kProbeWidth = 16, kMostWidth = 4000;
constexpr double kProbeSeconds = 10;  // less left than this: no probe
constexpr double kWholeShare = 0.35, kEndShare = 0.1, kRunsBudget = 600;
// Without --from, the block beam's rounds take this share of the budget, or
// all of a budget shorter than kShortBudget (its end runs would be too narrow
// to add to it).
constexpr double kBlockShare = 0.7, kShortBudget = 300;
// Where runs cut the best play, in frames before the time-up.
constexpr std::array<int32_t, 5> kCuts{300, 450, 200, 600, 120};

// Writes a play whole or not at all (a long search writes each better play
// as it finds it, and may be stopped at any time).
bool writePlay(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream f(part, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f.flush()) return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

struct Args {
  double seconds = -1;
  int32_t threads = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
  uint64_t seed = 1;
  int32_t width = 0;  // 0: chosen from the budget
  int32_t block = 4;
  int32_t keep = 0;
  int64_t runs = 0;  // 0: as many as the budget allows
  bool blocks = false;
  solve::CatchOptions catches;
  std::string out, from, name = "きろく";
};

// The search's summary, printed as JSON when it ends.
struct Outcome {
  Verified best;
  int64_t framesSearched = 0;
  int64_t runs = 0;  // rounds of the block beam, or runs of the catch search
  int32_t width = 0;
  uint64_t seed = 0;
};

// Rounds of the block beam: a first round of width 128 measures what a unit
// of width costs on this machine now; the next round is as wide as the rest
// of the budget allows (a round's time grows with its width), and so on
// while time is left. Each round depends only on its width, the seed and the
// start, all in the summary, so `--blocks --width W --seed S` gives its play
// again.
void searchBlocks(const Args& args, const std::vector<uint8_t>& guide, Outcome& o) {
  const auto started = std::chrono::steady_clock::now();
  solve::SearchOptions options;
  options.threads = args.threads;
  options.seed = args.seed;
  options.block = args.block;
  if (!guide.empty()) {
    options.guide = guide;
    options.prefix.assign(
        guide.begin(), guide.begin() + std::ptrdiff_t(std::min(guide.size(), size_t(args.keep))));
  }
  const std::string scratch = (args.out.empty() ? std::string("neroka-solve") : args.out) + ".tmp";
  double lastRound = 0;
  auto lastPrint = std::chrono::steady_clock::now();
  constexpr int32_t kFirstWidth = 128, kMaxWidth = 65536;
  for (int32_t width = args.width > 0 ? args.width : kFirstWidth;;) {
    if (o.runs > 0) {
      if (args.width > 0) break;
      const double left = args.seconds - secondsSince(started);
      const double perWidth = lastRound / double(width);
      const int32_t fits = int32_t(std::min(0.9 * left / perWidth, double(kMaxWidth)));
      if (fits < 2 * width) break;
      width = fits / 32 * 32;
    }
    options.width = width;
    const auto roundStart = std::chrono::steady_clock::now();
    const int64_t framesBefore = o.framesSearched;
    bool cut = false;
    const solve::SearchResult r = solve::searchBest(options, [&](const solve::SearchProgress& p) {
      const double now = secondsSince(started);
      if (secondsSince(lastPrint) >= 1.0) {
        lastPrint = std::chrono::steady_clock::now();
        const double rate = double(framesBefore + p.framesSearched) / std::max(now, 1e-9);
        std::fprintf(stderr,
                     "%6.0f s  best %d (verified)  round %lld width %d: frame %d, beam best %d  "
                     "%.0f frames searched/s\n",
                     now, o.best.report.score, static_cast<long long>(o.runs + 1), width, p.frame,
                     p.bestScore, rate);
      }
      // Far past the budget (a slow machine): the round is dropped.
      if (args.width == 0 && o.runs > 0 && now > 1.5 * args.seconds) cut = true;
      return !cut;
    });
    o.framesSearched += r.framesSearched;
    lastRound = secondsSince(roundStart);
    if (cut) break;
    ++o.runs;
    const Verified v = recordAndVerify(r.inputs, args.name, scratch);
    std::fprintf(stderr, "round %lld width %d: %d searched, %d verified (%s) in %.1f s\n",
                 static_cast<long long>(o.runs), width, r.score, v.report.score,
                 replay::verdictName(v.report.verdict), lastRound);
    if (v.report.verdict == replay::Verdict::kOk &&
        (o.best.bytes.empty() || v.report.score > o.best.report.score)) {
      o.best = v;
      o.width = width;
      o.seed = args.seed;
    }
    if (width >= kMaxWidth) break;
  }
}

// How a kept play was found: its first search and every run that bettered
// it from the play before (each `--from THAT --keep K --seed S --width W
// --runs 1`; a first round of the block beam is `--blocks --width W --seed S`).
struct Step {
  uint64_t seed;
  int32_t keep, width;
  bool blocks = false;
};

// One run of the catch search: where it starts, with what seed and width,
// and the play it found.
struct Run {
  std::shared_ptr<const solve::CatchStart> start;
  solve::CatchOptions options;
  int32_t keep = 0;        // frames of the play it started from
  std::vector<Step> from;  // how that play was found
  solve::SearchResult result;
  bool done = false;
};

// The catch search's runs, many at once, one a thread (or a single run on
// all of them with --runs 1), each depending only on its start, seed and
// width. With a start (`start`: --from's first --keep frames, or the play's
// own start) every run starts there; without, each run searches again the
// end of the best play so far (o.best), cut a few hundred frames before the
// time-up, where the catches are lost. Runs still going when the budget is
// spent are dropped; every run's play is verified here, on the thread that
// owns the program's play (as the starts are worked out), and the best kept
// with the runs that led to it.
void searchDraws(const Args& args, double seconds, const std::vector<uint8_t>* start, Outcome& o,
                 std::vector<Step>& lineage) {
  const auto started = std::chrono::steady_clock::now();
  const std::string scratch = (args.out.empty() ? std::string("neroka-solve") : args.out) + ".tmp";
  const int32_t perRun = args.runs == 1 ? args.threads : 1;
  const int32_t workers = std::max(1, args.threads / perRun);

  const auto startAt = [](const std::vector<uint8_t>& play, int32_t keep) {
    const std::vector<uint8_t> prefix(play.begin(),
                                      play.begin() + std::min<std::ptrdiff_t>(keep, play.size()));
    return std::make_shared<const solve::CatchStart>(solve::catchStart(prefix));
  };
  // The fixed start, or the best play's starts by frames kept (worked out
  // again for each better play).
  std::shared_ptr<const solve::CatchStart> fixed;
  std::map<int32_t, std::shared_ptr<const solve::CatchStart>> cut;
  std::vector<uint8_t> bestInputs;
  int32_t timeUp = 0;  // the play's frame the time is up in: cuts count back from it
  if (start != nullptr) {
    fixed = startAt(*start, args.keep);
  } else {
    bestInputs = inputsOf(o.best.bytes);
    const std::shared_ptr<const solve::CatchStart> whole = startAt({}, 0);
    timeUp = int32_t(whole->inputs.size()) + whole->rules.lastFrame;
  }
  const auto cutAt = [&](int64_t n) { return timeUp - kCuts[size_t(n) % kCuts.size()]; };
  const auto startOf = [&](int32_t keep) {
    std::shared_ptr<const solve::CatchStart>& s = cut[keep];
    if (!s) s = startAt(bestInputs, keep);
    return s;
  };

  std::mutex lock;
  std::deque<std::unique_ptr<Run>> ready, finished;
  int64_t begun = 0;
  const auto newRun = [&](int32_t width, int32_t threads) {
    auto r = std::make_unique<Run>();
    r->options = args.catches;
    r->options.threads = threads;
    r->options.width = width;
    r->options.seed = args.seed + uint64_t(begun);
    if (fixed) {
      r->keep = args.keep;
      r->start = fixed;
    } else {
      r->keep = cutAt(begun);
      r->start = startOf(r->keep);
      r->from = lineage;
      // The best play's own end is kept in the run beside its own plays.
      const size_t from = std::min(r->start->inputs.size(), bestInputs.size());
      r->options.guide.assign(bestInputs.begin() + std::ptrdiff_t(from), bestInputs.end());
    }
    ++begun;
    return r;
  };
  int32_t width = args.width;
  if (width == 0 && seconds >= 0 && seconds < kProbeSeconds) width = kProbeWidth;
  if (width == 0) {
    // A probe (a run like any other, on one thread as those after it)
    // measures what a unit of width costs on this machine now.
    std::unique_ptr<Run> r = newRun(kProbeWidth, 1);
    const auto probeStart = std::chrono::steady_clock::now();
    r->result = solve::searchCatches(*r->start, r->options,
                                     [](const solve::SearchProgress&) { return true; });
    r->done = true;
    const double perWidth = secondsSince(probeStart) / kProbeWidth;
    const double share = fixed && args.keep == 0 ? kWholeShare : kEndShare;
    const double budget = seconds >= 0 ? seconds : kRunsBudget;
    width =
        std::clamp(int32_t(share * budget / std::max(perWidth, 1e-6)) / kProbeWidth * kProbeWidth,
                   kProbeWidth, kMostWidth);
    std::fprintf(stderr, "width %d (%.3f s a unit of width)\n", width, perWidth);
    finished.push_back(std::move(r));
  }

  std::atomic<bool> stop{false};
  std::atomic<int32_t> running{0};
  std::vector<std::thread> pool;
  for (int32_t w = 0; w < workers; ++w) {
    pool.emplace_back([&] {
      while (!stop) {
        std::unique_ptr<Run> r;
        {
          std::lock_guard<std::mutex> hold(lock);
          if (!ready.empty()) {
            r = std::move(ready.front());
            ready.pop_front();
            ++running;
          }
        }
        if (!r) {
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          continue;
        }
        r->result = solve::searchCatches(*r->start, r->options,
                                         [&](const solve::SearchProgress&) { return !stop; });
        r->done = !stop;
        std::lock_guard<std::mutex> hold(lock);
        finished.push_back(std::move(r));
        --running;
      }
    });
  }

  auto lastPrint = std::chrono::steady_clock::now();
  for (;;) {
    // Verify what has finished, in the order it finished.
    std::deque<std::unique_ptr<Run>> fresh;
    size_t waiting = 0;
    {
      std::lock_guard<std::mutex> hold(lock);
      fresh.swap(finished);
      waiting = ready.size();
    }
    for (const std::unique_ptr<Run>& r : fresh) {
      o.framesSearched += r->result.framesSearched;
      if (!r->done) continue;
      ++o.runs;
      const Verified v = recordAndVerify(r->result.inputs, args.name, scratch);
      std::fprintf(stderr,
                   "%6.0f s  run %lld, seed %llu, from frame %d: %d searched, %d verified (%s)\n",
                   secondsSince(started), static_cast<long long>(o.runs),
                   static_cast<unsigned long long>(r->options.seed), r->keep, r->result.score,
                   v.report.score, replay::verdictName(v.report.verdict));
      if (v.report.verdict != replay::Verdict::kOk) continue;
      if (o.best.bytes.empty() || v.report.score > o.best.report.score) {
        o.best = v;
        o.width = r->options.width;
        o.seed = r->options.seed;
        lineage = r->from;
        lineage.push_back(Step{r->options.seed, r->keep, r->options.width});
        if (!fixed) {
          bestInputs = r->result.inputs;
          cut.clear();
        }
        if (!args.out.empty()) writePlay(args.out, v.bytes);
      }
    }
    const double now = secondsSince(started);
    if (seconds >= 0 && now > seconds) stop = true;
    const bool allBegun = args.runs > 0 && begun >= args.runs;
    if (stop || (allBegun && running == 0 && waiting == 0 && fresh.empty())) {
      std::lock_guard<std::mutex> hold(lock);
      if (stop || finished.empty()) break;
    }
    // Keep every thread busy.
    while (!stop && !allBegun && int32_t(waiting) + running < workers) {
      std::unique_ptr<Run> r = newRun(width, perRun);
      std::lock_guard<std::mutex> hold(lock);
      ready.push_back(std::move(r));
      ++waiting;
    }
    if (secondsSince(lastPrint) >= 1.0) {
      lastPrint = std::chrono::steady_clock::now();
      std::fprintf(stderr, "%6.0f s  best %d (verified)  %lld runs done, %d running\n", now,
                   o.best.report.score, static_cast<long long>(o.runs), int32_t(running));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  for (std::thread& th : pool) th.join();
  for (const std::unique_ptr<Run>& r : finished) o.framesSearched += r->result.framesSearched;
}

int search(const std::vector<std::string>& args) {
  Args a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& key = args[i];
    if (key == "--blocks") {
      a.blocks = true;
      continue;
    }
    if (i + 1 == args.size()) return usage();
    const std::string& v = args[++i];
    bool ok = true;
    if (key == "--seconds") {
      ok = number(v, a.seconds) && a.seconds >= 0;
    } else if (key == "--threads") {
      ok = number(v, a.threads) && a.threads >= 1 && a.threads <= 64;
    } else if (key == "--seed") {
      ok = number(v, a.seed);
    } else if (key == "--width") {
      ok = number(v, a.width) && a.width >= 1 && a.width <= 65536;
    } else if (key == "--block") {
      ok = number(v, a.block) && a.block >= 1 && a.block <= 60;
    } else if (key == "--keep") {
      ok = number(v, a.keep) && a.keep >= 0;
    } else if (key == "--runs") {
      ok = number(v, a.runs) && a.runs >= 1;
    } else if (key == "--targets") {
      ok = number(v, a.catches.targets) && a.catches.targets >= 1 && a.catches.targets <= 16;
    } else if (key == "--noise") {
      ok = number(v, a.catches.noise) && a.catches.noise >= 0;
    } else if (key == "--timing") {
      ok = number(v, a.catches.timingFrames) && a.catches.timingFrames >= 0;
    } else if (key == "--delay") {
      ok = number(v, a.catches.delayFrames) && a.catches.delayFrames >= 0;
    } else if (key == "--out") {
      a.out = v;
    } else if (key == "--from") {
      a.from = v;
    } else if (key == "--name") {
      ok = names::validName(v);
      if (ok) a.name = v;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "neroka-solve: bad %s %s\n", key.c_str(), v.c_str());
      return usage();
    }
  }
  if (a.seconds < 0 && (a.blocks || a.runs == 0)) return usage();

  const auto started = std::chrono::steady_clock::now();
  Outcome o;
  std::vector<Step> lineage;
  std::vector<uint8_t> guide;
  if (!a.from.empty()) {
    const std::vector<uint8_t> bytes = readAll(a.from);
    o.best.report = replay::verifyReplay(bytes);
    if (o.best.report.verdict != replay::Verdict::kOk) {
      std::fprintf(stderr, "neroka-solve: %s does not verify (%s)\n", a.from.c_str(),
                   replay::verdictName(o.best.report.verdict));
      return 1;
    }
    o.best.bytes = bytes;
    guide = inputsOf(bytes);
    std::fprintf(stderr, "from %s: %d (verified)\n", a.from.c_str(), o.best.report.score);
  }
  // The searches that ran: the block beam, the catch search or both.
  const char* searched = "catches";
  if (a.blocks) {
    searched = "blocks";
    searchBlocks(a, guide, o);
  } else if (a.keep > 0 || (a.from.empty() && a.seconds < 0)) {
    // From a fixed start: --from's first --keep frames, or the play's own.
    searchDraws(a, a.seconds, &guide, o, lineage);
  } else {
    const bool blocksFirst = a.from.empty();
    const bool blocksOnly = blocksFirst && a.seconds < kShortBudget;
    if (blocksFirst) {
      // A first play from the block beam, whose wide rounds start a play
      // better than runs of the catch search of the same cost.
      Args first = a;
      first.seconds = blocksOnly ? a.seconds : kBlockShare * a.seconds;
      first.width = 0;
      searchBlocks(first, {}, o);
      if (o.best.bytes.empty()) return 1;
      lineage.push_back(Step{o.seed, 0, o.width, true});
      if (!a.out.empty()) writePlay(a.out, o.best.bytes);
    }
    searched = blocksOnly ? "blocks" : blocksFirst ? "blocks, then catches" : "catches";
    if (!blocksOnly) {
      searchDraws(a, a.seconds < 0 ? -1 : std::max(0.0, a.seconds - secondsSince(started)), nullptr,
                  o, lineage);
    }
  }

  if (!a.out.empty() && !o.best.bytes.empty() && !writePlay(a.out, o.best.bytes)) {
    std::fprintf(stderr, "neroka-solve: cannot write %s\n", a.out.c_str());
    return 1;
  }
  std::printf(
      "{\"score\":%d,\"verdict\":\"%s\",\"frames\":%lld,\"framesSearched\":%lld,\"seconds\":%.1f,"
      "\"search\":\"%s\",\"runs\":%lld,\"width\":%d,\"threads\":%d,\"seed\":%llu",
      o.best.report.score, replay::verdictName(o.best.report.verdict),
      static_cast<long long>(o.best.report.frames), static_cast<long long>(o.framesSearched),
      secondsSince(started), searched, static_cast<long long>(o.runs), o.width, a.threads,
      static_cast<unsigned long long>(o.seed));
  if (!a.blocks) {
    std::printf(",\"lineage\":[");
    for (size_t i = 0; i < lineage.size(); ++i) {
      std::printf("%s{\"search\":\"%s\",\"seed\":%llu,\"keep\":%d,\"width\":%d}", i > 0 ? "," : "",
                  lineage[i].blocks ? "blocks" : "catches",
                  static_cast<unsigned long long>(lineage[i].seed), lineage[i].keep,
                  lineage[i].width);
    }
    std::printf("]");
  }
  std::printf("}\n");
  return o.best.report.verdict == replay::Verdict::kOk ? 0 : 1;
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
