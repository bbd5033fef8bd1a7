// Reading and writing replay files.
#include "files/replay_file.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "files/player_name.h"
#include "platform/common/crc32.h"

namespace replay {
namespace {

// Turns a recorded play into bytes and back: a header, the input as runs, the digests, then a
// CRC-32 of everything before it. Writer counts even what does not fit, so one routine both
// measures and writes; Reader checks bounds and hands slices to readHeader and decodeInput. The
// reader is strict about form and compares the checksum last, so a Record is good only once
// readReplay has returned true.
constexpr std::array<uint8_t, 4> kMagic{'N', 'R', 'K', 'P'};
constexpr int kMaxLebBytes = 5;  // 35 bits hold any u32
// A code byte below 0x80 announces code + 1 single frames, one input byte each; 0x80 itself starts
// a run, and the reader refuses 0x81 and above.
constexpr uint8_t kRunCode = 0x80;
// The largest group a code below kRunCode can announce: 0x7F + 1.
constexpr size_t kMaxLiterals = 128;

// Reads little-endian fields front to back; any read past the end fails and
// names the section it was in.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  bool take(int bytes, uint64_t& v) {
    // Subtracting is sound because at_ never passes the end; adding to at_ instead could wrap for
    // a huge length.
    if (b_.size() - at_ < size_t(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t(b_[at_ + size_t(i)]) << (8 * i);
    at_ += size_t(bytes);
    return true;
  }
  bool skip(size_t n, std::span<const uint8_t>& part) {
    if (b_.size() - at_ < n) return false;
    part = b_.subspan(at_, n);
    at_ += n;
    return true;
  }
  size_t left() const { return b_.size() - at_; }
  size_t at() const { return at_; }

 private:
  std::span<const uint8_t> b_;
  size_t at_ = 0;
};

bool fail(std::string& error, std::string why) {
  error = std::move(why);
  return false;
}

}  // namespace

uint32_t crc32(std::span<const uint8_t> bytes) { return crc::crc32(bytes); }

namespace {

// Appends to a caller's buffer; remembers running out instead of writing past it.
class Writer {
 public:
  explicit Writer(std::span<uint8_t> out) : out_(out) {}
  void byte(uint8_t b) {
    if (at_ < out_.size()) out_[at_] = b;
    // The position advances even when nothing was stored, so size() tells how much room the whole
    // output needs.
    ++at_;
  }
  void le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) byte(uint8_t(v >> (8 * i)));
  }
  void patchLe32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
      if (at + i < out_.size()) out_[at + i] = uint8_t(v >> (8 * i));
    }
  }
  size_t size() const { return at_; }
  bool fits() const { return at_ <= out_.size(); }
  std::span<const uint8_t> written() const { return out_.first(std::min(at_, out_.size())); }

 private:
  std::span<uint8_t> out_;
  size_t at_ = 0;
};

}  // namespace

// Returns the size the replay needs, whether or not it fitted, so the caller must compare it with
// out.size(). The runs should each have at least one frame and add up to r.frames, and the name
// must be valid, since its length goes into one byte; none of this is checked here.
size_t writeReplayInto(std::span<uint8_t> out, const View& r) {
  Writer w(out);
  for (uint8_t b : kMagic) w.byte(b);
  w.le(kFormatVersion, 2);
  w.le(r.rulesVersion, 2);
  w.le(r.incomplete ? kFlagIncomplete : 0, 1);
  w.le(r.heldBefore, 1);
  w.le(r.name.size(), 1);
  for (char c : r.name) w.byte(uint8_t(c));
  w.le(uint64_t(r.utcSeconds), 8);
  w.le(uint32_t(r.score), 4);
  w.le(r.frames, 4);
  // The input's coded length is not known yet, so four bytes are held here and patched after the
  // loop.
  const size_t inputSizeAt = w.size();
  w.le(0, 4);
  for (size_t i = 0; i < r.runs.size();) {
    if (r.runs[i].frames == 1) {
      size_t n = 1;
      while (n < kMaxLiterals && i + n < r.runs.size() && r.runs[i + n].frames == 1) ++n;
      // Three single frames with inputs 5, 6, 7 become 02 05 06 07.
      w.byte(uint8_t(n - 1));
      for (size_t k = 0; k < n; ++k) w.byte(r.runs[i + k].input);
      i += n;
      continue;
    }
    w.byte(kRunCode);
    w.byte(r.runs[i].input);
    uint32_t n = r.runs[i].frames;
    // The length goes out seven bits at a time, lowest first, the high bit meaning that more
    // follow: 300 frames give AC 02.
    do {
      const auto low = uint8_t(n & 0x7FU);
      n >>= 7;
      w.byte(n != 0 ? uint8_t(low | 0x80U) : low);
    } while (n != 0);
    ++i;
  }
  // The 4 taken off is the length field itself.
  w.patchLe32(inputSizeAt, uint32_t(w.size() - inputSizeAt - 4));
  w.le(r.digests.size(), 4);
  for (uint64_t d : r.digests) w.le(d, 8);
  // Without the whole body there is nothing to sum, but the four checksum bytes still count
  // towards the size needed.
  if (!w.fits()) return w.size() + 4;
  w.le(crc32(w.written()), 4);
  return w.size();
}

