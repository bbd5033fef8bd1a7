// The player's comforts beside the design: the result at the time-up (place
// and personal best), the ranking's dates and newest entry, the two tables
// of texts, the options they keep, and what each draws over the frame.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/comforts.h"
#include "app/replay_watch.h"
#include "app/screen.h"
#include "files/options_file.h"
#include "files/player_name.h"
#include "game/assets.h"
#include "game/play_state.h"
#include "game/player.h"
#include "game/ranking.h"
#include "game/replay_store.h"
#include "game/ui_texts.h"
#include "input/buttons.h"
#include "objects/object_state.h"
#include "objects/pools.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"
#include "tests/unit/unit_fixture.h"

namespace {

namespace hl = plat::headless;
namespace fs = std::filesystem;
using unit_support::ProgramTest;

// Fills the table from first place down and does not sort, so callers list their entries with the
// highest score first. Places past the end of the list keep what they held, which is why the
// callers give all ten; the dates are not touched.
void setRanking(std::initializer_list<std::pair<const char*, int32_t>> entries) {
  int i = 0;
  for (const auto& [name, score] : entries) {
    RankEntry& e = rankEntries[size_t(i++)];
    // With the whole name zeroed and at most size - 1 bytes copied, the last byte stays NUL even
    // for a name that is too long.
    e.name.fill('\0');
    std::strncpy(e.name.data(), name, e.name.size() - 1);
    e.score = score;
    e.stage = kEnteredStage;
  }
}

std::vector<std::string> stringsDrawn() {
  std::vector<std::string> out;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op == hl::DrawOp::String) out.emplace_back(c.text.data());
  }
  return out;
}

// The headless record keeps a text's first 63 bytes.
bool sameText(const std::string& recorded, const std::string& text) {
  constexpr size_t kKept = sizeof(hl::DrawCall::text) - 1;
  // A text longer than the record can hold is compared by its first kKept bytes with the whole
  // recorded string; a shorter one must match exactly.
  return text.size() > kKept ? text.compare(0, kKept, recorded) == 0 : recorded == text;
}

// Gives the first matching call, or null when the text was not drawn. The pointer leads into the
// headless record, so callers read it before they draw another frame.
const hl::DrawCall* stringCall(const std::string& text) {
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op == hl::DrawOp::String && sameText(c.text.data(), text)) return &c;
  }
  return nullptr;
}

bool drawn(const std::string& text) { return stringCall(text) != nullptr; }

// A picture drawn in any way (a string's handle is a font's, not a picture's).
bool imageDrawn(int32_t image) {
  const auto calls = hl::drawCalls();
  return std::any_of(calls.begin(), calls.end(), [&](const hl::DrawCall& c) {
    return c.op != hl::DrawOp::String && c.op != hl::DrawOp::FilledBox && c.image == image;
  });
}

// ---- the result ----------------------------------------------------------------

TEST(Result, ThePlaceAScoreWouldTakeAndWhetherItIsTheNamesBest) {
  // Equal scores rank above the new one, so 40 against a first place of 40 goes second, and 1
  // against a tenth place of 1 stays out as place 0. A best must both enter the table and beat the
  // name's own entry: 35 takes second place but is no best for "a", who has 40.
  struct Case {
    const char* what;
    int32_t score;
    const char* name;
    int place;
    bool best;
  } cases[] = {
      {"above all", 50, "me", 1, true},
      {"equal to the first goes below it", 40, "me", 2, true},
      {"between", 35, "me", 2, true},
      {"between, below the name's own best", 35, "a", 2, false},
      {"between, above the name's own best", 25, "me", 3, true},
      {"equal to the name's own best", 20, "me", 4, false},
      {"equal to the tenth stays out", 1, "me", 0, false},
      {"below the tenth", 0, "me", 0, false},
      {"a name with no entry: in is a best", 12, "new", 4, true},
      {"a name with no entry: out is none", 0, "new", 0, false},
  };
  for (const Case& c : cases) {
    // The case before entered its score into the table, so each one starts from a fresh state and
    // the same ten entries.
    resetProgramState();
    setRanking({{"a", 40},
                {"b", 30},
                {"me", 20},
                {"c", 10},
                {"d", 9},
                {"e", 8},
                {"f", 7},
                {"g", 6},
                {"h", 5},
                {"i", 1}});
    EXPECT_EQ(placeForScore(c.score), c.place) << c.what;
    EXPECT_EQ(isPersonalBest(c.score, c.name), c.best) << c.what;
    // And entering it puts it where the result said.
    setRankingOnDisk(false);
    // enterScore is given no name, so the player's name has to be set before it.
    setPlayerName(c.name);
    enterScore(c.score);
    // Place 0 means not ranked and has no entry to look at; other places count from 1 and the
    // table from 0.
    if (c.place > 0) {
      EXPECT_EQ(rankEntries[size_t(c.place - 1)].score, c.score) << c.what;
      EXPECT_STREQ(rankEntries[size_t(c.place - 1)].name.data(), c.name) << c.what;
    }
    setRankingOnDisk(true);
  }
}

