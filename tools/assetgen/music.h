// The title and game music, and their lengths.
#pragma once
#include <cstddef>
#include <filesystem>

#include "tools/assetgen/audio_synth.h"

namespace assetgen {
// opn.mp3, bgm.mp3
bool writeMusic(const std::filesystem::path& mirtDir);

// The play's tune loops back to 14.5 s = 8 bars at 1.8125 s a bar.
inline constexpr std::size_t kGameLoopStartFrame = 639450;
inline constexpr std::size_t kGameLoopBars = 32;
inline constexpr std::size_t kGameFrames = kGameLoopStartFrame * (8 + kGameLoopBars) / 8;

// The PCM that goes into the MP3s (the tests decode and compare).
audio::Stereo synthesizeTitleMusic();
audio::Stereo synthesizeGameMusic();
}  // namespace assetgen
