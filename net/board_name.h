// Asks the board whether a name is free for this player (one request, a few
// seconds at most): a name on a board belongs to the key that first used it.
// For neroka-settings, never during a play.
#pragma once

#include <string>

namespace net {

enum class NameOnBoard { kFree, kYours, kTaken, kUnreachable };

// `boardUrl` as options.txt keeps it; `keyFile` the player key (made here if
// there is none yet, as the game would on its first upload).
NameOnBoard askBoardAboutName(const std::string& boardUrl, const std::string& name,
                              const std::string& keyFile);

}  // namespace net
