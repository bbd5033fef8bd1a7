// The board's web page as a browser shows it: headless Chromium takes a
// screenshot (checked for the table and the histogram by their colours) and
// dumps the DOM (checked for names shown as text, never as markup).
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include "files/replay_file.h"
#include "tests/board/board_harness.h"

namespace board_test {
namespace {

struct Rgb {
  int r, g, b;
};

// Pixels of a PNG within `tolerance` of each colour, in order.
std::vector<int> countColours(const fs::path& file, const std::vector<Rgb>& colours,
                              int tolerance) {
  std::vector<int> counts(colours.size(), 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return counts;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return counts;
  for (size_t i = 0; i + 2 < px.size(); i += 3) {
    for (size_t c = 0; c < colours.size(); ++c) {
      if (std::abs(px[i] - colours[c].r) <= tolerance &&
          std::abs(px[i + 1] - colours[c].g) <= tolerance &&
          std::abs(px[i + 2] - colours[c].b) <= tolerance) {
        ++counts[c];
      }
    }
  }
  return counts;
}

ProcessResult chromium(const Scratch& scratch, const std::vector<std::string>& extra) {
  std::vector<std::string> argv = {"/usr/bin/timeout",
                                   "300",
                                   "chromium",
                                   "--headless",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + (scratch.path() / "chromium").string()};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return runProcess(argv, true);  // Chromium talks a lot about the missing D-Bus
}

TEST(BoardPage, ChromiumShowsTableHistogramAndEscapedNames) {
  if (runProcess({"/usr/bin/env", "sh", "-c", "command -v chromium >/dev/null"}).status != 0) {
    GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh)";
  }
  Scratch scratch;
  BoardProcess board(scratch, "sqlite:" + (scratch.path() / "page.db").string(), {"--rate", "0"});
  httplib::Client c("127.0.0.1", board.port());
  c.set_read_timeout(120, 0);
  const std::string markup = "<b onclick=x>";
  const char* const names[] = {"ほしくず", "NEROKA", "\"quoted\" & 'q'", "ネロカ"};
  int64_t mine = 0;
  for (int i = 0; i < 5; ++i) {
    auto file = recordReplay(scratch, playScript(10 + i), "p" + std::to_string(i));
    std::vector<uint8_t> up = named(file, i < 4 ? names[i] : markup);
    // Each name its own player's.
    UploadReply res = upload(c, up, newPlayerKey());
    ASSERT_EQ(res.status, 201) << res.body;
    if (i == 4) mine = nlohmann::json::parse(res.body)["id"];
  }
  const std::string url =
      "http://127.0.0.1:" + std::to_string(board.port()) + "/?id=" + std::to_string(mine);

  ProcessResult dom = chromium(scratch, {"--dump-dom", url});
  ASSERT_EQ(dom.status, 0);
  // The markup name is text in a cell, not an element; quotes arrive intact.
  EXPECT_EQ(dom.out.find("<b "), std::string::npos);
  EXPECT_NE(dom.out.find("&lt;b onclick=x&gt;"), std::string::npos) << dom.out;
  EXPECT_NE(dom.out.find("\"quoted\" &amp; 'q'"), std::string::npos);
  EXPECT_NE(dom.out.find("<table id=\"ranking\">"), std::string::npos);
  EXPECT_NE(dom.out.find("<svg id=\"histogram\""), std::string::npos);
  size_t links = 0;
  for (size_t p = 0; (p = dom.out.find("href=\"/api/replays/", p)) != std::string::npos; ++p)
    ++links;
  EXPECT_EQ(links, 5u);

  fs::path shot = scratch.path() / "page.png";
  ProcessResult snap =
      chromium(scratch, {"--window-size=800,1000", "--screenshot=" + shot.string(), url});
  ASSERT_EQ(snap.status, 0);
  ASSERT_TRUE(fs::exists(shot));
  // Bars pale gold, the viewer's bar rose, the table's lacquer panel.
  std::vector<int> n =
      countColours(shot, {{0xe8, 0xc8, 0x72}, {0xff, 0x7f, 0xb0}, {0x12, 0x0a, 0x18}}, 2);
  EXPECT_GT(n[0], 2000) << "histogram bars";
  EXPECT_GT(n[1], 500) << "the viewer's bar";
  EXPECT_GT(n[2], 40000) << "ranking table";
  if (const char* keep = std::getenv("NEROKA_KEEP_SCREENSHOT"))
    fs::copy_file(shot, keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace board_test
