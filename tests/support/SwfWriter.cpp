/*
 * Builds SWF data from the bottom up: bit fields, then records such as rectangles and shape edges,
 * then tag bodies, tags and a whole movie. ByteWriter keeps up to seven pending bits, and its
 * byte-level writes first pad them to a full byte, so the kind of call decides the alignment.
 * ShapeWriter remembers the index widths set by its latest style list and encodes style changes
 * with them, so records may only follow a start call. MorphShapeWriter joins two such edge
 * streams, and SwfMovie gathers tags until build puts the header in front and compresses on
 * request.
 */
#include "tests/support/SwfWriter.h"

#include <algorithm>
#include <stdexcept>

#include <zlib.h>

namespace qeltest {

// Position of the highest set bit: 5 needs 3 bits, and 0 needs none.
int unsignedBits(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Width in two's complement including the sign bit. Negative values are inverted first, so 5 and
// -8 both need 4 bits and -1 needs 1. Zero needs no bits at all, which lets an all-zero group use
// fields of width 0.
int signedBits(int32_t v) {
    if (v == 0) return 0;
    uint32_t mag = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    return unsignedBits(mag) + 1;
}

namespace {
// Fields that share one stored width must all fit it, so the widest value decides.
int maxSigned(std::initializer_list<int32_t> vs) {
    int n = 0;
    for (int32_t v : vs) n = std::max(n, signedBits(v));
    return n;
}
} // namespace

Matrix Matrix::translate(int32_t x, int32_t y) {
    Matrix m;
    m.tx = x;
    m.ty = y;
    return m;
}

Matrix Matrix::scale(int32_t a, int32_t d, int32_t x, int32_t y) {
    Matrix m;
    m.hasScale = true;
    m.a = a;
    m.d = d;
    m.tx = x;
    m.ty = y;
    return m;
}

// Starts from scale, so the result always carries both the scale and the rotate parts, even when
// they are zero.
Matrix Matrix::general(int32_t a, int32_t b, int32_t c, int32_t d, int32_t x, int32_t y) {
    Matrix m = scale(a, d, x, y);
    m.hasRotate = true;
    m.b = b;
    m.c = c;
    return m;
}

// ---- ByteWriter -------------------------------------------------------------

ByteWriter& ByteWriter::u8(uint32_t v) {
    // Bytes go straight to out_, so pending bits must be written out first or they would end up
    // after this byte.
    flushBits();
    out_.push_back(static_cast<uint8_t>(v));
    return *this;
}

ByteWriter& ByteWriter::u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }

ByteWriter& ByteWriter::u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }

// Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// Testing at the end of the loop makes 0 still write one byte.
ByteWriter& ByteWriter::encodedU32(uint32_t v) {
    do {
        uint32_t b = v & 0x7F;
        v >>= 7;
        u8(v ? b | 0x80 : b);
    } while (v);
    return *this;
}

ByteWriter& ByteWriter::string(const std::string& s) {
    flushBits();
    out_.insert(out_.end(), s.begin(), s.end());
    out_.push_back(0);
    return *this;
}

ByteWriter& ByteWriter::bytes(const std::vector<uint8_t>& b) { return bytes(b.data(), b.size()); }

ByteWriter& ByteWriter::bytes(const uint8_t* p, size_t n) {
    flushBits();
    out_.insert(out_.end(), p, p + n);
    return *this;
}

// Takes 0xAARRGGBB and relies on u8 keeping only the low byte of each shift.
ByteWriter& ByteWriter::rgb(uint32_t argb) { return u8(argb >> 16).u8(argb >> 8).u8(argb); }

// Alpha moves from the front of the argument to the end of the output: 0x80112233 becomes 11 22 33
// 80.
ByteWriter& ByteWriter::rgba(uint32_t argb) { return rgb(argb).u8(argb >> 24); }

// Writes the low n bits of v, highest first, and drops whatever lies above them. A full byte goes
// out at once, so fewer than eight bits are ever pending, and fields may cross byte boundaries.
ByteWriter& ByteWriter::ubits(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) {
        bits_ = bits_ << 1 | ((v >> i) & 1);
        if (++bitCount_ == 8) {
            out_.push_back(static_cast<uint8_t>(bits_));
            bits_ = 0;
            bitCount_ = 0;
        }
    }
    return *this;
}

