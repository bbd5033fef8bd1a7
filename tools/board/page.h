// The board's one web page: the ranking table and a histogram of every
// verified score, rendered on the server as plain HTML with inline SVG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/board/store.h"

namespace board {

struct PageData {
  std::vector<Entry> top;       // in ranking order, from place 1
  std::vector<int32_t> scores;  // every verified score, any order
  int64_t total = 0;            // entries on the board
  std::optional<Entry> mine;    // the entry a link named (?id=), shown in rose
  int64_t myRank = 0;
};

std::string renderPage(const PageData& data);

// The histogram on its own (an <svg> element), for the page.
std::string renderHistogram(const std::vector<int32_t>& scores, std::optional<int32_t> highlight);

}  // namespace board
