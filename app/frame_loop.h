// Start-up, the fixed-order frame loop with its 16/17/17 ms pacing and
// frame-rate measurement, and shut-down.
#pragma once

#include <cstdint>

#include "app/frame_pacing.h"
#include "input/buttons.h"
#include "scenes/frame_step.h"

extern int32_t frameCount;     // frames presented since start-up
extern int32_t lastFrameTime;  // ms, right after the previous frame's wait
extern int32_t frameTimeSum;   // ms since the last frame-rate measurement
extern double measuredFps;
// From the command line: -1 as the settings file says, 1 in a window, 0 in
// full screen, for this run only (the settings file is never written).
extern int8_t windowedThisRun;
// Back to start-up's state of the loop: no frame counted, nothing learnt
// about oversleeping yet, no key remembered.
void resetFrameLoop();

// Reads the files, opens the platform, loads the assets. False when the
// platform cannot start; nothing else is then set up.
bool startUp();
// One whole frame. False when the loop must end.
bool runFrame();
// The middle of a frame: the player's input, the frame's step of the
// program's play (stepFrame), what it asks for, the ghost, drawing, sounds.
void runFrameSteps();
// The player's input this frame: the keyboard and pad through the button
// assignment, with the pause the program presses for a player who left.
FrameInput playerFrameInput();
// The next playerFrameInput reports a press of logical button 4 (pause), as
// the player's own would come: if the button is down it is first let up for
// a frame.
void pressPauseForPlayer();
// Escape was down at the last read of the player's input: the loop ends.
bool escapeHeld();
// What the program does about a frame of the player's play (not its
// sounds): the sheet and tune, the ranking's entry and the replay, a replay
// to watch, the board. May add the confirm cue (a replay that is watched).
void actOnFrame(FrameEvents& events);
// Of those, only the sheet and the tune (a watched play's frames).
void loadWhatFrameAsks(const FrameEvents& events);
// Of those, only the end of a play: its score entered in the ranking, its
// replay kept (when the ranking is on disk).
void keepPlayOutcome(const FrameEvents& events);
// Creates the font and loads the start-up pictures and sounds.
void loadStartUpAssets();
// Presents and waits for the frame's slot; -1 when the program must end.
int presentAndPace();
// Undoes startUp(): stops the board client (what is not sent stays queued,
// the request in flight is cut within a second) and shuts the platform down.
void closeDown();
// The closing wait, the comforts saved, and closeDown().
void shutDown();
// The whole program; returns its exit code. With a replay file, watches it
// and ends (neroka --replay FILE); 2 when the file cannot be watched.
int runProgram(const char* replayFile = nullptr);
