// The state of the play in progress in one plain record: its counters, the
// sound cues it raised this frame, and its recording. Game code reaches it
// through gameState(), which is the thread's active play (scenes/play.h).
#pragma once

#include <array>
#include <cstdint>

#include "files/replay_file.h"
#include "game/play_recorder.h"

inline constexpr int32_t kPlayFrames = 3600;

struct GameState {
  int32_t hitCount = 0;     // bullets caught
  int32_t timeLeft = 0;     // frames of play left
  int32_t score = 0;        // equals hitCount; counted at each catch, saved at the end
  int32_t secondsLeft = 0;  // timeLeft / 60, for the display
  uint8_t paused = 0;       // objects hold still; only ever set in the game scene
  // Raised by the player when the play is over. The object update stops at
  // once and the game scene ends the play before the frame is drawn.
  uint8_t playOver = 0;
  int64_t sessionFrames = 0;  // frames a play session (app/play_session.h) has run
  // Sound cues (game/sound_cues.h): raised during a frame, played at its end.
  uint8_t cueMove = 0;     // menu cursor moved
  uint8_t cueConfirm = 0;  // ranking or quit chosen
  uint8_t cueStart = 0;    // a new game started
  uint8_t cueHit = 0;      // the player caught a bullet
  // The recording of the play (game/play_recorder.h).
  PlayRecording playRecording;
  std::array<replay::Run, kRecorderRuns> recordedRunBuffer;
  std::array<uint64_t, kRecorderDigests> recordedDigestBuffer;
};

// Set with the rest of the play by usePlay (scenes/play.h); never null.
extern constinit thread_local GameState* activeGameState;
inline GameState& gameState() { return *activeGameState; }
