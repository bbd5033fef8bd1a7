// The search for the highest-scoring play: a beam over blocks of frames, each
// kept play a lean play (tools/solve/lean_play.h), valued by its score and a short
// greedy tour through the bullets now in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace solve {

struct SearchOptions {
  int32_t width = 64;  // plays kept after each block
  int32_t block = 4;   // frames one choice of input is held for
  // Threads to share a block's children out to, by parent: each steps its
  // own copies of the game's Play, and the result is the same on any number.
  int32_t threads = 1;
  uint64_t seed = 1;  // breaks ties between equal values
  // The play's inputs to keep from its start (--from); the search starts
  // after them. Empty: from the first frame the player can move.
  std::vector<uint8_t> prefix;
  // A whole play to improve on (--from), one input byte a frame from its
  // first frame: after the prefix its own path is kept in the beam, so the
  // search ends on it or on a play that beats it, and every other kept play
  // may branch off it.
  std::vector<uint8_t> guide;
};

struct SearchProgress {
  int64_t framesSearched = 0;  // frames stepped by the search
  int32_t frame = 0;           // the play frame the beam has reached
  int32_t bestScore = 0;       // best catches in the beam so far (not yet verified)
};

struct SearchResult {
  std::vector<uint8_t> inputs;  // one play input byte a frame, up to the time-up
  int32_t score = 0;            // what the search itself counted
  int64_t framesSearched = 0;
};

// One deterministic search: the same options give the same result whatever
// the machine's speed. `onBlock` is called on the calling thread after every
// block; returning false stops the search (the best play so far is returned).
SearchResult searchBest(const SearchOptions& options,
                        const std::function<bool(const SearchProgress&)>& onBlock);

}  // namespace solve
