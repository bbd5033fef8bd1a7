// Where the game's files are, without SDL: the per-user folder is computed
// the way SDL computes it. Start-up errors go to standard error only.
#include <cstdio>
#include <cstdlib>

#include "platform/common/game_folders.h"

namespace plat {

namespace {

std::string userFolder() {
  return folders::userFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace

bool findGameFolders(GameFolders& out) {
  return folders::fill(folders::findForThisProgram(userFolder), out);
}

void showStartUpError(const char*, const char* text) { std::fprintf(stderr, "%s\n", text); }

void showErrorBox(const char*, const char*) {}

}  // namespace plat
