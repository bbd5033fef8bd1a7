// The asset catalogue: which file each handle comes from, the rectangle of
// every sub-image, the sheet swaps of the scenes, and a game that runs on
// when files are missing. The build folder (the tests' working directory)
// holds the generated mirt/ folder; tests that need fewer files copy some of
// them into a folder of their own and work from there.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "game/asset_layout.h"
#include "game/assets.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace hl = plat::headless;
using unit_support::ProgramTest;
using unit_support::Scratch;
using unit_support::WorkingDir;

// One expected sub-image. The handle is copied when the entry is built, so a table made before a
// sheet swap still holds the old handles after the globals have moved on; the swap test relies on
// that.
struct Cut {
  std::string name;
  int32_t handle;
  SpriteRect rect;
};

// Checks that each cut belongs to the given sheet and covers exactly its rectangle. The ASSERT
// leaves only this helper: after one invalid handle the remaining cuts go unchecked, but the
// calling test carries on.
void expectCuts(const std::vector<Cut>& cuts, int32_t sheet) {
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    const hl::ImageInfo info = hl::imageInfo(c.handle);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.sheet, sheet);
    EXPECT_EQ(info.left, c.rect.left);
    EXPECT_EQ(info.top, c.rect.top);
    EXPECT_EQ(info.width, c.rect.width);
    EXPECT_EQ(info.height, c.rect.height);
  }
}

// A loaded sheet reports itself as its own sheet, while a cut reports the sheet it was taken from.
// A valid handle to a cut therefore still gives false here.
bool isSheet(int32_t handle) {
  const hl::ImageInfo info = hl::imageInfo(handle);
  return info.valid && info.sheet == handle;
}

class Assets : public ProgramTest {
 protected:
  // The path is relative, so this must run while the working directory is the build folder. Tests
  // that call SetUp again do so before they change folder.
  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(fs::exists("mirt/dot.png")) << "run the tests from the build folder";
  }
};

TEST_F(Assets, StartUpLoadsThreeSheetsAndCutsEverySprite) {
  loadImages();
  EXPECT_TRUE(isSheet(frameImage));
  EXPECT_TRUE(isSheet(spriteSheet));
  EXPECT_TRUE(isSheet(sceneSheet));
  EXPECT_NE(frameImage, spriteSheet);
  EXPECT_NE(spriteSheet, sceneSheet);

  std::vector<Cut> cuts = {
      {"player upright", playerUprightImage, sprites::kPlayerUpright},
      {"player banking", playerBankingImage, sprites::kPlayerBanking},
      {"bullet", bulletImage, sprites::kBullet},
      {"score caption", hudCaptionImages[0], sprites::kScoreCaption},
      {"time caption", hudCaptionImages[1], sprites::kTimeCaption},
      {"halo", haloImage, sprites::kHalo},
      {"time-up banner", timeUpBannerImage, sprites::kTimeUpBanner},
  };
  // Ten digits and ten sparkles join the seven entries above, which makes 27 cuts, all expected on
  // the one sprite sheet.
  for (int v = 0; v < 10; ++v) {
    cuts.push_back({"digit " + std::to_string(v), digitImages[size_t(v)], sprites::digit(v)});
    cuts.push_back({"sparkle " + std::to_string(v), sparkleImages[size_t(v)], sprites::sparkle(v)});
  }
  expectCuts(cuts, spriteSheet);

  // The scene pictures are cut later, by the scenes.
  for (int32_t later : {logoImage, titleImage, menuCursorImage, footerImage, slowStripImage,
                        fastStripImage, startBannerImage, bgmSound}) {
    EXPECT_EQ(later, plat::kInvalidHandle);
  }
}

