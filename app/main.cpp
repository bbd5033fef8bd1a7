// The game's entry point.
#include "app/frame_loop.h"

int main() { return runProgram(); }
