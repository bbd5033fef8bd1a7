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
#include "game/assets.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "scenes/scene_state.h"
#include "unit_fixture.h"

namespace {

namespace fs = std::filesystem;
namespace hl = plat::headless;
using unit_support::ProgramTest;
using unit_support::TempDir;
using unit_support::WorkingDir;

struct Cut {
  std::string name;
  int32_t handle;
  int left, top, width, height;
};

void expectCuts(const std::vector<Cut>& cuts, int32_t sheet) {
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    const hl::ImageInfo info = hl::imageInfo(c.handle);
    ASSERT_TRUE(info.valid);
    EXPECT_EQ(info.sheet, sheet);
    EXPECT_EQ(info.left, c.left);
    EXPECT_EQ(info.top, c.top);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

bool isSheet(int32_t handle) {
  const hl::ImageInfo info = hl::imageInfo(handle);
  return info.valid && info.sheet == handle;
}

class Assets : public ProgramTest {
 protected:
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
      {"player upright", playerUprightImage, 0, 64, 48, 48},
      {"player banking", playerBankingImage, 48, 64, 48, 48},
      {"bullet", bulletImage, 240, 16, 32, 32},
      {"score caption", hudCaptionImages[0], 320, 320, 112, 32},
      {"time caption", hudCaptionImages[1], 320, 352, 112, 32},
      {"halo", haloImage, 448, 112, 32, 32},
      {"time-up banner", timeUpBannerImage, 0, 352, 160, 32},
  };
  for (int v = 0; v < 10; ++v) {
    cuts.push_back(
        {"digit " + std::to_string(v), digitImages[size_t(v)], 160 + 16 * v, 320, 16, 32});
    cuts.push_back({"sparkle " + std::to_string(v), sparkleImages[size_t(v)], 48 * v, 384, 48, 48});
  }
  expectCuts(cuts, spriteSheet);

  // The scene pictures are cut later, by the scenes.
  for (int32_t later : {logoImage, titleImage, menuCursorImage, footerImage, backgroundImageA,
                        backgroundImageB, startBannerImage, bgmSound}) {
    EXPECT_EQ(later, plat::kInvalidHandle);
  }
}

TEST_F(Assets, SceneSheetSwapsInvalidateWhatWasCutBefore) {
  loadImages();
  const int32_t startSheet = sceneSheet;
  cutLogoImage();
  expectCuts({{"logo", logoImage, 0, 336, 288, 80}}, startSheet);

  loadTitleSheet();
  EXPECT_TRUE(isSheet(sceneSheet));
  EXPECT_FALSE(hl::imageInfo(startSheet).valid) << "the start-up copy is deleted";
  EXPECT_FALSE(hl::imageInfo(logoImage).valid) << "the logo goes with its sheet";
  const std::vector<Cut> title = {
      {"title picture", titleImage, 0, 192, 400, 128},
      {"menu cursor", menuCursorImage, 240, 0, 64, 32},
      {"menu entry 1", menuEntryImages[0], 0, 32, 240, 32},
      {"menu entry 2", menuEntryImages[1], 0, 64, 240, 32},
      {"menu entry 3", menuEntryImages[2], 0, 128, 240, 32},
      {"footer", footerImage, 0, 160, 448, 32},
  };
  expectCuts(title, sceneSheet);

  const int32_t titleSheet = sceneSheet;
  loadGameSheet();
  EXPECT_TRUE(isSheet(sceneSheet));
  EXPECT_FALSE(hl::imageInfo(titleSheet).valid);
  for (const Cut& c : title) EXPECT_FALSE(hl::imageInfo(c.handle).valid) << c.name;
  expectCuts({{"slow strip", backgroundImageA, 0, 0, 180, 200},
              {"fast strip", backgroundImageB, 180, 0, 180, 200},
              {"start banner", startBannerImage, 0, 208, 160, 32}},
             sceneSheet);

  // The sprite sheet and the frame stay for the whole run.
  EXPECT_TRUE(isSheet(spriteSheet));
  EXPECT_TRUE(isSheet(frameImage));
  EXPECT_TRUE(hl::imageInfo(bulletImage).valid);
}

TEST_F(Assets, MusicIsReleasedBeforeTheNextIsLoaded) {
  loadSounds();
  const std::array<int32_t, 4> cues{moveSound, confirmSound, startSound, hitSound};
  for (size_t i = 0; i < cues.size(); ++i) {
    EXPECT_TRUE(hl::soundValid(cues[i])) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(cues[i], cues[j]);
  }

  loadTitleMusic();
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
  bool frame, sprites, startScene, titleSheet, gameSheet;
  bool move, confirm, start, hit, titleMusic, gameMusic;
  bool operator==(const Loaded&) const = default;
};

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
      {"skn.png", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"dot.png", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"pec0.png", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"pec1.png", {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"mt.wav", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"eb1.wav", {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"se1.wav", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"se2.wav", {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"opn.mp3", {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"bgm.mp3", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  const fs::path data = fs::absolute("mirt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    TempDir dir;
    fs::create_directories(dir.path() / "mirt");
    fs::copy_file(data / c.file, dir.path() / "mirt" / c.file);
    WorkingDir there(dir.path());
    EXPECT_TRUE(loadEverything() == c.expected);
  }
}

TEST_F(Assets, WithoutAnyFileEveryHandleIsInvalidAndNothingIsCut) {
  TempDir empty;
  WorkingDir there(empty.path());
  const Loaded none{};
  EXPECT_TRUE(loadEverything() == none);
  for (int32_t cut : {playerUprightImage, bulletImage, digitImages[0], sparkleImages[9], haloImage,
                      startBannerImage, backgroundImageA}) {
    EXPECT_FALSE(hl::imageInfo(cut).valid);
  }
}

// Runs the program from start-up into a play, tapping button 1 every tenth
// frame (skips the logo, then takes the title's first entry). Returns the
// number of pictures drawn in the last frame; -1 if the play never began.
int picturesDrawnInAPlay() {
  if (!startUp()) return -1;
  for (int frame = 0; frame < 400; ++frame) {
    hl::setKey(plat::kScanZ, frame % 10 == 0);
    if (!runFrame()) return -1;
  }
  if (SceneId != SceneCode::kGame) return -1;
  int pictures = 0;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    if (c.op == hl::DrawOp::Image || c.op == hl::DrawOp::Rotated || c.op == hl::DrawOp::Stretched) {
      ++pictures;
    }
  }
  return pictures;
}

TEST_F(Assets, MissingFilesLeaveTheGameRunningUnseenAndUnheard) {
  const int withFiles = picturesDrawnInAPlay();
  EXPECT_GT(withFiles, 0) << "with the data folder the play shows pictures";

  SetUp();
  TempDir empty;
  WorkingDir there(empty.path());
  EXPECT_EQ(picturesDrawnInAPlay(), 0);
  EXPECT_TRUE(hl::soundPlays().empty()) << "no sound can start";
  bool fpsShown = false;
  for (const hl::DrawCall& c : hl::drawCalls()) {
    fpsShown |= c.op == hl::DrawOp::String && std::string(c.text.data()).starts_with("FPS = ");
  }
  EXPECT_TRUE(fpsShown) << "the font does not come from mirt/";
}

}  // namespace