ByteWriter& ByteWriter::sbits(int32_t v, int n) {
    // Cutting off a sign bit would change the value without notice, so a field that is too narrow
    // throws. Width 32 holds every int32_t and needs no check.
    if (n < 32 && n > 0 && signedBits(v) > n) throw std::invalid_argument("value does not fit its bit field");
    return ubits(static_cast<uint32_t>(v), n);
}

// Pads with zeros on the right, so pending bits 101 become 0xA0. Does nothing when already
// aligned, so repeated calls add no bytes.
ByteWriter& ByteWriter::flushBits() {
    if (bitCount_) {
        out_.push_back(static_cast<uint8_t>(bits_ << (8 - bitCount_)));
        bits_ = 0;
        bitCount_ = 0;
    }
    return *this;
}

ByteWriter& ByteWriter::rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int nbits) {
    flushBits();
    // A negative nbits picks the smallest width that holds all four values; an explicit one allows
    // wider fields but still throws from sbits when too narrow. For 0, 100, 0, 50 the width is 8.
    int n = nbits >= 0 ? nbits : maxSigned({xmin, xmax, ymin, ymax});
    ubits(static_cast<uint32_t>(n), 5);
    sbits(xmin, n).sbits(xmax, n).sbits(ymin, n).sbits(ymax, n);
    return flushBits();
}

// Each part has its own width, and absent parts cost only their flag. With no scale, rotation or
// offset, seven zero bits remain, which the final flush turns into a single 00 byte.
ByteWriter& ByteWriter::matrix(const Matrix& m) {
    flushBits();
    flag(m.hasScale);
    if (m.hasScale) {
        int n = maxSigned({m.a, m.d});
        ubits(static_cast<uint32_t>(n), 5).sbits(m.a, n).sbits(m.d, n);
    }
    flag(m.hasRotate);
    if (m.hasRotate) {
        int n = maxSigned({m.b, m.c});
        ubits(static_cast<uint32_t>(n), 5).sbits(m.b, n).sbits(m.c, n);
    }
    int n = maxSigned({m.tx, m.ty});
    ubits(static_cast<uint32_t>(n), 5).sbits(m.tx, n).sbits(m.ty, n);
    return flushBits();
}

// Both groups share one width. Alpha takes part in it only when it is written, so an unused alpha
// cannot widen the fields. A multiplier of 256 needs 10 bits.
ByteWriter& ByteWriter::cxform(const CxForm& cx, bool withAlpha) {
    flushBits();
    int n = 0;
    if (cx.hasMult) n = std::max(n, maxSigned({cx.rMul, cx.gMul, cx.bMul, withAlpha ? cx.aMul : int16_t(0)}));
    if (cx.hasAdd) n = std::max(n, maxSigned({cx.rAdd, cx.gAdd, cx.bAdd, withAlpha ? cx.aAdd : int16_t(0)}));
    // The add flag comes before the multiply flag, yet the multiply values are written first
    // below.
    flag(cx.hasAdd).flag(cx.hasMult).ubits(static_cast<uint32_t>(n), 4);
    if (cx.hasMult) {
        sbits(cx.rMul, n).sbits(cx.gMul, n).sbits(cx.bMul, n);
        if (withAlpha) sbits(cx.aMul, n);
    }
    if (cx.hasAdd) {
        sbits(cx.rAdd, n).sbits(cx.gAdd, n).sbits(cx.bAdd, n);
        if (withAlpha) sbits(cx.aAdd, n);
    }
    return flushBits();
}

// ---- styles -----------------------------------------------------------------

FillStyle FillStyle::solid(uint32_t argb) {
    FillStyle f;
    f.argb = argb;
    return f;
}

FillStyle FillStyle::linear(const Matrix& m, std::vector<GradientRecord> records, uint8_t spread) {
    FillStyle f;
    f.type = 0x10;
    f.matrix = m;
    f.gradient = std::move(records);
    f.spread = spread;
    return f;
}

// Reuses linear for the shared fields and then changes the type, which must be set last.
FillStyle FillStyle::radial(const Matrix& m, std::vector<GradientRecord> records, uint8_t spread) {
    FillStyle f = linear(m, std::move(records), spread);
    f.type = 0x12;
    return f;
}

