// GET /api/players/NAME with libcurl: the owner's key against this player's.
#include "tools/settings/board_name.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

#include "platform/common/player_key.h"

namespace {

// Asks a ranking board over HTTP whether a player name is free, held by this player's key or held
// by another. askBoardAboutName loads the key first, sends one blocking GET, and lets keep gather
// the reply in a string local to the call. The HTTP status is judged before the body, so JSON is
// parsed only after a 200. Failures to load the key, set up libcurl, finish the transfer or read
// the JSON all come back as kUnreachable.
constexpr long kConnectTimeoutS = 3;
// Limits the whole request, connecting included, so the two limits do not add up: the call blocks
// for about 5 seconds at most, not 8. Both are long because curl_easy_setopt is variadic and reads
// a long for these options.
constexpr long kRequestTimeoutS = 5;
constexpr size_t kMaxReply = 1 << 20;

// libcurl calls this once for each piece of the body that arrives, so it must append, not assign.
// Returning a count other than the one offered makes libcurl abort the transfer; curl_easy_perform
// then fails and the caller reports kUnreachable. A body of exactly 1,048,576 bytes still passes.
size_t keep(char* data, size_t size, size_t count, void* context) {
  auto* body = static_cast<std::string*>(context);
  const size_t n = size * count;
  if (body->size() + n > kMaxReply) return 0;  // cut off: no answer
  body->append(data, n);
  return n;
}

}  // namespace

NameOnBoard askBoardAboutName(const std::string& boardUrl, const std::string& name,
                              const std::string& keyFile) {
  plat::PlayerKey key;
  if (!plat::loadOrCreatePlayerKey(keyFile.c_str(), key)) return NameOnBoard::kUnreachable;
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return NameOnBoard::kUnreachable;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return NameOnBoard::kUnreachable;
  std::string base = boardUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Percent-encodes the name so that a space, slash or UTF-8 byte stays inside one path segment:
  // "a b" becomes "a%20b". The result belongs to libcurl and is released with curl_free once it
  // has been copied into url.
  char* escaped = curl_easy_escape(curl, name.data(), int(name.size()));
  const std::string url = base + "/api/players/" + (escaped != nullptr ? escaped : "");
  curl_free(escaped);
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keep);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestTimeoutS);
  // Keeps libcurl from using signals for its timeouts, which could disturb other threads of the
  // process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  // Stays 0 when the transfer fails, even if a status line had already arrived, so the checks
  // below end in kUnreachable. Redirects are not followed, as that is libcurl's default, so a 301
  // ends there too.
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_global_cleanup();
  if (status == 404) return NameOnBoard::kFree;
  if (status != 200) return NameOnBoard::kUnreachable;
  // The false turns exceptions off: malformed text gives a discarded value, which the next line
  // tests for.
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return NameOnBoard::kUnreachable;
  const auto owner = doc.find("owner");
  // A 200 whose object has no owner, or one that is not a string, counts as a free name just like
  // a 404.
  if (owner == doc.end() || !owner->is_string()) return NameOnBoard::kFree;
  // An exact, case-sensitive comparison, so the board's hex must use the same letter case as
  // publicHex.
  return owner->get<std::string>() == key.publicHex.data() ? NameOnBoard::kYours
                                                           : NameOnBoard::kTaken;
}
