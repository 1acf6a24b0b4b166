// Movie loading speed: tag parse throughput over a large generated movie of
// shapes and placements (one core), and zlib and LZMA bodies inflated into
// the movie buffer beside the libraries' own one-shot decoders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <zlib.h>

extern "C" {
#include "LzmaDec.h"
}

#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace coreplayer;

namespace {

// A host that builds no display objects, so placements cost only their parsing and the player's
// own work. The returned pointer is a non-null marker with no object behind it and must not be
// dereferenced.
class NullHost : public MovieHost {
public:
    SObject* placeObject(SObject*, const PlaceRecord&) override { return reinterpret_cast<SObject*>(16); }
};

// frames x (a DefineShape3 and a PlaceObject2), a ShowFrame each.
const std::vector<uint8_t>& bigMovie() {
    // Built on the first call and shared afterwards, so the generation happens once for all the
    // benchmarks.
    static const std::vector<uint8_t> bytes = [] {
        qeltest::SwfMovie m(13);
        const int kFrames = 2000, kPerFrame = 20;
        int id = 1;
        for (int f = 0; f < kFrames; ++f) {
            for (int i = 0; i < kPerFrame; ++i, ++id) {
                // 2000 frames of 20 shapes make 40000 ids, from 2 to 40001. The modulus keeps them
                // within 16 bits even if the counts are raised.
                m.tag(qeltest::tags::kDefineShape3, qeltest::squareShape(static_cast<uint16_t>(id % 60000 + 1), 0xFF000000u | id, 100 + i));
                // The same places 1 to 20 are used in each frame, so the last argument is false
                // only in the first frame, when they are still empty.
                m.tag(qeltest::tags::kPlaceObject2, qeltest::placeAt(static_cast<uint16_t>(i + 1), id % 60000 + 1, i * 20, f > 0));
            }
            m.showFrame();
        }
        return m.build();
    }();
    return bytes;
}

// Makes a new player for each call, so its setup and teardown are part of the time. The whole file
// arrives in one piece and the stream is ended before any jump. Frames count from zero, so with
// 2000 frames the jump goes to 1999.
void loadAndRun(const std::vector<uint8_t>& bytes, bool run) {
    NullHost host;
    ScriptPlayer movie(&host);
    movie.dataReceived(bytes.data(), static_cast<int32_t>(bytes.size()));
    movie.streamEnded();
    if (run) movie.gotoFrame(movie.frameCount() - 1);
    benchmark::DoNotOptimize(movie.currentFrame());
}

void BM_TagParse(benchmark::State& state) {
    const auto& bytes = bigMovie();
    for (auto _ : state) loadAndRun(bytes, true);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_TagParse)->Unit(benchmark::kMillisecond);

// Loading and frame counting only: the intake and header work.
void BM_LoadUncompressed(benchmark::State& state) {
    const auto& bytes = bigMovie();
    for (auto _ : state) loadAndRun(bytes, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadUncompressed)->Unit(benchmark::kMillisecond);

void BM_LoadZlib(benchmark::State& state) {
    // Static, so the compression is done once even though the library may call this function
    // several times to settle its iteration count.
    static const auto bytes = qeltest::toZlibMovie(bigMovie());
    for (auto _ : state) loadAndRun(bytes, false);
    // The rate counts uncompressed bytes, which makes it comparable with the uncompressed load and
    // the one-shot decoder.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigMovie().size()));
}
BENCHMARK(BM_LoadZlib)->Unit(benchmark::kMillisecond);

void BM_ZlibOneShot(benchmark::State& state) {
    static const auto bytes = qeltest::toZlibMovie(bigMovie());
    std::vector<uint8_t> out(bigMovie().size());
    for (auto _ : state) {
        // uncompress takes the capacity in n and writes the produced size back, so n is set again
        // on each pass.
        uLongf n = static_cast<uLongf>(out.size());
        // The first 8 bytes of a compressed movie (signature, version, length) are stored plain,
        // so the zlib stream starts at byte 8.
        uncompress(out.data(), &n, bytes.data() + 8, static_cast<uLong>(bytes.size() - 8));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigMovie().size()));
}
BENCHMARK(BM_ZlibOneShot)->Unit(benchmark::kMillisecond);

void BM_LoadLzma(benchmark::State& state) {
    static const auto bytes = qeltest::toLzmaMovie(bigMovie());
    for (auto _ : state) loadAndRun(bytes, false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigMovie().size()));
}
BENCHMARK(BM_LoadLzma)->Unit(benchmark::kMillisecond);

// The decoder's allocation callbacks. The first parameter is the allocator's own context, which
// malloc and free do not need.
void* allocBlock(void*, size_t size) { return std::malloc(size); }
void freeBlock(void*, void* p) { std::free(p); }

void BM_LzmaOneShot(benchmark::State& state) {
    static const auto bytes = qeltest::toLzmaMovie(bigMovie());
    std::vector<uint8_t> out(bigMovie().size());
    ISzAlloc alloc{allocBlock, freeBlock};
    for (auto _ : state) {
        // Both lengths are updated by the decoder and so are set again on each pass. The output is
        // the movie without its 8 plain header bytes.
        SizeT outLength = out.size() - 8;
        SizeT inLength = bytes.size() - 17;
        ELzmaStatus status;
        // After the 8 header bytes come a 4-byte compressed length and 5 property bytes, so the
        // properties lie at 12 and the data at 17. LZMA_FINISH_END requires the stream to finish
        // exactly at the output length.
        LzmaDecode(out.data(), &outLength, bytes.data() + 17, &inLength, bytes.data() + 12, LZMA_PROPS_SIZE,
                   LZMA_FINISH_END, &status, &alloc);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bigMovie().size()));
}
BENCHMARK(BM_LzmaOneShot)->Unit(benchmark::kMillisecond);

} // namespace
