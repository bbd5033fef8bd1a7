// GET /api/players/NAME: the owner's key against this player's.
#include "net/board_name.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/common/player_key.h"
#include "platform/platform.h"

namespace net {
namespace {

// Asks the board in one blocking GET who owns a name and sorts the reply into a NameOnBoard. The
// player's key is loaded first, so a key that cannot be used ends the call before the network is
// opened. The owner the board names is then compared with that key's public half.
constexpr int kConnectTimeoutS = 3;
constexpr int kRequestTimeoutS = 5;
constexpr size_t kMaxReply = 1 << 20;

// Every byte but the unreserved ones as %XX, as a URL's path segment needs.
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would otherwise turn negative and come out
    // as %FF instead of %C3.
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out.push_back(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

}  // namespace

NameOnBoard askBoardAboutName(const std::string& boardUrl, const std::string& name,
                              const std::string& keyFile, plat::KeyProblem* problem) {
  plat::PlayerKey key;
  if (!plat::loadOrCreatePlayerKey(keyFile.c_str(), key, problem)) return NameOnBoard::kNoKey;
  if (!plat::httpOpen()) return NameOnBoard::kUnreachable;
  std::string base = boardUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/api/players/" + escaped(name);
  plat::HttpRequest ask;
  ask.url = url.c_str();
  ask.connectTimeoutS = kConnectTimeoutS;
  ask.timeoutS = kRequestTimeoutS;
  std::vector<uint8_t> body(kMaxReply);
  const plat::HttpReply reply = plat::httpRequest(ask, body);
  plat::httpClose();
  // Comes before the status checks, so even a 404 that was cut off does not count as a free name.
  if (reply.overflow) return NameOnBoard::kUnreachable;  // cut off: no answer
  if (reply.status == 404) return NameOnBoard::kFree;
  if (reply.status != 200) return NameOnBoard::kUnreachable;
  // With exceptions off, a body that is not JSON comes back as discarded; only the bytes received
  // are parsed, not the whole buffer.
  const auto doc =
      nlohmann::json::parse(body.begin(), body.begin() + long(reply.length), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return NameOnBoard::kUnreachable;
  const auto owner = doc.find("owner");
  if (owner == doc.end() || !owner->is_string()) return NameOnBoard::kFree;
  return owner->get<std::string>() == key.publicHex.data() ? NameOnBoard::kYours
                                                           : NameOnBoard::kTaken;
}

}  // namespace net
