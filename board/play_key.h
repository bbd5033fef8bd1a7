// What makes two uploads the same play: the rules version and, frame by
// frame, what the rules read of the input, whatever name, date or encoding
// the file carries and whatever else the input holds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/replay_file.h"

namespace board {

struct CanonicalPlay {
  std::string playKey;            // hex SHA-256 of the rules version and the input as read
  std::string verdictKey;         // the play plus what the file claims of it (score, digests)
  replay::Record record;          // runs merged, held-before normalised
  std::vector<uint8_t> file;      // the record written again: one encoding per play and name
  std::vector<uint8_t> steering;  // steeringOf(record)
};

// The held-before byte only counts where the first frame holds the same
// input: a counter starts from it only if the button is still down (the
// button counters see "held" instead of "pressed" on the first frame).
uint8_t normalisedHeldBefore(const replay::Record& record);

// Each frame's input as the rules read it: the pause button only on the
// frame it goes down (the one thing the rules read of it, with the
// held-before byte folded in); while paused nothing else; while the player
// steers (play_timeline.h) the direction the rules resolve held directions
// to (steerPlayer: the first matching pair or single direction) and the
// speed button only when moving; on every other frame nothing. Buttons 2 and
// 3 change nothing a play keeps and are never read here.
std::vector<uint8_t> inputAsRead(const replay::Record& record);

// The steering of every frame the player steers, in order: the directions
// and speed bits of inputAsRead (0: standing still).
std::vector<uint8_t> steeringOf(const replay::Record& record);

// The key hashes the rules version and inputAsRead run by run; the file
// keeps the input as sent, runs merged.
CanonicalPlay canonicalPlay(const replay::Record& record);

}  // namespace board