// The focal point reaches the output only with type 0x13, the one type for which writeFill stores
// it.
FillStyle FillStyle::focal(const Matrix& m, std::vector<GradientRecord> records, int16_t focal, uint8_t spread) {
    FillStyle f = linear(m, std::move(records), spread);
    f.type = 0x13;
    f.focalPoint = focal;
    return f;
}

FillStyle FillStyle::bitmap(uint16_t id, const Matrix& m, uint8_t type) {
    FillStyle f;
    f.type = type;
    f.bitmapId = id;
    f.matrix = m;
    return f;
}

LineStyle LineStyle::plain(uint16_t width, uint32_t argb) {
    LineStyle l;
    l.width = width;
    l.argb = argb;
    return l;
}

// 0xFF marks the extended form, so 255 itself already needs it. Forcing it on a small count writes
// 3 as FF 03 00.
void ShapeWriter::writeCount(ByteWriter& w, size_t n, bool forceExtended) {
    if (n >= 0xFF || forceExtended) w.u8(0xFF).u16(static_cast<uint32_t>(n));
    else w.u8(static_cast<uint32_t>(n));
}

void ShapeWriter::writeFill(ByteWriter& w, const FillStyle& f, bool rgba) {
    w.u8(f.type);
    // Gradient types 0x10, 0x12 and 0x13 share this bit, and bitmap types share 0x40, so testing
    // bits covers each family.
    if (f.type & 0x10) {
        w.matrix(f.matrix);
        // Spread fills the top two bits, interpolation the next two and the record count the low
        // four: spread 1 with two records and interpolation 0 gives 0x42.
        w.u8(static_cast<uint32_t>((f.spread & 3) << 6 | (f.interpolation & 3) << 4 | (f.gradient.size() & 0xF)));
        for (const GradientRecord& g : f.gradient) {
            w.u8(g.ratio);
            rgba ? w.rgba(g.argb) : w.rgb(g.argb);
        }
        if (f.type == 0x13) w.s16(f.focalPoint);
    } else if (f.type & 0x40) {
        w.u16(f.bitmapId).matrix(f.matrix);
    } else if (f.type == 0) {
        rgba ? w.rgba(f.argb) : w.rgb(f.argb);
    }
}

// The version selects the layout: RGB below 3, RGBA at 3, and from 4 on a flags word that decides
// which fields follow.
void ShapeWriter::writeLine(ByteWriter& w, const LineStyle& l, int version) {
    w.u16(l.width);
    if (version >= 4) {
        w.u16(l.flags);
        // The two join bits must read exactly 0x20 (miter) for the limit to be present.
        if ((l.flags & 0x30) == 0x20) w.u16(l.miter);
        // A fill style takes the place of the colour; the two are never both written.
        if (l.flags & 0x08) writeFill(w, l.fill, true);
        else w.rgba(l.argb);
    } else if (version == 3) {
        w.rgba(l.argb);
    } else {
        w.rgb(l.argb);
    }
}

// Also runs in the middle of a record stream, when a style change brings new styles, hence the
// flush before the byte-sized counts.
void ShapeWriter::writeStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines) {
    w_.flushBits();
    bool rgba = version_ >= 3;
    writeCount(w_, fills.size(), extendedFillCount_);
    for (const FillStyle& f : fills) writeFill(w_, f, rgba);
    writeCount(w_, lines.size(), false);
    for (const LineStyle& l : lines) writeLine(w_, l, version_);
    // Indices run from 0 (no style) to the list size, so the width must hold the size itself:
    // three fills need 2 bits. Later style changes use these widths until the next list replaces
    // them.
    fillBits_ = unsignedBits(static_cast<uint32_t>(fills.size()));
    lineBits_ = unsignedBits(static_cast<uint32_t>(lines.size()));
    w_.ubits(static_cast<uint32_t>(fillBits_), 4).ubits(static_cast<uint32_t>(lineBits_), 4);
}

// Returns the index to pass to fill0 or fill1, counted from 1 because 0 selects no fill. Add
// styles before startRecords, which writes the list as it stands then.
int ShapeWriter::addFill(const FillStyle& f) {
    fills_.push_back(f);
    return static_cast<int>(fills_.size());
}

int ShapeWriter::addLine(const LineStyle& l) {
    lines_.push_back(l);
    return static_cast<int>(lines_.size());
}

ShapeWriter& ShapeWriter::startRecords() {
    writeStyles(fills_, lines_);
    return *this;
}

