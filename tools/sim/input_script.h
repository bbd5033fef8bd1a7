// Input scripts for the headless runner: one line per frame listing the
// buttons held. U R D L are the directions, 1 2 3 4 raw buttons 1 to 4
// (P is 4), in any order and case; spaces are ignored; "N*TOKENS" holds
// TOKENS for N frames; "#" starts a comment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Button bits as the game's raw buttons: up, right, down, left, 1 ... 4.
enum ScriptButton : uint32_t {
  kUp = 0x01,
  kRight = 0x02,
  kDown = 0x04,
  kLeft = 0x08,
  kButton1 = 0x10,
  kButton2 = 0x20,
  kButton3 = 0x40,
  kButton4 = 0x80,
};

struct ScriptRun {
  int64_t frames;
  uint32_t buttons;
};

struct InputScript {
  std::vector<ScriptRun> runs;
  int64_t totalFrames = 0;
  // Buttons held in frame f (0-based); nothing after the last line.
  uint32_t buttonsAt(int64_t frame) const;
};

// No script may be longer than this many frames (about 46 hours of play).
inline constexpr int64_t kMaxScriptFrames = 10'000'000;

// Parses a whole script. On a malformed line returns false and sets error to
// "line N: what is wrong".
bool parseInputScript(std::string_view text, InputScript& out, std::string& error);

// Reads through a script frame by frame without searching from the start.
class ScriptCursor {
 public:
  explicit ScriptCursor(const InputScript& script) : script_(script) {}
  uint32_t next();

 private:
  const InputScript& script_;
  size_t run_ = 0;
  int64_t usedInRun_ = 0;
};

}  // namespace sim
