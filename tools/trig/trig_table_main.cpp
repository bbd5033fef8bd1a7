// neroka-trig-table OUT.bin: writes the table of headings where the C library's
// sine and cosine (glibc 2.36 on x86-64 with FMA, which every play so far was
// made with) round differently from the correctly rounded ones. Run once, on
// such a machine; it checks that it is one by the digest of the library's
// results and refuses otherwise.
#include <sodium.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/trig.h"

namespace {

// SHA-256 of glibc 2.36's sin then cos, little-endian, over every heading.
constexpr const char* kLibraryDigest =
    "5b4c69d532712d833bb66d93a06a5c68f825ef8833b4002f8b658fa5454f8d9a";
constexpr const char* kRoundedDigest =
    "311b8a987fc9f3c79b30cf18a97dfd20718210ac127c930e9190ae95840889a5";

int moveOf(double ours, double theirs) {
  if (ours == theirs) return 0;
  if (std::nextafter(ours, INFINITY) == theirs) return 1;
  if (std::nextafter(ours, -INFINITY) == theirs) return 2;
  std::fprintf(stderr, "neroka-trig-table: results more than one ulp apart\n");
  std::exit(1);
}

std::string hex(const unsigned char* d) {
  std::string s;
  char b[3];
  for (int i = 0; i < 32; ++i) std::snprintf(b, sizeof b, "%02x", d[i]), s += b;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("neroka-trig-table %s\n", NEROKA_VERSION);
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: neroka-trig-table OUT.bin\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  crypto_hash_sha256_state library, rounded;
  crypto_hash_sha256_init(&library);
  crypto_hash_sha256_init(&rounded);
  std::vector<uint32_t> entries;
  for (int o = 0; o < 4; ++o) {
    for (int32_t k = 0; k <= trig_exceptions::kMaxK; ++k) {
      const double a = trig_exceptions::headingRadians(o, k);
      // volatile: the library's own sin and cos, as the game called them.
      volatile double va = a;
      const double ls = std::sin(va), lc = std::cos(va);
      const SinCos ours = roundedSinCos(a);
      const double l[2] = {ls, lc}, r[2] = {ours.sin, ours.cos};
      crypto_hash_sha256_update(&library, reinterpret_cast<const unsigned char*>(l), sizeof l);
      crypto_hash_sha256_update(&rounded, reinterpret_cast<const unsigned char*>(r), sizeof r);
      const int sm = moveOf(ours.sin, ls), cm = moveOf(ours.cos, lc);
      if (sm == 0 && cm == 0) continue;
      const uint32_t index = uint32_t(o * 90 * 65535 + k);
      // The same angle from a lower offset is in the table already.
      bool seen = false;
      for (int p = 0; p < o && !seen; ++p) {
        const int32_t pk = int32_t(index) - p * 90 * 65535;
        seen = pk <= trig_exceptions::kMaxK && trig_exceptions::headingRadians(p, pk) == a;
      }
      if (!seen)
        entries.push_back(index << 6 | uint32_t(o) << 4 | uint32_t(sm) << 2 | uint32_t(cm));
    }
  }
  unsigned char dl[32], dr[32];
  crypto_hash_sha256_final(&library, dl);
  crypto_hash_sha256_final(&rounded, dr);
  std::printf("library %s\nrounded %s\nentries %zu\n", hex(dl).c_str(), hex(dr).c_str(),
              entries.size());
  if (hex(dr) != kRoundedDigest) {
    std::fprintf(stderr,
                 "neroka-trig-table: the correctly rounded results are not as they must be\n");
    return 1;
  }
  if (hex(dl) != kLibraryDigest) {
    std::fprintf(stderr,
                 "neroka-trig-table: this C library is not the one the plays were made with\n");
    return 1;
  }
  std::sort(entries.begin(), entries.end());
  const std::vector<uint8_t> packed = trig_exceptions::pack(entries);
  FILE* f = std::fopen(argv[1], "wb");
  if (!f || std::fwrite(packed.data(), 1, packed.size(), f) != packed.size() ||
      std::fclose(f) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::printf("%zu bytes\n", packed.size());
  return 0;
}
