// Where the game's files are, with the per-user folder from SDL, and the
// start-up error a player sees without a terminal.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "platform/common/game_folders.h"

namespace plat {

namespace {

std::string prefPath() {
  char* path = SDL_GetPrefPath(nullptr, "neroka");  // creates the folder
  if (path == nullptr) return {};
  std::string out = path;
  SDL_free(path);
  return out;
}

}  // namespace

bool findGameFolders(GameFolders& out) {
  return folders::fill(folders::findForThisProgram(prefPath), out);
}

void showStartUpError(const char* title, const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  showErrorBox(title, text);
}

void showErrorBox(const char* title, const char* text) {
  // A player who started the game from a terminal reads it there; one who
  // double-clicked would see nothing. Fails at once when there is no display.
  if (isatty(STDERR_FILENO) == 1) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}

}  // namespace plat
