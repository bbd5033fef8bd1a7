// neroka-solve: how high a play can go.
//   neroka-solve --bound: the score no play can beat, as JSON, with how it was reached
#include <cstdio>
#include <cstring>

#include "tools/solve/bound.h"

namespace {

int usage() {
  std::fputs("usage: neroka-solve --bound\n", stderr);
  return 2;
}

int printBound() {
  const solve::Timetable table = solve::readTimetable();
  const solve::Bound b = solve::computeBound(table);
  std::printf(
      "{\"bound\":%d,\"launches\":%d,\"launchedAfterTimeUp\":%d,\"catchFrames\":%d,"
      "\"firstCatchFrame\":%d,\"lastCatchFrame\":%d,\"endFrames\":%d,\"lostAtEnd\":%d}\n",
      b.value, b.launches, b.afterTimeUp, b.catchFrames, table.firstCatchFrame,
      table.lastCatchFrame, b.endFrames, b.lostAtEnd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--bound") == 0) return printBound();
  return usage();
}
