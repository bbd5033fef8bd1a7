// The ranking scene: the ten places as text until button 2. Up or down
// brings out a cursor over the places; button 1 on a place with a replay
// watches it. Right turns to the online board's top ten (fetched in the
// background when the ranking opens), left back.
#include <array>
#include <cstdio>

#include "files/player_name.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/sound_cues.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "net/board_client.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "objects/text_objects.h"
#include "platform/platform.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {

// The place under the cursor (rankingCursorPlace) is -1 until up or down is
// first pressed, so that untouched the screen is as it always was.
constexpr double kCursorX = 128, kMarkX = 360, kNameX = 384, kFirstLineY = 100, kLineStep = 20;
constexpr double kNoteY = 300;
constexpr int32_t kLocalPage = 0, kBoardPage = 1;

// What the board has answered, as the program read it before this frame
// (refreshBoardView): the top ten, the reason for the last play it refused
// (shown on its page until it accepts one; the text objects point into the
// line) and the replay asked for. Program state: the scene only reads it.
struct BoardView {
  net::BoardTopTen board;
  std::array<char, net::kBoardRefusalBytes> refusal{};
  std::array<char, net::kBoardRefusalBytes + 64> refusalLine{};
  // Why the player key cannot be used, shown below while it cannot.
  std::array<char, net::kBoardRefusalBytes> keyProblem{};
  std::array<char, net::kBoardRefusalBytes + 80> keyProblemLine{};
  net::BoardFetch replay = net::BoardFetch::kOff;
  uint32_t version = 1;  // counts changes of the top ten and the refusal
};
BoardView view;
const net::BoardTopTen& board = view.board;
constexpr double kRefusalY = 380, kKeyProblemY = 400;

bool onBoardPage() { return sceneState().rankingPage == kBoardPage; }
int placesShown() { return onBoardPage() ? board.count : kRankPlaces; }

void spawnRef(double x, double y, const char* text) {
  const int slot = findFreeText();
  if (slot < kTextPoolSize)
    spawnTextRef(objectState().TextPool[slot], x, y, text, uiFont, TextPlacement::kOnScreen);
}

// One place: "順位 点数" at the left and, in warm white past the replay mark's
// column, who made it (an empty place has no name to show).
void spawnPlace(int line, const char* text, const char* name) {
  const int slot = findFreeText();
  if (slot < kTextPoolSize) {
    spawnTextCopy(objectState().TextPool[slot], TextKind::kCopied, 150, 100 + 20 * line, text,
                  uiFont, TextPlacement::kOnScreen);
  }
  const int nameSlot = name[0] != '\0' ? findFreeText() : kTextPoolSize;
  if (nameSlot < kTextPoolSize) {
    TextObject& t = objectState().TextPool[nameSlot];
    spawnTextCopy(t, TextKind::kCopied, kNameX, kFirstLineY + kLineStep * line, name, uiFont,
                  TextPlacement::kOnScreen);
    t.colour = plat::makeColour(255, 240, 214);
  }
}

void showRanking() {
  spawnRef(150, 50, uiText(UiText::kRankingHeading));
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[i];
    char line[kTextBufSize];
    if (e.stage == kClearedStage) {
      std::snprintf(line, sizeof line, uiText(UiText::kRankLineCleared), i + 1, e.score);
    } else {
      std::snprintf(line, sizeof line, uiText(UiText::kRankLine), i + 1, e.score);
    }
    spawnPlace(i, line, e.name.data());
  }
  spawnRef(150, 330, uiText(UiText::kBackHint));
}

