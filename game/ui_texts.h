// Every text the game shows or tells the player, in Japanese (as designed,
// the default) and in English, chosen by the language of the options file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "files/options_file.h"

// Each text's number; kCount ends the list. Texts with a %s or %d are
// formats (the same conversions in both languages).
enum class UiText : int32_t {
  kPaused,
  kResumeHint,  // %s: the pause key
  kReplayMark,
  kRankingHeading,
  kBoardHeading,
  kRankLine,         // %2d place, %7d score
  kRankLineCleared,  // the same, for a completed game
  kBackHint,
  kPageHint,
  kBoardOff,
  kBoardLoading,
  kBoardUnreachable,
  kBoardEmpty,
  kReplayLoading,
  kReplayFailed,
  kRankingKeys,  // %s: the watch key, %s: the back key
  kBoardKeys,    // the same on the board's page
  kNotRanked,
  kPersonalBest,
  kPlayKeys,     // %s: the pause key, %s: the halo key
  kLanguageKey,  // the same in both: a player who reads neither finds it
  kMenuStart,
  kMenuRanking,
  kMenuQuit,
  kFooter,
  kStartBanner,
  kTimeUpBanner,
  kScoreCaption,
  kTimeCaption,
  kDemoMark,
  kPressAnyKey,
  kBoardRefused,      // the board's reason for refusing the last play follows
  kBoardKeyUnusable,  // why the player key cannot be used follows
  kPauseResume,
  kPauseRestart,
  kPauseToTitle,
  kPauseKeys,    // %s: the choose key
  kSettingsKey,  // the title's key for the settings screen
  kSettingsHeading,
  kSetSpeedKey,
  kSetHaloKey,
  kSetButton3Key,
  kSetPauseKey,
  kSetUpKey,
  kSetRightKey,
  kSetDownKey,
  kSetLeftKey,
  kSetSpeedPad,
  kSetHaloPad,
  kSetButton3Pad,
  kSetPausePad,
  kSetName,
  kSetLanguage,
  kSetMusic,
  kSetSound,
  kSetWindow,
  kSetBack,
  kSetNone,
  kSetWindowed,
  kSetFullScreen,
  kSetPressKey,
  kSetPressPad,
  kSettingsKeys,
  kNameFieldHint,
  kNamePrompt,
  kNameRefused,
  kCount
};

inline constexpr int kUiTextCount = int(UiText::kCount);

// The text in the language now chosen, or in the one asked for.
const char* uiText(UiText id);
const char* uiText(UiText id, Language language);
Language currentLanguage();
void setLanguage(Language language);

// A place in the ranking as the result shows it: 「３い」, "3rd".
void placeText(int place, Language language, char* out, size_t size);

// The keyboard key behind a raw button (1 ... 8: "Z" ... "F") and behind a
// logical button: the player's own key (options.txt), else its raw
// button's through the settings file's assignment ("?" when none).
const char* rawButtonKey(int raw);
const char* logicalButtonKey(int logical);
