// The catch-to-catch search: macro steps "go catch shard k" on lean plays,
// plays bucketed by the frame of their last catch, one kept for each count
// of catches and 2-pixel cell, ranked by catches, the tour and seeded noise.
#include "tools/solve/catch_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <unordered_set>

#include "game/player.h"
#include "input/buttons.h"
#include "objects/geometry.h"
#include "scenes/play.h"
#include "tools/solve/lean_play.h"
#include "tools/solve/shared.h"
#include "tools/solve/tour.h"

namespace solve {
namespace {

constexpr uint8_t kFast = kBitButton1;
// Every input that moves the spirit differently: the eight directions fast,
// then slow, then still (the order breaks ties).
constexpr std::array<uint8_t, 17> kInputs{
    kBitUp | kFast,
    kBitUp | kBitRight | kFast,
    kBitRight | kFast,
    kBitRight | kBitDown | kFast,
    kBitDown | kFast,
    kBitDown | kBitLeft | kFast,
    kBitLeft | kFast,
    kBitLeft | kBitUp | kFast,
    kBitUp,
    kBitUp | kBitRight,
    kBitRight,
    kBitRight | kBitDown,
    kBitDown,
    kBitDown | kBitLeft,
    kBitLeft,
    kBitLeft | kBitUp,
    0,
};

// A go-for-a-shard step gives up after this many frames (not counting the
// invincible frames at the start of a play).
constexpr int32_t kMacroFrames = 60;
// The middle of the spirit's range, where a play with nothing in reach waits.
constexpr double kMiddleX = (kPlayerMinX + kPlayerMaxX) / 2,
                 kMiddleY = (kPlayerMinY + kPlayerMaxY) / 2;
constexpr double kCell = 2.0;

[[noreturn]] void unlike(const char* what) {
  std::fprintf(stderr, "neroka-solve: the catch search misjudged a frame: %s\n", what);
  std::abort();
}

// A lean play kept with only the shots in flight.
struct Stored {
  double px = 0, py = 0;
  int32_t frame = 0, invincible = 0, hits = 0, nextLaunch = 0;
  bool ended = false;
  std::vector<Shot> shots;
};

void pack(const LeanPlay& p, Stored& s) {
  s.px = p.px;
  s.py = p.py;
  s.frame = p.frame;
  s.invincible = p.invincible;
  s.hits = p.hits;
  s.nextLaunch = p.nextLaunch;
  s.ended = p.ended;
  s.shots.assign(p.shots.begin(), p.shots.begin() + p.count);
}

void unpack(const Stored& s, LeanPlay& p) {
  p.px = s.px;
  p.py = s.py;
  p.frame = s.frame;
  p.invincible = s.invincible;
  p.hits = s.hits;
  p.nextLaunch = s.nextLaunch;
  p.ended = s.ended;
  p.count = int32_t(s.shots.size());
  std::copy(s.shots.begin(), s.shots.end(), p.shots.begin());
}

// A child waiting in the bucket of its frame.
struct Pending {
  double value = 0;
  uint64_t tie = 0;
  int32_t parent = -1;  // the node of the kept play it came from
  int32_t cellX = 0, cellY = 0;
  std::vector<uint8_t> inputs;  // from the parent's frame
  Stored play;
};

// A kept play's path: its parent and the inputs from the parent's frame.
struct Node {
  int32_t parent;
  uint32_t at, length;  // into the search's inputs
};

// The shots the catch test of the next frame sees, in slot order: those in
// flight where they are, and the frame's launches in the lowest free slots,
// as stepLean places them.
int32_t nextTest(const LeanRules& rules, const LeanPlay& p, std::span<Shot> out) {
  int32_t n = p.count;
  std::copy(p.shots.begin(), p.shots.begin() + n, out.begin());
  for (int32_t l = p.nextLaunch;
       size_t(l) < rules.launchFrame.size() && rules.launchFrame[size_t(l)] == p.frame + 1; ++l) {
    if (n == kMaxShots) unlike("more bullets in flight than the search holds");
    const ShotStart& s = rules.starts[size_t(l)][size_t(p.hits - rules.firstCatches)];
    int32_t at = 0;
    while (at < n && out[size_t(at)].slot == at) ++at;
    std::copy_backward(out.begin() + at, out.begin() + n, out.begin() + n + 1);
    out[size_t(at)] = Shot{s.x, s.y, s.vx, s.vy, at};
    ++n;
  }
  return n;
}

bool hasSlot(const LeanPlay& p, int32_t slot) {
  for (int32_t i = 0; i < p.count; ++i) {
    if (p.shots[size_t(i)].slot == slot) return true;
  }
  return false;
}

// How soon a spirit at (x, y) after this frame's move can next touch the
// shot at `s` (where the next frame's test sees it, one flight on); inside
// the reach already, how deep (negative), so that a waiting spirit stays on it.
double chaseCost(double x, double y, const Shot& s) {
  const Flying f{s.x + s.vx, s.y + s.vy, s.vx, s.vy};
  const double k = interceptFrames(x, y, f, 0);
  if (k > 0) return k;
  const double dx = f.x - x, dy = f.y - y;
  return (std::sqrt(dx * dx + dy * dy) - kReach) / kTopSpeed;
}

// The frame of the next launch after frame `frame`, or none (max).
int32_t nextLaunchAfter(const LeanRules& rules, int32_t frame) {
  const auto it = std::upper_bound(rules.launchFrame.begin(), rules.launchFrame.end(), frame);
  return it == rules.launchFrame.end() ? std::numeric_limits<int32_t>::max() : *it;
}

// Steers `p` frame by frame for the shot in slot `target` until a catch
// (true), or gives up (false) when the target has left the field, the time
// is up or `limit` frames are reached. No catch is made before frame
// `catchFrom` while some input touches nothing.
bool goCatch(const LeanRules& rules, LeanPlay& p, int32_t target, int32_t catchFrom, int32_t limit,
             std::vector<uint8_t>& steps, int64_t& stepped) {
  std::array<Shot, kMaxShots> test;
  while (!p.ended && p.frame < limit) {
    const int32_t n = nextTest(rules, p, test);
    int32_t t = 0;
    while (t < n && test[size_t(t)].slot != target) ++t;
    if (t == n) unlike("the target is not in flight");
    const Shot& aim = test[size_t(t)];
    const bool canCatch = p.invincible <= 1;
    const bool mayCatch = canCatch && p.frame + 1 >= catchFrom;
    // Only shots this near can be touched after one step, whatever the input.
    std::array<int32_t, kMaxShots> nearby;
    int32_t near = 0;
    if (canCatch) {
      constexpr double kNear = kReach + kTopSpeed + 1;
      for (int32_t i = 0; i < n; ++i) {
        const Shot& s = test[size_t(i)];
        if (std::fabs(s.x - p.px) <= kNear && std::fabs(s.y - p.py) <= kNear) {
          nearby[size_t(near++)] = i;
        }
      }
    }
    // Of the inputs that catch the target now, the one that leaves the spirit
    // soonest at the next shard (the first in input order among equals);
    // else one that catches a shard in a lower slot; else the one that can
    // touch the target soonest (holding back: of those that catch nothing, if
    // any do).
    int32_t clean = -1, other = -1, chase = -1, chaseAny = -1;
    double cleanCost = 0;
    std::array<Flying, kMaxShots> others;
    int32_t otherCount = -1;  // the shots but the target, once a catch is in sight
    double chaseBest = std::numeric_limits<double>::infinity(), anyBest = chaseBest;
    // Far from the target only the fast directions can close in soonest.
    const double far = kReach + 3 * kTopSpeed;
    const bool closing = std::fabs(aim.x - p.px) > far || std::fabs(aim.y - p.py) > far;
    const int32_t inputs = closing && near == 0 ? 8 : int32_t(kInputs.size());
    for (int32_t a = 0; a < inputs; ++a) {
      const uint8_t in = kInputs[size_t(a)];
      double x = p.px, y = p.py;
      steerPlayer(x, y, in & kDirectionBits, (in & kBitButton1) != 0);
      // The first shot in slot order this input would catch (n: none).
      int32_t first = n;
      for (int32_t i = 0; i < near && first == n; ++i) {
        const Shot& s = test[size_t(nearby[size_t(i)])];
        if (circlesTouch(x, y, kPlayerRadius, s.x, s.y, kBulletRadius)) first = nearby[size_t(i)];
      }
      if (mayCatch && first == t) {
        if (otherCount < 0) {
          otherCount = 0;
          for (int32_t i = 0; i < n; ++i) {
            const Shot& s = test[size_t(i)];
            if (i != t) others[size_t(otherCount++)] = Flying{s.x + s.vx, s.y + s.vy, s.vx, s.vy};
          }
        }
        std::array<Pick, 1> pick;
        const bool next =
            soonest({others.data(), size_t(otherCount)}, x, y, 0, kMacroFrames, pick) > 0;
        const double nextCost = next ? pick[0].frames : kMacroFrames + 1;
        if (clean < 0 || nextCost < cleanCost) clean = a, cleanCost = nextCost;
        continue;
      }
      if (mayCatch && first < t && other < 0 &&
          circlesTouch(x, y, kPlayerRadius, aim.x, aim.y, kBulletRadius)) {
        other = a;
      }
      const double cost = chaseCost(x, y, aim);
      if (cost < anyBest) anyBest = cost, chaseAny = a;
      if ((mayCatch || first == n) && cost < chaseBest) chaseBest = cost, chase = a;
    }
    const int32_t chosen = clean >= 0 ? clean : other >= 0 ? other : chase >= 0 ? chase : chaseAny;
    const int32_t before = p.hits;
    stepLean(rules, p, kInputs[size_t(chosen)]);
    steps.push_back(kInputs[size_t(chosen)]);
    ++stepped;
    if (p.hits > before) return true;
    if (!hasSlot(p, target)) return false;
  }
  return false;
}

// Steers `p` to the middle of the field until the next launch, a catch or
// `limit`: a play with nothing in reach waits there.
bool waitForLaunch(const LeanRules& rules, LeanPlay& p, int32_t limit, std::vector<uint8_t>& inputs,
                   int64_t& stepped) {
  const int32_t launched = p.nextLaunch, before = p.hits;
  while (!p.ended && p.frame < limit) {
    const double dx = kMiddleX - p.px, dy = kMiddleY - p.py;
    uint8_t in = 0;
    if (std::fabs(dx) > kTopSpeed || std::fabs(dy) > kTopSpeed) {
      in = kFast;
      if (dx > kTopSpeed / 2) in |= kBitRight;
      if (dx < -kTopSpeed / 2) in |= kBitLeft;
      if (dy > kTopSpeed / 2) in |= kBitDown;
      if (dy < -kTopSpeed / 2) in |= kBitUp;
    }
    stepLean(rules, p, in);
    inputs.push_back(in);
    ++stepped;
    if (p.hits > before || p.nextLaunch > launched) return true;
  }
  return false;
}

// One bucket's kept plays, ranked: the best for each count of catches and
// cell, at most `width` of them, best first.
void keepBest(std::vector<Pending>& items, int32_t width) {
  std::vector<int32_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    const Pending& x = items[size_t(a)];
    const Pending& y = items[size_t(b)];
    if (x.value != y.value) return x.value > y.value;
    return x.tie < y.tie;
  });
  std::unordered_set<uint64_t> seen;
  std::vector<Pending> kept;
  for (const int32_t i : order) {
    Pending& c = items[size_t(i)];
    const uint64_t key = (uint64_t(uint32_t(c.play.hits)) << 40) ^
                         (uint64_t(uint32_t(c.cellX)) << 20) ^ uint64_t(uint32_t(c.cellY));
    if (!seen.insert(key).second) continue;
    kept.push_back(std::move(c));
    if (int32_t(kept.size()) == width) break;
  }
  items.swap(kept);
}