// The English ending is not decided by the last digit alone: 11 and 12 take "th" although 1 and 2
// take "st" and "nd", while 21 takes "st" again. The Japanese text uses full-width digits.
TEST(Result, PlacesInBothLanguages) {
  struct Case {
    int place;
    const char* japanese;
    const char* english;
  } cases[] = {{1, "１い", "1st"},     {2, "２い", "2nd"},     {3, "３い", "3rd"},
               {4, "４い", "4th"},     {10, "１０い", "10th"}, {11, "１１い", "11th"},
               {12, "１２い", "12th"}, {21, "２１い", "21st"}};
  for (const Case& c : cases) {
    char out[32];
    placeText(c.place, Language::kJapanese, out, sizeof out);
    EXPECT_STREQ(out, c.japanese);
    placeText(c.place, Language::kEnglish, out, sizeof out);
    EXPECT_STREQ(out, c.english);
  }
}

// ---- the texts -------------------------------------------------------------------

std::string conversions(const char* format) {
  // Collects the letter of each conversion in order, skipping width digits, so "%2d位 %7d点" gives
  // "dd".
  std::string out;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
    out += *p;
  }
  return out;
}

TEST(UiTexts, EveryTextHasBothLanguagesWithTheSameConversions) {
  for (int i = 0; i < kUiTextCount; ++i) {
    const char* ja = uiText(UiText(i), Language::kJapanese);
    const char* en = uiText(UiText(i), Language::kEnglish);
    ASSERT_NE(ja, nullptr);
    ASSERT_NE(en, nullptr);
    EXPECT_GT(std::strlen(ja), 0U) << i;
    EXPECT_GT(std::strlen(en), 0U) << i;
    // Both languages are formatted with the same arguments, so a conversion missing or in another
    // order in one table would make the formatting read the wrong argument.
    EXPECT_EQ(conversions(ja), conversions(en)) << i;
    // English is written in Latin letters and the arrows only (the font's own).
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(en); *p != 0; ++p) {
      if (UiText(i) == UiText::kLanguageKey) break;  // names 日本語 on purpose
      if (*p < 0x80) continue;
      const std::string rest(reinterpret_cast<const char*>(p));
      // rfind with position 0 can match only at the start, so each of these asks whether the rest
      // of the text begins with that character.
      const bool arrowOrEllipsis = rest.rfind("↑", 0) == 0 || rest.rfind("↓", 0) == 0 ||
                                   rest.rfind("←", 0) == 0 || rest.rfind("→", 0) == 0 ||
                                   rest.rfind("…", 0) == 0;
      EXPECT_TRUE(arrowOrEllipsis) << "text " << i << ": " << en;
      // The arrows and the ellipsis take three bytes each in UTF-8: two are skipped here and the
      // loop steps over the third.
      p += 2;
    }
  }
  // The language key reads the same whichever language is on.
  EXPECT_STREQ(uiText(UiText::kLanguageKey, Language::kJapanese),
               uiText(UiText::kLanguageKey, Language::kEnglish));
  // The design's own texts are the Japanese table's, unchanged.
  EXPECT_STREQ(uiText(UiText::kPaused, Language::kJapanese), "きゅうけい");
  EXPECT_STREQ(uiText(UiText::kRankingHeading, Language::kJapanese), "これまでの成績です。");
  EXPECT_STREQ(uiText(UiText::kBackHint, Language::kJapanese), "ボタン(2)で戻ります");
  EXPECT_STREQ(uiText(UiText::kRankLine, Language::kJapanese), "%2d位 %7d点");
}

