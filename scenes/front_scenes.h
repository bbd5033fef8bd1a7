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
// Forgets the board's top ten last shown (program state, not the play's).
void forgetBoardPage();
