// Paragraph layout of the text engine: analysis, shaping, breaking and the
// composed lines of a 1,000- and a 10,000-word Latin paragraph at 500 px,
// plain and justified (all lines but the last).
#include <benchmark/benchmark.h>

#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qel::textengine;

namespace {

std::vector<uint8_t> readFile(const char* path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void layout(benchmark::State& state) {
    std::vector<uint8_t> data = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EngineStatus st = 0;
    FontStream* fs = FontStream::createFromMemory(defaultEngineAllocator(), &st, data.data(), int64_t(data.size()), 0, nullptr);
    EngineFont* font = fs ? EngineFont::open(defaultEngineAllocator(), &st, fs, 0) : nullptr;
    if (!font) {
        state.SkipWithError("font");
        return;
    }
    const char* words[] = {"office", "fluffy", "AVATAR", "Wave", "To.", "efficient", "lorem", "ipsum", "dolor", "sit"};
    std::string s;
    for (int i = 0; i < state.range(0); ++i) {
        if (i) s += ' ';
        s += words[i % 10];
    }
    std::vector<uint32_t> text = decodeUtf8(s);
    SpaceJustifierServices services(LocaleRecord::root());
    services.setJustificationMode(state.range(1) ? kJustifyAllButLast : kJustifyNone);
    size_t lines = 0;
    for (auto _ : state) {
        ParagraphRun run;
        run.end = text.size();
        run.font = font;
        Paragraph p(text, {run}, 0, &services);
        lines = 0;
        for (size_t start = 0; start < text.size();) {
            LineBreakResult r = p.breakLine(start, 500 * 2048, false);
            ComposedLine line = p.composeLine(r);
            benchmark::DoNotOptimize(line.glyphs.data());
            ++lines;
            if (r.end <= start) break;
            start = r.end;
        }
    }
    state.counters["lines"] = double(lines);
    font->destroy();
    fs->destroy(fs);
}

} // namespace

BENCHMARK(layout)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond);