void showBoard() {
  spawnRef(150, 50, uiText(UiText::kBoardHeading));
  for (int i = 0; i < board.count; ++i) {
    const net::BoardPlace& p = board.places[size_t(i)];
    char line[kTextBufSize];
    std::snprintf(line, sizeof line, uiText(UiText::kRankLine), p.rank, p.score);
    // A name the game's rule refuses is not shown: it could be anything.
    spawnPlace(i, line, names::validName(p.name.data()) ? p.name.data() : "？");
  }
  if (board.count == 0) {
    switch (board.state) {
      case net::BoardFetch::kOff: spawnRef(150, 100, uiText(UiText::kBoardOff)); break;
      case net::BoardFetch::kLoading: spawnRef(150, 100, uiText(UiText::kBoardLoading)); break;
      case net::BoardFetch::kUnreachable:
        spawnRef(150, 100, uiText(UiText::kBoardUnreachable));
        break;
      case net::BoardFetch::kReady: spawnRef(150, 100, uiText(UiText::kBoardEmpty)); break;
    }
  }
  if (sceneState().replayNote != nullptr) spawnRef(150, kNoteY, sceneState().replayNote);
  if (view.refusal[0] != '\0') spawnRef(40, kRefusalY, view.refusalLine.data());
  if (view.keyProblem[0] != '\0') spawnRef(40, kKeyProblemY, view.keyProblemLine.data());
  spawnRef(150, 330, uiText(UiText::kBackHint));
  spawnRef(150, 350, uiText(UiText::kPageHint));
}

// The cursor and, beside each place, whether it can be watched: a place here
// with its replay kept, a place on the board the board says the game can
// play back (older boards stored some it cannot).
bool watchable(int place) {
  return onBoardPage() ? board.places[size_t(place)].watchable
                       : rankReplays[size_t(place)][0] != '\0';
}

void showCursor() {
  for (int i = 0; i < placesShown(); ++i) {
    spawnRef(kMarkX, kFirstLineY + kLineStep * i, watchable(i) ? "▶" : "―");
  }
  sceneState().rankingCursorText = findFreeText();
  if (sceneState().rankingCursorText < kTextPoolSize) {
    spawnTextRef(objectState().TextPool[sceneState().rankingCursorText], kCursorX,
                 kFirstLineY + kLineStep * sceneState().rankingCursorPlace, "→", uiFont,
                 TextPlacement::kOnScreen);
  }
}

// The whole page again, the cursor kept where it can be.
void showPage() {
  sceneState().rankingBoardShown = view.version;
  clearAllObjects();
  sceneState().rankingCursorText = kTextPoolSize;
  if (onBoardPage()) {
    showBoard();
  } else {
    showRanking();
  }
  if (sceneState().rankingCursorPlace >= placesShown())
    sceneState().rankingCursorPlace = placesShown() - 1;
  if (sceneState().rankingCursorPlace >= 0) showCursor();
}

void moveCursor() {
  const int before = sceneState().rankingCursorPlace;
  if (placesShown() == 0) return;
  if (sceneState().rankingCursorPlace < 0) {
    if (inputState().pressUp != kButtonPressed && inputState().pressDown != kButtonPressed) return;
    sceneState().rankingCursorPlace = 0;
    showCursor();
  } else {
    if (inputState().pressUp == kButtonPressed && sceneState().rankingCursorPlace > 0)
      sceneState().rankingCursorPlace -= 1;
    if (inputState().pressDown == kButtonPressed &&
        sceneState().rankingCursorPlace < placesShown() - 1)
      sceneState().rankingCursorPlace += 1;
  }
  if (sceneState().rankingCursorText < kTextPoolSize)
    objectState().TextPool[sceneState().rankingCursorText].y =
        kFirstLineY + kLineStep * sceneState().rankingCursorPlace;
  if (sceneState().rankingCursorPlace != before) gameState().cueMove = 1;
}

// Right: the board's page; left: back to this machine's.
void turnPage() {
  const int32_t page = inputState().pressRight == kButtonPressed  ? kBoardPage
                       : inputState().pressLeft == kButtonPressed ? kLocalPage
                                                                  : sceneState().rankingPage;
  if (page == sceneState().rankingPage) return;
  sceneState().rankingPage = page;
  sceneState().rankingCursorPlace = -1;
  sceneState().waitingForReplay = false;
  sceneState().replayNote = nullptr;
  // Asked anew: it may have failed before.
  if (page == kBoardPage) sceneState().requests.fetchTopTen = true;
  showPage();
  gameState().cueMove = 1;
}

// The board's answer, shown as soon as it comes.
void followBoard() {
  if (sceneState().rankingBoardShown != view.version) showPage();
}

