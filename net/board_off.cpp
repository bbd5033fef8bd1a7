// The board client of the rules core: a build with no network (no libcurl,
// no JSON reader, no player key, no worker thread), where the board is off
// whatever the options say, exactly as when the full game cannot load libcurl.
#include "net/board_client.h"
#include "platform/platform.h"

namespace net {

void boardStart(const char* url, const char*) {
  if (url != nullptr && url[0] != '\0') {
    plat::reportProblem("this build has no online board: plays stay on this machine");
  }
}

void boardSubmit(std::span<const uint8_t>) {}
void boardStop() {}
void resetBoardClient() {}
void boardFetchTopTen() {}
void boardTopTen(BoardTopTen& out) { out = BoardTopTen{}; }
void boardFetchReplay(int64_t) {}

bool boardRefusal(std::span<char> into) {
  if (!into.empty()) into[0] = '\0';
  return false;
}

BoardFetch boardReplayState() { return BoardFetch::kOff; }

BoardFetch boardReplay(std::span<uint8_t>, size_t& size) {
  size = 0;
  return BoardFetch::kOff;
}

bool readTopTen(std::span<const uint8_t>, BoardTopTen& into) {
  into = BoardTopTen{};
  return false;
}

}  // namespace net
