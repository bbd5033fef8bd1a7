// The player-name rule: what the settings tool, the recorder, the replay
// reader and the board all take, and how a stored name that breaks it is cut
// or replaced.
#include <gtest/gtest.h>

#include <string>

#include "files/player_name.h"
#include "game/ranking.h"
#include "platform/common/utf8.h"

namespace {

TEST(PlayerName, TheRule) {
  const struct {
    std::string name;
    bool ok;
  } cases[] = {
      {"player1", true},
      {"Ann Lee", true},
      {"ネロカネロカネロカネロカネロカネ", true},  // 16 characters, 48 bytes
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", true},                   // 15 four-byte characters: 60 bytes
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀ネ", true},                 // 16 characters, 63 bytes
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀ab", false},                // 17 characters
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", false},                 // 64 bytes
      {"0123456789abcdefg", false},
      {"", false},
      {"tab\there", false},
      {"\xc2\x85", false},      // C1 control
      {"\xc0\xaf", false},      // overlong
      {"\xed\xa0\x80", false},  // surrogate
      {"\xe3\x83", false},      // cut short
      {"abc\u202e", false},     // right-to-left override
      {"\u202a", false},        // embedding
      {"a\u2028b", false},      // line separator
      {"a\u2029b", false},      // paragraph separator
      {"\u200eA", false},       // left-to-right mark
      {"\u200fA", false},       // right-to-left mark
      {"A\u200bB", false},      // zero-width space
      {"A\u200dB", false},      // zero-width joiner
      {"\ufeffA", false},       // byte-order mark
      {"\u2066A", false},       // isolates
      {"\u2067A", false},
      {"\u2068A", false},
      {"A\u2069", false},
      {"A\ufdd0", false},  // noncharacters
      {"A\uffff", false},
      {"A\U0001FFFE", false},
      {"A\U0010FFFF", false},
      {"A\ue000", false},  // private use
      {"A\ufffd", true},   // the replacement character is seen
      // Spaces: U+0020 alone between characters, nothing that passes for it.
      {"hon1 ", false},
      {" hon1", false},
      {"hon  1", false},
      {" ", false},
      {"hon1\u00a0", false},
      {"hon\u00a01", false},
      {"hon1\u2800", false},  // blank Braille pattern
      {"hon1\u3000", false},
      {"A\u3000B", false},
      {"hon1\u202f", false},
      {"hon\u205f1", false},
      {"hon\u16801", false},
      {"hon\u20071", false},
  };
  for (const auto& c : cases) {
    std::string why = "untouched";
    EXPECT_EQ(names::validName(c.name, &why), c.ok) << c.name;
    EXPECT_EQ(why.empty(), c.ok) << c.name << ": " << why;
  }
}

TEST(PlayerName, AStoredNameTooLongInBytesIsCutOnACharacterBoundary) {
  const struct {
    std::string stored;
    std::string fitted;
  } cases[] = {
      {"Aki", "Aki"},
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
      {"ネ😀😀😀😀😀😀😀😀😀😀😀😀😀😀🌙", "ネ😀😀😀😀😀😀😀😀😀😀😀😀😀😀🌙"},  // 63 bytes: whole
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀🌙", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"},
      // Anything else that breaks the rule is replaced (the default stays).
      {"0123456789abcdefXYZ", ""},
      {"Aki\u202eevil", ""},
      {"Aki\xe3\x83", ""},
      {"\u202eAki", ""},
      {"Aki ", ""},
      {" Aki", ""},
      {"A  ki", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string_view fitted = names::fittedName(c.stored);
    EXPECT_EQ(fitted, c.fitted) << c.stored;
    if (!fitted.empty()) {
      EXPECT_TRUE(names::validName(fitted)) << c.stored;
    }
  }
}

TEST(PlayerName, TheEnteredNameIsNeverBroken) {
  setPlayerName("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
  EXPECT_STREQ(playerName(), "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
  setPlayerName("\u2066");  // nothing left of it: the name stays
  EXPECT_STREQ(playerName(), "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀");
  setPlayerName("player1");
}

TEST(Utf8, TextForATerminal) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "plain"},
      {"ネロカ", "ネロカ"},
      {"\x1b[2J\x1b]0;owned\x07", "?[2J?]0;owned?"},
      {"two\nlines\r", "two lines "},
      {"\xc2\x9b"
       "31m",
       "?31m"},  // C1 CSI as a character
      {"\x9b"
       "31m",
       "?31m"},  // and as a lone byte
      {"\xe3\x83", "??"},
  };
  for (const auto& c : cases) {
    std::string out;
    utf8::copyPrintable(c.text, [&](std::string_view part) { out += part; });
    EXPECT_EQ(out, c.shown) << c.text;
  }
}

}  // namespace
