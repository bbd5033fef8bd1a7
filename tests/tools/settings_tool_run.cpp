// Runs neroka-settings in a throw-away folder and captures what it says.
#include "settings_tool_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/le_bytes.h"

namespace settings_test {

// root_ is built from scratch_, which works because scratch_ is declared first in the class.
// create_directory makes a single level, so game() has to exist before mirt/ goes into it.
GameFolder::GameFolder() : root_(scratch_.path()) {
  fs::create_directory(game());
  // A folder with its own mirt/ is one the game runs from: its sysdata/ is
  // the one the tool shows, never the build's.
  fs::create_directory(game() / "mirt");
}

GameFolder::~GameFolder() = default;

// Sends the tool's output to two files beside game(), not in it, so a snapshot of game() does not
// pick them up, and removes them once read.
ToolRun GameFolder::run(const std::vector<std::string>& args) const {
  const fs::path outFile = root_ / "stdout.txt";
  const fs::path errFile = root_ / "stderr.txt";
  // execv takes pointers to writable characters and a null at the end. The pointers lead into tool
  // and copies, so neither string list may change or go away before the child has called execv.
  std::vector<char*> argv;
  std::string tool = NEROKA_SETTINGS;
  argv.push_back(tool.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  // The child leaves by _exit, which skips the exit handlers and stream buffers it inherited from
  // the test program. It changes folder before execv, so a relative tool path would be looked up
  // from game().
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(game().c_str()) != 0) {
      ::_exit(127);
    }
    ::alarm(300);  // a tool that hangs fails its test instead of holding it up
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // Status stays -1 with no text if the fork or the wait fails. A tool ended by a signal, such as
  // the alarm's, also gives -1, but keeps what it had written.
  ToolRun r;
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  const auto text = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  r.out = text(outFile);
  r.err = text(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return r;
}

// Value i goes to offset 4 * i, low byte first, so nine values make 36 bytes.
std::vector<uint8_t> storedBytes(const Stored& values) {
  std::vector<uint8_t> out(4 * values.size());
  for (size_t i = 0; i < values.size(); ++i) writeLe32(std::span(out).subspan(4 * i, 4), values[i]);
  return out;
}

void writeBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Takes exactly 36 bytes; a shorter or longer file gives nullopt, not a partial result.
std::optional<Stored> storedIn(const std::vector<uint8_t>& bytes) {
  Stored s{};
  if (bytes.size() != 4 * s.size()) return std::nullopt;
  for (size_t i = 0; i < s.size(); ++i) s[i] = readLe32(std::span(bytes).subspan(4 * i, 4));
  return s;
}

// Folders are entered with no bytes, so one that appears or vanishes changes the map too.
std::map<std::string, std::vector<uint8_t>> snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    files[name] = entry.is_regular_file() ? readBytes(entry.path()) : std::vector<uint8_t>{};
  }
  return files;
}

// Takes lines that begin with two spaces and hold ": ". In "  name:   ami" the colon is at 6, so
// the name is the 4 characters from 2 and the value starts at 10. A value of blanks alone is
// stored as "".
std::map<std::string, std::string> listedSettings(const std::string& out) {
  std::map<std::string, std::string> listed;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t colon = line.find(": ");
    if (line.rfind("  ", 0) != 0 || colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    listed[line.substr(2, colon - 2)] = value == std::string::npos ? "" : line.substr(value);
  }
  return listed;
}

// Buttons are compared after folding, so 0 and 9 count as equal while 0 and 3 do not.
bool sameConfig(const GameConfig& a, const GameConfig& b) {
  // Every button number outside 1 ... 8 leaves the button unassigned alike.
  const auto button = [](uint8_t raw) { return raw >= 1 && raw <= 8 ? raw : 0; };
  for (size_t k = 0; k < a.buttonAssign.size(); ++k) {
    if (button(a.buttonAssign[k]) != button(b.buttonAssign[k])) return false;
  }
  return a.colourDepth == b.colourDepth && a.waitVsync == b.waitVsync && a.windowed == b.windowed &&
         a.pageFlip == b.pageFlip && a.divideImages == b.divideImages;
}

std::string describe(const GameConfig& c) {
  std::ostringstream s;
  s << "colour " << c.colourDepth << " vsync " << int(c.waitVsync) << " windowed "
    << int(c.windowed) << " flip " << int(c.pageFlip) << " divide " << int(c.divideImages)
    << " buttons";
  // Cast to int, as a uint8_t would be printed as a character.
  for (uint8_t b : c.buttonAssign) s << ' ' << int(b);
  return s.str();
}

}  // namespace settings_test
