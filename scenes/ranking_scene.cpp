// The ranking scene: the ten places as text until button 2.
#include <cstdio>

#include "files/ranking_file.h"
#include "game/assets.h"
#include "input/buttons.h"
#include "objects/pools.h"
#include "objects/text_objects.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {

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
  }
  spawnRef(150, 330, "ボタン(2)で戻ります");
}

}  // namespace

void rankingSceneStep() {
  switch (currentPhase<RankingPhase>()) {
    case RankingPhase::kShowRanking:
      clearAllObjects();
      releaseMusic();
      showRanking();
      setPhase(RankingPhase::kWaitForButton);
      break;
    case RankingPhase::kWaitForButton:
      if (pressRaw[1] == kButtonPressed) {
        // Back to the title, which reloads its pictures and restarts its music.
        setPhase(RankingPhase::kShowRanking);
        setScene(SceneCode::kTitle);
      }
      break;
  }
}
