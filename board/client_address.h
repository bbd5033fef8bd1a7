// Who a request comes from: the peer's address, or behind a reverse proxy
// the board trusts, the rightmost X-Forwarded-For address that is not one
// of its proxies (the addresses left of it are whatever the client wrote).
// Limits count IPv6 clients by their network (a /64 by default): one
// subscriber holds a whole /64, so a /128 is no one's measure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// An IPv6 address, IPv4 ones as ::ffff:a.b.c.d.
using IpAddress = std::array<uint8_t, 16>;

struct Cidr {
  IpAddress base{};
  int bits = 128;  // of the IPv6 form: an IPv4 /24 is 120
  bool contains(const IpAddress& a) const;
};

std::optional<IpAddress> parseAddress(std::string_view text);
// "10.0.0.0/8", "::1/128", "2001:db8::/32", or one address.
std::optional<Cidr> parseCidr(std::string_view text);
// A comma-separated list of them; nothing when one does not read.
std::optional<std::vector<Cidr>> parseCidrList(std::string_view text);

// The address as text (IPv4 in dotted form).
std::string addressText(const IpAddress& a);

// What limits count a client by: an IPv4 address as it is, an IPv6 one's
// first `ipv6Bits` bits ("2001:db8:1:2::/64").
std::string limitKey(const IpAddress& a, int ipv6Bits);

// The client of a request from `peer` with this X-Forwarded-For header
// (empty: none): the peer unless it is a trusted proxy; then the rightmost
// forwarded address not trusted (the leftmost when all are, the peer when
// the header holds none it can read).
IpAddress forwardedClient(const IpAddress& peer, std::string_view forwardedFor,
                          const std::vector<Cidr>& trusted);

bool trustedPeer(const IpAddress& peer, const std::vector<Cidr>& trusted);

}  // namespace board
