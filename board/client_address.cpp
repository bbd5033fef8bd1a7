// Addresses as 16 bytes, CIDR matching and the forwarded client.
#include "board/client_address.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>

namespace board {
namespace {

// The first 12 bytes mark an IPv4 address and the last four hold it, so one 16-byte comparison
// serves both families.
constexpr IpAddress kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool isMapped(const IpAddress& a) { return std::memcmp(a.data(), kMappedPrefix.data(), 12) == 0; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

IpAddress masked(IpAddress a, int bits) {
  for (int i = 0; i < 16; ++i) {
    // How many leading bits of byte i survive. With bits = 20 the bytes keep 8, 8, 4 and then 0;
    // 0xff00 >> 4 cut to a byte is 0xf0.
    const int keep = std::min(8, std::max(0, bits - 8 * i));
    a[size_t(i)] &= uint8_t(0xff00 >> keep);
  }
  return a;
}

}  // namespace

// Both sides are masked, so a base with host bits set still matches its whole network.
bool Cidr::contains(const IpAddress& a) const { return masked(a, bits) == masked(base, bits); }

std::optional<IpAddress> parseAddress(std::string_view text) {
  text = trimmed(text);
  // "[::1]" as some proxies write it.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  // Shorter than the buffer, so the zeroed rest ends the string as inet_pton needs.
  if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
  char buf[INET6_ADDRSTRLEN] = {};
  std::memcpy(buf, text.data(), text.size());
  IpAddress a{};
  in_addr v4{};
  // Dotted IPv4 gets the mapped prefix, so it yields the same bytes as its ::ffff: spelling and
  // both compare equal.
  if (inet_pton(AF_INET, buf, &v4) == 1) {
    a = kMappedPrefix;
    std::memcpy(a.data() + 12, &v4, 4);
    return a;
  }
  if (inet_pton(AF_INET6, buf, a.data()) == 1) return a;
  return std::nullopt;
}

std::optional<Cidr> parseCidr(std::string_view text) {
  text = trimmed(text);
  const size_t slash = text.find('/');
  const std::optional<IpAddress> base = parseAddress(text.substr(0, slash));
  if (!base) return std::nullopt;
  // The prefix length is read in the family of the base, so a mapped base takes at most 32.
  const int full = isMapped(*base) ? 32 : 128;
  int bits = full;
  if (slash != std::string_view::npos) {
    const std::string_view n = text.substr(slash + 1);
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), bits);
    if (ec != std::errc() || end != n.data() + n.size() || bits < 0 || bits > full)
      return std::nullopt;
  }
  return Cidr{*base, bits + (full == 32 ? 96 : 0)};
}

std::optional<std::vector<Cidr>> parseCidrList(std::string_view text) {
  std::vector<Cidr> out;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    // An empty entry between commas does not parse and fails the whole list.
    const std::optional<Cidr> c = parseCidr(text.substr(0, comma));
    if (!c) return std::nullopt;
    out.push_back(*c);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string addressText(const IpAddress& a) {
  // The "?" stands if inet_ntop fails and leaves the buffer alone.
  char buf[INET6_ADDRSTRLEN] = "?";
  if (isMapped(a)) {
    inet_ntop(AF_INET, a.data() + 12, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET6, a.data(), buf, sizeof buf);
  }
  return buf;
}

std::string limitKey(const IpAddress& a, int ipv6Bits) {
  // IPv4 skips the mask: cutting the mapped form to 64 bits would give every IPv4 client the same
  // key.
  if (isMapped(a) || ipv6Bits >= 128) return addressText(a);
  return addressText(masked(a, ipv6Bits)) + "/" + std::to_string(ipv6Bits);
}

bool trustedPeer(const IpAddress& peer, const std::vector<Cidr>& trusted) {
  for (const Cidr& c : trusted) {
    if (c.contains(peer)) return true;
  }
  return false;
}

IpAddress forwardedClient(const IpAddress& peer, std::string_view forwardedFor,
                          const std::vector<Cidr>& trusted) {
  // The header counts only when a trusted proxy sent it; from other peers it is ignored.
  if (!trustedPeer(peer, trusted)) return peer;
  IpAddress client = peer;
  // Right to left: each trusted hop vouches for the address left of it.
  while (!forwardedFor.empty()) {
    const size_t comma = forwardedFor.rfind(',');
    const std::string_view entry =
        comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1);
    forwardedFor =
        comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    const std::optional<IpAddress> hop = parseAddress(entry);
    // client keeps the last address read, or the peer if there was none.
    if (!hop) break;  // unreadable: nothing left of it can be vouched for
    client = *hop;
    if (!trustedPeer(client, trusted)) break;
  }
  return client;
}

}  // namespace board
