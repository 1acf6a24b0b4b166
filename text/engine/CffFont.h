// The engine's own CFF glyph renderer: the font parser, the Type 2
// charstring interpreter, glyph paths with their outline forms, and the
// coverage scan converter behind the glyph bitmaps of DefineFont4 fonts.
#pragma once

#include "text/engine/CffHinting.h"
#include "text/engine/EngineFont.h"

#include <cstdint>
#include <vector>

namespace qel::textengine {

// Status modules of the CFF renderer.
enum CffModule : uint32_t {
    kModCffArray = 0x2B,
    kModCffCharString = 0x2C,
    kModCffFont = 0x2D,
    kModCffGlyph = 0x2E,
    kModCffScan = 0x2F,
    kModCffTransform = 0x30,
    kModCffRenderer = 0x31,
    kModCffCharReader = 0x32,
    kModCffStack = 0x33,
};

// The operand stack of DICT data and charstrings: typed 32-bit values.
class CffOperandStack {
public:
    enum Type : uint8_t { kFixed = 0, kFraction = 1, kInteger = 2 };
    static constexpr int kCapacity = 48;
    explicit CffOperandStack(EngineStatus* s) : status_(s) {}
    void push(int32_t value, Type type);
    int32_t popInt();
    int32_t popFixed();
    int32_t popFraction();
    int32_t peekFixed(int index); // index 0 is the bottom
    int32_t peekInt(int index);   // an integer entry's value
    Type typeAt(int index) const { return index >= 0 && index < count_ ? entries_[index].type : kInteger; }
    int count() const { return count_; }
    void drop(int n);
    void clear() { count_ = 0; }

private:
    struct Entry {
        int32_t value;
        Type type;
    };
    static int32_t asFixed(const Entry&);
    Entry entries_[kCapacity];
    int count_ = 0;
    EngineStatus* status_;
};

struct CffIndex {
    uint32_t count = 0;
    uint32_t offSize = 0;
    int64_t offsets = 0; // start of the offset array
    int64_t base = 0;    // element offsets count from here
    int64_t end = 0;
};

struct CffPrivate {
    int32_t paintType = 0;
    int32_t fontName = -1;
    int32_t defaultWidthX = 0, nominalWidthX = 0; // 16.16
    int32_t blueValues[14] = {}, otherBlues[10] = {}, familyBlues[14] = {}, familyOtherBlues[10] = {};
    int32_t stemSnapH[12] = {}, stemSnapV[12] = {};
    int blueCount = 0, otherCount = 0, familyCount = 0, familyOtherCount = 0, snapHCount = 0, snapVCount = 0;
    int32_t blueScale = 2597;    // 0.039625
    int32_t blueShift = 7 << 16;
    int32_t blueFuzz = 1 << 16;
    int32_t stdHW = -1, stdVW = -1; // 16.16; -1 when absent
    int32_t languageGroup = 0;
    int64_t subrsOffset = -1;
};

// One CFF font program (the data of an OpenType "CFF " table).
class CffFont {
public:
    static CffFont* open(TextEngineAllocator*, EngineStatus*, const uint8_t* data, int64_t size);
    void close();

    uint32_t glyphCount() const { return charStrings_.count; }
    const int32_t* fontMatrix() const { return fontMatrix_; } // six 2.30 values
    // The same matrix as the DICT wrote it (0.001 stays 0.001).
    const double* fontMatrixValues() const { return fontMatrixValues_; }
    bool charString(EngineStatus*, uint32_t glyph, int64_t* offset, int64_t* length) const;
    bool selectFontDict(EngineStatus*, uint32_t glyph);
    bool isCID() const { return cid_; }
    int32_t stdVW() const { return priv_.stdVW; }
    bool thinHorizontalStems() const { return priv_.stdHW > 0 && 2 * int64_t(priv_.stdHW) < priv_.stdVW; }
    const CffPrivate& privateDict() const { return priv_; }
    const CffIndex& globalSubrs() const { return globalSubrs_; }
    const CffIndex& localSubrs() const { return localSubrs_; }
    bool element(EngineStatus*, const CffIndex&, uint32_t i, int64_t* offset, int64_t* length) const;
    const uint8_t* data() const { return data_; }
    int64_t size() const { return size_; }
    int currentFontDict() const { return fdIndex_; }

private:
    friend struct CffDictParser;
    bool readIndex(EngineStatus*, int64_t at, CffIndex*);
    bool parseDict(EngineStatus*, int64_t offset, int64_t length, bool top);
    bool readPrivate(EngineStatus*);
    void resetPrivate();