void watchChosen() {
  const int32_t place = sceneState().rankingCursorPlace;
  if (place < 0 || inputState().pressRaw[0] != kButtonPressed) return;
  if (!watchable(place)) return;  // a dash: nothing to watch
  if (onBoardPage()) {
    // Fetched in the background; watched when it comes (followBoardReplay).
    sceneState().requests.fetchReplay = board.places[size_t(place)].id;
    sceneState().waitingForReplay = true;
    sceneState().replayNote = uiText(UiText::kReplayLoading);
    showPage();
    return;
  }
  // The program reads it and starts watching after this frame.
  sceneState().requests.watch = WatchWanted::kKeptReplay;
  sceneState().requests.watchPlace = place;
}

void followBoardReplay() {
  // The state read before this frame is the last replay's until the program
  // has asked for the one just chosen.
  if (!sceneState().waitingForReplay || sceneState().requests.fetchReplay != 0) return;
  if (view.replay == net::BoardFetch::kLoading) return;
  sceneState().waitingForReplay = false;
  if (view.replay == net::BoardFetch::kReady) {
    sceneState().requests.watch = WatchWanted::kBoardReplay;
    return;
  }
  sceneState().replayNote = uiText(UiText::kReplayFailed);
  showPage();
}

}  // namespace

void forgetBoardPage() { view = BoardView{}; }

void refreshBoardView() {
  net::BoardTopTen now;
  net::boardTopTen(now);
  std::array<char, net::kBoardRefusalBytes> refusedNow{}, keyNow{};
  net::boardRefusal(refusedNow);
  net::boardKeyProblem(keyNow);
  bool same = now.state == board.state && now.count == board.count && refusedNow == view.refusal &&
              keyNow == view.keyProblem;
  for (int i = 0; same && i < now.count; ++i) {
    const net::BoardPlace &a = now.places[size_t(i)], &b = board.places[size_t(i)];
    same = a.rank == b.rank && a.score == b.score && a.id == b.id && a.name == b.name &&
           a.watchable == b.watchable;
  }
  view.replay = net::boardReplayState();
  if (!same) {
    view.board = now;
    view.refusal = refusedNow;
    view.keyProblem = keyNow;
    view.version += 1;
  }
  // In the language of the moment, as the page is shown.
  if (view.refusal[0] != '\0') {
    std::snprintf(view.refusalLine.data(), view.refusalLine.size(), uiText(UiText::kBoardRefused),
                  view.refusal.data());
  }
  if (view.keyProblem[0] != '\0') {
    std::snprintf(view.keyProblemLine.data(), view.keyProblemLine.size(),
                  uiText(UiText::kBoardKeyUnusable), view.keyProblem.data());
  }
}

void boardReplayWatched(bool watched) {
  if (watched) {
    sceneState().replayNote = nullptr;
    return;
  }
  sceneState().replayNote = uiText(UiText::kReplayFailed);
  showPage();
}

void rankingSceneStep() {
  switch (currentPhase<RankingPhase>()) {
    case RankingPhase::kShowRanking:
      sceneState().requests.music = MusicWanted::kRelease;
      // Asked each time the ranking opens (and after a watched replay), so
      // the board's page is fresh; the places already shown stay meanwhile.
      sceneState().requests.fetchTopTen = true;
      showPage();  // back from watching: the page and place it was on
      setPhase(RankingPhase::kWaitForButton);
      break;
    case RankingPhase::kWaitForButton:
      turnPage();
      if (onBoardPage()) followBoard();
      moveCursor();
      watchChosen();
      if (onBoardPage()) followBoardReplay();
      if (sceneState().requests.watch != WatchWanted::kNone) break;  // leaves for the replay
      if (inputState().pressRaw[1] == kButtonPressed) {
        // Back to the title, which reloads its pictures and restarts its music.
        setPhase(RankingPhase::kShowRanking);
        setScene(SceneCode::kTitle);
        sceneState().rankingCursorPlace = -1;
        sceneState().rankingPage = kLocalPage;
        sceneState().waitingForReplay = false;
        sceneState().replayNote = nullptr;
      }
      break;
  }
}
