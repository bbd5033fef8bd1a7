#include "tools/assetgen/music.h"
namespace assetgen {
bool writeMusic(const std::filesystem::path&) { return true; }  // filled in by the music work
}
