// The instruments: one rendered note or hit each.
#include "tools/assetgen/music_instruments.h"

#include <algorithm>
#include <cmath>

namespace assetgen::music {

using namespace audio;

namespace {
// Sample 0 maps to exactly 0 s, so the attack ramps of the form min(1, t / x) below start from
// silence.
double timeOf(std::size_t i) { return static_cast<double>(i) / kSampleRate; }

// Short linear fade at the very end so every note stops at exactly zero.
template <typename Buffer>
void endFade(Buffer& b, double seconds) {
  const std::size_t n = b.size();
  // Capped at the buffer's length, so a fade longer than the note covers the whole note. When f is
  // 0 the loop body never runs and nothing is divided by it. The last sample is multiplied by 0,
  // and the one f - 1 places before it by (f - 1) / f.
  const std::size_t f = std::min(n, secondsToFrames(seconds));
  for (std::size_t i = 0; i < f; ++i)
    b[n - 1 - i] = static_cast<float>(b[n - 1 - i] * (static_cast<double>(i) / f));
}
void endFade(Stereo& s, double seconds) {
  endFade(s.left, seconds);
  endFade(s.right, seconds);
}
}  // namespace

Mono kick(double velocity) {
  Mono out(secondsToFrames(0.42));
  double phase = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    // The pitch drops from 162 Hz at the hit toward 47 Hz with a 28 ms time constant.
    const double hz = 47.0 + 115.0 * std::exp(-t / 0.028);
    // Phase is summed sample by sample, in cycles, because the frequency keeps moving;
    // sinCycles(hz * t) would bend the pitch wrongly.
    phase += hz / kSampleRate;
    const double body = sinCycles(phase) * std::exp(-t / 0.22);
    const double click = sinCycles(1900.0 * t) * std::exp(-t / 0.0035) * 0.12;
    const double attack = std::min(1.0, t / 0.0008);
    // tanh rounds off the peaks. Dividing by tanh(1.6) undoes its level loss, so an input of 1
    // comes out as 1 before velocity is applied.
    out[i] =
        static_cast<float>(velocity * attack * std::tanh(1.6 * (body + click)) / std::tanh(1.6));
  }
  endFade(out, 0.02);
  return out;
}

Mono snare(double velocity, std::uint64_t seed) {
  Mono out(secondsToFrames(0.32));
  Rng rng(seed);
  Svf band, high;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    const double tone = (sinCycles(185.0 * t) + 0.5 * sinCycles(330.0 * t)) * std::exp(-t / 0.045);
    // One white sample feeds both filters, but each filter keeps its own state, so they can't
    // share an Svf.
    const double white = rng.bipolar();
    const double noise =
        0.8 * band.process(white, 2200.0, 0.8).band + 0.5 * high.process(white, 5000.0, 0.7).high;
    const double attack = std::min(1.0, t / 0.0006);
    out[i] = static_cast<float>(velocity * attack * (0.45 * tone + noise * std::exp(-t / 0.085)));
  }
  endFade(out, 0.02);
  return out;
}

Mono hat(double velocity, double decaySeconds, std::uint64_t seed) {
  // Seven time constants bring the level under a thousandth: a decay of 0.035 s gives 0.255 s of
  // sound. The decay must be above zero, as it is a divisor in the loop.
  Mono out(secondsToFrames(decaySeconds * 7.0 + 0.01));
  Rng rng(seed);
  Svf high, band;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    const double white = rng.bipolar();
    const double v =
        high.process(white, 7500.0, 0.7).high + 0.6 * band.process(white, 11000.0, 2.0).band;
    const double attack = std::min(1.0, t / 0.0005);
    out[i] = static_cast<float>(velocity * attack * 0.6 * v * std::exp(-t / decaySeconds));
  }
  endFade(out, 0.005);
  return out;
}

Stereo crash(double velocity, std::uint64_t seed) {
  Stereo out(secondsToFrames(3.2));
  Rng rng(seed);
  Svf highL, highR, ringL, ringR;
  for (std::size_t i = 0; i < out.frames(); ++i) {
    const double t = timeOf(i);
    // The weights add up to 1: a splash that is gone within about half a second over a wash that
    // lasts. At 0.9 s only about 0.15 is left.
    const double env =
        std::min(1.0, t / 0.001) * (0.6 * std::exp(-t / 0.12) + 0.4 * std::exp(-t / 0.9));
    // Each side has its own noise, which makes the crash wide. The draws happen in the order
    // written, so changing it changes the sound for a given seed.
    const double wl = rng.bipolar(), wr = rng.bipolar();
    const double l =
        highL.process(wl, 4500.0, 0.6).high + 0.3 * ringL.process(wl, 6300.0, 4.0).band;
    const double r =
        highR.process(wr, 4500.0, 0.6).high + 0.3 * ringR.process(wr, 6100.0, 4.0).band;
    out.left[i] = static_cast<float>(velocity * env * 0.5 * l);
    out.right[i] = static_cast<float>(velocity * env * 0.5 * r);
  }
  endFade(out, 0.3);
  return out;
}

