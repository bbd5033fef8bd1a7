// Where a board's options come from: a configuration file, then
// NEROKA_BOARD_* environment variables, then the command line, each
// overriding the one before. All three become one list of "--key=value"
// arguments with where each came from, read by the program's one option
// parser.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

#ifndef NEROKA_BOARD_CONFIG
#define NEROKA_BOARD_CONFIG ""
#endif
// Read when it exists and neither --config nor NEROKA_BOARD_CONFIG says otherwise.
inline constexpr const char* kDefaultConfig = NEROKA_BOARD_CONFIG;

struct OptionArg {
  std::string key;    // "--listen"
  std::string value;  // its value, when it has one
  bool hasValue = false;
  std::string origin;  // "board.conf:12", "NEROKA_BOARD_LISTEN", "the command line"
};

struct GatheredOptions {
  std::vector<OptionArg> args;  // file, then environment, then command line
  std::string configFile;       // the file read; empty for none
  std::vector<std::string> warnings;
};

// Takes --config FILE (or --config=FILE; "" for none) out of the command
// line, else NEROKA_BOARD_CONFIG, else kDefaultConfig if that file exists;
// reads it and the environment. `known(key)` says whether "--key" is an
// option that takes a value. Command-line arguments are split ("--key
// value" and "--key=value") but not checked: the parser does that. False
// with the reason on a file that cannot be read or holds an unknown key.
bool gatherOptions(const std::vector<std::string>& commandLine,
                   const std::function<bool(std::string_view key)>& known, GatheredOptions& out,
                   std::string& error);

// NEROKA_BOARD_DB_PASSWORD_FILE for "--db-password-file".
std::string environmentName(std::string_view key);

// A secret kept in a file: its first line, without the line break. False
// with the reason when it cannot be read.
bool readSecretFile(const std::string& path, std::string& secret, std::string& error);

// The systemd credential the unit loads the password into
// ($CREDENTIALS_DIRECTORY/db-password).
inline constexpr const char* kPasswordCredential = "db-password";

// Puts the database password into `dbUrl`: from `passwordFile`, or without
// one from the systemd credential when the service was given it (an empty
// one means none). From then on every form of the password, and any
// password the URL already held, is masked in the log. False with the
// reason.
bool applyDbPassword(std::string& dbUrl, const std::string& passwordFile, std::string& error);

}  // namespace board
