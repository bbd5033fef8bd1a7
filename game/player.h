// The character the player steers into the bullets.
#pragma once

#include <cstdint>

#include "objects/pools.h"

enum class PlayerStep : int32_t { kEntry = 0, kControl = 1, kEnded = 2 };

inline PlayerStep playerStep() { return PlayerStep(PlayerSlot.phase.step); }

void spawnPlayer();
void updatePlayer();
