// Records the play in progress for its replay.
#include "game/play_recorder.h"

#include <array>
#include <bit>
#include <cstring>

#include "files/ranking_file.h"
#include "files/replay_store.h"
#include "game/play_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "platform/platform.h"

PlayRecording playRecording;

namespace {

std::array<replay::Run, kRecorderRuns> runs;
std::array<uint64_t, kRecorderDigests> digests;
// Room for the longest file: every run seven bytes, every digest eight.
constexpr size_t kRecorderFileBytes =
    128 + 7 * size_t(kRecorderRuns) + 8 * size_t(kRecorderDigests);

struct Fnv {
  uint64_t h = 0xcbf29ce484222325ULL;
  void add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFFU;
      h *= 0x100000001b3ULL;
    }
  }
  void add(double d) { add(std::bit_cast<uint64_t>(d)); }
};

}  // namespace

void startRecording(uint8_t heldBefore, bool midFrame) {
  playRecording = PlayRecording{};
  playRecording.pending = true;
  playRecording.active = true;
  playRecording.heldBefore = heldBefore;
  playRecording.skipFrameEnd = midFrame;
}

void stopRecording() {
  playRecording.active = false;
  playRecording.pending = false;
}

void resetRecorder() { playRecording = PlayRecording{}; }

bool recordFrameEnd(uint8_t input, bool stillInPlay) {
  PlayRecording& r = playRecording;
  if (!r.pending) return false;
  if (r.skipFrameEnd) {
    r.skipFrameEnd = false;
    return false;
  }
  if (r.active) {
    if (r.frames >= replay::kMaxFrames) {
      r.incomplete = true;
      r.active = false;
    } else if (r.runCount > 0 && runs[size_t(r.runCount - 1)].input == input) {
      runs[size_t(r.runCount - 1)].frames += 1;
    } else if (r.runCount < kRecorderRuns) {
      runs[size_t(r.runCount++)] = replay::Run{input, 1};
    } else {
      r.incomplete = true;
      r.active = false;
    }
  }
  if (r.active) {
    r.frames += 1;
    if (r.frames % replay::kDigestEvery == 0) digests[size_t(r.digestCount++)] = playStateDigest();
  }
  if (stillInPlay) return false;
  r.finished = !r.incomplete;
  r.active = false;
  r.pending = false;
  return true;
}

std::span<const replay::Run> recordedRuns() {
  return std::span(runs).first(size_t(playRecording.runCount));
}

std::span<const uint64_t> recordedDigests() {
  return std::span(digests).first(size_t(playRecording.digestCount));
}

replay::Record recordingAsRecord(const char* name, int64_t utcSeconds) {
  const PlayRecording& r = playRecording;
  replay::Record rec;
  rec.rulesVersion = kRulesVersion;
  rec.incomplete = !r.finished;
  rec.heldBefore = r.heldBefore;
  rec.name = name;
  rec.utcSeconds = utcSeconds;
  rec.score = score;
  rec.frames = r.frames;
  const auto rs = recordedRuns();
  rec.runs.assign(rs.begin(), rs.end());
  const auto ds = recordedDigests();
  rec.digests.assign(ds.begin(), ds.end());
  return rec;
}

void keepRecordedPlay() {
  if (!rankingIsOnDisk() || playRecording.frames == 0) return;
  static std::array<uint8_t, kRecorderFileBytes> file;
  replay::View v;
  v.rulesVersion = kRulesVersion;
  v.incomplete = !playRecording.finished;
  v.heldBefore = playRecording.heldBefore;
  v.name = playerName();
  v.utcSeconds = plat::utcNow();
  v.score = score;
  v.frames = playRecording.frames;
  v.runs = recordedRuns();
  v.digests = recordedDigests();
  const size_t n = replay::writeReplayInto(file, v);
  if (n > file.size()) return;
  RankEntry entry;
  entry.score = score;
  entry.stage = kEnteredStage;
  std::memcpy(entry.name.data(), playerName(), strnlen(playerName(), entry.name.size() - 1));
  keepPlayReplay(std::span(file).first(n), entry);
  plat::boardSubmit(std::span(file).first(n));
}

uint64_t playStateDigest() {
  Fnv f;
  f.add(uint64_t(PlayerSlot.active));
  f.add(PlayerSlot.x);
  f.add(PlayerSlot.y);
  for (const GameObject& b : BulletPool) {
    if (!b.active) continue;
    f.add(b.x);
    f.add(b.y);
  }
  f.add(uint64_t(uint32_t(hitCount)));
  f.add(uint64_t(uint32_t(timeLeft)));
  f.add(uint64_t(uint32_t(score)));
  f.add(uint64_t(randomDrawCount()));
  return f.h;
}
