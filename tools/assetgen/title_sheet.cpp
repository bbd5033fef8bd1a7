// pec0.png: the title screen pieces, all shown on plain black: the studio
// mark (added), the title, the menu entries, the cursor and the controls line.
#include "game/asset_layout.h"
#include "tools/assetgen/sheets.h"

namespace assetgen {
namespace {

using namespace palette;

// A four-pointed star of light: the studio's and the menu's emblem.
float starLight(float dx, float dy, float size) {
  // Working with absolute offsets folds the four quadrants into one, so the star comes out the
  // same on both sides of each axis.
  const float ax = std::fabs(dx), ay = std::fabs(dy);
  // Long thin rays on the axes, short faint ones on the diagonals.
  const float rays = std::exp(-ay * ay / (0.02f * size * size) - ax / (0.45f * size) -
                              ax * ax / (2 * size * size)) +
                     std::exp(-ax * ax / (0.02f * size * size) - ay / (0.45f * size) -
                              ay * ay / (2 * size * size));
  // u is the distance along the nearest diagonal and v the distance across it; 0.7071 is 1/√2. An
  // offset of (10, 10) gives u = 14.1 and v = 0, the middle of a diagonal ray.
  const float u = (ax + ay) * 0.7071f, v = std::fabs(ax - ay) * 0.7071f;
  const float diagonals = 0.35f * std::exp(-v * v / (0.015f * size * size) - u / (0.2f * size));
  const float core = std::exp(-(ax * ax + ay * ay) / (0.05f * size * size));
  // The sum is not limited to 1: at the centre it is 2 + 0.35 + 1.5 = 3.85. Callers that use it as
  // an opacity must clamp it, while the logo keeps the excess as light.
  return rays + diagonals + 1.5f * core;
}

Canvas drawLogo() {
  Canvas c = blackCell(288, 80);
  const TextMask name = fitText(U"ほしくず工房", TextStyle{30, 3, 0.5f, 1}, 200, 40, 10);
  const TextMask latin = fitText(U"HOSHIKUZU KOBO", TextStyle{11, 3.2f, 0.2f, 1}, 200, 12, 6);
  const Mask::Box nb = name.mask.ink(), lb = latin.mask.ink();
  const int textL = 76;
  // Offsets are taken from the ink and not from the mask, so the padding does not move the text.
  // With nb.x0 = 10, nx is 66 and the ink starts at 66 + 10 = 76.
  const int nx = textL - nb.x0, ny = 14 - nb.y0;
  // The latin line is centred under the name by half the difference of their ink widths: 200 over
  // 150 moves it 25 pixels in from textL.
  const int lx = textL + ((nb.x1 - nb.x0) - (lb.x1 - lb.x0)) / 2 - lb.x0, ly = 54 - lb.y0;
  c.addMask(gaussianBlur(name.mask, 3.0f), nx, ny, paleGold * 0.9f);
  c.addMask(name.mask, nx, ny, warmWhite * 1.1f);
  c.addMask(latin.mask, lx, ly, paleGold * 0.8f);
  c.paintLight([&](float x, float y) {
    const float s = starLight(x - 40, y - 40, 34);
    const float glow = std::exp(-(std::pow(x - 40, 2.0f) + std::pow(y - 40, 2.0f)) / 200.0f);
    // A fine rule between the name and the latin line.
    const float lineY = 47.5f, half = float(nb.x1 - nb.x0) / 2, mid = float(textL) + half;
    // The rule is brightest under the middle of the name and fades linearly to nothing at its two
    // ends; the clamp keeps it from going negative beyond them.
    const float rule =
        std::exp(-std::pow((y - lineY) / 0.5f, 2.0f)) * clamp01(1 - std::fabs(x - mid) / half);
    // Star dust trailing off over the name, fainter and finer as it goes.
    float dust = 0;
    // Nine specks run from about (66, 27) to (263, 17) while their weight drops from 1 to 0.3. The
    // sines and cosines of i scatter them off a smooth curve, yet give the same picture on each
    // run.
    for (int i = 0; i < 9; ++i) {
      const float t = float(i) / 8.0f;
      const float dx = 66 + 200 * t + 6 * std::sin(float(i) * 2.3f),
                  dy = 24 - 16 * std::sin(t * 2.6f) + 3 * std::cos(float(i) * 1.7f);
      const float size = 1.25f - 0.5f * t;
      dust += (1 - 0.7f * t) *
              std::exp(-(std::pow(x - dx, 2.0f) + std::pow(y - dy, 2.0f)) / (size * size));
    }
    return warmWhite * (1.2f * s) + paleGold * (0.3f * glow) + paleGold * (0.6f * rule) +
           mix(warmWhite, cyan, 0.3f) * (1.8f * dust);
  });
  // The layers above add light with no ceiling, so tone mapping has to wait for the last of them.
  // The edge fade then works on the finished pixels.
  c.toneMapLight();
  c.fadeEdges(3);
  return c;
}

Canvas drawTitle() {
  Canvas c(400, 128);
  const TextMask name = fitText(U"ネロカ", TextStyle{92, 16, 1.3f, 1}, 330, 84, 24);
  const Mask::Box b = name.mask.ink();
  // Centres the ink across the 400-pixel cell and puts its top on row 6: ink 300 wide starts at x
  // = 50.
  const int nx = (400 - (b.x1 - b.x0)) / 2 - b.x0, ny = 6 - b.y0;
  // Painted back to front: wide violet glow, tight gold glow, then the letters. A glow drawn later
  // would veil the letters.
  c.drawMask(gaussianBlur(name.mask, 12), nx, ny, hex(0x6a5ad8), 0.9f);
  c.drawMask(gaussianBlur(name.mask, 3.5f), nx, ny, paleGold, 0.75f);
  for (int y = 0; y < name.mask.h; ++y)
    for (int x = 0; x < name.mask.w; ++x) {
      // The gradient is measured over the ink's height, 0 at its top and 1 at its bottom, so
      // padding rows do not stretch it. The mask's coverage serves as the opacity.
      const float k = clamp01(float(y - b.y0) / float(b.y1 - b.y0));
      c.blend(nx + x, ny + y,
              solid(mix(hex(0xffffff), mix(warmWhite, paleGold, 0.55f), k), name.mask.at(x, y)));
    }

  // The motto on a fine gold line.
  const TextMask motto = fitText(U"ひかりをあつめて", TextStyle{15, 4, 0.3f, 1}, 170, 18, 4);
  const Mask::Box mb = motto.mask.ink();
  // The ink's middle goes on row 112, the same row the gold line and diamonds use below; move them
  // together.
  const int mw = mb.x1 - mb.x0, mx = (400 - mw) / 2 - mb.x0, my = 112 - (mb.y0 + mb.y1) / 2;
  c.drawMask(gaussianBlur(motto.mask, 1.5f), mx, my, paleGold, 0.4f);
  c.drawMask(motto.mask, mx, my, mix(warmWhite, paleGold, 0.35f), 1);
  // The line starts 14 pixels clear of the motto, whatever width the text gets. For mw = 160 the
  // gap is 94, so the two halves run from x = 106 out to 36 and from 294 out to 364.
  const float gap = float(mw) / 2 + 14;
  c.paint(
      [&](float x, float y) {
        const float dx = std::fabs(x - 200);
        float a = 0;
        if (dx > gap && dx < gap + 70) a = hairline(y - 112.0f, 0.9f) * (1 - (dx - gap) / 70);
        // A signed distance to a diamond centred 5 pixels inside the gap, mirrored to both sides
        // by dx. Subtracting it from 0.5 in the next step gives an edge about one pixel soft.
        const float diamond = (std::fabs(dx - gap + 5) + std::fabs(y - 112) - 2.6f) * 0.7071f;
        a = std::max(a, clamp01(0.5f - diamond));
        // Two small stars by the name.
        const float st = starLight(x - 352, y - 18, 12) + 0.7f * starLight(x - 44, y - 70, 8);
        return over(solid(warmWhite, clamp01(st)), solid(gold, a));
      },
      3);
  c.fadeEdges(3, true);
  return c;
}

Canvas drawEntry(std::u32string_view text) {
  Canvas c(240, 32);
  const TextMask t = fitText(text, TextStyle{22, 3, 0.45f, 1}, 220, 26, 6);
  const Mask::Box b = t.mask.ink();
  // The ink starts at x = 6 in each entry, so the menu lines up on the left, and is centred in
  // height. With ink 19 high, 6.5 spare rows round to 7.
  const int dx = 6 - b.x0, dy = int(std::lround(float(32 - (b.y1 - b.y0)) / 2.0f)) - b.y0;
  c.drawMask(gaussianBlur(t.mask, 1.6f), dx + 2, dy + 2, hex(0x000000), 0.9f);
  c.drawMask(gaussianBlur(t.mask, 2.0f), dx, dy, hex(0x9f8cff), 0.25f);
  c.drawMask(t.mask, dx, dy, hex(0xffffff), 1);
  return c;
}

// Cursor: a small shooting star pointing at the entry.
Canvas drawCursor() {
  Canvas c(64, 32);
  c.paint(
      [](float x, float y) {
        const float dx = x - 46, dy = y - 16;
        const float star = starLight(dx, dy, 13);
        float tail = 0;
        // The tail trails left of the star and falls as a square: 1 at the star, 0.25 at 17
        // pixels, 0 at 34. The range check matters, as the square would grow again past 34.
        if (dx < 0 && dx > -34) tail = std::pow(1 + dx / 34, 2.0f) * std::exp(-dy * dy / 1.2f);
        const float glow = std::exp(-(dx * dx + dy * dy) / 40.0f);
        Px p = solid(paleGold, 0.55f * glow);
        p = over(solid(mix(paleGold, warmWhite, 0.5f), clamp01(0.9f * tail)), p);
        p = over(solid(warmWhite, clamp01(star)), p);
        return p;
      },
      3);
  c.fadeEdges(3, true);
  return c;
}

// The controls, keys in gold keycaps and their actions in soft white.
Canvas drawFooter() {
  Canvas c(448, 32);
  struct Item {
    std::u32string_view key, action;
  };
  const Item items[] = {
      {U"Z", U"けってい"}, {U"X", U"もどる"}, {U"↑↓", U"えらぶ"}, {U"Esc", U"おわる"}};
  const TextStyle keyStyle{13, 0.5f, 0.25f, 1}, wordStyle{15, 1, 0.3f, 1};
  struct Placed {
    TextMask key, word;
    int keyW, wordW;
  };
  // Two passes: all items are measured first, because the row can be centred only once its total
  // width is known.
  std::vector<Placed> placed;
  int total = 0;
  const int capPad = 5, keyGap = 6, itemGap = 22;
  for (const Item& it : items) {
    Placed p{renderText(it.key, keyStyle, 3), renderText(it.action, wordStyle, 3), 0, 0};
    const Mask::Box kb = p.key.mask.ink(), wb = p.word.mask.ink();
    // The minimum gives narrow keys a common cap width: ink 8 wide or less makes 18, ink 24 wide
    // makes 34.
    p.keyW = std::max(kb.x1 - kb.x0 + 2 * capPad, 18);
    p.wordW = wb.x1 - wb.x0;
    total += p.keyW + keyGap + p.wordW;
    placed.push_back(std::move(p));
  }
  total += itemGap * (int(std::size(items)) - 1);
  int x = (448 - total) / 2;
  for (const Placed& p : placed) {
    const Mask::Box kb = p.key.mask.ink(), wb = p.word.mask.ink();
    const float capL = float(x), capR = float(x + p.keyW);
    c.paint(
        [&](float px, float py) {
          // Taking 2 off the box distance grows the cap by 2 pixels and rounds its corners. d is
          // negative inside, which picks the dark fill, and the gold outline peaks at d = 0.
          const float d = sdBox(px, py, (capL + capR) / 2, 16, (capR - capL) / 2 - 0.5f, 9) - 2;
          return over(solid(gold, 0.8f * clamp01(1.0f - std::fabs(d) * 1.4f)),
                      solid(hex(0x1a1226), d < 0 ? 0.8f : 0));
        },
        3);
    const int kx = x + (p.keyW - (kb.x1 - kb.x0)) / 2 - kb.x0, ky = 16 - (kb.y0 + kb.y1) / 2;
    c.drawMask(p.key.mask, kx, ky, paleGold, 1);
    x += p.keyW + keyGap;
    const int wy = 16 - (wb.y0 + wb.y1) / 2;
    c.drawMask(p.word.mask, x - wb.x0, wy, hex(0xe6dccb), 0.95f);
    x += p.wordW + itemGap;
  }
  return c;
}

}  // namespace

Canvas makeTitleSheet() {
  Canvas sheet(512, 512);
  // Just the left and top come from the layout. Each cell's size is fixed in its draw function, so
  // a size changed there has to be matched in the layout by hand.
  sheet.blit(drawEntry(U"はじめる"), sprites::kMenuEntries[0].left, sprites::kMenuEntries[0].top);
  sheet.blit(drawEntry(U"ランキング"), sprites::kMenuEntries[1].left, sprites::kMenuEntries[1].top);
  sheet.blit(drawEntry(U"おわる"), sprites::kMenuEntries[2].left, sprites::kMenuEntries[2].top);
  sheet.blit(drawCursor(), sprites::kMenuCursor.left, sprites::kMenuCursor.top);
  sheet.blit(drawFooter(), sprites::kFooter.left, sprites::kFooter.top);
  sheet.blit(drawTitle(), sprites::kTitle.left, sprites::kTitle.top);
  sheet.blit(drawLogo(), sprites::kLogo.left, sprites::kLogo.top);
  return sheet;
}

}  // namespace assetgen
