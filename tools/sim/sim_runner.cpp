// Runs plays headless for neroka-sim: traces, results and replays.
#include "tools/sim/sim_runner.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

// Threads where the C++ library has them: not in a WebAssembly build without
// them, nor with MinGW's win32 thread model; there the files are verified
// one after another.
#if (defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)) || \
    (defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS))
#define NEROKA_SIM_THREADS 0
#else
// Also decides whether verifyFiles has its thread pool; at 0 it ignores the thread count it is
// given.
#define NEROKA_SIM_THREADS 1
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

#include "app/frame_loop.h"
#include "app/play_session.h"
#include "app/program_state.h"
#include "files/config_file.h"
#include "files/options_file.h"
#include "files/replay_file.h"
#include "game/assets.h"
#include "game/play_recorder.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/random.h"
#include "objects/renderer.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/game_scene.h"
#include "scenes/scene_state.h"
#include "tools/sim/shortest_double.h"
#include "tools/verify/replay_verify.h"

namespace sim {
namespace {}  // namespace

// Sets all eight keys on each call, the released ones too, so that a button the script lets go
// does not stay down from the frame before. Only runBoot goes through the keys; runPlay hands its
// bits straight to stepPlay.
void holdScriptButtons(uint32_t buttons) {
  namespace hl = plat::headless;
  hl::setKey(plat::kScanUp, buttons & kUp);
  hl::setKey(plat::kScanRight, buttons & kRight);
  hl::setKey(plat::kScanDown, buttons & kDown);
  hl::setKey(plat::kScanLeft, buttons & kLeft);
  hl::setKey(plat::kScanZ, buttons & kButton1);
  hl::setKey(plat::kScanX, buttons & kButton2);
  hl::setKey(plat::kScanC, buttons & kButton3);
  hl::setKey(plat::kScanV, buttons & kButton4);
}

namespace {

// Both kinds of run start here, before they read files or load anything, since it resets the state
// and names the folder that later steps use.
void prepare(const SimOptions& options) {
  resetProgramState();
  plat::headless::reset();
  plat::headless::setRecording(false);
  plat::headless::setWallClock(options.utc);
  // The command line has refused a folder name too long to keep.
  setSysdataFolder(options.sysdata != nullptr ? options.sysdata : "sysdata");
  // The folder name falls back to "sysdata", but the ranking is put on disk only when the caller
  // named a folder.
  setRankingOnDisk(options.sysdata != nullptr);
}

// The nine columns must stay in the order in which writeTraceRow prints them.
void writeTraceHeader(std::FILE* trace) {
  if (trace != nullptr) {
    std::fputs(
        "frame,ScenePhase,PhaseFrames,timeLeft,hitCount,player_x,player_y,live_bullets,"
        "random_draws\n",
        trace);
  }
}

// Shortest text that reads back as the same double.
void putDouble(std::FILE* out, double v) {
  // The text has no terminating NUL, so it is written by its length.
  char buf[kShortestDoubleChars];
  std::fwrite(buf, 1, shortestDouble(v, buf), out);
}

void writeTraceRow(std::FILE* trace, int64_t frame) {
  if (trace == nullptr) return;
  int live = 0;
  // Adding up the flags gives a count only as long as active is 0 or 1.
  for (const GameObject& b : objectState().BulletPool) live += b.active;
  std::fprintf(trace, "%lld,%d,%d,%d,%d,", static_cast<long long>(frame), sceneState().ScenePhase,
               sceneState().PhaseFrames, gameState().timeLeft, gameState().hitCount);
  // Without an active player both coordinates stay empty but their commas remain, as in
  // "12,1,30,900,0,,,5,77", so the later columns keep their places.
  if (objectState().PlayerSlot.active) {
    putDouble(trace, objectState().PlayerSlot.x);
    std::fputc(',', trace);
    putDouble(trace, objectState().PlayerSlot.y);
  } else {
    std::fputc(',', trace);
  }
  std::fprintf(trace, ",%d,%lld\n", live, static_cast<long long>(randomDrawCount()));
}

// Reads the result from the game's global state, so it must run before another run resets that. It
// leaves finished to the caller.
SimResult collect(int64_t frames) {
  SimResult r;
  r.frames = frames;
  r.score = gameState().score;
  r.hitCount = gameState().hitCount;
  r.launched = sceneState().bulletsLaunched;
  for (int i = 0; i < kRankPlaces; ++i) r.ranking[size_t(i)] = rankEntries[size_t(i)].score;
  r.scene = int32_t(sceneState().SceneId);
  r.paused = gameState().paused != 0;
  return r;
}

}  // namespace

// The config and options files are read only when a folder was given, the scores and the replay
// index in either case. The last call needs its "::" to reach the game's beginPlay; without it,
// the name would be looked up here in sim.
void beginPlay(const SimOptions& options) {
  prepare(options);
  if (options.sysdata != nullptr) {
    readConfigFile();
    readOptionsFile();
  }
  readScoreFile();
  readReplayIndex();
  plat::init();
  loadStartUpAssets();
  ::beginPlay(0);
}

SimResult runPlay(const InputScript& script, const SimOptions& options) {
  beginPlay(options);
  writeTraceHeader(options.trace);
  ScriptCursor cursor(script);
  // After the script's last frame the cursor gives no buttons, and the play has kPlayGraceFrames
  // more to end by itself. If it does not, the loop still stops and finished stays false.
  const int64_t limit = script.totalFrames + kPlayGraceFrames;
  int64_t frames = 0;
  bool finished = false;
  while (frames < limit) {
    // The script holds raw buttons: they reach the play through the
    // player's button assignment, as a player's keys do.
    const uint32_t buttons = cursor.next();
    keepPlayOutcome(stepPlay(FrameInput{playBitsFor(buttons), buttons}));
    // Counted before the row is written, so trace rows start at 1: row n shows the state after the
    // script's 0-based frame n - 1.
    ++frames;
    writeTraceRow(options.trace, frames);
    if (playEnded()) {
      finished = true;
      break;
    }
  }
  SimResult r = collect(frames);
  r.finished = finished;
  return r;
}

SimResult runBoot(const InputScript& script, const SimOptions& options) {
  prepare(options);
  writeTraceHeader(options.trace);
  // The trace header is already written by now, so a failed start leaves a trace with no rows, and
  // finished is not set.
  if (!startUp()) return collect(0);
  ScriptCursor cursor(script);
  int64_t frames = 0;
  while (frames < options.bootFrames) {
    // The keys must be set before runFrame, or each frame would run on the buttons of the one
    // before.
    holdScriptButtons(cursor.next());
    // A frame that returns false is neither counted nor traced. Stopping early this way still
    // counts as finished, unlike in runPlay.
    if (!runFrame()) break;
    ++frames;
    writeTraceRow(options.trace, frames);
  }
  closeDown();  // the board client too: what is not sent stays queued
  SimResult r = collect(frames);
  r.finished = true;
  return r;
}

// Call it after runPlay and before anything resets the state: the recording is taken from memory,
// not from an argument.
bool writeRecording(const std::string& path, const std::string& name) {
  const std::vector<uint8_t> bytes = replay::writeReplay(recordingAsRecord(name.c_str(), 0));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The flush pushes out buffered bytes before the stream is tested, so a full disk shows up here.
  // A file that could not be opened also ends as false.
  return bool(out.flush());
}

namespace {

// One verdict line, as verifyFiles prints it, with its file's exit code.
struct VerifyLine {
  std::string json;
  std::string problem;  // for standard error; empty when none
  int exitCode = 0;
};

VerifyLine verifyFileLine(const std::string& path) {
  VerifyLine line;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) {
    // Never more than one byte past the cap: the reader refuses it anyway.
    bytes.resize(replay::kMaxFileBytes + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(size_t(in.gcount()));
  }
  // A file shorter than the buffer sets both the fail and the end-of-file state, which is the
  // normal case. Failure without end of file means that the file could not be opened or read.
  if (!in && !in.eof()) {
    line.json = "{\"verdict\":\"unreadable\"}";
    line.problem = path + ": cannot read";
    line.exitCode = 2;
    return line;
  }
  const replay::VerifyReport r = replay::verifyReplay(bytes);
  // snprintf returns the length it wanted, not what fitted, and n is used as the text's length
  // below. The buffer must therefore hold the longest possible line, including any field added
  // later.
  char text[160];
  int n = std::snprintf(
      text, sizeof text, "{\"verdict\":\"%s\",\"score\":%d,\"recordedScore\":%d,\"frames\":%lld",
      replay::verdictName(r.verdict), r.score, r.recordedScore, static_cast<long long>(r.frames));
  if (r.verdict == replay::Verdict::kDesync) {
    n += std::snprintf(text + n, sizeof text - size_t(n), ",\"desyncSecond\":%d", r.desyncSecond);
  }
  line.json = std::string(text, size_t(n)) + "}";
  switch (r.verdict) {
    case replay::Verdict::kOk: break;
    case replay::Verdict::kMismatch:
    case replay::Verdict::kDesync: line.exitCode = 1; break;
    case replay::Verdict::kUnreadable:
      line.problem = path + ": " + r.error;
      line.exitCode = 2;
      break;
  }
  return line;
}

}  // namespace

int verifyFiles(const std::vector<std::string>& paths, int threads) {
  const size_t count = paths.size();
  int exitCode = 0;
  const auto print = [&exitCode](const VerifyLine& line) {
    std::puts(line.json.c_str());
    if (!line.problem.empty()) std::fprintf(stderr, "%s\n", line.problem.c_str());
    // The worst file decides: codes 0, 2 and 1 give 2.
    exitCode = std::max(exitCode, line.exitCode);
  };
#if NEROKA_SIM_THREADS
  // hardware_concurrency may return 0 when the number is not known.
  if (threads <= 0) threads = int(std::max(1U, std::thread::hardware_concurrency()));
#else
  threads = 1;
#endif
  // No more threads than files, and at least one: 8 threads for 3 files become 3. An empty list
  // takes the single-thread path, prints nothing and returns 0.
  threads = int(std::min<size_t>(size_t(std::max(threads, 1)), std::max<size_t>(count, 1)));
  if (threads == 1) {
    for (const std::string& path : paths) print(verifyFileLine(path));
    return exitCode;
  }
#if NEROKA_SIM_THREADS
  // Each thread takes the next file not yet taken; the lines are printed in
  // the order given as soon as each and those before it are done.
  std::vector<VerifyLine> lines(count);
  std::vector<char> done(count, 0);
  std::atomic<size_t> next{0};
  std::mutex mutex;
  std::condition_variable finished;
  const auto work = [&] {
    // next++ gives each index to one thread only. The replay runs outside the lock, so several run
    // at once, and verifyReplay must not change anything the threads share.
    for (size_t i = next++; i < count; i = next++) {
      VerifyLine line = verifyFileLine(paths[i]);
      // The mutex guards lines and done, for the workers and the printing loop alike.
      std::lock_guard lock(mutex);
      lines[i] = std::move(line);
      done[i] = 1;
      finished.notify_all();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) pool.emplace_back(work);
  for (size_t i = 0; i < count; ++i) {
    VerifyLine line;
    {
      std::unique_lock lock(mutex);
      // A file finished before its turn passes at once, since the flag is looked at before any
      // waiting.
      finished.wait(lock, [&] { return done[i] != 0; });
      line = std::move(lines[i]);
    }
    // Printed after the lock is released, so slow output does not hold up the workers.
    print(line);
  }
  // The workers use this function's locals by reference, and destroying a thread that was not
  // joined ends the program.
  for (std::thread& t : pool) t.join();
#endif
  return exitCode;
}

// The scene number is added only when withScene is set, as for --boot. The ranking array has one
// score per place, whether or not the run changed it.
void printResult(std::FILE* out, const SimResult& r, bool withScene) {
  std::fprintf(out, "{\"frames\":%lld,\"score\":%d,\"hitCount\":%d,\"launched\":%d,\"ranking\":[",
               static_cast<long long>(r.frames), r.score, r.hitCount, r.launched);
  for (size_t i = 0; i < r.ranking.size(); ++i) {
    std::fprintf(out, "%s%d", i == 0 ? "" : ",", r.ranking[i]);
  }
  std::fputc(']', out);
  if (withScene) std::fprintf(out, ",\"scene\":%d", r.scene);
  std::fputs("}\n", out);
}

}  // namespace sim
