/*
 * Turns the bytes of shape, morph and glyph definitions into shape objects. A bit cursor with a
 * lasting error flag feeds small readers for fills, lines and edges, which give null or false when
 * the data runs out or a fill type is unknown. A shape is read in rounds of style arrays and then
 * records, one piece a round, and each piece gets its styles after its geometry is built. A morph
 * runs two cursors over one buffer, for the start and the end records, and pairs their edges. A
 * style that fails discards the whole result, while records cut short only end the geometry.
 */
#include "render/gpu/GPUShapeReader.h"

#include <algorithm>

namespace coreplayer {

namespace {

// Bytes and most-significant-first bit fields of a definition; reads past
// the end give 0 and set the error flag.
class DefinitionStream {
public:
    DefinitionStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The rest of the data from offset bytes past the current byte.
    DefinitionStream from(size_t offset) const
    {
        // A byte already begun counts as used, so the offset runs from the next whole byte. In 20
        // bytes with 4 read, offset 10 gives position 14, while offset 17 gives the end with the
        // error flag set.
        const size_t at = pos_ + (bit_ ? 1 : 0);
        DefinitionStream s(data_, size_);
        s.pos_ = offset <= size_ - std::min(at, size_) ? at + offset : size_;
        s.error_ = at + offset > size_;
        return s;
    }
    uint32_t u32()
    {
        // The low half is read in a statement of its own: the operands of | have no fixed order of
        // evaluation, so two reads in one expression could swap the halves.
        const uint32_t lo = u16();
        return lo | u16() << 16;
    }
    bool error() const { return error_; }
    void align()
    {
        // Drops the unread bits of a byte already begun; on a byte boundary nothing moves, so
        // calling it twice does no harm.
        if (bit_)
            bit_ = 0, ++pos_;
    }
    uint32_t u8()
    {
        align();
        if (pos_ >= size_) {
            error_ = true;
            return 0;
        }
        return data_[pos_++];
    }
    uint32_t u16()
    {
        const uint32_t lo = u8();
        return lo | u8() << 8;
    }
    uint32_t bits(int n)
    {
        // Does not align first, so fields follow each other across byte boundaries. With n = 0 it
        // gives 0 and touches neither the position nor the error flag, which zero-width style
        // indices rely on.
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (pos_ >= size_) {
                error_ = true;
                return 0;
            }
            v = v << 1 | ((data_[pos_] >> (7 - bit_)) & 1);
            if (++bit_ == 8)
                bit_ = 0, ++pos_;
        }
        return v;
    }
    int32_t sbits(int n)
    {
        // A width of 0 is ordinary data (a matrix without translation, say) and must not reach the
        // shift by n - 1 below.
        if (n <= 0)
            return 0;
        const uint32_t v = bits(n);
        // Copies the field's top bit into the bits above it: for n = 5, 11110 is 30, its top bit
        // is set, and 30 | ~31 gives -2. The n < 32 test keeps the shift by n defined.
        return n < 32 && (v >> (n - 1)) ? int32_t(v | ~((1u << n) - 1)) : int32_t(v);
    }
    uint32_t colour(bool rgba)
    {
        // Separate initialisers run from left to right, so the bytes are taken in file order.
        // Bytes 12 34 56 (hex) without alpha give 0xff123456.
        const uint32_t r = u8(), g = u8(), b = u8();
        const uint32_t a = rgba ? u8() : 0xff;
        return a << 24 | r << 16 | g << 8 | b;
    }
    MATRIX matrix()
    {
        // Starts as the identity in 16.16 fixed point, since the a/d and b/c pairs are each
        // present only when their flag bit is set. The translation is always stored, though its
        // width may be 0.
        MATRIX m{0x10000, 0, 0, 0x10000, 0, 0, 0};
        align();
        if (bits(1)) {
            const int n = int(bits(5));
            m.a = sbits(n);
            m.d = sbits(n);
        }
        if (bits(1)) {
            const int n = int(bits(5));
            m.b = sbits(n);
            m.c = sbits(n);
        }
        const int n = int(bits(5));
        m.tx = sbits(n);
        m.ty = sbits(n);
        align();
        return m;
    }

private:
    // Borrowed, not copied: the buffer must outlive the stream and those made by from().
    const uint8_t* data_;
    size_t size_;
    // The next bit to read is bit_ places below the top of byte pos_. bit_ stays within 0 to 7, as
    // the eighth bit moves on to the next byte.
    size_t pos_ = 0;
    int bit_ = 0;
    // No read clears it, so one check after a run of reads covers them all.
    bool error_ = false;
};

uint32_t styleCount(DefinitionStream& s)
{
    // 0xff is an escape to a 16-bit count: FF 2C 01 means 300 styles, while a plain 05 means 5.
    const uint32_t n = s.u8();
    return n == 0xff ? s.u16() : n;
}

// A bitmap fill (type 0x40-0x43) of the bitmap character id, without its
// matrix; null when the id names no bitmap.
template <typename Fill>
std::unique_ptr<Fill> bitmapFill(uint32_t type, uint16_t id, const GPUShapeReadOptions& o)
{
    bool hasAlpha = false;
    // Without a bitmap callback each id counts as missing.
    GPUTextureSource* texture = o.bitmap ? o.bitmap(id, hasAlpha) : nullptr;
    if (!texture)
        return nullptr;
    auto fill = std::make_unique<Fill>();
    fill->texture = texture;
    fill->translucent = hasAlpha;
    // The low two type bits switch things off: 0x40 repeats and smooths, 0x41 does not repeat,
    // 0x42 does not smooth, 0x43 does neither. forceSmoothing overrides only the smoothing bit.
    fill->repeat = (type & 1) ? 0 : 1;
    fill->smooth = (!(type & 2) || o.forceSmoothing) ? 1 : 0;
    return fill;
}

std::unique_ptr<GPUFill> readFill(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    const bool rgba = o.version >= 3;
    const uint32_t type = s.u8();
    if (type == 0x00) {
        auto fill = std::make_unique<GPUColorFill>();
        fill->setColor(s.colour(rgba));
        return s.error() ? nullptr : std::move(fill);
    }
    if (type == 0x10 || type == 0x12 || type == 0x13) {
        auto fill = std::make_unique<GPUGradientFill>(type == 0x10 ? GPUGradientFill::kLinear
                                                      : type == 0x12 ? GPUGradientFill::kRadial
                                                                     : GPUGradientFill::kFocal);
        fill->setMatrix(s.matrix());
        // Holds three fields: 0x93 is spread 2, interpolation 1 and 3 stops. The count has four
        // bits, so it is at most 15 and fits the arrays of 16.
        const uint32_t head = s.u8();
        const uint32_t spread = head >> 6;
        const int count = int(head & 15);
        uint32_t colours[16];
        uint8_t ratios[16];
        for (int i = 0; i < count; ++i) {
            ratios[i] = uint8_t(s.u8());
            colours[i] = s.colour(rgba);
        }
        fill->setStops(count, colours, ratios);
        // The setter numbers the modes differently from the data: 1 and 2 change places and 3
        // falls back to 0.
        fill->setSpread(spread == 1 ? 2 : spread == 2 ? 1 : 0);
        fill->setInterpolation(((head >> 4) & 3) == 1 ? 1 : 0);
        if (type == 0x13)
            fill->setFocalPoint(int16_t(s.u16()));
        return s.error() ? nullptr : std::move(fill);
    }
    if (type >= 0x40 && type <= 0x43) {
        const uint16_t id = uint16_t(s.u16());
        const MATRIX m = s.matrix();
        // Checked before the lookup, so an id made up of missing bytes is not asked for.
        if (s.error())
            return nullptr;
        auto fill = bitmapFill<GPUBitmapFill>(type, id, o);
        // A missing bitmap is not a read failure: the style becomes opaque red and the shape goes
        // on. The id and matrix are already consumed, so the stream stands at the next style.
        if (!fill) {
            auto red = std::make_unique<GPUColorFill>();
            red->setColor(0xffff0000u);
            return red;
        }
        fill->setMatrix(m);
        return fill;
    }
    // Styles carry no length, so an unknown type cannot be stepped over; null makes the caller
    // give up.
    return nullptr;
}

// The extended form's two flag bytes (caps, join) and the miter limit a
// miter join has; the first byte back (has-fill, scale flags).
uint32_t readLineFlags(DefinitionStream& s, GPULineStyle& line)
{
    // For example 0x58 gives start cap 1, join 1 and the has-fill bit 8. The miter limit is in the
    // data only for a miter join, and reading it for another join would shift everything after it.
    const uint32_t flags = s.u8(), second = s.u8();
    line.startCap = int32_t(flags >> 6);
    line.join = int32_t((flags >> 4) & 3);
    line.endCap = int32_t(second & 3);
    if (line.join == GPULineStyle::kMiterJoin)
        line.setMiterLimit(s.u16());
    return flags;
}

std::unique_ptr<GPULineStyle> readLine(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    auto line = std::make_unique<GPULineStyle>();
    line->setWidth(s.u16());
    if (o.version >= 4) {
        const uint32_t flags = readLineFlags(s, *line);
        line->scaleFlags = int32_t(flags & 6);
        if (flags & 8) {
            // A line with a fill has no colour of its own. readFill's null also covers width or
            // flag bytes that were cut short, because the error flag is still set when it checks.
            line->setFill(readFill(s, o));
            if (!line->fill)
                return nullptr;
            return line;
        }
    }
    auto solid = std::make_unique<GPUColorFill>();
    solid->setColor(s.colour(o.version >= 3));
    line->setFill(std::move(solid));
    return s.error() ? nullptr : std::move(line);
}

// One edge record (after its edge flag: the straight flag and size - 2 in
// head5), from the pen, which moves to its anchor; a straight edge's
// control point is midway, for readers that take every edge as a curve.
struct RecordEdge {
    // Absolute positions, with the record's deltas already added to the pen.
    int32_t cx, cy, x, y;
    bool curve;
};

bool readEdge(DefinitionStream& s, uint32_t head5, int32_t& penX, int32_t& penY, RecordEdge& e)
{
    // The four size bits give widths from 2 to 17.
    const int n = int(head5 & 15) + 2;
    if (!(head5 & 16)) {
        // The anchor is relative to the control point, not to the pen: from (100, 100), deltas 10,
        // 0, 0, 10 give control (110, 100) and anchor (110, 110). The comma operators keep the
        // reads in stream order.
        e.cx = penX + s.sbits(n), e.cy = penY + s.sbits(n);
        e.x = e.cx + s.sbits(n), e.y = e.cy + s.sbits(n);
        e.curve = true;
    } else {
        int32_t dx = 0, dy = 0;
        // First bit set: both deltas are stored. Otherwise the second bit tells a vertical edge
        // (dy only) from a horizontal one (dx only).
        if (s.bits(1)) {
            dx = s.sbits(n);
            dy = s.sbits(n);
        } else if (s.bits(1)) {
            dy = s.sbits(n);
        } else {
            dx = s.sbits(n);
        }
        e.x = penX + dx, e.y = penY + dy;
        // Summed in 64 bits so that two large coordinates cannot overflow; 10 and 15 give 12.
        e.cx = int32_t((int64_t(penX) + e.x) >> 1), e.cy = int32_t((int64_t(penY) + e.y) >> 1);
        e.curve = false;
    }
    // The pen is left where it was when the edge is incomplete.
    if (s.error())
        return false;
    penX = e.x, penY = e.y;
    return true;
}

// One piece's records into the builder, up to the end record, a new-styles
// record or the end of the data (finished then set).
std::unique_ptr<GPUShape> readRecords(DefinitionStream& s, GPUShapeBuilder& builder, int fillCount, int lineCount, bool wide,
                                      bool evenOdd, bool& finished)
{
    builder.setWide(wide);
    s.align();
    // The high four bits are the width of a fill index, the low four that of a line index: 0x21
    // means 2-bit fills and 1-bit lines.
    const uint32_t indexBits = s.u8();
    const int fillBits = int(indexBits >> 4), lineBits = int(indexBits & 15);
    builder.begin(fillCount, lineCount);
    builder.moveTo(0, 0);
    int32_t x = 0, y = 0;
    finished = false;
    while (!s.error()) {
        // Six bits hold the start of either record: the edge flag with the five bits readEdge
        // wants, or a clear flag with five change flags. 51 (110011) is a straight edge with 5-bit
        // deltas.
        const uint32_t head = s.bits(6);
        if (s.error())
            break;
        if (head < 32) {
            if (head == 0) {
                s.align();
                finished = true;
                return builder.end();
            }
            const bool move = head & 1;
            if (move) {
                const int n = int(s.bits(5));
                // A move gives an absolute position, unlike the deltas of edges.
                x = s.sbits(n);
                y = s.sbits(n);
            }
            // -1 stands for "not in this record", as 0 is itself an index that can be selected.
            const int32_t f0 = (head & 2) ? int32_t(s.bits(fillBits)) : -1;
            const int32_t f1 = (head & 4) ? int32_t(s.bits(fillBits)) : -1;
            const int32_t ln = (head & 8) ? int32_t(s.bits(lineBits)) : -1;
            if (head & 16)
                break;
            if (f0 >= 0)
                builder.setFill0(f0, evenOdd);
            if (f1 >= 0)
                builder.setFill1(f1, evenOdd);
            if (ln >= 0)
                builder.setLineStyle(ln);
            if (move)
                builder.moveTo(x, y);
            continue;
        }
        RecordEdge e;
        if (!readEdge(s, head & 31, x, y, e))
            break;
        // With both widths 0 no record can select a style other than 0, so the edges only move the
        // pen.
        if (indexBits) {
            if (e.curve)
                builder.curveTo(e.cx, e.cy, e.x, e.y);
            else
                builder.lineTo(e.x, e.y);
        }
    }
    s.align();
    // After a new-styles record the flag is clear and the caller reads another piece; cut data
    // sets it, which makes this piece the last.
    finished = s.error();
    return builder.end();
}

// Morph styles: start and end values side by side, colours always RGBA.
std::unique_ptr<GPUFill> readMorphFill(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    const uint32_t type = s.u8();
    if (type == 0x00) {
        auto fill = std::make_unique<GPUMorphColorFill>();
        fill->start = s.colour(true);
        fill->end = s.colour(true);
        fill->setRatio(0);
        return s.error() ? nullptr : std::move(fill);
    }
    if (type == 0x10 || type == 0x12 || type == 0x13) {
        auto fill = std::make_unique<GPUMorphGradientFill>(type == 0x10 ? GPUGradientFill::kLinear
                                                           : type == 0x12 ? GPUGradientFill::kRadial
                                                                          : GPUGradientFill::kFocal);
        fill->start = s.matrix();
        fill->end = s.matrix();
        const uint32_t head = s.u8();
        const int count = int(head & 15);
        fill->setSpread((head & 0x40) ? 2 : (head & 0x80) ? 1 : 0);
        fill->setInterpolation(((head >> 4) & 3) == 1 ? 1 : 0);
        uint32_t startColours[16], endColours[16];
        uint8_t startRatios[16], endRatios[16];
        for (int i = 0; i < count; ++i) {
            startRatios[i] = uint8_t(s.u8());
            startColours[i] = s.colour(true);
            endRatios[i] = uint8_t(s.u8());
            endColours[i] = s.colour(true);
        }
        fill->setMorphStops(count, startColours, startRatios, endColours, endRatios);
        if (type == 0x13) { // the start and end focal points follow the stops
            fill->startFocal = int16_t(s.u16());
            fill->endFocal = int16_t(s.u16());
        }
        // Set last, once the matrices, stops and focal points for both ends are in place.
        fill->setRatio(0);
        return s.error() ? nullptr : std::move(fill);
    }
    if (type >= 0x40 && type <= 0x43) {
        const uint16_t id = uint16_t(s.u16());
        const MATRIX start = s.matrix(), end = s.matrix();
        if (s.error())
            return nullptr;
        auto fill = bitmapFill<GPUMorphBitmapFill>(type, id, o);
        if (!fill) { // red, as a static shape's missing bitmap
            auto red = std::make_unique<GPUMorphColorFill>();
            red->start = red->end = 0xffff0000u;
            red->setRatio(0);
            return red;
        }
        fill->start = start;
        // The end matrix is read above even when it is not used, to keep the stream in step.
        fill->end = o.swfVersion >= 8 ? end : start;
        fill->setRatio(0);
        return fill;
    }
    return nullptr;
}

std::unique_ptr<GPULineStyle> readMorphLine(DefinitionStream& s, const GPUShapeReadOptions& o)
{
    auto line = std::make_unique<GPUMorphLineStyle>();
    line->startWidth = uint16_t(s.u16());
    line->endWidth = uint16_t(s.u16());
    if (o.version >= 2) {
        const uint32_t flags = readLineFlags(s, *line); // the scale flags are not kept
        if (flags & 8) {
            line->setFill(readMorphFill(s, o));
            if (!line->fill)
                return nullptr;
            line->setRatio(0);
            return line;
        }
    }
    auto solid = std::make_unique<GPUMorphColorFill>();
    solid->start = s.colour(true);
    solid->end = s.colour(true);
    line->setFill(std::move(solid));
    line->setRatio(0);
    return s.error() ? nullptr : std::move(line);
}

// A fill style array and a line style array, read with the given readers.
struct StyleArrays {
    std::vector<std::unique_ptr<GPUFill>> fills;
    std::vector<std::unique_ptr<GPULineStyle>> lines;

