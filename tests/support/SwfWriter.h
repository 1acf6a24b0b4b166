#pragma once
// Builds SWF bytes for tests and fixtures: integers, bit fields, the records
// (RECT, MATRIX, CXFORM, styles, shape records), tags in short and long form,
// shapes of DefineShape 1 to 4, morph shapes, placement and control tags, and
// whole movies as "FWS" or "CWS" (zlib) files.
//
// Typical use:
//   qeltest::ShapeWriter shape(3);                  // DefineShape3 styles
//   int red = shape.addFill(qeltest::FillStyle::solid(0xFFFF0000));
//   shape.startRecords();
//   shape.styleChange().moveTo(0, 0).fill1(red).end();
//   shape.lineTo(200, 0).lineTo(0, 200).lineTo(-200, 0).lineTo(0, -200).endShape();
//   qeltest::SwfMovie movie(10);
//   movie.tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, {0, 200, 0, 200}, shape));
//   movie.showFrame();
//   std::vector<uint8_t> swf = movie.build(qeltest::SwfMovie::Compression::Zlib);
#include <cstdint>
#include <string>
#include <vector>

namespace qeltest {

namespace tags {
constexpr int kEnd = 0;
constexpr int kShowFrame = 1;
constexpr int kDefineShape = 2;
constexpr int kPlaceObject = 4;
constexpr int kSetBackgroundColor = 9;
constexpr int kDefineShape2 = 22;
constexpr int kPlaceObject2 = 26;
constexpr int kDefineShape3 = 32;
constexpr int kDefineMorphShape = 46;
constexpr int kFileAttributes = 69;
constexpr int kDefineShape4 = 83;
constexpr int kDefineMorphShape2 = 84;
} // namespace tags

// Bit widths of the smallest fields that hold a value.
int unsignedBits(uint32_t v);
int signedBits(int32_t v);

// MATRIX record; fields in 16.16 (a..d) and twips (tx, ty). Scale and rotate
// are written only when their flags are set.
struct Matrix {
    bool hasScale = false;
    int32_t a = 0x10000, d = 0x10000;
    bool hasRotate = false;
    int32_t b = 0, c = 0;
    int32_t tx = 0, ty = 0;
    static Matrix identity() { return {}; }
    static Matrix translate(int32_t x, int32_t y);
    static Matrix scale(int32_t a, int32_t d, int32_t x = 0, int32_t y = 0);
    static Matrix general(int32_t a, int32_t b, int32_t c, int32_t d, int32_t x, int32_t y);
};

// CXFORM / CXFORMWITHALPHA record (8.8 multipliers, offsets).
struct CxForm {
    bool hasMult = false, hasAdd = false;
    int16_t rMul = 256, gMul = 256, bMul = 256, aMul = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};

// Little-endian bytes with an MSB-first bit writer on top. Byte writes flush
// pending bits first (padding the partly written byte with zeros).
class ByteWriter {
public:
    ByteWriter& u8(uint32_t v);
    ByteWriter& u16(uint32_t v);
    ByteWriter& u32(uint32_t v);
    ByteWriter& s16(int32_t v) { return u16(static_cast<uint16_t>(v)); }
    ByteWriter& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    ByteWriter& encodedU32(uint32_t v);
    ByteWriter& string(const std::string& s); // with its NUL
    ByteWriter& bytes(const std::vector<uint8_t>& b);
    ByteWriter& bytes(const uint8_t* p, size_t n);
    ByteWriter& rgb(uint32_t argb);  // red, green, blue
    ByteWriter& rgba(uint32_t argb); // red, green, blue, alpha

    ByteWriter& ubits(uint32_t v, int n);
    ByteWriter& sbits(int32_t v, int n);
    ByteWriter& flag(bool v) { return ubits(v ? 1 : 0, 1); }
    ByteWriter& flushBits();

    // Records; each starts and ends on a byte boundary. nbits < 0 picks the
    // smallest width.
    ByteWriter& rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, int nbits = -1);
    ByteWriter& matrix(const Matrix& m);
    ByteWriter& cxform(const CxForm& cx, bool withAlpha);

    size_t size() const { return out_.size() + (bitCount_ ? 1 : 0); }
    const std::vector<uint8_t>& data() { flushBits(); return out_; }
    std::vector<uint8_t> take() { flushBits(); return std::move(out_); }

private:
    std::vector<uint8_t> out_;
    uint32_t bits_ = 0;
    int bitCount_ = 0;
};

