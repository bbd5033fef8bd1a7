// The headless runner: its input scripts, and plays that follow exactly from
// their input.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sim/input_script.h"
#include "tools/sim/shortest_double.h"
#include "tools/sim/sim_runner.h"

namespace {

using sim::InputScript;

TEST(InputScript, ParsesFramesCountsAndComments) {
  const struct {
    const char* text;
    std::vector<uint32_t> frames;  // buttons held, frame by frame
  } cases[] = {
      {"", {}},
      {"\n", {0}},
      {"U\nr\n\nD L", {sim::kUp, sim::kRight, 0, sim::kDown | sim::kLeft}},
      {"3*ur\n2*", {3, 3, 3, 0, 0}},
      {"1234", {0xF0}},
      {"p", {sim::kButton4}},
      {"# a comment\nU # held up\n  # indented comment\nL", {sim::kUp, sim::kLeft}},
      {"2 * U R\r\n", {3, 3}},  // spaces anywhere, Windows line ends
      {"0*U\nD", {sim::kDown}},
      {"12", {sim::kButton1 | sim::kButton2}},  // digits without '*' are buttons
  };
  for (const auto& c : cases) {
    InputScript script;
    std::string error;
    ASSERT_TRUE(sim::parseInputScript(c.text, script, error)) << c.text << ": " << error;
    ASSERT_EQ(script.totalFrames, int64_t(c.frames.size())) << c.text;
    sim::ScriptCursor cursor(script);
    for (size_t f = 0; f < c.frames.size(); ++f) {
      EXPECT_EQ(script.buttonsAt(int64_t(f)), c.frames[f]) << c.text << " frame " << f;
      EXPECT_EQ(cursor.next(), c.frames[f]) << c.text << " frame " << f;
    }
    EXPECT_EQ(cursor.next(), 0u) << "nothing is held after the last line";
  }
}

TEST(InputScript, RejectsMalformedLinesWithTheirNumber) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"U\nX", "line 2: unknown button 'X'"},
      {"*U", "line 1: '*' needs a frame count"},
      {"U\n# ok\n3x*U", "line 3: the frame count"},
      {"2*3*U", "line 1: unknown button '*'"},
      {"5", "line 1: unknown button '5'"},
      {"99999999999*U", "line 1: frame count too large"},
      {"9000000*U\n9000000*U", "line 2: script longer than"},
  };
  for (const auto& c : cases) {
    InputScript script;
    std::string error;
    EXPECT_FALSE(sim::parseInputScript(c.text, script, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
    EXPECT_EQ(script.totalFrames, 0) << "nothing is kept of a bad script";
  }
}

// A deterministic, busy input: steering, speed, halo button and all.
std::string wanderingScript(int seed, int frames) {
  std::ostringstream s;
  const char* moves[] = {"U", "UR", "R", "DR", "D", "DL", "L", "UL", "", "1U", "2L", "12R"};
  uint32_t x = uint32_t(seed);
  for (int f = 0; f < frames;) {
    x = x * 1103515245U + 12345U;
    const int run = 5 + int((x >> 16) % 40);
    s << run << '*' << moves[(x >> 8) % 12] << '\n';
    f += run;
  }
  return s.str();
}

struct TracedPlay {
  sim::SimResult result;
  std::vector<std::string> rows;  // without the header
};

TracedPlay tracePlay(const std::string& text) {
  InputScript script;
  std::string error;
  EXPECT_TRUE(sim::parseInputScript(text, script, error)) << error;
  TracedPlay out;
  std::FILE* trace = std::tmpfile();
  sim::SimOptions options;
  options.trace = trace;
  out.result = sim::runPlay(script, options);
  std::rewind(trace);
  char line[512];
  bool header = true;
  while (std::fgets(line, sizeof line, trace) != nullptr) {
    if (header) {
      EXPECT_STREQ(line,
                   "frame,ScenePhase,PhaseFrames,timeLeft,hitCount,player_x,player_y,"
                   "live_bullets,random_draws\n");
      header = false;
      continue;
    }
    out.rows.emplace_back(line);
  }
  std::fclose(trace);
  return out;
}

// Everything after the frame number.
std::string state(const std::string& row) { return row.substr(row.find(',')); }

TEST(SimPlay, SameScriptGivesTheSamePlayToTheLastBit) {
  const std::string text = wanderingScript(7, 4000);
  const TracedPlay a = tracePlay(text);
  const TracedPlay b = tracePlay(text);
  ASSERT_TRUE(a.result.finished);
  EXPECT_EQ(a.rows, b.rows);
  EXPECT_EQ(a.result.score, b.result.score);
  EXPECT_EQ(int64_t(a.rows.size()), a.result.frames);
  EXPECT_GT(a.result.score, 0);
  EXPECT_EQ(a.result.score, a.result.hitCount);
  // A different input is a different play.
  const TracedPlay c = tracePlay(wanderingScript(8, 4000));
  EXPECT_NE(a.rows, c.rows);
}

TEST(SimPlay, PausingChangesNothingButTheFrameNumbers) {
  const std::string base = wanderingScript(3, 4000);
  std::istringstream in(base);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Expand to one line per frame so that pauses can go anywhere.
  std::vector<std::string> frames;
  for (const std::string& l : lines) {
    const size_t star = l.find('*');
    const int n = std::stoi(l.substr(0, star));
    for (int i = 0; i < n; ++i) frames.push_back(l.substr(star + 1));
  }
  const TracedPlay plain = tracePlay(base);

  const struct {
    size_t at;
    int length;
  } pauses[] = {{2, 2}, {450, 37}, {1200, 300}, {3000, 2}};
  for (const auto& p : pauses) {
    // P pressed on frame "at" pauses; released while paused (so at least
    // two paused frames); a fresh press resumes, and that frame runs as the
    // same frame of the unpaused play did.
    std::string text;
    for (size_t f = 0; f < frames.size(); ++f) {
      if (f == p.at) {
        text += frames[f] + "P\n";
        for (int i = 1; i < p.length; ++i) text += (i < p.length - 1 ? frames[f] : "") + "\n";
        text += frames[f] + "P\n";
        continue;
      }
      text += frames[f] + "\n";
    }
    const TracedPlay paused = tracePlay(text);
    ASSERT_TRUE(paused.result.finished);
    EXPECT_EQ(paused.result.frames, plain.result.frames + p.length) << "pause at " << p.at;
    EXPECT_EQ(paused.result.score, plain.result.score);
    // Paused frames repeat the state before them; drop them and the rest is identical.
    std::vector<std::string> kept;
    for (size_t i = 0; i < paused.rows.size(); ++i) {
      if (i >= p.at && i < p.at + size_t(p.length)) {
        EXPECT_EQ(state(paused.rows[i]), state(paused.rows[p.at - 1])) << "frame " << i + 1;
        continue;
      }
      kept.push_back(state(paused.rows[i]));
    }
    ASSERT_EQ(kept.size(), plain.rows.size());
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[i], state(plain.rows[i])) << "pause at " << p.at << ", frame " << i + 1;
    }
  }
}

