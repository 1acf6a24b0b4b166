#pragma once
// One UDP endpoint (IPv4 or IPv6 address and port). In memory it is the
// platform's socket address, so the UDP sockets take it unchanged; on the
// wire it is the RFC 7016 address: flags (0x80 IPv6, low 2 bits origin),
// 4 or 16 address bytes, then the port.
#include "net/rtmfp/base/RefObject.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace coreplayer::rtmfp {

class EndpointAddress : public RefObject {
public:
    EndpointAddress();
    bool setFromSockaddr(const void* raw);
    bool copyFrom(const EndpointAddress* other);
    bool copySockaddr(void* destination, uint32_t* lengthInOut) const;

    int family() const { return storage_.v4.sin_family; }
    uint32_t sockaddrLength() const;
    uint32_t addressLength() const;
    const uint8_t* addressBytes() const;
    uint16_t port() const;
    bool setPort(uint16_t port);
    const void* sockaddrData() const { return &storage_; }

    bool canConvertTo(int family) const;
    bool setFamily(int family, bool convert);
    uint32_t hash() const;
    bool equals(const EndpointAddress* other) const;

    uint8_t origin() const { return origin_; }
    void setOrigin(uint8_t origin) { origin_ = origin & 3; }

    // 7 or 19 bytes; an empty address writes 7 zero bytes.
    int encode(uint8_t* destination) const;
    // Bytes read, 0 when the announced 7 or 19 bytes do not fit.
    int decode(const uint8_t* source, const uint8_t* limit);
    // "a.b.c.d:port" or "[v6]:port"; bare leaves out brackets and port.
    std::string toText(bool bare = false) const;

    // A new retaining list of new addresses, one for each IPv4 or IPv6
    // entry of the array (null entries and other families are left out);
    // null when n > 0 and there is no array.
    static Ref<HandleList> listFromSockaddrs(const void* const* array, size_t n);

private:
    union {
        sockaddr_in v4;
        sockaddr_in6 v6;
    } storage_;
    uint8_t origin_ = 0;
};

} // namespace coreplayer::rtmfp
