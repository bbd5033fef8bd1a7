// Text with SDL2_ttf. Each glyph is rendered once, anti-aliased and white,
// into its own texture; drawing tints those with the string's colour.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <future>
#include <memory>
#include <unordered_map>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace plat::sdl {

namespace {

struct Glyph {
  SDL_Texture* texture = nullptr;  // nullptr: nothing to draw (space, missing glyph)
  int width = 0;
  int height = 0;
  int advance = 0;
};

struct Font {
  TTF_Font* ttf = nullptr;
  std::string family;
  std::unordered_map<char32_t, Glyph> glyphs;
  // Choosing and opening the font (fontconfig's start-up is most of it)
  // runs beside the rest of start-up; the first use waits for it.
  std::future<void> opening;
};

std::vector<std::unique_ptr<Font>> fonts;  // by handle; deleted = nullptr

// fontconfig reading its configuration and font cache, begun with the
// platform's start so that it runs while the window opens.
std::shared_future<void> fontconfigStarted;

void waitOpened(Font& font) {
  if (font.opening.valid()) font.opening.get();
}

// A font ready to draw with, or nullptr.
Font* findFont(int handle) {
  if (handle < 0 || size_t(handle) >= fonts.size() || !fonts[size_t(handle)]) return nullptr;
  Font& font = *fonts[size_t(handle)];
  waitOpened(font);
  return font.ttf != nullptr ? &font : nullptr;
}

const Glyph& glyphOf(Font& font, char32_t ch) {
  const auto cached = font.glyphs.find(ch);
  if (cached != font.glyphs.end()) return cached->second;
  Glyph glyph;
  int minX = 0, maxX = 0, minY = 0, maxY = 0;
  if (TTF_GlyphMetrics32(font.ttf, ch, &minX, &maxX, &minY, &maxY, &glyph.advance) != 0)
    glyph.advance = 0;
  if (SDL_Surface* surface =
          TTF_RenderGlyph32_Blended(font.ttf, ch, SDL_Color{255, 255, 255, 255})) {
    glyph.texture = SDL_CreateTextureFromSurface(video().renderer, surface);
    glyph.width = surface->w;
    glyph.height = surface->h;
    SDL_FreeSurface(surface);
  }
  return font.glyphs.emplace(ch, glyph).first->second;
}

// Next code point of a UTF-8 string; bad bytes come out as U+FFFD.
char32_t nextCodePoint(const unsigned char*& s) {
  const unsigned char lead = *s++;
  if (lead < 0x80) return lead;
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t ch = lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if ((*s & 0xC0) != 0x80) return 0xFFFD;
    ch = (ch << 6) | (*s++ & 0x3F);
  }
  return ch;
}

}  // namespace

void startFontSetUp() {
  if (!fontconfigStarted.valid()) {
    fontconfigStarted = std::async(std::launch::async, [] { FcInit(); }).share();
  }
}

void closeFonts() {
  if (fontconfigStarted.valid()) fontconfigStarted.wait();
  for (auto& font : fonts) {
    if (!font) continue;
    waitOpened(*font);
    for (auto& [ch, glyph] : font->glyphs) {
      if (glyph.texture) SDL_DestroyTexture(glyph.texture);
    }
    TTF_CloseFont(font->ttf);
  }
  fonts.clear();
  if (TTF_WasInit()) TTF_Quit();
}

std::string fontFamily(int font) {
  const Font* found = findFont(font);
  return found ? found->family : std::string();
}

bool fontCovers(int font, const char* utf8) {
  Font* found = findFont(font);
  if (found == nullptr || utf8 == nullptr) return false;
  for (auto s = reinterpret_cast<const unsigned char*>(utf8); *s != 0;) {
    const char32_t ch = nextCodePoint(s);
    if (ch != U'\n' && TTF_GlyphIsProvided32(found->ttf, ch) == 0) return false;
  }
  return true;
}

int cachedGlyphCount(int font) {
  const Font* found = findFont(font);
  return found ? int(found->glyphs.size()) : 0;
}

}  // namespace plat::sdl

namespace plat {

using namespace plat::sdl;

// thickness is not used: the Mincho faces we get have a single weight.
int createFont(const char* face, int size, int /*thickness*/) {
  if (video().renderer == nullptr || size <= 0) return kInvalidHandle;
  if (!TTF_WasInit() && TTF_Init() != 0) return kInvalidHandle;
  auto font = std::make_unique<Font>();
  Font* opened = font.get();
  // Nothing else touches SDL_ttf until this is waited for (findFont).
  startFontSetUp();
  opened->opening = std::async(
      std::launch::async, [opened, face = std::string(face), size, ready = fontconfigStarted] {
        ready.wait();
        FontChoice choice;
        if (!chooseFont(face.c_str(), choice)) return;
        opened->ttf = TTF_OpenFontIndex(choice.file.c_str(), size, choice.index);
        if (opened->ttf != nullptr) opened->family = choice.family;
      });
  fonts.push_back(std::move(font));
  return int(fonts.size() - 1);
}

int textWidth(const char* utf8, int font) {
  Font* found = findFont(font);
  if (found == nullptr || utf8 == nullptr || video().renderer == nullptr) return 0;
  int width = 0;
  for (auto s = reinterpret_cast<const unsigned char*>(utf8); *s != 0;) {
    width += glyphOf(*found, nextCodePoint(s)).advance;
  }
  return width;
}

void drawString(int x, int y, const char* utf8, Colour colour, int font) {
  Font* found = findFont(font);
  if (found == nullptr || utf8 == nullptr || clipIsEmpty()) return;
  SDL_Renderer* renderer = video().renderer;
  const int lineHeight = TTF_FontLineSkip(found->ttf);
  int penX = x;
  for (auto s = reinterpret_cast<const unsigned char*>(utf8); *s != 0;) {
    const char32_t ch = nextCodePoint(s);
    if (ch == U'\n') {
      penX = x;
      y += lineHeight;
      continue;
    }
    const Glyph& glyph = glyphOf(*found, ch);
    if (glyph.texture) {
      applyDrawState(glyph.texture, colour);
      const SDL_Rect dest{penX, y, glyph.width, glyph.height};
      SDL_RenderCopy(renderer, glyph.texture, nullptr, &dest);
    }
    penX += glyph.advance;
  }
}

}  // namespace plat
