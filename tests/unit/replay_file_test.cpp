// The replay file on its own: what the writer writes reads back the same, and
// the reader refuses, with its reason, everything a writer could not write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/player_name.h"
#include "files/replay_file.h"

namespace {

using replay::Record;
using replay::Run;

// A small valid play that the other tests copy and edit. Each run is a held-input byte and a
// number of frames, and the runs add up to the frame count: 500 + 7 + 1 + 200 + 100 = 808. Keep
// the two in step when changing either.
Record sampleRecord() {
  Record r;
  r.rulesVersion = 1;
  r.heldBefore = 0x10;
  r.name = "ネロカ player";
  r.utcSeconds = 1'786'000'000;
  r.score = 123;
  r.runs = {{0, 500}, {0x12, 7}, {0x80, 1}, {0x12, 200}, {0, 100}};
  r.frames = 808;
  // There is one digest for each full 60 frames, so 808 frames have 13 and the last 28 frames have
  // none. The values all differ, so digests in the wrong order would show.
  for (uint32_t i = 0; i < r.frames / 60; ++i) r.digests.push_back(0x0123456789ABCDEFULL * (i + 1));
  return r;
}

// Compares field by field so that a failure names the field. The format version is left out here;
// the round-trip test checks it against kFormatVersion.
void expectSame(const Record& a, const Record& b) {
  EXPECT_EQ(a.rulesVersion, b.rulesVersion);
  EXPECT_EQ(a.incomplete, b.incomplete);
  EXPECT_EQ(a.heldBefore, b.heldBefore);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.utcSeconds, b.utcSeconds);
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.runs, b.runs);
  EXPECT_EQ(a.digests, b.digests);
}

// Puts a right checksum on edited bytes, so the reader looks past it.
void reseal(std::vector<uint8_t>& b) {
  // The checksum covers everything but the last four bytes, which hold it low byte first. The
  // buffer must have at least four bytes, or the subtraction wraps around.
  const uint32_t c = replay::crc32(std::span(b).first(b.size() - 4));
  for (int i = 0; i < 4; ++i) b[b.size() - 4 + size_t(i)] = uint8_t(c >> (8 * i));
}

// Turns a successful read into the word "accepted", so a table can hold one expected string for
// good and bad files alike.
std::string readError(const std::vector<uint8_t>& bytes) {
  Record r;
  std::string error;
  if (replay::readReplay(bytes, r, error)) return "accepted";
  return error;
}

// Three records cover the ordinary case, the smallest parts and the limits. The 59-frame play is
// one frame too short for a digest and carries the incomplete flag; the longest play has the
// longest name, the highest frame count and a negative score.
TEST(ReplayFile, WhatIsWrittenReadsBackTheSame) {
  std::vector<Record> records;
  records.push_back(sampleRecord());
  Record single;
  single.rulesVersion = 7;
  single.name = "a";
  single.runs = {{0xFF, 59}};
  single.frames = 59;
  single.incomplete = true;
  records.push_back(single);
  Record longest = sampleRecord();
  longest.name = "ネロカネロカネロカネロカネロカネロカ";
  // The literal has 18 characters of three bytes each. Cutting it to 3 * 16 = 48 bytes ends on a
  // character boundary, so the name stays valid UTF-8.
  longest.name.resize(std::string("ネ").size() * 16);  // exactly 16 characters
  // A LEB128 byte carries 7 bits, so 127 and 16383 are the largest lengths that fit in one and two
  // bytes, and 128 and 16384 the smallest that need one more. The last run fills the play up to
  // kMaxFrames.
  longest.runs = {{1, 127},
                  {2, 128},
                  {3, 16383},
                  {4, 16384},
                  {5, replay::kMaxFrames - (127 + 128 + 16383 + 16384)}};
  longest.frames = replay::kMaxFrames;
  longest.digests.assign(replay::kMaxFrames / 60, 42);
  longest.score = -5;
  records.push_back(longest);

  for (const Record& r : records) {
    const std::vector<uint8_t> bytes = replay::writeReplay(r);
    Record back;
    std::string error;
    ASSERT_TRUE(replay::readReplay(bytes, back, error)) << r.name << ": " << error;
    expectSame(back, r);
    EXPECT_EQ(back.formatVersion, replay::kFormatVersion);
    // Writing the record again must give the same bytes: a play has just one encoding.
    EXPECT_EQ(replay::writeReplay(back), bytes);
  }
}

