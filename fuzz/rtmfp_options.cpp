// Hostile RTMFP option lists and variable-length values: the option walker,
// VLU and length decoders, certificates, endpoint discriminators, session
// key components (as a responder would take them) and wire addresses.
// Nothing may read past the input or crash.
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/EndpointAddress.h"
#include "net/rtmfp/crypto/CryptoAdapter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmfp_options: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so reads past it are caught.
    std::vector<uint8_t> in(data, data + size);
    const uint8_t* begin = in.data();
    const uint8_t* end = begin + in.size();
    const uint8_t* p = begin;
    Option o;
    while (p < end && nextOption(p, end, o)) {
        check(p <= end);
        if (!o.marker)
            check(o.value >= begin && o.value + o.length <= end);
    }
    for (const uint8_t* q = begin; q < end; ++q) {
        uint64_t v = 0;
        int n = decodeVlu64(q, &v, end);
        check(n >= 0 && q + n <= end);
        n = decodeLengthField(q, &v, end);
        if (n)
            check(v <= uint64_t(end - q - n));
        uint8_t b[10];
        if (n)
            check(decodeVlu64(b, &v, b + encodeVlu(v, b)) > 0);
    }
    static CryptoAdapter* adapter = new CryptoAdapter(CryptoAdapter::kServer);
    if (RtmfpCertificate* c = adapter->parseCertificate(begin, in.size())) {
        check(c->signedLength() <= in.size());
        for (int g : {2, 5, 14}) {
            size_t kl = 0;
            if (const uint8_t* k = c->staticKey(g, &kl))
                check(k >= c->raw().data() && k + kl <= c->raw().data() + c->raw().size());
        }
        adapter->epdMatchesCertificate(begin, in.size(), *c);
        // As an initiator's certificate and component at once.
        Bytes component;
        SessionCrypto* s = adapter->makeResponderKeyComponent(*c, begin, in.size(), component);
        adapter->releaseSessionCrypto(s);
        adapter->releaseCertificate(c);
    }
    adapter->epdMatchesOwn(begin, in.size());
    PeerIdentity id;
    id.parseEpd(begin, in.size());
    EndpointAddress a;
    if (int n = a.decode(begin, end)) {
        check(n == 7 || n == 19);
        check(a.toText().size() <= 47);
    }
    return 0;
}
