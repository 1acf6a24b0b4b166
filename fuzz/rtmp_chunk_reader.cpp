// Hostile RTMP byte streams after a good handshake: chunk headers of every
// format, control messages (chunk size 0 or 2^31, windows, bandwidths,
// aborts, unknown types) and lengths past the limit. The reader either keeps
// reading or fails; it never crashes, hangs or holds more than its limit.
// Bytes are handed over in slices whose sizes come from the input, and the
// writer answers every reader event as the transport would.
#include "net/rtmp/RtmpChunkStream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace coreplayer;

namespace {
#define check(x) checkAt((x), __LINE__)
void checkAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "rtmp_chunk_reader: check failed at line %d\n", line);
        std::abort();
    }
}

// A few messages from the writer, so mutations start from real chunks.
std::vector<uint8_t> seedChunks() {
    RtmpWriter w([] { return 0u; });
    std::vector<uint8_t> out;
    w.setSink([&](const uint8_t* b, int32_t n) {
        out.insert(out.end(), b, b + n);
        return n;
    });
    auto* s = new RtmpChunkStream();
    int left = 4;
    s->source = [&left]() -> FlvMessage* {
        if (left-- <= 0)
            return nullptr;
        FlvMessage* m = FlvMessage::create(300);
        m->setType(left % 2 ? 20 : 9);
        m->setDataSize(uint32_t(100 + left * 60));
        m->setTimestamp(uint32_t(left) * 0x800000u);
        return m;
    };
    w.addChunkStream(s, 10, nullptr);
    w.setPeerBandwidth(5000, 7000, 0);
    bool wrote;
    w.step(wrote);
    std::vector<uint8_t> s1(1536, 0);
    w.handleReaderEvent(RtmpReader::kS1Complete, nullptr, s1.data(), 0);
    w.step(wrote);
    out.clear();
    for (int i = 0; i < 64; i++)
        if (FlvMessage* m = w.step(wrote))
            FlvMessage::release(m);
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> seed = seedChunks();
    std::vector<uint8_t> in;
    in.push_back(3);
    in.insert(in.end(), 3072, 0);
    if (size && (data[0] & 1))
        in.insert(in.end(), seed.begin(), seed.end());
    in.insert(in.end(), data, data + size);

    RtmpReader reader([] { return 0u; });
    RtmpWriter writer([] { return 0u; });
    writer.setSink([](const uint8_t*, int32_t n) { return n; });
    reader.setEventCallback([&](int e, FlvMessage* m, const uint8_t* b, uint32_t v) {
        bool ok = writer.handleReaderEvent(e, m, b, v);
        if (e == RtmpReader::kAckDue && !ok)
            FlvMessage::release(m);
        return ok || e == RtmpReader::kUserControl;
    });
    size_t at = 0, sliceIndex = 0;
    reader.setSource([&](uint8_t* buffer, int32_t max, bool& more) {
        size_t slice = size ? size_t(data[sliceIndex++ % size] % 97) + 1 : 4096;
        size_t n = std::min({slice, size_t(max), in.size() - at});
        std::copy(in.begin() + long(at), in.begin() + long(at + n), buffer);
        at += n;
        if (at == in.size())
            more = false;
        return int32_t(n);
    });
    // Each pass either consumes bytes or ends: no hang.
    for (int pass = 0; pass < 100000 && at < in.size() && !reader.failed(); pass++) {
        size_t before = at;
        bool more = true;
        while (FlvMessage* m = reader.readMessage(more)) {
            check(m->dataSize() <= RtmpReader::kMaxMessageLength);
            FlvMessage::release(m);
        }
        reader.checkAcknowledgement(1);
        bool wrote;
        for (int i = 0; i < 8; i++)
            if (FlvMessage* m = writer.step(wrote))
                FlvMessage::release(m);
        check(at > before || reader.failed() || at == in.size());
    }
    check(reader.chunkSize() >= 1 && reader.chunkSize() <= RtmpReader::kMaxMessageLength);
    return 0;
}
