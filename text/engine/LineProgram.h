// The line program: a composed line frozen into a compact byte program
// that lists, in visual order, its glyphs, inline graphics and nested runs
// with their fonts, sizes, colours, rotations and positions, interleaved
// with its clusters (caret stops with their edges, text indices, word
// boundaries and level). Positions are delta-coded against the glyph
// advances, which the reader recomputes from the same fonts, so a plain run
// of text costs about a byte a glyph.
//
// Only this engine reads programs and they live no longer than their line:
// the encoding is the builder's and readers' own.
#pragma once

#include "text/engine/EngineStatus.h"

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

class EngineFont;
struct ComposedLine;

// Opcode bytes and int32 operand words, consumed in order by the opcodes
// that take one. Fonts, render words and nested programs are pointers: the
// operands name them by their index in refs.
struct LineProgram {
    int32_t ascent = 0;
    int32_t descent = 0;
    uint8_t* code = nullptr;
    int32_t* operands = nullptr;
    intptr_t* refs = nullptr;
    uint32_t codeSize = 0;     // bytes, op 0 included
    uint32_t operandCount = 0;
    uint32_t refCount = 0;
    // The bytes the program keeps (its nested programs' included).
    size_t heldBytes() const;
};

enum LineEventKind : int32_t { kLineGlyph = 0, kLineGraphic = 1, kLineNested = 2, kLineCluster = 3 };
enum LineEventMask : uint32_t {
    kLineMaskGlyphs = 1,
    kLineMaskGraphics = 2,
    kLineMaskNested = 4,
    kLineMaskClusters = 8,
};

// One event of a program. Glyph: font, glyph, size, colour, renderWord, x,
// y, rotation. Graphic: graphic, colour, renderWord, x, y, rotation. Nested
// run: child, x, y, rotation. Cluster: xLeft, xCenter, xRight, start, end,
// the word-boundary flags and level. Positions in 21.11 from the line's
// origin.
struct LineEvent {
    int32_t kind = 0;
    EngineFont* font = nullptr;
    uint32_t glyph = 0;
    int32_t size = 0;
    uint32_t color = 0;
    intptr_t renderWord = 0;
    int64_t x = 0, y = 0;
    uint8_t rotation = 0;
    int32_t graphic = 0;
    const LineProgram* child = nullptr;
    int64_t xLeft = 0, xCenter = 0, xRight = 0;
    int64_t start = 0, end = 0;
    bool wordBoundaryLeft = false, wordBoundaryRight = false;
    uint8_t level = 0;
};

// Builds the program of a composed line. graphicCluster: for each of the
// line's graphics the cluster it stands in (its index in line.clusters),
// or null to place every graphic after the last cluster's glyphs. Returns
// null only when the record itself cannot be had; a program whose buffers
// could not grow is returned with the status set. A line without clusters
// (glyphs kept for drawing alone) costs a byte a glyph too: its readers take
// glyphs only.
LineProgram* buildLineProgram(TextEngineAllocator*, EngineStatus*, const ComposedLine& line,
                              const size_t* graphicCluster = nullptr);
// Frees the program and the nested programs it names.
void releaseLineProgram(TextEngineAllocator*, LineProgram*);

// Walks a program calling back for each event; any callback may be null,
// and a non-zero return stops the walk (walkLineProgram returns it).
struct LineProgramCallbacks {
    int (*glyph)(LineProgramCallbacks*, EngineFont* font, uint32_t glyph, int32_t size, uint32_t color,
                 intptr_t renderWord, int64_t x, int64_t y, uint8_t rotation) = nullptr;
    int (*graphic)(LineProgramCallbacks*, int32_t graphic, uint32_t color, intptr_t renderWord, int64_t x, int64_t y,
                   uint8_t rotation) = nullptr;
    int (*nested)(LineProgramCallbacks*, const LineProgram* child, int64_t x, int64_t y, uint8_t rotation) = nullptr;
    int (*cluster)(LineProgramCallbacks*, int64_t xLeft, int64_t xCenter, int64_t xRight, int64_t start, int64_t end,
                   bool wordBoundaryLeft, bool wordBoundaryRight, uint8_t level) = nullptr;
    void* user = nullptr;
};
int walkLineProgram(const LineProgram*, LineProgramCallbacks*);

// The reader's registers and position in a program.
struct LineProgramReader {
    const LineProgram* program = nullptr;
    uint32_t pc = 0, oc = 0;
    int64_t penX = 0, penY = 0;
    int64_t atomLength = 0;
    EngineFont* font = nullptr;
    int32_t size = 0;
    uint8_t rotation = 0;
    intptr_t renderWord = 0;
    uint32_t color = 0;
    int64_t xLeft = 0, xCenter = 0, xRight = 0, start = 0, end = 0;
    bool leftFlag = false, rightFlag = false;
    uint8_t level = 0;
    int64_t back17 = 0, last19 = 0, back21 = 0;
    bool finished = false;
    // Recent glyphs' offsets and advances for the font, size and rotation
    // they were read at (the font layer's reads cost more than the rest of
    // a glyph).
    struct Metrics {
        EngineFont* font = nullptr;
        int32_t size = 0;
        uint32_t glyph = 0;
        uint8_t rotation = 0;
        int64_t offset = 0, advance = 0;
    };
    static constexpr size_t kMetricsSlots = 64;
    Metrics metrics[kMetricsSlots];

    // Runs one opcode (its operand and glyph bytes given), putting the
    // events it makes in out (at most two: a closed cluster, then a glyph);
    // returns their number.
    int apply(uint8_t op, int32_t operand, uint32_t glyphId, LineEvent* out);
    // Reads and runs the next opcode of the program (none past op 0).
    int step(LineEvent* out);
};

// Iterates the events of the kinds a mask names (bits by LineEventMask).
struct LineProgramIterator {
    TextEngineAllocator* allocator = nullptr;
    uint32_t mask = 0;
    LineProgramReader reader;
    int pending = 0;
    LineEvent queue[2];
};
LineProgramIterator* createLineIterator(const LineProgram*, uint32_t mask, TextEngineAllocator*, EngineStatus* sink);
bool lineIteratorHasNext(LineProgramIterator*);
// Copies the next event out; past the last sets the status and leaves the
// event untouched.
void lineIteratorNext(LineProgramIterator*, LineEvent* event, EngineStatus* sink);
void releaseLineIterator(LineProgramIterator*);

// A glyph's origin offset along the line and its advance (21.11) for a
// rotation, from the font's metrics at a size.
void lineGlyphMetrics(EngineFont*, uint32_t glyph, int32_t size, uint8_t rotation, int64_t* offset, int64_t* advance);

} // namespace qel::textengine
