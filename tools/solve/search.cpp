// The beam search over blocks of frames: each kept play a lean play, every
// child stepped from a copy of its parent on its thread's own scratch play,
// the best kept by score and a greedy tour through the bullets in flight.
#include "tools/solve/search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <thread>
#include <unordered_set>

#include "app/play_session.h"
#include "game/play_recorder.h"
#include "game/player.h"
#include "game/waves.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "scenes/play.h"
#include "tools/sim/sim_runner.h"
#include "tools/solve/lean_play.h"

namespace solve {
namespace {

// The choices held for a block: still, or one of eight directions at the
// fast speed (button 1 held).
constexpr uint8_t kFast = kBitButton1;
constexpr std::array<uint8_t, 9> kActions{
    0,
    kBitUp | kFast,
    kBitUp | kBitRight | kFast,
    kBitRight | kFast,
    kBitRight | kBitDown | kFast,
    kBitDown | kFast,
    kBitDown | kBitLeft | kFast,
    kBitLeft | kFast,
    kBitLeft | kBitUp | kFast,
};

// A kept play: a lean play and the search node that reached it.
struct Kept {
  LeanPlay* play = nullptr;
  int32_t node = -1;
  bool guide = false;  // on the guide play's own path
};

// Steps a lean play through a block, frame i of it with inputAt(i), up to
// the time-up; returns the frames stepped.
template <typename InputAt>
int32_t stepFrames(const LeanRules& rules, LeanPlay& p, int32_t block, InputAt inputAt) {
  int32_t n = 0;
  while (n < block && !p.ended) {
    stepLean(rules, p, inputAt(n));
    ++n;
  }
  return n;
}

// A block holding `input` throughout.
int32_t stepBlock(const LeanRules& rules, LeanPlay& p, uint8_t input, int32_t block) {
  return stepFrames(rules, p, block, [input](int32_t) { return input; });
}

// A block of the guide's inputs from frame `at` (nothing held past its end).
int32_t stepGuide(const LeanRules& rules, LeanPlay& p, const std::vector<uint8_t>& guide, size_t at,
                  int32_t block) {
  return stepFrames(rules, p, block, [&](int32_t i) {
    return at + size_t(i) < guide.size() ? guide[at + size_t(i)] : uint8_t(0);
  });
}

// ---- the look-ahead --------------------------------------------------------

constexpr double kReach = kPlayerRadius + kBulletRadius;
constexpr double kTopSpeed = 7.5;  // fast, straight or diagonal
constexpr int32_t kHorizon = 250;  // frames the tour looks ahead
constexpr int kTourCatches = 48;
constexpr double kFieldLow = -50, kFieldHighX = 410, kFieldHighY = 450;

struct Flying {
  double x, y, vx, vy;
};

// Frames until a player at (px, py) moving at top speed can touch the bullet
// (seen `t` frames from now), or a negative number when it never can.
double interceptFrames(double px, double py, const Flying& b, double t) {
  const double dx = b.x + b.vx * t - px, dy = b.y + b.vy * t - py;
  const double c = dx * dx + dy * dy - kReach * kReach;
  if (c <= 0) return 0;
  const double a = b.vx * b.vx + b.vy * b.vy - kTopSpeed * kTopSpeed;
  const double bq = 2 * (dx * b.vx + dy * b.vy) - 2 * kReach * kTopSpeed;
  const double disc = bq * bq - 4 * a * c;
  return (-bq - std::sqrt(disc)) / (2 * a);
}

// The last frames of a play, where the shards pile up faster than they can
// be caught: there the tour is tried from each of the few shards reached
// soonest, not only from the first, and the best route is the value.
constexpr int32_t kEndFrames = 250;
constexpr int kFirstPicks = 3;

struct Pick {
  int index;      // into the bullets
  double frames;  // from the tour's time until the catch
};

// Up to picks.size() bullets the player at (px, py) can reach soonest at time
// t, within the horizon, soonest first (the first in slot order among
// equals); returns how many.
int soonest(std::span<const Flying> bullets, double px, double py, double t, double horizon,
            std::span<Pick> picks) {
  const int wanted = int(picks.size());
  int found = 0;
  double bestK = horizon - t + 1;  // the latest catch still worth a place
  for (int i = 0; i < int(bullets.size()); ++i) {
    // Most bullets are out of reach within that time: a test of the
    // distance then spares working out when they could be caught.
    const Flying& f = bullets[size_t(i)];
    const double late = t + bestK - 1;
    const double ex = f.x + f.vx * late - px, ey = f.y + f.vy * late - py;
    const double reach = kReach + kTopSpeed * (bestK - 1);
    if (ex * ex + ey * ey > reach * reach) continue;
    const double k = std::ceil(interceptFrames(px, py, f, t));
    if (k < 0 || k >= bestK) continue;
    const double bx = f.x + f.vx * (t + k), by = f.y + f.vy * (t + k);
    if (bx < kFieldLow || bx > kFieldHighX || by < kFieldLow || by > kFieldHighY) continue;
    int at = found < wanted ? found++ : wanted - 1;
    picks[size_t(at)] = Pick{i, k};
    for (; at > 0 && picks[size_t(at - 1)].frames > k; --at)
      std::swap(picks[size_t(at - 1)], picks[size_t(at)]);
    if (found == wanted) bestK = picks[size_t(wanted - 1)].frames;
  }
  return found;
}

// A greedy route through the bullets, which it takes out as it catches them:
// `first` caught first, then always the one reached soonest, one catch a
// frame, within the horizon. Returns the catches, each counted a little less
// the later it comes.
double greedyTour(std::span<Flying> bullets, double px, double py, double horizon, Pick first) {
  int n = int(bullets.size());
  double t = 0, value = 0;
  Pick next = first;
  for (int c = 0; c < kTourCatches; ++c) {
    if (c > 0) {
      std::array<Pick, 1> pick;
      if (soonest(bullets.first(size_t(n)), px, py, t, horizon, pick) == 0) break;
      next = pick[0];
    }
    const Flying b = bullets[size_t(next.index)];
    bullets[size_t(next.index)] = bullets[size_t(--n)];
    t += std::max(next.frames, 1.0);
    // Stop at the edge of the catch, on the line towards the bullet.
    const double bx = b.x + b.vx * t, by = b.y + b.vy * t;
    const double dx = bx - px, dy = by - py, d = std::sqrt(dx * dx + dy * dy);
    if (d > kReach) {
      px += dx * (d - kReach) / d;
      py += dy * (d - kReach) / d;
    }
    px = std::clamp(px, kPlayerMinX, kPlayerMaxX);
    py = std::clamp(py, kPlayerMinY, kPlayerMaxY);
    value += 1.0 - 0.5 * t / kHorizon;
  }
  return value;
}

// The tour's value of a play: from the shard reached soonest, or near the
// end the best of the routes from the few reached soonest.
double tourValue(const LeanPlay& p, int32_t framesLeft) {
  std::array<Flying, kMaxShots> bullets;
  const std::span<Flying> inFlight(bullets.data(), size_t(p.count));
  const auto load = [&] {
    for (size_t i = 0; i < inFlight.size(); ++i) {
      const Shot& b = p.shots[i];
      inFlight[i] = Flying{b.x, b.y, b.vx, b.vy};
    }
  };
  load();
  const double horizon = std::min<double>(kHorizon, framesLeft);
  std::array<Pick, kFirstPicks> picks;
  const int tries = framesLeft <= kEndFrames ? kFirstPicks : 1;
  const int found = soonest(inFlight, p.px, p.py, 0, horizon, {picks.data(), size_t(tries)});
  double best = 0;
  for (int i = 0; i < found; ++i) {
    if (i > 0) load();  // the tour before took its catches out
    best = std::max(best, greedyTour(inFlight, p.px, p.py, horizon, picks[size_t(i)]));
  }
  return best;
}

// ---- the beam --------------------------------------------------------------

// A kept play's last block: one of kActions held, or the guide's inputs
// from its frame `at`.
constexpr uint8_t kGuideAction = 255;

struct Node {
  int32_t parent;
  uint8_t action;
  int32_t at;
};

struct Child {
  double value;
  uint64_t tie;
  int32_t parent;
  int32_t action;
  int32_t score;
  int32_t cellX, cellY;
};

uint64_t mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Runs work(thread, from, to) over [0, n) in contiguous shares, one a
// thread. What is computed for an index does not depend on its share, so
// the result is the same on any number of threads.
template <typename Work>
void shareOut(int32_t n, int32_t threads, const Work& work) {
  threads = std::min(threads, n);
  if (threads <= 1) {
    work(0, 0, n);
    return;
  }
  std::vector<std::thread> pool;
  for (int32_t t = 1; t < threads; ++t) {
    const int32_t from = int32_t(int64_t(n) * t / threads);
    const int32_t to = int32_t(int64_t(n) * (t + 1) / threads);
    pool.emplace_back([&work, t, from, to] { work(t, from, to); });
  }
  work(0, 0, int32_t(int64_t(n) / threads));
  for (std::thread& th : pool) th.join();
}

}  // namespace

SearchResult searchBest(const SearchOptions& options,
                        const std::function<bool(const SearchProgress&)>& onBlock) {
  const int32_t width = std::max(1, options.width);
  const int32_t block = std::max(1, options.block);
  const int32_t threads = std::max(1, options.threads);
  const int32_t actions = int32_t(kActions.size());

  // The start, in the program's play: as the title's start entry leaves it,
  // through the prefix, then on to the player's entry.
  sim::beginPlay(sim::SimOptions{});
  stopRecording();
  std::vector<uint8_t> start;
  const auto timeIsUp = [] { return playerStep() == PlayerStep::kEnded; };
  for (size_t i = 0; i < options.prefix.size() && !playEnded() && !timeIsUp(); ++i) {
    stepPlay(options.prefix[i]);
    start.push_back(options.prefix[i]);
  }
  // Until the player can move; a guide's own inputs, so that its path stays its own.
  const std::vector<uint8_t>& guide = options.guide;
  while (!(objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl) &&
         !playEnded()) {
    const uint8_t in = start.size() < guide.size() ? guide[start.size()] : 0;
    stepPlay(in);
    start.push_back(in);
  }
  const bool guided =
      !guide.empty() &&
      std::equal(start.begin(), start.end(), guide.begin(),
                 guide.begin() + std::ptrdiff_t(std::min(start.size(), guide.size())));

  // From here on the search steps lean plays: what every play shares is
  // worked out once.
  const LeanRules rules = leanRules(programPlay());
  // Every kept play has a place of its own, one allocation for all of them.
  std::unique_ptr<LeanPlay[]> plays(new LeanPlay[size_t(2 * width + threads)]);
  std::vector<Kept> beam(1), next, spare;
  beam[0].play = &plays[0];
  *beam[0].play = leanPlay(programPlay());
  beam[0].guide = guided;
  std::vector<LeanPlay*> scratch(static_cast<size_t>(threads));
  for (int32_t t = 0; t < threads; ++t) scratch[size_t(t)] = &plays[size_t(2 * width + t)];
  for (int32_t i = 1; i < 2 * width; ++i) {
    Kept k;
    k.play = &plays[size_t(i)];
    spare.push_back(k);
  }
  std::vector<Node> nodes;
  std::vector<Child> children;
  std::vector<int64_t> stepped(static_cast<size_t>(threads));
  int32_t frame = int32_t(start.size());
  SearchProgress progress;

  bool ended = beam[0].play->ended;
  while (!ended) {
    const int32_t parents = int32_t(beam.size());
    children.assign(size_t(parents * actions), Child{});
    // The guide's own next block, stepped apart: it is kept whatever its value.
    int32_t guideParent = -1;
    for (int32_t i = 0; i < parents; ++i) {
      if (beam[size_t(i)].guide) guideParent = i;
    }
    const size_t guideAt = size_t(frame);
    std::fill(stepped.begin(), stepped.end(), 0);
    shareOut(parents, threads, [&](int32_t t, int32_t from, int32_t to) {
      LeanPlay& s = *scratch[size_t(t)];
      for (int32_t i = from; i < to; ++i) {
        for (int32_t a = 0; a < actions; ++a) {
          copyLean(s, *beam[size_t(i)].play);
          stepped[size_t(t)] += stepBlock(rules, s, kActions[size_t(a)], block);
          Child& c = children[size_t(i * actions + a)];
          c.score = s.hits;
          c.value = s.hits + tourValue(s, rules.lastFrame - s.frame);
          c.parent = i;
          c.action = a;
          c.cellX = int32_t(s.px / 3.0);
          c.cellY = int32_t(s.py / 3.0);
          c.tie = mix(options.seed ^ mix(uint64_t(i) * 16 + uint64_t(a)));
        }
      }
    });
    for (int64_t n : stepped) progress.framesSearched += n;

    // The best children, one for each score and place (3 px cells).
    std::sort(children.begin(), children.end(), [](const Child& x, const Child& y) {
      if (x.value != y.value) return x.value > y.value;
      return x.tie < y.tie;
    });
    std::unordered_set<uint64_t> seen;
    std::vector<const Child*> chosen;
    Child guideChild{0, 0, guideParent, kGuideAction, 0, -1, -1};
    if (guideParent >= 0) chosen.push_back(&guideChild);
    for (const Child& c : children) {
      const uint64_t key = (uint64_t(uint32_t(c.score)) << 40) ^
                           (uint64_t(uint32_t(c.cellX)) << 20) ^ uint64_t(uint32_t(c.cellY));
      if (!seen.insert(key).second) continue;
      chosen.push_back(&c);
      if (int32_t(chosen.size()) == width) break;
    }

    // The chosen children stepped again, each into a play of its own.
    next.assign(chosen.size(), Kept{});
    for (size_t j = 0; j < chosen.size(); ++j) {
      next[j] = spare.back();
      spare.pop_back();
    }
    shareOut(int32_t(chosen.size()), threads, [&](int32_t, int32_t from, int32_t to) {
      for (int32_t j = from; j < to; ++j) {
        const Child& c = *chosen[size_t(j)];
        Kept& k = next[size_t(j)];
        copyLean(*k.play, *beam[size_t(c.parent)].play);
        k.guide = c.action == kGuideAction;
        if (k.guide) {
          stepGuide(rules, *k.play, guide, guideAt, block);
        } else {
          stepBlock(rules, *k.play, kActions[size_t(c.action)], block);
        }
      }
    });
    for (size_t j = 0; j < chosen.size(); ++j) {
      const Child& c = *chosen[j];
      nodes.push_back(Node{beam[size_t(c.parent)].node, uint8_t(c.action), int32_t(guideAt)});
      next[j].node = int32_t(nodes.size() - 1);
      ended = ended || next[j].play->ended;
    }
    for (const Kept& k : beam) spare.push_back(k);
    beam.swap(next);
    frame += block;
    progress.frame = frame;
    progress.bestScore = 0;
    for (const Kept& k : beam) progress.bestScore = std::max(progress.bestScore, k.play->hits);
    if (!onBlock(progress)) break;
  }

  // The best kept play (the first of the best, in beam order) and its inputs.
  const Kept* best = &beam[0];
  for (const Kept& k : beam) {
    if (k.play->hits > best->play->hits) best = &k;
  }
  std::vector<uint8_t> tail;
  for (int32_t n = best->node; n >= 0; n = nodes[size_t(n)].parent) {
    const Node& node = nodes[size_t(n)];
    for (int32_t f = block - 1; f >= 0; --f) {
      const size_t at = size_t(node.at + f);
      tail.push_back(node.action != kGuideAction ? kActions[node.action]
                     : at < guide.size()         ? guide[at]
                                                 : uint8_t(0));
    }
  }
  SearchResult result;
  result.inputs = start;
  result.inputs.insert(result.inputs.end(), tail.rbegin(), tail.rend());
  result.score = best->play->hits;
  result.framesSearched = progress.framesSearched;
  return result;
}

}  // namespace solve