TEST(SimPlay, NoInputPlayEndsOnTheTitleWithTheScoreRanked) {
  const TracedPlay idle = tracePlay("");
  ASSERT_TRUE(idle.result.finished);
  EXPECT_EQ(idle.result.scene, 1);
  // The title returns 401 frames after the time runs out, 4102 frames in.
  EXPECT_EQ(idle.result.frames, 4102 + 401);
  // The ranking holds the score among the defaults, best first.
  std::vector<int32_t> expected = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, idle.result.score};
  std::sort(expected.rbegin(), expected.rend());
  expected.pop_back();
  EXPECT_EQ(std::vector<int32_t>(idle.result.ranking.begin(), idle.result.ranking.end()), expected);
}

// The trace's numbers from printf and strtod (for C++ libraries without
// floating-point to_chars) are to_chars's characters: the doubles beside every
// power of two (where the shortest digits sit on one side), awkward ones, and
// many of every size.
TEST(ShortestDouble, PrintfFallbackWritesWhatToCharsWrites) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, 0.3, 9.5, 100.0, 123456.0, kInf};
  values.insert(values.end(), {1e15, 1e16, 1e-4, 1e-5, 5e-324, 2.2250738585072014e-308, -kInf});
  values.insert(values.end(), {1.7976931348623157e308, 245.58333333333334});
  for (int k = -1074; k <= 1023; ++k) {
    const double p = std::ldexp(1.0, k);
    values.insert(values.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p), -p});
  }
  uint64_t state = 0x9E3779B97F4A7C15ULL;  // splitmix64: every exponent, every mantissa
  for (int i = 0; i < 15000; ++i) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    double d = 0;
    std::memcpy(&d, &z, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    values.push_back(double(z % 1000000) / 1024.0 - 100.0);  // positions on the field
  }
  int differ = 0;
  for (const double v : values) {
    char want[sim::kShortestDoubleChars], got[sim::kShortestDoubleChars];
    const std::to_chars_result r = std::to_chars(want, want + sizeof want, v);
    const std::string a(want, r.ptr), b(got, sim::shortestDoubleFromPrintf(v, got));
    if (a != b && ++differ <= 10) ADD_FAILURE() << a << " written as " << b;
  }
  EXPECT_EQ(differ, 0) << "of " << values.size();
}
}  // namespace