// Writes just the two widths, for edge data that carries no style lists. The caller must choose
// widths that hold every index used later.
ShapeWriter& ShapeWriter::startRecordsWithoutStyles(int fillBits, int lineBits) {
    fillBits_ = fillBits;
    lineBits_ = lineBits;
    w_.ubits(static_cast<uint32_t>(fillBits), 4).ubits(static_cast<uint32_t>(lineBits), 4);
    return *this;
}

// This and the other setters only note what was asked for; nothing is written until end, so they
// can be called in any order.
ShapeWriter::StyleChange& ShapeWriter::StyleChange::moveTo(int32_t x, int32_t y) {
    move_ = true;
    mx_ = x;
    my_ = y;
    return *this;
}

ShapeWriter::StyleChange& ShapeWriter::StyleChange::fill0(int idx) {
    f0_ = idx;
    return *this;
}

ShapeWriter::StyleChange& ShapeWriter::StyleChange::fill1(int idx) {
    f1_ = idx;
    return *this;
}

ShapeWriter::StyleChange& ShapeWriter::StyleChange::line(int idx) {
    l_ = idx;
    return *this;
}

ShapeWriter::StyleChange& ShapeWriter::StyleChange::newStyles(std::vector<FillStyle> fills,
                                                              std::vector<LineStyle> lines) {
    newStyles_ = true;
    fills_ = std::move(fills);
    lines_ = std::move(lines);
    return *this;
}

// Writes the collected change as one record, in the fixed order move, fill0, fill1, line, new
// styles. An index below zero counts as not set, while 0 is written and clears that style.
ShapeWriter& ShapeWriter::StyleChange::end() {
    ByteWriter& w = w_.w_;
    uint32_t flags = (newStyles_ ? 0x10 : 0) | (l_ >= 0 ? 0x08 : 0) | (f1_ >= 0 ? 0x04 : 0) |
                     (f0_ >= 0 ? 0x02 : 0) | (move_ ? 0x01 : 0);
    // Six zero bits are what endShape writes, so a reader would stop here.
    if (!flags) throw std::invalid_argument("empty style change would be an end record");
    w.ubits(0, 1).ubits(flags, 5);
    if (move_) {
        int n = maxSigned({mx_, my_});
        w.ubits(static_cast<uint32_t>(n), 5).sbits(mx_, n).sbits(my_, n);
    }
    // Indices use the widths in force before this record; writeStyles below changes them only for
    // the records after it.
    if (f0_ >= 0) w.ubits(static_cast<uint32_t>(f0_), w_.fillBits_);
    if (f1_ >= 0) w.ubits(static_cast<uint32_t>(f1_), w_.fillBits_);
    if (l_ >= 0) w.ubits(static_cast<uint32_t>(l_), w_.lineBits_);
    if (newStyles_) w_.writeStyles(fills_, lines_);
    return w_;
}

ShapeWriter& ShapeWriter::lineTo(int32_t dx, int32_t dy) {
    // The stored width is n - 2, so n cannot go below 2 even for tiny deltas.
    int n = std::max(2, maxSigned({dx, dy}));
    w_.ubits(1, 1).ubits(1, 1).ubits(static_cast<uint32_t>(n - 2), 4);
    if (dx != 0 && dy != 0) {
        w_.flag(true).sbits(dx, n).sbits(dy, n);
    } else {
        // Horizontal and vertical lines store one delta, with a flag that is set for vertical.
        // lineTo(20, 0) stores 20 in 6 bits; a line with both deltas zero counts as vertical.
        w_.flag(false).flag(dx == 0).sbits(dx == 0 ? dy : dx, n);
    }
    return *this;
}

// Shares the edge layout of lineTo, but the second bit is 0 for a curve and all four deltas are
// always stored, at the width of the largest.
ShapeWriter& ShapeWriter::curveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
    int n = std::max(2, maxSigned({cdx, cdy, adx, ady}));
    w_.ubits(1, 1).ubits(0, 1).ubits(static_cast<uint32_t>(n - 2), 4);
    w_.sbits(cdx, n).sbits(cdy, n).sbits(adx, n).sbits(ady, n);
    return *this;
}

// A zero type bit with five zero flags ends the records; the flush then aligns whatever follows.
ShapeWriter& ShapeWriter::endShape() {
    w_.ubits(0, 6).flushBits();
    return *this;
}