TEST(ReplayFile, LayoutIsLittleEndianAsDocumented) {
  const Record r = sampleRecord();
  const std::vector<uint8_t> b = replay::writeReplay(r);
  ASSERT_GT(b.size(), 40u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "NRKP");
  EXPECT_EQ(b[4] | b[5] << 8, replay::kFormatVersion);
  EXPECT_EQ(b[6] | b[7] << 8, r.rulesVersion);
  EXPECT_EQ(b[8], 0);  // complete
  EXPECT_EQ(b[9], r.heldBefore);
  EXPECT_EQ(b[10], r.name.size());
  // The name starts at byte 11 and its length moves all that follows. From here come the date (8
  // bytes), the score (4), the frame count (4) and the input's length (4), so the input itself
  // starts at 20.
  const size_t at = 11 + r.name.size();
  EXPECT_EQ(b[at + 8], 123);  // score after the 8-byte date
  EXPECT_EQ(b[at + 12] | b[at + 13] << 8, 808);
  // The first run: 500 frames of nothing is 0x80 0x00, then LEB128 0xF4 0x03;
  // the one frame of 0x80 after two runs is a group of one.
  const std::vector<uint8_t> input(b.begin() + long(at) + 20, b.begin() + long(at) + 37);
  EXPECT_EQ(input, (std::vector<uint8_t>{0x80, 0, 0xF4, 0x03, 0x80, 0x12, 7, 0, 0x80, 0x80, 0x12,
                                         0xC8, 0x01, 0x80, 0, 0x64, 13}));
}