    // The styles into a shape or morph shape, 1-based.
    template <typename Target>
    void handTo(Target& target)
    {
        // Index 0 of the vector becomes style 1. The styles are moved out, so this is for one call
        // only.
        for (size_t i = 0; i < fills.size(); ++i)
            target.setFillStyle(int(i) + 1, std::move(fills[i]));
        for (size_t i = 0; i < lines.size(); ++i)
            target.setLineStyle(int(i) + 1, std::move(lines[i]));
    }
};

using FillReader = std::unique_ptr<GPUFill> (*)(DefinitionStream&, const GPUShapeReadOptions&);
using LineReader = std::unique_ptr<GPULineStyle> (*)(DefinitionStream&, const GPUShapeReadOptions&);

bool readStyleArrays(DefinitionStream& s, const GPUShapeReadOptions& o, FillReader readFill, LineReader readLine,
                     StyleArrays& out)
{
    // Makes empty slots first; the loop stops at the first style that fails, leaving the rest
    // null.
    out.fills.resize(styleCount(s));
    for (auto& fill : out.fills)
        if (!(fill = readFill(s, o)))
            return false;
    out.lines.resize(styleCount(s));
    for (auto& line : out.lines)
        if (!(line = readLine(s, o)))
            return false;
    // Catches a missing count byte: it reads as 0, so no style reader runs that could report it.
    return !s.error();
}

} // namespace

