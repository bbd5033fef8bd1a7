// neroka-sim's script reader with the C++ standard library alone, for the
// rules core on any target: the file's kind is asked before it is opened, so
// a FIFO or a device other than the null device is never read.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <system_error>

#include "tools/sim/script_file.h"

namespace sim {

namespace fs = std::filesystem;

namespace {

// Appends the stream to text, up to the cap. False with the reason.
bool readAll(std::istream& in, std::string& text, std::string& why) {
  text.clear();
  char chunk[65536];
  while (in) {
    in.read(chunk, sizeof chunk);
    const size_t n = size_t(in.gcount());
    if (text.size() + n > kMaxScriptBytes) {
      why = "longer than " + std::to_string(kMaxScriptBytes >> 20) + " MiB";
      return false;
    }
    text.append(chunk, n);
  }
  if (in.bad()) {
    why = std::generic_category().message(errno != 0 ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace

bool readScriptFile(const std::string& path, std::string& text, std::string& why) {
  if (path == "-") return readAll(std::cin, text, why);
  // The game's paths are UTF-8, on Windows too.
  const fs::path file(std::u8string_view(reinterpret_cast<const char8_t*>(path.c_str())));
  std::error_code ec;
  const fs::file_status st = fs::status(file, ec);
  if (st.type() == fs::file_type::not_found || (ec && !fs::exists(st))) {
    why = (ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)).message();
    return false;
  }
  // The null device is the usual way to say "an empty script" (by its name:
  // the library will not compare devices).
  if (fs::is_character_file(st) && fs::canonical(file, ec) == "/dev/null") {
    text.clear();
    return true;
  }
  if (!fs::is_regular_file(st)) {
    why = "not a regular file (a script is a file, or - for standard input)";
    return false;
  }
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    why = std::generic_category().message(errno != 0 ? errno : EIO);
    return false;
  }
  return readAll(in, text, why);
}

}  // namespace sim
