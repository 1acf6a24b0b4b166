// Paragraph layout of the text engine: analysis, shaping, breaking and the
// composed lines of a 1,000- and a 10,000-word Latin paragraph at 500 px,
// plain and justified (all lines but the last), and the memory the composed
// lines keep per glyph.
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
    size_t lines = 0, glyphs = 0, held = 0;
    for (auto _ : state) {
        glyphs = held = 0;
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
            glyphs += line.glyphs.size();
            held += sizeof line + line.glyphs.capacity() * sizeof(PlacedGlyph) +
                    line.clusters.capacity() * sizeof(LineCluster) + line.graphics.capacity() * sizeof(LineGraphic) +
                    line.turnedRuns.capacity() * sizeof(LineTurnedRun);
            if (r.end <= start) break;
            start = r.end;
        }
    }
    state.counters["lines"] = double(lines);
    // What a line keeps: its records' bytes per glyph, beside the most a
    // byte program of the same line can take by its opcode table: per glyph
    // a three-byte glyph op and one position delta (an opcode and a 4-byte
    // operand); per line a 16-byte record, font, size, colour and render
    // word (an opcode and an operand each) and the end.
    state.counters["record_bytes_per_glyph"] = glyphs ? double(held) / double(glyphs) : 0;
    state.counters["program_bytes_per_glyph_at_most"] =
        glyphs ? double(glyphs * (3 + 5) + lines * (16 + 4 * 5 + 1)) / double(glyphs) : 0;
    font->destroy();
    fs->destroy(fs);
}

} // namespace

BENCHMARK(layout)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond);