    TextEngineAllocator* allocator_ = nullptr;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    CffIndex names_, topDicts_, strings_, globalSubrs_, charStrings_, fdArray_, localSubrs_;
    int32_t fontMatrix_[6] = {}, topMatrix_[6] = {};
    double fontMatrixValues_[6] = {0.001, 0, 0, 0.001, 0, 0}, topMatrixValues_[6] = {0.001, 0, 0, 0.001, 0, 0};
    bool cid_ = false;
    int64_t charStringsOffset_ = -1, fdArrayOffset_ = -1, fdSelectOffset_ = -1;
    int64_t privateOffset_ = -1, privateSize_ = 0;
    int fdIndex_ = -1;
    CffPrivate priv_;
};

// Device-space points of a glyph's outline, 16.16.
struct CffPoint {
    int32_t x, y;
};

// Receives a glyph's path in device space.
struct CffOutlineSink {
    virtual ~CffOutlineSink() = default;
    virtual void moveTo(CffPoint p) = 0;
    virtual void lineTo(CffPoint p) = 0;
    virtual void quadTo(CffPoint c, CffPoint p) = 0;
    virtual void cubicTo(CffPoint c1, CffPoint c2, CffPoint p) = 0;
    EngineStatus* status = nullptr;
    CffPoint current{0, 0};
    double momentum = 0; // winding of the darkened path; negative: reversed
};

// A glyph outline in one of the output forms: words {kind, points...},
// kind 1 move, 2 line, 3 quadratic, 4 cubic.
struct CffOutline {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int32_t advanceX = 0, advanceY = 0;
    uint32_t moves = 0, lines = 0, quads = 0, cubics = 0;
    std::vector<int32_t> words;
};

struct CffBitmap {
    int32_t width = 0, height = 0, left = 0, top = 0;
    int32_t advanceX = 0, advanceY = 0;
    int32_t bytesPerRow = 0;
    std::vector<uint8_t> buffer;
};

struct CffTransform {
    int32_t a, b, c, d; // 16.16
    int32_t tx, ty;     // 16.16 pixels
};

class CffGlyphRenderer {
public:
    enum Mode { kOneBit = 0, kGrey = 1, kSubpixel = 2 };
    enum Flags { kHinting = 0x1, kDarkening = 0x2, kUnfiltered = 0x4, kLightFilter = 0x8 };
    enum Form { kFormDefault = 0, kFormQuadratic = 1, kFormCubic = 2, kFormPolyline = 3 };

    static CffGlyphRenderer* create(TextEngineAllocator*, EngineStatus*, EngineFont*, int mode, uint32_t flags);
    // Over bare CFF data (fuzzing, tests): the font metrics take their
    // defaults.
    static CffGlyphRenderer* createOnData(TextEngineAllocator*, EngineStatus*, const uint8_t* cff, int64_t size,
                                          int mode, uint32_t flags);
    void destroy();
    void setRenderMode(EngineStatus*, int mode);
    void setFlags(EngineStatus*, uint32_t flags);
    void setOutlineForm(EngineStatus*, int form);
    uint32_t flags() const { return flags_; }
    uint32_t glyphCount() const { return font_->glyphCount(); }
    CffFont* font() const { return font_; }

    bool getGlyphOutline(EngineStatus*, uint32_t glyph, const CffTransform&, CffOutline*);
    bool getGlyphBitmap(EngineStatus*, uint32_t glyph, const CffTransform&, CffBitmap*);
    // The advance width of a glyph in character units (16.16).
    int32_t glyphWidth(EngineStatus*, uint32_t glyph);

    // Runs a glyph's charstring into a sink with the prepared mapping.
    bool runGlyph(EngineStatus*, uint32_t glyph, CffOutlineSink*, int32_t* width);

    // Per-size state (public for the path builder).
    struct Upright {
        double ma, mc, md;       // character to upright device
        double r00, r01, r10, r11; // outer transform, row-vector convention
        double fracX, fracY;     // sub-pixel origin
        const CffBlues* blues;   // the size's zones when hinting
        bool hinting;
        double darkenX, darkenY; // stem darkening, character units
        bool reverseWinding;
    };
    const Upright& upright() const { return up_; }

private:
    bool acceptGlyph(EngineStatus*, uint32_t* glyph) const;
    bool prepareSize(EngineStatus*, uint32_t glyph, const CffTransform&, int oversampling);

    TextEngineAllocator* allocator_ = nullptr;
    EngineFont* engineFont_ = nullptr;
    CffFont* font_ = nullptr;
    int mode_ = kGrey;
    uint32_t flags_ = 0;
    int form_ = kFormDefault;
    uint8_t threshold_ = 128;
    Upright up_{};
    std::vector<float> accumulation_;
    CffBlues blues_;
};

// The darkening amount (character units) of stems of a width at a size.
double computeDarkening(double emRatio, double ppem, double stemWidth, double bolden, bool darken);

// Runs one charstring; the interpreter's own errors go to the status.
bool runCharString(EngineStatus*, const CffFont&, int64_t offset, int64_t length, CffOutlineSink*,
                   const CffGlyphRenderer::Upright&, int32_t* widthOut);

// Emits the lines of one cubic (device space), as the polyline form and the
// scan converter do; false when it nests too deep.
bool flattenCubic(CffOutlineSink*, CffPoint p0, CffPoint c1, CffPoint c2, CffPoint p3, int depth);

} // namespace qel::textengine