// A uniform number in [-1, 1) from a hash.
double unit(uint64_t h) { return double(h >> 11) * 0x1p-52 - 1.0; }

}  // namespace

CatchStart catchStart(const std::vector<uint8_t>& prefix) {
  CatchStart s;
  s.inputs = startSearch(prefix, {}).inputs;
  s.rules = leanRules(programPlay());
  s.play = leanPlay(programPlay());
  return s;
}

SearchResult searchCatches(const CatchStart& start, const CatchOptions& options,
                           const std::function<bool(const SearchProgress&)>& onBucket) {
  const int32_t width = std::max(1, options.width);
  const int32_t threads = std::max(1, options.threads);
  const int32_t targets = std::clamp(options.targets, 1, 16);

  const LeanRules& rules = start.rules;
  const LeanPlay& first = start.play;
  const int32_t lastFrame = rules.lastFrame;

  // buckets[f]: the plays whose last catch (or wait) ended in frame f.
  std::vector<std::vector<Pending>> buckets(size_t(std::max(lastFrame, 0) + 1));
  std::vector<Node> nodes;
  std::vector<uint8_t> moves;
  {
    Pending root;
    pack(first, root.play);
    buckets[size_t(first.frame)].push_back(std::move(root));
  }
  std::vector<std::unique_ptr<LeanPlay>> scratch;
  for (int32_t i = 0; i < 2 * threads; ++i) scratch.push_back(std::make_unique<LeanPlay>());
  std::vector<int64_t> stepped(size_t(threads), 0);
  SearchProgress progress;
  int32_t bestNode = -1;
  Stored bestPlay;
  pack(first, bestPlay);

  // The guide's own catches, each kept in its frame's bucket whatever its
  // value, its parent the guide's catch before it.
  std::vector<Pending> guide;
  {
    LeanPlay& g = *scratch[0];
    copyLean(g, first);
    std::vector<uint8_t> since;
    for (size_t at = 0; at < options.guide.size() && !g.ended; ++at) {
      const int32_t hits = g.hits;
      stepLean(rules, g, options.guide[at]);
      since.push_back(options.guide[at]);
      if (g.hits == hits) continue;
      Pending c;
      c.inputs.swap(since);
      pack(g, c.play);
      guide.push_back(std::move(c));
    }
  }
  size_t nextGuide = 0;
  int32_t guideNode = -1;

  for (int32_t frame = first.frame; frame <= lastFrame; ++frame) {
    std::vector<Pending>& bucket = buckets[size_t(frame)];
    const bool guideHere = nextGuide < guide.size() && guide[nextGuide].play.frame == frame;
    if (bucket.empty() && !guideHere) continue;
    keepBest(bucket, width);
    bool guided = frame == first.frame;  // the start is on the guide's path
    if (guideHere) {
      guide[nextGuide].parent = guideNode;
      bucket.push_back(std::move(guide[nextGuide++]));
      guided = true;
    }
    // Each kept play becomes a node of the paths.
    std::vector<int32_t> ids(bucket.size());
    for (size_t i = 0; i < bucket.size(); ++i) {
      Pending& k = bucket[i];
      nodes.push_back(Node{k.parent, uint32_t(moves.size()), uint32_t(k.inputs.size())});
      moves.insert(moves.end(), k.inputs.begin(), k.inputs.end());
      ids[i] = int32_t(nodes.size() - 1);
      if (guided && i + 1 == bucket.size()) guideNode = ids[i];
      if (k.play.hits > bestPlay.hits) {
        bestPlay = k.play;
        bestNode = ids[i];
      }
      std::vector<uint8_t>().swap(k.inputs);
    }

    // Every kept play's children, each stepped from a copy of it.
    std::vector<std::vector<Pending>> children(bucket.size());
    std::fill(stepped.begin(), stepped.end(), 0);
    shareOut(int32_t(bucket.size()), threads, [&](int32_t th, int32_t from, int32_t to) {
      LeanPlay& base = *scratch[size_t(2 * th)];
      LeanPlay& s = *scratch[size_t(2 * th + 1)];
      std::array<Flying, kMaxShots> flying;
      for (int32_t i = from; i < to; ++i) {
        const Stored& parent = bucket[size_t(i)].play;
        if (parent.ended) continue;
        unpack(parent, base);
        std::vector<Pending>& out = children[size_t(i)];
        const int32_t framesLeft = lastFrame - base.frame;
        const int32_t wait = std::max(base.invincible - 1, 0);
        const int32_t limit = base.frame + wait + kMacroFrames;
        for (int32_t j = 0; j < base.count; ++j) {
          const Shot& b = base.shots[size_t(j)];
          flying[size_t(j)] = Flying{b.x, b.y, b.vx, b.vy};
        }
        std::array<Pick, 16> picks;
        const int found =
            soonest({flying.data(), size_t(base.count)}, base.px, base.py, 0,
                    std::min(wait + kMacroFrames, framesLeft), {picks.data(), size_t(targets)});
        const auto keep = [&](std::vector<uint8_t>&& in) {
          Pending c;
          c.parent = ids[size_t(i)];
          const uint64_t h = mix(options.seed ^ mix(uint64_t(c.parent) * 64 + out.size()));
          c.tie = h;
          c.value = s.hits + tourValue(s, lastFrame - s.frame) + options.noise * unit(mix(h));
          c.cellX = int32_t(std::floor(s.px / kCell));
          c.cellY = int32_t(std::floor(s.py / kCell));
          c.inputs = std::move(in);
          pack(s, c.play);
          out.push_back(std::move(c));
        };
        if (found == 0) {
          copyLean(s, base);
          std::vector<uint8_t> in;
          if (waitForLaunch(rules, s, limit, in, stepped[size_t(th)])) keep(std::move(in));
          continue;
        }
        for (int k = 0; k < found; ++k) {
          const int32_t target = base.shots[size_t(picks[size_t(k)].index)].slot;
          copyLean(s, base);
          std::vector<uint8_t> in;
          if (!goCatch(rules, s, target, 0, limit, in, stepped[size_t(th)])) continue;
          const int32_t caught = s.frame;
          keep(std::move(in));
          // Late in the play the same target is also caught after the next
          // launch, which then comes at the present count of catches.
          if (framesLeft > options.timingFrames) continue;
          const int32_t launch = nextLaunchAfter(rules, caught);
          if (launch > caught + options.delayFrames || launch > lastFrame) continue;
          copyLean(s, base);
          std::vector<uint8_t> later;
          if (!goCatch(rules, s, target, launch, limit + (launch - caught), later,
                       stepped[size_t(th)]))
            continue;
          if (s.frame >= launch) keep(std::move(later));
        }
      }
    });
    for (const int64_t n : stepped) progress.framesSearched += n;
    std::vector<Pending>().swap(bucket);
    for (std::vector<Pending>& list : children) {
      for (Pending& c : list) {
        std::vector<Pending>& into = buckets[size_t(c.play.frame)];
        into.push_back(std::move(c));
        if (int32_t(into.size()) >= 4 * width) keepBest(into, width);
      }
    }
    progress.frame = frame;
    progress.bestScore = bestPlay.hits;
    if (!onBucket(progress)) break;
  }

  // The best play's path, then held still to the time-up.
  std::vector<uint8_t> tail;
  for (int32_t n = bestNode; n >= 0; n = nodes[size_t(n)].parent) {
    const Node& node = nodes[size_t(n)];
    for (uint32_t f = node.length; f-- > 0;) tail.push_back(moves[node.at + f]);
  }
  SearchResult result;
  result.inputs = start.inputs;
  result.inputs.insert(result.inputs.end(), tail.rbegin(), tail.rend());
  LeanPlay& end = *scratch[0];
  unpack(bestPlay, end);
  while (!end.ended) {
    stepLean(rules, end, 0);
    result.inputs.push_back(0);
  }
  result.score = end.hits;
  result.framesSearched = progress.framesSearched;
  return result;
}

}  // namespace solve
