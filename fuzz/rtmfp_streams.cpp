// Hostile messages about a group stream: headers, availability and
// fragments as a neighbour might send them, and the fragments fed to a
// subscriber's reassembly. Nothing may read past the input, crash or grow
// past the reassembly's bounds; what decodes must encode back to the same
// meaning.
#include "net/rtmfp/StreamFragments.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coreplayer::rtmfp;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmfp_streams: check failed at line %d\n", line);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> in(data, data + size);
    const uint8_t* p = in.data();

    StreamHeader h, again;
    if (decodeStreamHeader(p, size, h)) {
        Bytes wire = encodeStreamHeader(h);
        check(decodeStreamHeader(wire.data(), wire.size(), again));
        check(again.streamId == h.streamId && again.key == h.key && again.windowMs == h.windowMs &&
              again.idleTimeoutMs == h.idleTimeoutMs && again.windowMs >= StreamHeader::kShortestWindowMs);
    }

    RangeSet have, back;
    uint64_t highest = 0, highestBack = 0;
    Bytes availability(in);
    if (!availability.empty())
        availability[0] = streammsg::kAvailability;
    if (decodeStreamAvailability(availability.data(), availability.size(), have, highest) && !have.isEmpty()) {
        check(have.highest() == highest && have.valueCount() <= kAvailabilityBits + 1);
        Bytes wire = encodeStreamAvailability(have, 0);
        check(decodeStreamAvailability(wire.data(), wire.size(), back, highestBack));
        check(highestBack == highest && back.valueCount() == have.valueCount());
    }

    // The input as a run of fragment messages, each led by a length byte.
    StreamReassembler r;
    size_t delivered = 0;
    for (size_t at = 0; at < size;) {
        size_t n = std::min<size_t>(in[at], size - at - 1);
        StreamFragment f;
        if (decodeStreamFragment(p + at + 1, n, f)) {
            check(f.data.size() <= n);
            Bytes wire = encodeStreamFragment(f);
            StreamFragment g;
            check(decodeStreamFragment(wire.data(), wire.size(), g) && g.index == f.index && g.data == f.data);
            r.store(f);
        }
        r.deliver([&](const Bytes& m, uint64_t, uint64_t count) {
            delivered += m.size();
            check(count >= 1);
        });
        check(r.count() <= StreamReassembler::kMaxFragments);
        at += n + 1;
    }
    check(delivered <= size);
    return 0;
}
