// neroka-board admin: the operator's tools on a board's database (the one
// the configuration names, or --db): look, hide, delete for a privacy
// request, back up, check, export and import.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board_server.h"

namespace board {

struct AdminTools {
  std::string self;  // this program, started again as verify workers by check --replays
  std::function<bool(std::string_view key)> takesValue;
  // The server's own option reading (configuration file, environment,
  // these arguments).
  std::function<bool(const std::vector<std::string>& args, ServerOptions& o, std::string& error)>
      load;
};

// The admin part of --help.
const char* adminHelp();

// neroka-board admin [OPTION]... COMMAND [ARG]...; the exit code.
int runAdmin(const std::vector<std::string>& args, const AdminTools& tools);

}  // namespace board
