// The operator's tools: one look at or change to the database, then exit.
// Each reads the same configuration as the board (file, environment), so on
// a packaged board `neroka-board admin stats` finds the service's database.
// A database that does not exist is said so and never created (import into
// a new one excepted).
#include "board/admin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "board/board_api.h"
#include "board/board_log.h"
#include "board/board_text.h"
#include "board/play_key.h"
#include "board/sha256.h"
#include "board/store.h"
#include "board/verify_pool.h"
#include "files/replay_file.h"

namespace board {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Written by hand apart from usage() and from the verb tests in runAdmin, with nothing tying the
// three together: a command added or renamed in one has to be changed in the others too.
const char kAdminHelp[] =
    "Operator tools, on the database the configuration names (or --db; running\n"
    "boards follow within a second):\n"
    "  neroka-board admin [--config FILE] [--db URL] [--db-password-file FILE] COMMAND\n"
    "    list [N]             the newest N plays (default 50), hidden ones too\n"
    "    hide ID, unhide ID   out of the ranking and back, still stored\n"
    "    release-name NAME    the next key to use NAME (or a name that reads as it)\n"
    "                         owns it; also a name kept from schema 1\n"
    "    known FILE           a play known elsewhere: the board's, out of the ranking;\n"
    "                         it and copies of it are nobody's upload\n"
    "    delete ID            a play removed for good (a privacy request)\n"
    "    delete-player NAME   every play under NAME removed, and its owner\n"
    "    stats                plays, players, owned names, schema\n"
    "    backup FILE          a consistent copy of a SQLite board, also while it runs\n"
    "                         (PostgreSQL: pg_dump, as it says)\n"
    "    check [--replays] [--workers N]   the database's integrity and every stored\n"
    "                         file; --replays also re-runs every replay\n"
    "    export DIR           every play as DIR/plays/ID.nrp, with DIR/index.json\n"
    "    import SOURCE        into an empty board, every play with its id: SOURCE is\n"
    "                         an export folder or another board's database URL\n";

// The first key of index.json, with the format number 1 behind it. exportTo writes it and
// readExport demands it at the very start of the file, so a changed tag makes folders exported
// earlier unreadable to import.
constexpr const char* kExportTag = "neroka-board-export";

// Returns 2, so a caller can write `return usage()`. 2 stands for a command line or configuration
// that could not be used, while fail() gives 1 for a command that was understood and did not
// succeed.
int usage() {
  std::fputs(
      "usage: neroka-board admin [--config FILE] [--db URL] [--db-password-file FILE]\n"
      "       list [N] | hide ID | unhide ID | release-name NAME | known FILE | delete ID |\n"
      "       delete-player NAME | stats | backup FILE | check [--replays] [--workers N] |\n"
      "       export DIR | import SOURCE\n",
      stderr);
  return 2;
}

// runAdmin passes the text of whatever exception reached it through here, so the masking happens
// in this one place rather than at every throw.
int fail(const std::string& message) {
  std::fprintf(stderr, "neroka-board: %s\n", maskSecrets(message).c_str());
  return 1;
}

// Called for both ends of a migration: m.finished chooses between the announcement and the totals.
// It writes to standard error, so the tables and counts a command prints on standard output stay
// free of it.
void printMigration(const MigrationReport& m) {
  if (!m.finished) {
    std::fprintf(stderr, "neroka-board: migrating the database from schema %d to %d%s%s\n", m.from,
                 m.to, m.backup.empty() ? "" : "; the old one is kept as ", m.backup.c_str());
    return;
  }
  std::fprintf(stderr,
               "neroka-board: migrated: %lld rows, %lld plays, %lld duplicates folded,"
               " %lld names reserved\n",
               static_cast<long long>(m.rowsRead), static_cast<long long>(m.playsWritten),
               static_cast<long long>(m.folded), static_cast<long long>(m.namesReserved));
}

// openExisting turns these into the store's two flags: kRead sets readOnly, kCreate sets create,
// and kWrite, the default, sets neither.
enum class Access { kRead, kWrite, kCreate };

// The database for one command: one that only reads never changes it (not
// even a migration), and only import may create it.
std::unique_ptr<Store> openExisting(const std::string& url, Access access = Access::kWrite) {
  OpenOptions open;
  open.create = access == Access::kCreate;
  open.readOnly = access == Access::kRead;
  open.onMigration = printMigration;
  return openStore(url, open);
}

// The six columns stand in the order of the header line that the list command prints; change both
// together.
std::string entryLine(const Entry& e) {
  return std::to_string(e.id) + "\t" + std::to_string(e.score) + "\t" + logEscape(e.name) + "\t" +
         e.receivedAt + "\t" + logEscape(e.playedAt) + "\t" + (e.hidden ? "hidden" : "shown");
}

// ---- check ----------------------------------------------------------------

// What the board's own rules say of one stored play, apart from a re-run.
void checkPlay(const StoredPlay& p, std::vector<std::string>& problems) {
  const std::string who = "play " + std::to_string(p.entry.id) + ": ";
  // A wrong hash does not end the checks, so one play can be reported several times. Only a file
  // that does not read ends them, because everything after it compares against the record read
  // from it.
  if (sha256Hex(p.file) != p.fileHash) problems.push_back(who + "the file is not the one stored");
  replay::Record record;
  std::string why;
  if (!replay::readReplay(p.file, record, why)) {
    problems.push_back(who + "the file does not read (" + why + ")");
    return;
  }
  // rfind with position 0 is a test for a prefix. A key beginning with "file:" is left out of this
  // comparison; any other must equal the key computed afresh from the record.
  if (p.playKey.rfind("file:", 0) != 0 && canonicalPlay(record).playKey != p.playKey)
    problems.push_back(who + "stored under another play's key");
  if (record.name != p.entry.name) problems.push_back(who + "the file names another player");
  if (record.score != p.entry.score || int64_t(record.frames) != p.entry.frames) {
    problems.push_back(who + "the file claims " + std::to_string(record.score) + " in " +
                       std::to_string(record.frames) + " frames, the board holds " +
                       std::to_string(p.entry.score) + " in " + std::to_string(p.entry.frames));
  }
}

// Re-runs every stored replay on `workers` verify processes, fed from the
// walk through the store a few at a time.
class ReplayChecker {
 public:
  // One thread for each worker, because a thread sits in pool_.verify for the whole of a re-run;
  // fewer threads would leave workers idle. They start in the body, once every member that run()
  // uses has been constructed.
  ReplayChecker(const std::string& self, int workers)
      : pool_(self, {"--verify-worker"}, workers, workers, 600) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
  }
  // Covers the walk through the store throwing before check() reaches finish(): destroying a
  // std::thread that was not joined would end the program. After a normal finish() no threads are
  // left and this second call has nothing to wait for.
  ~ReplayChecker() { finish(); }

