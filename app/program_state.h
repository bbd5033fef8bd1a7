// Puts every global of the game back to its state at program start, so that
// tests and tools can run the program more than once in one process. Where
// the program finds its files (setSysdataFolder, setDataFolder) stays: it is
// set before start-up, from the command line and the folders found.
#pragma once

void resetProgramState();

// The state the title's start entry leaves at the end of its frame: the
// next runFrameSteps() is the game scene's first step. For tools and tests
// that play without going through the title.
void enterPlayAsTitleLeavesIt();
