// The catch-to-catch search: a beam whose steps are catches, not blocks of
// input. A kept lean play's children each go for one of the few shards the
// spirit can reach soonest, steered frame by frame until a catch; plays are
// kept in buckets by the frame of their last catch and the buckets are worked
// through in frame order, the best of each by its catches and the tour.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/solve/lean_play.h"
#include "tools/solve/search.h"

namespace solve {

struct CatchOptions {
  int32_t width = 1000;  // plays kept from each frame's bucket
  // Threads to share a bucket's plays out to: the result is the same on any
  // number.
  int32_t threads = 1;
  // Seeds the noise added to every play's value, so that runs differ.
  uint64_t seed = 1;
  int32_t targets = 4;  // shards a play's children go for, soonest first
  double noise = 0.3;   // the noise's largest size, in catches
  // In this many last frames a catch is also tried later, after the next
  // launch, so that the launch comes at the present count of catches (where
  // each later shard flies depends on that count when it is launched).
  int32_t timingFrames = 120;
  int32_t delayFrames = 3;  // the next launch at most this many frames after the catch
  // A play to improve on, one input byte a frame from the search's start:
  // the state after each of its catches is kept in that frame's bucket
  // beside the search's own, so the search ends on it or on a play that
  // beats it, and every other kept play may branch off it.
  std::vector<uint8_t> guide;
};

// Where the runs of a search start: the prefix's inputs and the play after
// them, as lean rules and a lean play. Worked out on the calling thread with
// the program's play; runs on other threads share it.
struct CatchStart {
  std::vector<uint8_t> inputs;  // every frame before the search's first
  LeanRules rules;
  LeanPlay play;
};
CatchStart catchStart(const std::vector<uint8_t>& prefix);

// One deterministic search: the same options give the same play whatever
// the machine's speed and the number of threads. `onBucket` is called on the
// calling thread after every frame's bucket; returning false stops the
// search (the best play so far is returned).
SearchResult searchCatches(const CatchStart& start, const CatchOptions& options,
                           const std::function<bool(const SearchProgress&)>& onBucket);

}  // namespace solve
