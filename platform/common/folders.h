// Where the game's files are: the data folder (mirt/) and the folder of the
// settings and ranking (sysdata/). Plain code over the file system, shared by
// both platforms and by the tools, so that neroka-settings finds exactly the
// folder the game uses.
#pragma once

#include <string>
#include <vector>

namespace plat::folders {

enum class Layout {
  kWorkingFolder,     // started from a folder with its own mirt/: everything relative, as always
  kBesideExecutable,  // a portable folder: mirt/ and sysdata/ beside the executable
  kInstalled,         // share/neroka/mirt; sysdata in the player's own data folder
  kNoData,            // no mirt/ anywhere
};

struct Found {
  Layout layout = Layout::kNoData;
  std::string data;     // the mirt folder
  std::string sysdata;  // the settings and ranking folder (empty when installed: see userFolder)
  std::vector<std::string> searched;  // every mirt folder looked for, in order
};

// Looks for mirt/ in the working folder, beside the executable, in
// share/neroka/ beside the executable's bin/, and in installedData (the
// build's install location; may be empty). For kInstalled, sysdata is left
// to the caller: the player's data folder, see userFolder.
Found find(const std::string& workingFolder, const std::string& executableFolder,
           const std::string& installedData);

// The per-user folder of the game, ending in '/': $XDG_DATA_HOME/neroka/, or
// $HOME/.local/share/neroka/ without XDG_DATA_HOME (the folder SDL's
// SDL_GetPrefPath(NULL, "neroka") gives). Empty when neither is set.
std::string userFolder(const char* xdgDataHome, const char* home);

// The folder of the running executable, or empty when it cannot be told.
std::string executableFolder();
std::string workingFolder();

// What a layout means, for messages: "the working folder", ...
const char* describe(Layout layout);

// The game's own lookup: find() from here, with sysdata/ in userDir() (the
// per-user folder, asked for only when installed) for an installed game.
Found findForThisProgram(std::string (*userDir)());

}  // namespace plat::folders
