// Replay files as they may come from anyone: any length, any bytes. The
// reader either refuses with a reason or accepts exactly what the writer
// writes back byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "files/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  replay::Record record;
  std::string error;
  if (!replay::readReplay(bytes, record, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  uint64_t covered = 0;
  for (const replay::Run& r : record.runs) covered += r.frames;
  if (covered != record.frames || record.digests.size() != record.frames / 60) std::abort();
  const std::vector<uint8_t> again = replay::writeReplay(record);
  if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  return 0;
}
