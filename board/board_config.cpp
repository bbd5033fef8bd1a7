// Reading the board's configuration file and environment into option
// arguments. The file is plain "key = value" lines with # comments, the
// keys the command line's options without their dashes.
#include "board/board_config.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "board/board_log.h"
#include "board/store.h"

// Collects a board's options into one list and puts the database password into its URL.
// gatherOptions goes through the command line first, because that may name the configuration file,
// but adds those arguments last, so the list runs from weakest source to strongest. An unknown key
// ends the run of a file, gives only a warning in the environment, and passes unjudged on the
// command line. applyDbPassword works separately on a URL the caller already has, and registers
// each secret with the log as it meets it.
extern char** environ;

namespace board {
namespace {

constexpr std::string_view kEnvPrefix = "NEROKA_BOARD_";

// The casts matter: std::isspace is undefined for negative values, which a plain char holding a
// non-ASCII byte can be. Blank text comes back empty.
std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Asks only whether the path exists, so a default file that is there but unreadable still gets
// opened and reported as an error, not silently passed over.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Stops at the first bad line; arguments from the lines before it are then already in `out`.
bool readConfigFile(const std::string& path, const std::function<bool(std::string_view key)>& known,
                    std::vector<OptionArg>& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the configuration file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = path + ":" + std::to_string(number);
    std::string text = trim(line);
    // Only a # that starts the line makes a comment. In "a = 1 # x" the value is "1 # x".
    if (text.empty() || text[0] == '#') continue;
    // The first = divides the line, so a value may hold more of them: "a = b=c" gives --a the
    // value "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string::npos) {
      error = where + ": not key = value";
      return false;
    }
    const std::string key = "--" + trim(std::string_view(text).substr(0, eq));
    std::string value = trim(std::string_view(text).substr(eq + 1));
    // "" (or any value in double quotes): the value inside, so an empty one
    // can be written.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // A file cannot name another configuration file, whatever `known` says of --config.
    if (key == "--config" || !known(key)) {
      error = where + ": unknown option " + key.substr(2);
      return false;
    }
    out.push_back({key, value, true, where});
  }
  return true;
}

}  // namespace

std::string environmentName(std::string_view key) {
  std::string name(kEnvPrefix);
  for (char c : key.substr(key.rfind("--", 0) == 0 ? 2 : 0))
    name += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool gatherOptions(const std::vector<std::string>& commandLine,
                   const std::function<bool(std::string_view key)>& known, GatheredOptions& out,
                   std::string& error) {
  out = GatheredOptions{};
  std::vector<OptionArg> cli;
  std::string config;
  // Kept apart from `config` because an empty path is a valid choice: it means no file at all, and
  // must also stop the search for a default.
  bool configGiven = false;
  for (size_t i = 0; i < commandLine.size(); ++i) {
    const std::string& arg = commandLine[i];
    OptionArg a{arg, "", false, "the command line"};
    if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      a.key = arg.substr(0, eq);
      a.value = arg.substr(eq + 1);
      a.hasValue = true;
    } else if ((known(arg) || arg == "--config") && i + 1 < commandLine.size()) {
      a.value = commandLine[++i];
      a.hasValue = true;
    }
    if (a.key == "--config") {
      if (!a.hasValue) {
        error = "--config needs a value";
        return false;
      }
      config = a.value;
      configGiven = true;
      continue;
    }
    cli.push_back(std::move(a));
  }
  if (!configGiven) {
    // A variable that is set but empty counts as given, so the default file is not looked for.
    if (const char* env = std::getenv("NEROKA_BOARD_CONFIG")) {
      config = env;
      configGiven = true;
    } else if (kDefaultConfig[0] != '\0' && fileExists(kDefaultConfig)) {
      config = kDefaultConfig;
    }
  }
  if (!config.empty()) {
    if (!readConfigFile(config, known, out.args, error)) return false;
    out.configFile = config;
  }
  // The environment, in a fixed order (by name), so the same set of
  // variables always gives the same options.
  std::vector<std::string> names;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.rfind(kEnvPrefix, 0) == 0 && entry.find('=') != std::string_view::npos)
      names.emplace_back(entry.substr(0, entry.find('=')));
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name == "NEROKA_BOARD_CONFIG") continue;
    std::string key = "--";
    for (char c : name.substr(kEnvPrefix.size()))
      key += c == '_' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "NEROKA_BOARD_OPTS") {
      out.warnings.push_back(
          "NEROKA_BOARD_OPTS is no longer read: the options go in the configuration file"
          " (board.conf) or one NEROKA_BOARD_* variable each");
      continue;
    }
    // Turning the key back into a name must give the same variable. NEROKA_BOARD_listen becomes
    // --listen, whose name is NEROKA_BOARD_LISTEN, so the lower-case spelling is warned about and
    // ignored.
    if (!known(key) || environmentName(key) != name) {
      out.warnings.push_back(name + " is not an option of neroka-board; ignored");
      continue;
    }
    out.args.push_back({key, std::getenv(name.c_str()), true, name});
  }
  out.args.insert(out.args.end(), cli.begin(), cli.end());
  return true;
}

bool readSecretFile(const std::string& path, std::string& secret, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::getline(in, secret);
  // Drops what a Windows line ending leaves behind. Other trailing blanks stay, as they may belong
  // to the secret. An empty file succeeds with an empty secret.
  if (!secret.empty() && secret.back() == '\r') secret.pop_back();
  return true;
}

bool applyDbPassword(std::string& dbUrl, const std::string& passwordFile, std::string& error) {
  // Done before anything can fail, so a password already in the URL is masked even when this
  // function returns early.
  for (const std::string& secret : dbUrlSecrets(dbUrl)) addLogSecret(secret);
  std::string file = passwordFile;
  if (file.empty()) {
    const char* dir = std::getenv("CREDENTIALS_DIRECTORY");
    if (dir != nullptr && *dir != '\0') {
      const std::string credential = std::string(dir) + "/" + kPasswordCredential;
      // A missing credential is no error and leaves the URL as it was, while a `passwordFile` that
      // cannot be read fails the call.
      if (fileExists(credential)) file = credential;
    }
  }
  if (file.empty()) return true;
  std::string password;
  if (!readSecretFile(file, password, error)) return false;
  if (password.empty()) return true;
  addLogSecret(password);
  try {
    dbUrl = withDbPassword(dbUrl, password);
  } catch (const std::exception& e) {
    error = std::string(e.what()) + " (the password came from " + file + ")";
    return false;
  }
  // The rewritten URL may spell the password differently from the file, so its secrets are
  // registered again.
  for (const std::string& secret : dbUrlSecrets(dbUrl)) addLogSecret(secret);
  return true;
}

}  // namespace board
