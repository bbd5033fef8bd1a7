// Records the play in progress for its replay: the input of every frame,
// run-length encoded into a fixed buffer, and a digest of the play's state
// after every 60th frame. Nothing is allocated; a play too long for the
// buffers stops being recorded and is marked incomplete.
#pragma once

#include <cstdint>
#include <span>

#include "files/replay_file.h"

// Bumped whenever a change to the game would change how a recorded input plays.
inline constexpr uint16_t kRulesVersion = 1;

inline constexpr int kRecorderRuns = int(replay::kMaxRuns);
inline constexpr int kRecorderDigests = int(replay::kMaxFrames) / replay::kDigestEvery;

struct PlayRecording {
  bool pending = false;       // a play started and has not ended yet
  bool active = false;        // recording this play now
  bool finished = false;      // the play reached the title; the recording is whole
  bool incomplete = false;    // the buffers ran full before the play ended
  bool skipFrameEnd = false;  // started inside a frame that belongs to the title
  uint8_t heldBefore = 0;
  uint32_t frames = 0;
  int32_t runCount = 0;
  int32_t digestCount = 0;
};

// The recording lives in the play's GameState (game/play_state.h).

// Starts a new recording; the next frame is the play's first. `heldBefore` is
// the input (playInputBits) of the frame that started the play. `midFrame`:
// called from inside that frame (the title's start entry), whose own end
// belongs to the title and is not recorded.
void startRecording(uint8_t heldBefore, bool midFrame = false);
// The end of each frame: records its input and, every 60th frame, the digest.
// Stops at the frame the play leaves the game scene, and then returns true.
bool recordFrameEnd(uint8_t input, bool stillInPlay);
void stopRecording();

std::span<const replay::Run> recordedRuns();
std::span<const uint64_t> recordedDigests();

// The recording as a replay record of the play's final score. Allocates:
// call it after the play, never during one.
replay::Record recordingAsRecord(const char* name, int64_t utcSeconds);

// Writes the ended play's replay beside the ranking (when the ranking is on
// disk), dated now, under the entry enterScore made. Allocates nothing.
void keepRecordedPlay();

// A hash of the player's place, the live bullets' places, the play's
// counters and the number of random draws.
uint64_t playStateDigest();
