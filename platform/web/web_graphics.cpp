// Pictures, drawing and text for the page: every draw of a frame is queued as
// a command and the page draws them into its canvas in one go at present().
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "platform/common/handle_table.h"
#include "platform/platform.h"
#include "platform/web/web_internal.h"

namespace plat::web {
namespace {

// A frame of the game draws a few thousand things at most; a larger one is
// handed over in parts.
constexpr int kMaxCommands = 8192;
constexpr size_t kTextBytes = 32768;
// No picture of this game is larger than this either way (as on SDL).
constexpr int kMaxSide = 2048;

struct Queue {
  std::array<float, size_t(kMaxCommands) * kCommandFloats> commands{};
  int count = 0;
  std::array<char, kTextBytes> texts{};
  size_t textUsed = 0;
};
Queue drawQueue;

struct Image {
  int sheet = kInvalidHandle;  // the image that owns the pixels (itself for a sheet)
  int pageSheet = -1;          // the page's decoded picture
  int left = 0, top = 0, width = 0, height = 0;
};

struct Graphics {
  HandleTable<Image, 1024> images;
  HandleTable<int, 16> fonts;  // the page's font for each handle
  // What the page was last told, so that unchanged state is not queued again.
  int clip[4] = {0, 0, kScreenWidth, kScreenHeight};
  int blend = -1, blendValue = -1, filter = -1;
  Colour tint = 0xFFFFFF;
};
Graphics graphics;

const Image* findImage(int handle) {
  const Image* image = graphics.images.find(handle);
  if (image == nullptr) return nullptr;
  // Deleting a sheet takes every image cut from it.
  if (image->sheet != handle && graphics.images.find(image->sheet) == nullptr) return nullptr;
  return image;
}

// A PNG's signature and header chunk: the picture is there, and its size.
bool pngSize(const char* path, int& width, int& height) {
  std::array<uint8_t, 24> head{};
  if (readFile(path, head) != int(head.size())) return false;
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(head.data(), kSignature, 8) != 0 || std::memcmp(&head[12], "IHDR", 4) != 0) {
    return false;
  }
  const auto be32 = [&](int at) {
    return int(uint32_t(head[size_t(at)]) << 24 | uint32_t(head[size_t(at + 1)]) << 16 |
               uint32_t(head[size_t(at + 2)]) << 8 | uint32_t(head[size_t(at + 3)]));
  };
  width = be32(16);
  height = be32(20);
  return width > 0 && height > 0;
}

bool clipIsEmpty() {
  return graphics.clip[2] <= graphics.clip[0] || graphics.clip[3] <= graphics.clip[1];
}

void queuePicture(Command code, const Image& image, std::initializer_list<float> where) {
  std::array<float, kCommandFloats - 1> n{};
  n[0] = float(image.pageSheet);
  n[1] = float(image.left);
  n[2] = float(image.top);
  n[3] = float(image.width);
  n[4] = float(image.height);
  std::copy(where.begin(), where.end(), n.begin() + 5);
  queue(code, {n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10]});
}

}  // namespace

void queue(Command code, std::initializer_list<float> numbers) {
  if (drawQueue.count == kMaxCommands) flushDrawing();
  float* c = &drawQueue.commands[size_t(drawQueue.count) * kCommandFloats];
  std::fill(c, c + kCommandFloats, 0.0f);
  c[0] = float(code);
  std::copy_n(numbers.begin(), std::min<size_t>(numbers.size(), kCommandFloats - 1), c + 1);
  drawQueue.count += 1;
}

void queueText(int font, int x, int y, Colour colour, const char* utf8) {
  const size_t n = std::strlen(utf8);
  if (n + 1 > kTextBytes) return;
  if (drawQueue.textUsed + n + 1 > kTextBytes) flushDrawing();
  const size_t at = drawQueue.textUsed;
  std::memcpy(&drawQueue.texts[at], utf8, n + 1);
  drawQueue.textUsed += n + 1;
  queue(kCommandText, {float(font), float(x), float(y), float(colour), float(at)});
}

void flushDrawing() {
  if (drawQueue.count > 0) {
    nerokaDraw(drawQueue.commands.data(), drawQueue.count, drawQueue.texts.data());
  }
  drawQueue.count = 0;
  drawQueue.textUsed = 0;
}

}  // namespace plat::web