  void add(const StoredPlay& p) {
    // Blocks while 64 jobs are queued, which holds the walk through the store to the pace of the
    // re-runs and bounds the replay files in memory. The 64th job still goes in at once; the 65th
    // waits until run() takes one out.
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return jobs_.size() < 64; });
    // The job gets its own copy of the file, since the play belongs to the walk and the re-run
    // happens after this call has returned.
    jobs_.push_back({p.entry.id, p.entry.score, p.file});
    wake_.notify_one();
  }

  // Waits for every re-run; the problems found.
  std::vector<std::string> finish() {
    {
      // done_ changes under the mutex so that a thread which has just found nothing to do, but is
      // not yet asleep, cannot miss the wake-up that follows.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    // Once all threads are joined nobody else writes problems_, so it is read below without the
    // lock. Clearing the list is what allows finish() to be called again.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    return problems_;
  }

 private:
  struct Job {
    int64_t id;
    int32_t score;
    std::vector<uint8_t> file;
  };
  // The body of each thread: take a job under the lock, re-run it without the lock, and take the
  // lock again only to note a problem. Problems therefore appear in the order the re-runs end, not
  // by id.
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return done_ || !jobs_.empty(); });
        // Tests the queue and not done_, so jobs still waiting when finish() is called are worked
        // off first: with five queued, all five are re-run before the threads leave.
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        room_.notify_one();
      }
      // Outside the lock, or the re-runs would go one after another and add() would stand still
      // meanwhile.
      Verification v = pool_.verify(job.file);
      // Finishing cleanly is not enough, the score must be the stored one too: a re-run that gives
      // 900 for a play stored with 1000 is reported as "scores 900, the board holds 1000".
      if (v.outcome == Verification::Outcome::kOk && v.score == job.score) continue;
      std::string problem = "play " + std::to_string(job.id) + ": the re-run ";
      problem += v.outcome == Verification::Outcome::kOk
                     ? "scores " + std::to_string(v.score) + ", the board holds " +
                           std::to_string(job.score)
                     : std::string("finds ") + outcomeName(v.outcome) +
                           (v.error.empty() ? "" : " (" + v.error + ")");
      std::lock_guard lock(mutex_);
      problems_.push_back(problem);
    }
  }

  VerifyPool pool_;
  // Guards jobs_, done_ and problems_ while the threads run.
  std::mutex mutex_;
  // wake_ tells the threads of a new job or of the end; room_ tells add() that a job has left the
  // full queue. With two conditions a notify_one cannot wake the wrong side.
  std::condition_variable wake_, room_;
  std::deque<Job> jobs_;
  bool done_ = false;
  std::vector<std::string> problems_;
  std::vector<std::thread> threads_;
};

