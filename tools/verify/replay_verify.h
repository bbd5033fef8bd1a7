// Re-runs a replay file's input through the game's own code, headless, and
// says whether it plays out as the file claims.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace replay {

enum class Verdict { kOk, kMismatch, kDesync, kUnreadable };

struct VerifyReport {
  Verdict verdict = Verdict::kUnreadable;
  std::string error;          // for kUnreadable: why; otherwise empty
  int32_t score = 0;          // what the re-run scored
  int32_t recordedScore = 0;  // what the file claims
  int64_t frames = 0;         // frames re-run
  int32_t desyncSecond = -1;  // kDesync: second of the first differing digest
  std::string name;           // player name from the file
  std::string utcDate;        // "YYYY-MM-DDTHH:MM:SSZ"
};

// "ok" "mismatch" "desync" "unreadable"
const char* verdictName(Verdict verdict);

// Re-runs the play by the frame's step on a Play of its own: it touches no
// program state, so any number of calls may run at once on threads of their
// own. Allocates per call only outside the play.
// kDesync: a digest differs (desyncSecond counts from 0: digest k covers
// frames 60k ... 60k + 59). kMismatch: every digest agrees but the play ends
// on another frame or with another score than the file says.
VerifyReport verifyReplay(std::span<const uint8_t> fileBytes);

}  // namespace replay
