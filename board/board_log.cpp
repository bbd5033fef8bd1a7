// Writing the board's log lines: one mutex, one open file (standard error
// unless told otherwise), every line whole in one write so that lines from
// many threads never interleave.
#include "board/board_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "board/board_text.h"

namespace board {
namespace {

// Builds each log line in memory and writes it out when its LogLine is destroyed. The level is
// checked once, in the constructor; a line below the minimum gathers no text and writes nothing.
// The destructor takes the mutex of the shared state, masks the known secrets and writes to the
// open descriptor, so a secret must be added before the line that holds it ends. Changing or
// reopening the file takes the same mutex and so cannot close the descriptor in the middle of a
// line.
struct LogState {
  std::mutex mutex;
  int fd = STDERR_FILENO;
  std::string path;  // empty: standard error
  std::vector<std::string> secrets;
};

// Created on first use, so logging works even while other files' static objects are being built.
LogState& state() {
  static LogState s;
  return s;
}

// Atomic and outside the mutex, so a line that is not wanted costs no lock.
std::atomic<int> minimumLevel{int(LogLevel::kInfo)};

// The search resumes after the replacement, otherwise masking "*" with "***" would match its own
// output forever. An empty `what` matches everywhere and would not end either.
void replaceAll(std::string& text, const std::string& what, const char* with) {
  if (what.empty()) return;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.replace(at, what.size(), with);
    at += std::strlen(with);
  }
}

int openAppend(const std::string& path) {
  // O_APPEND sends every write to the current end of the file, and O_CLOEXEC keeps the descriptor
  // out of programs the board starts.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640);
}

}  // namespace

bool parseLogLevel(std::string_view text, LogLevel& out) {
  static constexpr LogLevel kAll[] = {LogLevel::kDebug, LogLevel::kInfo, LogLevel::kWarn,
                                      LogLevel::kError};
  for (LogLevel l : kAll) {
    if (text == logLevelName(l)) {
      out = l;
      return true;
    }
  }
  return false;
}

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug: return "debug";
    case LogLevel::kInfo: return "info";
    case LogLevel::kWarn: return "warn";
    case LogLevel::kError: return "error";
  }
  return "info";
}

void setLogLevel(LogLevel level) { minimumLevel = int(level); }

bool setLogFile(const std::string& path, std::string& why) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Naming the same file again does not reopen it; reopenLog does that.
  if (path == s.path) return true;
  int fd = STDERR_FILENO;
  if (!path.empty()) {
    // The new file is opened before the old one is closed, so a failure leaves logging where it
    // was.
    fd = openAppend(path);
    if (fd < 0) {
      why = path + ": " + std::strerror(errno);
      return false;
    }
  }
  if (s.fd != STDERR_FILENO) ::close(s.fd);
  s.fd = fd;
  s.path = path;
  return true;
}

bool reopenLog(std::string& why) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.path.empty()) return true;
  // After a rename the old descriptor still follows the renamed file; opening the path again
  // creates or finds the file now under that name.
  int fd = openAppend(s.path);
  if (fd < 0) {
    why = s.path + ": " + std::strerror(errno);
    return false;
  }
  ::close(s.fd);
  s.fd = fd;
  return true;
}

void addLogSecret(const std::string& secret) {
  if (secret.empty()) return;
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  s.secrets.push_back(secret);
  // As a value would show it, too: a secret with a space or a control byte
  // is written escaped.
  std::string escaped = logEscape(secret, secret.size(), true);
  if (escaped != secret) s.secrets.push_back(escaped);
}

std::string maskSecrets(std::string text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  for (const std::string& secret : s.secrets) replaceAll(text, secret, "***");
  return text;
}

std::string rfc3339Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm utc{};
  gmtime_r(&now.tv_sec, &utc);
  char buf[96];
  // Milliseconds are cut, not rounded: 999,999,999 ns gives .999 and never a fourth digit.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                int(now.tv_nsec / 1'000'000));
  return buf;
}

std::string logfmtValue(std::string_view value) {
  std::string escaped = logEscape(value, 2048, true);
  // An empty value is written as "" so that the key is not left with nothing after its =. A value
  // with a space, quote or = is quoted too: a=b becomes "a=b".
  bool bare = !escaped.empty();
  for (char c : escaped) bare = bare && c != ' ' && c != '"' && c != '=';
  if (bare) return escaped;
  std::string out = "\"";
  for (char c : escaped) {
    if (c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

LogLine::LogLine(LogLevel level, std::string_view message)
    : on_(int(level) >= minimumLevel.load()) {
  if (!on_) return;
  text_ = "time=" + rfc3339Now() + " level=" + logLevelName(level) + " msg=" + logfmtValue(message);
}

// The key is written as it stands, so it must be a plain word; only the value is escaped and
// quoted.
LogLine& LogLine::field(std::string_view key, std::string_view value) {
  if (on_) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += logfmtValue(value);
  }
  return *this;
}

LogLine& LogLine::field(std::string_view key, int64_t value) {
  if (on_) {
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += std::to_string(value);
  }
  return *this;
}

LogLine& LogLine::field(std::string_view key, bool value) {
  // The explicit string_view picks the text overload; a bare const char* would convert to bool
  // more readily.
  return field(key, std::string_view(value ? "true" : "false"));
}

LogLine& LogLine::ms(std::string_view key, double milliseconds) {
  if (on_) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", milliseconds);
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += buf;
  }
  return *this;
}

LogLine& LogLine::number(std::string_view key, double value) {
  if (on_) {
    char buf[32];
    // %g keeps six significant digits: 0.5 stays 0.5, but 1234567 becomes 1.23457e+06.
    std::snprintf(buf, sizeof buf, "%g", value);
    text_ += ' ';
    text_ += key;
    text_ += '=';
    text_ += buf;
  }
  return *this;
}

LogLine::~LogLine() {
  if (!on_) return;
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  // Masks here and not through maskSecrets, which would lock the mutex this thread already holds.
  for (const std::string& secret : s.secrets) replaceAll(text_, secret, "***");
  text_ += '\n';
  const char* p = text_.data();
  size_t left = text_.size();
  while (left > 0) {
    // write may take only part of the line; the loop sends the rest with the lock still held, so
    // no other thread's line lands in between.
    ssize_t n = ::write(s.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to complain about a log that cannot be written
    p += n;
    left -= size_t(n);
  }
}

}  // namespace board
