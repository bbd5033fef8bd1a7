// Confusable skeletons with ICU: fold case and width (NFKC_Casefold),
// decompose, drop diacritical marks, then uspoof_getSkeleton.
#include "board/name_skeleton.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <memory>
#include <mutex>

namespace board {
namespace {

// Marks that sit on a letter and change little of how it reads; the kana
// voicing marks (U+3099, U+309A) are not among them: か and が are two
// sounds.
bool diacritical(UChar32 c) {
  if (u_charType(c) != U_NON_SPACING_MARK) return false;
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

struct Checker {
  USpoofChecker* spoof = nullptr;
  const icu::Normalizer2* fold = nullptr;  // NFKC with case folding: ｈ and H read as h
  const icu::Normalizer2* nfd = nullptr;
  std::mutex mutex;  // uspoof_getSkeleton on one checker, one caller at a time
};

Checker& checker() {
  static Checker c;
  static std::once_flag once;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    c.spoof = uspoof_open(&status);
    if (U_FAILURE(status)) c.spoof = nullptr;
    status = U_ZERO_ERROR;
    c.fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) c.fold = nullptr;
    status = U_ZERO_ERROR;
    c.nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) c.nfd = nullptr;
  });
  return c;
}

}  // namespace

std::string nameSkeleton(std::string_view name) {
  Checker& c = checker();
  const std::string unread = "\x01" + std::string(name);
  if (c.spoof == nullptr || c.fold == nullptr || c.nfd == nullptr) return unread;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size())));
  if (text.isBogus()) return unread;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString decomposed = c.nfd->normalize(c.fold->normalize(text, status), status);
  if (U_FAILURE(status)) return unread;
  icu::UnicodeString bare;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 ch = decomposed.char32At(i);
    if (!diacritical(ch)) bare.append(ch);
    i += U16_LENGTH(ch);
  }
  icu::UnicodeString skeleton;
  {
    std::lock_guard lock(c.mutex);
    uspoof_getSkeletonUnicodeString(c.spoof, 0, bare, skeleton, &status);
  }
  if (U_FAILURE(status)) return unread;
  std::string out;
  skeleton.toUTF8String(out);
  return out;
}

}  // namespace board