// Each case is a valid file with one thing changed and the start of the reason the reader must
// give. Edited files normally get a right checksum again, so that the reason comes from the rule
// under test and not from the checksum.
TEST(ReplayFile, RefusesWhatNoWriterWrites) {
  const Record base = sampleRecord();
  const std::vector<uint8_t> good = replay::writeReplay(base);
  // These offsets follow the file's layout and all edits below depend on them. inputAt is the
  // four-byte input length, so the first input item is at inputAt + 4.
  const size_t nameAt = 11, playAt = nameAt + base.name.size(), inputAt = playAt + 16;
  size_t inputBytes = good[inputAt] | good[inputAt + 1] << 8;
  const size_t digestsAt = inputAt + 4 + inputBytes;
  const size_t sumAt = good.size() - 4;
  // If the sections did not end exactly at the checksum, the edits below would hit the wrong
  // fields.
  ASSERT_EQ(sumAt, digestsAt + 4 + 8 * base.digests.size());

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;  // the start of the reason
  };
  std::vector<Case> cases;
  // Cuts fall at the start of a section or inside one. The cut files are not resealed, so the
  // reader has to report the missing section before it compares checksums.
  const struct {
    size_t at;
    const char* error;
  } cuts[] = {
      {0, "truncated in the header"},          {4, "truncated in the header"},
      {nameAt, "truncated in the name"},       {playAt, "truncated in the play's header"},
      {inputAt, "truncated in the input"},     {inputAt + 6, "truncated in the input"},
      {digestsAt, "truncated in the digests"}, {digestsAt + 12, "truncated in the digests"},
      {sumAt, "truncated in the checksum"},    {sumAt + 3, "truncated in the checksum"},
  };
  for (const auto& c : cuts) {
    cases.push_back(
        {"cut", std::vector<uint8_t>(good.begin(), good.begin() + long(c.at)), c.error});
  }
  // All zeros would also fail as "not a replay file", so this shows that the size is checked
  // first.
  cases.push_back({"2 MiB", std::vector<uint8_t>(2 << 20, 0), "larger than 1 MiB"});
  {
    std::vector<uint8_t> b = good;
    b.resize(replay::kMaxFileBytes + 1);
    cases.push_back({"one byte over", b, "larger than 1 MiB"});
  }
  // Edits a fresh copy of the good file, so changes never add up from case to case. Passing false
  // for sealed keeps the old checksum, for the cases that test the checksum itself.
  auto edited = [&](const char* what, auto&& edit, const char* error, bool sealed = true) {
    std::vector<uint8_t> b = good;
    edit(b);
    if (sealed) reseal(b);
    cases.push_back({what, b, error});
  };
  edited(
      "magic", [](auto& b) { b[0] = 'X'; }, "not a replay file");
  edited(
      "version 0", [](auto& b) { b[4] = 0; }, "format version 0 is not supported");
  edited(
      "version 2", [](auto& b) { b[4] = 2; }, "format version 2 is not supported");
  edited(
      "flags", [](auto& b) { b[8] = 2; }, "unknown flags");
  edited(
      "control in name", [&](auto& b) { b[nameAt] = '\n'; }, "the name holds a control");
  edited(
      "bad utf-8", [&](auto& b) { b[nameAt] = 0xFF; }, "the name is not valid UTF-8");
  edited(
      "no name",
      [&](auto& b) {
        // The length byte and the name's bytes go together; otherwise the fields after the name
        // would be read from the wrong place.
        b[10] = 0;
        b.erase(b.begin() + long(nameAt), b.begin() + long(playAt));
      },
      "the name is empty");
  // The top bit of the date's highest byte makes the signed 64-bit value negative.
  edited(
      "date", [&](auto& b) { b[playAt + 7] = 0x80; }, "date out of range");
  edited(
      "no frames", [&](auto& b) { b[playAt + 12] = b[playAt + 13] = 0; }, "a play of no frames");
  // A 1 in the highest byte of the frame count adds 2^24 frames.
  edited(
      "too long", [&](auto& b) { b[playAt + 15] = 1; }, "a play longer than one hour");
  // Both 807 and 809 frames still call for 13 digests, so in this case and the next only the input
  // disagrees with the count.
  edited(
      "frame count one short", [&](auto& b) { b[playAt + 12] -= 1; },
      "the input runs past the end of the play");
  edited(
      "frame count one over", [&](auto& b) { b[playAt + 12] += 1; },
      "the input ends before the play does");
  // This byte is the length of the second run, 7 in the sample. A single frame belongs in a group,
  // so a run of one would be a second way to write the same play.
  edited(
      "run of one", [&](auto& b) { b[inputAt + 4 + 6] = 1; }, "a run of fewer than two");
  // The high bit says another length byte follows, but the input section ends there.
  edited(
      "run length cut", [&](auto& b) { b[inputAt + 4 + inputBytes - 1] |= 0x80; },
      "a run length is cut off");
  // Input sections of 808 frames written by hand.
  auto withInput = [&](std::vector<uint8_t> items) {
    std::vector<uint8_t> b(good.begin(), good.begin() + long(inputAt));
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(items.size() >> (8 * i)));
    b.insert(b.end(), items.begin(), items.end());
    b.insert(b.end(), good.begin() + long(digestsAt), good.end());
    reseal(b);
    return b;
  };
  // A code from 0 to 127 opens a group of code + 1 single frames, so 127 brings 128 of them. Two
  // groups make 256 frames, and 808 - 256 = 552, written 0xA8 0x04 (40 + 4 * 128).
  std::vector<uint8_t> twoFullGroups;
  for (int g = 0; g < 2; ++g) {
    twoFullGroups.push_back(127);
    for (int i = 0; i < 128; ++i) twoFullGroups.push_back(uint8_t(i));
  }
  twoFullGroups.insert(twoFullGroups.end(), {0x80, 0, 0xA8, 0x04});  // 552 more
  // 808 is 0xA8 0x06 (40 + 6 * 128); 0xA6, 0xA7 and 0xA9 in its place give 806, 807 and 809. The
  // long form is also 808 but with a needless zero byte at the end. Two groups of one in a row are
  // refused because they fit in a single group.
  const struct {
    const char* what;
    std::vector<uint8_t> items;
    const char* error;
  } inputs[] = {
      {"shortest", {0x80, 0, 0xA8, 0x06}, "accepted"},
      {"two full groups", twoFullGroups, "accepted"},
      {"a short group last", {0x80, 0, 0xA6, 0x06, 0x01, 1, 2}, "accepted"},
      {"2^35", {0x80, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, "a run length overflows"},
      {"2^32", {0x80, 0, 0x80, 0x80, 0x80, 0x80, 0x10}, "a run length overflows"},
      {"long form", {0x80, 0, 0xA8, 0x86, 0x00}, "a run length is not in its shortest form"},
      {"unknown code", {0x81, 0, 0xA8, 0x06}, "unknown input code"},
      {"split groups", {0x80, 0, 0xA6, 0x06, 0x00, 1, 0x00, 2}, "single frames split"},
      {"group cut", {0x80, 0, 0xA6, 0x06, 0x05, 1, 2}, "a group of single frames is cut off"},
      {"run cut", {0x80}, "a run is cut off"},
      {"one frame too many", {0x80, 0, 0xA8, 0x06, 0x00, 7}, "the input runs past the end"},
      {"a run too long", {0x80, 0, 0xA9, 0x06}, "the input runs past the end"},
      {"one frame short", {0x80, 0, 0xA7, 0x06}, "the input ends before the play does"},
  };
  for (const auto& c : inputs) cases.push_back({c.what, withInput(c.items), c.error});
  edited(
      "digest count", [&](auto& b) { b[digestsAt] += 1; }, "14 digests for a play of 808");
  // The extra byte goes in before the old checksum and the file is resealed, so the reader finds
  // one byte more than the digest count allows for.
  edited(
      "trailing", [](auto& b) { b.insert(b.end() - 4, 0); }, "bytes after the checksum");
  edited(
      "checksum", [](auto& b) { b.back() ^= 1; }, "bad checksum", false);
  // This turns the held input 0x12 into 0x16, which is still well-formed, so the checksum alone
  // reveals the change.
  edited(
      "flipped input bit", [&](auto& b) { b[inputAt + 4 + 5] ^= 4; }, "bad checksum", false);
  edited(
      "edited score", [&](auto& b) { b[playAt + 8] += 1; }, "bad checksum", false);

  for (const Case& c : cases) {
    const std::string error = readError(c.bytes);
    // A find from the end limited to position 0 matches only at the start, so longer messages may
    // add details after the expected words.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << " gave: " << error;
  }
  // The unedited file must pass, or the refusals above would prove nothing about the edits.
  EXPECT_EQ(readError(good), "accepted");
}