TEST_F(Assets, SceneSheetSwapsInvalidateWhatWasCutBefore) {
  loadImages();
  // Kept because loadTitleSheet puts a new handle in sceneSheet, and the old one is needed below
  // to see that it was deleted.
  const int32_t startSheet = sceneSheet;
  cutLogoImage();
  expectCuts({{"logo", logoImage, sprites::kLogo}}, startSheet);

  loadTitleSheet();
  EXPECT_TRUE(isSheet(sceneSheet));
  EXPECT_FALSE(hl::imageInfo(startSheet).valid) << "the start-up copy is deleted";
  EXPECT_FALSE(hl::imageInfo(logoImage).valid) << "the logo goes with its sheet";
  const std::vector<Cut> title = {
      {"title picture", titleImage, sprites::kTitle},
      {"menu cursor", menuCursorImage, sprites::kMenuCursor},
      {"menu entry 1", menuEntryImages[0], sprites::kMenuEntries[0]},
      {"menu entry 2", menuEntryImages[1], sprites::kMenuEntries[1]},
      {"menu entry 3", menuEntryImages[2], sprites::kMenuEntries[2]},
      {"footer", footerImage, sprites::kFooter},
  };
  expectCuts(title, sceneSheet);

  const int32_t titleSheet = sceneSheet;
  loadGameSheet();
  EXPECT_TRUE(isSheet(sceneSheet));
  EXPECT_FALSE(hl::imageInfo(titleSheet).valid);
  // These are the handle values stored while the title sheet was loaded, so the loop asks about
  // the old cuts whatever the globals hold by now.
  for (const Cut& c : title) EXPECT_FALSE(hl::imageInfo(c.handle).valid) << c.name;
  expectCuts({{"slow strip", slowStripImage, sprites::kSlowStrip},
              {"fast strip", fastStripImage, sprites::kFastStrip},
              {"start banner", startBannerImage, sprites::kStartBanner}},
             sceneSheet);

  // The sprite sheet and the frame stay for the whole run.
  EXPECT_TRUE(isSheet(spriteSheet));
  EXPECT_TRUE(isSheet(frameImage));
  EXPECT_TRUE(hl::imageInfo(bulletImage).valid);
}

// The pause menu shows the title's cursor over a play, whose sheet has
// replaced the title's: the cursor comes from a copy of its own, loaded once.
TEST_F(Assets, ThePauseCursorOutlivesTheSceneSheets) {
  loadImages();
  EXPECT_EQ(pauseCursorImage, plat::kInvalidHandle) << "not before the first pause";
  // The same order as a pause in a play: the game sheet is already in sceneSheet when the cursor
  // is first loaded.
  loadTitleSheet();
  loadGameSheet();
  loadPauseCursor();
  const hl::ImageInfo first = hl::imageInfo(pauseCursorImage);
  ASSERT_TRUE(first.valid);
  EXPECT_NE(first.sheet, sceneSheet);
  // The expected sheet is the one the cursor itself reports, so what this adds is the rectangle;
  // the line before has shown that the sheet is not the scene's.
  expectCuts({{"pause cursor", pauseCursorImage, sprites::kMenuCursor}}, first.sheet);
  const int32_t once = pauseCursorImage;
  loadPauseCursor();
  EXPECT_EQ(pauseCursorImage, once) << "loaded once";
  // Both scene sheets are swapped once more after the load. A cursor cut from either of them would
  // be invalid by the end.
  loadTitleSheet();
  loadGameSheet();
  EXPECT_TRUE(hl::imageInfo(pauseCursorImage).valid);
}

TEST_F(Assets, MusicIsReleasedBeforeTheNextIsLoaded) {
  loadSounds();
  const std::array<int32_t, 4> cues{moveSound, confirmSound, startSound, hitSound};
  for (size_t i = 0; i < cues.size(); ++i) {
    EXPECT_TRUE(hl::soundValid(cues[i])) << i;
    // Each cue is compared with those before it, six pairs in all, so two cues sharing one handle
    // would show.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(cues[i], cues[j]);
  }

  loadTitleMusic();
  // bgmSound is the single slot for both pieces of music and the next load overwrites it, so the
  // old handle is kept to ask about afterwards.
  const int32_t title = bgmSound;
  ASSERT_TRUE(hl::soundValid(title));
  plat::playSound(title, plat::kPlayOnce);
  loadGameMusic();
  EXPECT_FALSE(hl::soundValid(title)) << "the title music must not stay loaded";
  ASSERT_TRUE(hl::soundValid(bgmSound));

  const int32_t game = bgmSound;
  plat::playSound(game, plat::kPlayLoop);
  releaseMusic();
  EXPECT_FALSE(hl::soundPlaying(game));
  EXPECT_FALSE(hl::soundValid(game));
  EXPECT_EQ(bgmSound, plat::kInvalidHandle);
  releaseMusic();  // nothing loaded: nothing to do
  EXPECT_EQ(bgmSound, plat::kInvalidHandle);
  for (int32_t cue : cues) EXPECT_TRUE(hl::soundValid(cue)) << "cue sounds stay loaded";
}

// What each load produced, after running every load of the catalogue once.
struct Loaded {
  // The rows of the case table below fill these fields by position, so a field added or moved here
  // must be added or moved in every row.
  bool frame, sprites, startScene, titleSheet, gameSheet;
  bool move, confirm, start, hit, titleMusic, gameMusic;
  bool operator==(const Loaded&) const = default;
};

