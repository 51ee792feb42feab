// IpAddress: the address of a network peer, IPv4 or IPv6.
//
// A plain value: a family flag and 16 address bytes in network order (IPv4
// uses the first four, the rest stay zero). Sockets record their peer in it,
// and the ping and host-resolver tables use it as a sorted key, hence the
// ordering below. It owns nothing.
#pragma once

#include <cstdint>

struct sockaddr;

namespace hlx {

class IpAddress {
public:
    static constexpr int32_t kIpv4 = 0;
    static constexpr int32_t kIpv6 = 1;

    IpAddress() = default;
    IpAddress(const IpAddress&) = default;
    IpAddress& operator=(const IpAddress&) = default;
    virtual ~IpAddress() = default;

    static IpAddress FromIpv4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3);
    static IpAddress FromIpv6(const uint8_t bytes[16]);
    // IPv4 and IPv6 socket addresses; any other family gives an empty address.
    static IpAddress FromSocketAddress(const sockaddr* address);

    bool operator==(const IpAddress& other) const;
    bool operator!=(const IpAddress& other) const { return !(*this == other); }
    // Family first; IPv4 by the four bytes read as one unsigned 32-bit word,
    // IPv6 by its eight 16-bit words, lexicographically.
    bool operator<(const IpAddress& other) const;

    int32_t family = kIpv4;
    uint8_t bytes[16] = {};
};

}  // namespace hlx