std::unique_ptr<GPUMorphShape> readGPUMorph(const uint8_t* data, size_t size, GPUMorphRecorder& recorder,
                                            const GPUShapeReadOptions& options)
{
    DefinitionStream s(data, size);
    const uint32_t offset = s.u32();
    // The offset counts from the byte after its own field. An error here is not tested until the
    // record loop, which then does not run.
    DefinitionStream e = s.from(offset);
    StyleArrays styles;
    if (s.error() || !readStyleArrays(s, options, readMorphFill, readMorphLine, styles))
        return nullptr;

    recorder.setWide(options.wide);
    s.align();
    const uint32_t indexBits = s.u8();
    const int fillBits = int(indexBits >> 4), lineBits = int(indexBits & 15);
    e.u8(); // the end records' index bits: the start's count
    recorder.begin(int(styles.fills.size()), int(styles.lines.size()));
    recorder.moveTo(0, 0, 0, 0);
    // The pens; a move in either records is made at the next edge, from
    // both pens (one records may move where the other does not).
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    bool movePending = false;
    // Each side's edge flag is read ahead and held, so one side can work through its style changes
    // while the other waits at its edge.
    uint32_t startEdge = s.bits(1), endEdge = e.bits(1);
    // A style change of either records (its 5 flag bits read): a move
    // moves that pen; the start's style indices go to the recorder, the
    // end's are skipped. False: the end record or new styles.
    auto styleChange = [&](DefinitionStream& st, int32_t& px, int32_t& py, bool record) {
        const uint32_t flags = st.bits(5);
        // Testing the error here keeps flags from cut data from being applied.
        if (flags == 0 || (flags & 16) || st.error())
            return false;
        if (flags & 1) {
            const int n = int(st.bits(5));
            px = st.sbits(n);
            py = st.sbits(n);
            movePending = true;
        }
        const int f0 = (flags & 2) ? int(st.bits(fillBits)) : -1;
        const int f1 = (flags & 4) ? int(st.bits(fillBits)) : -1;
        const int ln = (flags & 8) ? int(st.bits(lineBits)) : -1;
        if (record) {
            if (f0 >= 0)
                recorder.setFill0(f0);
            if (f1 >= 0)
                recorder.setFill1(f1);
            if (ln >= 0)
                recorder.setLineStyle(ln);
        }
        return true;
    };
    while (!s.error() && !e.error()) {
        if (!startEdge) {
            if (!styleChange(s, sx, sy, true))
                break;
            startEdge = s.bits(1);
            continue;
        }
        if (!endEdge) {
            if (!styleChange(e, ex, ey, false))
                break;
            endEdge = e.bits(1);
            continue;
        }
        if (movePending) {
            recorder.moveTo(sx, sy, ex, ey);
            movePending = false;
        }
        RecordEdge a, b;
        if (!readEdge(s, s.bits(5), sx, sy, a) || !readEdge(e, e.bits(5), ex, ey, b))
            break;
        if (indexBits) {
            // One curve makes the pair a curve; the straight side then uses its midpoint, (5, 0)
            // for an edge from (0, 0) to (10, 0).
            if (a.curve || b.curve)
                recorder.curveTo(a.cx, a.cy, a.x, a.y, b.cx, b.cy, b.x, b.y);
            else
                recorder.lineTo(a.x, a.y, b.x, b.y);
        }
        startEdge = s.bits(1);
        endEdge = e.bits(1);
    }
    std::unique_ptr<GPUMorphShape> morph = recorder.end();
    if (morph)
        styles.handTo(*morph);
    return morph;
}

