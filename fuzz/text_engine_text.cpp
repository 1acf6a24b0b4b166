// Random UTF-16 text with bidi controls through the engine on one fixed
// font: bidi levels, then shaping of each level run, then the paragraph
// broken into lines with both rule sets and a tab stop.
#include "text/engine/Bidi.h"
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/LineProgram.h"
#include "text/engine/Shaper.h"

#include <cstdlib>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#ifndef QEL_TEXT_ENGINE_FUZZ_FONT
#define QEL_TEXT_ENGINE_FUZZ_FONT "tests/text/engine/fonts/arabic-subset.ttf"
#endif

using namespace qel::textengine;

namespace {

struct FixedFont {
    std::vector<uint8_t> data;
    FontStream* stream = nullptr;
    EngineFont* font = nullptr;
    FixedFont() {
        std::ifstream in(QEL_TEXT_ENGINE_FUZZ_FONT, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EngineStatus s = 0;
        stream = FontStream::createFromMemory(defaultEngineAllocator(), &s, data.data(), int64_t(data.size()), 0, nullptr);
        if (stream) font = EngineFont::open(defaultEngineAllocator(), &s, stream, 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FixedFont fixed;
    if (!fixed.font) return 0;
    // Bytes to UTF-16 units; a byte pair whose first byte is below 0x20
    // picks one of the bidi controls, joiners or an Arabic letter or mark,
    // so those stay frequent.
    static const uint16_t kPicks[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x200E, 0x200F, 0x200C, 0x200D,
                                      0x0644, 0x0627, 0x0628, 0x064E, 0x0651, 0xD800, 0xDC00, 0x0020, 0x0031,
                                      0x0041, 0x2029, 0x0009, 0x0661, 0x002C, 0x00AD, 0xFE0F, 0x0300};
    std::vector<uint16_t> units;
    for (size_t i = 0; i + 1 < size && units.size() < 4096; i += 2) {
        uint16_t u = uint16_t(data[i] << 8 | data[i + 1]);
        if (data[i] < 0x20) u = kPicks[data[i + 1] % (sizeof kPicks / sizeof kPicks[0])];
        units.push_back(u);
    }
    std::vector<uint32_t> text = decodeUtf16(units.data(), units.size());
    for (uint8_t base : {0, 1}) {
        std::vector<uint8_t> levels = resolveBidiLevels(text.data(), text.size(), base);
        for (size_t a = 0; a < text.size();) {
            size_t b = a + 1;
            while (b < text.size() && levels[b] == levels[a]) ++b;
            ShapeRequest req;
            req.text.assign(text.begin() + long(a), text.begin() + long(b));
            req.level = levels[a];
            shapeRun(fixed.font, req);
            a = b;
        }
    }
    // Lines must cover the text in order and always make progress.
    SpaceJustifierServices space(LocaleRecord::parse("fr", 2));
    EastAsianJustifierServices eastAsian;
    int64_t width = size ? int64_t(data[0]) * 2048 : 0;
    for (LayoutServices* services : {static_cast<LayoutServices*>(&space), static_cast<LayoutServices*>(&eastAsian)}) {
        services->setJustificationMode(size > 1 ? data[1] % 4 : 0);
        ParagraphRun run;
        run.end = text.size();
        run.font = fixed.font;
        std::vector<ParagraphRun> runs{run};
        if (size > 3 && (data[3] & 1)) {
            // The middle third turned whole in the line.
            runs.assign(3, run);
            runs[0].end = runs[1].start = text.size() / 3;
            runs[1].end = runs[2].start = 2 * text.size() / 3;
            runs[1].rotation = uint8_t(1 + (data[3] >> 1) % 3);
            runs[1].turnedRun = 1;
            if ((data[3] & 8) && runs[1].end >= runs[1].start + 2) {
                // Its first character a graphic of the turned group, turned
                // within it too.
                ParagraphRun graphic = runs[1];
                graphic.font = nullptr;
                graphic.end = ++runs[1].start;
                graphic.rotation = uint8_t((runs[1].rotation + (data[3] >> 4)) & 3);
                graphic.graphicWidth = int32_t(data[0]) << 11;
                graphic.graphicAscent = int32_t(data[size > 2 ? 2 : 0]) << 11;
                graphic.dominantBaseline = uint8_t(data[3] % 6);
                runs.insert(runs.begin() + 1, graphic);
            }
        }
        std::vector<TurnedElement> table;
        if (size > 6 && (data[3] & 0x40) && runs.size() >= 3) {
            // Turned elements nested in the turned third (deeper than the
            // engine nests, some naming parents after them or numbers past
            // the table), its characters split among them.
            size_t n = 1 + data[4] % 20;
            for (size_t i = 0; i < n; ++i) {
                uint8_t b = data[5 + i % (size - 5)];
                table.push_back({uint32_t(b % (n + 1)), uint8_t(b >> 6)});
            }
            size_t middle = runs.size() - 2;
            ParagraphRun whole = runs[middle];
            std::vector<ParagraphRun> pieces;
            for (size_t at = whole.start, i = 0; at < whole.end; ++i) {
                ParagraphRun piece = whole;
                piece.start = at;
                piece.end = at = std::min(whole.end, at + 1 + data[(6 + i) % size] % 4);
                piece.turnedRun = uint32_t(1 + data[(7 + i) % size] % (n + 1));
                piece.rotation = table[std::min<size_t>(piece.turnedRun, n) - 1].rotation;
                pieces.push_back(piece);
            }
            runs.erase(runs.begin() + long(middle));
            runs.insert(runs.begin() + long(middle), pieces.begin(), pieces.end());
        }
        Paragraph p(text, runs, -1, services, 0, table);
        p.setTabStops({{40 * 2048, uint8_t(1 + (size > 2 ? data[2] % 4 : 0)), {','}}});
        size_t start = 0;
        while (start < text.size() && p.status() == 0) {
            LineBreakResult r = p.breakLine(start, width, true);
            if (p.status()) break;
            if (r.end <= start || r.end > text.size() || r.visibleEnd > r.end) std::abort();
            int64_t baselines[6] = {0, 380 * 2048, 0, 0, 0, 0};
            ComposedLine line = p.composeLine(r, nullptr, baselines, uint8_t(size > 3 ? data[3] % 6 : 3));
            // The line's program reads back its own glyphs and clusters.
            EngineStatus ps = 0;
            LineProgram* program = buildLineProgram(defaultEngineAllocator(), &ps, line);
            if (!program || ps) std::abort();
            size_t g = 0, c = 0;
            LineEvent e;
            LineProgramIterator* it = createLineIterator(program, 15, defaultEngineAllocator(), &ps);
            while (it && lineIteratorHasNext(it)) {
                lineIteratorNext(it, &e, &ps);
                if (e.kind == kLineGlyph) {
                    const PlacedGlyph& want = line.glyphs.at(g++);
                    if (e.glyph != want.glyph || e.x != want.x || e.y != want.y || e.font != want.font) std::abort();
                } else if (e.kind == kLineCluster) {
                    const LineCluster& want = line.clusters.at(c++);
                    if (e.xLeft != want.xLeft || e.xCenter != want.xCenter || e.xRight != want.xRight ||
                        e.start != int64_t(want.start) || e.end != int64_t(want.end) || e.level != want.level)
                        std::abort();
                }
            }
            if (g != line.glyphs.size() || c != line.clusters.size()) std::abort();
            releaseLineIterator(it);
            releaseLineProgram(defaultEngineAllocator(), program);
            start = r.end;
        }
    }
    return 0;
}
