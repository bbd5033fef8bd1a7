// The game's pictures: four sheets, drawn from code at build time.
#include "tools/assetgen/pictures.h"

#include <cstdio>

#include "tools/assetgen/sheets.h"

namespace assetgen {

bool writePictures(const std::filesystem::path& mirtDir) {
  if (!minchoAvailable()) return false;
  struct Sheet {
    const char* file;
    Canvas (*make)();
  };
  const Sheet sheets[] = {
      {"skn.png", makeScreenFrame}, {"dot.png", makeSpriteSheet}, {"pec0.png", makeTitleSheet}, {"pec1.png", makeBackdropSheet}};
  bool ok = true;
  for (const Sheet& s : sheets) {
    if (!s.make().writePng(mirtDir / s.file)) {
      std::fprintf(stderr, "assetgen: could not write %s\n", s.file);
      ok = false;
    }
  }
  return ok;
}

}  // namespace assetgen
