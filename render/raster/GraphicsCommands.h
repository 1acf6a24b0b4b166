#pragma once
// The recorded vector drawing of one display object: the drawing API's fills,
// line styles, moves, lines, quadratic and cubic curves appended as records of
// 32-bit words to one growing buffer, with running bounds (with and without
// stroke widths), the pen and the current line style.
//
// Record: byte 0 kind, byte 1 size in words (kSizes), bytes 2-3 per kind,
// then the payload. Heap parts (gradient matrices and stops, bitmap
// references) live beside the buffer and records hold their 32-bit index, so
// the record sizes stay those of the format on 64-bit hosts.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/kit/GradientRecord.h"
#include "render/raster/GraphicsPathData.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class RFillBitmap;

// What the list asks of the display object that owns it.
class GraphicsOwner {
public:
    virtual ~GraphicsOwner() = default;
    // The SWF version of the owner's movie (17 without one).
    virtual int graphicsVersion() const { return 17; }
    // The drawing changed: mark the owner changed and drop its built edges.
    virtual void graphicsChanged() {}
    // The reference a copy of a list made for this owner holds to a bitmap
    // another list's fill draws (the same one unless the owner makes its own).
    virtual std::shared_ptr<RFillBitmap> copyBitmap(const std::shared_ptr<RFillBitmap>& bitmap) { return bitmap; }
};

class GraphicsCommands {
public:
    enum Kind : uint8_t {
        kBeginFill = 0, kGradientFill = 1, kMoveTo = 2, kLineTo = 3, kCurveTo = 4, kCubicTo = 5, kLineStyle = 6,
        kEndFill = 7, kBitmapFill = 8, kShaderFill = 9, kPathBatch = 10, kTriangleBatch = 11, kMarker = 12,
        kUnused = 13,
    };
    static constexpr uint8_t kSizes[14] = {3, 5, 3, 3, 5, 7, 4, 1, 4, 5, 7, 8, 1, 10};
    static constexpr uint32_t kFirstCapacity = 280; // words

    GraphicsCommands();
    ~GraphicsCommands();
    GraphicsCommands(const GraphicsCommands&) = delete;
    GraphicsCommands& operator=(const GraphicsCommands&) = delete;

    void clear(GraphicsOwner* owner);
    // Appends one record; false when nothing could be written.
    bool append(GraphicsOwner* owner, int kind, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0, int32_t a4 = 0,
                int32_t a5 = 0, int32_t a6 = 0);

    // alpha in percent.
    void beginFill(GraphicsOwner* owner, uint32_t rgb, double alpha, bool colourWasMinusOne);
    // width in pixels, alpha in percent, miter 8.8.
    void lineStyle(GraphicsOwner* owner, int32_t width, uint32_t rgb, float alpha, bool noLine, uint16_t flags,
                   int32_t miter);
    void endFill(GraphicsOwner* owner) { append(owner, kEndFill); }
    void moveTo(GraphicsOwner* owner, int32_t x, int32_t y, bool internal = false) { append(owner, kMoveTo, x, y, internal); }
    void lineTo(GraphicsOwner* owner, int32_t x, int32_t y, bool movesPen = true) { append(owner, kLineTo, x, y, movesPen); }
    void curveTo(GraphicsOwner* owner, int32_t cx, int32_t cy, int32_t ax, int32_t ay)
    {
        append(owner, kCurveTo, cx, cy, ax, ay);
    }
    void cubicCurveTo(GraphicsOwner* owner, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax, int32_t ay)
    {
        append(owner, kCubicTo, c1x, c1y, c2x, c2y, ax, ay);
    }
    // type 1 linear, 0 radial; alphas in percent. False (nothing appended)
    // for more than 16 colours or a ratio above 255.
    bool beginGradientFill(GraphicsOwner* owner, int type, int count, const uint32_t* colours, const float* alphas,
                           const uint32_t* ratios, const MATRIX& matrix, bool rejected, uint32_t gradientFlags,
                           bool forLine);
    // A bitmap fill (or, forLine, the fill of the current line style): the
    // bitmap is held by the list (and its clones) until cleared; matrix maps
    // bitmap pixels to twips. clip: no repeat.
    void bitmapFill(GraphicsOwner* owner, std::shared_ptr<RFillBitmap> bitmap, const MATRIX& matrix, bool clip,
                    bool smooth, bool forLine);
    // A path batch: commands with their x/y pairs in pixels (stored x 20);
    // winding 1 even-odd, 2 non-zero. Nothing for fewer than one command or
    // two values.
    void drawPath(GraphicsOwner* owner, const int32_t* commands, int32_t n, const double* data, int32_t m, int winding);
    // A triangle batch: vertex x/y pairs in pixels, optional indices and
    // texture coordinates, culling -1, 0 or 1.
    void drawTriangles(GraphicsOwner* owner, const double* vertices, int32_t nv, const int32_t* indices, int32_t ni,
                       const double* uvt, int32_t nuvt, float culling);
    const GraphicsPathData* pathStore() const { return pathStore_.get(); }
    static PathRange pathRange(const uint32_t* r);
    static TriangleRange triangleRange(const uint32_t* r);

