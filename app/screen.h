// Draws the whole picture each frame: objects in draw-list order, texts,
// the fade or pause overlay, and the small labels at the bottom.
#pragma once

void renderFrame();