std::vector<uint8_t> writeReplay(const Record& r) {
  const View v{r.rulesVersion, r.incomplete, r.heldBefore, r.name,   r.utcSeconds,
               r.score,        r.frames,     r.runs,       r.digests};
  // The first pass, into an empty buffer, just measures; the second fills a vector of that size.
  std::vector<uint8_t> out(writeReplayInto({}, v));
  writeReplayInto(out, v);
  return out;
}

std::vector<uint8_t> frameInputs(const Record& record) {
  std::vector<uint8_t> inputs;
  inputs.reserve(record.frames);
  // One byte per frame: a run of input 3 for 2 frames adds 3, 3.
  for (const Run& r : record.runs) inputs.insert(inputs.end(), r.frames, r.input);
  return inputs;
}

namespace {

// The file's header: the magic, the format, the rules, the flags, the input
// held before the play and the player's name.
bool readHeader(Reader& in, Record& out, std::string& error) {
  uint64_t v = 0;
  std::span<const uint8_t> part;
  if (!in.skip(kMagic.size(), part)) return fail(error, "truncated in the header");
  if (!std::equal(part.begin(), part.end(), kMagic.begin())) {
    return fail(error, "not a replay file (wrong magic)");
  }
  if (!in.take(2, v)) return fail(error, "truncated in the header");
  if (v == 0 || v > kFormatVersion) {
    return fail(error, "format version " + std::to_string(v) + " is not supported (this reads " +
                           std::to_string(kFormatVersion) + ")");
  }
  out.formatVersion = uint16_t(v);
  uint64_t rules = 0, flags = 0, held = 0, nameBytes = 0;
  if (!in.take(2, rules) || !in.take(1, flags) || !in.take(1, held) || !in.take(1, nameBytes)) {
    return fail(error, "truncated in the header");
  }
  // With other bits refused, any nonzero value left means incomplete.
  if ((flags & ~uint64_t(kFlagIncomplete)) != 0) return fail(error, "unknown flags");
  out.rulesVersion = uint16_t(rules);
  out.incomplete = flags != 0;
  out.heldBefore = uint8_t(held);
  if (!in.skip(nameBytes, part)) return fail(error, "truncated in the name");
  out.name.assign(part.begin(), part.end());
  std::string why;
  // A name that breaks the rule refuses the whole file; it is not cut to fit as fittedName would
  // do.
  if (!names::validName(out.name, &why)) return fail(error, why);
  return true;
}

// The input's runs and groups of single frames, which must cover the play's
// frames exactly, each in its shortest form.
bool decodeInput(std::span<const uint8_t> part, Record& out, std::string& error) {
  // 64 bits wide, so adding a length of up to 32 bits cannot wrap before it is compared with
  // out.frames.
  uint64_t covered = 0;
  size_t shortLiterals = 0;  // a group of fewer than 128 single frames must end the singles
  for (size_t i = 0; i < part.size();) {
    const uint8_t code = part[i++];
    if (code < kRunCode) {
      const size_t n = size_t(code) + 1;
      // 130 single frames in a row must come as 128 and then 2; 2 and then 128 is refused. A run
      // in between resets this.
      if (shortLiterals > 0) return fail(error, "single frames split into needless groups");
      if (part.size() - i < n) return fail(error, "a group of single frames is cut off");
      covered += n;
      // Checked before the runs are stored, so the list cannot outgrow the play's frame count.
      if (covered > out.frames) return fail(error, "the input runs past the end of the play");
      for (size_t k = 0; k < n; ++k) out.runs.push_back(Run{part[i + k], 1});
      i += n;
      shortLiterals = n < kMaxLiterals ? 1 : 0;
      continue;
    }
    shortLiterals = 0;
    if (code != kRunCode) return fail(error, "unknown input code");
    if (i >= part.size()) return fail(error, "a run is cut off");
    Run run;
    run.input = part[i++];
    uint64_t n = 0;
    for (int k = 0;; ++k) {
      if (i >= part.size()) return fail(error, "a run length is cut off");
      // A sixth length byte is refused here, before its shift.
      if (k == kMaxLebBytes) return fail(error, "a run length overflows");
      const uint8_t b = part[i++];
      n |= uint64_t(b & 0x7FU) << (7 * k);
      if ((b & 0x80U) == 0) {
        // 85 00 would be another spelling of 05. A lone 00 passes this test and is caught below as
        // a run under two frames.
        if (b == 0 && k > 0) return fail(error, "a run length is not in its shortest form");
        break;
      }
    }
    // Five bytes carry 35 bits, so a length can still exceed 32.
    if (n > UINT32_MAX) return fail(error, "a run length overflows");
    if (n < 2) return fail(error, "a run of fewer than two frames");
    covered += n;
    if (covered > out.frames) return fail(error, "the input runs past the end of the play");
    run.frames = uint32_t(n);
    out.runs.push_back(run);
  }
  if (covered != out.frames) return fail(error, "the input ends before the play does");
  return true;
}

}  // namespace

