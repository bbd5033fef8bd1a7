// The scenes around the play: the fading logo, the title menu, the ranking.
#pragma once

#include <cstdint>

enum class LogoPhase : int32_t { kCutLogo = 0, kShowLogo = 1 };

enum class TitlePhase : int32_t {
  kEnter = 0,
  kLoad = 4,
  kMusic = 6,
  kShowMenu = 8,
  kMenu = 10,
};

enum class RankingPhase : int32_t { kShowRanking = 0, kWaitForButton = 1 };

void logoSceneStep();
void titleSceneStep();
void rankingSceneStep();
// Forgets the board's answers last read (program state, not the play's).
void forgetBoardPage();
// Before each frame of the ranking: reads what the board has answered, for
// the scene to show.
void refreshBoardView();
// After the program has tried to watch the board's replay the ranking asked
// for: the note under the places says what became of it.
void boardReplayWatched(bool watched);
