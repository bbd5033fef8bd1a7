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

enum class SceneCode : int32_t {
  kLogo = 0,
  kTitle = 1,
  kRanking = 2,
  kGame = 11,
};

extern SceneCode SceneId;
extern int32_t ScenePhase;
extern int32_t SceneFrames;
extern int32_t PhaseFrames;
extern uint8_t quitRequested;  // the title's quit entry was chosen
extern int32_t logoSlot;
extern int32_t cursorSlot;

void setScene(SceneCode scene);
void setPhase(int32_t phase);
// Each scene's phases are an enum of their own.
template <typename Phase>
requires std::is_enum_v<Phase>
void setPhase(Phase phase) { setPhase(int32_t(phase)); }
template <typename Phase>
requires std::is_enum_v<Phase> Phase currentPhase() { return Phase(ScenePhase); }

int runScene();
