// Paragraph layout of the text engine: analysis, shaping, breaking and the
// composed lines of a 1,000- and a 10,000-word Latin paragraph at 500 px,
// plain and justified (all lines but the last), each line frozen into its
// line program; the memory the composed lines' records and their programs
// keep per glyph; and reading every line's glyphs and clusters back from
// the records and from the programs.
#include <benchmark/benchmark.h>

#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/LineProgram.h"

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

// DejaVu Sans, a paragraph of the given number of words and the space
// justifier, justifying all lines but the last or none.
struct Fixture {
    std::vector<uint8_t> data = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    FontStream* fs = nullptr;
    EngineFont* font = nullptr;
    std::vector<uint32_t> text;
    SpaceJustifierServices services{LocaleRecord::root()};
    Fixture(int64_t wordCount, bool justified) {
        services.setJustificationMode(justified ? kJustifyAllButLast : kJustifyNone);
        EngineStatus st = 0;
        fs = FontStream::createFromMemory(defaultEngineAllocator(), &st, data.data(), int64_t(data.size()), 0, nullptr);
        font = fs ? EngineFont::open(defaultEngineAllocator(), &st, fs, 0) : nullptr;
        const char* words[] = {"office", "fluffy", "AVATAR", "Wave", "To.", "efficient", "lorem", "ipsum", "dolor", "sit"};
        std::string s;
        for (int64_t i = 0; i < wordCount; ++i) {
            if (i) s += ' ';
            s += words[i % 10];
        }
        text = decodeUtf8(s);
    }
    ~Fixture() {
        if (font) font->destroy();
        if (fs) fs->destroy(fs);
    }
};

void layout(benchmark::State& state) {
    Fixture fx(state.range(0), state.range(1) != 0);
    if (!fx.font) {
        state.SkipWithError("font");
        return;
    }
    EngineFont* font = fx.font;
    const std::vector<uint32_t>& text = fx.text;
    size_t lines = 0, glyphs = 0, held = 0, programHeld = 0;
    for (auto _ : state) {
        glyphs = held = programHeld = 0;
        ParagraphRun run;
        run.end = text.size();
        run.font = font;
        Paragraph p(text, {run}, 0, &fx.services);
        lines = 0;
        for (size_t start = 0; start < text.size();) {
            LineBreakResult r = p.breakLine(start, 500 * 2048, false);
            ComposedLine line = p.composeLine(r);
            benchmark::DoNotOptimize(line.glyphs.data());
            EngineStatus ps = 0;
            LineProgram* program = buildLineProgram(defaultEngineAllocator(), &ps, line);
            programHeld += program ? program->heldBytes() : 0;
            releaseLineProgram(defaultEngineAllocator(), program);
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
    // What a line keeps: its records' bytes per glyph, and its program's
    // (record, opcodes, operands and references).
    state.counters["record_bytes_per_glyph"] = glyphs ? double(held) / double(glyphs) : 0;
    state.counters["program_bytes_per_glyph"] = glyphs ? double(programHeld) / double(glyphs) : 0;
}

// Reading the glyphs and clusters of every line of a 10,000-word
// paragraph at 500 px (justified with range(1)): from the composed lines'
// records (range(0) 0) or from their programs (1), the way the line
// renderer and the atom queries read them.
void read(benchmark::State& state) {
    Fixture fx(10000, state.range(1) != 0);
    if (!fx.font) {
        state.SkipWithError("font");
        return;
    }
    EngineFont* font = fx.font;
    const std::vector<uint32_t>& text = fx.text;
    ParagraphRun run;
    run.end = text.size();
    run.font = font;
    Paragraph p(text, {run}, 0, &fx.services);
    std::vector<ComposedLine> lines;
    std::vector<LineProgram*> programs;
    for (size_t start = 0; start < text.size();) {
        LineBreakResult r = p.breakLine(start, 500 * 2048, false);
        lines.push_back(p.composeLine(r));
        EngineStatus ps = 0;
        programs.push_back(buildLineProgram(defaultEngineAllocator(), &ps, lines.back()));
        if (r.end <= start) break;
        start = r.end;
    }
    bool fromPrograms = state.range(0) != 0;
    if (fromPrograms) lines.clear();
    for (auto _ : state) {
        int64_t sum = 0;
        if (fromPrograms) {
            for (LineProgram* program : programs) {
                EngineStatus is = 0;
                LineProgramIterator* it = createLineIterator(program, kLineMaskGlyphs | kLineMaskClusters,
                                                             defaultEngineAllocator(), &is);
                LineEvent e;
                while (lineIteratorHasNext(it)) {
                    lineIteratorNext(it, &e, &is);
                    sum += e.kind == kLineGlyph ? e.x + e.glyph : e.xLeft + e.end;
                }
                releaseLineIterator(it);
            }
        } else {
            for (const ComposedLine& line : lines) {
                for (const PlacedGlyph& g : line.glyphs) sum += g.x + g.glyph;
                for (const LineCluster& c : line.clusters) sum += c.xLeft + int64_t(c.end);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    for (LineProgram* program : programs) releaseLineProgram(defaultEngineAllocator(), program);
}

} // namespace

BENCHMARK(layout)->Args({1000, 0})->Args({10000, 0})->Args({1000, 1})->Args({10000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(read)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond);
