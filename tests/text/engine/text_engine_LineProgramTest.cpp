// The line program: every composed line read back from its program gives
// the line's own glyphs, clusters and graphics (Latin with kerning,
// justified, mixed formats and graphics, right-to-left Hebrew, Arabic
// ligatures, vertical and turned runs); a plain line costs a byte a glyph;
// iterator masks, the walk, nested programs and failing allocations.
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/LineProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

using namespace qel::textengine;

namespace {

// Widths, font sizes and pen positions in these tests count 1/2048 of a pixel, so 150 * kPx is
// 307200.
constexpr int64_t kPx = 2048;

// Holds one test font together with the bytes it is read from. The path is relative, so the tests
// must run from the directory that contains tests/. A file that can't be read leaves font null,
// which the tests catch with ASSERT_TRUE before they use it.
struct Font {
    std::vector<uint8_t> data;
    FontStream* stream = nullptr;
    EngineFont* font = nullptr;
    explicit Font(const char* name) {
        std::ifstream in(std::string("tests/text/engine/fonts/") + name, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        EngineStatus s = 0;
        if (data.empty()) return;
        stream = FontStream::createFromMemory(defaultEngineAllocator(), &s, data.data(), int64_t(data.size()), 0, nullptr);
        if (stream) font = EngineFont::open(defaultEngineAllocator(), &s, stream, 0);
    }
    ~Font() {
        // The font was opened on the stream, so it goes first. The data member is freed after this
        // body has run, so the bytes outlast both.
        if (font) font->destroy();
        if (stream) stream->destroy(stream);
    }
};

// An allocator that counts what it hands out and can refuse the n-th
// request.
struct CountingAllocator {
    // Must stay the first member: the callbacks receive a pointer to this record and cast it back
    // to the whole CountingAllocator.
    TextEngineAllocator record;
    long live = 0;
    // Counts alloc and realloc requests together, refused ones included. Setting it to 0 restarts
    // the numbering that failAt refers to.
    long calls = 0;
    // Zero-based number of the request to refuse. As calls starts at 0 and counts up, -1 doesn't
    // match and nothing is refused.
    long failAt = -1;
    CountingAllocator() {
        record.alloc = [](TextEngineAllocator* a, size_t n) -> void* {
            auto* self = reinterpret_cast<CountingAllocator*>(a);
            if (self->calls++ == self->failAt) return nullptr;
            ++self->live;
            return std::malloc(n);
        };
        record.realloc = [](TextEngineAllocator* a, void* p, size_t n) -> void* {
            auto* self = reinterpret_cast<CountingAllocator*>(a);
            // A refusal returns before std::realloc is reached, so the old block stays valid,
            // still counts in live and remains the caller's to free.
            if (self->calls++ == self->failAt) return nullptr;
            // Growing from null creates a new block; resizing an existing one leaves the number of
            // live blocks as it was.
            if (!p) ++self->live;
            return std::realloc(p, n);
        };
        record.free = [](TextEngineAllocator* a, void* p) {
            // Freeing null is allowed and must not lower the count, or live would end below zero
            // and the leak checks would fail.
            if (p) --reinterpret_cast<CountingAllocator*>(a)->live;
            std::free(p);
        };
        record.query = [](TextEngineAllocator*, int32_t, intptr_t) { return int32_t(0); };
    }
    TextEngineAllocator* get() { return &record; }
};

// Drains an iterator over the program into a vector, keeping the kinds picked by mask. The
// iterator comes from the default allocator, so these calls don't disturb the counts of a
// CountingAllocator in use by the test. If no iterator is made the result is empty.
std::vector<LineEvent> events(const LineProgram* p, uint32_t mask) {
    EngineStatus s = 0;
    LineProgramIterator* it = createLineIterator(p, mask, defaultEngineAllocator(), &s);
    std::vector<LineEvent> out;
    while (it && lineIteratorHasNext(it)) {
        LineEvent e;
        lineIteratorNext(it, &e, &s);
        out.push_back(e);
    }
    EXPECT_EQ(s, 0);
    releaseLineIterator(it);
    return out;
}

// Reads the line back from its program and compares it with the records.
void expectSameLine(const ComposedLine& line, const std::string& what) {
    // The ASSERT checks below leave this helper and not the calling test, so a caller goes on to
    // its next line after a failure. The text in what is the way to tell which line failed.
    EngineStatus s = 0;
    LineProgram* p = buildLineProgram(defaultEngineAllocator(), &s, line);
    ASSERT_NE(p, nullptr) << what;
    ASSERT_EQ(s, 0) << what;
    EXPECT_EQ(p->ascent, line.ascent) << what;
    EXPECT_EQ(p->descent, line.descent) << what;
    std::vector<LineEvent> glyphs, clusters, graphics;
    // One pass with mask 15 has to deliver glyphs, clusters and graphics together. They are sorted
    // by kind here because the program interleaves them, while the line keeps a separate list of
    // each. A composed line holds no nested programs, so such an event is a failure.
    for (const LineEvent& e : events(p, 15)) {
        if (e.kind == kLineGlyph) glyphs.push_back(e);
        else if (e.kind == kLineCluster) clusters.push_back(e);
        else if (e.kind == kLineGraphic) graphics.push_back(e);
        else ADD_FAILURE() << what << ": a nested run";
    }
    // The sizes must match before the loop, which uses one index for both lists.
    ASSERT_EQ(glyphs.size(), line.glyphs.size()) << what;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const PlacedGlyph& g = line.glyphs[i];
        const LineEvent& e = glyphs[i];
        // Positions are compared exactly, with no tolerance: the program must reproduce the
        // integers of the line, not values near them.
        EXPECT_TRUE(e.font == g.font && e.glyph == g.glyph && e.size == g.size && e.color == g.color &&
                    e.renderWord == g.userData && e.x == g.x && e.y == g.y && e.rotation == g.rotation)
            << what << ": glyph " << i << " id " << e.glyph << "/" << g.glyph << " x " << e.x << "/" << g.x << " y "
            << e.y << "/" << g.y;
    }
    ASSERT_EQ(clusters.size(), line.clusters.size()) << what;
    for (size_t i = 0; i < clusters.size(); ++i) {
        const LineCluster& c = line.clusters[i];
        const LineEvent& e = clusters[i];
        EXPECT_TRUE(e.xLeft == c.xLeft && e.xCenter == c.xCenter && e.xRight == c.xRight &&
                    e.start == int64_t(c.start) && e.end == int64_t(c.end) &&
                    e.wordBoundaryLeft == c.wordBoundaryLeft && e.wordBoundaryRight == c.wordBoundaryRight &&
                    e.level == c.level)
            << what << ": cluster " << i << " [" << e.start << "," << e.end << ") x " << e.xLeft << " " << e.xCenter
            << " " << e.xRight << " want [" << c.start << "," << c.end << ") x " << c.xLeft << " " << c.xCenter << " "
            << c.xRight;
    }
    ASSERT_EQ(graphics.size(), line.graphics.size()) << what;
    for (size_t j = 0; j < graphics.size(); ++j) {
        const LineGraphic& g = line.graphics[j];
        // A graphic event names its graphic by index into line.graphics, so the j-th event must
        // carry j; this checks the order as well as the content.
        EXPECT_TRUE(graphics[j].graphic == int32_t(j) && graphics[j].renderWord == g.userData &&
                    graphics[j].x == g.penX && graphics[j].y == g.penY && graphics[j].rotation == g.rotation)
            << what << ": graphic " << j;
    }
    // Masks pick kinds: clusters alone, glyphs and nested runs alone.
    EXPECT_EQ(events(p, kLineMaskClusters).size(), clusters.size()) << what;
    EXPECT_EQ(events(p, kLineMaskGlyphs | kLineMaskNested).size(), glyphs.size()) << what;
    // The walk gives the iterator's events in the same order.
    struct Seen {
        // First member, so that the callbacks can cast the pointer they are given back to Seen and
        // reach xs.
        LineProgramCallbacks cb;
        std::vector<int64_t> xs;
    } seen;
    // Glyph and cluster are the two callbacks set here, so the expected list below is built with
    // the mask for just these two kinds.
    seen.cb.glyph = [](LineProgramCallbacks* cb, EngineFont*, uint32_t, int32_t, uint32_t, intptr_t, int64_t x, int64_t,
                       uint8_t) {
        reinterpret_cast<Seen*>(cb)->xs.push_back(x);
        return 0;
    };
    seen.cb.cluster = [](LineProgramCallbacks* cb, int64_t l, int64_t, int64_t, int64_t, int64_t, bool, bool, uint8_t) {
        // The complement keeps the kinds apart in one list: a glyph at x 0 is stored as 0, a
        // cluster whose left edge is 0 as -1. A swap of the two events would therefore show up
        // even where their positions are equal.
        reinterpret_cast<Seen*>(cb)->xs.push_back(~l);
        return 0;
    };
    EXPECT_EQ(walkLineProgram(p, &seen.cb), 0);
    std::vector<int64_t> want;
    for (const LineEvent& e : events(p, kLineMaskGlyphs | kLineMaskClusters))
        want.push_back(e.kind == kLineGlyph ? e.x : ~e.xLeft);
    EXPECT_EQ(seen.xs, want) << what;
    releaseLineProgram(defaultEngineAllocator(), p);
}

// Keeps the paragraph alive for as long as the lines composed from it. Members are destroyed in
// reverse order, so the lines go before the paragraph.
struct Layout {
    std::unique_ptr<Paragraph> para;
    std::vector<ComposedLine> lines;
};

// Breaks the text into lines of at most the given width and composes them in text order; the end
// of one break is the start of the next. Empty text gives no lines.
Layout layOut(const std::vector<uint32_t>& text, std::vector<ParagraphRun> runs, int base, int64_t width,
              const LayoutServices* services) {
    Layout out;
    out.para = std::make_unique<Paragraph>(text, std::move(runs), base, services);
    EXPECT_EQ(out.para->status(), 0);
    for (size_t start = 0; start < text.size();) {
        LineBreakResult r = out.para->breakLine(start, width, true);
        out.lines.push_back(out.para->composeLine(r));
        // A break that makes no progress would repeat for ever. Since a proper line takes at least
        // one character, having more lines than characters also ends the loop.
        if (r.end <= start || out.lines.size() > text.size()) break;
        start = r.end;
    }
    return out;
}

// Makes a run over the half-open range [start, end), so neighbouring runs share a boundary, as in
// 0-20 and 20-40. The default of 20 pixels becomes a size of 40960. A null font is passed for the
// run that stands for a graphic.
ParagraphRun run(EngineFont* f, size_t start, size_t end, int32_t px = 20) {
    ParagraphRun r;
    r.start = start;
    r.end = end;
    r.font = f;
    r.size = px * 2048;
    return r;
}

TEST(EngineLineProgram, ReadsBackEveryComposedLine) {
    Font latin("latin-subset.ttf"), hebrew("hebrew-subset.ttf"), arabic("arabic-subset.ttf");
    ASSERT_TRUE(latin.font && hebrew.font && arabic.font);
    SpaceJustifierServices plain(LocaleRecord::root()), justified(LocaleRecord::root());
    justified.setJustificationMode(kJustifyAllButLast);
    struct Case {
        const char* what;
        std::vector<uint32_t> text;
        std::vector<ParagraphRun> runs;
        int base;
        const LayoutServices* services;
    };
    std::vector<uint32_t> prose = decodeUtf8("AVATAR Wave To. office fluffy efficient lorem ipsum dolor sit amet, "
                                             "consectetur adipiscing elit, sed do eiusmod tempor incididunt.");
    size_t n = prose.size();
    // Runs of another size, colour, render word, tracking and a lifted
    // baseline, and an inline graphic between words.
    std::vector<ParagraphRun> mixed = {run(latin.font, 0, 20), run(latin.font, 20, 40, 31), run(latin.font, 40, 60),
                                       run(nullptr, 60, 61), run(latin.font, 61, n)};
    mixed[1].color = 0xFF3366;
    mixed[1].userData = 7;
    mixed[2].trackingRight = 3 * 2048;
    mixed[2].baselineShift = -4 * 2048;
    mixed[3].graphicWidth = 25 * 2048;
    mixed[3].graphicAscent = 18 * 2048;
    mixed[3].userData = 9;
    std::vector<ParagraphRun> vertical = {run(latin.font, 0, 30), run(latin.font, 30, n)};
    vertical[1].formatRotation = 1;
    std::vector<ParagraphRun> turned = {run(latin.font, 0, 12), run(latin.font, 12, 24), run(latin.font, 24, n)};
    turned[1].turnedRun = 1;
    turned[1].rotation = 1;
    // The run boundaries in the table below depend on this string: "abc " occupies 10 to 14 and is
    // set in the Latin font, the rest in the Hebrew one. Changing the text means changing those
    // numbers.
    std::vector<uint32_t> hebrewText = decodeUtf8("שלום עולם abc טוב מאוד 123 ספר ");
    std::vector<uint32_t> arabicText = decodeUtf8("لا إله السلام عليكم لا");
    const Case cases[] = {
        {"prose", prose, {run(latin.font, 0, n)}, 0, &plain},
        {"prose justified", prose, {run(latin.font, 0, n)}, 0, &justified},
        {"mixed formats", prose, mixed, 0, &plain},
        {"mixed formats justified", prose, mixed, 0, &justified},
        {"vertical characters", prose, vertical, 0, &plain},
        {"turned run", prose, turned, 0, &plain},
        {"hebrew right to left", hebrewText, {run(hebrew.font, 0, 10), run(latin.font, 10, 14),
                                              run(hebrew.font, 14, hebrewText.size())}, 1, &plain},
        {"arabic", arabicText, {run(arabic.font, 0, arabicText.size())}, 1, &justified},
    };
    for (const Case& c : cases)
        for (int64_t width : {int64_t(150) * kPx, int64_t(1) << 30}) {
            Layout l = layOut(c.text, c.runs, c.base, width, c.services);
            ASSERT_FALSE(l.lines.empty()) << c.what;
            for (size_t i = 0; i < l.lines.size(); ++i)
                expectSameLine(l.lines[i], std::string(c.what) + " at " + std::to_string(width / kPx) + " line " +
                                               std::to_string(i));
        }
}

// A plain line in one font, size and colour: the font, size, atom length
// and colour once, then a byte a glyph beside the word-boundary flips.
TEST(EngineLineProgram, PlainTextCostsAByteAGlyph) {
    Font latin("latin-subset.ttf");
    ASSERT_TRUE(latin.font);
    SpaceJustifierServices plain(LocaleRecord::root());
    std::vector<uint32_t> text = decodeUtf8("lorem ipsum dolor sit amet");
    ParagraphRun r = run(latin.font, 0, text.size());
    // With kerning and ligatures off, 26 characters give 26 glyphs and no pen adjustments between
    // them, which the byte count below relies on.
    r.kerning = 0;
    r.ligatureLevel = 0;
    r.color = 0x102030;
    Layout l = layOut(text, {r}, 0, int64_t(1) << 30, &plain);
    ASSERT_EQ(l.lines.size(), 1u);
    const ComposedLine& line = l.lines[0];
    ASSERT_EQ(line.glyphs.size(), text.size());
    EngineStatus s = 0;
    LineProgram* p = buildLineProgram(defaultEngineAllocator(), &s, line);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->operandCount, 4u);  // font, size, atom length, colour
    // 4 register ops, a three-byte first glyph, a byte for each further
    // glyph, two flag flips a word at most, the close and the end.
    size_t words = 5;
    // For these 26 characters and 5 words the limit is 4 + 3 + 25 + 10 + 2 = 44 bytes. The four
    // operands are stored outside the code and are not part of it.
    EXPECT_LE(p->codeSize, 4 + 3 + (text.size() - 1) + 2 * words + 2);
    EXPECT_EQ(p->code[p->codeSize - 1], 0);
    EXPECT_EQ(p->code[p->codeSize - 2], 26);
    expectSameLine(line, "plain");
    releaseLineProgram(defaultEngineAllocator(), p);
}

