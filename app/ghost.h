// The ghost of the player's best: while the player plays, the replay of the
// local ranking's first place (the best kept play that can be played back)
// runs beside it as a second Play, fed its recorded input in step with the
// player's play. It catches nothing and changes nothing: its own Play is
// stepped by the frame's step like any other, its events (sounds, sheets,
// the score) are let go and nothing of it is recorded, and only its spirit's
// place is drawn, faint and pale blue. Off unless ghost=on (options.txt);
// never beside a watched replay or the title's demo.
#pragma once

#include <cstdint>

#include "objects/game_object.h"

// The ghost's tint and strength, as the player's sprite is drawn for it.
inline constexpr uint32_t kGhostTint = 0x9FD8FF;  // pale blue
inline constexpr int kGhostAlpha = 102;           // about 40 %: it reads on the densest frames
// A thin darker outline around it (the spirit drawn once a pixel off each
// way under the pale one), so it stands out against the shards and is never
// taken for the live spirit.
inline constexpr uint32_t kGhostOutlineTint = 0x1D4F6A;  // the sky's deep teal
inline constexpr int kGhostOutlineDraws = 4;

// Paused frames of the ghost's own play it passes over in one frame of the
// player's, so that its pauses do not leave it behind for long.
inline constexpr int kGhostCatchUpSteps = 240;

// At the start of a play (the title's start entry, before the play's first
// frame): reads the best kept replay and starts the ghost's play from it.
// Allocates (the replay is read whole): never call it during a play. False,
// with no ghost, when ghost=off, a replay is being watched, or there is no
// best replay the game can play back.
bool beginGhost();
// True when the player's play is at its very start: its next frame is its
// first (what the title's start entry leaves).
bool playStartsNextFrame();
// After the player's frame of logic: the ghost's play is stepped on until it
// has run as many frames of play as the player's (its own paused frames
// passed over, held while the player's play is paused). It stops at its
// replay's end, its play's end, or the end of the player's play.
void stepGhost();
// True while the ghost runs beside a play.
bool ghostRunning();
// The ghost's spirit as drawn this frame, or nullptr when none is drawn.
const GameObject* ghostSpirit();
// Draws the ghost's spirit (nothing when none): the player's sprite where
// the ghost's play has it, tinted and faint.
void drawGhost();
// No ghost: back to the program's start.
void resetGhost();
