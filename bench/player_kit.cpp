// The player kit against the usual alternatives on the same inputs: UTF-8 to
// UTF-16 decoding beside iconv, and HashTable insert and lookup beside
// std::unordered_map.
#include <benchmark/benchmark.h>

#include <iconv.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/kit/HashTable.h"
#include "player/kit/TextConversion.h"

namespace {

// About 64 KiB of text; `mix` selects the share of non-ASCII characters.
std::string makeText(int mix) {
    // The pieces are 2, 6, 4 and 2 bytes long and become 1, 2, 2 and 1 UTF-16 units, so sequences
    // of two, three and four bytes and surrogate pairs all occur.
    static const char* const pieces[] = {"\xC3\xA9", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80", "\xD0\x96"};
    std::string s;
    // The seed is fixed, so a given mix yields the same text for both decoders and on each run.
    uint32_t x = 7;
    // The length is tested before a piece is appended, so the text can end up to 5 bytes over:
    // 65535 plus a 6-byte piece is 65540 + 1 = 65541.
    while (s.size() < 65536) {
        x = x * 1664525u + 1013904223u;
        // The share counts steps, not bytes, and is only near mix: of the 256 values of the top
        // byte, remainders 0 to 55 occur three times and the others twice, so mix 10 takes 30 of
        // 256 steps (about 12%) and mix 60 takes 176 (about 69%).
        if (static_cast<int>((x >> 24) % 100) < mix) s += pieces[(x >> 8) % 4];
        else s += static_cast<char>('a' + (x >> 16) % 26);
    }
    return s;
}

void BM_Utf8ToUtf16_Kit(benchmark::State& state) {
    const std::string text = makeText(static_cast<int>(state.range(0)));
    // One unit per input byte is always enough, since no UTF-8 sequence decodes to more units than
    // it has bytes (four bytes give two units).
    std::vector<char16_t> out(text.size() + 1);
    for (auto _ : state) {
        int32_t n = coreplayer::utf8ToUTF16Buffer(text.data(), static_cast<int32_t>(text.size()), out.data(),
                                                  static_cast<int32_t>(out.size()));
        benchmark::DoNotOptimize(n);
        // Makes the writes to the output buffer count as observed, so they cannot be dropped as
        // dead stores.
        benchmark::ClobberMemory();
    }
    // Throughput is counted in source bytes here and in the iconv run, which keeps the two figures
    // comparable.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Kit)->Arg(0)->Arg(10)->Arg(60);

void BM_Utf8ToUtf16_Iconv(benchmark::State& state) {
    const std::string text = makeText(static_cast<int>(state.range(0)));
    std::vector<char16_t> out(text.size() + 1);
    // Naming the byte order keeps iconv from putting a byte order mark in front of the output.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    // iconv_open signals failure with -1 cast to its handle type, not with null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state) {
        // iconv moves both pointers and lowers both counts as it converts, so all four are set
        // again for each pass; otherwise the second pass would find no input left.
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* dst = reinterpret_cast<char*>(out.data());
        size_t outLeft = out.size() * sizeof(char16_t);
        // A call without buffers puts the shared descriptor back in its initial state; its small
        // cost is part of the figure.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8ToUtf16_Iconv)->Arg(0)->Arg(10)->Arg(60);

std::vector<uintptr_t> makeKeys(size_t n) {
    std::vector<uintptr_t> keys(n);
    uint32_t x = 99;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // Bit 3 is always set, so no key is 0 and all are multiples of 8. It also covers the
        // lowest bit of x: 2 and 3 both give 24, so keys are not guaranteed to be distinct.
        keys[i] = (static_cast<uintptr_t>(x) << 3) | 8; // pointer-like keys
    }
    return keys;
}

void BM_HashInsert_Kit(benchmark::State& state) {
    const auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // Construction and destruction of the table fall inside the timed loop, as they do for the
        // map in BM_HashInsert_Std.
        coreplayer::HashTable t(127);
        for (uintptr_t k : keys) t.insert(k, k);
        benchmark::DoNotOptimize(t.count());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashInsert_Kit)->Arg(1000)->Arg(100000);

void BM_HashInsert_Std(benchmark::State& state) {
    const auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<uintptr_t, uintptr_t> m;
        for (uintptr_t k : keys) m[k] = k;
        benchmark::DoNotOptimize(m.size());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashInsert_Std)->Arg(1000)->Arg(100000);

void BM_HashLookup_Kit(benchmark::State& state) {
    const auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    coreplayer::HashTable t(127);
    // Filled before the loop, so that only lookups are timed.
    for (uintptr_t k : keys) t.insert(k, k);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uintptr_t k : keys) {
            uintptr_t v = 0;
            t.lookup(k, &v);
            // Summing the values gives each lookup a use that the compiler must keep.
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashLookup_Kit)->Arg(1000)->Arg(100000);

void BM_HashLookup_Std(benchmark::State& state) {
    const auto keys = makeKeys(static_cast<size_t>(state.range(0)));
    std::unordered_map<uintptr_t, uintptr_t> m;
    for (uintptr_t k : keys) m[k] = k;
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uintptr_t k : keys) {
            auto it = m.find(k);
            if (it != m.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_HashLookup_Std)->Arg(1000)->Arg(100000);

void BM_StringHashLookup_Kit(benchmark::State& state) {
    std::vector<std::string> names;
    // All names share a 12-character prefix and differ only after it. The largest number, 999 *
    // 7919 = 7911081, fits an int.
    for (int i = 0; i < 1000; ++i) names.push_back("header-name-" + std::to_string(i * 7919));
    coreplayer::StringHashTable t(15, 0);
    // The table is given pointers into names, which is declared before it and therefore outlives
    // it.
    for (size_t i = 0; i < names.size(); ++i) t.insert(names[i].c_str(), i);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const auto& n : names) {
            uintptr_t v = 0;
            t.lookup(n.c_str(), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_StringHashLookup_Kit);

} // namespace