// Glyph ids from 228 open their clusters in three bytes, lower ones in one;
// with glyphs and clusters both asked for, a glyph that opens a cluster
// comes after the report of the cluster it closes.
TEST(EngineLineProgram, WideGlyphIdsAndEventOrder) {
    // Built by hand so that the glyph ids can be chosen freely: six glyphs 10 pixels apart, with
    // one cluster for each.
    ComposedLine line;
    const uint32_t ids[] = {5, 227, 228, 4000, 65535, 9};
    for (size_t i = 0; i < 6; ++i) {
        PlacedGlyph g{};
        g.glyph = ids[i];
        g.size = 20 * 2048;
        g.x = int64_t(i) * 10 * 2048;
        // The shared atom number ties glyph i to cluster i.
        g.atom = i;
        line.glyphs.push_back(g);
        LineCluster c{};
        c.xLeft = g.x, c.xRight = g.x + 10 * 2048, c.xCenter = g.x + 5 * 2048;
        c.start = i, c.end = i + 1;
        c.atom = i;
        line.clusters.push_back(c);
    }
    EngineStatus s = 0;
    LineProgram* p = buildLineProgram(defaultEngineAllocator(), &s, line);
    ASSERT_NE(p, nullptr);
    std::vector<int> glyphOps;
    // Steps through the opcodes. The two id bytes of a three-byte glyph must be skipped, or they
    // would be read as opcodes: 4000 is stored in the bytes 15 and 160, and 160 would pass for a
    // one-byte glyph.
    for (uint32_t pc = 0; pc < p->codeSize; ++pc) {
        uint8_t op = p->code[pc];
        if (op == 23 || op == 27) {
            glyphOps.push_back(op);
            pc += 2;
        } else if (op >= 28) {
            glyphOps.push_back(op);
        }
    }
    // The one-byte form is 28 + id, so 227 gives 255, the largest byte, and 228 needs the long
    // form. The first glyph takes the three-byte op 23 although its id, 5, is small.
    EXPECT_EQ(glyphOps, (std::vector<int>{23, 28 + 227, 27, 27, 27, 28 + 9}));
    std::vector<std::pair<int, int64_t>> order;
    // Glyphs are recorded by id and clusters by start, so one list shows how the two kinds
    // alternate.
    for (const LineEvent& e : events(p, kLineMaskGlyphs | kLineMaskClusters))
        order.emplace_back(e.kind, e.kind == kLineGlyph ? int64_t(e.glyph) : e.start);
    const std::vector<std::pair<int, int64_t>> want = {
        {kLineGlyph, 5},    {kLineCluster, 0}, {kLineGlyph, 227},   {kLineCluster, 1}, {kLineGlyph, 228},
        {kLineCluster, 2},  {kLineGlyph, 4000}, {kLineCluster, 3}, {kLineGlyph, 65535}, {kLineCluster, 4},
        {kLineGlyph, 9},    {kLineCluster, 5}};
    EXPECT_EQ(order, want);
    expectSameLine(line, "wide ids");
    releaseLineProgram(defaultEngineAllocator(), p);
}

