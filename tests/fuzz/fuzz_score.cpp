// The ranking file as it may come off a damaged disk: any length, any bytes.
// Reading it must leave a ranking that can be shown and entered into.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "game/play_state.h"
#include "game/ranking.h"
#include "objects/object_state.h"
#include "objects/text_objects.h"
#include "scenes/front_scenes.h"
#include "scenes/scene_state.h"

namespace {

bool namesTerminated() {
  return std::all_of(rankEntries.begin(), rankEntries.end(), [](const RankEntry& e) {
    return std::memchr(e.name.data(), '\0', e.name.size()) != nullptr;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setRankingOnDisk(false);
  rankEntries.fill(RankEntry{});
  rankMagic = parseScoreFile(std::span<const uint8_t>(data, size), rankPlaces());
  if (!namesTerminated()) std::abort();

  // What was read is written back byte for byte (the names' bytes past their
  // NUL included), apart from a 64th name byte that had to become the NUL.
  const auto bytes = serializeScoreFile(rankMagic, rankPlaces());
  for (size_t i = 0; i < std::min(size, bytes.size()); ++i) {
    const bool lastNameByte = i >= 12 && (i - 12) % 72 == 63;
    if (bytes[i] != data[i] && !(lastNameByte && bytes[i] == 0)) std::abort();
  }

  // The ranking screen shows whatever was read: a heading, ten places, a
  // footer and each name that is not empty, every text ended within its
  // buffer.
  objectState().TextPool.fill(TextObject{});
  sceneState().SceneId = SceneCode::kRanking;
  sceneState().ScenePhase = 0;
  rankingSceneStep();
  int lines = 0;
  for (const TextObject& t : objectState().TextPool) {
    if (!t.active) continue;
    ++lines;
    if (std::memchr(t.textBuf.data(), '\0', t.textBuf.size()) == nullptr) std::abort();
  }
  const auto named = std::count_if(rankEntries.begin(), rankEntries.begin() + kRankPlaces,
                                   [](const RankEntry& e) { return e.name[0] != '\0'; });
  if (lines != kRankPlaces + 2 + named) std::abort();

  // Entering a score keeps the ranking sorted, whatever it held before, as
  // long as what was read was sorted.
  const bool wasSorted =
      std::is_sorted(rankEntries.begin(), rankEntries.begin() + kRankPlaces,
                     [](const RankEntry& a, const RankEntry& b) { return a.score > b.score; });
  enterScore(size > 0 ? int32_t(data[0]) - 128 : 0);
  if (wasSorted &&
      !std::is_sorted(rankEntries.begin(), rankEntries.end(),
                      [](const RankEntry& a, const RankEntry& b) { return a.score > b.score; })) {
    std::abort();
  }
  if (!namesTerminated()) std::abort();
  return 0;
}