Stereo riser(double seconds, std::uint64_t seed) {
  Stereo out(secondsToFrames(seconds));
  Rng rng(seed);
  Svf fl, fr;
  for (std::size_t i = 0; i < out.frames(); ++i) {
    const double x = timeOf(i) / seconds;  // 0 .. 1
    // The sweep is even in octaves: 400 Hz at the start, 1600 Hz halfway, 6400 Hz at the end.
    const double cutoff = 400.0 * std::pow(16.0, x);
    const double env = x * x;
    out.left[i] = static_cast<float>(env * fl.process(rng.bipolar(), cutoff, 2.5).band);
    out.right[i] = static_cast<float>(env * fr.process(rng.bipolar(), cutoff * 1.03, 2.5).band);
  }
  // The level is highest at the very end, so this fade does real work here: without it the noise
  // would break off with a click.
  endFade(out, 0.03);
  return out;
}

Mono bass(double midi, double gateSeconds, double velocity) {
  const Adsr env{0.003, 0.18, 0.55, 0.03};
  Mono out(env.lengthFrames(gateSeconds));
  const double hz = midiToHz(midi);
  Saw saw;
  Sine sub;
  Svf filter;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    // Velocity sets the brightness as well as the level: at 0.9 the cutoff starts at 1510 Hz, at
    // 0.6 at 1060 Hz, and both fall toward 160 Hz.
    const double cutoff = 160.0 + 1500.0 * velocity * std::exp(-t / 0.07);
    const double raw = 0.7 * saw.next(hz) + 0.6 * sub.next(hz);
    out[i] = static_cast<float>(velocity * env.at(t, gateSeconds) *
                                filter.process(raw, cutoff, 0.9).low);
  }
  endFade(out, 0.004);
  return out;
}

Stereo pad(const std::vector<int>& notes, double gateSeconds, double brightness, std::uint64_t seed,
           double releaseSeconds) {
  const Adsr env{0.35, 1.0, 1.0, releaseSeconds};
  Stereo out(env.lengthFrames(gateSeconds));
  Rng rng(seed);
  static constexpr double kDetuneCents[3] = {-9.0, 0.0, 8.0};
  // Three saws per note that drift against each other add up roughly by power, hence the square
  // root: four notes give 0.5 / sqrt(12), about 0.144. The chord needs at least one note, as the
  // count is a divisor.
  const double voiceGain = 0.5 / std::sqrt(static_cast<double>(notes.size()) * 3.0);
  // Raw saws first (the middle one of each note shared by both sides), then
  // one filter per side for the whole chord: the filter is linear, so this
  // is the same as filtering each note, at a fraction of the cost.
  for (int note : notes) {
    // Braced initialisers run left to right, so the three draws reach the saws in a fixed order
    // and a seed gives the same pad each time.
    Saw saws[3] = {Saw(rng.uniform()), Saw(rng.uniform()), Saw(rng.uniform())};
    double hz[3];
    // A MIDI step is 100 cents, so -9 cents becomes note - 0.09.
    for (int v = 0; v < 3; ++v) hz[v] = midiToHz(note + kDetuneCents[v] / 100.0);
    for (std::size_t i = 0; i < out.frames(); ++i) {
      const double a = saws[0].next(hz[0]), b = saws[1].next(hz[1]), c = saws[2].next(hz[2]);
      out.left[i] += static_cast<float>(a + 0.6 * b);
      out.right[i] += static_cast<float>(c + 0.6 * b);
    }
  }
  Svf filterL, filterR;
  // This 0.0 never reaches a filter, since frame 0 sets the cutoff first. It is declared outside
  // the loop to hold its value between steps. At brightness 0.7 it climbs from 350 to 1330 Hz in
  // 0.6 s.
  double cutoff = 0.0;
  for (std::size_t i = 0; i < out.frames(); ++i) {
    const double t = timeOf(i);
    // The filter opens with the swell, like a bowed or breathed chord;
    // stepped every 32 frames, far below hearing.
    if (i % 32 == 0) cutoff = (500.0 + 1400.0 * std::min(1.0, t / 0.6)) * brightness;
    const double g = voiceGain * env.at(t, gateSeconds);
    // The raw sum is read and overwritten in place, so this pass can start only after all the
    // notes have been added.
    out.left[i] = static_cast<float>(g * filterL.process(out.left[i], cutoff, 0.7).low);
    out.right[i] = static_cast<float>(g * filterR.process(out.right[i], cutoff, 0.7).low);
  }
  endFade(out, 0.01);
  return out;
}

