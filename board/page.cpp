// The web page in the game's night palette: indigo sky, warm white text,
// gold rules, Mincho headings; histogram bars pale gold, the viewer's own
// score rose.
#include "board/page.h"

#include <algorithm>
#include <cstdio>

#include "board/board_text.h"

namespace board {
namespace {

constexpr int kBuckets = 20;
// The drawing is 640 by 224: bars in the upper 200, the score labels in the 24 below, and 40 at
// the left for the highest count.
constexpr int kChartW = 640, kChartH = 200, kAxisH = 24, kPadL = 40;

// Goes into the style element unescaped. The rose and gold are repeated as literals in
// renderHistogram, so a change of palette has to be made in both places.
const char kStyle[] = R"(
body { margin: 0; min-height: 100vh; color: #fff6e0;
  background: linear-gradient(#0b0f2a, #03040c) fixed;
  font-family: "IPAPMincho", "IPAMincho", "Noto Serif CJK JP", serif; }
main { max-width: 760px; margin: 0 auto; padding: 24px 16px 48px; }
h1 { font-weight: normal; font-size: 40px; letter-spacing: 0.2em; margin: 8px 0 0;
  color: #fff6e0; text-shadow: 0 0 12px #7fe6ff66; }
h2 { font-weight: normal; font-size: 20px; color: #e8c872; margin: 28px 0 8px;
  border-bottom: 1px solid #b8944a; padding-bottom: 4px; }
p.sub { color: #e8c872; margin: 4px 0 0; letter-spacing: 0.1em; }
p.mine { color: #ff7fb0; }
svg { display: block; background: #0b0f2a; border: 1px solid #b8944a; }
table { width: 100%; border-collapse: collapse; background: #120a18; }
th { text-align: left; font-weight: normal; color: #e8c872; padding: 6px 10px;
  border-bottom: 1px solid #b8944a; }
td { padding: 5px 10px; border-bottom: 1px solid #b8944a44; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
tr.mine td { color: #ff7fb0; }
a { color: #7fe6ff; }
p.empty { color: #fff6e0aa; }
p.lang { float: right; margin: 0; font-size: 14px; }
)";

// The cast makes the argument match %lld whatever type int64_t is on the platform. The longest
// result, a sign and 19 digits, fits the buffer.
std::string numberText(int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
  return buf;
}

}  // namespace

// Cuts the range from the lowest to the highest score into 20 bars of equal span and draws those
// that hold a score. The bar of `highlight` is rose, the others gold.
std::string renderHistogram(const std::vector<int32_t>& scores, std::optional<int32_t> highlight) {
  std::string svg = "<svg id=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    numberText(kChartW) + "\" height=\"" + numberText(kChartH + kAxisH) +
                    "\" role=\"img\" aria-label=\"score histogram\">";
  // An empty frame is still a valid drawing, and the minimum and maximum below need at least one
  // score.
  if (scores.empty()) return svg + "</svg>";
  // Held in 64 bits so that the difference of two 32-bit scores cannot overflow.
  int64_t lo = *std::min_element(scores.begin(), scores.end());
  int64_t hi = *std::max_element(scores.begin(), scores.end());
  // Rounded up so that 20 bars cover every score, the highest included. Scores from 0 to 100 give
  // 120 / 20 = 6, so the bars reach from 0 to 119 and 100 falls in bar 16. When all scores are
  // equal the span is 1.
  int64_t width = std::max<int64_t>(1, (hi - lo + kBuckets) / kBuckets);  // score span of a bar
  int counts[kBuckets] = {};
  for (int32_t s : scores) ++counts[std::min<int64_t>(kBuckets - 1, (s - lo) / width)];
  // At least 1, since there is a score, so the division for the bar height holds.
  int most = *std::max_element(counts, counts + kBuckets);
  // The highlighted play need not be among the scores, so one outside the range goes to the first
  // or last bar. With no highlight, -1 matches no bar.
  int mineBucket =
      highlight ? int(std::clamp<int64_t>((*highlight - lo) / width, 0, kBuckets - 1)) : -1;
  double barW = double(kChartW - kPadL - 8) / kBuckets;
  char buf[512];
  for (int i = 0; i < kBuckets; ++i) {
    if (counts[i] == 0) continue;
    // The fullest bar is 184 high, which leaves 16 above it. One play against 1000 would be 0.184
    // high and hardly visible, hence the minimum of 2.
    double h = std::max(2.0, double(kChartH - 16) * counts[i] / most);
    // SVG counts y downwards, so a bar starts at kChartH - h to stand on the axis. Taking 2 off
    // the width leaves a gap between neighbours. The title gives the span with both ends included:
    // with a span of 6 from 0, the second bar reads 6-11.
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\">"
                  "<title>%lld-%lld: %d</title></rect>",
                  kPadL + i * barW + 1, kChartH - h, barW - 2, h,
                  i == mineBucket ? "#ff7fb0" : "#e8c872", static_cast<long long>(lo + i * width),
                  static_cast<long long>(lo + (i + 1) * width - 1), counts[i]);
    svg += buf;
  }
  // The right label is the end of the last bar, not the highest score: for scores from 0 to 100 it
  // reads 119. The number at the top left is the count in the fullest bar.
  std::snprintf(
      buf, sizeof buf,
      "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#b8944a\"/>"
      "<text x=\"%d\" y=\"%d\" fill=\"#fff6e0\" font-size=\"12\">%lld</text>"
      "<text x=\"%d\" y=\"%d\" fill=\"#fff6e0\" font-size=\"12\" text-anchor=\"end\">%lld</text>"
      "<text x=\"4\" y=\"14\" fill=\"#e8c872\" font-size=\"12\">%d</text>",
      kPadL, kChartH, kChartW - 8, kChartH, kPadL, kChartH + 16, static_cast<long long>(lo),
      kChartW - 8, kChartH + 16, static_cast<long long>(lo + kBuckets * width - 1), most);
  svg += buf;
  return svg + "</svg>";
}

namespace {

// The page's words in one language: English, or Japanese when the request
// asks for it (?lang=ja); the counts take their plural where English needs it.
struct PageWords {
  // Both tables below fill these fields by position, and all are plain strings, so a swapped or
  // missing entry still compiles. The words go into the page unescaped and must be valid HTML as
  // they stand.
  const char* lang;
  const char* title;
  const char* subtitle;
  // The count words bring their own leading space, which English needs and Japanese does not.
  const char* player;
  const char* players;
  const char* play;
  const char* plays;
  const char* verified;
  const char* histogram;
  const char* ranking;
  const char* noPlays;
  const char* name;
  const char* score;
  const char* received;
  const char* replay;
  const char* bestKnown;
  const char* atMost;
  const char* ofAtMost;
  const char* otherLanguage;  // the switch to the other language
  // The link ?lang=ja replaces the whole query of the current address, so a marked play is not
  // carried over to the other language.
  const char* otherLink;
  const char* playInBrowser;
};

constexpr PageWords kEnglish{"en",
                             "ネロカ online ranking",
                             "online ranking",
                             " player",
                             " players",
                             " play",
                             " plays",
                             ", every one re-run and verified",
                             "Score distribution",
                             "Ranking",
                             "No plays yet.",
                             "name",
                             "score",
                             "received (UTC)",
                             "replay",
                             "best known ",
                             "at most ",
                             " of at most ",
                             "日本語",
                             "?lang=ja",
                             "Play in the browser"};
// One and many are the same word here, so counted gives the same text whichever it picks.
constexpr PageWords kJapanese{"ja",
                              "ネロカ オンラインランキング",
                              "オンラインランキング",
                              "人",
                              "人",
                              "プレイ",
                              "プレイ",
                              "（すべて再実行して確かめました）",
                              "とくてん分布",
                              "ランキング",
                              "まだ記録がありません。",
                              "なまえ",
                              "とくてん",
                              "受けつけ（UTC）",
                              "リプレイ",
                              "これまでの最高 ",
                              "上限 ",
                              "／上限 ",
                              "English",
                              "/",
                              "ブラウザであそぶ"};

const PageWords& wordsFor(bool japanese) { return japanese ? kJapanese : kEnglish; }

// Only exactly 1 takes the singular: 0 players, 1 player, 2 players.
std::string counted(int64_t n, const char* one, const char* many) {
  return numberText(n) + (n == 1 ? one : many);
}

// A value of 0 is unknown and left out. With 900 and a bound of 1000 the English text is "best
// known 900 of at most 1000", with the bound alone "at most 1000", and with neither it is empty.
std::string bestKnownIn(const BestKnown& best, const PageWords& w) {
  std::string text;
  if (best.best() > 0) text = w.bestKnown + numberText(best.best());
  if (best.bound > 0) text += (text.empty() ? w.atMost : w.ofAtMost) + numberText(best.bound);
  return text;
}

}  // namespace

// In English whatever language a page is shown in.
std::string bestKnownText(const BestKnown& best) { return bestKnownIn(best, kEnglish); }

// Builds the page from top to bottom in one string. Text that comes with a play, its name and
// receipt time, goes through htmlEscape; the words, the style and the numbers are added directly.
std::string renderPage(const PageData& d) {
  const PageWords& w = wordsFor(d.japanese);
  std::string h;
  h.reserve(16384);
  h += "<!DOCTYPE html>\n<html lang=\"";
  h += w.lang;
  h += "\"><head><meta charset=\"utf-8\">"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
       "<title>";
  h += w.title;
  h += "</title><style>";
  h += kStyle;
  h += "</style></head><body><main>\n<p class=\"lang\"><a id=\"language\" href=\"";
  h += w.otherLink;
  h += "\">";
  h += w.otherLanguage;
  h += "</a></p><h1>ネロカ</h1><p class=\"sub\">";
  h += w.subtitle;
  h += " — ";
  h += counted(d.total, w.player, w.players);
  h += d.japanese ? "、" : ", ";
  h += counted(d.plays, w.play, w.plays);
  h += w.verified;
  h += "</p>\n";
  h += "<p class=\"sub\"><a id=\"play\" href=\"/play/\">";
  h += w.playInBrowser;
  h += "</a></p>\n";
  // Shown even when the marked play is too far down for the table. The rank comes from the caller,
  // which looks it up by the player's name.
  if (d.mine) {
    h += "<p class=\"mine\">" + htmlEscape(d.mine->name) + " — " + numberText(d.mine->score) +
         " — #" + numberText(d.myRank) + "</p>\n";
  }
  h += "<h2>";
  h += w.histogram;
  h += "</h2>\n";
  // Takes every ranked score, not only those of the rows in the table.
  h += renderHistogram(d.scores, d.mine ? std::optional<int32_t>(d.mine->score) : std::nullopt);
  if (const std::string best = bestKnownIn(d.best, w); !best.empty()) {
    h += "\n<p class=\"sub\" id=\"best-known\">" + best + "</p>";
  }
  h += "\n<h2>";
  h += w.ranking;
  h += "</h2>\n";
  if (d.top.empty()) {
    h += "<p class=\"empty\">";
    h += w.noPlays;
    h += "</p>\n";
  } else {
    h += "<table id=\"ranking\"><thead><tr><th>#</th><th>" + std::string(w.name) + "</th><th>" +
         w.score + "</th><th>" + w.received + "</th><th>" + w.replay +
         "</th></tr></thead><tbody>\n";
    for (size_t i = 0; i < d.top.size(); ++i) {
      const Entry& e = d.top[i];
      // Matched by id, not by name, so only the very play that was asked for is marked.
      bool mine = d.mine && d.mine->id == e.id;
      h += mine ? "<tr class=\"mine\">" : "<tr>";
      // The rank is the row's position plus one, so `top` must be in ranking order and begin with
      // the first place.
      h += "<td class=\"num\">" + numberText(int64_t(i) + 1) + "</td><td class=\"name\">" +
           htmlEscape(e.name) + "</td><td class=\"num\">" + numberText(e.score) + "</td><td>" +
           htmlEscape(e.receivedAt) + "</td><td><a class=\"watch\" href=\"/watch/" +
           numberText(e.id) + "\">みる</a> · <a href=\"/api/replays/" + numberText(e.id) +
           "\" download=\"neroka-" + numberText(e.id) + ".nrp\">.nrp</a></td></tr>\n";
    }
    h += "</tbody></table>\n";
  }
  h += "</main></body></html>\n";
  return h;
}

}  // namespace board
