// Finding a font file for a face name with fontconfig.
//
// The game asks for "ＭＳ 明朝". fontconfig always answers something, and for
// some spellings of that name it answers with a Gothic face, so we check the
// answer: it must be a Mincho when a Mincho was asked for, and it must hold
// Japanese glyphs. Otherwise we settle for the system's Japanese serif face.
#include <fontconfig/fontconfig.h>

#include <string_view>

#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

constexpr FcChar32 kProbeGlyph = 0x660E;  // 明

bool isMinchoName(std::string_view name) {
  return name.find("Mincho") != std::string_view::npos ||
         name.find("mincho") != std::string_view::npos ||
         name.find("明朝") != std::string_view::npos;
}

bool hasMinchoFamily(FcPattern* font) {
  FcChar8* family = nullptr;
  for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
    if (isMinchoName(reinterpret_cast<const char*>(family))) return true;
  }
  return false;
}

bool holdsJapanese(FcPattern* font) {
  FcCharSet* chars = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch &&
         FcCharSetHasChar(chars, kProbeGlyph);
}

// Matches a pattern; accepts the answer only if check() likes it.
template <typename Check>
bool match(FcPattern* pattern, FontChoice& out, Check check) {
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (font == nullptr) return false;
  FcChar8* family = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  const bool found = check(font) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    FcPatternGetString(font, FC_FAMILY, 0, &family);
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    out = FontChoice{family ? reinterpret_cast<const char*>(family) : "",
                     reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(font);
  return found;
}

}  // namespace

bool chooseFont(const char* face, FontChoice& out) {
  if (!FcInit()) return false;
  const bool wantMincho = face != nullptr && isMinchoName(face);
  if (face != nullptr && face[0] != '\0') {
    FcPattern* asked = FcPatternCreate();
    FcPatternAddString(asked, FC_FAMILY, reinterpret_cast<const FcChar8*>(face));
    FcPatternAddString(asked, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    if (match(asked, out, [&](FcPattern* font) {
          return holdsJapanese(font) && (!wantMincho || hasMinchoFamily(font));
        })) {
      return true;
    }
  }
  FcPattern* fallback = FcNameParse(reinterpret_cast<const FcChar8*>("serif:lang=ja"));
  return fallback != nullptr && match(fallback, out, [](FcPattern*) { return true; });
}

}  // namespace plat::sdl
