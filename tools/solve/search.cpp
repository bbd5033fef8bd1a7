// The beam search over blocks of frames: each kept play a lean play, every
// child stepped from a copy of its parent on its thread's own scratch play,
// the best kept by score and a greedy tour through the bullets in flight.
#include "tools/solve/search.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <unordered_set>

#include "app/play_session.h"
#include "game/player.h"
#include "game/waves.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "scenes/play.h"
#include "tools/solve/lean_play.h"
#include "tools/solve/shared.h"
#include "tools/solve/tour.h"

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

}  // namespace

SearchResult searchBest(const SearchOptions& options,
                        const std::function<bool(const SearchProgress&)>& onBlock) {
  const int32_t width = std::max(1, options.width);
  const int32_t block = std::max(1, options.block);
  const int32_t threads = std::max(1, options.threads);
  const int32_t actions = int32_t(kActions.size());

  // The start, in the program's play.
  const std::vector<uint8_t>& guide = options.guide;
  const SearchStart begun = startSearch(options.prefix, guide);
  const std::vector<uint8_t>& start = begun.inputs;
  const bool guided = begun.guided;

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
