// The two tables of the game's texts and the keys' names.
#include "game/ui_texts.h"

#include <array>
#include <cstdio>

#include "files/game_config.h"
#include "files/key_bindings.h"

namespace {

// One text in both languages. Lookups go by row position, not by id; the id is there so that the
// build can check the position.
struct Both {
  UiText id;
  const char* japanese;
  const char* english;
};

// One row per text, in the order of UiText (checked below).
constexpr std::array<Both, kUiTextCount> kTexts{{
    {UiText::kPaused, "きゅうけい", "PAUSED"},
    {UiText::kResumeHint, "%s でつづける", "%s to go on"},
    {UiText::kReplayMark, "リプレイ", "REPLAY"},
    {UiText::kRankingHeading, "これまでの成績です。", "Your best plays so far."},
    {UiText::kBoardHeading, "ボードの成績です。", "Best plays on the board."},
    {UiText::kRankLine, "%2d位 %7d点", "%2d. %7d"},
    {UiText::kRankLineCleared, "%2d位 %7d点 クリア", "%2d. %7d CLEAR"},
    {UiText::kBackHint, "ボタン(2)で戻ります", "Button (2) goes back"},
    {UiText::kPageHint, "←→でページを切り替えます", "← → turn the page"},
    {UiText::kBoardOff, "ボードが設定されていません。", "No board is set."},
    {UiText::kBoardLoading, "読み込んでいます…", "Loading…"},
    {UiText::kBoardUnreachable, "ボードにつながりません。", "The board cannot be reached."},
    {UiText::kBoardEmpty, "まだ記録がありません。", "No plays yet."},
    {UiText::kReplayLoading, "リプレイを読み込んでいます…", "Loading the replay…"},
    {UiText::kReplayFailed, "リプレイを読み込めません。", "The replay cannot be loaded."},
    {UiText::kRankingKeys, "↑↓ えらぶ　%s みる　→ ボード　%s もどる",
     "↑↓ choose  %s watch  → board  %s back"},
    {UiText::kBoardKeys, "↑↓ えらぶ　%s みる　← じぶん　%s もどる",
     "↑↓ choose  %s watch  ← mine  %s back"},
    {UiText::kNotRanked, "ランクがい", "not ranked"},
    {UiText::kPersonalBest, "じこベスト！", "personal best!"},
    {UiText::kPlayKeys, "プレイちゅう　%s きゅうけい　%s ひかりのわ　M おと",
     "In play  %s pause  %s halo  M sound"},
    {UiText::kLanguageKey, "L English / 日本語", "L English / 日本語"},
    {UiText::kMenuStart, "はじめる", "START"},
    {UiText::kMenuRanking, "ランキング", "RANKING"},
    {UiText::kMenuQuit, "おわる", "QUIT"},
    {UiText::kFooter, "Z けってい　X もどる　↑↓ えらぶ　Esc おわる",
     "Z select   X back   ↑↓ choose   Esc quit"},
    {UiText::kStartBanner, "スタート", "START"},
    {UiText::kTimeUpBanner, "しゅうりょう", "TIME UP"},
    {UiText::kScoreCaption, "とくてん", "SCORE"},
    {UiText::kTimeCaption, "のこりじかん", "TIME"},
    {UiText::kDemoMark, "デモ", "DEMO"},
    {UiText::kPressAnyKey, "なにかキーをおしてください", "Press any key"},
    {UiText::kBoardRefused, "ボードが最後のプレイを断りました: %s",
     "The board refused the last play: %s"},
    {UiText::kBoardKeyUnusable, "プレイヤーキーが使えないため送りません: %s",
     "Nothing is sent, the player key cannot be used: %s"},
    {UiText::kPauseResume, "つづける", "Resume"},
    {UiText::kPauseRestart, "やりなおす", "Restart"},
    {UiText::kPauseToTitle, "タイトルへ", "To the title"},
    {UiText::kPauseKeys, "↑↓ えらぶ　%s けってい", "↑↓ choose  %s select"},
    {UiText::kSettingsKey, "O せってい", "O settings"},
    {UiText::kSettingsHeading, "せってい", "Settings"},
    {UiText::kSetSpeedKey, "はやくうごく　キー", "Move faster: key"},
    {UiText::kSetHaloKey, "ひかりのわ　キー", "Brighter halo: key"},
    {UiText::kSetButton3Key, "ボタン3　キー", "Button 3: key"},
    {UiText::kSetPauseKey, "きゅうけい　キー", "Pause: key"},
    {UiText::kSetUpKey, "うえ　キー", "Up: key"},
    {UiText::kSetRightKey, "みぎ　キー", "Right: key"},
    {UiText::kSetDownKey, "した　キー", "Down: key"},
    {UiText::kSetLeftKey, "ひだり　キー", "Left: key"},
    {UiText::kSetSpeedPad, "はやくうごく　パッド", "Move faster: pad"},
    {UiText::kSetHaloPad, "ひかりのわ　パッド", "Brighter halo: pad"},
    {UiText::kSetButton3Pad, "ボタン3　パッド", "Button 3: pad"},
    {UiText::kSetPausePad, "きゅうけい　パッド", "Pause: pad"},
    {UiText::kSetName, "なまえ", "Name"},
    {UiText::kSetLanguage, "ことば", "Language"},
    {UiText::kSetMusic, "おんがく", "Music volume"},
    {UiText::kSetSound, "こうかおん", "Sound volume"},
    {UiText::kSetWindow, "がめん", "Screen"},
    {UiText::kSetBack, "もどる", "Back"},
    {UiText::kSetNone, "なし", "none"},
    {UiText::kSetWindowed, "ウィンドウ", "window"},
    {UiText::kSetFullScreen, "ぜんがめん", "full screen"},
    {UiText::kSetPressKey, "キーをおしてください（Backspace でなし）",
     "Press a key (Backspace: none)"},
    {UiText::kSetPressPad, "パッドのボタンをおしてください（Backspace でなし）",
     "Press a pad button (Backspace: none)"},
    {UiText::kSettingsKeys, "↑↓ えらぶ　Z かえる　←→ ちょうせい　X もどる",
     "↑↓ choose  Z change  ←→ adjust  X back"},
    {UiText::kNameFieldHint, "Return できまり", "Return to finish"},
    {UiText::kNamePrompt, "ランキングにのる なまえをいれてください", "Your name for the ranking"},
    {UiText::kNameRefused, "このなまえはつかえません", "This name cannot be used"},
}};

// Runs at compile time, so a misplaced row stops the build instead of showing the wrong text. A
// forgotten row is caught too: the array keeps its kUiTextCount elements, the last one is
// zero-filled, and its id 0 does not match its index.
constexpr bool inOrder() {
  for (int i = 0; i < kUiTextCount; ++i) {
    if (int(kTexts[size_t(i)].id) != i) return false;
  }
  return true;
}
static_assert(inOrder(), "the rows of kTexts follow UiText");

// Indexed by raw button minus 1, in the same order as the button rows of kSources in
// input/buttons.cpp. Change both together, or the hints name keys that do something else.
constexpr std::array<const char*, 8> kRawKeys{"Z", "X", "C", "V", "A", "S", "D", "F"};

// Full-width digits for the Japanese place.
constexpr std::array<const char*, 10> kWideDigits{"０", "１", "２", "３", "４",
                                                  "５", "６", "７", "８", "９"};

}  // namespace

