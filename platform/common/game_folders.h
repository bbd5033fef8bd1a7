// Fills plat::GameFolders from a folders::Found (both platforms use it).
#pragma once

#include "platform/common/folders.h"
#include "platform/platform.h"

namespace plat::folders {

// False when f names no data folder or a path does not fit.
bool fill(const Found& f, GameFolders& out);

}  // namespace plat::folders
