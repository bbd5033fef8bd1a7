// The ranking scene: the ten places as text until button 2. Up or down
// brings out a cursor over the places; button 1 on a place with a replay
// watches it.
#include <cstdio>

#include "files/ranking_file.h"
#include "files/replay_store.h"
#include "game/assets.h"
#include "game/sound_cues.h"
#include "input/buttons.h"
#include "objects/pools.h"
#include "objects/text_objects.h"
#include "scenes/front_scenes.h"
#include "scenes/replay_watch.h"
#include "scenes/scene_state.h"

namespace {

// The place under the cursor (rankingCursorPlace) is -1 until up or down is
// first pressed, so that untouched the screen is as it always was.
int& cursorPlace = rankingCursorPlace;
int cursorText = kTextPoolSize;
constexpr double kCursorX = 128, kMarkX = 360, kNameX = 384, kFirstLineY = 100, kLineStep = 20;

void spawnRef(double x, double y, const char* text) {
  const int slot = findFreeText();
  if (slot < kTextPoolSize)
    spawnTextRef(TextPool[slot], x, y, text, uiFont, TextPlacement::kOnScreen);
}

void showRanking() {
  spawnRef(150, 50, "これまでの成績です。");
  for (int i = 0; i < kRankPlaces; ++i) {
    const RankEntry& e = rankEntries[i];
    char line[kTextBufSize];
    if (e.stage == kClearedStage) {
      std::snprintf(line, sizeof line, "%2d位 %7d点 クリア", i + 1, e.score);
    } else {
      std::snprintf(line, sizeof line, "%2d位 %7d点", i + 1, e.score);
    }
    const int slot = findFreeText();
    if (slot < kTextPoolSize) {
      spawnTextCopy(TextPool[slot], TextKind::kCopied, 150, 100 + 20 * i, line, uiFont,
                    TextPlacement::kOnScreen);
    }
    // Who made it, in warm white past the replay mark's column; an empty
    // place has no name to show.
    const int nameSlot = e.name[0] != '\0' ? findFreeText() : kTextPoolSize;
    if (nameSlot < kTextPoolSize) {
      TextObject& t = TextPool[nameSlot];
      spawnTextCopy(t, TextKind::kCopied, kNameX, kFirstLineY + kLineStep * i, e.name.data(),
                    uiFont, TextPlacement::kOnScreen);
      t.colour = plat::makeColour(255, 240, 214);
    }
  }
  spawnRef(150, 330, "ボタン(2)で戻ります");
}

// The cursor and, beside each place, whether it can be watched.
void showCursor() {
  for (int i = 0; i < kRankPlaces; ++i) {
    spawnRef(kMarkX, kFirstLineY + kLineStep * i, rankReplays[size_t(i)][0] != '\0' ? "▶" : "―");
  }
  cursorText = findFreeText();
  if (cursorText < kTextPoolSize) {
    spawnTextRef(TextPool[cursorText], kCursorX, kFirstLineY, "→", uiFont,
                 TextPlacement::kOnScreen);
  }
}

void moveCursor() {
  const int before = cursorPlace;
  if (cursorPlace < 0) {
    if (pressUp != kButtonPressed && pressDown != kButtonPressed) return;
    cursorPlace = 0;
    showCursor();
  } else {
    if (pressUp == kButtonPressed && cursorPlace > 0) cursorPlace -= 1;
    if (pressDown == kButtonPressed && cursorPlace < kRankPlaces - 1) cursorPlace += 1;
  }
  if (cursorText < kTextPoolSize) TextPool[cursorText].y = kFirstLineY + kLineStep * cursorPlace;
  if (cursorPlace != before) cueMove = 1;
}

void watchChosen() {
  if (cursorPlace < 0 || pressRaw[0] != kButtonPressed) return;
  std::array<char, kReplayPathSize> path;
  if (!replayPath(cursorPlace, path)) return;  // a dash: nothing to watch
  if (startWatching(path.data(), false)) cueConfirm = 1;
}

}  // namespace

void rankingSceneStep() {
  switch (currentPhase<RankingPhase>()) {
    case RankingPhase::kShowRanking:
      clearAllObjects();
      releaseMusic();
      showRanking();
      if (cursorPlace >= 0) showCursor();  // back from watching: where it was
      setPhase(RankingPhase::kWaitForButton);
      break;
    case RankingPhase::kWaitForButton:
      moveCursor();
      watchChosen();
      if (SceneId != SceneCode::kRanking) break;
      if (pressRaw[1] == kButtonPressed) {
        // Back to the title, which reloads its pictures and restarts its music.
        setPhase(RankingPhase::kShowRanking);
        setScene(SceneCode::kTitle);
        cursorPlace = -1;
      }
      break;
  }
}
