// Start-up, the fixed-order frame loop with its 16/17/17 ms pacing and
// frame-rate measurement, and shut-down.
#pragma once

#include <cstdint>

extern int32_t frameCount;     // frames presented since start-up
extern int32_t lastFrameTime;  // ms, right after the previous frame's wait
extern int32_t frameTimeSum;   // ms since the last frame-rate measurement
extern double measuredFps;
// From the command line: -1 as the settings file says, 1 in a window, 0 in
// full screen, for this run only (the settings file is never written).
extern int8_t windowedThisRun;
// Where the frame waits' time went since start-up: asleep, or spinning on the
// millisecond clock for the last stretch of a slot (microseconds).
extern int64_t waitSleptUs, waitSpunUs;
// Back to start-up's pacing state: nothing learnt about oversleeping yet.
void resetFramePacing();

// Reads the files, opens the platform, loads the assets. False when the
// platform cannot start; nothing else is then set up.
bool startUp();
// One whole frame. False when the loop must end.
bool runFrame();
// The middle of a frame: cues, the frame's logic, drawing, sounds.
void runFrameSteps();
// The play's part of a frame, in its one order: input, the scene, the
// objects, the end of a play, the recording. Draws nothing.
void runFrameLogic();
// runFrameSteps while a replay is watched.
void runWatchedFrame();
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
