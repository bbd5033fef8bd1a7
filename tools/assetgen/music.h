#pragma once
#include <filesystem>
namespace assetgen {
// opn.mp3, bgm.mp3
bool writeMusic(const std::filesystem::path& mirtDir);
}
