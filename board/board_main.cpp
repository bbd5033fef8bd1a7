// neroka-board: an online ranking that stores only replays it has re-run
// and found to score what they claim.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "board/admin.h"
#include "board/board_config.h"
#include "board/board_server.h"
#include "board/board_text.h"
#include "board/board_version.h"
#include "board/store.h"
#include "board/verify_pool.h"
#include "board/web_game.h"

namespace {

// Decides from the arguments which way the program runs: as a verify worker, as an admin command,
// to print the help or version, or as the server. For the server, loadOptions puts in the defaults
// that depend on where the program lies, lets applyOptions write the gathered options over them,
// and fetches the database password last. The same loader serves the admin tools and a reload, so
// all three read settings alike. The arguments must be copied before hidePasswordsInArguments
// runs, since it destroys the passwords in argv and a reload still needs them.
const char kHelp[] =
    "usage: neroka-board [options]\n"
    "An online ranking for ネロカ: players upload replay files, the board re-runs\n"
    "each one and stores it only when it scores what it claims.\n"
    "\n"
    "  --config FILE        options read from FILE first (default %s\n"
    "                       when it exists; \"\" for none)\n"
    "  --listen HOST:PORT   where to listen (default 127.0.0.1:8077; port 0 picks\n"
    "                       a free one; 0.0.0.0 only if you mean every interface)\n"
    "  --db URL             sqlite:FILE (default sqlite:board.db) or\n"
    "                       postgresql://USER@HOST:PORT/DB (shareable by several boards)\n"
    "  --db-password-file FILE   the PostgreSQL password, the first line of FILE\n"
    "                       (default: the systemd credential db-password, if given)\n"
    "  --workers N          verify processes (default: one per core)\n"
    "  --queue N            uploads that may wait for a verifier (default 32);\n"
    "                       past that an upload gets 503 with Retry-After\n"
    "  --threads N          event-loop threads answering requests (default 4); an\n"
    "                       upload waits for its verifier without holding one\n"
    "  --connections-per-address N   open connections one address may hold (default 16)\n"
    "  --max-connections N  open connections in all (default 512); past it an idle\n"
    "                       connection of the address holding the most is closed\n"
    "  --trusted-proxy CIDR[,CIDR...]  reverse proxies (e.g. 127.0.0.1/32): a request\n"
    "                       from one is the rightmost X-Forwarded-For address that is\n"
    "                       not a trusted proxy, for every limit and log line\n"
    "  --ipv6-prefix N      IPv6 clients are counted by their first N bits (default 64)\n"
    "  --rate R             requests per second per address (default 5; 0 = no limit);\n"
    "                       an upload costs one more for each 3600 frames it re-runs\n"
    "  --burst B            requests an address may make at once (default 60)\n"
    "  --timeout S          a whole request (header and body) must arrive within S\n"
    "                       seconds of its first byte (default 10)\n"
    "  --verify-timeout S   longest one verification may take (default 60)\n"
    "  --stop-timeout S     on SIGTERM, how long the uploads taken may take to be\n"
    "                       answered before the board stops anyway (default 20)\n"
    "  --metrics-listen HOST:PORT   serve GET /metrics there rather than on --listen\n"
    "  --log-file FILE      append the log to FILE (default: standard error)\n"
    "  --log-level LEVEL    debug, info, warn or error (default info)\n"
    "  --port-file FILE     write the port listened on to FILE once listening\n"
    "  --record FILE        the record play shown above the ranking with the bound\n"
    "                       (\"best known N of at most M\"), verified at start;\n"
    "                       default: the one beside the program's data (mirt/ or\n"
    "                       ../data/ of a build), else the one the game installs;\n"
    "                       \"\" for none\n"
    "  --web DIR            the game for the browser, served as /play/ and /watch/ID\n"
    "                       (default: the one the package installs; \"\" for none)\n"
    "  --version            the version\n"
    "  --help               this text\n"
    "\n"
    "Each option may also be set as NEROKA_BOARD_NAME in the environment\n"
    "(NEROKA_BOARD_LISTEN, NEROKA_BOARD_DB_PASSWORD_FILE, ...) or as \"name = value\"\n"
    "in the configuration file; the command line wins over the environment, the\n"
    "environment over the file. SIGTERM stops the board (new requests get 503\n"
    "stopping while the uploads taken are answered); SIGHUP opens the log file again\n"
    "and reloads the configuration (rate, burst, timeout, connections-per-address,\n"
    "log-level and log-file take effect at once, the rest at the next start).\n"
    "\n"
    "%s"
    "\n"
    "API: POST /api/replays (a .nrp file, at most 65536 bytes, with X-Neroka-Key and\n"
    "     X-Neroka-Signature) -> 201 {id,score,rank}, 200 with the first id for a play\n"
    "     already stored (any name, date, encoding or input the rules never read),\n"
    "     403 name-taken (a name that is, or reads as, another key's), 409 copy {id}\n"
    "     (a copy of another player's play or of the board's), 422 {error} for\n"
    "     mismatch/desync/unreadable/unwatchable/name/date/signature, 429, 503 with\n"
    "     Retry-After (busy, starting, stopping);\n"
    "     GET /api/ranking?limit=N&offset=M[&all=1], GET /api/players/NAME,\n"
    "     GET /api/replays/ID, GET /healthz, GET /metrics, GET /, GET /play/, GET /watch/ID\n";

// Takes the text only when strtod consumes all of it and the result lies in [lo, hi], both ends
// included; otherwise `out` keeps its value. Exponents and fractions pass, so "1e3" is 1000, and a
// caller that casts to int turns "2.9" into 2.
bool parseNumber(const std::string& text, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // An empty text needs its own test, because strtod then stops at the terminator just as it does
  // after a whole number. The range is written as a negated "inside" so that NaN, for which both
  // comparisons are false, is refused too.
  if (text.empty() || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

// Every option the server takes; each takes a value.
bool takesValue(std::string_view key) {
  // Bare names only: "--rate=5" does not match. A new option needs an entry here and a branch in
  // applyOptions; with the entry alone it would be accepted and have no effect. --config is not
  // listed, so main's scan tests for it separately.
  static const char* const kWithValue[] = {"--listen",
                                           "--db",
                                           "--workers",
                                           "--queue",
                                           "--threads",
                                           "--rate",
                                           "--burst",
                                           "--timeout",
                                           "--verify-timeout",
                                           "--port-file",
                                           "--record",
                                           "--connections-per-address",
                                           "--max-connections",
                                           "--db-password-file",
                                           "--log-file",
                                           "--log-level",
                                           "--metrics-listen",
                                           "--stop-timeout",
                                           "--web",
                                           "--trusted-proxy",
                                           "--ipv6-prefix"};
  for (const char* k : kWithValue) {
    if (key == k) return true;
  }
  return false;
}

// The options in the order gathered (file, environment, command line), the
// later overriding the earlier. False with the reason.
bool applyOptions(const std::vector<board::OptionArg>& args, board::ServerOptions& o,
                  std::string& error) {
  // The first bad option ends the loop, with the options before it already written to `o`, so
  // after a false return `o` must not be used. With rate 5 from the file and 10 from the command
  // line, both are applied in turn and 10 stays.
  for (const board::OptionArg& a : args) {
    const std::string& key = a.key;
    const std::string& value = a.value;
    if (!takesValue(key)) {
      error = a.origin + ": unknown option " + key + " (see --help)";
      return false;
    }
    if (!a.hasValue) {
      error = a.origin + ": " + key + " needs a value";
      return false;
    }
    double num = 0;
    // Stays true in the branches that only store text, so a path or database URL is not checked
    // here and a wrong one shows up when it is used.
    bool ok = true;
    if (key == "--listen") {
      ok = board::parseHostPort(value, o.host, o.port);
    } else if (key == "--metrics-listen") {
      if (value.empty()) {
        // An empty value takes back an address set by an earlier source: runServer opens a
        // separate metrics listener only for a port of 0 or more, and otherwise serves /metrics on
        // the main one.
        o.metricsPort = -1;
      } else {
        ok = board::parseHostPort(value, o.metricsHost, o.metricsPort);
      }
    } else if (key == "--db") {
      o.db = value;
    } else if (key == "--db-password-file") {
      o.dbPasswordFile = value;
    } else if (key == "--workers") {
      // The comma makes the assignment run even when parsing failed, storing the initial 0. The
      // `!ok` return below keeps that 0 from being used, so it must stay after the whole chain;
      // the numeric branches below rely on it as well.
      ok = parseNumber(value, 1, 256, num), o.workers = int(num);
    } else if (key == "--queue") {
      ok = parseNumber(value, 0, 100000, num), o.queue = int(num);
    } else if (key == "--threads") {
      ok = parseNumber(value, 1, 64, num), o.threads = int(num);
    } else if (key == "--rate") {
      ok = parseNumber(value, 0, 1e9, num), o.rate = num;
    } else if (key == "--burst") {
      ok = parseNumber(value, 1, 1e9, num), o.burst = num;
    } else if (key == "--timeout") {
      // One option sets both the read and the write timeout.
      ok = parseNumber(value, 1, 3600, num), o.readTimeout = o.writeTimeout = int(num);
    } else if (key == "--verify-timeout") {
      ok = parseNumber(value, 1, 3600, num), o.verifyTimeout = int(num);
    } else if (key == "--stop-timeout") {
      ok = parseNumber(value, 1, 3600, num), o.stopTimeout = int(num);
    } else if (key == "--connections-per-address") {
      ok = parseNumber(value, 1, 100000, num), o.connectionsPerAddress = int(num);
    } else if (key == "--max-connections") {
      ok = parseNumber(value, 1, 100000, num), o.maxConnections = int(num);
    } else if (key == "--trusted-proxy") {
      auto list = board::parseCidrList(value);
      ok = list.has_value();
      if (ok) o.trustedProxies = *list;
    } else if (key == "--ipv6-prefix") {
      ok = parseNumber(value, 1, 128, num), o.ipv6Prefix = int(num);
    } else if (key == "--record") {
      o.record = value;
    } else if (key == "--web") {
      o.web = value;
    } else if (key == "--port-file") {
      o.portFile = value;
    } else if (key == "--log-file") {
      o.logFile = value;
    } else if (key == "--log-level") {
      ok = board::parseLogLevel(value, o.logLevel);
    }
    if (!ok) {
      error = a.origin + ": bad value for " + key + ": " + board::logEscape(value, 200, true);
      return false;
    }
  }
  return true;
}

// The record play a board started from a build finds beside the game's data
// (the build's mirt/, or the sources' data/ above it); an installed board
// takes the one the game installs.
std::string recordBesideData(const std::string& self) {
  // Keeps the trailing slash: "/opt/b/neroka-board" gives "/opt/b/". Without any slash, npos + 1
  // wraps to 0 and the folder is empty, which makes the paths below relative to the working
  // directory.
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const char* beside : {"mirt/kiroku.nrp", "../data/kiroku.nrp"}) {
    const std::string path = dir + beside;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  // Returned without a look at whether it exists; knownRecord in the server logs a missing file
  // and goes on with a score of 0.
  return board::kInstalledRecord;
}

// Everything the options can say, from the configuration file, the
// environment and `commandLine`, with the database password in place.
bool loadOptions(const std::vector<std::string>& commandLine, board::ServerOptions& o,
                 std::string& error) {
  // `o.self` must be set by the caller, as the search for the record starts from its folder.
  board::GatheredOptions g;
  if (!board::gatherOptions(commandLine, takesValue, g, error)) return false;
  o.web = board::kInstalledWeb;  // unless an option names another, or "" for none
  o.record = recordBesideData(o.self);
  // Has to follow the two defaults above, or they would overwrite what the options chose,
  // including an empty value meaning none.
  if (!applyOptions(g.args, o, error)) return false;
  o.configFile = g.configFile;
  // Replaces the whole list, so the password warning below can only be added after it.
  o.warnings = g.warnings;
  if (!board::dbUrlSecrets(o.db).empty()) {
    o.warnings.push_back(
        "the database URL holds a password: keep it in a file of its own"
        " (--db-password-file, or the service's credential db-password)");
  }
  // Comes last because it needs the final URL and password file, whichever source they came from.
  return board::applyDbPassword(o.db, o.dbPasswordFile, error);
}

// A password given in --db on the command line is overwritten in place,
// so /proc/PID/cmdline no longer shows it (the file or the credential is
// the way to keep it off the command line altogether).
void hidePasswordsInArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Both spellings are covered: "--db=URL" loses its prefix here, while in "--db URL" the URL is
    // an argument of its own and is examined as it stands.
    if (arg.rfind("--db=", 0) == 0) arg = arg.substr(5);
    for (const std::string& secret : board::dbUrlSecrets(arg)) {
      // The secrets come from the copy `arg`, so they stay intact while argv is overwritten. Each
      // is replaced by as many asterisks, which keeps the argument's length, and the search
      // resumes after the replaced bytes to catch repeats.
      for (char* at = std::strstr(argv[i], secret.c_str()); at != nullptr;
           at = std::strstr(at + secret.size(), secret.c_str()))
        std::memset(at, '*', secret.size());
    }
  }
}

// kHelp is the printf format and has exactly two %s, filled in this order: the default
// configuration file ("none" when that name is empty), then the admin help. A literal percent sign
// added to the text must be written %%.
void printHelp() {
  std::printf(kHelp, board::kDefaultConfig[0] ? board::kDefaultConfig : "none", board::adminHelp());
}

}  // namespace

