// 16-bit PCM RIFF/WAVE writing for the sound effects.
#pragma once
#include <filesystem>

#include "tools/assetgen/audio_synth.h"

namespace assetgen::audio {

// Writes a 44.1 kHz 16-bit stereo WAV. Samples are rounded, not dithered,
// so silence stays exactly zero at the ends.
bool writeWav16(const std::filesystem::path& path, const Stereo& sound);

}  // namespace assetgen::audio