Mono bell(double midi, double velocity, double decaySeconds) {
  // The 8 s cap takes over for decays above about 1.45 s; the end fade then removes what is still
  // ringing.
  Mono out(secondsToFrames(std::min(decaySeconds * 5.5, 8.0)));
  const double hz = midiToHz(midi);
  double carrier = 0.0, modulator = 0.0, glassPhase = 0.0;
  Decay strike(0.12), ring(decaySeconds), glassRing(decaySeconds * 0.3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    // Index falls fast: bright strike, then a nearly pure ring.
    const double index = 0.25 + 1.8 * strike.next();
    // The index is in radians while sinCycles takes cycles, hence the division.
    const double tone = sinCycles(carrier + index * sinCycles(modulator) / kTwoPi);
    const double glass = 0.12 * sinCycles(glassPhase) * glassRing.next();
    carrier += hz / kSampleRate;
    // The ratios 3.5 and 2.76 are not whole numbers, so the overtones miss the harmonic series and
    // sound like struck metal or glass.
    modulator += 3.5 * hz / kSampleRate;
    glassPhase += 2.76 * hz / kSampleRate;
    // Dropping whole cycles leaves the sine unchanged and keeps the phase small, so it loses no
    // precision over a long ring.
    carrier -= std::floor(carrier);
    modulator -= std::floor(modulator);
    glassPhase -= std::floor(glassPhase);
    const double env = std::min(1.0, t / 0.002) * ring.next();
    out[i] = static_cast<float>(velocity * env * (tone + glass));
  }
  endFade(out, 0.05);
  return out;
}

Mono pluck(double midi, double velocity, double brightness) {
  Mono out(secondsToFrames(0.4));
  const double hz = midiToHz(midi);
  double carrier = 0.0, modulator = 0.0;
  Decay strike(0.03), ring(0.11);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    // Brightness scales the modulation, not a filter: at 0 only a plain sine is left.
    const double index = brightness * (0.2 + 1.6 * strike.next());
    const double tone = sinCycles(carrier + index * sinCycles(modulator) / kTwoPi);
    carrier += hz / kSampleRate;
    // With a whole ratio of 2 the overtones are odd harmonics of the note, so the pluck stays in
    // tune where the bell clangs.
    modulator += 2.0 * hz / kSampleRate;
    carrier -= std::floor(carrier);
    modulator -= std::floor(modulator);
    const double env = std::min(1.0, t / 0.0015) * ring.next();
    out[i] = static_cast<float>(velocity * env * tone);
  }
  endFade(out, 0.03);
  return out;
}

Mono lead(double midi, double gateSeconds, double velocity, std::uint64_t seed) {
  const Adsr env{0.012, 0.35, 0.75, 0.09};
  Mono out(env.lengthFrames(gateSeconds));
  const double hz = midiToHz(midi);
  Rng rng(seed);
  Saw a(rng.uniform()), b(rng.uniform());
  Svf filter, breath;
  Decay opening(0.15);
  Sine vibrato;
  double phase = 0.0, cutoff = 0.0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = timeOf(i);
    // Vibrato only after the note has settled, as a player would.
    const double depth = 0.004 * std::clamp((t - 0.18) / 0.25, 0.0, 1.0);
    // All three oscillators below follow f, so they sway together. Depth is 0 until 0.18 s and
    // full from 0.43 s, about 7 cents each way.
    const double f = hz * (1.0 + depth * vibrato.next(5.2));
    phase += f / kSampleRate;
    phase -= std::floor(phase);
    const double tone = 0.5 * a.next(f * 1.003) + 0.5 * b.next(f * 0.997) + 0.5 * sinCycles(phase);
    // Stepped on every sample, although the value is used on one in 16; moved inside the if, the
    // filter would close 16 times more slowly.
    const double opened = opening.next();
    if (i % 16 == 0) cutoff = 1400.0 + 2200.0 * opened;  // stepped: saves a tan() per sample
    // The noise band sits at three times the note's pitch and joins after the low-pass, so the
    // closing filter does not dull it.
    const double air = breath.process(rng.bipolar(), hz * 3.0, 1.5).band * 0.08;
    out[i] = static_cast<float>(velocity * env.at(t, gateSeconds) *
                                (filter.process(tone, cutoff, 0.8).low + air));
  }
  endFade(out, 0.005);
  return out;
}

}  // namespace assetgen::music
