// Draws objects, with the playfield's place on screen and its clip.
#pragma once

#include <cstdint>

#include "objects/game_object.h"

// The playfield's origin on screen, and its size.
inline constexpr int kPlayfieldLeft = 140;
inline constexpr int kPlayfieldTop = 40;
inline constexpr int kPlayfieldWidth = 360;
inline constexpr int kPlayfieldHeight = 400;

void drawObject(const GameObject& obj);
// Clip rectangles: playfield objects, and texts.
void setObjectClip();
void setTextClip();
