// Records the play in progress for its replay.
#include "game/play_recorder.h"

#include <array>
#include <cstring>

#include "files/player_name.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "net/board_client.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "platform/platform.h"

namespace {

// Room for the longest file: every run seven bytes, every digest eight.
constexpr size_t kRecorderFileBytes =
    128 + 7 * size_t(kRecorderRuns) + 8 * size_t(kRecorderDigests);

// FNV-1a, fed the eight bytes of each value low byte first by shifts, so the hash is the same
// whatever the machine's byte order. Each byte is multiplied in, so the order of the add() calls
// counts.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ULL;
  void add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFFU;
      h *= 0x100000001b3ULL;
    }
  }
  // The double's bits, as std::bit_cast gives them (which emscripten's C++
  // library lacks).
  void add(double d) {
    // Exact bits: 0.0 and -0.0, equal to ==, hash apart.
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    add(bits);
  }
};

}  // namespace

// Resets the bookkeeping but not the run and digest buffers, whose old entries lie past runCount
// and digestCount. With midFrame the next recordFrameEnd() stores nothing.
void startRecording(uint8_t heldBefore, bool midFrame) {
  gameState().playRecording = PlayRecording{};
  gameState().playRecording.pending = true;
  gameState().playRecording.active = true;
  gameState().playRecording.heldBefore = heldBefore;
  gameState().playRecording.skipFrameEnd = midFrame;
}

void stopRecording() {
  gameState().playRecording.active = false;
  gameState().playRecording.pending = false;
}

// `active` means frames are still stored, `pending` that the play's end is still awaited. A full
// recording clears only `active`, so the end is still reported, by a single true. Inputs 2, 2, 0
// become the runs {2, 2} and {0, 1}.
bool recordFrameEnd(uint8_t input, bool stillInPlay) {
  PlayRecording& r = gameState().playRecording;
  if (!r.pending) return false;
  if (r.skipFrameEnd) {
    r.skipFrameEnd = false;
    return false;
  }
  if (r.active) {
    // Frame 216000 is still stored; the one after it marks the recording incomplete.
    if (r.frames >= replay::kMaxFrames) {
      r.incomplete = true;
      r.active = false;
    } else if (r.runCount > 0 &&
               gameState().recordedRunBuffer[size_t(r.runCount - 1)].input == input) {
      gameState().recordedRunBuffer[size_t(r.runCount - 1)].frames += 1;
    } else if (r.runCount < kRecorderRuns) {
      gameState().recordedRunBuffer[size_t(r.runCount++)] = replay::Run{input, 1};
    } else {
      r.incomplete = true;
      r.active = false;
    }
  }
  if (r.active) {
    r.frames += 1;
    // Counted after the increment, so the first digest is the state after frame 60, the second
    // after 120; a full hour gives 3600.
    if (r.frames % replay::kDigestEvery == 0)
      gameState().recordedDigestBuffer[size_t(r.digestCount++)] = playStateDigest();
  }
  // Tested last, so the frame that ends the play is stored too.
  if (stillInPlay) return false;
  r.finished = !r.incomplete;
  r.active = false;
  r.pending = false;
  return true;
}

std::span<const replay::Run> recordedRuns() {
  return std::span(gameState().recordedRunBuffer).first(size_t(gameState().playRecording.runCount));
}

std::span<const uint64_t> recordedDigests() {
  return std::span(gameState().recordedDigestBuffer)
      .first(size_t(gameState().playRecording.digestCount));
}

replay::Record recordingAsRecord(const char* name, int64_t utcSeconds) {
  const PlayRecording& r = gameState().playRecording;
  replay::Record rec;
  rec.rulesVersion = kRulesVersion;
  rec.incomplete = !r.finished;
  rec.heldBefore = r.heldBefore;
  rec.name = name;
  rec.utcSeconds = utcSeconds;
  rec.score = gameState().score;
  rec.frames = r.frames;
  const auto rs = recordedRuns();
  rec.runs.assign(rs.begin(), rs.end());
  const auto ds = recordedDigests();
  rec.digests.assign(ds.begin(), ds.end());
  return rec;
}

void keepRecordedPlay() {
  if (!rankingIsOnDisk() || gameState().playRecording.frames == 0) return;
  static std::array<uint8_t, kRecorderFileBytes> file;
  replay::View v;
  v.rulesVersion = kRulesVersion;
  v.incomplete = !gameState().playRecording.finished;
  v.heldBefore = gameState().playRecording.heldBefore;
  v.name = playerName();
  v.utcSeconds = plat::utcNow();
  v.score = gameState().score;
  v.frames = gameState().playRecording.frames;
  v.runs = recordedRuns();
  v.digests = recordedDigests();
  const size_t n = replay::writeReplayInto(file, v);
  // Must come before first(n), which is undefined past the array's end.
  if (n > file.size()) return;
  RankEntry entry;
  entry.score = gameState().score;
  entry.stage = kEnteredStage;
  std::memcpy(entry.name.data(), playerName(), strnlen(playerName(), entry.name.size() - 1));
  keepPlayReplay(std::span(file).first(n), entry);
  net::boardSubmit(std::span(file).first(n));
}

// Covers live bullets in slot order and leaves effects out. Reordering or adding a field changes
// the digests, so replays already written would no longer match.
uint64_t playStateDigest() {
  Fnv f;
  f.add(uint64_t(objectState().PlayerSlot.active));
  f.add(objectState().PlayerSlot.x);
  f.add(objectState().PlayerSlot.y);
  const ObjectState& s = objectState();
  for (int32_t i = 0; i < s.bulletTop; ++i) {
    const GameObject& b = s.BulletPool[size_t(i)];
    if (!b.active) continue;
    f.add(b.x);
    f.add(b.y);
  }
  // Through uint32_t first, so a negative count is not sign-extended: -1 is hashed as 0xFFFFFFFF.
  f.add(uint64_t(uint32_t(gameState().hitCount)));
  f.add(uint64_t(uint32_t(gameState().timeLeft)));
  f.add(uint64_t(uint32_t(gameState().score)));
  // Shows an extra random draw even before it has moved anything.
  f.add(uint64_t(randomDrawCount()));
  return f.h;
}
