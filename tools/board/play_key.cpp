// Play keys and the canonical re-encoding of a replay.
#include "tools/board/play_key.h"

#include "tools/board/sha256.h"

namespace board {
namespace {

void putLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

uint8_t normalisedHeldBefore(const replay::Record& record) {
  const uint8_t first = record.runs.empty() ? 0 : record.runs.front().input;
  return uint8_t(record.heldBefore & first);
}

CanonicalPlay canonicalPlay(const replay::Record& record) {
  CanonicalPlay c;
  c.record = record;
  c.record.formatVersion = replay::kFormatVersion;
  c.record.heldBefore = normalisedHeldBefore(record);
  c.record.runs.clear();
  for (const replay::Run& run : record.runs) {
    if (run.frames == 0) continue;
    if (!c.record.runs.empty() && c.record.runs.back().input == run.input) {
      c.record.runs.back().frames += run.frames;
    } else {
      c.record.runs.push_back(run);
    }
  }

  // "NRKPLAY1", rules version, held-before, then (input, frames) per run.
  std::vector<uint8_t> play = {'N', 'R', 'K', 'P', 'L', 'A', 'Y', '1'};
  putLe(play, c.record.rulesVersion, 2);
  play.push_back(c.record.heldBefore);
  for (const replay::Run& run : c.record.runs) {
    play.push_back(run.input);
    putLe(play, run.frames, 4);
  }
  c.playKey = sha256Hex(play);

  // The verdict of a re-run depends on the play and on what the file claims.
  std::vector<uint8_t> claim(c.playKey.begin(), c.playKey.end());
  putLe(claim, uint32_t(c.record.score), 4);
  putLe(claim, c.record.frames, 4);
  claim.push_back(c.record.incomplete ? 1 : 0);
  for (uint64_t d : c.record.digests) putLe(claim, d, 8);
  c.verdictKey = sha256Hex(claim);

  c.file = replay::writeReplay(c.record);
  return c;
}

}  // namespace board
