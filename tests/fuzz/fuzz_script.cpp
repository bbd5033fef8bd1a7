// Input scripts are written by hand and by tools: any text must either parse
// into a well-formed script or be refused with a line number.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/sim/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::InputScript script;
  std::string error;
  if (!sim::parseInputScript(text, script, error)) {
    if (error.rfind("line ", 0) != 0 || !script.runs.empty() || script.totalFrames != 0)
      std::abort();
    return 0;
  }
  int64_t sum = 0;
  for (size_t i = 0; i < script.runs.size(); ++i) {
    const sim::ScriptRun& r = script.runs[i];
    if (r.frames <= 0 || r.buttons > 0xFF) std::abort();
    if (i > 0 && script.runs[i - 1].buttons == r.buttons) std::abort();  // runs are merged
    sum += r.frames;
  }
  if (sum != script.totalFrames || sum > sim::kMaxScriptFrames) std::abort();

  // Frame by frame lookup agrees with the runs at both ends of each run, and
  // so does the cursor over the first frames (a script may be millions long).
  int64_t at = 0;
  for (const sim::ScriptRun& r : script.runs) {
    if (script.buttonsAt(at) != r.buttons || script.buttonsAt(at + r.frames - 1) != r.buttons) {
      std::abort();
    }
    at += r.frames;
  }
  if (script.buttonsAt(at) != 0) std::abort();

  sim::ScriptCursor cursor(script);
  int64_t budget = 1 << 16;
  for (const sim::ScriptRun& r : script.runs) {
    if (r.frames > budget) break;
    budget -= r.frames;
    for (int64_t k = 0; k < r.frames; ++k) {
      if (cursor.next() != r.buttons) std::abort();
    }
  }
  if (budget == (1 << 16) - script.totalFrames && cursor.next() != 0) std::abort();
  return 0;
}
