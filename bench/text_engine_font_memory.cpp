// What the system fonts the text engine opened keep on the heap once they
// have laid text out, and how much of it dropping their cached table data
// gives back: the engine's memory-pressure purge frees only that. Heap bytes
// are the allocator's bytes in use (their files are mapped, not copied);
// mapped bytes are the fonts' file pages resident in the process, which the
// purge gives back (they are read from the files again when next used).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <fstream>
#include <set>

#include <string>
#include <vector>

#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/SystemFonts.h"

using namespace qel::textengine;

namespace {

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks and the mapped large ones
}

// Resident bytes of this process's mappings of the files (/proc smaps).
size_t residentOf(const std::set<std::string>& paths)
{
    std::ifstream in("/proc/self/smaps");
    std::string line;
    bool inFile = false;
    size_t kb = 0;
    while (std::getline(in, line)) {
        const size_t slash = line.find(" /");
        if (!line.empty() && line.find('-') < line.find(' ') && std::isxdigit(uint8_t(line[0]))) {
            inFile = slash != std::string::npos && paths.count(line.substr(slash + 1)) != 0;
            continue;
        }
        if (inFile && line.rfind("Rss:", 0) == 0)
            kb += size_t(std::stol(line.substr(4)));
    }
    return kb * 1024;
}

void fontMemory(benchmark::State& state) {
    const char* families[] = {"DejaVu Sans", "DejaVu Serif", "Noto Serif", "Noto Sans CJK JP"};
    const char* words[] = {"office", "fluffy", "AVATAR", "Wave", "To.", "efficient", "lorem", "ipsum", "dolor", "sit"};
    std::string s;
    for (int i = 0; i < 2000; ++i) s += std::string(i ? " " : "") + words[i % 10];
    s += " \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";
    const std::vector<uint32_t> text = decodeUtf8(s);
    size_t held = 0, freed = 0, mapped = 0, mappedAfter = 0;
    int fonts = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        EngineStatus st = 0;
        SystemFontCache* cache = SystemFontCache::create(defaultEngineAllocator(), &st);
        SpaceJustifierServices services(LocaleRecord::root());
        fonts = 0;
        std::set<std::string> paths;
        for (const char* family : families) {
            const std::u16string name = utf16Of(family);
            EngineFont* font = cache->findSystemFont(&st, FontKey{reinterpret_cast<const uint16_t*>(name.data()),
                                                                   uint32_t(name.size()), false, false});
            if (!font) continue;
            ++fonts;
            paths.insert(systemFontPath(font->fontStream()));
            ParagraphRun run;
            run.end = text.size();
            run.font = font;
            Paragraph p(text, {run}, 0, &services);
            for (size_t start = 0; start < text.size();) {
                LineBreakResult r = p.breakLine(start, 500 * 2048, false);
                ComposedLine line = p.composeLine(r);
                benchmark::DoNotOptimize(line.glyphs.data());
                if (r.end <= start) break;
                start = r.end;
            }
        }
        const size_t laidOut = heapInUse();
        mapped = residentOf(paths);
        cache->flushFonts();
        const size_t flushed = heapInUse();
        mappedAfter = residentOf(paths);
        cache->destroy();
        held = laidOut > before ? laidOut - before : 0;
        freed = laidOut > flushed ? laidOut - flushed : 0;
    }
    state.counters["fonts"] = fonts;
    state.counters["heap_bytes_held"] = double(held);
    state.counters["heap_bytes_purge_frees"] = double(freed);
    state.counters["mapped_bytes_held"] = double(mapped);
    state.counters["mapped_bytes_after_purge"] = double(mappedAfter);
}

} // namespace

BENCHMARK(fontMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
