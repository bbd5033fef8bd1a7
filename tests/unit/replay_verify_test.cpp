// Recorded plays re-run to the same end, and edited ones are caught: the
// recorder, the replay file and the verifier together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "tools/sim/input_script.h"
#include "tools/sim/sim_runner.h"
#include "tools/verify/replay_verify.h"

namespace {

using replay::Verdict;

// Plays scripted input through the simulator, turns what the recorder holds afterwards into replay
// bytes, and hands those bytes to the verifier. The round-trip test checks the honest files
// against the simulator's own result. The tamper test decodes one honest file into a record,
// changes a copy per case and writes it out again, or damages the raw bytes directly, then checks
// the verdict for each. The recorder is shared state, so a recording has to be taken right after
// its play and before the next one starts.
struct Recorded {
  sim::SimResult result;
  std::vector<uint8_t> bytes;
};

Recorded recordScript(const std::string& text) {
  sim::InputScript script;
  std::string error;
  // EXPECT, because gtest's ASSERT macros need a function returning void; a bad script is reported
  // and the run goes on.
  EXPECT_TRUE(sim::parseInputScript(text, script, error)) << error;
  Recorded r;
  r.result = sim::runPlay(script, sim::SimOptions{});
  // The play is not passed in: this picks up whatever was recorded last. The 0 is the time stamp,
  // which the round trip expects back as 1970-01-01T00:00:00Z.
  r.bytes = replay::writeReplay(recordingAsRecord("player1", 0));
  return r;
}

// Every direction alone and paired, both speeds, the halo button, pauses
// short and long, and a pause held over many frames.
const char* const kScripts[] = {
    "",
    "200*R\n100*RD1\n50*P\n30*\n50*P\n120*D\n90*L1\n60*LU\n200*U2\n1*P\n1*\n1*P\n300*RU1\n"
    "400*DL\n5*P\n100*\n5*P\n500*R\n300*1L\n",
    "500*\n40*U\n40*UR\n40*R\n40*RD\n40*D\n40*DL\n40*L\n40*LU\n40*U1\n40*UR1\n40*R1\n40*RD1\n"
    "40*D1\n40*DL1\n40*L1\n40*LU1\n1*P\n3000*\n1*P\n2000*LR2\n",
    "600*\n300*UD\n300*LR\n300*URDL1\n300*12\n1*P\n1*\n1*P\n300*D\n",
};

TEST(ReplayRoundTrip, ScriptedPlaysVerifyOkAndRecordTheSameBytesTwice) {
  for (const char* text : kScripts) {
    const Recorded a = recordScript(text);
    ASSERT_TRUE(a.result.finished) << text;
    // The second run shares the process with the first, so state left over from one play would
    // show up as different bytes.
    const Recorded b = recordScript(text);
    EXPECT_EQ(a.bytes, b.bytes) << text;
    EXPECT_LE(a.bytes.size(), 8192u) << text;

    replay::Record rec;
    std::string error;
    ASSERT_TRUE(replay::readReplay(a.bytes, rec, error)) << error;
    EXPECT_FALSE(rec.incomplete);
    EXPECT_EQ(rec.frames, uint32_t(a.result.frames));
    EXPECT_EQ(rec.score, a.result.score);
    EXPECT_EQ(rec.rulesVersion, kRulesVersion);

    const replay::VerifyReport v = replay::verifyReplay(a.bytes);
    EXPECT_EQ(v.verdict, Verdict::kOk) << text << ": " << v.error;
    EXPECT_EQ(v.score, a.result.score);
    EXPECT_EQ(v.recordedScore, a.result.score);
    EXPECT_EQ(v.frames, a.result.frames);
    EXPECT_EQ(v.desyncSecond, -1);
    EXPECT_EQ(v.name, "player1");
    EXPECT_EQ(v.utcDate, "1970-01-01T00:00:00Z");
    EXPECT_TRUE(v.error.empty());
  }
}

// The input frame by frame back into runs.
void setFrames(replay::Record& r, const std::vector<uint8_t>& f) {
  // Equal neighbours share a run: inputs 8, 8, 2 become {8, 2} and {2, 1}.
  r.runs.clear();
  for (uint8_t in : f) {
    if (!r.runs.empty() && r.runs.back().input == in) {
      r.runs.back().frames += 1;
    } else {
      r.runs.push_back({in, 1});
    }
  }
  r.frames = uint32_t(f.size());
  // Keeps the digest count in step with the new length. The values stay those of the honest play,
  // which is what exposes changed input.
  r.digests.resize(r.frames / replay::kDigestEvery);
}

TEST(ReplayTamper, EveryEditIsCaughtWithItsVerdict) {
  const Recorded honest = recordScript(kScripts[1]);
  replay::Record base;
  std::string error;
  ASSERT_TRUE(replay::readReplay(honest.bytes, base, error)) << error;
  // With a score of 0 the "score zeroed" case would change nothing and verify as ok.
  ASSERT_GT(base.score, 0);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    Verdict verdict;
    // -1 leaves the exact second unchecked; a desync must still report one that is not negative.
    int32_t desyncSecond;
  };
  std::vector<Case> cases;
  auto edit = [&](const char* what, auto&& change, Verdict v, int32_t second = -1) {
    // Each edit starts from a fresh copy, so changes never add up. Writing the record out again
    // keeps the file well formed, so an edit is judged by its content and not as damage.
    replay::Record r = base;
    change(r);
    cases.push_back({what, replay::writeReplay(r), v, second});
  };
  // Frame 700 is in control, moving up: adding left moves the player
  // diagonally instead, and the digest after frame 720 (second 11) sees it.
  edit(
      "flipped input bit",
      [](replay::Record& r) {
        std::vector<uint8_t> f = replay::frameInputs(r);
        // Up is held here and left is not, so the xor adds left.
        f[700] ^= 0x08;
        setFrames(r, f);
      },
      Verdict::kDesync, 11);
  // Input and digests are untouched, so the re-run stays in step and only the result differs.
  edit(
      "edited score", [](replay::Record& r) { r.score += 1; }, Verdict::kMismatch);
  edit(
      "score zeroed", [](replay::Record& r) { r.score = 0; }, Verdict::kMismatch);
  edit(
      "removed frame",
      [](replay::Record& r) {
        std::vector<uint8_t> f = replay::frameInputs(r);
        // Every later input now comes one frame early against the old digests.
        f.erase(f.begin() + 1000);
        setFrames(r, f);
      },
      Verdict::kDesync);
  // The play itself is unchanged, so the second reported is simply the index of the altered
  // digest.
  edit(
      "a digest changed", [](replay::Record& r) { r.digests[30] ^= 1; }, Verdict::kDesync, 30);
  edit(
      "cut before the end",
      [](replay::Record& r) {
        std::vector<uint8_t> f = replay::frameInputs(r);
        f.resize(f.size() - 100);
        // Digests past the cut are dropped and the rest still agree, hence a mismatch and not a
        // desync.
        setFrames(r, f);
      },
      Verdict::kMismatch);
  edit(
      "other rules", [](replay::Record& r) { r.rulesVersion += 1; }, Verdict::kUnreadable);
  edit(
      "incomplete", [](replay::Record& r) { r.incomplete = true; }, Verdict::kUnreadable);
  {
    // These edits go straight to the bytes, since the writer would produce a consistent file
    // again.
    std::vector<uint8_t> b = honest.bytes;
    b[b.size() - 1] ^= 0x40;
    cases.push_back({"bad checksum", b, Verdict::kUnreadable, -1});
    b = honest.bytes;
    b[4] = 9;
    cases.push_back({"wrong version", b, Verdict::kUnreadable, -1});
    b = honest.bytes;
    b.resize(2 << 20);
    cases.push_back({"2 MiB", b, Verdict::kUnreadable, -1});
    cases.push_back({"empty", {}, Verdict::kUnreadable, -1});
  }
  for (size_t cut = 1; cut < 40; ++cut) {
    std::vector<uint8_t> b(honest.bytes.begin(), honest.bytes.end() - long(cut));
    cases.push_back({"truncated", b, Verdict::kUnreadable, -1});
  }

