// The board's log: one line per event, logfmt (time, level, msg, then
// key=value fields), the time in RFC 3339 UTC. Every value has its control
// bytes escaped, and every secret the board was given is masked, so no line
// can forge another or leak a password.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace board {

enum class LogLevel { kDebug, kInfo, kWarn, kError };

// "debug", "info", "warn", "error"; false for anything else.
bool parseLogLevel(std::string_view text, LogLevel& out);
const char* logLevelName(LogLevel level);

// Lines below `level` are dropped (default info).
void setLogLevel(LogLevel level);
// Writes to FILE from now on (appending), or standard error for "". False
// with the reason when FILE cannot be opened; the log stays where it was.
bool setLogFile(const std::string& path, std::string& why);
// Opens the log file again under its name (after a rotation moved it).
bool reopenLog(std::string& why);
// A value never to appear in the log: each occurrence is written as ***.
void addLogSecret(const std::string& secret);
// `text` with every such secret as ***, for messages that are not log lines.
std::string maskSecrets(std::string text);

// One log line, written when it goes out of scope:
//   logInfo("listening").field("address", a).field("workers", 4);
class LogLine {
 public:
  LogLine(LogLevel level, std::string_view message);
  ~LogLine();
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;

  LogLine& field(std::string_view key, std::string_view value);
  LogLine& field(std::string_view key, const char* value) {
    return field(key, std::string_view(value ? value : ""));
  }
  LogLine& field(std::string_view key, const std::string& value) {
    return field(key, std::string_view(value));
  }
  LogLine& field(std::string_view key, int64_t value);
  LogLine& field(std::string_view key, int value) { return field(key, int64_t(value)); }
  LogLine& field(std::string_view key, bool value);
  // Milliseconds with one decimal.
  LogLine& ms(std::string_view key, double milliseconds);
  // A number as short as it can be written (%g).
  LogLine& number(std::string_view key, double value);

 private:
  bool on_;
  std::string text_;
};

inline LogLine logDebug(std::string_view message) { return {LogLevel::kDebug, message}; }
inline LogLine logInfo(std::string_view message) { return {LogLevel::kInfo, message}; }
inline LogLine logWarn(std::string_view message) { return {LogLevel::kWarn, message}; }
inline LogLine logError(std::string_view message) { return {LogLevel::kError, message}; }

// One logfmt value: bare when it can be, else in double quotes with \" for
// a quote; control bytes, backslashes and broken UTF-8 as \xNN.
std::string logfmtValue(std::string_view value);

// "YYYY-MM-DDTHH:MM:SS.mmmZ" for now.
std::string rfc3339Now();

}  // namespace board
