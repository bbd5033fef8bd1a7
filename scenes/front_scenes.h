// The scenes around the play: the fading logo, the title menu, the ranking.
#pragma once

void logoSceneStep();
void titleSceneStep();
void rankingSceneStep();