// Clears `out` first and fills it as it goes, so after a false return it may hold part of a play
// and must not be used.
bool readReplay(std::span<const uint8_t> bytes, Record& out, std::string& error) {
  out = Record{};
  if (bytes.size() > kMaxFileBytes) return fail(error, "larger than 1 MiB");
  Reader in(bytes);
  if (!readHeader(in, out, error)) return false;
  uint64_t utc = 0, score = 0, frames = 0;
  if (!in.take(8, utc) || !in.take(4, score) || !in.take(4, frames)) {
    return fail(error, "truncated in the play's header");
  }
  out.utcSeconds = int64_t(utc);
  if (out.utcSeconds < 0 || out.utcSeconds > kLastUtcSecond)
    return fail(error, "date out of range");
  // Going through uint32_t brings a negative score back from its four bytes.
  out.score = int32_t(uint32_t(score));
  if (frames == 0) return fail(error, "a play of no frames");
  if (frames > kMaxFrames) return fail(error, "a play longer than one hour");
  out.frames = uint32_t(frames);

  uint64_t inputBytes = 0;
  std::span<const uint8_t> part;
  if (!in.take(4, inputBytes) || !in.skip(inputBytes, part)) {
    return fail(error, "truncated in the input");
  }
  if (!decodeInput(part, out, error)) return false;

  uint64_t digests = 0;
  if (!in.take(4, digests)) return fail(error, "truncated in the digests");
  // The division rounds down: a last stretch shorter than kDigestEvery has no digest.
  if (digests != out.frames / kDigestEvery) {
    return fail(error, std::to_string(digests) + " digests for a play of " +
                           std::to_string(out.frames) + " frames");
  }
  // Tested before the resize, so a short file causes no allocation, and the reads in the loop
  // below cannot fail. Dividing what is left avoids a product that might overflow.
  if (in.left() / 8 < digests) return fail(error, "truncated in the digests");
  out.digests.resize(digests);
  for (uint64_t& d : out.digests) in.take(8, d);

  // Noted before the checksum is read, because the sum does not cover its own four bytes.
  const size_t body = in.at();
  uint64_t sum = 0;
  if (!in.take(4, sum)) return fail(error, "truncated in the checksum");
  if (in.left() != 0) return fail(error, "bytes after the checksum");
  if (uint32_t(sum) != crc32(bytes.first(body))) return fail(error, "bad checksum");
  return true;
}

// A replay may be well-formed and still have too many runs to play back, so this is asked apart
// from readReplay. `why` is left alone when the answer is true.
bool watchable(const Record& record, std::string* why) {
  if (record.runs.size() <= kMaxRuns) return true;
  if (why != nullptr) {
    *why = std::to_string(record.runs.size()) + " input runs; the game plays back at most " +
           std::to_string(kMaxRuns);
  }
  return false;
}

std::string formatUtc(int64_t t) {
  // Days to a civil date (proleptic Gregorian), for any day from year 0.
  int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
  // Because the days round down, this stays within 0 ... 86399 before 1970 too: t = -1 gives day
  // -1 and second 86399.
  const int64_t secs = t - days * 86400;
  // Counts from 1 March of year 0 instead of 1 January 1970. With years starting in March the leap
  // day falls last, and 146097 days make one 400-year era.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. For t = 0, doy is 306 and mp is 10, giving day 1, month 1, and
  // the year moves on from 1969 to 1970.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return buf;
}

// A cheap test of the magic and the checksum without decoding; readReplay may still refuse the
// contents. The minimum of 16 bytes also keeps the subtraction below from wrapping.
bool hasReplayEnvelope(std::span<const uint8_t> bytes) {
  if (bytes.size() < 16 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return false;
  const size_t body = bytes.size() - 4;
  const uint32_t stored = uint32_t(bytes[body]) | uint32_t(bytes[body + 1]) << 8 |
                          uint32_t(bytes[body + 2]) << 16 | uint32_t(bytes[body + 3]) << 24;
  return stored == crc32(bytes.first(body));
}

}  // namespace replay
