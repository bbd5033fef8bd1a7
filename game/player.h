// The character the player steers into the bullets.
#pragma once

#include <cstdint>

enum PlayerStep : int32_t { kPlayerEntry = 0, kPlayerControl = 1, kPlayerEnded = 2 };

void spawnPlayer();
void updatePlayer();