struct GradientRecord {
    uint8_t ratio;
    uint32_t argb;
};

// One fill style. `type` is the SWF fill type byte: 0x00 solid, 0x10 linear,
// 0x12 radial, 0x13 focal, 0x40..0x43 bitmap.
struct FillStyle {
    uint8_t type = 0;
    uint32_t argb = 0xFF000000;
    Matrix matrix;                 // gradient or bitmap matrix
    uint8_t spread = 0;            // gradient spread mode (0 pad, 1 reflect, 2 repeat)
    uint8_t interpolation = 0;     // gradient interpolation mode
    std::vector<GradientRecord> gradient;
    int16_t focalPoint = 0;        // 8.8, type 0x13 only
    uint16_t bitmapId = 0;

    static FillStyle solid(uint32_t argb);
    static FillStyle linear(const Matrix& m, std::vector<GradientRecord> records, uint8_t spread = 0);
    static FillStyle radial(const Matrix& m, std::vector<GradientRecord> records, uint8_t spread = 0);
    static FillStyle focal(const Matrix& m, std::vector<GradientRecord> records, int16_t focal, uint8_t spread = 0);
    static FillStyle bitmap(uint16_t id, const Matrix& m, uint8_t type = 0x40);
};

// LINESTYLE (shapes 1-3) or LINESTYLE2 (shape 4: flags set, optional miter
// factor and fill).
struct LineStyle {
    uint16_t width = 20;
    uint32_t argb = 0xFF000000;
    uint16_t flags = 0;      // LINESTYLE2 flags word (0x08 HasFill, 0x30 join, ...)
    uint16_t miter = 0x300;  // written when the join is miter
    FillStyle fill;          // written when HasFill is set
    static LineStyle plain(uint16_t width, uint32_t argb);
};

// Writes the style arrays and shape records of one shape (DefineShape
// `version` 1..4; 0 writes glyph-style records without styles).
class ShapeWriter {
public:
    explicit ShapeWriter(int version) : version_(version) {}

    // Styles of the current style set; the returned index is 1-based.
    int addFill(const FillStyle& f);
    int addLine(const LineStyle& l);
    // Forces the extended count form (0xFF + uint16) for the fill count.
    void setExtendedFillCount(bool on) { extendedFillCount_ = on; }
    // Writes the style arrays and the index widths; records follow.
    ShapeWriter& startRecords();
    // For shape data without style arrays: only the index widths.
    ShapeWriter& startRecordsWithoutStyles(int fillBits, int lineBits);

    // Style-change record; call end() after the parts.
    class StyleChange {
    public:
        StyleChange& moveTo(int32_t x, int32_t y);
        StyleChange& fill0(int idx);
        StyleChange& fill1(int idx);
        StyleChange& line(int idx);
        // New style arrays: writes them and switches the index widths.
        StyleChange& newStyles(std::vector<FillStyle> fills, std::vector<LineStyle> lines);
        ShapeWriter& end();

    private:
        friend class ShapeWriter;
        explicit StyleChange(ShapeWriter& w) : w_(w) {}
        ShapeWriter& w_;
        bool move_ = false;
        int32_t mx_ = 0, my_ = 0;
        int f0_ = -1, f1_ = -1, l_ = -1;
        bool newStyles_ = false;
        std::vector<FillStyle> fills_;
        std::vector<LineStyle> lines_;
    };
    StyleChange styleChange() { return StyleChange(*this); }

    ShapeWriter& lineTo(int32_t dx, int32_t dy);   // straight edge by a delta
    ShapeWriter& curveTo(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady);
    ShapeWriter& endShape();                      // end record, byte aligned

    ByteWriter& out() { return w_; }
    const std::vector<uint8_t>& data() { return w_.data(); }
    int fillBits() const { return fillBits_; }
    int lineBits() const { return lineBits_; }

    // Style writers shared with the morph writer.
    static void writeFill(ByteWriter& w, const FillStyle& f, bool rgba);
    static void writeLine(ByteWriter& w, const LineStyle& l, int version);
    static void writeCount(ByteWriter& w, size_t n, bool forceExtended);

private:
    void writeStyles(const std::vector<FillStyle>& fills, const std::vector<LineStyle>& lines);

