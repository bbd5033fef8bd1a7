// The game's entry point: neroka, or neroka --replay FILE to watch a replay.
#include <cstdio>
#include <cstring>

#include "app/frame_loop.h"

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) return runProgram(argv[2]);
  if (argc != 1) {
    std::fputs("usage: neroka [--replay FILE]\n", stderr);
    return 2;
  }
  return runProgram();
}
