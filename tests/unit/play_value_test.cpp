// The play is one value: two plays stepped in turn in one process come out
// exactly as each does alone, and a play copied mid-way goes on exactly as
// the original with the same input (and otherwise with other input).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/play_session.h"
#include "files/replay_file.h"
#include "game/play_recorder.h"
#include "input/buttons.h"
#include "scenes/play.h"
#include "tests/support/program.h"
#include "tools/verify/replay_verify.h"

namespace {

constexpr uint8_t kFast = kBitButton1;        // logical button 1
constexpr uint8_t kPause = kBitButton1 << 3;  // logical button 4
constexpr int64_t kFrameBound = 30000;        // far past any play's end

// Two input patterns: every direction, both speeds, a pause each.
uint8_t inputA(int64_t f) {
  if (f >= 900 && f < 902) return kPause;
  if (f >= 960 && f < 962) return kPause;
  constexpr uint8_t kDirs[] = {kBitUp,   kBitRight,          kBitDown,
                               kBitLeft, kBitUp | kBitRight, kBitDown | kBitLeft};
  const uint8_t d = kDirs[(f / 37) % 6];
  return (f / 111) % 2 == 0 ? d : uint8_t(d | kFast);
}

uint8_t inputB(int64_t f) {
  if (f >= 2000 && f < 2003) return kPause;
  if (f >= 2100 && f < 2103) return kPause;
  constexpr uint8_t kDirs[] = {kBitLeft, kBitDown | kBitRight, kBitUp | kBitLeft, kBitRight};
  const uint8_t d = kDirs[(f / 53) % 4];
  return (f / 200) % 3 == 0 ? uint8_t(d | kFast) : d;
}

using Input = uint8_t (*)(int64_t);

// What a play gives, frame by frame and at its end.
struct Outcome {
  std::vector<uint64_t> digests;  // the play's state digest after every frame
  PlayResult result;
  std::vector<uint8_t> replay;
  bool operator==(const Outcome&) const = default;
};

// Steps the play one frame with input(frame) and notes its digest.
void stepInto(Play& play, Input input, Outcome& out) {
  PlayScope scope(play);
  stepPlay(input(int64_t(out.digests.size())));
  out.digests.push_back(playStateDigest());
}

void finish(Play& play, Outcome& out) {
  PlayScope scope(play);
  out.result = playResult();
  out.replay = replay::writeReplay(recordingAsRecord("player1", 0));
}

void begin(Play& play) {
  PlayScope scope(play);
  beginPlay(0);
}

bool ended(Play& play) {
  PlayScope scope(play);
  return playEnded();
}

Outcome alone(Input input) {
  auto play = std::make_unique<Play>();
  begin(*play);
  Outcome out;
  while (!ended(*play) && int64_t(out.digests.size()) < kFrameBound) stepInto(*play, input, out);
  finish(*play, out);
  return out;
}

using PlayValue = test_support::PlayTest;

TEST_F(PlayValue, TwoPlaysSteppedInTurnComeOutAsEachAlone) {
  const Outcome soloA = alone(inputA);
  const Outcome soloB = alone(inputB);
  ASSERT_TRUE(soloA.result.ended);
  ASSERT_TRUE(soloB.result.ended);
  EXPECT_NE(soloA.digests, soloB.digests);

  auto a = std::make_unique<Play>();
  auto b = std::make_unique<Play>();
  begin(*a);
  begin(*b);
  Outcome outA, outB;
  for (int64_t f = 0; f < kFrameBound && !(ended(*a) && ended(*b)); ++f) {
    if (!ended(*a)) stepInto(*a, inputA, outA);
    if (!ended(*b)) stepInto(*b, inputB, outB);
  }
  finish(*a, outA);
  finish(*b, outB);
  EXPECT_TRUE(outA == soloA);
  EXPECT_TRUE(outB == soloB);
  EXPECT_EQ(outA.result.score, soloA.result.score);
  EXPECT_EQ(outB.result.frames, soloB.result.frames);

  // Each recording verifies on its own.
  EXPECT_EQ(replay::verifyReplay(outA.replay).verdict, replay::Verdict::kOk);
  EXPECT_EQ(replay::verifyReplay(outB.replay).verdict, replay::Verdict::kOk);
}

TEST_F(PlayValue, ACopyGoesOnAsTheOriginalWithTheSameInputAndOtherwiseWithOther) {
  constexpr int64_t kCopyAt = 1800;
  auto original = std::make_unique<Play>();
  begin(*original);
  Outcome before;
  while (int64_t(before.digests.size()) < kCopyAt) stepInto(*original, inputA, before);
  ASSERT_FALSE(ended(*original));

  auto same = std::make_unique<Play>(*original);   // a snapshot
  auto other = std::make_unique<Play>(*original);  // another future
  Outcome outOriginal = before, outSame = before, outOther = before;
  // inputB from the copy on: a different future from the same state.
  auto otherInput = [](int64_t f) { return f < kCopyAt ? inputA(f) : inputB(f); };
  for (int64_t f = kCopyAt; f < kFrameBound; ++f) {
    const bool goOn = !ended(*original) || !ended(*same) || !ended(*other);
    if (!goOn) break;
    if (!ended(*original)) stepInto(*original, inputA, outOriginal);
    if (!ended(*same)) stepInto(*same, inputA, outSame);
    if (!ended(*other)) stepInto(*other, +otherInput, outOther);
  }
  finish(*original, outOriginal);
  finish(*same, outSame);
  finish(*other, outOther);

  EXPECT_TRUE(outSame == outOriginal);
  EXPECT_TRUE(outOriginal == alone(inputA));
  EXPECT_TRUE(outOther.result.ended);
  EXPECT_NE(outOther.digests, outOriginal.digests);
  EXPECT_NE(outOther.replay, outOriginal.replay);
  // The other future is a whole play of its own: its recording verifies.
  const replay::VerifyReport r = replay::verifyReplay(outOther.replay);
  EXPECT_EQ(r.verdict, replay::Verdict::kOk) << r.error;
  EXPECT_EQ(r.score, outOther.result.score);
}

TEST_F(PlayValue, AFreshPlayIsTheDefaultValueAndResetPutsOneBack) {
  auto played = std::make_unique<Play>();
  begin(*played);
  Outcome out;
  for (int i = 0; i < 600; ++i) stepInto(*played, inputA, out);
  resetPlay(*played);
  const auto fresh = std::make_unique<Play>();
  // Plain data: a reset play has the very bytes of a fresh one.
  EXPECT_EQ(std::memcmp(played.get(), fresh.get(), sizeof(Play)), 0);
}

}  // namespace