TEST(UiTexts, KeysFollowTheButtonAssignment) {
  resetProgramState();
  EXPECT_STREQ(logicalButtonKey(4), "V");
  EXPECT_STREQ(logicalButtonKey(2), "X");
  // The argument of logicalButtonKey counts from 1 and the assignment array from 0. Logical button
  // 4 now reads raw button 5, the A key, and logical button 2 reads raw button 8, the F key.
  gameConfig.buttonAssign = {1, 8, 3, 5};
  EXPECT_STREQ(logicalButtonKey(4), "A");
  EXPECT_STREQ(logicalButtonKey(2), "F");
  gameConfig.buttonAssign[3] = 0;  // unassigned
  EXPECT_STREQ(logicalButtonKey(4), "?");
  // This test has no fixture to clean up after it, so the changed assignment is undone here for
  // the tests that follow.
  resetProgramState();
}

// ---- options.txt -----------------------------------------------------------------

class Options : public ProgramTest {
 protected:
  // Returns the file as it stands, line ends included; searching for "muted=1\n" therefore also
  // proves that the value ends there.
  std::string optionsText() {
    const auto bytes = unit_support::readBytes(sysdata() / "options.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  void writeOptions(const std::string& text) {
    unit_support::writeBytes(sysdata() / "options.txt",
                             std::vector<uint8_t>(text.begin(), text.end()));
  }
};

TEST_F(Options, ReadsTheComfortsAndRefusesWhatIsOutOfRange) {
  struct Case {
    std::string text;
    Language language;
    int music, sound;
    bool muted;
    bool placed;
    int fullScreen;
  } cases[] = {
      {"", Language::kJapanese, 100, 100, false, false, -1},
      {"language=en\nmusic_volume=40\nsound_volume=0\nmuted=1\nwindow=10,-20,800,600\n"
       "fullscreen=1\n",
       Language::kEnglish, 40, 0, true, true, 1},
      {"language=fr\nmusic_volume=101\nsound_volume=-1\nmuted=2\nwindow=1,2,0,600\n"
       "fullscreen=yes\n",
       Language::kJapanese, 100, 100, false, false, -1},
      {"language=ja\nmusic_volume=7x\nwindow=1,2,3\nfullscreen=0\n", Language::kJapanese, 100, 100,
       false, false, 0},
  };
  // The options are not reset between the cases. The third file holds nothing but refused values
  // after the second set every option, so its defaults show that a reading does not keep the
  // values of the one before. A window needs four numbers and a width above zero, and -1 for full
  // screen means the file did not say.
  for (const Case& c : cases) {
    writeOptions(c.text);
    readOptionsFile();
    EXPECT_EQ(gameOptions.language, c.language) << c.text;
    EXPECT_EQ(gameOptions.musicVolume, c.music) << c.text;
    EXPECT_EQ(gameOptions.soundVolume, c.sound) << c.text;
    EXPECT_EQ(gameOptions.muted, c.muted) << c.text;
    EXPECT_EQ(gameOptions.window.known, c.placed) << c.text;
    EXPECT_EQ(gameOptions.window.fullScreen, c.fullScreen) << c.text;
  }
  // A negative position is accepted, unlike a width of zero.
  writeOptions("window=10,-20,800,600\n");
  readOptionsFile();
  EXPECT_EQ(gameOptions.window.x, 10);
  EXPECT_EQ(gameOptions.window.y, -20);
  EXPECT_EQ(gameOptions.window.width, 800);
  EXPECT_EQ(gameOptions.window.height, 600);
}

TEST_F(Options, TheGameKeepsItsOwnKeysAndEveryOtherLine) {
  writeOptions("name=ami\nboard=http://127.0.0.1:9/\nmusic_volume=30\nwindow=1,1,1,1\n");
  readOptionsFile();
  gameOptions.language = Language::kEnglish;
  gameOptions.muted = true;
  // The fields are known, x, y, width, height and full screen, and come out as
  // "window=30,40,960,720" and "fullscreen=0".
  gameOptions.window = WindowPlace{true, 30, 40, 960, 720, 0};
  ASSERT_TRUE(saveGameOwnedOptions(true, true, true));
  const std::string text = optionsText();
  for (const char* line :
       {"name=ami\n", "board=http://127.0.0.1:9/\n", "music_volume=30\n", "language=en\n",
        "muted=1\n", "window=30,40,960,720\n", "fullscreen=0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The old window line must be replaced; a second line beside it would leave two answers in the
  // file.
  EXPECT_EQ(text.find("window=1,1,1,1"), std::string::npos) << text;
  // Only what it is asked to keep.
  gameOptions.muted = false;
  // With all three flags off the save still succeeds but leaves the file's muted=1, although the
  // option in memory is now false.
  ASSERT_TRUE(saveGameOwnedOptions(false, false, false));
  EXPECT_NE(optionsText().find("muted=1\n"), std::string::npos);
  // And it reads back as it was kept.
  readOptionsFile();
  EXPECT_EQ(gameOptions.language, Language::kEnglish);
  EXPECT_EQ(gameOptions.window.width, 960);
}

// ---- the ranking's dates ------------------------------------------------------------

TEST_F(Options, DatesLiveInTheReplayIndexAndOldIndexLinesStillRead) {
  // An index written before dates were kept: four fields a line.
  const fs::path replays = sysdata() / "replays";
  ASSERT_TRUE(startUp());
  // Set after startUp, so that nothing done while starting can replace these entries.
  setRanking({{"a", 40},
              {"b", 30},
              {"c", 20},
              {"d", 10},
              {"e", 9},
              {"f", 8},
              {"g", 7},
              {"h", 6},
              {"i", 5},
              {"j", 1}});
  // The bytes spell two lines, "30 1 - 62" and "20 1 - 63 1700000000". The first field is the
  // score and the fourth the name in hexadecimal (62 is b, 63 is c), which ties the lines to the
  // second and third entries; the date is the added fifth field.
  unit_support::writeBytes(
      replays / "index.txt",
      std::vector<uint8_t>{'3', '0', ' ', '1', ' ', '-', ' ', '6', '2', '\n', '2',
                           '0', ' ', '1', ' ', '-', ' ', '6', '3', ' ', '1',  '7',
                           '0', '0', '0', '0', '0', '0', '0', '0', '\n'});
  readReplayIndex();
  EXPECT_EQ(rankDates[1], 0);           // b: an old line
  EXPECT_EQ(rankDates[2], 1700000000);  // c: dated
  // This place counts from 0, unlike the one placeForScore gives: 2 is the third entry, c.
  EXPECT_EQ(newestRankPlace(), 2);

  // A new play keeps its date and the others' through the rewrite.
  setPlayerName("k");
  // 35 falls between 40 and 30, so k takes index 1, b moves to 2, c to 3, and j drops out.
  enterScore(35);  // place 2
  const std::vector<uint8_t> replay{'N', 'R', 'K', 'P'};
  // The entry has to be in the table first, since the replay is kept for that entry and its date
  // lands at the same index.
  keepPlayReplay(replay, rankEntries[1]);
  // The new date comes from the clock, so the test can only ask that it is later than the fixed
  // one.
  EXPECT_GT(rankDates[1], 1700000000);
  EXPECT_EQ(rankDates[3], 1700000000);  // c moved down with its date
  EXPECT_EQ(newestRankPlace(), 1);
  const int64_t kept = rankDates[1];
  // Reading the index again shows that the dates were written to disk and not just held in memory.
  readReplayIndex();
  EXPECT_EQ(rankDates[1], kept);
  EXPECT_EQ(rankDates[3], 1700000000);
  EXPECT_EQ(newestRankPlace(), 1);
}

// ---- what is drawn ---------------------------------------------------------------

class Drawn : public Options {
 protected:
  // The base class sets up the folder before the program starts in it. The objects are cleared
  // last, so that a frame shows what a test puts there and not what starting up left behind.
  void SetUp() override {
    Options::SetUp();
    ASSERT_TRUE(startUp());
    clearAllObjects();
  }
  // Puts the game straight into the state after a play's end, without playing one. stepFrames is
  // the time since the end, which decides whether the banner, and with it the result, is showing
  // yet.
  void endedPlay(int32_t finalScore, int32_t stepFrames) {
    setScene(SceneCode::kGame);
    gameState().score = gameState().hitCount = finalScore;
    objectState().PlayerSlot.active = 1;
    objectState().PlayerSlot.phase.step = int32_t(PlayerStep::kEnded);
    objectState().PlayerSlot.phase.stepFrames = stepFrames;
  }
  // Counts drawn digit pictures, one call to a digit, so a score of 123 gives 3 and a score of 0
  // still gives 1.
  int digitsDrawn() {
    int n = 0;
    for (const hl::DrawCall& c : hl::drawCalls()) {
      for (int32_t d : digitImages) n += c.op == hl::DrawOp::Rotated && c.image == d ? 1 : 0;
    }
    return n;
  }
};

TEST_F(Drawn, TheResultShowsUnderTheTimeUpBannerOnly) {
  // player1, the name playing here, holds third place with 20. So 25 is third and a personal best,
  // 15 is fourth and no best, and 1 only equals the tenth place and is not ranked.
  setRanking({{"a", 40},
              {"b", 30},
              {"player1", 20},
              {"c", 10},
              {"d", 9},
              {"e", 8},
              {"f", 7},
              {"g", 6},
              {"h", 5},
              {"i", 1}});
  struct Case {
    int32_t score, frames;
    Language language;
    std::vector<std::string> shown, hidden;
    int digits;
  } cases[] = {
      {25, 50, Language::kJapanese, {}, {"３い", "じこベスト！"}, 0},  // before the banner
      {25, 150, Language::kJapanese, {"３い", "じこベスト！"}, {"ランクがい"}, 2},
      {25, 150, Language::kEnglish, {"3rd", "personal best!"}, {"３い"}, 2},
      {15, 150, Language::kJapanese, {"４い"}, {"じこベスト！"}, 2},
      {1, 399, Language::kJapanese, {"ランクがい"}, {"じこベスト！"}, 1},
      {0, 150, Language::kEnglish, {"not ranked"}, {"personal best!"}, 1},
      {123, 150, Language::kJapanese, {"１い", "じこベスト！"}, {}, 3},
  };
  for (const Case& c : cases) {
    // Set for each case, since the language of the case before would otherwise stay on.
    setLanguage(c.language);
    endedPlay(c.score, c.frames);
    renderFrame();
    for (const std::string& t : c.shown) EXPECT_TRUE(drawn(t)) << t << " at " << c.frames;
    for (const std::string& t : c.hidden) EXPECT_FALSE(drawn(t)) << t << " at " << c.frames;
    EXPECT_EQ(digitsDrawn(), c.digits) << c.score;
  }
  // A watched play shows its score and nothing of the ranking.
  watch.on = true;
  endedPlay(25, 150);
  renderFrame();
  EXPECT_EQ(digitsDrawn(), 2);
  // The last case left the language Japanese and 25 would be third, so this is the very text an
  // ordinary play would show.
  EXPECT_FALSE(drawn("３い"));
  // The watch state is global and would otherwise reach later tests.
  watch.on = false;
}

TEST_F(Drawn, ThePauseScreenSaysHowToGoOnWithThePauseKey) {
  setScene(SceneCode::kGame);
  gameState().paused = 1;
  renderFrame();
  EXPECT_TRUE(drawn("きゅうけい"));
  EXPECT_TRUE(drawn("V でつづける"));
  // Logical button 4 is the pause; on raw button 6 its key is S, so the hint must change from V to
  // S.
  gameConfig.buttonAssign[3] = 6;
  setLanguage(Language::kEnglish);
  renderFrame();
  EXPECT_TRUE(drawn("PAUSED"));
  EXPECT_TRUE(drawn("S to go on"));
  EXPECT_FALSE(drawn("きゅうけい"));
  gameState().paused = 0;
  renderFrame();
  EXPECT_FALSE(drawn("S to go on"));
}

TEST_F(Drawn, TheTitlesKeyBarNamesPauseHaloMuteAndTheLanguageKeyInBoth) {
  setScene(SceneCode::kTitle);
  setPhase(TitlePhase::kMenu);
  for (Language language : {Language::kJapanese, Language::kEnglish}) {
    setLanguage(language);
    renderFrame();
    char keys[160];
    // The two conversions take the pause key first and then the halo key; V and X are what the
    // default assignment gives.
    std::snprintf(keys, sizeof keys, uiText(UiText::kPlayKeys), "V", "X");
    EXPECT_TRUE(drawn(keys)) << keys;
    EXPECT_TRUE(drawn("L English / 日本語"));
    const hl::DrawCall* line = stringCall(keys);
    ASSERT_NE(line, nullptr) << ::testing::PrintToString(stringsDrawn());
    EXPECT_GE(line->x, 0);
    // The whole line has to fit the 640 pixel wide screen in either language, measured in the font
    // it is drawn with.
    EXPECT_LE(line->x + plat::textWidth(keys, smallFont), 640);
  }
  // Another phase of the same scene: the key bar belongs to the menu, not to the whole title.
  setPhase(TitlePhase::kMusic);
  renderFrame();
  EXPECT_FALSE(drawn("L English / 日本語"));
}

TEST_F(Drawn, TheRankingIsStyledWithDatesTheNewestStarAndItsKeys) {
  setRanking({{"a", 40},
              {"b", 30},
              {"c", 20},
              {"d", 10},
              {"e", 9},
              {"f", 8},
              {"g", 7},
              {"h", 6},
              {"i", 5},
              {"j", 1}});
  // setRanking leaves the dates alone, so they are cleared before two are set. The later one is at
  // index 4, which puts the star on the fifth row at y = 100 + 20 * 4 = 180.
  rankDates = {};
  rankDates[1] = 1700000000;
  rankDates[4] = 1800000000;
  openRanking();
  renderFrame();
  EXPECT_TRUE(drawn("↑↓ えらぶ　Z みる　→ ボード　X もどる"));
  const hl::DrawCall* star = stringCall("★");
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->y, 100 + 20 * 4);  // the newest
  EXPECT_EQ(star->colour, plat::makeColour(0xff, 0x7f, 0xb0));
  int dates = 0;
  // A date is known by its shape, ten bytes with a dash after the four digits of the year. Two
  // entries are dated, so two must be found: an undated one shows no date at all.
  for (const std::string& s : stringsDrawn()) dates += s.size() == 10 && s[4] == '-' ? 1 : 0;
  EXPECT_EQ(dates, 2);
  // The backdrop comes first, under everything.
  ASSERT_FALSE(hl::drawCalls().empty());
  EXPECT_EQ(hl::drawCalls()[0].op, hl::DrawOp::FilledBox);
  // The design's texts are all still there.
  EXPECT_TRUE(drawn("これまでの成績です。"));
  EXPECT_TRUE(drawn("ボタン(2)で戻ります"));
}

TEST_F(Drawn, EnglishWordsTakeThePlaceOfThePicturesJapanese) {
  setScene(SceneCode::kTitle);
  setPhase(TitlePhase::kLoad);
  // The menu's pictures are loaded in this phase, so one frame must run in it before the test
  // jumps ahead to the menu.
  ASSERT_TRUE(frame());  // loads the title's sheet
  setPhase(TitlePhase::kShowMenu);
  setLanguage(Language::kEnglish);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());
  for (const char* word : {"START", "RANKING", "QUIT"}) EXPECT_TRUE(drawn(word)) << word;
  // The picture itself must be gone; English words drawn over it would not be enough.
  EXPECT_FALSE(imageDrawn(menuEntryImages[0])) << "the Japanese entry's picture";
  setLanguage(Language::kJapanese);
  // Switching back works on the next frame without loading the sheet again.
  ASSERT_TRUE(frame());
  EXPECT_FALSE(drawn("START"));
  EXPECT_TRUE(imageDrawn(menuEntryImages[0]));
}

TEST_F(Drawn, TheFrameRateReadingIsNeverCutOff) {
  for (double fps : {59.5, 60.0, 555.56, 1875.0, 30000.0}) {
    // The reading is set by hand and drawn with renderFrame alone, so no real timing decides its
    // length.
    measuredFps = fps;
    renderFrame();
    char text[32];
    std::snprintf(text, sizeof text, "FPS = %.2f", fps);
    const hl::DrawCall* c = stringCall(text);
    ASSERT_NE(c, nullptr) << text;
    // A longer number must move the text to the left: its right edge has to stay within 640
    // however many digits there are.
    EXPECT_LE(c->x + plat::textWidth(text, uiFont), 640) << text;
    if (fps < 100) {
      EXPECT_EQ(c->x, 550) << "the design's place while it fits";
    }
  }
}

// ---- the keys ------------------------------------------------------------------

TEST_F(Drawn, MMutesAndUnmutesWithAMarkAndOptionsVolumesApply) {
  writeOptions("music_volume=40\nsound_volume=70\n");
  // The fixture has already started the program with other options. The volumes are applied while
  // starting, so the state is reset, the folder named again and the program started a second time
  // to pick up the new file.
  resetProgramState();
  hl::reset();
  setSysdataFolder(sysdata().c_str());
  ASSERT_TRUE(startUp());
  EXPECT_EQ(hl::musicVolume(), 40);
  EXPECT_EQ(hl::effectsVolume(), 70);
  // Counts filled boxes in the top right corner, where the mute mark is drawn; the mark's exact
  // shape does not matter.
  const auto markBoxes = [] {
    int n = 0;
    for (const hl::DrawCall& c : hl::drawCalls()) {
      n += c.op == hl::DrawOp::FilledBox && c.x >= 600 && c.y < 40 ? 1 : 0;
    }
    return n;
  };
  ASSERT_TRUE(frame());
  EXPECT_EQ(markBoxes(), 0);
  // 0x32 is the scan code of M.
  hl::setKey(0x32, true);
  ASSERT_TRUE(frame());
  ASSERT_TRUE(frame());  // held: once only
  // The key was down for two frames. Acting on both would have switched the mute on and off again,
  // so true here proves that a held key counts once.
  EXPECT_TRUE(gameOptions.muted);
  EXPECT_EQ(hl::musicVolume(), 0);
  EXPECT_EQ(hl::effectsVolume(), 0);
  EXPECT_GT(markBoxes(), 0);
  hl::setKey(0x32, false);
  // The release needs a frame of its own to be noticed; without it the next press would look like
  // the same one still held.
  ASSERT_TRUE(frame());
  hl::setKey(0x32, true);
  ASSERT_TRUE(frame());
  EXPECT_FALSE(gameOptions.muted);
  // Muting silences the output without losing the chosen volume, so 40 comes back.
  EXPECT_EQ(hl::musicVolume(), 40);
  EXPECT_EQ(markBoxes(), 0);
  hl::setKey(0x32, false);
  ASSERT_TRUE(frame());
  hl::setKey(0x32, true);
  ASSERT_TRUE(frame());  // muted again, and kept at the end
  saveComforts();
  EXPECT_NE(optionsText().find("muted=1\n"), std::string::npos);
}

TEST_F(Drawn, LSwitchesTheLanguageOnTheTitlesMenuOnlyAndKeepsIt) {
  setScene(SceneCode::kRanking);
  setPhase(0);
  // 0x26 is the scan code of L. It is pressed in the ranking first, where it must do nothing.
  hl::setKey(0x26, true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(currentLanguage(), Language::kJapanese);
  hl::setKey(0x26, false);
  ASSERT_TRUE(frame());
  setScene(SceneCode::kTitle);
  setPhase(TitlePhase::kMenu);
  sceneState().SceneFrames = 1;  // as if a scene step had come here: the phase stays
  hl::setKey(0x26, true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(currentLanguage(), Language::kEnglish);
  // The choice is in the file right after the key press, with no call to saveComforts.
  EXPECT_NE(optionsText().find("language=en\n"), std::string::npos);
  hl::setKey(0x26, false);
  ASSERT_TRUE(frame());
  hl::setKey(0x26, true);
  ASSERT_TRUE(frame());
  EXPECT_EQ(currentLanguage(), Language::kJapanese);
  EXPECT_NE(optionsText().find("language=ja\n"), std::string::npos);
}

// ---- the window -----------------------------------------------------------------

TEST_F(Options, TheWindowOpensWhereItWasAndTheSettingsFileDecidesTheFirstStart) {
  struct Case {
    const char* what;
    std::string options;
    // -1 when the command line says nothing, 1 when it asks for a window. It goes before the
    // fullscreen line of options.txt, which in turn goes before the settings file: in the last
    // case both files ask for full screen and a window still opens.
    int8_t commandLine;
    uint8_t settingsWindowed;
    bool placed, windowed;
  } cases[] = {
      {"first start: the settings file", "", -1, 0, false, false},
      {"first start, windowed", "", -1, 1, false, true},
      {"remembered full screen", "window=5,6,800,600\nfullscreen=1\n", -1, 1, true, false},
      {"remembered window", "window=5,6,800,600\nfullscreen=0\n", -1, 0, true, true},
      {"the command line over both", "window=5,6,800,600\nfullscreen=1\n", 1, 0, true, true},
  };
  for (const Case& c : cases) {
    resetProgramState();
    hl::reset();
    setSysdataFolder(sysdata().c_str());
    // Both files must be in place before startUp, which reads them to decide how to open the
    // window.
    writeOptions(c.options);
    GameConfig config;
    config.windowed = c.settingsWindowed;
    const auto bytes = serializeConfig(config);
    unit_support::writeBytes(sysdata() / "config.hsd",
                             std::vector<uint8_t>(bytes.begin(), bytes.end()));
    windowedThisRun = c.commandLine;
    ASSERT_TRUE(startUp()) << c.what;
    const plat::DisplaySettings d = hl::displaySettings();
    EXPECT_EQ(d.placed, c.placed) << c.what;
    EXPECT_EQ(d.windowed, c.windowed) << c.what;
    // Without a remembered place there is no position to compare.
    if (c.placed) {
      EXPECT_EQ(d.x, 5);
      EXPECT_EQ(d.width, 800);
    }
    // Cleared after each case, so that the command line's wish does not reach the next start.
    windowedThisRun = -1;
  }
  // At the end the window's place is kept.
  resetProgramState();
  hl::reset();
  setSysdataFolder(sysdata().c_str());
  // No window line this time, so the lines found below must come from saving. The settings file of
  // the last case is still there and asks for full screen, hence fullscreen=1.
  writeOptions("name=ami\n");
  ASSERT_TRUE(startUp());
  saveComforts();
  EXPECT_NE(optionsText().find("window=0,0,640,480\n"), std::string::npos) << optionsText();
  EXPECT_NE(optionsText().find("fullscreen=1\n"), std::string::npos)
      << "the settings file of the last start said full screen: " << optionsText();
  EXPECT_NE(optionsText().find("name=ami\n"), std::string::npos);
}

}  // namespace
