// Cuts a recorded play at its first press of the pause button and keeps it
// paused there for half an hour of frames: watched with `neroka --replay`,
// it stops on exactly the frame the play was paused on, for as long as a
// test needs to look at it. Prints that frame's number (counted from 1).
// usage: neroka_paused_replay IN.nrp OUT.nrp
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/replay_file.h"

namespace {

constexpr uint8_t kPauseBit = 16 << 3;  // logical button 4
constexpr uint32_t kHeldFrames = 30 * 60 * 60;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: neroka_paused_replay IN.nrp OUT.nrp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  replay::Record record;
  std::string error;
  if (!replay::readReplay(bytes, record, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // The runs up to the frame the button goes down on (not held from before).
  std::vector<replay::Run> kept;
  uint32_t frames = 0;
  bool wasDown = (record.heldBefore & kPauseBit) != 0;
  for (const replay::Run& run : record.runs) {
    const bool down = (run.input & kPauseBit) != 0;
    if (down && !wasDown) {
      kept.push_back({run.input, 1});
      frames += 1;
      break;
    }
    kept.push_back(run);
    frames += run.frames;
    wasDown = down;
  }
  if (kept.empty() || (kept.back().input & kPauseBit) == 0) {
    std::fprintf(stderr, "%s: the play is never paused\n", argv[1]);
    return 1;
  }
  // Paused from there on: nothing held, so no second press resumes it.
  kept.push_back({0, kHeldFrames});
  record.runs = kept;
  record.frames = frames + kHeldFrames;
  record.digests.assign(record.frames / replay::kDigestEvery, 0);  // watching reads none
  record.incomplete = false;
  const std::vector<uint8_t> out = replay::writeReplay(record);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  std::printf("%u\n", frames);
  return 0;
}
