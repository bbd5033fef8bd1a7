// MP3 encoding through libmp3lame.
#include "tools/assetgen/audio_mp3.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

namespace assetgen::audio {

namespace {
// Encodes a Stereo buffer to a constant-bit-rate MP3 in memory, then writes it out in one go.
// writeMp3 configures LAME, feeds it interleaved blocks, flushes it and puts the finished info
// frame over the placeholder at the start. The output file is opened only after all that, so a
// failed encode leaves an existing file untouched. The deleter closes the encoder on whichever
// path returns.
struct LameDeleter {
  void operator()(lame_global_flags* gf) const { lame_close(gf); }
};
// Returns false so that a caller can report and leave in one statement.
bool fail(const std::filesystem::path& path, const char* what) {
  std::fprintf(stderr, "assetgen: %s: %s\n", path.string().c_str(), what);
  return false;
}
}  // namespace

// The frame count is the length of sound.left, so sound.right must be at least as long.
bool writeMp3(const std::filesystem::path& path, const Stereo& sound, int kbps) {
  std::unique_ptr<lame_global_flags, LameDeleter> gf(lame_init());
  if (!gf) return fail(path, "lame_init failed");
  lame_set_in_samplerate(gf.get(), kSampleRate);
  // Set explicitly because LAME may otherwise choose a lower output rate for a low bit rate, which
  // would change the sample count.
  lame_set_out_samplerate(gf.get(), kSampleRate);
  lame_set_num_channels(gf.get(), 2);
  lame_set_mode(gf.get(), JOINT_STEREO);
  lame_set_VBR(gf.get(), vbr_off);
  lame_set_brate(gf.get(), kbps);
  lame_set_quality(gf.get(), 3);
  lame_set_bWriteVbrTag(gf.get(), 1);            // the info frame carries delay and padding
  lame_set_write_id3tag_automatic(gf.get(), 0);  // keeps the info frame at byte 0
  if (lame_init_params(gf.get()) < 0) return fail(path, "lame_init_params failed");

  // An MPEG-1 Layer III frame holds 1152 samples per channel, so a block is 16 frames.
  constexpr int kChunk = 1152 * 16;
  std::vector<float> interleaved(static_cast<std::size_t>(kChunk) * 2);
  // LAME's worst case of 1.25 bytes per sample plus 7200: 23040 + 7200 = 30240 bytes.
  std::vector<unsigned char> chunkOut(static_cast<std::size_t>(kChunk) * 5 / 4 + 7200);
  std::vector<unsigned char> mp3;
  mp3.reserve(sound.frames() / 5);

  for (std::size_t start = 0; start < sound.frames(); start += kChunk) {
    // The last block may be short: 20000 frames go in as 18432 and 1568.
    const int n = static_cast<int>(std::min<std::size_t>(kChunk, sound.frames() - start));
    for (int i = 0; i < n; ++i) {
      interleaved[2 * static_cast<std::size_t>(i)] =
          sound.left[start + static_cast<std::size_t>(i)];
      interleaved[2 * static_cast<std::size_t>(i) + 1] =
          sound.right[start + static_cast<std::size_t>(i)];
    }
    // n counts samples per channel, not floats. A result of 0 is no error; LAME may hold input
    // back until a later call or the flush.
    const int bytes = lame_encode_buffer_interleaved_ieee_float(
        gf.get(), interleaved.data(), n, chunkOut.data(), static_cast<int>(chunkOut.size()));
    if (bytes < 0) return fail(path, "lame encoding failed");
    mp3.insert(mp3.end(), chunkOut.begin(), chunkOut.begin() + bytes);
  }
  const int tail = lame_encode_flush(gf.get(), chunkOut.data(), static_cast<int>(chunkOut.size()));
  if (tail < 0) return fail(path, "lame flush failed");
  mp3.insert(mp3.end(), chunkOut.begin(), chunkOut.begin() + tail);

  // LAME left an empty frame at the start for the info tag; fill it in.
  std::vector<unsigned char> tag(4096);
  // Asked for after the flush, when the totals are final. If the buffer is too small LAME returns
  // the size it needs, hence the comparison with tag.size(); the one with mp3.size() keeps the
  // copy in bounds.
  const std::size_t tagBytes = lame_get_lametag_frame(gf.get(), tag.data(), tag.size());
  if (tagBytes == 0 || tagBytes > tag.size() || tagBytes > mp3.size())
    return fail(path, "no LAME info frame");
  std::copy(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(tagBytes), mp3.begin());

  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
  // A failed open also leaves the stream in a failed state, so it is reported here.
  if (!file) return fail(path, "cannot write");
  return true;
}

}  // namespace assetgen::audio
