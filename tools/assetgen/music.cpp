// Writes the title and game music.
#include "tools/assetgen/music.h"

#include <thread>

#include "game/asset_layout.h"
#include "tools/assetgen/audio_mp3.h"

namespace assetgen {

bool writeMusic(const std::filesystem::path& mirtDir) {
  // Two tunes, two cores: render and encode them side by side.
  bool titleOk = false;
  std::thread title([&] {
    titleOk = audio::writeMp3(mirtDir / data_files::baseName(data_files::kTitleMusic),
                              synthesizeTitleMusic(), 160);
  });
  const bool gameOk = audio::writeMp3(mirtDir / data_files::baseName(data_files::kGameMusic),
                                      synthesizeGameMusic(), 192);
  title.join();
  return titleOk && gameOk;
}

}  // namespace assetgen
