// The play's tune (bgm): A minor, 1.8125 s bars (about 132.4 BPM), 40 bars.
//   bars 0-7   intro, building: pad and arpeggio, then bass, then drums; bar
//              7 is the fill into the loop.
//   bars 8-39  the loop (the game jumps back to bar 8 = 14.5 s):
//              8-15 theme, 16-23 theme higher, 24-31 breakdown and build,
//              32-39 theme again, bar 39 the same fill as bar 7.
// Bar 7 and bar 39 are the same in every part, so the loop's start sounds
// the same after the intro as after the loop's own end (see music_arrange.h).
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

constexpr double kFramesPerBeat = kSampleRate * 1.8125 / 4.0;  // 19982.8125, exact in binary
constexpr int kBars = 40;
constexpr int kLoopStartBar = 8;
constexpr int kFillBar = 39;

std::size_t at(int bar, double beat) {
  return static_cast<std::size_t>(std::llround((bar * 4.0 + beat) * kFramesPerBeat));
}
double beats(double n) { return n * kFramesPerBeat / kSampleRate; }

struct Chord {
  int bass;                 // root, around the second octave
  std::vector<int> voices;  // pad voicing, low to high
};

const Chord kAm{45, {57, 60, 64, 71}};
const Chord kF{41, {53, 57, 60, 64}};
const Chord kG{43, {55, 59, 62, 69}};
const Chord kEm{40, {55, 59, 62, 64}};
const Chord kDm{38, {53, 57, 60, 64}};
const Chord kE{40, {56, 59, 62, 64}};

const Chord& chordOf(int bar) {
  static const Chord* const kProgression[kBars] = {
      &kAm, &kAm, &kF,  &kG,  &kAm, &kAm, &kF,  &kG,   // intro
      &kF,  &kG,  &kEm, &kAm, &kF,  &kG,  &kEm, &kAm,  // theme
      &kF,  &kG,  &kEm, &kAm, &kF,  &kG,  &kAm, &kAm,  // theme, higher
      &kDm, &kEm, &kF,  &kG,  &kDm, &kEm, &kF,  &kE,   // breakdown
      &kF,  &kG,  &kEm, &kAm, &kF,  &kG,  &kF,  &kG,   // theme again, fill
  };
  return *kProgression[bar];
}

struct Note {
  int bar;  // within the phrase
  double beat, length;
  int midi;
};

// Over F G Em Am F G Em Am: a call and its answer, mostly the A minor
// pentatonic with a few passing tones.
const std::vector<Note> kTheme = {
    {0, 0, 1.5, 81},   {0, 1.5, 0.5, 79}, {0, 2, 1, 81},     {0, 3, 1, 84},   {1, 0, 1.5, 86},
    {1, 1.5, 0.5, 84}, {1, 2, 1, 81},     {1, 3, 1, 79},     {2, 0, 1.5, 76}, {2, 1.5, 0.5, 79},
    {2, 2, 0.5, 81},   {2, 2.5, 0.5, 79}, {2, 3, 1, 76},     {3, 0, 3, 81},   {3, 3.5, 0.5, 76},
    {4, 0, 1.5, 81},   {4, 1.5, 0.5, 79}, {4, 2, 1, 81},     {4, 3, 1, 84},   {5, 0, 1, 86},
    {5, 1, 1, 88},     {5, 2, 0.5, 86},   {5, 2.5, 0.5, 84}, {5, 3, 1, 81},   {6, 0, 1.5, 79},
    {6, 1.5, 0.5, 76}, {6, 2, 1, 74},     {6, 3, 1, 76},     {7, 0, 3.5, 81},
};

// Second time round the answer climbs instead of settling.
const std::vector<Note> kThemeHigh = {
    {0, 0, 1.5, 81},   {0, 1.5, 0.5, 79}, {0, 2, 1, 81},   {0, 3, 1, 84},     {1, 0, 1.5, 86},
    {1, 1.5, 0.5, 84}, {1, 2, 1, 81},     {1, 3, 1, 79},   {2, 0, 1.5, 76},   {2, 1.5, 0.5, 79},
    {2, 2, 0.5, 81},   {2, 2.5, 0.5, 79}, {2, 3, 1, 76},   {3, 0, 3, 81},     {3, 3.5, 0.5, 84},
    {4, 0, 1, 84},     {4, 1, 1, 86},     {4, 2, 1.5, 88}, {4, 3.5, 0.5, 86}, {5, 0, 1, 88},
    {5, 1, 1, 91},     {5, 2, 1, 88},     {5, 3, 1, 86},   {6, 0, 1.5, 84},   {6, 1.5, 0.5, 86},
    {6, 2, 2, 88},     {7, 0, 3.5, 81},
};

