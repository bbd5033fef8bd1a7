// The beam search over blocks of frames: each kept play a snapshot of the
// game's play, every child stepped from its parent's, the best kept by score
// and a greedy tour through the bullets in flight.
#include "tools/solve/search.h"
#include "objects/object_state.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_set>

#include "app/frame_loop.h"
#include "game/object_update.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/draw_list.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "tools/sim/sim_runner.h"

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

// ---- stepping a play -------------------------------------------------------

// One frame of the play as the frame loop runs it, without drawing or sound:
// nothing of the play depends on those once the fade-in is over.
void stepFrame(uint8_t input) {
  feedPlayInput(input);
  clearSoundCues();
  sampleInput();
  runScene();
  updatePools();
  emptyDrawList();
}

bool timeIsUp() { return playerStep() == PlayerStep::kEnded; }

// One past the last live slot of a pool, looking no higher than `from`.
template <size_t N>
int32_t liveExtent(const std::array<GameObject, N>& pool, int32_t from) {
  int32_t i = std::min<int32_t>(from, int32_t(N));
  while (i > 0 && !pool[size_t(i - 1)].active) --i;
  return i;
}

// What a play's outcome depends on once it runs, kept aside and put back.
// The generator is put back by drawing as many numbers again from the play's
// seed. The press counters are not kept: a fed input gives the same moves
// whether it reads as pressed or held, and the pause is never pressed.
struct Snapshot {
  GameObject player;
  std::array<GameObject, kBulletPoolSize> bullets;
  std::array<GameObject, kEffectPoolSize> effects;
  std::array<TextObject, kTextPoolSize> texts;
  int64_t draws;
  double fade;
  SceneCode scene;
  int32_t phase, sceneFrames, phaseFrames, launched;
  int32_t hits, timeLeft, score, secondsLeft;
  uint8_t paused, playOver, loading;
};

constexpr int32_t kPlaySeed = 77777;  // the game scene's set-up seeds this

// A kept play with how far its pools' live slots reach: copies take only
// that much of the pools (slots above it are all free in the source, and
// the copy clears those the destination still had).
struct Kept {
  Snapshot* play = nullptr;
  int32_t bullets = kBulletPoolSize;
  int32_t effects = kEffectPoolSize;
  int32_t node = -1;
  int32_t score = 0;
};

// The growth of the pools' reach in a block: a launch or an effect takes the
// first free slot, so each adds at most one.
int32_t reachGrowth(int32_t block) { return 8 * block + 32; }

// The live pools' reach in the game now, for restore's clearing.
int32_t liveBullets = kBulletPoolSize, liveEffects = kEffectPoolSize;

void save(Kept& k) {
  Snapshot& s = *k.play;
  s.player = objectState().PlayerSlot;
  std::copy_n(objectState().BulletPool.begin(), size_t(liveBullets), s.bullets.begin());
  std::copy_n(objectState().EffectPool.begin(), size_t(liveEffects), s.effects.begin());
  s.texts = objectState().TextPool;
  s.draws = randomDrawCount();
  s.fade = objectState().FadeLevel;
  s.scene = sceneState().SceneId;
  s.phase = sceneState().ScenePhase;
  s.sceneFrames = sceneState().SceneFrames;
  s.phaseFrames = sceneState().PhaseFrames;
  s.launched = sceneState().bulletsLaunched;
  s.hits = gameState().hitCount;
  s.timeLeft = gameState().timeLeft;
  s.score = gameState().score;
  s.secondsLeft = gameState().secondsLeft;
  s.paused = gameState().paused;
  s.playOver = gameState().playOver;
  s.loading = objectState().nowLoadingVisible;
  k.bullets = liveBullets;
  k.effects = liveEffects;
  k.score = gameState().score;
}

