// The game's pictures: four sheets, drawn from code at build time.
#include "tools/assetgen/pictures.h"

#include <cstdio>

#include "game/asset_layout.h"
#include "tools/assetgen/sheets.h"

namespace assetgen {

bool writePictures(const std::filesystem::path& mirtDir) {
  // Checked before any drawing, so a failure here leaves the existing pictures untouched.
  if (!minchoAvailable()) return false;
  struct Sheet {
    const char* file;
    Canvas (*make)();
  };
  const Sheet sheets[] = {{data_files::kScreenFrame, makeScreenFrame},
                          {data_files::kSpriteSheet, makeSpriteSheet},
                          {data_files::kTitleSheet, makeTitleSheet},
                          {data_files::kGameSheet, makeBackdropSheet}};
  bool ok = true;
  // A failed write does not stop the loop: the other sheets are still tried and each failure is
  // reported. Each canvas is a temporary, freed before the next one is drawn.
  for (const Sheet& s : sheets) {
    if (!s.make().writePng(mirtDir / data_files::baseName(s.file))) {
      std::fprintf(stderr, "assetgen: could not write %s\n", s.file);
      ok = false;
    }
  }
  return ok;
}

}  // namespace assetgen
