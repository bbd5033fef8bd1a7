// Re-runs a replay through the game and checks every digest.
#include "tools/verify/replay_verify.h"

#include <memory>

#include "app/play_session.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

namespace replay {

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::kOk: return "ok";
    case Verdict::kMismatch: return "mismatch";
    case Verdict::kDesync: return "desync";
    case Verdict::kUnreadable: return "unreadable";
  }
  // Reached only when v holds a value outside the enum, since each enumerator returns from the
  // switch.
  return "unreadable";
}

VerifyReport verifyReplay(std::span<const uint8_t> fileBytes) {
  VerifyReport report;
  Record rec;
  // The verdict starts as kUnreadable, so each early return from here to the start of the re-run
  // needs to set only the error.
  if (!readReplay(fileBytes, rec, report.error)) return report;
  report.name = rec.name;
  report.utcDate = formatUtc(rec.utcSeconds);
  report.recordedScore = rec.score;
  if (rec.rulesVersion != kRulesVersion) {
    report.error = "made by a game of rules version " + std::to_string(rec.rulesVersion) +
                   "; this one plays version " + std::to_string(kRulesVersion);
    return report;
  }
  if (rec.incomplete) {
    report.error = "an incomplete recording: the play outlasted the recorder";
    return report;
  }

  // The play as the title's start entry leaves it, on this call's own Play
  // (too large for a thread's stack).
  const auto play = std::make_unique<Play>();
  // Declared after play, so it is destroyed first, while the Play still exists.
  PlayScope scope(*play);
  beginPlay(rec.heldBefore);
  stopRecording();  // a re-run records nothing

  report.verdict = Verdict::kOk;
  int64_t frame = 0;
  bool ended = false;
  for (const Run& run : rec.runs) {
    for (uint32_t i = 0; i < run.frames && !ended; ++i) {
      stepPlay(run.input);
      ++frame;
      // frame already counts the step just made, hence the minus one: with a digest every 60
      // frames, frame 120 is checked against digest 1.
      if (frame % kDigestEvery == 0 &&
          playStateDigest() != rec.digests[size_t(frame / kDigestEvery - 1)]) {
        report.verdict = Verdict::kDesync;
        report.desyncSecond = int32_t(frame / kDigestEvery - 1);
        ended = true;
      }
      // Input left over after the end is not played, so frame stays below rec.frames and the check
      // after the loop sees it.
      if (playEnded()) ended = true;
    }
    if (ended) break;
  }
  report.frames = frame;
  report.score = gameState().score;
  // A desync keeps its verdict. Still being in the game scene means the input ran out before the
  // play ended.
  if (report.verdict == Verdict::kOk &&
      (sceneState().SceneId == SceneCode::kGame || frame != int64_t(rec.frames) ||
       gameState().score != rec.score)) {
    report.verdict = Verdict::kMismatch;
  }
  return report;
}

}  // namespace replay
