// The ranking file as the tests see it: read and checked by hand, not by the
// game's own reader, and the ranking the game must hold after given plays.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace reliability {

struct Entry {
  std::string name;
  int32_t score = 0;
  int32_t stage = 0;
  bool operator==(const Entry&) const = default;
};
using Ranking = std::array<Entry, 10>;

inline constexpr int32_t kMagic = 10610200;
inline constexpr size_t kFileSize = 724;

// The file's ranking when it is whole and valid: 724 bytes, the magic number,
// every name ended by a NUL, scores best first. Nothing when it is missing;
// a reason in why when it is there but damaged.
std::optional<Ranking> readRanking(const std::filesystem::path& file, std::string& why);

Ranking defaultRanking();
// The ranking after a play scoring score is entered: name "player1", stage 1,
// below every older entry of the same score; the eleventh falls out.
Ranking entered(const Ranking& before, int32_t score);

std::string describe(const Ranking& r);
void PrintTo(const Entry& e, std::ostream* os);

}  // namespace reliability
