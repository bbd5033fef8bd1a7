// assetgen: writes the game's data folder (pictures, sound effects, music)
// from source. Usage: assetgen OUTPUT_DIR   (OUTPUT_DIR/mirt/... is written)
//                    assetgen --icons DIR (DIR/NxN/apps/neroka.png, the desktop icon)
// The same source always produces the same bytes.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/assetgen/icon.h"
#include "tools/assetgen/music.h"
#include "tools/assetgen/pictures.h"
#include "tools/assetgen/sound_effects.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("assetgen %s\n", NEROKA_VERSION);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--icons") return assetgen::writeIcons(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: assetgen OUTPUT_DIR | assetgen --icons DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "mirt";
  std::filesystem::create_directories(dir);
  bool ok = assetgen::writePictures(dir);
  ok = assetgen::writeSoundEffects(dir) && ok;
  ok = assetgen::writeMusic(dir) && ok;
  return ok ? 0 : 1;
}
