// The character the player steers into the bullets.
#pragma once

#include <cstdint>

#include "objects/object_state.h"
#include "objects/pools.h"

enum class PlayerStep : int32_t { kEntry = 0, kControl = 1, kEnded = 2 };

inline PlayerStep playerStep() { return PlayerStep(objectState().PlayerSlot.phase.step); }

// The time-up banner comes this many frames into the ended step.
inline constexpr int kTimeUpBannerFrame = 100;
// From the time-up banner until the play is entered: the play's result may
// be shown.
inline bool timeUpBannerShown() {
  return objectState().PlayerSlot.active != 0 && playerStep() == PlayerStep::kEnded &&
         objectState().PlayerSlot.phase.stepFrames >
             kTimeUpBannerFrame;  // counted on after it came
}

// The player's reach and steering, shared with the search's lean play.
inline constexpr double kPlayerRadius = 30.0;
inline constexpr double kPlayerMinX = 8, kPlayerMaxX = 352, kPlayerMinY = 38, kPlayerMaxY = 362;

// One frame of steering from (x, y): `directions` holds kBitUp ... kBitLeft,
// `fast` the speed button. The first matching direction wins, so opposite
// directions never cancel; the player stays inside the field.
void steerPlayer(double& x, double& y, uint32_t directions, bool fast);

void spawnPlayer();
void updatePlayer();
