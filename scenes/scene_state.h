// Which scene runs, its state-machine phase, and the frame counters every
// scene script times itself by.
//
// Changing the scene writes SceneId and sets SceneFrames to 0; changing the
// phase writes ScenePhase and sets PhaseFrames to 0. After each scene step
// runScene resets the lower counter and adds 1 to both, so the first step of
// a new scene or phase sees a count of 1.
#pragma once

#include <cstdint>

enum SceneCode : int32_t {
  kSceneLogo = 0,
  kSceneTitle = 1,
  kSceneRanking = 2,
  kSceneGame = 11,
};

extern int32_t SceneId;
extern int32_t ScenePhase;
extern int32_t SceneFrames;
extern int32_t PhaseFrames;
extern uint8_t quitRequested;  // the title's quit entry was chosen
extern int32_t logoSlot;
extern int32_t cursorSlot;

void setScene(int32_t scene);
void setPhase(int32_t phase);

int runScene();
