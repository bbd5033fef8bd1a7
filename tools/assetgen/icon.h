// The game's desktop icon in the hicolor theme's sizes.
#pragma once

#include <array>
#include <filesystem>

#include "tools/assetgen/canvas.h"

namespace assetgen {

inline constexpr std::array<int, 7> kIconSizes{16, 24, 32, 48, 64, 128, 256};

Canvas makeIcon(int size);
// Writes DIR/NxN/apps/neroka.png for every size.
bool writeIcons(const std::filesystem::path& dir);

}  // namespace assetgen
