// Asks the board whether a name is free for this player (one request, a few
// seconds at most): a name on a board belongs to the key that first used it.
// For neroka-settings, never during a play.
#pragma once

#include <string>

#include "platform/common/player_key.h"

namespace net {

enum class NameOnBoard { kFree, kYours, kTaken, kUnreachable, kNoKey };

// `boardUrl` as options.txt keeps it; `keyFile` the player key (made here if
// there is none yet, as the game would on its first upload; kNoKey, with
// `problem` saying why, when the file there cannot be used).
NameOnBoard askBoardAboutName(const std::string& boardUrl, const std::string& name,
                              const std::string& keyFile, plat::KeyProblem* problem = nullptr);

}  // namespace net