// Gathers problems from the database's own integrity check, from checkPlay and, if asked for, from
// the re-runs, and prints them together at the end. The exit code is 0 only when there are none,
// so a script can rely on it.
int check(Store& store, bool replays, int workers, const std::string& self) {
  std::vector<std::string> problems = store.integrityCheck();
  for (std::string& p : problems) p = "database: " + p;
  std::unique_ptr<ReplayChecker> checker;
  if (replays) checker = std::make_unique<ReplayChecker>(self, workers);
  int64_t plays = 0;
  // A single walk serves both checks: each play is looked at here and handed on to the checker,
  // which works on it while the walk continues.
  store.forEachPlay([&](const StoredPlay& p) {
    checkPlay(p, problems);
    if (checker) checker->add(p);
    if (++plays % 10000 == 0) {
      std::fprintf(stderr, "neroka-board: %lld plays read\n", static_cast<long long>(plays));
    }
  });
  // finish() waits for the re-runs still under way, so it has to come before the problems are
  // printed and counted.
  if (checker) {
    std::vector<std::string> more = checker->finish();
    problems.insert(problems.end(), more.begin(), more.end());
  }
  for (const std::string& p : problems) std::printf("%s\n", logEscape(p, 1024, true).c_str());
  std::printf("checked %lld plays%s: %s\n", static_cast<long long>(plays),
              replays ? ", every replay re-run" : "",
              problems.empty() ? "no problem found"
                               : (std::to_string(problems.size()) + " problems").c_str());
  return problems.empty() ? 0 : 1;
}

// ---- export and import ------------------------------------------------------

json playJson(const StoredPlay& p, const std::string& file) {
  // playFromJson reads these same keys and throws if one is missing, so the two functions change
  // together. The file is named relative to the export folder, which lets the folder be moved.
  return {{"id", p.entry.id},
          {"name", p.entry.name},
          {"score", p.entry.score},
          {"frames", p.entry.frames},
          {"played", p.entry.playedAt},
          {"received", p.entry.receivedAt},
          {"hidden", p.entry.hidden},
          {"owner", p.ownerKey},
          {"playKey", p.playKey},
          {"fileHash", p.fileHash},
          {"file", file}};
}

// The indent of -1 puts the whole value on one line, which readExport depends on; a line break
// inside a string is written as an escape. The strict handler throws on text that is not valid
// UTF-8 instead of exporting an altered name.
std::string dumped(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::strict); }