void restore(const Kept& k) {
  const Snapshot& s = *k.play;
  objectState().PlayerSlot = s.player;
  std::copy_n(s.bullets.begin(), size_t(k.bullets), objectState().BulletPool.begin());
  std::copy_n(s.effects.begin(), size_t(k.effects), objectState().EffectPool.begin());
  for (int32_t i = k.bullets; i < liveBullets; ++i) objectState().BulletPool[size_t(i)].active = 0;
  for (int32_t i = k.effects; i < liveEffects; ++i) objectState().EffectPool[size_t(i)].active = 0;
  liveBullets = k.bullets;
  liveEffects = k.effects;
  objectState().TextPool = s.texts;
  if (randomDrawCount() > s.draws) seedRandom(kPlaySeed);
  while (randomDrawCount() < s.draws) nextRandom();
  objectState().FadeLevel = s.fade;
  sceneState().SceneId = s.scene;
  sceneState().ScenePhase = s.phase;
  sceneState().SceneFrames = s.sceneFrames;
  sceneState().PhaseFrames = s.phaseFrames;
  sceneState().bulletsLaunched = s.launched;
  gameState().hitCount = s.hits;
  gameState().timeLeft = s.timeLeft;
  gameState().score = s.score;
  gameState().secondsLeft = s.secondsLeft;
  gameState().paused = s.paused;
  gameState().playOver = s.playOver;
  objectState().nowLoadingVisible = s.loading;
}

// Steps the game through a block holding `input`; returns the frames stepped.
int32_t stepBlock(uint8_t input, int32_t block) {
  int32_t n = 0;
  while (n < block && !timeIsUp()) {
    stepFrame(input);
    ++n;
  }
  liveBullets = liveExtent(objectState().BulletPool, liveBullets + reachGrowth(block));
  liveEffects = liveExtent(objectState().EffectPool, liveEffects + reachGrowth(block));
  return n;
}

// ---- the look-ahead --------------------------------------------------------

constexpr double kReach = 40.0;    // player radius 30 + bullet radius 10
constexpr double kTopSpeed = 7.5;  // fast, straight or diagonal
constexpr int32_t kHorizon = 150;  // frames the tour looks ahead
constexpr int kTourCatches = 24;
constexpr double kMinX = 8, kMaxX = 352, kMinY = 38, kMaxY = 362;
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

// A greedy route through the bullets in flight: always the one reached
// soonest, one catch a frame, within the horizon. Returns the catches, each
// counted a little less the later it comes.
double tourValue(int32_t bulletReach, int32_t framesLeft) {
  std::array<Flying, kBulletPoolSize> bullets;
  int n = 0;
  for (int32_t i = 0; i < bulletReach; ++i) {
    const GameObject& b = objectState().BulletPool[size_t(i)];
    if (!b.active || b.collidable != 1) continue;
    bullets[size_t(n++)] = Flying{b.x, b.y, b.vx, b.vy};
  }
  double px = objectState().PlayerSlot.x, py = objectState().PlayerSlot.y;
  const double horizon = std::min<double>(kHorizon, framesLeft);
  double t = 0, value = 0;
  for (int c = 0; c < kTourCatches; ++c) {
    int best = -1;
    double bestK = horizon - t + 1;
    for (int i = 0; i < n; ++i) {
      const double k = std::ceil(interceptFrames(px, py, bullets[size_t(i)], t));
      if (k < 0 || k >= bestK) continue;
      const Flying& b = bullets[size_t(i)];
      const double bx = b.x + b.vx * (t + k), by = b.y + b.vy * (t + k);
      if (bx < kFieldLow || bx > kFieldHighX || by < kFieldLow || by > kFieldHighY) continue;
      best = i;
      bestK = k;
    }
    if (best < 0) break;
    const Flying b = bullets[size_t(best)];
    bullets[size_t(best)] = bullets[size_t(--n)];
    t += std::max(bestK, 1.0);
    // Stop at the edge of the catch, on the line towards the bullet.
    const double bx = b.x + b.vx * t, by = b.y + b.vy * t;
    const double dx = bx - px, dy = by - py, d = std::sqrt(dx * dx + dy * dy);
    if (d > kReach) {
      px += dx * (d - kReach) / d;
      py += dy * (d - kReach) / d;
    }
    px = std::clamp(px, kMinX, kMaxX);
    py = std::clamp(py, kMinY, kMaxY);
    value += 1.0 - 0.5 * t / kHorizon;
  }
  return value;
}

// ---- the beam --------------------------------------------------------------

struct Node {
  int32_t parent;
  uint8_t action;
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

}  // namespace

