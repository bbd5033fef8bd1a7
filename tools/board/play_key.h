// What makes two uploads the same play: the rules version and the input of
// every frame, whatever name, date or encoding the file carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/replay_file.h"

namespace board {

struct CanonicalPlay {
  std::string playKey;        // hex SHA-256 of the play's rules and input
  std::string verdictKey;     // the play plus what the file claims of it (score, digests)
  replay::Record record;      // runs merged, held-before byte normalised
  std::vector<uint8_t> file;  // the record written again: one encoding per play and name
};

// The held-before byte only counts where the first frame holds the same
// input: a counter starts from it only if the button is still down (the
// button counters see "held" instead of "pressed" on the first frame).
uint8_t normalisedHeldBefore(const replay::Record& record);

// Merges neighbouring runs of one input and normalises the held-before byte;
// the key hashes the rules version, the normalised byte and the merged runs,
// which stand one-for-one for the per-frame input.
CanonicalPlay canonicalPlay(const replay::Record& record);

}  // namespace board
