// The web game's files, read once at start and answered from memory with
// their types, how long a browser may keep them, and the page's content
// security policy: scripts and the module from the board itself only,
// WebAssembly compiled but nothing evaluated from text.
#include "board/web_game.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "board/board_log.h"
#include "board/board_text.h"
#include "board/sha256.h"

namespace board {
namespace {

namespace fs = std::filesystem;

// With default-src 'none', a kind of load that has no directive here is refused, so a page that
// starts to use a new one needs its directive added. base-uri, form-action and frame-ancestors do
// not fall back to default-src and have to be spelled out.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "connect-src 'self'; font-src 'self'; img-src 'self' blob:; media-src 'self' blob:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// Counts everything read, the page and the compressed twins included.
constexpr size_t kMaxWebBytes = size_t(64) << 20;

// The match is case-sensitive, and an unlisted extension gets the generic type. As secure sends
// nosniff, the browser will not guess a better one, so a new kind of file in the build needs its
// line here.
const char* typeOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".html") return "text/html; charset=utf-8";
  if (ext == ".js") return "text/javascript; charset=utf-8";
  if (ext == ".wasm") return "application/wasm";
  if (ext == ".css") return "text/css; charset=utf-8";
  if (ext == ".woff2") return "font/woff2";
  if (ext == ".png") return "image/png";
  if (ext == ".wav") return "audio/wav";
  if (ext == ".mp3") return "audio/mpeg";
  if (ext == ".json") return "application/json";
  if (ext == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Call it once contentType is set: the policy is added only when the type begins with text/html.
void secure(Answer& a) {
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  a.headers.emplace_back("Referrer-Policy", "same-origin");
  if (a.contentType.rfind("text/html", 0) == 0) {
    a.headers.emplace_back("Content-Security-Policy", kPolicy);
  }
}

// Whether Accept-Encoding takes the coding (a q of 0 refuses it).
bool accepts(const std::string& header, const std::string& coding) {
  // The first item that names the coding decides. For br, "gzip, br; q=0" passes over gzip, then
  // the stripped "br;q=0" leaves the parameter "q=0", which gives false. A "*" is not taken for
  // any coding.
  for (size_t at = 0; at < header.size();) {
    size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string item = header.substr(at, end - at);
    at = end + 1;
    item.erase(
        std::remove_if(item.begin(), item.end(), [](char c) { return c == ' ' || c == '\t'; }),
        item.end());
    const size_t semi = item.find(';');
    if (item.substr(0, semi) != coding) continue;
    const std::string params = semi == std::string::npos ? "" : item.substr(semi + 1);
    return params.rfind("q=", 0) != 0 || std::strtod(params.c_str() + 2, nullptr) > 0;
  }
  return false;
}

// NAME.0123456789ab.EXT, as make_page.py names what never changes.
bool hashNamed(const std::string& file) {
  const size_t ext = file.rfind('.');
  // The test against 13 comes first so that ext - 13 cannot wrap. In "game.0123456789ab.js" the
  // last dot is at 17, so the other must be at 4, with the twelve digits between them.
  if (ext == std::string::npos || ext < 13 || file[ext - 13] != '.') return false;
  return std::all_of(file.begin() + long(ext - 12), file.begin() + long(ext),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Answer notFound() {
  Answer a = errorAnswer(404, "not found");
  secure(a);
  return a;
}

}  // namespace

WebGame::WebGame(const std::string& folder, Store& store) : store_(store) {
  // The page stays empty, so available() is false and both routes answer 404.
  if (folder.empty()) return;
  std::error_code ec;
  const fs::path root(folder);
  size_t total = 0;
  for (auto it = fs::recursive_directory_iterator(root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    total += body.size();
    // A file that did not open has its fail bit set and is passed over. Reading through the buffer
    // iterators leaves the stream's own state alone, so a file read to its end still counts as
    // good.
    if (!in.good() && !in.eof()) continue;
    // Ends the walk: this file and those not yet visited are left out, while those already taken
    // stay.
    if (total > kMaxWebBytes) break;
    const std::string name = fs::relative(it->path(), root, ec).generic_string();
    // Kept out of files_, so /play/game.html answers 404 instead of sending the page with its
    // {{entry}} mark unfilled.
    if (name == "game.html") {
      page_ = std::move(body);
      continue;
    }
    File f;
    f.type = typeOf(it->path());
    // Taken from the uncompressed body. The quotes are part of the tag, and play() puts the
    // coding's name before the closing one.
    f.etag = "\"" +
             sha256Hex(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()))
                 .substr(0, 16) +
             "\"";
    f.named = hashNamed(fs::path(name).filename().string());
    f.body = std::move(body);
    files_.emplace(name, std::move(f));
  }
  // NAME.br and NAME.gz are NAME's compressed twins, not files of their own.
  for (const char* suffix : {".br", ".gz"}) {
    // The body of "game.wasm.br" moves into the br of "game.wasm" and its own entry goes. A
    // compressed file whose plain name is absent stays an ordinary file. `name` refers into the
    // entry, so it must not be used after the erase.
    for (auto it = files_.begin(); it != files_.end();) {
      const std::string& name = it->first;
      const size_t n = name.size();
      const auto base = n > 3 && name.compare(n - 3, 3, suffix) == 0
                            ? files_.find(name.substr(0, n - 3))
                            : files_.end();
      if (base == files_.end()) {
        ++it;
        continue;
      }
      (std::string(suffix) == ".br" ? base->second.br : base->second.gz) =
          std::move(it->second.body);
      it = files_.erase(it);
    }
  }
  if (page_.empty()) {
    logWarn("no web game; /play/ and /watch/ answer 404").field("folder", folder);
  }
}

// The attributes go into the page as they are, so the caller must have escaped them. The mark is
// replaced in a copy; page_ keeps it for the next answer.
Answer WebGame::pageWith(const std::string& attributes) const {
  Answer a;
  a.contentType = "text/html; charset=utf-8";
  a.body = page_;
  if (const size_t at = a.body.find("{{entry}}"); at != std::string::npos) {
    a.body.replace(at, 9, attributes);
  }
  a.headers.emplace_back("Cache-Control", "no-cache");
  secure(a);
  return a;
}

Answer WebGame::play(const std::string& rest, const std::string& ifNoneMatch,
                     const std::string& acceptEncoding) const {
  if (!available()) return notFound();
  if (rest.empty()) return pageWith(" data-mode=\"play\"");
  // `rest` is only compared with the names gathered at start; no path is opened for a request.
  const auto it = files_.find(rest);
  if (it == files_.end()) return notFound();
  const File& f = it->second;
  const std::string* body = &f.body;
  std::string coding;
  if (!f.br.empty() && accepts(acceptEncoding, "br")) {
    body = &f.br, coding = "br";
  } else if (!f.gz.empty() && accepts(acceptEncoding, "gzip")) {
    body = &f.gz, coding = "gzip";
  }
  // Each coding its own tag: a cache must not take one for the other.
  const std::string etag =
      coding.empty() ? f.etag : f.etag.substr(0, f.etag.size() - 1) + "-" + coding + "\"";
  Answer a;
  a.contentType = f.type;
  a.headers.emplace_back("ETag", etag);
  // A hashed name changes with its content, so it may be kept for a year; the others must be
  // checked by their tag on each use.
  a.headers.emplace_back("Cache-Control",
                         f.named ? "public, max-age=31536000, immutable" : "no-cache");
  // Sent with the plain body too, since the header's value decided that choice as well.
  if (!f.br.empty() || !f.gz.empty()) a.headers.emplace_back("Vary", "Accept-Encoding");
  if (!coding.empty()) a.headers.emplace_back("Content-Encoding", coding);
  // The whole header must equal the one tag; a list of tags gets the full body.
  if (!ifNoneMatch.empty() && ifNoneMatch == etag) {
    a.status = 304;
  } else {
    a.body = *body;
  }
  secure(a);
  return a;
}

Answer WebGame::watch(const std::string& idText) const {
  if (!available()) return notFound();
  const auto id = parseBoundedInt(idText, 1, INT64_MAX);
  std::optional<Entry> e = id ? store_.entry(*id) : std::nullopt;
  // A hidden entry answers just like one that does not exist.
  if (!e || e->hidden) return notFound();
  const std::string date = e->playedAt.empty() ? e->receivedAt : e->playedAt;
  // The name and date stand inside double-quoted attributes and are escaped for that; the id and
  // score are plain numbers.
  return pageWith(" data-mode=\"watch\" data-id=\"" + std::to_string(e->id) + "\" data-name=\"" +
                  htmlEscape(e->name) + "\" data-score=\"" + std::to_string(e->score) +
                  "\" data-date=\"" + htmlEscape(date) + "\"");
}

}  // namespace board
