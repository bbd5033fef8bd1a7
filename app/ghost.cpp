// The ghost of the player's best, stepped beside the player's play.
#include "app/ghost.h"

#include <array>
#include <string>

#include "app/play_session.h"
#include "app/replay_watch.h"
#include "files/options_file.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/replay_store.h"
#include "objects/renderer.h"
#include "platform/common/fresh.h"
#include "platform/platform.h"
#include "scenes/frame_step.h"
#include "scenes/play.h"
#include "scenes/scene_state.h"

namespace {

// Allocated with the program, never during a play.
Play ghostPlay;
std::array<uint8_t, replay::kMaxFileBytes + 1> ghostFile;
std::array<replay::Run, kRecorderRuns> ghostRuns;

struct Ghost {
  bool on = false;
  uint32_t frames = 0;  // of the replay
  uint32_t played = 0;  // frames fed so far
  int32_t run = 0;      // the run being fed, and the frames used of it
  uint32_t usedInRun = 0;
};
Ghost ghost;

// The best place with a kept replay: the places run from the best down.
int bestPlaceWithReplay() {
  std::array<char, kReplayPathSize> path{};
  for (int place = 0; place < kRankPlaces; ++place) {
    if (replayPath(place, path)) return place;
  }
  return -1;
}

// Feeds the next frame's recorded input; false when the replay is used up.
bool feedGhostFrame(uint8_t& input) {
  if (ghost.played >= ghost.frames) return false;
  const replay::Run& r = ghostRuns[size_t(ghost.run)];
  input = r.input;
  if (++ghost.usedInRun == r.frames) {
    ghost.run += 1;
    ghost.usedInRun = 0;
  }
  ghost.played += 1;
  return true;
}

}  // namespace

bool playStartsNextFrame() {
  const PlayRecording& r = gameState().playRecording;
  return sceneState().SceneId == SceneCode::kGame && r.pending && r.active && r.frames == 0 &&
         !r.skipFrameEnd && !watch.on;
}

bool beginGhost() {
  ghost = Ghost{};
  if (!gameOptions.ghost || watch.on) return false;
  const int place = bestPlaceWithReplay();
  if (place < 0) return false;
  const int n = readKeptReplay(place, ghostFile);
  if (n < 0 || size_t(n) > replay::kMaxFileBytes) return false;
  replay::Record rec;
  std::string error;
  if (!replay::readReplay(std::span(ghostFile).first(size_t(n)), rec, error)) return false;
  if (rec.rulesVersion != kRulesVersion || !replay::watchable(rec)) return false;
  std::copy(rec.runs.begin(), rec.runs.end(), ghostRuns.begin());
  ghost.frames = rec.frames;
  PlayScope scope(ghostPlay);
  beginPlay(rec.heldBefore);
  stopRecording();  // a play beside is no play of the player's
  ghost.on = true;
  return true;
}

void stepGhost() {
  if (!ghost.on) return;
  if (sceneState().SceneId != SceneCode::kGame || watch.on) {
    ghost.on = false;
    return;
  }
  // The scene's frame count moves only on frames of play, not paused ones.
  const int32_t target = sceneState().SceneFrames;
  const SceneState& its = ghostPlay.scene;
  for (int i = 0; i < kGhostCatchUpSteps && its.SceneFrames < target; ++i) {
    uint8_t input = 0;
    // Its events are let go: it sounds, loads, enters and keeps nothing.
    if (!feedGhostFrame(input) || stepFrame(ghostPlay, FrameInput{input, 0}).playOver ||
        its.SceneId != SceneCode::kGame) {
      ghost.on = false;
      return;
    }
  }
}

bool ghostRunning() { return ghost.on; }

const GameObject* ghostSpirit() {
  if (!ghost.on) return nullptr;
  const GameObject& p = ghostPlay.objects.PlayerSlot;
  return p.active && p.visible ? &p : nullptr;
}

void drawGhost() {
  const GameObject* spirit = ghostSpirit();
  if (spirit == nullptr) return;
  GameObject g = *spirit;
  g.blendMode = plat::kBlendAlpha;
  g.blendValue = kGhostAlpha;
  plat::setTint(kGhostOutlineTint);
  constexpr int kOffsets[kGhostOutlineDraws][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  for (const auto& o : kOffsets) {
    GameObject edge = g;
    edge.x += o[0];
    edge.y += o[1];
    drawObject(edge);
  }
  plat::setTint(kGhostTint);
  drawObject(g);
  plat::setTint(0xFFFFFF);
}

void resetGhost() {
  makeFresh(ghost);
  resetPlay(ghostPlay);
}
