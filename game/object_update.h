// The per-frame update of every object, dispatched on its kind.
#pragma once

// The player, then every bullet, then every effect, in slot order, then the
// texts. Nothing moves while paused. Stops right after the player when the
// play is over.
void updatePools();
