// The replay file (.nrp): a play's logical input, run-length encoded, with
// state digests to find the second a re-run parts from it. Pure: bytes in,
// record out and back, no platform and no globals.
//
// Layout, little-endian, offsets in bytes:
//   0  magic "NRKP"               4  u16 format version   6  u16 rules version
//   8  u8 flags (1: incomplete)   9  u8 input held before the first frame
//  10  u8 name length (bytes)    11  name, UTF-8 (files/player_name.h)
//   +  i64 UTC seconds since 1970, i32 final score, u32 frames
//   +  u32 input bytes, then items: a code byte c; c < 128: the inputs of the
//      next c + 1 single frames, a byte each; c = 128: a run, u8 input and
//      LEB128 frames (2 ... 2^32-1). Single frames go in groups of 128, the
//      last group of a stretch shorter; a run is never one frame long.
//   +  u32 digests, then u64 each: the state after every 60th frame
//   +  u32 CRC-32 of every byte before it
// Input bits: 1 up, 2 right, 4 down, 8 left, 16 << (k - 1) logical button k.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

inline constexpr uint16_t kFormatVersion = 1;
inline constexpr int kDigestEvery = 60;  // frames

// What the game can play back, in one place. The reader refuses files past
// the size and the frames; watchable() refuses more runs than the recorder
// and the watcher hold. The watcher, the board (422 "unwatchable") and
// neroka --replay all ask watchable(), so the board never keeps a replay the
// game could not show.
inline constexpr size_t kMaxFileBytes = 1 << 20;
// The longest recording: one hour of frames, pauses included.
inline constexpr uint32_t kMaxFrames = 60 * 60 * 60;
// The last date a replay can carry: 9999-12-31T23:59:59Z.
inline constexpr int64_t kLastUtcSecond = 253402300799;
inline constexpr uint32_t kMaxRuns = 32768;
inline constexpr uint8_t kFlagIncomplete = 1;

struct Run {
  uint8_t input = 0;
  uint32_t frames = 0;
  bool operator==(const Run&) const = default;
};

struct Record {
  uint16_t formatVersion = kFormatVersion;  // as read; the writer always writes its own
  uint16_t rulesVersion = 0;
  bool incomplete = false;
  uint8_t heldBefore = 0;  // input held on the frame before the play's first
  std::string name;
  int64_t utcSeconds = 0;
  int32_t score = 0;
  uint32_t frames = 0;
  std::vector<Run> runs;          // cover exactly `frames` frames
  std::vector<uint64_t> digests;  // one per whole 60 frames
};

// The same fields over someone else's storage, for writing without allocating.
struct View {
  uint16_t rulesVersion = 0;
  bool incomplete = false;
  uint8_t heldBefore = 0;
  std::string_view name;
  int64_t utcSeconds = 0;
  int32_t score = 0;
  uint32_t frames = 0;
  std::span<const Run> runs;
  std::span<const uint64_t> digests;
};

std::vector<uint8_t> writeReplay(const Record& record);
// Writes into `out` and returns the file's size; when that is more than
// out.size(), nothing usable was written (call again with room for it).
size_t writeReplayInto(std::span<uint8_t> out, const View& view);
// False with a one-line reason on anything a writer of this or an older
// format version could not have written.
bool readReplay(std::span<const uint8_t> bytes, Record& out, std::string& error);
// The record's input, one byte a frame.
std::vector<uint8_t> frameInputs(const Record& record);

// True when the game can play the record back (see kMaxRuns); says why not.
bool watchable(const Record& record, std::string* why = nullptr);

// "YYYY-MM-DDTHH:MM:SSZ".
std::string formatUtc(int64_t utcSeconds);

uint32_t crc32(std::span<const uint8_t> bytes);

// A file the game wrote, judged cheaply: the magic, and the closing
// checksum matches what it covers. Nothing else is read.
bool hasReplayEnvelope(std::span<const uint8_t> bytes);

}  // namespace replay
