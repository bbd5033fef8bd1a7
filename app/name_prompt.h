// The name prompt: the first play of a run that would enter the ranking
// while the player has no name of their own asks for one as its result
// shows, so that the entry, its replay and its upload carry it. While the
// prompt is open the play waits (it is not stepped, so its replay is the
// same with or without it); Return with an empty field keeps "player1".
#pragma once

namespace name_prompt {

// The game asks only when it runs for a player (runProgram): the simulator's
// runs from start-up and the tests that do not ask for it play on as the
// design does.
void enable(bool on);

// Once a frame, before the program's play would step. True while the play
// must wait (the prompt is open, or the key that closed it is still down).
bool step();
bool isOpen();
void draw();
void reset();

}  // namespace name_prompt