  for (const Case& c : cases) {
    const replay::VerifyReport v = replay::verifyReplay(c.bytes);
    EXPECT_EQ(v.verdict, c.verdict)
        << c.what << ": " << replay::verdictName(v.verdict) << " " << v.error;
    // Error text belongs to unreadable files alone; mismatch and desync leave it empty.
    EXPECT_EQ(v.error.empty(), c.verdict != Verdict::kUnreadable) << c.what;
    if (c.verdict == Verdict::kDesync && c.desyncSecond >= 0) {
      EXPECT_EQ(v.desyncSecond, c.desyncSecond) << c.what;
    }
    if (c.verdict == Verdict::kDesync) {
      EXPECT_GE(v.desyncSecond, 0) << c.what;
    }
  }
  // And after all that, the honest file still verifies in the same process.
  EXPECT_EQ(replay::verifyReplay(honest.bytes).verdict, Verdict::kOk);
}

TEST(ReplayTamper, VerdictNames) {
  EXPECT_STREQ(replay::verdictName(Verdict::kOk), "ok");
  EXPECT_STREQ(replay::verdictName(Verdict::kMismatch), "mismatch");
  EXPECT_STREQ(replay::verdictName(Verdict::kDesync), "desync");
  EXPECT_STREQ(replay::verdictName(Verdict::kUnreadable), "unreadable");
}

}  // namespace
