// Static texts shown by the scenes, drawn after every object each frame.
#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"

inline constexpr int kTextPoolSize = 128;
inline constexpr int kTextBufSize = 64;

enum TextKind : int32_t { kTextReferenced = 0, kTextCopied = 2 };
enum TextPlacement : int32_t { kTextInPlayfield = 1, kTextOnScreen = 2 };

struct TextObject {
  uint8_t active = 0;
  int32_t textKind = 0;
  uint8_t visible = 0;
  int32_t drawKind = 0;
  plat::BlendMode blendMode =
      plat::kBlendNone;  // not set by the spawns: a slot keeps its last value
  double blendValue = 0.0;
  plat::Colour colour = 0;
  const char* textRef = nullptr;  // must outlive the text object (string constants)
  int32_t font = 0;
  double x = 0.0, y = 0.0;
  std::array<char, kTextBufSize> textBuf{};
};

extern std::array<TextObject, kTextPoolSize> TextPool;

// Returns kTextPoolSize when every slot is busy.
int findFreeText();
void spawnTextRef(TextObject& t, double x, double y, const char* text, int32_t font,
                  int32_t drawKind);
// Copies at most 63 bytes, cut on a whole UTF-8 character.
void spawnTextCopy(TextObject& t, int32_t textKind, double x, double y, const char* text,
                   int32_t font, int32_t drawKind);
void drawText(const TextObject& t);
// Per-frame update of every text: the game's texts are static.
void updateTexts();
