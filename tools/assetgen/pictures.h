// Writes the game's four picture sheets.
#pragma once
#include <filesystem>
namespace assetgen {
// skn.png, dot.png, pec0.png, pec1.png
bool writePictures(const std::filesystem::path& mirtDir);
}  // namespace assetgen