// DIR/index.json holds one play (then one name) a line, so a reader can
// take a board of a million plays a line at a time; the files are
// DIR/plays/ID.nrp. The index is written last, under another name first:
// an export cut short has none.
int exportTo(Store& store, const std::string& dir, int schema) {
  std::error_code ec;
  // A folder that is missing or empty will do. One with anything in it is refused, so the plays of
  // two exports cannot mix.
  if (fs::exists(dir) && !fs::is_empty(dir, ec)) return fail(dir + " is not empty");
  fs::create_directories(fs::path(dir) / "plays", ec);
  if (ec) return fail("cannot make " + dir + ": " + ec.message());
  const fs::path partial = fs::path(dir) / "index.json.partial";
  std::ofstream index(partial, std::ios::binary);
  // The JSON is put together by hand because its line breaks are part of the format: a header
  // line, the plays, a line `],"names":[`, the names and a line `]}`. readExport compares the
  // marker lines character by character.
  index << "{\"" << kExportTag << "\":1,\"schema\":" << schema << ",\"exported\":\"" << utcNow()
        << "\",\"plays\":[\n";
  int64_t plays = 0;
  store.forEachPlay([&](const StoredPlay& p) {
    const std::string name = "plays/" + std::to_string(p.entry.id) + ".nrp";
    std::ofstream f(fs::path(dir) / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(p.file.data()), std::streamsize(p.file.size()));
    // Throwing ends the walk at the first file that cannot be written; runAdmin prints the
    // message, and index.json has not been made yet.
    if (!f) throw std::runtime_error("cannot write " + (fs::path(dir) / name).string());
    // The comma goes in front of every play but the first, so that the last one has none and the
    // whole file is valid JSON. On the way back readExport drops the comma at the end of a line.
    index << (plays++ > 0 ? ",\n" : "") << dumped(playJson(p, name));
  });
  // The line break in front gives the marker a line of its own after the last play. With no plays
  // at all it leaves an empty line, which readExport skips.
  index << "\n],\"names\":[\n";
  bool first = true;
  for (const NameClaim& c : store.names()) {
    index << (first ? "" : ",\n")
          << dumped({{"name", c.name}, {"owner", c.ownerKey}, {"claimed", c.claimedAt}});
    first = false;
  }
  index << "\n]}\n";
  // Closed before the test, since the last buffered bytes are written only now and a full disk may
  // show only here. The rename to index.json comes after that.
  index.close();
  if (!index) return fail("cannot write " + partial.string());
  fs::rename(partial, fs::path(dir) / "index.json", ec);
  if (ec) return fail("cannot write the index: " + ec.message());
  std::printf("exported %lld plays to %s\n", static_cast<long long>(plays), dir.c_str());
  return 0;
}

// at() throws for a missing key and get() for a value of the wrong type, so one bad line stops the
// whole import instead of yielding a half-filled play.
StoredPlay playFromJson(const json& j, const fs::path& dir) {
  StoredPlay p;
  p.entry.id = j.at("id").get<int64_t>();
  p.entry.name = j.at("name").get<std::string>();
  p.entry.score = j.at("score").get<int32_t>();
  p.entry.frames = j.at("frames").get<int64_t>();
  p.entry.playedAt = j.at("played").get<std::string>();
  p.entry.receivedAt = j.at("received").get<std::string>();
  p.entry.hidden = j.at("hidden").get<bool>();
  p.ownerKey = j.at("owner").get<std::string>();
  p.playKey = j.at("playKey").get<std::string>();
  p.fileHash = j.at("fileHash").get<std::string>();
  const std::string file = j.at("file").get<std::string>();
  // The path comes from the index and is joined to the export folder. `plays/7.nrp` passes; an
  // empty path, an absolute one (which would replace dir in the join) and any with two dots in a
  // row, even `a..b.nrp`, are refused.
  if (file.find("..") != std::string::npos || file.empty() || file[0] == '/')
    throw std::runtime_error("play " + std::to_string(p.entry.id) + ": a file outside the export");
  std::ifstream in(dir / file, std::ios::binary);
  if (!in) throw std::runtime_error("play " + std::to_string(p.entry.id) + ": no file " + file);
  p.file.assign(std::istreambuf_iterator<char>(in), {});
  // Compared with the hash in the index, so a file changed or swapped since the export stops the
  // import.
  if (sha256Hex(p.file) != p.fileHash)
    throw std::runtime_error("play " + std::to_string(p.entry.id) + ": " + file +
                             " is not the file exported");
  return p;
}

