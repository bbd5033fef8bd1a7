// MP3 encoding of the tunes through libmp3lame.
#pragma once
#include <filesystem>

#include "tools/assetgen/audio_synth.h"

namespace assetgen::audio {

// Encodes 44.1 kHz stereo at a constant bit rate and writes LAME's info
// frame over the first frame, so decoders that honour it (mpg123, and so
// SDL2_mixer) trim the encoder delay and padding and give back exactly
// sound.frames() samples: the bgm's loop point stays on the sample.
bool writeMp3(const std::filesystem::path& path, const Stereo& sound, int kbps);

}  // namespace assetgen::audio
