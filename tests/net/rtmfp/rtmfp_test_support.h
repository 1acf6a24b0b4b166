#pragma once
// What the RTMFP tests share: an IPv4 endpoint from its text, and the flow
// signature of a stream.
#include "net/rtmfp/FlowMetadata.h"
#include "net/rtmfp/base/EndpointAddress.h"

#include <arpa/inet.h>
#include <cstdint>

namespace coreplayer::rtmfp::testsupport {

inline void setV4(EndpointAddress& a, const char* ip, uint16_t port) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(port);
    inet_pton(AF_INET, ip, &s.sin_addr);
    a.setFromSockaddr(&s);
}

// The metadata of a flow of stream `id` (a send flow's signature).
inline Bytes streamSignature(uint32_t id = 3) {
    Bytes b;
    FlowMetadataCodec().encode(Ref<FlowMetadata>::adopt(new FlowMetadata(0, id)).get(), b);
    return b;
}

} // namespace coreplayer::rtmfp::testsupport