// Reads an export's index a line at a time (the layout exportTo writes).
void readExport(const fs::path& dir, const Store::PlaySink& add, std::vector<NameClaim>& names,
                int64_t& plays) {
  std::ifstream in(dir / "index.json");
  if (!in) throw std::runtime_error("no " + (dir / "index.json").string());
  std::string line;
  std::getline(in, line);
  // Only the start of the header line is looked at: the tag with format number 1. The schema and
  // the export time behind it are not read.
  if (line.rfind(std::string("{\"") + kExportTag + "\":1,", 0) != 0)
    throw std::runtime_error((dir / "index.json").string() + " is not an export of a board");
  bool inNames = false;
  while (std::getline(in, line)) {
    // This marker turns the meaning of the lines that follow from plays to names. It is tested
    // before the comma is stripped and before parsing, because by itself it is not valid JSON.
    if (line == "],\"names\":[") {
      inNames = true;
      continue;
    }
    if (line == "]}") break;
    if (line.empty()) continue;
    // Every play or name but the last in its list ends in a comma; without it the line is one
    // complete JSON object.
    if (line.back() == ',') line.pop_back();
    json j = json::parse(line);
    if (inNames) {
      names.push_back({j.at("name").get<std::string>(), j.at("owner").get<std::string>(),
                       j.at("claimed").get<std::string>()});
    } else {
      add(playFromJson(j, dir));
      ++plays;
    }
  }
  if (!in.eof() && line != "]}") throw std::runtime_error("the export's index is cut short");
}

// Anything without one of these three prefixes is taken for an export folder, so a folder whose
// name begins with "sqlite:" has to be given with a path in front, such as ./.
bool isDatabaseUrl(const std::string& s) {
  return s.rfind("sqlite:", 0) == 0 || s.rfind("postgresql://", 0) == 0 ||
         s.rfind("postgres://", 0) == 0;
}

// The same database under two names (the same SQLite file, or one URL)?
bool sameDatabase(const std::string& a, const std::string& b) {
  if (a.rfind("sqlite:", 0) == 0 && b.rfind("sqlite:", 0) == 0) {
    std::error_code e1, e2;
    // Skips the 7 characters of "sqlite:" and compares the files, not the text, so
    // `sqlite:board.db` and `sqlite:./board.db` count as one. If the target does not exist yet,
    // the answer is no.
    return fs::equivalent(a.substr(7), b.substr(7), e1) && !e1;
  }
  return a == b;
}

int importFrom(const std::string& target, const std::string& source) {
  std::vector<NameClaim> names;
  int64_t plays = 0;
  std::unique_ptr<Store> from;
  if (isDatabaseUrl(source)) {
    if (sameDatabase(source, target)) return fail("the source and the target are one database");
    // Opened for reading only, so the source board is not migrated or changed by being copied. It
    // stays open until its plays have been walked through below.
    from = openExisting(source, Access::kRead);
    names = from->names();
  } else if (!fs::is_directory(source)) {
    return fail(source + " is neither an export folder nor a database URL");
  }
  // A new SQLite file that the import could not fill is not left behind.
  const bool fresh = target.rfind("sqlite:", 0) == 0 && !fs::exists(target.substr(7));
  // This may create the file, which is why `fresh` is worked out before it.
  std::unique_ptr<Store> to = openExisting(target, Access::kCreate);
  try {
    // With an export folder, names is still empty when this call starts and fills up while
    // readExport runs; with a database it was filled above. The names may therefore be used only
    // once the plays have been read.
    to->importAll(
        [&](const Store::PlaySink& add) {
          if (from) {
            from->forEachPlay([&](const StoredPlay& p) {
              add(p);
              ++plays;
            });
          } else {
            readExport(source, add, names, plays);
          }
        },
        names);
  } catch (...) {
    // Closes the database before its files are removed. The tails -wal and -shm are the side files
    // SQLite may keep next to it. A target that existed before the import is left in place, and
    // the exception goes on to runAdmin, which reports it.
    to.reset();
    if (fresh) {
      for (const char* tail : {"", "-wal", "-shm"}) fs::remove(target.substr(7) + tail);
    }
    throw;
  }
  std::printf("imported %lld plays and %zu owned names into %s\n", static_cast<long long>(plays),
              names.size(), maskedDbUrl(target).c_str());
  return 0;
}

}  // namespace

