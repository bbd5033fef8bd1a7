#include "tools/assetgen/pictures.h"
namespace assetgen {
bool writePictures(const std::filesystem::path&) { return true; }  // filled in by the pictures work
}
