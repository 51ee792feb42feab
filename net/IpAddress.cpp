/*
 * Builds peer addresses from raw bytes or socket structures and compares them as keys. The
 * factories start from a default object, so bytes they do not fill stay zero, and both comparisons
 * settle the family before looking at the address bytes.
 */
#include "net/IpAddress.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace hlx {

IpAddress IpAddress::FromIpv4(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    IpAddress address;
    address.family = kIpv4;
    address.bytes[0] = b0;
    address.bytes[1] = b1;
    address.bytes[2] = b2;
    address.bytes[3] = b3;
    return address;
}

IpAddress IpAddress::FromIpv6(const uint8_t bytes[16]) {
    IpAddress address;
    address.family = kIpv6;
    std::memcpy(address.bytes, bytes, 16);
    return address;
}

IpAddress IpAddress::FromSocketAddress(const sockaddr* address) {
    IpAddress out;
    // Null gives family kIpv4 with zero bytes, which compares equal to 0.0.0.0.
    if (address == nullptr) {
        return out;
    }
    if (address->sa_family == AF_INET) {
        sockaddr_in v4;
        // The caller's storage must hold a whole sockaddr_in. The family needs no assignment,
        // since kIpv4 is the default.
        std::memcpy(&v4, address, sizeof(v4));
        std::memcpy(out.bytes, &v4.sin_addr, 4);
    } else if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof(v6));
        out.family = kIpv6;
        std::memcpy(out.bytes, &v6.sin6_addr, 16);
    }
    return out;
}

bool IpAddress::operator==(const IpAddress& other) const {
    if (family != other.family) {
        return false;
    }
    const size_t length = family == kIpv4 ? 4 : 16;
    return std::memcmp(bytes, other.bytes, length) == 0;
}

bool IpAddress::operator<(const IpAddress& other) const {
    if (family != other.family) {
        return family < other.family;
    }
    if (family == kIpv4) {
        // The four bytes as one word in memory order, as the tables sort them.
        uint32_t left;
        uint32_t right;
        std::memcpy(&left, bytes, 4);
        std::memcpy(&right, other.bytes, 4);
        return left < right;
    }
    for (int i = 0; i < 8; ++i) {
        uint16_t left;
        uint16_t right;
        std::memcpy(&left, bytes + 2 * i, 2);
        std::memcpy(&right, other.bytes + 2 * i, 2);
        if (left != right) {
            return left < right;
        }
    }
    return false;
}

}  // namespace hlx