const char* adminHelp() { return kAdminHelp; }

int runAdmin(const std::vector<std::string>& all, const AdminTools& tools) {
  // Options up to the command; then the command and its arguments.
  std::vector<std::string> options;
  size_t at = 0;
  for (; at < all.size() && all[at].rfind("--", 0) == 0; ++at) {
    options.push_back(all[at]);
    // An option whose value is the next word takes that word along, or the value would be taken
    // for the command: in `--db sqlite:x list` the verb is list. With `--db=sqlite:x` the value is
    // already there.
    const bool valued = all[at].find('=') == std::string::npos &&
                        (tools.takesValue(all[at]) || all[at] == "--config");
    if (valued && at + 1 < all.size()) options.push_back(all[++at]);
  }
  if (at >= all.size()) return usage();
  const std::string verb = all[at];
  const std::vector<std::string> args(all.begin() + long(at) + 1, all.end());
  ServerOptions o;
  std::string error;
  if (!tools.load(options, o, error)) {
    std::fprintf(stderr, "neroka-board: %s\n", maskSecrets(error).c_str());
    return 2;
  }
  for (const std::string& w : o.warnings) std::fprintf(stderr, "neroka-board: %s\n", w.c_str());
  const std::string arg = args.empty() ? "" : args[0];
  // An empty argument counts as none, so a script whose variable is unset gets the usage text and
  // not a command run on an empty name.
  auto oneArg = [&] { return args.size() == 1 && !arg.empty(); };

  try {
    if (verb == "list") {
      if (args.size() > 1) return usage();
      int64_t n = 50;
      if (!arg.empty()) {
        auto v = parseBoundedInt(arg, 1, 100000);
        if (!v) return usage();
        n = *v;
      }
      auto store = openExisting(o.db, Access::kRead);
      std::printf("id\tscore\tname\treceived\tplayed\tstate\n");
      for (const Entry& e : store->latest(n)) std::printf("%s\n", entryLine(e).c_str());
      return 0;
    }
    if (verb == "hide" || verb == "unhide") {
      // A missing argument, a text that is no number and an id below 1 all end as nullopt, and so
      // in the usage text, before the database is opened.
      auto id = oneArg() ? parseBoundedInt(arg, 1, INT64_MAX) : std::nullopt;
      if (!id) return usage();
      auto store = openExisting(o.db);
      if (!store->setHidden(*id, verb == "hide")) return fail("no play " + std::to_string(*id));
      std::printf("%s %lld\n", verb == "hide" ? "hidden" : "shown", static_cast<long long>(*id));
      return 0;
    }
    if (verb == "release-name") {
      if (!oneArg()) return usage();
      auto store = openExisting(o.db);
      if (!store->releaseName(arg)) return fail(logEscape(arg) + " is nobody's name on this board");
      std::printf("released %s: the next key to use it (or a name that reads as it) owns it\n",
                  logEscape(arg).c_str());
      return 0;
    }
    if (verb == "known") {
      if (!oneArg()) return usage();
      std::ifstream in(arg, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
      // Reading from a file that did not open just gives no bytes, so this test can follow the
      // read; it tells a missing file from an empty one.
      if (!in.is_open()) return fail(logEscape(arg) + " cannot be read");
      auto store = openExisting(o.db);
      std::string why;
      // The replay is re-run inside this process before anything is stored, so the command can
      // take as long as a long play needs.
      const std::optional<int64_t> id = storeKnownPlay(*store, bytes, why);
      if (!id) return fail(logEscape(arg) + ": " + logEscape(why, 512, true));
      std::printf("known %lld: the board's own play, out of the ranking\n",
                  static_cast<long long>(*id));
      return 0;
    }
    if (verb == "delete") {
      auto id = oneArg() ? parseBoundedInt(arg, 1, INT64_MAX) : std::nullopt;
      if (!id) return usage();
      auto store = openExisting(o.db);
      // Read before the deletion, because the closing message needs the name and the score.
      std::optional<Entry> e = store->entry(*id);
      if (!e || !store->deletePlay(*id)) return fail("no play " + std::to_string(*id));
      std::printf("deleted play %lld (%s, %d); copies made before now still hold it\n",
                  static_cast<long long>(*id), logEscape(e->name).c_str(), e->score);
      return 0;
    }
    if (verb == "delete-player") {
      if (!oneArg()) return usage();
      auto store = openExisting(o.db);
      DeletedPlayer d = store->deletePlayer(arg);
      // A name that has an owner but no plays is still worth deleting; it is an error only when
      // neither was found.
      if (d.plays == 0 && !d.nameReleased)
        return fail(logEscape(arg) + " has no play and no owner on this board");
      std::printf("deleted %lld plays of %s%s; copies made before now still hold them\n",
                  static_cast<long long>(d.plays), logEscape(arg).c_str(),
                  d.nameReleased ? " and released the name" : "");
      return 0;
    }
    if (verb == "stats") {
      if (!args.empty()) return usage();
      auto store = openExisting(o.db, Access::kRead);
      StoreStats s = store->stats();
      std::printf(
          "plays %lld\nhidden %lld\nplayers %lld\nowned_names %lld\nreserved_names %lld\n"
          "schema %d\n",
          static_cast<long long>(s.plays), static_cast<long long>(s.hidden),
          static_cast<long long>(s.players), static_cast<long long>(s.ownedNames),
          static_cast<long long>(s.reservedNames), store->schemaVersion());
      return 0;
    }
    if (verb == "backup") {
      if (!oneArg()) return usage();
      auto store = openExisting(o.db, Access::kRead);
      const int64_t plays = store->backupTo(arg);
      std::printf("backed up %lld plays to %s\n", static_cast<long long>(plays), arg.c_str());
      return 0;
    }
    if (verb == "check") {
      bool replays = false;
      // The configured number of workers, or one for each hardware thread. hardware_concurrency
      // may return 0 when it does not know, hence the lower bound of 1. A --workers argument below
      // overrides both.
      int workers =
          o.workers > 0 ? o.workers : int(std::max(1u, std::thread::hardware_concurrency()));
      for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--replays") {
          replays = true;
        } else if (args[i] == "--workers" && i + 1 < args.size()) {
          auto n = parseBoundedInt(args[++i], 1, 256);
          if (!n) return usage();
          workers = int(*n);
        } else {
          // Also reached when --workers comes last, without its number.
          return usage();
        }
      }
      auto store = openExisting(o.db, Access::kRead);
      return check(*store, replays, workers, tools.self);
    }
    if (verb == "export") {
      if (!oneArg()) return usage();
      auto store = openExisting(o.db, Access::kRead);
      return exportTo(*store, arg, store->schemaVersion());
    }
    if (verb == "import") {
      if (!oneArg()) return usage();
      return importFrom(o.db, arg);
    }
  } catch (const std::exception& e) {
    // Failures deep in the store or in an import arrive here as exceptions and become one line on
    // standard error and exit code 1.
    return fail(e.what());
  }
  return usage();
}

}  // namespace board
