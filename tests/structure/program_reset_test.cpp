// resetProgramState() puts every mutable global of the game back as the
// program started: each one is scribbled over, the reset is run, and its
// bytes must be those it had at start-up. The globals are read from this very
// program's symbol table, named by the game's own libraries (the list CMake
// makes with nm), so a global added anywhere is checked without being listed.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cxxabi.h>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/program_state.h"
#include "tests/support/headless_boot.h"
#include "tests/support/scratch.h"

namespace {

struct Global {
  std::string name;  // demangled, with its source file for a file's own
  uint8_t* at = nullptr;
  size_t size = 0;
};

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                           std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

// The data symbols of the game's libraries: "file name" for a file's own
// (local) ones, "name" for the rest, as nm printed them.
struct Names {
  std::set<std::string> local, global;
};

Names readNames(const char* path) {
  Names names;
  std::ifstream in(path);
  std::string line, member;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.back() == ':' && line[line.size() - 2] == ']') {
      const size_t open = line.rfind('[');
      member = line.substr(open + 1, line.size() - open - 3);
      if (member.size() > 2 && member.compare(member.size() - 2, 2, ".o") == 0)
        member.resize(member.size() - 2);
      continue;
    }
    std::istringstream fields(line);
    std::string name, type;
    if (!(fields >> name >> type) || type.size() != 1) continue;
    const char t = type[0];
    if (t == 'b' || t == 'd') names.local.insert(member + " " + name);
    if (t == 'B' || t == 'D' || t == 'V' || t == 'u') names.global.insert(name);
  }
  return names;
}

struct Loaded {
  uintptr_t bias = 0;
  uintptr_t relroFrom = 0, relroTo = 0;  // read-only once the program has started
};

Loaded loadedProgram() {
  Loaded l;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& out = *static_cast<Loaded*>(data);
        out.bias = info->dlpi_addr;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& p = info->dlpi_phdr[i];
          if (p.p_type == PT_GNU_RELRO) {
            out.relroFrom = info->dlpi_addr + p.p_vaddr;
            out.relroTo = out.relroFrom + p.p_memsz;
          }
        }
        return 1;  // the program itself comes first
      },
      &l);
  return l;
}

// Every writable global of this program the game's libraries define, and
// the names of the list found nowhere in it.
std::vector<Global> gameGlobals(const Names& names, std::set<std::string>& missing) {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
  const auto& eh = *reinterpret_cast<const Elf64_Ehdr*>(file.data());
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + eh.e_shoff);
  const Loaded loaded = loadedProgram();
  std::vector<Global> found;
  std::set<std::string> seen;
  for (int s = 0; s < eh.e_shnum; ++s) {
    if (sections[s].sh_type != SHT_SYMTAB) continue;
    const char* strings = file.data() + sections[sections[s].sh_link].sh_offset;
    const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[s].sh_offset);
    const size_t count = sections[s].sh_size / sizeof(Elf64_Sym);
    std::string sourceFile;
    for (size_t i = 0; i < count; ++i) {
      const Elf64_Sym& sym = symbols[i];
      const char* name = strings + sym.st_name;
      if (ELF64_ST_TYPE(sym.st_info) == STT_FILE) sourceFile = name;
      const int type = ELF64_ST_TYPE(sym.st_info);
      if ((type != STT_OBJECT && type != STT_TLS) || sym.st_size == 0) continue;
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= eh.e_shnum) continue;
      const bool local = ELF64_ST_BIND(sym.st_info) == STB_LOCAL;
      const std::string key = local ? sourceFile + " " + name : std::string(name);
      if (!(local ? names.local : names.global).contains(key)) continue;
      seen.insert(key);
      // Constants, and each thread's own (a thread's play is reset with it).
      const Elf64_Shdr& in = sections[sym.st_shndx];
      if ((in.sh_flags & SHF_WRITE) == 0 || type == STT_TLS || (in.sh_flags & SHF_TLS) != 0)
        continue;
      const uintptr_t at = loaded.bias + sym.st_value;
      if (at >= loaded.relroFrom && at < loaded.relroTo) continue;  // constant after start-up
      if (std::string(name).starts_with("_ZGV")) continue;          // a static's guard
      if (std::string(name).starts_with("DW.ref.")) continue;       // the linker's
      if (std::string(name).starts_with("__odr_asan")) continue;    // AddressSanitizer's
      found.push_back(Global{(local ? sourceFile + ": " : "") + demangled(name),
                             reinterpret_cast<uint8_t*>(at), size_t(sym.st_size)});
    }
  }
  for (const auto* list : {&names.local, &names.global}) {
    for (const std::string& n : *list) {
      if (!seen.contains(n) && !n.starts_with("_ZGV") && !n.starts_with(".")) missing.insert(n);
    }
  }
  return found;
}

