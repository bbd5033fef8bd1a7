// Copies of a play: a play repeats another when the two steer alike on most
// of the frames where either steers at all. To find the plays an upload may
// repeat among many, each stored play keeps a few copy marks: for each of
// kCopyBands bands, a keyed hash of its steering on kCopyBandFrames frames
// picked by the board's secret. A copy with a fraction f of its steering
// the same shares a band with probability f^4; one that repeats four frames
// in five shares about 13 of 32, and plays that merely look alike hardly any.
// Without the secret nobody knows which frames to change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace board {

inline constexpr int kCopyBands = 32;
inline constexpr int kCopyBandFrames = 4;
// Candidates compared in full for one upload, those sharing the most marks.
inline constexpr int kCopyCandidates = 16;

// The marks of a play's steering (play_key.h steeringOf); a band whose
// frames all stand still makes none.
std::vector<int64_t> copyMarks(std::span<const uint8_t> steering, const std::string& secretHex);

// True when `a` and `b` steer alike (same direction and speed) on more than
// half of the frames where either one steers.
bool steersAlike(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace board
