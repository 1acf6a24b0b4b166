/*
 * Holds one IPv4 or IPv6 socket address with its port, converts between the two families and turns
 * it into wire bytes, text and a hash. Everything works on storage_, whose family field decides
 * which layout is valid; addressLength() and addressBytes() hide that choice from the other
 * methods. A family that is neither of the two makes the address empty, with length 0 and null
 * bytes. Port and address stay in network byte order, and port() and setPort() convert. origin_
 * travels beside the socket address through copyFrom(), encode() and decode().
 */
#include "net/rtmfp/base/EndpointAddress.h"

#include "net/rtmfp/base/ByteBuffer.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>

namespace coreplayer::rtmfp {

namespace {
const uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
}

EndpointAddress::EndpointAddress() { std::memset(&storage_, 0, sizeof storage_); }

// `raw` must hold a full structure of the family it names; memcpy means it needs no particular
// alignment. Another family returns false and leaves the address as it was, and origin_ is not
// touched in either case.
bool EndpointAddress::setFromSockaddr(const void* raw) {
    if (!raw)
        return false;
    sa_family_t family;
    std::memcpy(&family, raw, sizeof family);
    if (family == AF_INET) {
        std::memset(&storage_, 0, sizeof storage_);
        std::memcpy(&storage_.v4, raw, sizeof(sockaddr_in));
        return true;
    }
    if (family == AF_INET6) {
        std::memcpy(&storage_.v6, raw, sizeof(sockaddr_in6));
        return true;
    }
    return false;
}

// An empty source fails like a null one and the old address stays, so this cannot be used to clear
// an address.
bool EndpointAddress::copyFrom(const EndpointAddress* other) {
    if (!other || !setFromSockaddr(&other->storage_))
        return false;
    origin_ = other->origin_;
    return true;
}

// The caller passes the room available in *lengthInOut and gets back the size written. With too
// little room, or an empty address, nothing is written.
bool EndpointAddress::copySockaddr(void* destination, uint32_t* lengthInOut) const {
    uint32_t n = sockaddrLength();
    if (!n || !destination || !lengthInOut || *lengthInOut < n)
        return false;
    std::memcpy(destination, &storage_, n);
    *lengthInOut = n;
    return true;
}

uint32_t EndpointAddress::sockaddrLength() const {
    return family() == AF_INET ? sizeof(sockaddr_in) : family() == AF_INET6 ? sizeof(sockaddr_in6) : 0;
}

uint32_t EndpointAddress::addressLength() const {
    return family() == AF_INET ? 4 : family() == AF_INET6 ? 16 : 0;
}

// The pointer leads into this object, so a later change of the address changes the bytes behind
// it.
const uint8_t* EndpointAddress::addressBytes() const {
    if (family() == AF_INET)
        return reinterpret_cast<const uint8_t*>(&storage_.v4.sin_addr);
    if (family() == AF_INET6)
        return storage_.v6.sin6_addr.s6_addr;
    return nullptr;
}

uint16_t EndpointAddress::port() const {
    return addressLength() ? ntohs(storage_.v4.sin_port) : 0; // same offset in both
}

bool EndpointAddress::setPort(uint16_t port) {
    if (!addressLength())
        return false;
    storage_.v4.sin_port = htons(port);
    return true;
}

// IPv4 always fits into IPv6, but the reverse needs the mapped prefix ::ffff:. An empty address
// converts to neither family.
bool EndpointAddress::canConvertTo(int f) const {
    if (f == family())
        return f == AF_INET || f == AF_INET6;
    if (family() == AF_INET && f == AF_INET6)
        return true;
    return family() == AF_INET6 && f == AF_INET && std::memcmp(addressBytes(), kMappedPrefix, 12) == 0;
}

bool EndpointAddress::setFamily(int f, bool convert) {
    if (f != AF_INET && f != AF_INET6)
        return false;
    if (f == family())
        return true;
    uint8_t address[16];
    uint32_t had = addressLength();
    // An empty address has nothing to carry over: it just takes the family.
    if (convert && had && !canConvertTo(f))
        return false;
    // The bytes are saved first because addressBytes() points into the storage that is about to be
    // cleared.
    if (had)
        std::memcpy(address, addressBytes(), had);
    uint16_t p = storage_.v4.sin_port;
    std::memset(&storage_, 0, sizeof storage_);
    storage_.v4.sin_family = sa_family_t(f);
    storage_.v4.sin_port = p;
    if (convert && had) {
        if (f == AF_INET6) {
            std::memcpy(storage_.v6.sin6_addr.s6_addr, kMappedPrefix, 12);
            std::memcpy(storage_.v6.sin6_addr.s6_addr + 12, address, 4);
        } else {
            std::memcpy(&storage_.v4.sin_addr, address + 12, 4);
        }
    }
    return true;
}

uint32_t EndpointAddress::hash() const {
    // The image is built field by field so that flow information and scope stay zero. equals()
    // ignores them as well, so equal addresses get equal hashes.
    uint8_t image[28] = {};
    uint32_t n = sockaddrLength();
    if (!n)
        return 0;
    // Length byte 0, family, port, no flow information, address, no scope.
    image[1] = uint8_t(family());
    std::memcpy(image + 2, &storage_.v4.sin_port, 2);
    if (family() == AF_INET)
        std::memcpy(image + 4, addressBytes(), 4);
    else
        std::memcpy(image + 8, addressBytes(), 16);
    return bufferHash(image, n);
}

// origin_, flow information and scope do not take part in the comparison.
bool EndpointAddress::equals(const EndpointAddress* other) const {
    // Two empty addresses match: same (no) family, port 0, no address bytes.
    return other && family() == other->family() &&
           storage_.v4.sin_port == other->storage_.v4.sin_port &&
           (addressLength() == 0 || std::memcmp(addressBytes(), other->addressBytes(), addressLength()) == 0);
}

// Writes a flag byte, the address and the port, so `d` needs 7 bytes for IPv4 and 19 for IPv6.
// Address bytes 1 2 3 4 with port 1935 and origin 0 give 00 01 02 03 04 07 8F. An empty address
// becomes seven zero bytes, which decode() reads back as an IPv4 address of zeros.
int EndpointAddress::encode(uint8_t* d) const {
    uint32_t n = addressLength();
    if (!n) {
        std::memset(d, 0, 7);
        return 7;
    }
    d[0] = uint8_t((family() == AF_INET6 ? 0x80 : 0) | origin_);
    std::memcpy(d + 1, addressBytes(), n);
    std::memcpy(d + 1 + n, &storage_.v4.sin_port, 2);
    return int(n + 3);
}

// Returns the bytes consumed, 7 or 19. The size is checked before anything is written, so a short
// input returns 0 and keeps the old address. Bit 0x80 of the flag byte selects IPv6 and the low
// two bits are the origin.
int EndpointAddress::decode(const uint8_t* s, const uint8_t* limit) {
    if (!s || !limit || limit - s < 1)
        return 0;
    bool v6 = s[0] & 0x80;
    int n = v6 ? 19 : 7;
    if (limit - s < n)
        return 0;
    std::memset(&storage_, 0, sizeof storage_);
    origin_ = s[0] & 3;
    if (v6) {
        storage_.v6.sin6_family = AF_INET6;
        std::memcpy(storage_.v6.sin6_addr.s6_addr, s + 1, 16);
        std::memcpy(&storage_.v6.sin6_port, s + 17, 2);
    } else {
        storage_.v4.sin_family = AF_INET;
        std::memcpy(&storage_.v4.sin_addr, s + 1, 4);
        std::memcpy(&storage_.v4.sin_port, s + 5, 2);
    }
    return n;
}

// `bare` leaves out the port and, for IPv6, the brackets that separate the address from it. An
// empty address gives an empty string.
std::string EndpointAddress::toText(bool bare) const {
    char out[64];
    const uint8_t* a = addressBytes();
    if (!a)
        return {};
    std::string text;
    if (family() == AF_INET) {
        std::snprintf(out, sizeof out, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        text = out;
    } else {
        uint16_t g[8];
        for (int i = 0; i < 8; ++i)
            g[i] = uint16_t(a[2 * i] << 8 | a[2 * i + 1]);
        // Finds the longest run of zero groups, the first one winning a tie. A single zero group
        // is not worth shortening and is printed as 0.
        int bestStart = -1, bestLength = 0;
        for (int i = 0; i < 8;) {
            if (g[i]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < 8 && !g[j])
                ++j;
            if (j - i > bestLength) {
                bestStart = i;
                bestLength = j - i;
            }
            i = j;
        }
        if (bestLength < 2)
            bestStart = -1;
        std::string s;
        // Six leading zero groups, or five followed by ffff, print the last four bytes in dotted
        // form. ::1 has seven zero groups and so stays hexadecimal.
        if (bestStart == 0 && (bestLength == 6 || (bestLength == 5 && g[5] == 0xFFFF))) {
            std::snprintf(out, sizeof out, "::%s%u.%u.%u.%u", bestLength == 5 ? "ffff:" : "", a[12], a[13],
                          a[14], a[15]);
            s = out;
        } else {
            for (int i = 0; i < 8; ++i) {
                if (i == bestStart) {
                    // One colon is enough here because the next group writes its own in front: 1,
                    // 0, 0, 5 begins as 1::5. A run that reaches the last group has no successor,
                    // so it adds the second colon itself.
                    s += ':';
                    i += bestLength - 1;
                    if (i == 7)
                        s += ':';
                    continue;
                }
                if (i > 0)
                    s += ':';
                std::snprintf(out, sizeof out, "%x", g[i]);
                s += out;
            }
        }
        text = bare ? s : "[" + s + "]";
    }
    if (!bare)
        text += ":" + std::to_string(port());
    return text;
}

// Null entries and addresses of other families are skipped, so the list can be shorter than n and
// its positions need not match the array's. A null array with n above 0 gives a null reference,
// while n = 0 gives an empty list.
Ref<HandleList> EndpointAddress::listFromSockaddrs(const void* const* array, size_t n) {
    if (n > 0 && !array)
        return Ref<HandleList>();
    auto list = makeRef<HandleList>(true);
    for (size_t i = 0; i < n; ++i) {
        auto a = makeRef<EndpointAddress>();
        if (array[i] && a->setFromSockaddr(array[i]))
            list->append(a.get());
    }
    return list;
}

} // namespace coreplayer::rtmfp
