// ByteArray compression (zlib, raw deflate, LZMA) of 1 MiB of text-like data,
// beside the gzip command line (-9) on the same bytes. Counters: "ratio" is
// compressed size / input size; the gzip run includes process start-up.
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "tests/support/VmBlockCore.h"
#include "vm/builtins/ByteArray.h"
#include "vm/builtins/ByteArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace skarvel;

namespace {

// Words, numbers and markup, repetitive the way logs and documents are.
const std::vector<uint8_t>& sampleData() {
    // Built once from a fixed seed, so the ByteArray cases and gzip all pack the same bytes, and
    // do so again on the next run.
    static const std::vector<uint8_t> data = [] {
        static const char* words[] = {"the", "movie", "clip", "frame", "<item id=\"", "\"/>", "value", "script",
                                      "stage", "render", "bitmap", "sound", "\n", "event", "loader", "text"};
        std::vector<uint8_t> d;
        uint32_t x = 12345;
        while (d.size() < (1u << 20)) {
            x = x * 1103515245u + 12345u;
            // Bits 16 to 19 pick one of the 16 words, so the table must keep 16 entries to match
            // the mask. The first step gives x = 3554416254: word 12, the line break, and 867777 %
            // 5 = 2, so no number follows it.
            std::string w = words[(x >> 16) & 15];
            if ((x >> 12) % 5 == 0)
                w += std::to_string((x >> 8) % 1000);
            d.insert(d.end(), w.begin(), w.end());
            d.push_back(' ');
        }
        // The last word can run past the limit; this cuts the data to exactly 1048576 bytes.
        d.resize(1u << 20);
        return d;
    }();
    return data;
}

// One core for the process: the benchmark library may run a case more than once.
struct Vm {
    // Everything here lives until the process ends. Nothing deletes it, so the collector stays
    // entered between benchmark cases.
    QzGC::GC* gc;
    QzGC::GCScopedEnter* enter;
    qeltest::VmBlockCore* core;
    Toplevel* toplevel;
};

Vm& vm() {
    // Each step needs the one before: the heap for the collector, the entered collector for the
    // core, and a started core before its toplevel is read.
    static Vm v = [] {
        QzGC::GCHeap::init();
        Vm r;
        QzGC::GCConfig c;
        c.mode = QzGC::GCConfig::kDisabled;
        r.gc = new QzGC::GC(QzGC::GCHeap::getHeap(), c);
        r.enter = new QzGC::GCScopedEnter(r.gc);
        r.core = new qeltest::VmBlockCore(r.gc);
        r.core->start();
        r.toplevel = r.core->toplevel;
        return r;
    }();
    return v;
}

// compress works in place, so the array holds packed bytes after each pass and has to be refilled
// before the next. The last pass leaves its packed form behind, which the round-trip check then
// unpacks.
void runByteArray(benchmark::State& state, int32_t algorithm) {
    Vm& v = vm();
    const std::vector<uint8_t>& data = sampleData();
    ByteArrayObject* obj = newByteArray(v.toplevel);
    ByteArray& ba = obj->getByteArray();
    uint32_t packed = 0;
    for (auto _ : state) {
        // Refilling 1 MiB is kept out of the time, so only compress is measured.
        state.PauseTiming();
        ba.clear();
        ba.setPosition(0);
        ba.write(data.data(), uint32_t(data.size()));
        state.ResumeTiming();
        ba.compress(algorithm);
        packed = ba.getLength();
    }
    // The result must come back exactly.
    ba.uncompress(algorithm);
    // The length is compared first, so memcmp never reads past a result that came back short.
    if (ba.getLength() != data.size() || std::memcmp(ba.getArray(), data.data(), data.size()) != 0)
        state.SkipWithError("round trip differs");
    // Lower is better: 262144 packed bytes would give 0.25. The byte rate below counts input
    // bytes, not packed ones.
    state.counters["ratio"] = double(packed) / double(data.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BM_ByteArrayZlib(benchmark::State& state) { runByteArray(state, ByteArray::kZlib); }
void BM_ByteArrayDeflate(benchmark::State& state) { runByteArray(state, ByteArray::kDeflate); }
void BM_ByteArrayLzma(benchmark::State& state) { runByteArray(state, ByteArray::kLzma); }

void BM_GzipCommand(benchmark::State& state) {
    const std::vector<uint8_t>& data = sampleData();
    char path[] = "/tmp/qel_bench_gzip_XXXXXX";
    // mkstemp writes the chosen name over the X's, so path must be a writable array. The command
    // is put together only after this call.
    int fd = mkstemp(path);
    // A short write counts as a failure too, since gzip would then pack less than the other cases
    // do.
    if (fd < 0 || write(fd, data.data(), data.size()) != ssize_t(data.size())) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    close(fd);
    std::string cmd = std::string("gzip -9 -c ") + path;
    size_t packed = 0;
    for (auto _ : state) {
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) {
            state.SkipWithError("cannot run gzip");
            break;
        }
        char buf[65536];
        size_t n, total = 0;
        // The output is read to its end and only counted. Without this gzip would block on a full
        // pipe, and pclose would wait for it or report a failure.
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            total += n;
        if (pclose(p) != 0) {
            state.SkipWithError("gzip failed");
            break;
        }
        packed = total;
    }
    // The failures inside the loop break rather than return, so the sample file is removed on
    // those paths too.
    unlink(path);
    state.counters["ratio"] = double(packed) / double(data.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

} // namespace

BENCHMARK(BM_ByteArrayZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteArrayDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteArrayLzma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipCommand)->Unit(benchmark::kMillisecond);