// An hour of frames (60 x 60 x 60), pauses included, is the longest play a
// file may hold: a whole, well-formed file one frame longer is refused for
// that alone. (Written out: the limit itself is what is tested.)
TEST(ReplayFile, AnHourOfFramesIsTheLongestPlay) {
  const struct {
    uint32_t frames;
    const char* error;
  } cases[] = {
      {215999, "accepted"},
      {216000, "accepted"},
      {216001, "a play longer than one hour"},
      {216060, "a play longer than one hour"},
  };
  for (const auto& c : cases) {
    Record r = sampleRecord();
    r.runs = {{0, c.frames - 1}, {0x80, 1}};
    r.frames = c.frames;
    // The digest count follows the frame count, so the length is the only thing that can be
    // refused.
    r.digests.assign(c.frames / replay::kDigestEvery, 7);
    EXPECT_EQ(readError(replay::writeReplay(r)), c.error) << c.frames << " frames";
  }
}

// The limit of 16 counts characters, not bytes: 16 kana take 48 bytes and pass, while 17 ASCII
// letters fail. The reason must be set exactly when the name is refused.
TEST(ReplayFile, NamesAreShortPrintableUtf8) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"player1", true},
      {"ネロカ", true},
      {"0123456789abcdef", true},
      {"0123456789abcdefg", false},
      {"ネロカネロカネロカネロカネロカネ", true},
      {"ネロカネロカネロカネロカネロカネロ", false},
      {"<b>&\"'", true},
      {"", false},
      {"tab\there", false},
      {std::string("nul\0x", 5), false},
      {"del\x7f", false},
      {"\xc2\x85", false},          // C1 control
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"\xe3\x83", false},          // cut short
      {"😀", true},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(names::validName(c.name, &why), c.ok) << c.name << ": " << why;
    EXPECT_EQ(why.empty(), c.ok) << c.name;
  }
}

// The cases cover the epoch, the leap day of 2000 (a century year divisible by 400), the end of
// February 2100, which has no leap day, and the last second with a four-digit year. The last value
// needs more than 32 bits.
TEST(ReplayFile, DatesInUtc) {
  const struct {
    int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1786000000, "2026-08-06T07:06:40Z"},
      {4107542399, "2100-02-28T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(replay::formatUtc(c.seconds), c.text);
}

}  // namespace
