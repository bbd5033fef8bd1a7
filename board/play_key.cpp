// Play keys and the canonical re-encoding of a replay.
#include "board/play_key.h"

#include "board/play_timeline.h"
#include "board/sha256.h"
#include "input/buttons.h"

namespace board {
namespace {

// The shift must leave the bit inside one byte, because the cast would cut it off without a
// warning.
constexpr uint8_t kPause = uint8_t(kBitButton1 << 3);  // logical button 4
constexpr uint8_t kFast = uint8_t(kBitButton1);        // logical button 1
constexpr uint8_t kSteering = uint8_t(kDirectionBits) | kFast;

// Writes the low byte first at a fixed width, so a hash over the result doesn't depend on the
// machine's byte order: 0x0102 in 2 bytes becomes 02 01.
void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The directions steerPlayer acts on, in its order: the first held pair of
// neighbours, else the first single direction.
uint8_t resolvedDirections(uint8_t held) {
  // Pairs stand before single directions, so Up, Right and Down held together give Up and Right,
  // while Up and Down, which form no pair, give Up. Reordering the entries changes play keys.
  constexpr uint8_t kOrder[] = {kBitUp | kBitRight,
                                kBitRight | kBitDown,
                                kBitDown | kBitLeft,
                                kBitLeft | kBitUp,
                                kBitUp,
                                kBitRight,
                                kBitDown,
                                kBitLeft};
  for (uint8_t d : kOrder) {
    if ((held & d) == d) return d;
  }
  return 0;
}

// The speed button held without a direction reads as 0, so it makes no difference to the key.
uint8_t steeringRead(uint8_t input) {
  const uint8_t d = resolvedDirections(uint8_t(input & kDirectionBits));
  return d == 0 ? 0 : uint8_t(d | (input & kFast));
}

// Calls read(input as read, steering frame or not) for every frame.
template <typename F>
void eachFrameRead(const replay::Record& record, F&& read) {
  const PlayTimeline& timeline = playTimeline();
  uint8_t previous = record.heldBefore;
  bool paused = false;
  uint32_t unpaused = 0;
  for (const replay::Run& run : record.runs) {
    for (uint32_t i = 0; i < run.frames; ++i) {
      const uint8_t input = run.input;
      const bool press = (input & kPause) != 0 && (previous & kPause) == 0;
      previous = input;
      // The toggle comes before the steering test, so the frame that pauses is already paused and
      // the one that resumes already counts. Pressed at frames 10 and 15, frames 10 to 14 are
      // paused and frame 15 is unpaused frame 10.
      if (press) paused = !paused;
      uint8_t seen = press ? kPause : 0;
      const bool steering = !paused && timeline.steers(unpaused);
      // Counted after the test above, since the timeline numbers unpaused frames from 0.
      if (!paused) ++unpaused;
      if (steering) seen = uint8_t(seen | steeringRead(input));
      read(seen, steering);
    }
  }
}

}  // namespace

uint8_t normalisedHeldBefore(const replay::Record& record) {
  const uint8_t first = record.runs.empty() ? 0 : record.runs.front().input;
  return uint8_t(record.heldBefore & first);
}

std::vector<uint8_t> inputAsRead(const replay::Record& record) {
  std::vector<uint8_t> out;
  out.reserve(record.frames);
  eachFrameRead(record, [&](uint8_t seen, bool) { out.push_back(seen); });
  return out;
}

std::vector<uint8_t> steeringOf(const replay::Record& record) {
  std::vector<uint8_t> out;
  out.reserve(playTimeline().steerFrames);
  eachFrameRead(record, [&](uint8_t seen, bool steering) {
    if (steering) out.push_back(uint8_t(seen & kSteering));
  });
  return out;
}

CanonicalPlay canonicalPlay(const replay::Record& record) {
  CanonicalPlay c;
  c.record = record;
  c.record.formatVersion = replay::kFormatVersion;
  c.record.heldBefore = normalisedHeldBefore(record);
  c.record.runs.clear();
  for (const replay::Run& run : record.runs) {
    // Dropping empty runs first lets their neighbours merge: A for 3 frames, B for 0, A for 2
    // becomes A for 5.
    if (run.frames == 0) continue;
    if (!c.record.runs.empty() && c.record.runs.back().input == run.input) {
      c.record.runs.back().frames += run.frames;
    } else {
      c.record.runs.push_back(run);
    }
  }

  // "NRKPLAY2", rules version, then (input as read, frames) per run of it.
  std::vector<uint8_t> play = {'N', 'R', 'K', 'P', 'L', 'A', 'Y', '2'};
  putLe(play, c.record.rulesVersion, 2);
  // These runs follow the input as read, not the stored runs, so a change in a button the rules
  // ignore doesn't start a new one.
  uint8_t runInput = 0;
  uint32_t runFrames = 0;
  auto endRun = [&] {
    // Nothing is open before the first frame, and a play without frames adds nothing after the
    // rules version.
    if (runFrames == 0) return;
    play.push_back(runInput);
    putLe(play, runFrames, 4);
  };
  eachFrameRead(c.record, [&](uint8_t seen, bool steering) {
    if (steering) c.steering.push_back(uint8_t(seen & kSteering));
    if (runFrames > 0 && seen == runInput) {
      ++runFrames;
      return;
    }
    endRun();
    runInput = seen;
    runFrames = 1;
  });
  // The callback closes a run only when a different one starts, so the last is still open here.
  // Without this call, plays differing only in their last run would share a key.
  endRun();
  c.playKey = sha256Hex(play);

  // The verdict of a re-run depends on the play and on what the file claims.
  std::vector<uint8_t> claim(c.playKey.begin(), c.playKey.end());
  // Two files with the same input but different claimed scores share a play key and get different
  // verdict keys.
  putLe(claim, uint32_t(c.record.score), 4);
  putLe(claim, c.record.frames, 4);
  claim.push_back(c.record.incomplete ? 1 : 0);
  for (uint64_t d : c.record.digests) putLe(claim, d, 8);
  c.verdictKey = sha256Hex(claim);

  // Written from the merged record with its raw input, so files with equal play keys can still
  // differ in their bytes.
  c.file = replay::writeReplay(c.record);
  return c;
}

}  // namespace board
