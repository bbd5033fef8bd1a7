// The play as the search steps it: the player and the bullets in flight on
// plain numbers, the rest of the game left out. Every play launches the same
// bullets at the same frames from the same edges; where a bullet starts and
// how fast it flies depend only on how many catches came before it (a launch
// draws three random numbers and a catch eight, from one generator), so all
// of that is worked out once, by the game's own launch code, before the
// search. A lean play catches exactly what the game's play does with the same
// input; the search's result is still re-run by the board's verifier.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Play;

namespace solve {

// A bullet as it leaves its edge, for one count of catches before it.
struct ShotStart {
  double x, y, vx, vy;
};

// A bullet in flight, in its pool slot (catches are tested in slot order).
struct Shot {
  double x, y, vx, vy;
  int32_t slot;
};

// The most bullets in flight at once that the search holds: the game's pool
// is larger, but its waves keep about 125 in flight at most (in a play that
// catches nothing, twice the record's); more stops the search with a message.
inline constexpr int32_t kMaxShots = 256;

// What every play from one start shares: the frames of the launches to come
// and where each starts, by the catches before it.
struct LeanRules {
  // The frame (counted from the start, the first stepped frame being 1) of
  // each launch to come, in launch order.
  std::vector<int32_t> launchFrame;
  // starts[i][c - firstCatches]: launch i after c catches.
  std::vector<std::vector<ShotStart>> starts;
  int32_t firstCatches = 0;
  // The frame the time is up in (its catch still counts).
  int32_t lastFrame = 0;
};

struct LeanPlay {
  double px = 0, py = 0;
  int32_t frame = 0;       // frames stepped from the start
  int32_t invincible = 0;  // frames before the player can catch
  int32_t hits = 0;
  int32_t nextLaunch = 0;
  bool ended = false;  // the time is up: no catch can follow
  int32_t count = 0;   // shots[0 .. count) in flight, by slot
  std::array<Shot, kMaxShots> shots;
};

// The rules and the lean play from a play whose player has just taken
// control (or any later frame before the time is up).
LeanRules leanRules(const Play& start);
LeanPlay leanPlay(const Play& start);

// One frame with the play input byte `input`, in the game's order: the
// frame's launches, the player's move and catch, then the bullets' flight.
void stepLean(const LeanRules& rules, LeanPlay& play, uint8_t input);

// Copies only the shots in flight.
void copyLean(LeanPlay& dst, const LeanPlay& src);

}  // namespace solve
