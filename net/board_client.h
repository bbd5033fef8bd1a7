// The game's side of the online board: the requests it makes, what their
// answers mean, and the outbox of plays waiting to be sent. One worker thread
// talks to the board; nothing here waits on the network or allocates in the
// calling thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace net {

// Starts the worker with the board's address (empty: off, nothing is ever
// sent) and the outbox folder, and drains the outbox in the background.
void boardStart(const char* url, const char* outboxFolder);
// Puts a play's replay file into the outbox and wakes the worker to send it.
// Does nothing without a board. Call after a play, never during one.
void boardSubmit(std::span<const uint8_t> replay);
// Waits a moment at most for the request in flight and the outbox, then
// stops the worker. Call before plat::shutdown().
void boardStop();
// Stops the worker and forgets what the board answered and the player's
// key: as at program start.
void resetBoardClient();

// What the board has answered to a fetch so far.
enum class BoardFetch : uint8_t {
  kOff,          // no board set: nothing is asked
  kLoading,      // asked, no answer yet
  kReady,        // answered
  kUnreachable,  // no answer, or not one we understand
};

inline constexpr int kBoardPlaces = 10;
inline constexpr size_t kBoardNameBytes = 64;  // as a ranking name, NUL included

struct BoardPlace {
  int32_t rank = 0;
  int32_t score = 0;
  int64_t id = 0;         // the replay's number on the board
  bool watchable = true;  // false: the board says the game could not play it back
  std::array<char, kBoardNameBytes> name{};
};

struct BoardTopTen {
  BoardFetch state = BoardFetch::kOff;
  int count = 0;  // places filled, from the first
  std::array<BoardPlace, kBoardPlaces> places{};
};

// Asks the worker for the board's top ten (again); boardTopTen() then reads
// kLoading until it is answered.
void boardFetchTopTen();
// A copy of the top ten as last fetched.
void boardTopTen(BoardTopTen& out);
// Asks the worker for the replay file with this number; only the latest
// request is kept.
void boardFetchReplay(int64_t id);
// The state of the replay asked for, its bytes left where they are.
BoardFetch boardReplayState();
// The state of the replay asked for; when kReady, its bytes are copied into
// `into` (which holds any replay the board accepts) and `size` is set.
BoardFetch boardReplay(std::span<uint8_t> into, size_t& size);
// The board's reason for refusing the last play it refused (printable, one
// line), until it next accepts one; false when there is none to tell.
inline constexpr size_t kBoardRefusalBytes = 120;
bool boardRefusal(std::span<char> into);

// Reads the board's answer to a ranking request (its JSON) into `into`;
// false when it is not one. A name that breaks the game's name rule comes
// as an empty one.
bool readTopTen(std::span<const uint8_t> body, BoardTopTen& into);

}  // namespace net