TEST(EngineLineProgram, NestedProgramsIteratorEndAndFailures) {
    Font latin("latin-subset.ttf");
    ASSERT_TRUE(latin.font);
    SpaceJustifierServices plain(LocaleRecord::root());
    std::vector<uint32_t> text = decodeUtf8("Wave To office");
    Layout l = layOut(text, {run(latin.font, 0, text.size())}, 0, int64_t(1) << 30, &plain);
    ASSERT_EQ(l.lines.size(), 1u);
    const ComposedLine& line = l.lines[0];

    // A program holding a nested run: the walk reports it at the pen and
    // stops where a callback asks; releasing frees the child too.
    CountingAllocator counting;
    TextEngineAllocator* a = counting.get();
    EngineStatus s = 0;
    LineProgram* child = buildLineProgram(a, &s, line);
    ASSERT_NE(child, nullptr);
    // The parent is put together by hand. Its record and buffers must come from the same allocator
    // as the child, because releaseLineProgram hands them all back to it.
    auto* parent = static_cast<LineProgram*>(a->alloc(a, sizeof(LineProgram)));
    *parent = LineProgram{};
    parent->code = static_cast<uint8_t*>(a->alloc(a, 8));
    parent->operands = static_cast<int32_t*>(a->alloc(a, 3 * sizeof(int32_t)));
    parent->refs = static_cast<intptr_t*>(a->alloc(a, sizeof(intptr_t)));
    // The ops take their operands in order: the move takes 40 * 2048, the rotation takes 1, and
    // the nested run takes 0, the index of the child in refs.
    const uint8_t code[] = {17, 14, 25, 0};  // move, rotation, nested run, end
    std::copy(code, code + 4, parent->code);
    parent->codeSize = 4;
    parent->operands[0] = 40 * 2048;
    parent->operands[1] = 1;
    parent->operands[2] = 0;
    parent->operandCount = 3;
    // From here the parent owns the child, so the child must not be released on its own.
    parent->refs[0] = reinterpret_cast<intptr_t>(child);
    parent->refCount = 1;
    std::vector<LineEvent> nested = events(parent, 15);
    ASSERT_EQ(nested.size(), 1u);
    EXPECT_EQ(nested[0].kind, kLineNested);
    EXPECT_EQ(nested[0].child, child);
    EXPECT_EQ(nested[0].x, 40 * 2048);
    EXPECT_EQ(nested[0].rotation, 1);
    EXPECT_GT(parent->heldBytes(), child->heldBytes());
    struct Stop {
        LineProgramCallbacks cb;
        int glyphs = 0;
    } stop;
    // The third glyph returns 5. A nonzero result ends the walk at once and becomes the result of
    // walkLineProgram, so the count stays at 3.
    stop.cb.glyph = [](LineProgramCallbacks* cb, EngineFont*, uint32_t, int32_t, uint32_t, intptr_t, int64_t, int64_t,
                       uint8_t) { return ++reinterpret_cast<Stop*>(cb)->glyphs == 3 ? 5 : 0; };
    EXPECT_EQ(walkLineProgram(child, &stop.cb), 5);
    EXPECT_EQ(stop.glyphs, 3);
    releaseLineProgram(a, parent);
    EXPECT_EQ(counting.live, 0);

    // Reading past the last event sets the status and leaves the event.
    LineProgram* p = buildLineProgram(a, &s, line);
    LineProgramIterator* it = createLineIterator(p, kLineMaskClusters, a, &s);
    ASSERT_NE(it, nullptr);
    LineEvent e;
    size_t clusters = 0;
    while (lineIteratorHasNext(it)) lineIteratorNext(it, &e, &s), ++clusters;
    EXPECT_EQ(clusters, line.clusters.size());
    EXPECT_EQ(s, 0);
    // A marker value: if the failing call below wrote to the event, it would be lost.
    e.xLeft = 12345;
    lineIteratorNext(it, &e, &s);
    EXPECT_EQ(s, 0x6f42212);
    EXPECT_EQ(e.xLeft, 12345);
    releaseLineIterator(it);
    releaseLineProgram(a, p);
    EXPECT_EQ(counting.live, 0);

    // Refused allocations: the record gives none; a buffer (opcodes,
    // operands, references) gives a program with the status; the iterator.
    std::set<int32_t> seenStatus;
    // The four requests of a build are refused in turn: 0 is the record, 1 to 3 are the buffers.
    // The request counter restarts each round so that failAt counts from the start of that build.
    for (long at = 0; at < 4; ++at) {
        counting.calls = 0;
        counting.failAt = at;
        EngineStatus fs = 0;
        LineProgram* q = buildLineProgram(a, &fs, line);
        EXPECT_TRUE(fs == 0x4472201 || fs == 0x1252201 || fs == 0x1562201) << at << " " << fs;
        EXPECT_EQ(q != nullptr, at > 0) << at;
        seenStatus.insert(fs);
        // In the first round q is null, so the release has to accept null. In the others the
        // incomplete program must still give back all it holds.
        releaseLineProgram(a, q);
        EXPECT_EQ(counting.live, 0) << at;
    }
    // Four points of failure yield three different codes, so two of them share one.
    EXPECT_EQ(seenStatus.size(), 3u);
    counting.calls = 0;
    counting.failAt = 0;
    EngineStatus is = 0;
    EXPECT_EQ(createLineIterator(nullptr, 15, a, &is), nullptr);
    EXPECT_EQ(is, 0x5de2201);
}

} // namespace
