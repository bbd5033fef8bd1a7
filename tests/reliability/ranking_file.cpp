// The ranking file read and checked by hand, independently of the game.
#include "tests/reliability/ranking_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace reliability {
namespace {

// Decodes a fixed-size little-endian score table and predicts how a new score changes it, so that
// disk contents can be compared with an expected Ranking. readRanking takes its integers through
// le32, which checks no bounds and relies on the size test made first. defaultRanking gives the
// starting table, and entered derives each next one without changing its input.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

}  // namespace

std::optional<Ranking> readRanking(const std::filesystem::path& file, std::string& why) {
  why.clear();
  std::ifstream in(file, std::ios::binary);
  // A file that can't be opened leaves why empty, which tells it apart from a damaged one.
  if (!in) return std::nullopt;
  const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), {}};
  if (b.size() != kFileSize) {
    why = "file of " + std::to_string(b.size()) + " bytes";
    return std::nullopt;
  }
  if (le32(b, 0) != kMagic) {
    why = "wrong magic number";
    return std::nullopt;
  }
  Ranking r;
  for (size_t i = 0; i < r.size(); ++i) {
    // Entry 9 starts at 4 + 72 * 9 = 652 and ends at 724, exactly kFileSize.
    const size_t at = 4 + 72 * i;
    r[i].score = le32(b, at);
    r[i].stage = le32(b, at + 4);
    const char* name = reinterpret_cast<const char*>(&b[at + 8]);
    const size_t len = strnlen(name, 64);
    // strnlen returns its limit when it finds no NUL.
    if (len == 64) {
      why = "name " + std::to_string(i) + " has no end";
      return std::nullopt;
    }
    r[i].name.assign(name, len);
    if (i > 0 && r[i].score > r[i - 1].score) {
      why = "scores out of order at " + std::to_string(i);
      return std::nullopt;
    }
  }
  return r;
}

Ranking defaultRanking() {
  Ranking r;
  const char* names[] = {"player1", "player2", "player3", "player4", "player5",
                         "player6", "player7", "player8", "player9", "playerA"};
  const int32_t stages[] = {4, 3, 2, 1, 1, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < r.size(); ++i) r[i] = Entry{names[i], int32_t(10 - i), stages[i]};
  return r;
}

Ranking entered(const Ranking& before, int32_t score) {
  Ranking after;
  size_t from = 0;
  bool placed = false;
  for (Entry& slot : after) {
    // Strict comparison keeps older ties ahead: 5 entered into scores 10 to 1 lands seventh, and
    // the 1 drops out. A score of 1 is never placed there.
    if (!placed && (from == before.size() || before[from].score < score)) {
      slot = Entry{"player1", score, 1};
      placed = true;
    } else {
      slot = before[from++];
    }
  }
  return after;
}

void PrintTo(const Entry& e, std::ostream* os) {
  *os << e.score << "/" << e.stage << "/" << e.name;
}

std::string describe(const Ranking& r) {
  std::ostringstream s;
  for (const Entry& e : r) s << e.score << "/" << e.stage << "/" << e.name << " ";
  return s.str();
}

}  // namespace reliability
