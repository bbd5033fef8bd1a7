// Which scene runs, its state-machine phase, and the frame counters every
// scene script times itself by.
//
// Changing the scene writes SceneId and sets SceneFrames to 0; changing the
// phase writes ScenePhase and sets PhaseFrames to 0. After each scene step
// runScene resets the lower counter and adds 1 to both, so the first step of
// a new scene or phase sees a count of 1.
#pragma once

#include <cstdint>
#include <type_traits>

#include "objects/text_objects.h"

enum class SceneCode : int32_t {
  kLogo = 0,
  kTitle = 1,
  kRanking = 2,
  kGame = 11,
};

// The scenes' part of the play in one plain record; scene code reaches it
// through sceneState(), which is the thread's active play (scenes/play.h).
struct SceneState {
  SceneCode SceneId = SceneCode::kLogo;
  int32_t ScenePhase = 0;
  int32_t SceneFrames = 0;
  int32_t PhaseFrames = 0;
  uint8_t quitRequested = 0;  // the title's quit entry was chosen
  int32_t logoSlot = 0;
  int32_t cursorSlot = 0;
  int32_t bulletsLaunched = 0;  // by the game scene's waves
  // The ranking screen's cursor place and page (0 this machine's, 1 the
  // board's), kept while a replay is watched; place -1: no cursor.
  int32_t rankingCursorPlace = -1;
  int32_t rankingPage = 0;
  int32_t rankingCursorText = kTextPoolSize;  // its text slot; kTextPoolSize: none
  bool waitingForReplay = false;              // a board replay is being fetched
  const char* replayNote = nullptr;           // what became of the last board replay asked for
};

// Set with the rest of the play by usePlay (scenes/play.h); never null.
extern constinit thread_local SceneState* activeSceneState;
inline SceneState& sceneState() { return *activeSceneState; }

void setScene(SceneCode scene);
void setPhase(int32_t phase);
// Each scene's phases are an enum of their own.
template <typename Phase>
requires std::is_enum_v<Phase>
void setPhase(Phase phase) { setPhase(int32_t(phase)); }
template <typename Phase>
requires std::is_enum_v<Phase> Phase currentPhase() { return Phase(sceneState().ScenePhase); }

void runScene();