    // A deep copy for a new owner (line styles re-appended directly).
    std::unique_ptr<GraphicsCommands> clone(GraphicsOwner* owner) const;

    // ---- reading records -----------------------------------------------------
    const uint32_t* firstRecord() const { return recordCount ? buffer_ : nullptr; }
    static const uint32_t* nextRecord(const uint32_t* r) { return r + recordSize(r); }
    static uint8_t recordKind(const uint32_t* r) { return reinterpret_cast<const uint8_t*>(r)[0]; }
    static uint8_t recordSize(const uint32_t* r) { return reinterpret_cast<const uint8_t*>(r)[1]; }
    static uint8_t recordByte(const uint32_t* r, int i) { return reinterpret_cast<const uint8_t*>(r)[i]; }
    static int16_t recordInt16(const uint32_t* r, int offset);
    static uint16_t recordUInt16(const uint32_t* r, int offset) { return static_cast<uint16_t>(recordInt16(r, offset)); }
    static int32_t recordInt32(const uint32_t* r, int offset) { return static_cast<int32_t>(r[offset / 4]); }
    const MATRIX& gradientMatrix(const uint32_t* r) const { return matrices_[r[2]]; }
    const GradientRecord& gradientRecord(const uint32_t* r) const { return gradients_[r[3]]; }
    // The bitmap and the matrix of a bitmap fill record.
    RFillBitmap* fillBitmap(const uint32_t* r) const { return r[2] < bitmaps_.size() ? bitmaps_[r[2]].get() : nullptr; }
    const MATRIX& bitmapMatrix(const uint32_t* r) const { return matrices_[r[3]]; }
    uint32_t capacityWords() const { return capacity_; }

    uint32_t gpuCacheValid = 0;
    uint32_t recordCount = 0;
    SRECT bounds;
    SRECT edgeBounds;
    SPOINT pen{0, 0};
    int32_t lineWidth = 0;
    int32_t miterLimit = 0;
    int32_t maxMiterLimit = 0;
    uint8_t notifyOwner = 1;
    uint8_t exactBoundsPending = 0;
    uint8_t hasRestrictedScaleStroke = 0;
    uint8_t hasScalingStroke = 0;
    // The last drawing closed an open fill at the end of the list.
    uint8_t implicitlyClosed = 0;

private:
    void addSegmentBounds(const SRECT& box, int version, bool curve);
    void notify(GraphicsOwner* owner);

    uint32_t* buffer_ = nullptr;
    uint32_t* last_ = nullptr;
    uint32_t capacity_ = 0; // words
    std::unique_ptr<GraphicsPathData> pathStore_;
    uint32_t pendingTriangles_[8] = {};
    std::vector<MATRIX> matrices_;
    std::vector<GradientRecord> gradients_;
    std::vector<std::shared_ptr<RFillBitmap>> bitmaps_;
};

} // namespace coreplayer