// The breakdown's slow bell line over Dm Em F G Dm Em F E.
const std::vector<Note> kBridge = {
    {0, 0, 2, 86}, {0, 2, 1, 84}, {0, 3, 1, 81}, {1, 0, 2, 79}, {1, 2, 2, 76}, {2, 0, 2, 81},
    {2, 2, 2, 84}, {3, 0, 4, 86}, {4, 0, 2, 86}, {4, 2, 1, 88}, {4, 3, 1, 86}, {5, 0, 2, 84},
    {5, 2, 2, 83}, {6, 0, 2, 81}, {6, 2, 2, 84}, {7, 0, 2, 83}, {7, 2, 2, 80},
};

// Theme once more, ending a bar early on a long high note so bar 39 is
// left to the fill.
const std::vector<Note> kThemeLast = {
    {0, 0, 1.5, 81},   {0, 1.5, 0.5, 79}, {0, 2, 1, 81},     {0, 3, 1, 84},   {1, 0, 1.5, 86},
    {1, 1.5, 0.5, 84}, {1, 2, 1, 81},     {1, 3, 1, 79},     {2, 0, 1.5, 76}, {2, 1.5, 0.5, 79},
    {2, 2, 0.5, 81},   {2, 2.5, 0.5, 79}, {2, 3, 1, 76},     {3, 0, 3, 81},   {3, 3.5, 0.5, 76},
    {4, 0, 1.5, 81},   {4, 1.5, 0.5, 79}, {4, 2, 1, 81},     {4, 3, 1, 84},   {5, 0, 1, 86},
    {5, 1, 1, 88},     {5, 2, 0.5, 86},   {5, 2.5, 0.5, 84}, {5, 3, 1, 81},   {6, 0, 1.5, 84},
    {6, 1.5, 0.5, 86}, {6, 2, 1.75, 88},
};

bool inIntro(int bar) { return bar < kLoopStartBar; }
bool isFill(int bar) { return bar == kLoopStartBar - 1 || bar == kFillBar; }
bool isBreakdown(int bar) { return bar >= 24 && bar < 28; }
// Seeds depend on the place in the bar only, so the two fill bars match.
std::uint64_t seedOf(int instrument, int step) {
  return 0x6E65726F6B61ull + 977ull * instrument + step;
}

void addDrums(Arrangement& song, int bar) {
  const bool drums = !inIntro(bar) || bar >= 4;
  if (!drums) return;
  const Mono kickHit = kick(1.0);
  const bool entering = bar == 4 || bar == 5;  // the beat comes in softly, then lands in bar 6
  const Place kickPlace{entering ? 0.6 : 0.95, 0.0, 0.03, 0.0, false};

  if (isFill(bar)) {
    for (int b = 0; b < 3; ++b) {
      song.add(at(bar, b), kickHit, kickPlace);
      song.duck(at(bar, b), 0.5, 0.12);
    }
    static constexpr double kRoll[] = {2.5, 3.0, 3.25, 3.5, 3.625, 3.75, 3.875};
    for (int i = 0; i < 7; ++i) {
      const double v = 0.45 + 0.08 * i;
      song.add(at(bar, kRoll[i]), snare(v, seedOf(2, i)), Place{0.42, 0.1, 0.22, 0.0, false});
    }
    for (int s = 0; s < 4; ++s)
      song.add(at(bar, 0.5 + s), hat(0.6, 0.035, seedOf(3, s)), Place{0.16, 0.3, 0.05, 0.0, false});
    return;
  }

  if (!isBreakdown(bar)) {
    for (int b = 0; b < 4; ++b) {
      song.add(at(bar, b), kickHit, kickPlace);
      song.duck(at(bar, b), 0.5, 0.12);
    }
  }
  const bool snares = !inIntro(bar) || bar >= 6;
  if (snares && !isBreakdown(bar)) {
    for (int b = 1; b < 4; b += 2)
      song.add(at(bar, b), snare(0.8, seedOf(4, b)), Place{0.42, 0.1, 0.22, 0.0, false});
  } else if (isBreakdown(bar)) {
    song.add(at(bar, 2), snare(0.6, seedOf(4, 2)), Place{0.36, 0.1, 0.35, 0.0, false});
  }
  // Off-beat hats always; sixteenth ghosts when the tune is at full steam.
  const bool ghosts = (bar >= 16 && bar < 24) || bar >= 32;
  for (int s = 0; s < 16; ++s) {
    const double beat = s * 0.25;
    const bool offBeat = s % 4 == 2;
    if (!offBeat && !(ghosts && s % 2 == 1)) continue;
    if (isBreakdown(bar) && !offBeat) continue;
    const double velocity = offBeat ? 0.6 : 0.25;
    const double decay =
        (offBeat && s == 14 && bar >= 32) ? 0.12 : 0.035;  // open hat at the end of the bar
    song.add(at(bar, beat), hat(velocity, decay, seedOf(5, s)),
             Place{0.16, (s % 2) ? -0.35 : 0.3, 0.05, 0.0, false});
  }
}