namespace plat {

using web::graphics;
using web::queue;

void clearScreen() { queue(web::kCommandClear, {}); }

void setFilter(Filter filter) {
  if (graphics.filter == int(filter)) return;
  graphics.filter = int(filter);
  queue(web::kCommandFilter, {float(filter)});
}

void setClip(int x1, int y1, int x2, int y2) {
  const int c[4] = {std::clamp(x1, 0, kScreenWidth), std::clamp(y1, 0, kScreenHeight),
                    std::clamp(x2, 0, kScreenWidth), std::clamp(y2, 0, kScreenHeight)};
  if (std::equal(c, c + 4, graphics.clip)) return;
  std::copy(c, c + 4, graphics.clip);
  queue(web::kCommandClip, {float(c[0]), float(c[1]), float(c[2]), float(c[3])});
}

void setBlend(BlendMode mode, int value) {
  value = std::clamp(value, 0, 255);
  if (graphics.blend == int(mode) && graphics.blendValue == value) return;
  graphics.blend = int(mode);
  graphics.blendValue = value;
  queue(web::kCommandBlend, {float(mode), float(value)});
}

void setTint(Colour tint) {
  tint &= 0xFFFFFF;
  if (graphics.tint == tint) return;
  graphics.tint = tint;
  queue(web::kCommandTint, {float(tint)});
}

void drawImage(int x, int y, int image, bool /*transparent*/) {
  const web::Image* found = web::findImage(image);
  if (found == nullptr || web::clipIsEmpty()) return;
  web::queuePicture(web::kCommandImage, *found,
                    {float(x), float(y), float(found->width), float(found->height)});
}

// Corners given the wrong way round mirror the picture.
void drawStretched(int x1, int y1, int x2, int y2, int image, bool /*transparent*/) {
  const web::Image* found = web::findImage(image);
  if (found == nullptr || web::clipIsEmpty()) return;
  web::queuePicture(web::kCommandImage, *found,
                    {float(x1), float(y1), float(x2 - x1), float(y2 - y1)});
}

void drawRotated(int x, int y, double scale, double angleRad, int image, bool /*transparent*/,
                 bool flipped) {
  const web::Image* found = web::findImage(image);
  if (found == nullptr || web::clipIsEmpty()) return;
  web::queuePicture(web::kCommandRotated, *found,
                    {float(x), float(y), float(scale), float(angleRad), flipped ? 1.0f : 0.0f});
}

void drawFilledBox(int x1, int y1, int x2, int y2, Colour colour) {
  if (web::clipIsEmpty()) return;
  queue(web::kCommandBox,
        {float(std::min(x1, x2)), float(std::min(y1, y2)), float(std::abs(x2 - x1)),
         float(std::abs(y2 - y1)), float(colour & 0xFFFFFF)});
}

void present() {
  web::flushDrawing();
  nerokaPresented();
}

int loadImage(const char* path) {
  int width = 0, height = 0;
  if (path == nullptr || !web::pngSize(path, width, height) || width > web::kMaxSide ||
      height > web::kMaxSide) {
    return kInvalidHandle;
  }
  const int pageSheet = nerokaSheet(path);
  if (pageSheet < 0) return kInvalidHandle;
  const int handle =
      graphics.images.add(web::Image{kInvalidHandle, pageSheet, 0, 0, width, height});
  if (web::Image* image = graphics.images.find(handle)) image->sheet = handle;
  return handle;
}

// Only what lies inside the parent can be drawn, as on SDL.
int deriveImage(int left, int top, int width, int height, int sheet) {
  const web::Image* parent = web::findImage(sheet);
  if (parent == nullptr) return kInvalidHandle;
  const int x1 = std::max(parent->left + left, parent->left);
  const int y1 = std::max(parent->top + top, parent->top);
  const int x2 = std::min(parent->left + left + width, parent->left + parent->width);
  const int y2 = std::min(parent->top + top + height, parent->top + parent->height);
  if (x2 <= x1 || y2 <= y1) return kInvalidHandle;
  return graphics.images.add(
      web::Image{parent->sheet, parent->pageSheet, x1, y1, x2 - x1, y2 - y1});
}

void deleteImage(int image) {
  const web::Image* found = web::findImage(image);
  if (found == nullptr) return;
  if (found->sheet == image) {
    const int pageSheet = found->pageSheet;
    graphics.images.removeIf([&](const web::Image& i) { return i.sheet == image; });
    nerokaForgetSheet(pageSheet);
  } else {
    graphics.images.remove(image);
  }
}

// The page has the game's Mincho face whatever face is asked for.
int createFont(const char*, int size, int) {
  if (size <= 0) return kInvalidHandle;
  const int pageFont = nerokaFont(size);
  return pageFont < 0 ? kInvalidHandle : graphics.fonts.add(pageFont);
}

void drawString(int x, int y, const char* utf8, Colour colour, int font) {
  const int* pageFont = graphics.fonts.find(font);
  if (pageFont == nullptr || utf8 == nullptr || utf8[0] == '\0' || web::clipIsEmpty()) return;
  web::queueText(*pageFont, x, y, colour & 0xFFFFFF, utf8);
}

int textWidth(const char* utf8, int font) {
  const int* pageFont = graphics.fonts.find(font);
  if (pageFont == nullptr || utf8 == nullptr) return 0;
  return nerokaTextWidth(utf8, *pageFont);
}

}  // namespace plat
