// ranking_saver FOLDER: saves rankings into FOLDER/score.hsd through the
// game's own code, one after another, until it is killed. Each save enters a
// score one above the best so far, so the best score names the save. After
// every save it prints that score on its own line, unbuffered, so whoever
// kills it knows which saves were complete.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files/config_file.h"
#include "files/ranking_file.h"
#include "game/play_state.h"
#include "scenes/scene_state.h"

namespace {

void report(int32_t best) {
  const std::string line = std::to_string(best) + "\n";
  (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: ranking_saver FOLDER\n", stderr);
    return 2;
  }
  setSysdataFolder(argv[1]);
  setRankingOnDisk(true);
  readScoreFile();  // a missing file is created with the default ranking
  report(rankEntries[0].score);
  for (;;) {
    enterScore(rankEntries[0].score + 1);
    report(rankEntries[0].score);
  }
}
