// Reading input scripts for the headless runner.
#include "tools/sim/input_script.h"

#include <cctype>
#include <cstdio>

namespace sim {
namespace {

// On an unknown character bit is left as it was. The cast matters because toupper is undefined for
// negative values, which a plain char may hold.
bool buttonFor(char c, uint32_t& bit) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'U': bit = kUp; return true;
    case 'R': bit = kRight; return true;
    case 'D': bit = kDown; return true;
    case 'L': bit = kLeft; return true;
    case '1': bit = kButton1; return true;
    case '2': bit = kButton2; return true;
    case '3': bit = kButton3; return true;
    case '4':
    case 'P': bit = kButton4; return true;
    default: return false;
  }
}

// The carriage return counts as blank so that scripts with CRLF line ends read the same as those
// with LF.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string describe(char c) {
  if (std::isprint(static_cast<unsigned char>(c))) return std::string("'") + c + "'";
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", unsigned(static_cast<unsigned char>(c)));
  return hex;
}

// One frame line (comment already cut, blanks kept). False with a reason.
bool parseLine(std::string_view line, ScriptRun& run, std::string& why) {
  // Blanks may stand around the count, never inside it: "1 0*U" is a
  // mistake, not ten frames.
  const size_t starAt = line.find('*');
  // This check needs the line with its blanks: once they are dropped below, "1 0*U" would pass as
  // "10*U".
  if (starAt != std::string_view::npos) {
    std::string_view count = line.substr(0, starAt);
    while (!count.empty() && isBlank(count.front())) count.remove_prefix(1);
    while (!count.empty() && isBlank(count.back())) count.remove_suffix(1);
    for (char c : count) {
      if (isBlank(c)) {
        why = "the frame count before '*' must be one whole number, without blanks inside";
        return false;
      }
    }
  }
  std::string compact;
  for (char c : line) {
    if (!isBlank(c)) compact += c;
  }
  // One frame with nothing held is the starting point, so an empty line is an idle frame, and "5*"
  // is five of them.
  run = ScriptRun{1, 0};
  std::string_view rest = compact;
  const size_t star = rest.find('*');
  if (star != std::string_view::npos) {
    const std::string_view count = rest.substr(0, star);
    if (count.empty()) {
      why = "'*' needs a frame count before it";
      return false;
    }
    int64_t n = 0;
    for (char c : count) {
      if (c < '0' || c > '9') {
        why = "the frame count before '*' must be a whole number";
        return false;
      }
      n = n * 10 + (c - '0');
      // Checked after each digit, so n never passes 100,000,009 and a long row of digits cannot
      // overflow it.
      if (n > kMaxScriptFrames) {
        why = "frame count too large";
        return false;
      }
    }
    run.frames = n;
    rest = rest.substr(star + 1);
  }
  // Only the first '*' splits the line; in "2*3*U" the second one ends up here and is refused as
  // an unknown button.
  for (char c : rest) {
    uint32_t bit = 0;
    if (!buttonFor(c, bit)) {
      why = "unknown button " + describe(c) + " (use U R D L 1 2 3 4 P)";
      return false;
    }
    // Repeated letters change nothing, and opposite directions may be held together.
    run.buttons |= bit;
  }
  return true;
}

}  // namespace

// Takes each run's length off the frame until it falls inside one. With runs of 3 and 2 frames,
// frame 4 becomes 1 in the second run. Each call starts from the first run, so ScriptCursor suits
// reading in order.
uint32_t InputScript::buttonsAt(int64_t frame) const {
  for (const ScriptRun& r : runs) {
    if (frame < r.frames) return r.buttons;
    frame -= r.frames;
  }
  return 0;
}

// The caller gets a whole script or an empty one: out is cleared at the start and again on each
// error. The error text is set only on failure.
bool parseInputScript(std::string_view text, InputScript& out, std::string& error) {
  out = InputScript{};
  int lineNumber = 0;
  size_t start = 0;
  // A newline at the very end adds no frame: "U\n" is one frame, while "U\n\n" is two, the second
  // idle.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;

    size_t first = 0;
    while (first < line.size() && isBlank(line[first])) ++first;
    // Skipped after lineNumber has gone up, so error messages still match the lines in the file.
    // In "U # jump" only the tail is cut, and the line remains a frame.
    if (first < line.size() && line[first] == '#') continue;  // a comment, not a frame
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);

    ScriptRun run;
    std::string why;
    if (!parseLine(line, run, why)) {
      error = "line " + std::to_string(lineNumber) + ": " + why;
      out = InputScript{};
      return false;
    }
    if (out.totalFrames + run.frames > kMaxScriptFrames) {
      error = "line " + std::to_string(lineNumber) + ": script longer than " +
              std::to_string(kMaxScriptFrames) + " frames";
      out = InputScript{};
      return false;
    }
    // "0*U" is valid but adds nothing, so each stored run has at least one frame.
    if (run.frames == 0) continue;
    // Neighbouring runs with the same buttons are joined: three lines of "U" become one run of
    // three frames.
    if (!out.runs.empty() && out.runs.back().buttons == run.buttons) {
      out.runs.back().frames += run.frames;
    } else {
      out.runs.push_back(run);
    }
    out.totalFrames += run.frames;
  }
  return true;
}

// Once the script is used up, each further call returns 0, so a caller may go on past the end. The
// cursor keeps a reference, so the script must outlive it and stay unchanged meanwhile.
uint32_t ScriptCursor::next() {
  while (run_ < script_.runs.size() && usedInRun_ >= script_.runs[run_].frames) {
    ++run_;
    usedInRun_ = 0;
  }
  if (run_ == script_.runs.size()) return 0;
  ++usedInRun_;
  return script_.runs[run_].buttons;
}

}  // namespace sim
