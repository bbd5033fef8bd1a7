// The board's answer to a ranking request as the game reads it: what is
// taken, what makes the whole answer one the game does not understand, and
// which names are kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "net/board_client.h"

namespace {

// Hands the parser the bytes with their exact length, so a body's end is set by its size and not
// by a terminating NUL.
bool read(const std::string& text, net::BoardTopTen& out) {
  return net::readTopTen(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                         out);
}

// Each argument is pasted in as JSON source, so a name brings its own quotes and a case can pass a
// wrong type: a name of 7 gives "name":7, a number. What is passed as extra must begin with its
// own comma.
std::string entry(const std::string& rank, const std::string& score, const std::string& id,
                  const std::string& name, const std::string& extra = "") {
  return R"({"rank":)" + rank + R"(,"score":)" + score + R"(,"id":)" + id + R"(,"name":)" + name +
         extra + "}";
}

struct Refused {
  const char* what;
  std::string body;
};

TEST(BoardAnswer, AnswersTheGameDoesNotUnderstandAreRefused) {
  // The number cases sit just past the limits: int32 ends at 2147483647 and -2147483648, so each
  // body is one step outside. The last case shows that a good first entry does not save an answer
  // whose second entry is bad.
  const Refused cases[] = {
      {"not JSON", "<html>busy</html>"},
      {"cut short", R"({"entries":[)" + entry("1", "5", "1", R"("a")")},
      {"not an object", "[1,2]"},
      {"no entries", R"({"places":[]})"},
      {"entries not a list", R"({"entries":{}})"},
      {"an entry not an object", R"({"entries":[3]})"},
      {"no rank", R"({"entries":[{"score":1,"id":1,"name":"a"}]})"},
      {"no score", R"({"entries":[{"rank":1,"id":1,"name":"a"}]})"},
      {"no id", R"({"entries":[{"rank":1,"score":1,"name":"a"}]})"},
      {"no name", R"({"entries":[{"rank":1,"score":1,"id":1}]})"},
      {"rank zero", R"({"entries":[)" + entry("0", "1", "1", R"("a")") + "]}"},
      {"rank past int32", R"({"entries":[)" + entry("2147483648", "1", "1", R"("a")") + "]}"},
      {"score past int32", R"({"entries":[)" + entry("1", "2147483648", "1", R"("a")") + "]}"},
      {"score below int32", R"({"entries":[)" + entry("1", "-2147483649", "1", R"("a")") + "]}"},
      {"id zero", R"({"entries":[)" + entry("1", "1", "0", R"("a")") + "]}"},
      {"score not whole", R"({"entries":[)" + entry("1", "1.5", "1", R"("a")") + "]}"},
      {"name not text", R"({"entries":[)" + entry("1", "1", "1", "7") + "]}"},
      {"a bad entry after a good one", R"({"entries":[)" + entry("1", "9", "1", R"("a")") + "," +
                                           entry("2", "8", "x", R"("b")") + "]}"},
  };
  for (const Refused& c : cases) {
    net::BoardTopTen got;
    EXPECT_FALSE(read(c.body, got)) << c.what;
  }
}

TEST(BoardAnswer, PlacesAreTakenInOrderUpToTen) {
  // Twelve entries go in and ten must come out: places 11 and 12 are dropped without refusing the
  // answer. Place 3, for example, has score 997, id 103 and name p3, so a mixed-up field or order
  // shows at once.
  std::string body = R"({"entries":[)";
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) body += ",";
    // The second entry alone carries watchable, set to false; the others leave it out and must
    // read as true.
    body += entry(std::to_string(i), std::to_string(1000 - i), std::to_string(100 + i),
                  "\"p" + std::to_string(i) + "\"", i == 2 ? R"(,"watchable":false)" : "");
  }
  body += "]}";
  net::BoardTopTen got;
  ASSERT_TRUE(read(body, got));
  ASSERT_EQ(got.count, net::kBoardPlaces);
  for (int i = 1; i <= net::kBoardPlaces; ++i) {
    const net::BoardPlace& p = got.places[size_t(i - 1)];
    EXPECT_EQ(p.rank, i);
    EXPECT_EQ(p.score, 1000 - i);
    EXPECT_EQ(p.id, 100 + i);
    EXPECT_EQ(std::string(p.name.data()), "p" + std::to_string(i));
    EXPECT_EQ(p.watchable, i != 2) << i;
  }
}

TEST(BoardAnswer, AnEmptyBoardIsAnAnswer) {
  net::BoardTopTen got;
  // A count left over from before must be overwritten, not kept, when the list is empty.
  got.count = 3;
  ASSERT_TRUE(read(R"({"entries":[]})", got));
  EXPECT_EQ(got.count, 0);
}

// One character of four UTF-8 bytes, sixteen times: 16 characters but 64 bytes.
std::string sixteenFaces() {
  std::string s;
  for (int i = 0; i < 16; ++i) s += "\xF0\x9F\x98\x80";
  return s;
}

struct Named {
  const char* what;
  std::string json;  // as the board writes it
  std::string kept;  // what the game keeps
};

TEST(BoardAnswer, ANameIsKeptOnlyWhenItKeepsTheNameRule) {
  const Named cases[] = {
      {"plain", R"("player1")", "player1"},
      {"kana", R"("ネロカ")", "ネロカ"},
      {"empty", R"("")", ""},
      {"seventeen characters", R"("abcdefghijklmnopq")", ""},
      {"a control byte", R"("a\u001bb")", ""},
      {"a bidirectional override", R"("a\u202eb")", ""},
      {"a NUL", R"("a\u0000b")", ""},
      {"a line break", R"("a\nb")", ""},
      {"sixteen four-byte characters (64 bytes)", "\"" + sixteenFaces() + "\"", ""},
      {"fifteen of them (60 bytes)", "\"" + sixteenFaces().substr(4) + "\"",
       sixteenFaces().substr(4)},
  };
  for (const Named& c : cases) {
    net::BoardTopTen got;
    ASSERT_TRUE(read(R"({"entries":[)" + entry("1", "5", "3", c.json) + "]}", got)) << c.what;
    ASSERT_EQ(got.count, 1) << c.what;
    EXPECT_EQ(std::string(got.places[0].name.data()), c.kept) << c.what;
  }
}

}  // namespace
