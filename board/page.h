// The board's one web page: the ranking table (each player once) and a
// histogram of the players' best scores, rendered on the server as plain HTML with inline SVG.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/store.h"

namespace board {

// How high a play can go, as far as anyone knows: the shipped record play's
// verified score, the best play on this board, and the score no play can
// beat (neroka-solve --bound). 0: not known.
struct BestKnown {
  int32_t record = 0;
  int32_t boardTop = 0;
  int32_t bound = 0;
  int32_t best() const { return record > boardTop ? record : boardTop; }
};

// "best known N of at most M", either half left out when not known; empty
// when neither is. (The English page's words.)
std::string bestKnownText(const BestKnown& best);

struct PageData {
  std::vector<Entry> top;       // each player's best play in ranking order, from place 1
  std::vector<int32_t> scores;  // each player's best score, any order
  int64_t total = 0;            // players on the board
  int64_t plays = 0;            // plays on the board
  std::optional<Entry> mine;    // the entry a link named (?id=), shown in rose
  int64_t myRank = 0;
  BestKnown best;         // the record and the bound, shown above the ranking
  bool japanese = false;  // the page in Japanese (?lang=ja); English otherwise
};

std::string renderPage(const PageData& data);

// The histogram on its own (an <svg> element), for the page.
std::string renderHistogram(const std::vector<int32_t>& scores, std::optional<int32_t> highlight);

}  // namespace board