// The language has no copy here: it is read from gameOptions on each call, so a change by
// setLanguage shows in the next text looked up.
Language currentLanguage() { return gameOptions.language; }
void setLanguage(Language language) { gameOptions.language = language; }

// Returns a pointer to a string literal, which stays valid for the whole run and must not be freed
// or written to.
const char* uiText(UiText id, Language language) {
  const int i = int(id);
  // An id outside the table, kCount included, gives an empty string rather than null, so the
  // result can still be printed.
  if (i < 0 || i >= kUiTextCount) return "";
  const Both& row = kTexts[size_t(i)];
  switch (language) {
    case Language::kJapanese: return row.japanese;
    case Language::kEnglish: return row.english;
  }
  // Reached only when the language holds a value other than the two named ones; Japanese is then
  // the fallback.
  return row.japanese;
}

const char* uiText(UiText id) { return uiText(id, currentLanguage()); }

// Writes places 1 to 99. With a nonzero size the result is NUL-terminated, and snprintf cuts a
// text that does not fit.
void placeText(int place, Language language, char* out, size_t size) {
  if (size == 0) return;
  // Set before the range check, so that place 0 or 100 leaves an empty string and not the buffer's
  // old contents.
  out[0] = '\0';
  if (place < 1 || place > 99) return;
  switch (language) {
    case Language::kJapanese:
      if (place >= 10) {
        // Place 12 takes digits 1 and 2 from the table. In UTF-8 each full-width character is
        // three bytes, so the longest result needs 10 bytes with its NUL.
        std::snprintf(out, size, "%s%sい", kWideDigits[size_t(place / 10)],
                      kWideDigits[size_t(place % 10)]);
      } else {
        std::snprintf(out, size, "%sい", kWideDigits[size_t(place)]);
      }
      break;
    case Language::kEnglish: {
      const int tens = place % 100 / 10, units = place % 10;
      // The tens digit is tested first because 11, 12 and 13 take "th" despite their units: 12
      // gives "12th", while 22 has tens 2 and units 2 and gives "22nd".
      const char* suffix = tens == 1    ? "th"
                           : units == 1 ? "st"
                           : units == 2 ? "nd"
                           : units == 3 ? "rd"
                                        : "th";
      std::snprintf(out, size, "%d%s", place, suffix);
      break;
    }
  }
}

// Raw buttons count from 1 and the table from 0: button 1 gives "Z", button 8 "F", and 0 or 9
// gives "?".
const char* rawButtonKey(int raw) {
  return raw >= 1 && raw <= int(kRawKeys.size()) ? kRawKeys[size_t(raw - 1)] : "?";
}

const char* logicalButtonKey(int logical) {
  if (logical < 1 || logical > int(gameConfig.buttonAssign.size())) return "?";
  // The same lookup, with the same arguments, as readDevices in input/buttons.cpp makes for each
  // logical button, so the key named in a hint is the one the game reacts to. Logical button 1
  // uses buttonAssign[0].
  const int code = keys::buttonKeyOf(gameOptions.bindings, logical,
                                     gameConfig.buttonAssign[size_t(logical - 1)]);
  const char* name = keys::keyName(code);
  // A code without a name becomes "?", so callers can pass the result straight to a %s.
  return name != nullptr ? name : "?";
}