std::unique_ptr<GPUShapeGroup> readGPUShape(const uint8_t* data, size_t size, const GPUShapeReadOptions& options)
{
    DefinitionStream s(data, size);
    GPUShapeBuilder builder;
    builder.setBandSweep(options.bandSweep, options.hideUnderOpaque);
    const bool evenOdd = !options.fillWinding;
    auto group = std::make_unique<GPUShapeGroup>();
    for (;;) {
        // Fresh for each piece, because style numbers start again at 1 after a new-styles record.
        StyleArrays styles;
        // A failure in a later piece also drops the pieces already in the group.
        if (!readStyleArrays(s, options, readFill, readLine, styles))
            return nullptr;
        bool finished = false;
        std::unique_ptr<GPUShape> shape =
            readRecords(s, builder, int(styles.fills.size()), int(styles.lines.size()), options.wide, evenOdd, finished);
        if (!shape)
            return nullptr;
        styles.handTo(*shape);
        group->pieces.push_back(std::move(shape));
        // The loop ends even on bad data: each round consumes at least the count bytes, and once
        // they run out the styles fail.
        if (finished)
            return group;
    }
}

std::unique_ptr<GPUShape> readGPUGlyph(const uint8_t* data, size_t size, bool wide)
{
    DefinitionStream s(data, size);
    GPUShapeBuilder builder;
    bool finished = false;
    // No style is attached to the glyph's single fill here. finished is ignored, so a new-styles
    // record simply ends the glyph.
    return readRecords(s, builder, 1, 0, wide, false, finished);
}

} // namespace coreplayer