void addBass(Arrangement& song, int bar) {
  if (bar < 2) return;
  const int root = chordOf(bar).bass;
  const Place place{0.5, 0.0, 0.02, 0.0, false};
  if (isFill(bar)) {
    static constexpr int kWalk[8] = {0, 0, 2, 2, 4, 4, 7, 9};  // G up to E, leaning on the loop's F
    for (int e = 0; e < 8; ++e)
      song.add(at(bar, e * 0.5), bass(root + kWalk[e], beats(0.42), 0.9), place);
    return;
  }
  if (bar < 4 || isBreakdown(bar)) {
    for (int h = 0; h < 2; ++h) song.add(at(bar, h * 2.0), bass(root, beats(1.8), 0.6), place);
    return;
  }
  // Driving eighths with an octave kick-back on the off-beats of 2 and 4.
  static constexpr int kPattern[8] = {0, 0, 0, 12, 0, 0, 7, 12};
  for (int e = 0; e < 8; ++e) {
    const double velocity = (e % 2 == 0) ? 0.95 : 0.75;
    song.add(at(bar, e * 0.5), bass(root + kPattern[e], beats(0.4), velocity), place);
  }
}

void addPad(Arrangement& song, int bar) {
  double brightness = 1.0;
  if (bar < 2)
    brightness = 0.45;
  else if (bar < 4)
    brightness = 0.65;
  else if (bar < 7)
    brightness = 0.85;
  else if (isBreakdown(bar))
    brightness = 0.7;
  const bool pumped = bar >= 4 && !isBreakdown(bar);
  const Stereo chord = pad(chordOf(bar).voices, beats(4.0), brightness,
                           0x9AD0ull + static_cast<std::uint64_t>(bar % 2));
  const double level = bar < 4 ? 0.75 : 0.55;  // the opening bars have little else
  song.add(at(bar, 0), chord, Place{level, 0.0, 0.35, 0.0, pumped});
}

void addArpeggio(Arrangement& song, int bar) {
  if (isBreakdown(bar)) return;
  const std::vector<int>& v = chordOf(bar).voices;
  static constexpr int kOrder[8] = {0, 1, 2, 3, 4, 3, 2, 1};  // 4 = the lowest voice an octave up
  double level = 1.0;
  if (bar < 2)
    level = 0.55;
  else if (bar < 4)
    level = 0.7;
  else if (bar < 7)
    level = 0.85;
  for (int s = 0; s < 16; ++s) {
    const int k = kOrder[s % 8];
    const int midi = (k == 4 ? v[0] + 12 : v[static_cast<std::size_t>(k)]) + 12;
    const double accent = (s % 4 == 0) ? 1.0 : 0.7;
    const double brightness = 0.6 + 0.4 * level;
    song.add(at(bar, s * 0.25), pluck(midi, accent * level, brightness),
             Place{0.10, (s % 2) ? 0.45 : -0.45, 0.18, 0.30, true});
  }
}

void addMelody(Arrangement& song, int firstBar, const std::vector<Note>& notes, double leadLevel,
               int leadShift, double bellLevel) {
  std::uint64_t n = 0;
  for (const Note& note : notes) {
    const std::size_t start = at(firstBar + note.bar, note.beat);
    if (leadLevel > 0.0)
      song.add(start, lead(note.midi + leadShift, beats(note.length * 0.92), 1.0, 0x1EADull + n),
               Place{leadLevel, -0.08, 0.3, 0.22, false});
    if (bellLevel > 0.0)
      song.add(start, bell(note.midi, 1.0, 0.55), Place{bellLevel, 0.15, 0.35, 0.25, false});
    ++n;
  }
}

void addEffects(Arrangement& song) {
  for (int bar : {8, 16, 28, 32})
    song.add(at(bar, 0), crash(1.0, 0xC2A5ull), Place{0.22, 0.0, 0.25, 0.0, false});
  // Risers into the loop, and into the breakdown's return.
  for (int bar : {kLoopStartBar - 1, 27, 31, kFillBar})
    song.add(at(bar, 0), riser(beats(4.0), 0x215Eull), Place{0.10, 0.0, 0.3, 0.0, false});
}

}  // namespace

Stereo synthesizeGameMusic() {
  Arrangement song(at(kLoopStartBar, 0), at(kBars, 0) - at(kLoopStartBar, 0));
  for (int bar = 0; bar < kBars; ++bar) {
    addPad(song, bar);
    addArpeggio(song, bar);
    addBass(song, bar);
    addDrums(song, bar);
  }
  addMelody(song, 8, kTheme, 0.30, -12, 0.10);
  addMelody(song, 16, kThemeHigh, 0.30, -12, 0.16);
  addMelody(song, 24, kBridge, 0.0, 0, 0.30);
  addMelody(song, 32, kThemeLast, 0.28, 0, 0.16);
  addEffects(song);

  MixSettings mix;
  mix.reverbSeconds = 1.8;
  mix.reverbDampingHz = 5500.0;
  mix.reverbReturn = 0.8;
  mix.delaySeconds = beats(0.75);  // dotted eighth
  mix.delayFeedback = 0.35;
  mix.delayReturn = 0.7;
  mix.peakDb = -3.0;
  return song.mixdown(mix);
}

}  // namespace assetgen