// Bounds are given as xmin, xmax, ymin, ymax. The shape's bytes are copied as they are, so call
// startRecords and endShape on it first.
std::vector<uint8_t> defineShapeBody(uint16_t id, const int32_t (&b)[4], ShapeWriter& shape) {
    ByteWriter w;
    w.u16(id).rect(b[0], b[1], b[2], b[3]).bytes(shape.data());
    return w.take();
}

std::vector<uint8_t> defineShape4Body(uint16_t id, const int32_t (&b)[4], const int32_t (&e)[4], uint8_t flags,
                                      ShapeWriter& shape) {
    ByteWriter w;
    w.u16(id).rect(b[0], b[1], b[2], b[3]).rect(e[0], e[1], e[2], e[3]).u8(flags).bytes(shape.data());
    return w.take();
}

// ---- morph shapes -----------------------------------------------------------

namespace {
// Start and end values are written side by side. Type, spread, interpolation and bitmap id come
// from the start style alone, so both styles should be of the same kind.
void writeMorphFill(ByteWriter& w, const FillStyle& s, const FillStyle& e) {
    w.u8(s.type);
    if (s.type & 0x10) {
        w.matrix(s.matrix).matrix(e.matrix);
        // Stops are stored in pairs, so those beyond the shorter gradient are left out.
        size_t n = std::min(s.gradient.size(), e.gradient.size());
        w.u8(static_cast<uint32_t>((s.spread & 3) << 6 | (s.interpolation & 3) << 4 | (n & 0xF)));
        for (size_t i = 0; i < n; ++i) {
            w.u8(s.gradient[i].ratio).rgba(s.gradient[i].argb);
            w.u8(e.gradient[i].ratio).rgba(e.gradient[i].argb);
        }
        if (s.type == 0x13) w.s16(s.focalPoint).s16(e.focalPoint);
    } else if (s.type & 0x40) {
        w.u16(s.bitmapId).matrix(s.matrix).matrix(e.matrix);
    } else if (s.type == 0) {
        w.rgba(s.argb).rgba(e.argb);
    }
}
} // namespace

std::vector<uint8_t> MorphShapeWriter::morphData(ShapeWriter& startEdges, ShapeWriter& endEdges) const {
    // Styles go to a writer of their own because their size is part of the offset that precedes
    // them.
    ByteWriter styles;
    ShapeWriter::writeCount(styles, fills_.size(), false);
    for (const MorphFillStyle& f : fills_) writeMorphFill(styles, f.start, f.end);
    ShapeWriter::writeCount(styles, lines_.size(), false);
    for (const MorphLineStyle& l : lines_) {
        styles.u16(l.start.width).u16(l.end.width);
        if (version_ >= 2) {
            // Flags and miter limit are taken from the start line only; the end line adds its
            // width and its fill or colour.
            styles.u16(l.start.flags);
            if ((l.start.flags & 0x30) == 0x20) styles.u16(l.start.miter);
            if (l.start.flags & 0x08) {
                writeMorphFill(styles, l.start.fill, l.end.fill);
                continue;
            }
        }
        styles.rgba(l.start.argb).rgba(l.end.argb);
    }
    const std::vector<uint8_t>& s = styles.data();
    const std::vector<uint8_t>& start = startEdges.data();
    ByteWriter w;
    // The offset counts from the byte after it to the end edges.
    w.u32(static_cast<uint32_t>(s.size() + start.size()));
    w.bytes(s).bytes(start).bytes(endEdges.data());
    return w.take();
}

std::vector<uint8_t> MorphShapeWriter::body(uint16_t id, const int32_t (&sb)[4], const int32_t (&eb)[4],
                                            ShapeWriter& startEdges, ShapeWriter& endEdges) const {
    ByteWriter w;
    w.u16(id).rect(sb[0], sb[1], sb[2], sb[3]).rect(eb[0], eb[1], eb[2], eb[3]);
    // From version 2 on, the edge bounds follow the shape bounds; the same rectangles serve for
    // both.
    if (version_ >= 2) w.rect(sb[0], sb[1], sb[2], sb[3]).rect(eb[0], eb[1], eb[2], eb[3]).u8(0x01);
    w.bytes(morphData(startEdges, endEdges));
    return w.take();
}

