// The game in the browser, as the board serves it: the files of the web
// build (scripts/web-build.sh) under /play/, the game's page at /play/, and
// at /watch/ID the same page set to play that entry's replay.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "board/board_api.h"
#include "board/store.h"

namespace board {

#ifndef NEROKA_INSTALLED_WEB
#define NEROKA_INSTALLED_WEB ""
#endif
// Where the neroka-board package installs the web game.
inline constexpr const char* kInstalledWeb = NEROKA_INSTALLED_WEB;

class WebGame {
 public:
  // Reads the whole folder into memory (a few megabytes); an empty name, or
  // a folder without the page, leaves the routes answering 404.
  WebGame(const std::string& folder, Store& store);
  bool available() const { return !page_.empty(); }
  size_t fileCount() const { return files_.size(); }

  // /play/REST: the page for an empty REST, else one of the build's files,
  // compressed when the build made it so and Accept-Encoding takes br or
  // gzip. ifNoneMatch: the request's If-None-Match, answered 304 when it
  // names what would be sent.
  Answer play(const std::string& rest, const std::string& ifNoneMatch,
              const std::string& acceptEncoding) const;
  // /watch/ID: the page with the entry's name, score and date, or 404.
  Answer watch(const std::string& idText) const;

 private:
  struct File {
    std::string body;
    std::string type;
    std::string etag;
    bool named = false;  // its name holds its content's hash: kept for good
    std::string br, gz;  // the same compressed, when the build made it so
  };
  Answer pageWith(const std::string& attributes) const;

  Store& store_;
  std::map<std::string, File> files_;
  std::string page_;
};

}  // namespace board
