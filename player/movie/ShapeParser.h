#pragma once
// Reads the style arrays and shape records of DefineShape 1-4, DefineMorphShape
// 1-2 and glyph outlines into what the rasteriser consumes: one RColor per fill
// and line style, and curve records in device coordinates with the style
// indices that apply to them. Callers pull the records one by one and turn
// them into edges.
#include <cstdint>
#include <memory>

#include "player/movie/SWFStream.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Curve.h"
#include "render/raster/Matrix.h"
#include "render/raster/RColor.h"
#include "render/raster/ShapeStroke.h"

namespace coreplayer {

class RRasterizer;
struct Scale9Mapping;

// What the parser needs of the movie that owns the shape and of its player.
class ShapeParserHost {
public:
    virtual ~ShapeParserHost() = default;
    // The owning movie's SWF version (selects the fill matrix rules).
    virtual int swfVersion() const = 0;
    // The player's content SWF version (selects the morph bitmap rule).
    virtual int contentSwfVersion() const = 0;
    virtual bool useFloatMatrices() const = 0;
    // The bitmap of a bitmap character (kind 1) with this id, else null.
    virtual RFillBitmap* findBitmap(uint16_t id) = 0;
    // True once the player has aborted (e.g. out of memory).
    virtual bool aborted() const { return false; }
    virtual void markContentInvalid() = 0;
};

class ShapeParser {
public:
    static constexpr int kInlineFills = 256;
    static constexpr int kInlineLines = 128;
    static constexpr int kEndOfShape = 128; // nextRecord at the end record
    // Style-change flags answered by nextRecord.
    enum : int { kMoveTo = 0x01, kFill0 = 0x02, kFill1 = 0x04, kLine = 0x08, kNewStyles = 0x10 };

    // Reads data[start, length); host may be null (no movie: no bitmaps,
    // version rules of old content).
    ShapeParser(ShapeParserHost* host, const uint8_t* data, int32_t start, int32_t length, const MATRIX& matrix);
    ~ShapeParser();
    ShapeParser(const ShapeParser&) = delete;
    ShapeParser& operator=(const ShapeParser&) = delete;

    // FILLSTYLEARRAY, LINESTYLEARRAY, NumFillBits, NumLineBits.
    bool readStyles();
    // MORPHFILLSTYLEARRAY and MORPHLINESTYLEARRAY, never reading at or
    // beyond limit (the offset of the end edges).
    bool readMorphStyles(int32_t limit);
    // 0 for an edge (curve filled), kEndOfShape at the end record, else the
    // flags of a style-change record (already applied).
    int nextRecord(SCURVE& curve);

    void readFillStyle(RColor* colour);
    void readMorphFillStyle(RColor* colour);
    // Computes the device-to-fill mapping of bitmap and gradient fills.
    // extraMode 0 applies extraMatrix in shape space, 1 in device space.
    void prepareFill(RColor* colour, bool buildNow, const MATRIX* extraMatrix = nullptr, int extraMode = 0);
    uint32_t readColor();

    // With withClipColour every fill style uses one clip colour; in both
    // cases no line style keeps a colour, so no stroke is drawn.
    void useClipStyles(bool withClipColour);

    // Points and line widths go through a nine-slice mapping instead of
    // matrix (which still places the fills); null: plain matrix.
    void setScale9(const Scale9Mapping* mapping);
    const Scale9Mapping* scale9() const { return scale9_; }

    RColor* fillStyle(int index) const { return index >= 0 && index <= fillCount ? fillStyles[index] : nullptr; }
    const LineStyleEntry& lineStyleEntry(int index) const {
        return index >= 0 && index <= lineCount ? lineStyles[index] : lineStyles[0];
    }

    SWFStream reader;
    ShapeParserHost* host;
    int objectAAFactor = 4;        // the drawn object's antialias factor (non-scaling strokes)
    RColor* ownColours = nullptr;  // colours this parser created and frees
    RColor** colourListHead;       // where new colours are linked; callers may redirect it
    MATRIX matrix;                 // shape coordinates to device coordinates
    ColorTransform colorTransform; // applied to every colour read
    int32_t morphRatio = 0;        // 0..65535
    RRasterizer* rasterizer = nullptr; // owner of the colours; none: colours not prepared
    int32_t colourBase = 0;
    int32_t lineCount = 0;
    int32_t fillCount = 0;
    RColor** fillStyles;           // index 0 = no fill
    LineStyleEntry* lineStyles;    // index 0 = no line
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    bool rgba = false;             // colours carry alpha (DefineShape3 and later, morphs)
    bool forceSmoothing = false;
    bool buildColours = true;
    bool tolerant = false;         // out-of-range style indices reset without error
    bool windingRule = false;      // DefineShape4 non-zero winding
    uint8_t lineStyleMode = 0;     // 0 LINESTYLE, 2 LINESTYLE2 (16-bit flags), 1 LINESTYLE2 (flag byte)
    int32_t lineStyle = 0;
    int32_t fillStyle0 = 0;
    int32_t fillStyle1 = 0;
    SPOINT pen{0, 0};
    SPOINT devicePen{0, 0};

private:
    // A shape-space point in device units (through the mapping when set).
    void toDevice(const SPOINT& p, SPOINT& out) const;
    int32_t deviceWidth(int32_t w) const;
    const Scale9Mapping* scale9_ = nullptr;
    RColor* newColour();
    bool allocFillArray(int32_t count, bool extended);
    bool allocLineArray(int32_t byteCount, int32_t count, bool extended);
    // Read a style count and set up the array; -1 (error set) on failure.
    int32_t startFillStyles();
    int32_t startLineStyles();
    RGradientFill* startGradient(RColor* colour, uint8_t type, const MATRIX& m);
    void finishGradient(RColor* colour, int16_t focal);
    // LINESTYLE2 flags and miter factor into entry; the width of no-scale strokes.
    void readLineFlags(LineStyleEntry& entry);
    uint16_t noScaleWidth(int32_t w, uint16_t flags, int divisor) const;
    void colourRule(RColor* colour, WideColor c);
    void setBitmapFill(RColor* colour, uint8_t type, uint16_t id, const MATRIX& m);
    bool contentTooLate() const; // position beyond the data present

    RColor* inlineFills_[kInlineFills] = {};
    LineStyleEntry inlineLines_[kInlineLines];
    std::unique_ptr<RColor*[]> heapFills_;
    std::unique_ptr<LineStyleEntry[]> heapLines_;
};

// Gives a bitmap fill colour (its bitmap, fill matrix and colour transform
// set) its device mapping under objectToDevice (device units, aaFactor per
// pixel) and its blend mode, as shape fills get them; a bitmap that cannot
// supply pixels turns the colour solid red.
void prepareBitmapFillColour(RColor* colour, const MATRIX& objectToDevice, int32_t aaFactor);
// A shape character's gradient mapping (device pixels x 256 to the square)
// from its fill matrix under objectToDevice, as its fills are prepared.
void shapeGradientMapping(MATRIX& deviceToGradient, const MATRIX& fill, const MATRIX& objectToDevice,
                          int32_t aaFactor, bool spreads);

} // namespace coreplayer
