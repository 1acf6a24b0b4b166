// The RTMP chunk writer feeding the chunk reader in memory (the goal: at
// least 1 GB/s at chunk size 4096 and 300 MB/s at 128): 64 KiB video
// messages through the writer's scheduling and headers and the reader's
// framing, past the handshake.
#include "net/rtmp/RtmpChunkStream.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace coreplayer;

namespace {

// Joins an RTMP writer to a reader through the byte vector `wire`, with `at` as the read position.
// After a made-up handshake, each pass lets the writer pull 16 messages from `source` and drain
// them into `wire`, then has the reader parse them all back.
void chunkBench(benchmark::State& state) {
    uint32_t chunkSize = uint32_t(state.range(0));
    const uint32_t kMessage = 65536;
    RtmpWriter writer([] { return 0u; });
    RtmpReader reader([] { return 0u; });
    // Nobody answers the writer here, and the reader's acknowledgements are off, so the writer
    // must not hold back for them.
    writer.setFlowControl(false);
    std::vector<uint8_t> wire;
    // One pass carries 16 x 65536 = 1048576 payload bytes. Chunk headers come on top, so the
    // vector may still grow early on; clear() keeps its capacity.
    wire.reserve(1 << 20);
    size_t at = 0;
    writer.setSink([&](const uint8_t* b, int32_t n) {
        wire.insert(wire.end(), b, b + n);
        return n;
    });
    reader.setSource([&](uint8_t* b, int32_t max, bool& more) {
        size_t n = std::min(size_t(max), wire.size() - at);
        std::copy(wire.begin() + long(at), wire.begin() + long(at + n), b);
        at += n;
        if (at == wire.size())
            more = false;
        return int32_t(n);
    });
    reader.setEventCallback([](int e, FlvMessage* m, const uint8_t*, uint32_t) {
        if (e == RtmpReader::kAckDue)
            FlvMessage::release(m);
        return true;
    });
    reader.setAcksEnabled(false);
    std::vector<uint8_t> payload(kMessage, 0x5A);
    int queued = 0;
    auto* stream = new RtmpChunkStream();
    // Messages are created and filled inside the timed loop, so the figure includes that copy.
    stream->source = [&]() -> FlvMessage* {
        if (queued <= 0)
            return nullptr;
        queued--;
        FlvMessage* m = FlvMessage::create(kMessage);
        m->setType(FlvMessage::kVideo);
        m->setStreamId(1);
        m->append(payload.data(), kMessage);
        return m;
    };
    writer.addChunkStream(stream, 10, nullptr);
    // Handshake: the reader side gets a server's S0, S1 and S2.
    bool wrote;
    writer.step(wrote);
    std::vector<uint8_t> s1(1536, 0);
    writer.handleReaderEvent(RtmpReader::kS1Complete, nullptr, s1.data(), 0);
    writer.step(wrote);
    // This replaces the writer's own handshake bytes with what a reader expects: 1 + 1536 + 1536
    // bytes, led by version 3.
    wire.assign(3073, 0);
    wire[0] = 3;
    // The new size travels in `wire` behind the handshake, and the reader meets both in the first
    // pass.
    writer.queueSetChunkSize(chunkSize);
    for (int i = 0; i < 4; i++)
        FlvMessage::release(writer.step(wrote));
    size_t bytes = 0;
    for (auto _ : state) {
        queued = 16;
        for (;;) {
            FlvMessage* m = writer.step(wrote);
            FlvMessage::release(m);
            if (!wrote)
                break;
        }
        bool more = true;
        int got = 0;
        while (FlvMessage* m = reader.readMessage(more)) {
            got++;
            FlvMessage::release(m);
        }
        if (got != 16 || reader.failed())
            state.SkipWithError("messages lost");
        bytes += size_t(16) * kMessage;
        // Both must be reset together: `wire.size() - at` is unsigned and would wrap if `at`
        // stayed behind.
        wire.clear();
        at = 0;
    }
    state.SetBytesProcessed(int64_t(bytes));
}

} // namespace

BENCHMARK(chunkBench)->Arg(128)->Arg(4096);