// What the reset need not put back, each for its reason: neither scribbled
// nor compared. Every name must still be a global of the game's.
const std::map<std::string, const char*> kNotReset = {
    // Started and stopped with the board's worker (boardStart, boardStop).
    {"board_client.cpp: net::(anonymous namespace)::client", "the worker: its thread and locks"},
    {"http_request.cpp: plat::(anonymous namespace)::curl", "libcurl, opened once a process"},
    {"http_request.cpp: plat::(anonymous namespace)::socketMutex", "a lock"},
    {"http_request.cpp: plat::(anonymous namespace)::cancelled", "set for each request"},
    {"http_request.cpp: plat::(anonymous namespace)::liveSocket", "set for each request"},
    // Where the program finds its files: set before start-up (by main from
    // the folders found, by a test for its own), and kept across resets.
    {"config_file.cpp: (anonymous namespace)::sysdataPath", "the settings folder"},
    {"config_file.cpp: (anonymous namespace)::configPath", "the settings folder"},
    {"config_file.cpp: (anonymous namespace)::scorePath", "the settings folder"},
    {"assets.cpp: (anonymous namespace)::dataFolder", "the data folder"},
    // Constant: made once, on first use, from compiled-in bytes.
    {"trig.cpp: trig_exceptions::(anonymous namespace)::unpacked()::table",
     "the heading exceptions, unpacked once"},
    // Scratch: written whole before each read, so nothing of one use reaches
    // the next.
    {"board_client.cpp: net::(anonymous namespace)::round", "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::roundCount", "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::listed", "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::listedCount",
     "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::listedFiles",
     "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::listedBytes",
     "the worker's listing of a round"},
    {"board_client.cpp: net::(anonymous namespace)::sendBuffer", "an upload's bytes"},
    {"board_client.cpp: net::(anonymous namespace)::fetchBuffer", "a download's bytes"},
    {"board_client.cpp: net::(anonymous namespace)::replayBytes", "read only up to replaySize"},
    {"ghost.cpp: (anonymous namespace)::ghostFile", "the best replay's bytes, read whole"},
    {"ghost.cpp: (anonymous namespace)::ghostRuns", "copied whole from the replay"},
    {"replay_watch.cpp: (anonymous namespace)::fileBytes", "the watched replay's bytes"},
    {"replay_watch.cpp: (anonymous namespace)::runs", "copied whole from the replay"},
    {"play_recorder.cpp: keepRecordedPlay()::file", "the replay file being kept"},
    {"screen.cpp: (anonymous namespace)::drawList", "filled anew for each picture"},
    {"screen.cpp: (anonymous namespace)::englishFor(int)::found", "the words last looked up"},
    {"assets.cpp: (anonymous namespace)::dataPathBuffer", "a path, made for each load"},
    {"options_file.cpp: (anonymous namespace)::path", "a path, made for each use"},
    {"options_file.cpp: (anonymous namespace)::outboxPath", "a path, made for each use"},
    {"replay_store.cpp: (anonymous namespace)::replaysFolder()::folder",
     "a path, made for each use"},
    {"replay_store.cpp: (anonymous namespace)::text", "the index file's text, read whole"},
};

using Bytes = std::vector<std::vector<uint8_t>>;

Bytes bytesOf(const std::vector<Global>& globals) {
  Bytes all;
  for (const Global& g : globals) all.emplace_back(g.at, g.at + g.size);
  return all;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += "\n  " + n;
  return text;
}

std::vector<std::string> changed(const std::vector<Global>& globals, const Bytes& before) {
  std::vector<std::string> names;
  for (size_t i = 0; i < globals.size(); ++i) {
    if (!std::equal(before[i].begin(), before[i].end(), globals[i].at)) {
      names.push_back(globals[i].name);
    }
  }
  return names;
}

TEST(ProgramReset, PutsEveryGlobalOfTheGameBackAsTheProgramStarted) {
  std::set<std::string> missing;
  const Names names = readNames(NEROKA_GAME_SYMBOLS);
  std::vector<Global> globals = gameGlobals(names, missing);
  for (const auto& [name, why] : kNotReset) {
    EXPECT_TRUE(std::any_of(globals.begin(), globals.end(),
                            [&name](const Global& g) { return g.name == name; }))
        << name << " (" << why << ") is no global of the game's any more";
  }
  std::erase_if(globals, [](const Global& g) { return kNotReset.contains(g.name); });
  // Nothing of the game has run yet: this is the state at start-up.
  const Bytes atStart = bytesOf(globals);
  ASSERT_GT(globals.size(), 60U) << "the symbol table was not read";
  EXPECT_TRUE(missing.empty()) << "globals of the game not linked into this test: "
                               << ::testing::PrintToString(missing);

  // A whole program run first (which links the whole game in), then every
  // byte of every global scribbled over.
  const test_support::Scratch folder;
  // Through the logo and the title into a play, moving and pausing.
  test_support::bootHeadless(
      test_support::parsedScript("30*1\n90*\n1*1\n500*\n200*RD1\n1*4\n30*\n1*4\n"),
      (folder.path() / "sysdata").string());
  for (const Global& g : globals) std::memset(g.at, 0xA5, g.size);
  resetProgramState();
  const std::vector<std::string> left = changed(globals, atStart);
  EXPECT_TRUE(left.empty()) << "not put back by resetProgramState():" << listed(left);

  // The check bites: one global scribbled over after the reset is named.
  const auto windowed = std::find_if(globals.begin(), globals.end(),
                                     [](const Global& g) { return g.name == "windowedThisRun"; });
  ASSERT_NE(windowed, globals.end());
  windowedThisRun = 1;
  EXPECT_EQ(changed(globals, atStart), std::vector<std::string>{"windowedThisRun"});
  resetProgramState();
}

}  // namespace
