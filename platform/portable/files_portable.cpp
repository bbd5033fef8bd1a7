// The file functions of the seam (and the local time) written with the C++
// standard library alone, for the rules core on any target (Windows,
// WebAssembly, ...): binary streams and std::filesystem. Paths are UTF-8. There is no folder
// lock (lockFolderOf hands out none, which callers already work on without),
// and the kept files' "no link" rule is a check before each open rather
// than one an openat could make, which suits the one program of a check run.
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

// Per thread, as on the POSIX side.
thread_local std::array<char, 160> lastMessage{};
thread_local std::array<char, 160> keptMessage{};

void keep(std::array<char, 160>& into, const std::string& message) {
  std::snprintf(into.data(), into.size(), "%s", message.c_str());
}

// A failed stream leaves errno set on every library we build with; a bare
// "input/output error" when it does not.
std::string streamError() {
  return errno != 0 ? std::generic_category().message(errno)
                    : std::make_error_code(std::errc::io_error).message();
}

// The game's paths are UTF-8 everywhere; Windows would read a narrow string
// in its code page instead.
fs::path utf8Path(const char* path) {
  return fs::path(std::u8string_view(reinterpret_cast<const char8_t*>(path)));
}

std::string utf8Name(const fs::path& path) {
  const std::u8string name = path.filename().u8string();
  return std::string(name.begin(), name.end());
}

// Reads a regular file whole into buffer (at most its size); the answers of readFile.
int readRegular(const fs::path& path, std::span<uint8_t> buffer, std::array<char, 160>& error) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec && st.type() != fs::file_type::not_found && ec != std::errc::no_such_file_or_directory &&
      ec != std::errc::not_a_directory) {
    keep(error, ec.message());
    return kFileUnreadable;
  }
  if (!fs::is_regular_file(st)) return kFileMissing;
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    keep(error, streamError());
    return kFileUnreadable;
  }
  in.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(buffer.size()));
  if (in.bad()) {
    keep(error, streamError());
    return kFileUnreadable;
  }
  return int(in.gcount());
}

