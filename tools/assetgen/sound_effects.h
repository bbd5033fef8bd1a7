// Writes the four sound effects.
#pragma once
#include <filesystem>
namespace assetgen {
// mt.wav, eb1.wav, se1.wav, se2.wav
bool writeSoundEffects(const std::filesystem::path& mirtDir);
}  // namespace assetgen