// ---- tags and movies --------------------------------------------------------

std::vector<uint8_t> tag(int code, const std::vector<uint8_t>& body, bool forceLong) {
    ByteWriter w;
    if (body.size() < 0x3F && !forceLong) {
        w.u16(static_cast<uint32_t>(code << 6 | static_cast<int>(body.size())));
    } else {
        w.u16(static_cast<uint32_t>(code << 6 | 0x3F)).u32(static_cast<uint32_t>(body.size()));
    }
    w.bytes(body);
    return w.take();
}

std::vector<uint8_t> placeObjectBody(uint16_t id, uint16_t depth, const Matrix& m, const CxForm* cx) {
    ByteWriter w;
    w.u16(id).u16(depth).matrix(m);
    // The transform is optional and comes last without a presence flag, so only the tag length
    // shows whether it is there.
    if (cx) w.cxform(*cx, false);
    return w.take();
}

// The flags tell a reader which fields follow, so each condition here must match the one that
// guards its write below. Negative numbers, null pointers and an empty name mean absent, while a
// ratio or clip depth of 0 is written.
std::vector<uint8_t> placeObject2Body(const PlaceObject2& p) {
    uint32_t flags = (p.clipDepth >= 0 ? 0x40 : 0) | (!p.name.empty() ? 0x20 : 0) | (p.ratio >= 0 ? 0x10 : 0) |
                     (p.cxform ? 0x08 : 0) | (p.matrix ? 0x04 : 0) | (p.characterId >= 0 ? 0x02 : 0) |
                     (p.move ? 0x01 : 0);
    ByteWriter w;
    w.u8(flags).u16(p.depth);
    if (p.characterId >= 0) w.u16(static_cast<uint32_t>(p.characterId));
    if (p.matrix) w.matrix(*p.matrix);
    if (p.cxform) w.cxform(*p.cxform, true);
    if (p.ratio >= 0) w.u16(static_cast<uint32_t>(p.ratio));
    if (!p.name.empty()) w.string(p.name);
    if (p.clipDepth >= 0) w.u16(static_cast<uint32_t>(p.clipDepth));
    return w.take();
}

SwfMovie& SwfMovie::tag(int code, const std::vector<uint8_t>& body, bool forceLong) {
    // The qualified name is needed because the member function hides the free one.
    return raw(qeltest::tag(code, body, forceLong));
}

SwfMovie& SwfMovie::raw(const std::vector<uint8_t>& bytes) {
    tags_.insert(tags_.end(), bytes.begin(), bytes.end());
    // Anything appended after an End tag reopens the movie, so build will add another End.
    ended_ = false;
    return *this;
}

// The header's frame count comes from these calls; a ShowFrame tag added through tag or raw is not
// counted.
SwfMovie& SwfMovie::showFrame() {
    ++frames_;
    return tag(tags::kShowFrame, {});
}

SwfMovie& SwfMovie::end() {
    tag(tags::kEnd, {});
    // Must come after the tag call, since raw resets ended_.
    ended_ = true;
    return *this;
}

std::vector<uint8_t> SwfMovie::build(Compression c) const {
    ByteWriter body;
    body.rect(0, width_, 0, height_).u16(rate_).u16(static_cast<uint32_t>(frames_)).bytes(tags_);
    // The closing tag goes into the output and not into tags_, so build leaves the movie unchanged
    // and can be called again.
    if (!ended_) body.bytes(qeltest::tag(tags::kEnd, {}));
    std::vector<uint8_t> rest = body.take();
    ByteWriter out;
    out.u8(c == Compression::Zlib ? 'C' : 'F').u8('W').u8('S').u8(static_cast<uint32_t>(version_));
    // The length covers the whole uncompressed file, including the 8 bytes of signature, version
    // and length, even when the rest is packed.
    out.u32(static_cast<uint32_t>(rest.size() + 8));
    if (c == Compression::None) {
        out.bytes(rest);
        return out.take();
    }
    // Starts as the largest size zlib may need; compress2 then replaces it with the real size, and
    // only that many bytes are copied.
    uLongf packedSize = compressBound(static_cast<uLong>(rest.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rest.data(), static_cast<uLong>(rest.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("zlib compression failed");
    out.bytes(packed.data(), packedSize);
    return out.take();
}

} // namespace qeltest
