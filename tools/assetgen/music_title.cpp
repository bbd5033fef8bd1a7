// The title tune (opn), played once: slow bars of a breathing pad under a
// bell melody in A minor pentatonic, a few far-off glints, and a last
// A minor (add 9) chord that is left to ring out into silence.
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/assetgen/music.h"
#include "tools/assetgen/music_arrange.h"
#include "tools/assetgen/music_instruments.h"

namespace assetgen {

using namespace audio;
using namespace music;

namespace {

constexpr double kBeatSeconds = 0.84;  // about 71 BPM
constexpr double kTotalSeconds = 34.0;

std::size_t at(double beat) { return secondsToFrames(beat * kBeatSeconds); }

struct Bar {
  std::vector<int> voices;
  double beats;
};

// Am(add9) Fmaj7 Dm9 Em7 | Am(add9) Fmaj9 Gsus4 G | Am(add9), held.
const std::vector<Bar> kChords = {
    {{45, 52, 59, 60, 64}, 4}, {{41, 48, 52, 57, 64}, 4}, {{38, 45, 53, 57, 64}, 4},
    {{40, 47, 55, 59, 62}, 4}, {{45, 52, 59, 60, 64}, 4}, {{41, 48, 55, 57, 64}, 4},
    {{43, 50, 55, 60, 62}, 2}, {{43, 50, 55, 59, 62}, 2}, {{33, 45, 52, 59, 60, 64, 69}, 6},
};

struct Note {
  double beat, length;
  int midi;
};

// A minor pentatonic: A C D E G.
const std::vector<Note> kMelody = {
    {1, 1, 76},    {2, 1, 81},      {3, 2, 84},                    // bar 1
    {5, 1, 81},    {6, 1, 79},      {7, 1, 76},                    // bar 2
    {8, 2, 74},    {10, 1, 76},     {11, 1, 79},                   // bar 3
    {12, 3, 76},   {15, 0.5, 74},   {15.5, 0.5, 72},               // bar 4
    {16, 1, 69},   {17, 1, 72},     {18, 1, 76},     {19, 1, 81},  // bar 5
    {20, 1.5, 79}, {21.5, 0.5, 81}, {22, 2, 84},                   // bar 6
    {24, 2, 86},   {26, 1, 84},     {27, 1, 79},                   // bar 7
    {28, 4, 81},   {30, 2, 88},                                    // last chord
};

}  // namespace

Stereo synthesizeTitleMusic() {
  Arrangement song(secondsToFrames(kTotalSeconds), 0);

  double beat = 0.0;
  std::uint64_t seed = 0x7171ull;
  for (const Bar& bar : kChords) {
    const bool last = &bar == &kChords.back();
    // The last chord is let go early and slowly, to die away on its own.
    const double gate = (last ? 4.5 : bar.beats + 0.15) * kBeatSeconds;
    song.add(at(beat), pad(bar.voices, gate, last ? 0.55 : 0.7, seed++, last ? 1.0 : 0.4),
             Place{0.75, 0.0, 0.45, 0.0, false});
    beat += bar.beats;
  }

  for (const Note& note : kMelody) {
    const double decay = std::min(2.2, 0.6 + note.length * kBeatSeconds * 0.6);
    const double velocity = note.beat >= 28 ? 0.85 : 1.0;
    song.add(at(note.beat), bell(note.midi, velocity, decay), Place{0.32, 0.1, 0.5, 0.22, false});
  }

  // Distant glints: high pentatonic bells, placed by a fixed-seed walk so
  // they fall between the melody's notes, never on them.
  static constexpr int kGlints[] = {93, 96, 98, 100, 103, 105};
  Rng rng(0x6C177ull);
  for (double b = 4.5; b < 27.0; b += 1.5 + std::floor(rng.uniform() * 3.0) * 0.5) {
    const int midi = kGlints[static_cast<std::size_t>(rng.uniform() * 6.0)];
    song.add(at(b + 0.25), bell(midi, 0.5, 0.5), Place{0.06, rng.bipolar() * 0.8, 0.8, 0.4, false});
  }

  MixSettings mix;
  mix.reverbSeconds = 3.2;
  mix.reverbDampingHz = 4500.0;
  mix.reverbSize = 1.4;
  mix.reverbPreDelay = 0.03;
  mix.reverbReturn = 0.9;
  mix.delaySeconds = kBeatSeconds * 0.75;
  mix.delayFeedback = 0.4;
  mix.delayReturn = 0.6;
  mix.peakDb = -4.0;
  Stereo out = song.mixdown(mix);
  // The last second is silence in any case; the fade just makes it exact.
  fadeEdges(out, 0.002, 3.0);
  return out;
}

}  // namespace assetgen
