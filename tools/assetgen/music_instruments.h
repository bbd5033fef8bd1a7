// The band: each function renders one note (or hit) from its start until it
// has died away, at unity-ish level; the arrangement sets level and pan.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assetgen/audio_synth.h"

namespace assetgen::music {

using audio::Mono;
using audio::Stereo;

Mono kick(double velocity);
Mono snare(double velocity, std::uint64_t seed);
Mono hat(double velocity, double decaySeconds, std::uint64_t seed);
Stereo crash(double velocity, std::uint64_t seed);
// Filtered noise rising over `seconds`, ending exactly at `seconds`.
Stereo riser(double seconds, std::uint64_t seed);

Mono bass(double midi, double gateSeconds, double velocity);
// Warm detuned-saw chord; brightness ~0.3 (dark) .. 1.5 (open).
Stereo pad(const std::vector<int>& notes, double gateSeconds, double brightness, std::uint64_t seed,
           double releaseSeconds = 0.4);
// FM bell for melodies: glassy attack, long ring.
Mono bell(double midi, double velocity, double decaySeconds);
// Short glassy pluck for arpeggios.
Mono pluck(double midi, double velocity, double brightness);
// Breathy, soft-edged synth lead with delayed vibrato.
Mono lead(double midi, double gateSeconds, double velocity, std::uint64_t seed);

}  // namespace assetgen::music
