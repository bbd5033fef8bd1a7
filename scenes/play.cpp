// The program's play and each thread's active one.
#include "scenes/play.h"

#include <new>
#include <type_traits>

// Copying is a snapshot only while a Play stays plain data.
static_assert(std::is_trivially_copyable_v<Play>);
static_assert(std::is_trivially_destructible_v<Play>);

namespace {
Play mainPlay;
constinit thread_local Play* active = &mainPlay;
}  // namespace

constinit thread_local ObjectState* activeObjectState = &mainPlay.objects;
constinit thread_local InputState* activeInputState = &mainPlay.input;
constinit thread_local GameState* activeGameState = &mainPlay.game;
constinit thread_local SceneState* activeSceneState = &mainPlay.scene;

Play& programPlay() { return mainPlay; }

void usePlay(Play& play) {
  active = &play;
  activeObjectState = &play.objects;
  activeInputState = &play.input;
  activeGameState = &play.game;
  activeSceneState = &play.scene;
}

Play& activePlay() { return *active; }

void resetPlay(Play& play) { new (&play) Play(); }
