// Puts every global of the game back to its state at program start, so that
// tests and tools can run the program more than once in one process.
#pragma once

void resetProgramState();