    int version_;
    bool extendedFillCount_ = false;
    std::vector<FillStyle> fills_;
    std::vector<LineStyle> lines_;
    int fillBits_ = 0, lineBits_ = 0;
    ByteWriter w_;
};

// Body of DefineShape/2/3 (id, bounds, shape data) and DefineShape4 (adds the
// edge bounds and the flags byte: 0x04 winding rule, 0x02 non-scaling
// strokes, 0x01 scaling strokes).
std::vector<uint8_t> defineShapeBody(uint16_t id, const int32_t (&bounds)[4], ShapeWriter& shape);
std::vector<uint8_t> defineShape4Body(uint16_t id, const int32_t (&bounds)[4], const int32_t (&edgeBounds)[4],
                                      uint8_t flags, ShapeWriter& shape);

// Morph styles: pairs of start and end values.
struct MorphFillStyle {
    FillStyle start, end; // same type; gradients need equal record counts
};
struct MorphLineStyle {
    LineStyle start, end; // LINESTYLE2 data (flags, miter, fill) is taken from start
};

// DefineMorphShape (version 1) or DefineMorphShape2 (version 2). Start and
// end edges are ShapeWriters made with version 0 and started with
// startRecordsWithoutStyles; the writer writes each one's index widths itself.
class MorphShapeWriter {
public:
    explicit MorphShapeWriter(int version) : version_(version) {}
    int addFill(const MorphFillStyle& f) { fills_.push_back(f); return static_cast<int>(fills_.size()); }
    int addLine(const MorphLineStyle& l) { lines_.push_back(l); return static_cast<int>(lines_.size()); }
    int fillBits() const { return unsignedBits(static_cast<uint32_t>(fills_.size())); }
    int lineBits() const { return unsignedBits(static_cast<uint32_t>(lines_.size())); }

    // The morph data as the shape parser sees it: end-edge offset, styles,
    // start edges, end edges.
    std::vector<uint8_t> morphData(ShapeWriter& startEdges, ShapeWriter& endEdges) const;
    // Whole tag body: id, start and end bounds (version 2 adds edge bounds
    // and a flags byte), then morphData.
    std::vector<uint8_t> body(uint16_t id, const int32_t (&startBounds)[4], const int32_t (&endBounds)[4],
                              ShapeWriter& startEdges, ShapeWriter& endEdges) const;

private:
    int version_;
    std::vector<MorphFillStyle> fills_;
    std::vector<MorphLineStyle> lines_;
};

// A tag: short header when the body is under 63 bytes (unless forced long).
std::vector<uint8_t> tag(int code, const std::vector<uint8_t>& body, bool forceLong = false);

// PlaceObject (character, depth, matrix, optional colour transform).
std::vector<uint8_t> placeObjectBody(uint16_t id, uint16_t depth, const Matrix& m, const CxForm* cx = nullptr);
// PlaceObject2 fields; present fields set their flag bits.
struct PlaceObject2 {
    bool move = false;
    uint16_t depth = 1;
    int characterId = -1;  // -1: none
    const Matrix* matrix = nullptr;
    const CxForm* cxform = nullptr;
    int ratio = -1;        // -1: none
    std::string name;      // empty: none
    int clipDepth = -1;    // -1: none
};
std::vector<uint8_t> placeObject2Body(const PlaceObject2& p);

// A whole movie: header, movie header and tags. build() appends the End tag
// when the last tag is not already one.
class SwfMovie {
public:
    enum class Compression { None, Zlib };
    explicit SwfMovie(int version, int32_t widthTwips = 11000, int32_t heightTwips = 8000, uint16_t rate88 = 24 << 8)
        : version_(version), width_(widthTwips), height_(heightTwips), rate_(rate88) {}

    SwfMovie& tag(int code, const std::vector<uint8_t>& body, bool forceLong = false);
    SwfMovie& raw(const std::vector<uint8_t>& bytes);  // pre-built tags
    SwfMovie& showFrame();
    SwfMovie& end();
    std::vector<uint8_t> build(Compression c = Compression::None) const;
    int frameCount() const { return frames_; }

private:
    int version_;
    int32_t width_, height_;
    uint16_t rate_;
    int frames_ = 0;
    bool ended_ = false;
    std::vector<uint8_t> tags_;
};

} // namespace qeltest
