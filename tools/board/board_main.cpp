// neroka-board: an online ranking that stores only replays it has re-run
// and found to score what they claim.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/board/board_server.h"
#include "tools/board/board_text.h"
#include "tools/board/store.h"
#include "tools/board/verify_pool.h"

namespace {

// Defaults and limits quoted here are plain text. Some are set again in the code below, such as
// the 50 plays of list and the sqlite:board.db of runAdmin, so change both places together.
const char kHelp[] =
    "usage: neroka-board [options]\n"
    "An online ranking for ネロカ: players upload replay files, the board re-runs\n"
    "each one and stores it only when it scores what it claims.\n"
    "\n"
    "  --listen HOST:PORT   where to listen (default 127.0.0.1:8077; port 0 picks\n"
    "                       a free one; 0.0.0.0 only if you mean every interface)\n"
    "  --db URL             sqlite:FILE (default sqlite:board.db) or\n"
    "                       postgresql://USER@HOST:PORT/DB (shareable by several boards)\n"
    "  --workers N          verify processes (default: one per core)\n"
    "  --queue N            uploads that may wait for a verifier (default 32);\n"
    "                       past that an upload gets 503 with Retry-After\n"
    "  --threads N          event-loop threads answering requests (default 4); an\n"
    "                       upload waits for its verifier without holding one\n"
    "  --connections-per-address N   open connections one address may hold (default 16)\n"
    "  --max-connections N  open connections in all (default 512)\n"
    "  --rate R             requests per second per address (default 5; 0 = no limit);\n"
    "                       an upload costs one more for each 3600 frames it re-runs\n"
    "  --burst B            requests an address may make at once (default 60)\n"
    "  --timeout S          a whole request (header and body) must arrive within S\n"
    "                       seconds of its first byte (default 10)\n"
    "  --verify-timeout S   longest one verification may take (default 60)\n"
    "  --port-file FILE     write the port listened on to FILE once ready\n"
    "  --record FILE        the record play shown above the ranking with the bound\n"
    "                       (\"best known N of at most M\"), verified at start;\n"
    "                       default: the one beside the program's data (mirt/ or\n"
    "                       ../data/ of a build), else the one the game installs;\n"
    "                       \"\" for none\n"
    "  --help               this text\n"
    "\n"
    "Operator tools, on the same database (running boards follow within a second):\n"
    "  neroka-board admin [--db URL] list [N]        the newest N plays (default 50)\n"
    "  neroka-board admin [--db URL] hide ID         out of the ranking, still stored\n"
    "  neroka-board admin [--db URL] unhide ID\n"
    "  neroka-board admin [--db URL] release-name NAME   the next key to use it owns it\n"
    "  neroka-board admin [--db URL] stats\n"
    "\n"
    "API: POST /api/replays (a .nrp file, at most 65536 bytes, with X-Neroka-Key and\n"
    "     X-Neroka-Signature) -> 201 {id,score,rank}, 200 with the first id for a play\n"
    "     already stored (any name, date or encoding), 403 name-taken, 422 {error} for\n"
    "     mismatch/desync/unreadable/name/date/signature, 429, 503 with Retry-After;\n"
    "     GET /api/ranking?limit=N&offset=M[&all=1], GET /api/players/NAME,\n"
    "     GET /api/replays/ID, GET /healthz, GET /\n";

bool takeValue(std::string_view arg, std::string_view key, std::string& out) {
  // Needs at least one character after the '=': "--db=x" passes as 6 > 5. On failure out is left
  // as it was.
  if (arg.size() > key.size() + 1 && arg.substr(0, key.size()) == key && arg[key.size()] == '=') {
    out = std::string(arg.substr(key.size() + 1));
    return true;
  }
  return false;
}

bool parseNumber(const std::string& text, double lo, double hi, double& out) {
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The whole text must be a number, so "8x" fails at the x. Empty text needs its own test, since
  // strtod stops at its end at once. The range is written as a negated "inside" test so that NaN,
  // which fails each comparison, is refused too.
  if (text.empty() || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

int adminUsage() {
  std::fputs(
      "usage: neroka-board admin [--db URL] list [N] | hide ID | unhide ID |"
      " release-name NAME | stats\n",
      stderr);
  // Status 2 means a wrong command line, as in main; 1 is kept for commands that were understood
  // but failed.
  return 2;
}

// neroka-board admin ...: one change or one look at the database, then exit.
int runAdmin(std::vector<std::string> args) {
  std::string db = "sqlite:board.db";
  // The database option is recognised only ahead of the verb, in either spelling, and is removed
  // so that the verb is args[0] from here on.
  if (!args.empty() && args[0].rfind("--db=", 0) == 0) {
    db = args[0].substr(5);
    args.erase(args.begin());
  } else if (args.size() >= 2 && args[0] == "--db") {
    db = args[1];
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return adminUsage();
  const std::string verb = args[0];
  const std::string arg = args.size() > 1 ? args[1] : "";
  // Verbs other than list and stats need an argument, and none takes more than one. This runs
  // before the database is opened.
  if (args.size() > 2 || (verb != "list" && verb != "stats" && arg.empty())) return adminUsage();
  try {
    auto store = board::openStore(db);
    if (verb == "list") {
      int64_t n = 50;
      if (!arg.empty()) {
        auto v = board::parseBoundedInt(arg, 1, 100000);
        if (!v) return adminUsage();
        n = *v;
      }
      std::printf("id\tscore\tname\treceived\tplayed\tstate\n");
      for (const board::Entry& e : store->latest(n)) {
        // Name and play date come from uploads, so they are escaped; a raw tab or line break in
        // one would spoil the tab-separated rows.
        std::printf("%lld\t%d\t%s\t%s\t%s\t%s\n", static_cast<long long>(e.id), e.score,
                    board::logEscape(e.name).c_str(), e.receivedAt.c_str(),
                    board::logEscape(e.playedAt).c_str(), e.hidden ? "hidden" : "shown");
      }
      return 0;
    }
    if (verb == "hide" || verb == "unhide") {
      // Text that is not a positive number is a usage error (2), while a well-formed id with no
      // play behind it is a failure (1).
      auto id = board::parseBoundedInt(arg, 1, INT64_MAX);
      if (!id) return adminUsage();
      // One call serves both verbs: its flag is the state wanted, true for hide and false for
      // unhide.
      if (!store->setHidden(*id, verb == "hide")) {
        std::fprintf(stderr, "neroka-board: no play %lld\n", static_cast<long long>(*id));
        return 1;
      }
      std::printf("%s %lld\n", verb == "hide" ? "hidden" : "shown", static_cast<long long>(*id));
      return 0;
    }
    if (verb == "release-name") {
      if (!store->releaseName(arg)) {
        std::fprintf(stderr, "neroka-board: %s is nobody's name on this board\n",
                     board::logEscape(arg).c_str());
        return 1;
      }
      std::printf("released %s: the next key to use it owns it\n", board::logEscape(arg).c_str());
      return 0;
    }
    if (verb == "stats") {
      board::StoreStats s = store->stats();
      std::printf("plays %lld\nhidden %lld\nplayers %lld\nowned_names %lld\nschema %d\n",
                  static_cast<long long>(s.plays), static_cast<long long>(s.hidden),
                  static_cast<long long>(s.players), static_cast<long long>(s.ownedNames),
                  store->schemaVersion());
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "neroka-board: %s\n", e.what());
    return 1;
  }
  // Each known verb has returned by now, so what arrives here is an unknown verb given with an
  // argument.
  return adminUsage();
}

// The record play a board started from a build finds beside the game's data
// (the build's mirt/, or the sources' data/ above it); an installed board
// takes the one the game installs.
std::string recordBesideData(const std::string& self) {
  // Keeps the final slash: "/opt/b/neroka-board" gives "/opt/b/". With no slash at all, npos + 1
  // wraps to 0 and the folder is empty.
  const std::string dir = self.substr(0, self.rfind('/') + 1);
  for (const char* beside : {"mirt/kiroku.nrp", "../data/kiroku.nrp"}) {
    const std::string path = dir + beside;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  // Returned without a look at the file: when it cannot be read, runServer logs that and goes on
  // with no record.
  return board::kInstalledRecord;
}

}  // namespace

int main(int argc, char** argv) {
  // A worker or client that goes away must not take the board with it.
  signal(SIGPIPE, SIG_IGN);
  // The verify pool starts this same program with this one argument. The test has to come before
  // the option loop, which would refuse it as unknown.
  if (argc == 2 && std::strcmp(argv[1], "--verify-worker") == 0)
    return board::runVerifyWorker(0, 1);
  if (argc >= 2 && std::strcmp(argv[1], "admin") == 0)
    return runAdmin(std::vector<std::string>(argv + 2, argv + argc));

  board::ServerOptions o;
  char self[4096];
  // The real path is needed because the pool starts its workers from it and the record is looked
  // for beside it; argv[0] may be a bare name found through PATH.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    std::fprintf(stderr, "neroka-board: cannot find its own program file\n");
    return 1;
  }
  // readlink adds no terminating zero, so the string is built from the returned length.
  o.self.assign(self, size_t(n));
  // Set before the options are read, so that --record can replace it, also with an empty value,
  // which the server takes as no record.
  o.record = recordBesideData(o.self);

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Both "--key value" and "--key=value".
    std::string key = arg, value;
    bool hasValue = false;
    if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      key = arg.substr(0, eq);
      hasValue = takeValue(arg, key, value);
    }
    if (key == "--help" || key == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Keep this list in step with the chain below. A name found only here would have its value
    // dropped without a word; one found only there would be refused as unknown.
    static const char* const kWithValue[] = {
        "--listen",         "--db",        "--workers", "--queue",
        "--threads",        "--rate",      "--burst",   "--timeout",
        "--verify-timeout", "--port-file", "--record",  "--connections-per-address",
        "--max-connections"};
    bool known = false;
    for (const char* k : kWithValue) known = known || key == k;
    if (!known) {
      std::fprintf(stderr, "neroka-board: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
    if (!hasValue) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "neroka-board: %s needs a value\n", key.c_str());
        return 2;
      }
      // Stepping i consumes the value, so the loop does not read it as an option in its own right.
      value = argv[++i];
    }
    double num = 0;
    // Options whose value is a plain string, such as --db, leave this true; what they name is
    // first tried in runServer.
    bool ok = true;
    if (key == "--listen") {
      // The last colon is the separator, as an IPv6 host has colons of its own: "[::1]:8077"
      // splits into "[::1]" and 8077.
      auto colon = value.rfind(':');
      auto port = colon == std::string::npos
                      ? std::nullopt
                      : board::parseBoundedInt(value.substr(colon + 1), 0, 65535);
      // A colon at position 0 means an empty host and is refused, which also guarantees that
      // front() below has a character to read.
      ok = port.has_value() && colon > 0;
      if (ok) {
        o.host = value.substr(0, colon);
        o.port = int(*port);
        // [::1]:8077, the usual way to write an IPv6 address with a port.
        if (o.host.front() == '[') {
          // There must be something between the brackets. They are cut off because the host is
          // resolved as a bare address; runServer puts them back in the URL it prints.
          ok = o.host.size() > 2 && o.host.back() == ']';
          o.host = o.host.substr(1, o.host.size() - 2);
        }
      }
    } else if (key == "--db") {
      o.db = value;
    } else if (key == "--workers") {
      // The conversion drops fractions, so 2.5 becomes 2. It also runs when parsing failed, with
      // num still 0, but the shared check below then exits before the options are used. The other
      // int options work the same way.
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
      // One option sets both the read and the write limit.
      ok = parseNumber(value, 1, 3600, num), o.readTimeout = o.writeTimeout = int(num);
    } else if (key == "--verify-timeout") {
      ok = parseNumber(value, 1, 3600, num), o.verifyTimeout = int(num);
    } else if (key == "--connections-per-address") {
      ok = parseNumber(value, 1, 100000, num), o.connectionsPerAddress = int(num);
    } else if (key == "--max-connections") {
      ok = parseNumber(value, 1, 100000, num), o.maxConnections = int(num);
    } else if (key == "--record") {
      o.record = value;
    } else if (key == "--port-file") {
      o.portFile = value;
    }
    if (!ok) {
      std::fprintf(stderr, "neroka-board: bad value for %s: %s\n", key.c_str(), value.c_str());
      return 2;
    }
  }
  // Returns once the server has stopped: 0 after SIGINT or SIGTERM, 1 when it could not start.
  return board::runServer(o);
}