SearchResult searchBest(const SearchOptions& options,
                        const std::function<bool(const SearchProgress&)>& onBlock) {
  const int32_t width = std::max(1, options.width);
  const int32_t block = std::max(1, options.block);
  const int32_t actions = int32_t(kActions.size());

  // The start: the play as the title's start entry leaves it, run with the
  // frame loop's own steps through the prefix, then to the player's entry.
  sim::beginPlay(sim::SimOptions{});
  stopRecording();
  primePlayInput(0);
  SearchResult result;
  std::vector<uint8_t> start;
  for (size_t i = 0;
       i < options.prefix.size() && sceneState().SceneId == SceneCode::kGame && !timeIsUp(); ++i) {
    feedPlayInput(options.prefix[i]);
    runFrameSteps();
    start.push_back(options.prefix[i]);
  }
  while (!(objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl) &&
         sceneState().SceneId == SceneCode::kGame) {
    feedPlayInput(0);
    runFrameSteps();
    start.push_back(0);
  }
  liveBullets = kBulletPoolSize;
  liveEffects = kEffectPoolSize;

  std::unique_ptr<Snapshot[]> plays(new Snapshot[size_t(2 * width)]);
  std::vector<Kept> beam(1), next, spare;
  beam[0].play = &plays[0];
  save(beam[0]);
  for (int32_t i = 1; i < 2 * width; ++i) {
    Kept k;
    k.play = &plays[size_t(i)];
    spare.push_back(k);
  }
  std::vector<Node> nodes;
  std::vector<Child> children;
  const int32_t lastFrame = int32_t(start.size()) + gameState().timeLeft;
  int32_t frame = int32_t(start.size());
  SearchProgress progress;
  bool ended = timeIsUp() || sceneState().SceneId != SceneCode::kGame;

  while (!ended) {
    const int32_t parents = int32_t(beam.size());
    children.assign(size_t(parents * actions), Child{});
    for (int32_t i = 0; i < parents; ++i) {
      for (int32_t a = 0; a < actions; ++a) {
        restore(beam[size_t(i)]);
        progress.framesSearched += stepBlock(kActions[size_t(a)], block);
        Child& c = children[size_t(i * actions + a)];
        c.score = gameState().score;
        c.value = gameState().score + tourValue(liveBullets, lastFrame - frame - block);
        c.parent = i;
        c.action = a;
        c.cellX = int32_t(objectState().PlayerSlot.x / 3.0);
        c.cellY = int32_t(objectState().PlayerSlot.y / 3.0);
        c.tie = mix(options.seed ^ mix(uint64_t(i) * 16 + uint64_t(a)));
      }
    }

    // The best children, one for each score and place (3 px cells).
    std::sort(children.begin(), children.end(), [](const Child& x, const Child& y) {
      if (x.value != y.value) return x.value > y.value;
      return x.tie < y.tie;
    });
    std::unordered_set<uint64_t> seen;
    next.clear();
    for (const Child& c : children) {
      const uint64_t key = (uint64_t(uint32_t(c.score)) << 40) ^
                           (uint64_t(uint32_t(c.cellX)) << 20) ^ uint64_t(uint32_t(c.cellY));
      if (!seen.insert(key).second) continue;
      // The chosen child stepped again and kept.
      restore(beam[size_t(c.parent)]);
      stepBlock(kActions[size_t(c.action)], block);
      Kept k = spare.back();
      spare.pop_back();
      save(k);
      nodes.push_back(Node{beam[size_t(c.parent)].node, uint8_t(c.action)});
      k.node = int32_t(nodes.size() - 1);
      next.push_back(k);
      ended = ended || timeIsUp();
      if (int32_t(next.size()) == width) break;
    }
    for (const Kept& k : beam) spare.push_back(k);
    beam.swap(next);
    frame += block;
    progress.frame = frame;
    progress.bestScore = 0;
    for (const Kept& k : beam) progress.bestScore = std::max(progress.bestScore, k.score);
    if (!onBlock(progress)) break;
  }

  // The best kept play (the first of the best, in beam order) and its inputs.
  const Kept* best = &beam[0];
  for (const Kept& k : beam) {
    if (k.score > best->score) best = &k;
  }
  std::vector<uint8_t> tail;
  for (int32_t n = best->node; n >= 0; n = nodes[size_t(n)].parent) {
    for (int32_t f = 0; f < block; ++f) tail.push_back(kActions[nodes[size_t(n)].action]);
  }
  result.inputs = start;
  result.inputs.insert(result.inputs.end(), tail.rbegin(), tail.rend());
  result.score = best->score;
  result.framesSearched = progress.framesSearched;
  stopFeedingPlayInput();
  return result;
}

}  // namespace solve
