// FLV demuxing from memory (the goal: 500 MB/s or more): a file of
// interleaved 400-byte sound tags and 6000-byte picture tags read whole,
// and the same bytes through the parser of appended data in 64 KiB pieces,
// and read tag by tag from the store a download goes into (memory, or the
// temporary cache file), as a file play reads them.
#include "media/FlvReader.h"
#include "media/MediaFileLoader.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qelmedia;

namespace {

std::vector<uint8_t> makeFile() {
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};
    for (uint32_t n = 0; n < 4000; n++) {
        const bool video = n % 3 == 0;
        const uint32_t size = video ? 6000 : 400, time = n * 10;
        const uint8_t h[11] = {uint8_t(video ? 9 : 8), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                               uint8_t(time >> 16), uint8_t(time >> 8), uint8_t(time), 0, 0, 0, 0};
        f.insert(f.end(), h, h + 11);
        f.insert(f.end(), size, uint8_t(n));
        f.insert(f.end(), 4, 0);
    }
    return f;
}

void wholeFile(benchmark::State& state) {
    const std::vector<uint8_t> file = makeFile();
    for (auto _ : state) {
        size_t at = 13, tags = 0;
        FlvTag tag;
        size_t size = 0;
        while (readFlvTag(file.data() + at, file.size() - at, tag, size) == FlvRead::kOk) {
            at += size;
            tags++;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(wholeFile);

void appendedPieces(benchmark::State& state) {
    const std::vector<uint8_t> file = makeFile();
    for (auto _ : state) {
        FlvStreamParser p;
        p.reset(true);
        size_t tags = 0;
        FlvTag tag;
        for (size_t at = 0; at < file.size(); at += 65536) {
            p.push(file.data() + at, std::min<size_t>(65536, file.size() - at));
            while (p.next(tag) == FlvRead::kOk)
                tags++;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(appendedPieces);

// Argument: 0 the memory store, 1 the cache file (written before timing).
void downloadStore(benchmark::State& state) {
    const std::vector<uint8_t> file = makeFile();
    MediaFileLoader store(state.range(0) == 1);
    for (size_t at = 0; at < file.size(); at += 65536)
        store.onStreamData(file.data() + at, std::min<size_t>(65536, file.size() - at), int64_t(file.size()));
    store.onStreamEnd();
    store.drain();
    if (store.queuedWrites() != (state.range(0) == 1))
        state.SkipWithError("no cache file");
    std::vector<uint8_t> window;
    for (auto _ : state) {
        size_t at = 13, tags = 0;
        FlvTag tag;
        size_t size = 0;
        uint8_t head[11];
        while (store.readAt(int64_t(at), head, 11)) {
            const size_t body = size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
            window.resize(11 + body);
            if (!store.readAt(int64_t(at), window.data(), window.size()) ||
                readFlvTag(window.data(), window.size(), tag, size) != FlvRead::kOk)
                break;
            at += size;
            tags++;
        }
        benchmark::DoNotOptimize(tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(downloadStore)->Arg(0)->Arg(1);

} // namespace
