#include "tools/assetgen/sound_effects.h"
namespace assetgen {
bool writeSoundEffects(const std::filesystem::path&) { return true; }  // filled in by the sound work
}
