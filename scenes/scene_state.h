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

#include "game/assets.h"
#include "objects/text_objects.h"

enum class SceneCode : int32_t {
  kLogo = 0,
  kTitle = 1,
  kRanking = 2,
  kGame = 11,
};

// A replay a scene asks the program to watch.
enum class WatchWanted : uint8_t {
  kNone,
  kDemo,        // the idle title's demo
  kKeptReplay,  // the replay kept with a place of this machine's ranking
  kBoardReplay  // the board's replay asked for, which has come
};

// What the scenes ask of the program in a frame: raised during the frame's
// step and acted on after it (scenes/frame_step.h), so that a scene writes
// nothing but the play.
struct SceneRequests {
  SheetWanted sheet = SheetWanted::kNone;
  MusicWanted music = MusicWanted::kNone;
  WatchWanted watch = WatchWanted::kNone;
  int32_t watchPlace = -1;   // kKeptReplay: the ranking's place
  bool fetchTopTen = false;  // ask the board for its top ten again
  int64_t fetchReplay = 0;   // ask the board for the replay with this number (0: none)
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
  uint32_t rankingBoardShown = 0;             // the board view's version the page shows
  int32_t titleIdleFrames = 0;                // menu frames without a key: the demo's wait
  SceneRequests requests;                     // this frame's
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