// The scene sheets share sceneSheet and the two pieces of music share bgmSound. Each result has to
// be read straight after its own load, before the next load replaces the handle.
Loaded loadEverything() {
  Loaded l{};
  loadImages();
  l.frame = isSheet(frameImage);
  l.sprites = isSheet(spriteSheet);
  l.startScene = isSheet(sceneSheet);
  loadSounds();
  l.move = hl::soundValid(moveSound);
  l.confirm = hl::soundValid(confirmSound);
  l.start = hl::soundValid(startSound);
  l.hit = hl::soundValid(hitSound);
  loadTitleSheet();
  l.titleSheet = isSheet(sceneSheet);
  loadTitleMusic();
  l.titleMusic = hl::soundValid(bgmSound);
  loadGameSheet();
  l.gameSheet = isSheet(sceneSheet);
  loadGameMusic();
  l.gameMusic = hl::soundValid(bgmSound);
  return l;
}

TEST_F(Assets, EachHandleComesFromItsOwnFile) {
  struct Case {
    const char* file;
    Loaded expected;
  };
  // frame, sprites, startScene, titleSheet, gameSheet, move, confirm, start, hit, title, game
  const Case cases[] = {
      {data_files::kScreenFrame, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {data_files::kSpriteSheet, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {data_files::kTitleSheet, {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {data_files::kGameSheet, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {data_files::kMoveSound, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {data_files::kConfirmSound, {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {data_files::kStartSound, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {data_files::kHitSound, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {data_files::kTitleMusic, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {data_files::kGameMusic, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  // Taken as an absolute path before any change of folder, since it is the source of every copy
  // below.
  const fs::path build = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case starts from a fresh set-up, run while still in the build folder because it looks
    // for mirt/dot.png there.
    SetUp();
    Scratch dir;
    // copy_file does not create folders, so the file's parent has to exist first.
    fs::create_directories((dir.path() / c.file).parent_path());
    fs::copy_file(build / c.file, dir.path() / c.file);
    // Declared after dir and so destroyed before it: the test is out of the scratch folder when
    // that goes, and back in the build folder for the next case's SetUp.
    WorkingDir there(dir.path());
    EXPECT_TRUE(loadEverything() == c.expected);
  }
}

TEST_F(Assets, WithoutAnyFileEveryHandleIsInvalidAndNothingIsCut) {
  Scratch empty;
  WorkingDir there(empty.path());
  const Loaded none{};
  EXPECT_TRUE(loadEverything() == none);
  for (int32_t cut : {playerUprightImage, bulletImage, digitImages[0], sparkleImages[9], haloImage,
                      startBannerImage, slowStripImage}) {
    EXPECT_FALSE(hl::imageInfo(cut).valid);
  }
}

// Runs the program from start-up into a play, tapping button 1 every tenth
// frame (skips the logo, then takes the title's first entry). Returns the
// number of pictures drawn in the last frame; -1 if the play never began.
int picturesDrawnInAPlay() {
  if (!startUp()) return -1;
  for (int frame = 0; frame < 400; ++frame) {
    // The key is down for one frame in ten and up for nine, so frames 0, 10, 20 and so on each
    // give a new press, 40 in the 400 frames.
    hl::setKey(plat::kScanZ, frame % 10 == 0);
    if (!runFrame()) return -1;
  }
  if (sceneState().SceneId != SceneCode::kGame) return -1;
  int pictures = 0;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    // Only pictures count. Text is drawn with other operations, so the FPS line does not raise the
    // number.
    if (c.op == hl::DrawOp::Image || c.op == hl::DrawOp::Rotated || c.op == hl::DrawOp::Stretched) {
      ++pictures;
    }
  }
  return pictures;
}

TEST_F(Assets, MissingFilesLeaveTheGameRunningUnseenAndUnheard) {
  // The run with files comes first as the baseline: it shows that the zero expected below comes
  // from the missing files and not from a play that draws no pictures anyway.
  const int withFiles = picturesDrawnInAPlay();
  EXPECT_GT(withFiles, 0) << "with the data folder the play shows pictures";

  SetUp();
  Scratch empty;
  WorkingDir there(empty.path());
  // Zero also proves that the play was reached, because a failed start-up or a play that never
  // began returns -1.
  EXPECT_EQ(picturesDrawnInAPlay(), 0);
  EXPECT_TRUE(hl::soundPlays().empty()) << "no sound can start";
  bool fpsShown = false;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    // The flag gathers over all the draw calls of the last frame, so one matching string anywhere
    // among them is enough. Only the start is compared, as the number after it varies.
    fpsShown |= c.op == hl::DrawOp::String && std::string(c.text.data()).starts_with("FPS = ");
  }
  EXPECT_TRUE(fpsShown) << "the font does not come from mirt/";
}

}  // namespace