// Writes data to a fresh temporary beside path and renames it over path.
bool replaceWhole(const fs::path& path, std::span<const uint8_t> data,
                  std::array<char, 160>& error) {
  fs::path temp = path;
  temp += ".tmp";
  std::error_code ec;
  // A leftover of a crash, or a link planted there: the name goes, never
  // what a link points at.
  fs::remove(temp, ec);
  if (ec) {
    keep(error, ec.message());
    return false;
  }
  errno = 0;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.close();
    if (!out) {
      keep(error, streamError());
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    keep(error, ec.message());
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// A plain file name: no folder part (either slash), no drive, not "." or "..".
bool plainName(const char* name) {
  return name[0] != '\0' && std::strpbrk(name, "/\\:") == nullptr && std::strcmp(name, ".") != 0 &&
         std::strcmp(name, "..") != 0;
}

// The kept folder, when it is a real folder and not a link to one. `make`:
// made first (owner only) when missing.
bool keptFolder(const char* folder, bool make, fs::path& out) {
  out = utf8Path(folder);
  if (!plainName(utf8Name(out).c_str())) return false;
  std::error_code ec;
  if (make && fs::create_directory(out, ec)) {
    fs::permissions(out, fs::perms::owner_all, ec);
  }
  const fs::file_status st = fs::symlink_status(out, ec);
  if (ec) {
    keep(keptMessage, ec.message());
    return false;
  }
  if (!fs::is_directory(st)) {
    keep(keptMessage, std::make_error_code(std::errc::not_a_directory).message());
    return false;
  }
  return true;
}

}  // namespace

int readFile(const char* path, std::span<uint8_t> buffer) {
  return readRegular(utf8Path(path), buffer, lastMessage);
}

// Makes the folder; the handle is always "no lock".
int lockFolderOf(const char* path) {
  const fs::path folder = utf8Path(path).parent_path();
  std::error_code ec;
  if (!folder.empty()) fs::create_directory(folder, ec);
  return kInvalidHandle;
}

void unlockFolder(int) {}

bool replaceFileLocked(const char* path, std::span<const uint8_t> data) {
  const fs::path target = utf8Path(path);
  std::error_code ec;
  if (!target.parent_path().empty()) fs::create_directory(target.parent_path(), ec);
  return replaceWhole(target, data, lastMessage);
}

bool writeFileAtomic(const char* path, std::span<const uint8_t> data) {
  const int lock = lockFolderOf(path);
  const bool replaced = replaceFileLocked(path, data);
  unlockFolder(lock);
  return replaced;
}

const char* lastFileError() { return lastMessage.data(); }

void reportProblem(const char* utf8) { std::fprintf(stderr, "neroka: %s\n", utf8); }

bool removeFile(const char* path) {
  std::error_code ec;
  fs::remove(utf8Path(path), ec);
  return !ec;
}

bool listFolder(const char* folder, void (*each)(const char* name, void* context), void* context) {
  std::error_code ec;
  fs::directory_iterator it(utf8Path(folder), ec);
  if (ec) return false;
  for (const fs::directory_entry& e : it) each(utf8Name(e.path()).c_str(), context);
  return true;
}

int readFileIn(const char* folder, const char* name, std::span<uint8_t> buffer) {
  fs::path dir;
  if (!plainName(name) || !keptFolder(folder, false, dir)) return kFileMissing;
  const fs::path file = dir / utf8Path(name);
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return kFileMissing;
  return readRegular(file, buffer, keptMessage);
}

bool writeFileIn(const char* folder, const char* name, std::span<const uint8_t> data) {
  fs::path dir;
  if (!plainName(name)) {
    keep(keptMessage, std::make_error_code(std::errc::invalid_argument).message());
    return false;
  }
  if (!keptFolder(folder, true, dir)) return false;
  // rename replaces a link under the name itself, never what it points at.
  return replaceWhole(dir / utf8Path(name), data, keptMessage);
}

bool removeFileIn(const char* folder, const char* name) {
  fs::path dir;
  if (!plainName(name)) return false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(utf8Path(folder), ec))) return true;
  if (!keptFolder(folder, false, dir)) return false;
  fs::remove(dir / utf8Path(name), ec);
  return !ec;
}

bool listFilesIn(const char* folder, void (*each)(const KeptFile& file, void* context),
                 void* context) {
  fs::path dir;
  if (!keptFolder(folder, false, dir)) return false;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return false;
  // Listed first and told after, so that a callback removing files does not
  // change what the listing sees.
  struct Entry {
    std::string name;
    bool regular;
    int64_t bytes, modifiedUtc;
  };
  std::vector<Entry> entries;
  for (const fs::directory_entry& e : it) {
    const std::string name = utf8Name(e.path());
    if (!plainName(name.c_str())) continue;
    const bool regular = fs::is_regular_file(e.symlink_status(ec));
    int64_t bytes = 0, modified = 0;
    if (regular) {
      bytes = int64_t(e.file_size(ec));
      const fs::file_time_type t = e.last_write_time(ec);
      // file_clock's epoch is the library's own: step across through now.
      const auto sys = std::chrono::system_clock::now() +
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           t - fs::file_time_type::clock::now());
      modified = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    }
    entries.push_back(Entry{name, regular, bytes, modified});
  }
  for (const Entry& e : entries) {
    KeptFile f;
    f.name = e.name.c_str();
    f.regular = e.regular;
    f.bytes = e.bytes;
    f.modifiedUtc = e.modifiedUtc;
    each(f, context);
  }
  return true;
}

const char* lastKeptFileError() { return keptMessage.data(); }

// std::localtime's one static result is safe here: the core runs one thread.
bool localTime(int64_t utcSeconds, std::tm& out) {
  const std::time_t t = std::time_t(utcSeconds);
  const std::tm* local = std::localtime(&t);
  if (local == nullptr) return false;
  out = *local;
  return true;
}

}  // namespace plat
