// What each kind of object is: its update, how it is drawn unless its spawn
// says otherwise, and its name.
#pragma once

#include <cstdint>

#include "objects/game_object.h"

struct KindRules {
  const char* name;  // for messages and tools
  // Called once a frame while the object is live; nullptr for kinds that
  // never move (the player moves through its own slot).
  void (*update)(GameObject&);
  DrawLayer layer;
  DrawMode drawMode;
  plat::BlendMode blend;
};

KindRules kindRules(ObjectKind kind);

// spawnObject with the kind's layer, draw mode and blend.
void spawnKind(GameObject& obj, ObjectKind kind, double x, double y, int32_t image);
