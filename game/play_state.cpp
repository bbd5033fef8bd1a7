// The globals of the play in progress.
#include "game/play_state.h"

int32_t hitCount, timeLeft, score, secondsLeft;
uint8_t paused;
uint8_t playOver;
