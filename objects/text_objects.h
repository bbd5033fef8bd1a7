// Static texts shown by the scenes, drawn after every object each frame.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

inline constexpr int kTextPoolSize = 128;
inline constexpr int kTextBufSize = 64;

// A referenced text points at a string constant; any other kind draws its own copy.
enum class TextKind : int32_t { kReferenced = 0, kCopied = 2 };
enum class TextPlacement : int32_t { kInPlayfield = 1, kOnScreen = 2 };

struct TextObject {
  uint8_t active = 0;
  TextKind textKind = TextKind::kReferenced;
  uint8_t visible = 0;
  TextPlacement placement = TextPlacement(0);
  plat::BlendMode blendMode =
      plat::kBlendNone;  // not set by the spawns: a slot keeps its last value
  double blendValue = 0.0;
  plat::Colour colour = 0;
  const char* textRef = nullptr;  // must outlive the text object (string constants)
  int32_t font = 0;
  double x = 0.0, y = 0.0;
  std::array<char, kTextBufSize> textBuf{};
};

// Returns kTextPoolSize when every slot is busy.
int findFreeText();
void spawnTextRef(TextObject& t, double x, double y, const char* text, int32_t font,
                  TextPlacement placement);
// Copies at most 63 bytes, cut on a whole UTF-8 character.
void spawnTextCopy(TextObject& t, TextKind textKind, double x, double y, const char* text,
                   int32_t font, TextPlacement placement);
void drawText(const TextObject& t);
// Per-frame update of every text: the game's texts are static.
void updateTexts();
