// The start both searches search from.
#include "tools/solve/shared.h"

#include <cstddef>

#include "app/play_session.h"
#include "game/play_recorder.h"
#include "game/player.h"
#include "objects/object_state.h"
#include "tools/sim/sim_runner.h"

namespace solve {

SearchStart startSearch(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& guide) {
  sim::beginPlay(sim::SimOptions{});
  stopRecording();
  SearchStart s;
  const auto timeIsUp = [] { return playerStep() == PlayerStep::kEnded; };
  // May stop before the prefix runs out, so `inputs` holds what was really stepped.
  for (size_t i = 0; i < prefix.size() && !playEnded() && !timeIsUp(); ++i) {
    stepPlay(prefix[i]);
    s.inputs.push_back(prefix[i]);
  }
  while (!(objectState().PlayerSlot.active && playerStep() == PlayerStep::kControl) &&
         !playEnded()) {
    // Indexed by frames stepped, not from zero: after a 10-frame prefix the first wait takes
    // guide[10]. Past the guide's end nothing is held.
    const uint8_t in = s.inputs.size() < guide.size() ? guide[s.inputs.size()] : 0;
    stepPlay(in);
    s.inputs.push_back(in);
  }
  // This form of std::equal compares lengths too, so 40 frames stepped against a 30-byte guide
  // gives false, as does a prefix that differs from it.
  s.guided = !guide.empty() &&
             std::equal(s.inputs.begin(), s.inputs.end(), guide.begin(),
                        guide.begin() + std::ptrdiff_t(std::min(s.inputs.size(), guide.size())));
  return s;
}

}  // namespace solve