// The order of the checks matters: the worker and admin forms are settled before any server option
// is looked at. Exit status 2 means the options were refused; 1 means that the program's own path
// was not found or the server could not start.
int main(int argc, char** argv) {
  // A worker or client that goes away must not take the board with it.
  signal(SIGPIPE, SIG_IGN);
  // runServer's pool starts this same program with this single argument, so the spelling here and
  // there must agree.
  if (argc == 2 && std::strcmp(argv[1], "--verify-worker") == 0)
    return board::runVerifyWorker(0, 1);

  char self[4096];
  // readlink adds no terminator, so the string is built from the returned length. The path is used
  // to start the workers and to find the record, and unlike argv[0] it does not depend on how the
  // program was called.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "neroka-board: cannot find its own program file\n");
    return 1;
  }
  const std::string selfPath(self, size_t(n));

  if (argc >= 2 && std::strcmp(argv[1], "admin") == 0) {
    board::AdminTools tools;
    tools.self = selfPath;
    tools.takesValue = takesValue;
    tools.load = loadOptions;
    // Copied before the next line blanks the passwords in argv, so the admin command still
    // receives the real ones.
    const std::vector<std::string> args(argv + 2, argv + argc);
    hidePasswordsInArguments(argc, argv);
    return board::runAdmin(args, tools);
  }

  const std::vector<std::string> commandLine(argv + 1, argv + argc);
  // Runs before any option is loaded, so --help and --version work even when the configuration
  // file or another option is bad.
  for (size_t i = 0; i < commandLine.size(); ++i) {
    const std::string& arg = commandLine[i];
    if (arg == "--help" || arg == "-h") {
      printHelp();
      return 0;
    }
    if (arg == "--version") {
      std::printf("neroka-board %s\n", board::kBoardVersion);
      return 0;
    }
    // Steps over the option's value, so that in "--port-file -h" the "-h" is taken as a file name
    // and not as a request for help.
    if ((takesValue(arg) || arg == "--config") && arg.find('=') == std::string::npos) ++i;
  }

  board::ServerOptions o;
  o.self = selfPath;
  std::string error;
  if (!loadOptions(commandLine, o, error)) {
    // The message can quote an option's value, so it is masked before it is printed. It goes to
    // standard error because the log is only set up in runServer.
    std::fprintf(stderr, "neroka-board: %s\n", board::maskSecrets(error).c_str());
    return 2;
  }
  hidePasswordsInArguments(argc, argv);
  // Runs at each SIGHUP. It starts from a fresh ServerOptions, so a setting removed from the file
  // returns to its default instead of keeping its old value. The captured command line is the copy
  // made before argv was blanked and is applied again, so it still wins over the file.
  // `fresh.reload` stays unset; the server keeps calling the one in its own options.
  o.reload = [commandLine, selfPath](board::ServerOptions& fresh, std::string& why) {
    fresh = board::ServerOptions{};
    fresh.self = selfPath;
    return loadOptions(commandLine, fresh, why);
  };
  return board::runServer(o);
}
