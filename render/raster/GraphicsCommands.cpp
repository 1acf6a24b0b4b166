/*
 * Records drawing commands as variable-length runs of 32-bit words in one malloc'd buffer and
 * keeps the drawing's bounds up to date as it grows. The public drawing calls check and scale
 * their arguments, put bulky data such as matrices, gradients, bitmaps and path points in side
 * stores, and pass append the indexes or ranges, so the side data must be stored first. append
 * also tracks the pen, line width and miter limit, which later segments need for their bounds.
 * clone replays the records through append, which rebuilds that state in the copy instead of
 * copying it.
 */
#include "render/raster/GraphicsCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/raster/CubicCurve.h"
#include "render/raster/Curve.h"

namespace coreplayer {

GraphicsCommands::GraphicsCommands()
{
    SRECT::setEmpty(bounds);
    SRECT::setEmpty(edgeBounds);
    clear(nullptr);
}

GraphicsCommands::~GraphicsCommands()
{
    clear(nullptr);
    std::free(buffer_);
}

// offset counts bytes from the start of the record, while r[n] elsewhere counts words. memcpy
// avoids reading the word buffer through a pointer of another type.
int16_t GraphicsCommands::recordInt16(const uint32_t* r, int offset)
{
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(r) + offset, 2);
    return v;
}

void GraphicsCommands::notify(GraphicsOwner* owner)
{
    if (notifyOwner && owner)
        owner->graphicsChanged();
}

// Empties the list but keeps buffer_ and its capacity for the next drawing; the destructor frees
// them. A null owner means nobody is notified.
void GraphicsCommands::clear(GraphicsOwner* owner)
{
    if (pathStore_)
        pathStore_->clear();
    matrices_.clear();
    gradients_.clear();
    bitmaps_.clear();
    recordCount = 0;
    last_ = nullptr;
    SRECT::setEmpty(bounds);
    SRECT::setEmpty(edgeBounds);
    exactBoundsPending = 0;
    implicitlyClosed = 0;
    // The callback runs when records and bounds are already empty, but the pen, line widths and
    // cache flag below still hold their old values.
    notify(owner);
    hasRestrictedScaleStroke = hasScalingStroke = 0;
    pen = SPOINT{0, 0};
    lineWidth = miterLimit = maxMiterLimit = 0;
    gpuCacheValid = 0;
}

namespace {

// Grows box by h on every side; an inverted result is empty.
void inflate(SRECT& box, int32_t h)
{
    // An empty box has to stay empty: growing its marker values would turn it into an area that
    // was never drawn.
    if (SRECT::isEmpty(box))
        return;
    box = SRECT{wrapSub(box.xmin, h), wrapAdd(box.xmax, h), wrapSub(box.ymin, h), wrapAdd(box.ymax, h)};
    if (box.xmin > box.xmax || box.ymin > box.ymax)
        SRECT::setEmpty(box);
}

void put16(uint32_t* r, int offset, uint16_t v) { std::memcpy(reinterpret_cast<uint8_t*>(r) + offset, &v, 2); }
void put8(uint32_t* r, int offset, uint8_t v) { reinterpret_cast<uint8_t*>(r)[offset] = v; }

} // namespace

// bounds covers the stroke and edgeBounds the bare geometry. For version 8 and up the box grows by
// half the line width, rounded up. Older versions grow it by the whole width, and append then
// copies bounds into edgeBounds.
void GraphicsCommands::addSegmentBounds(const SRECT& box, int version, bool /*curve*/)
{
    SRECT b = box;
    if (version >= 8) {
        rectUnion(edgeBounds, edgeBounds, b);
        int32_t h = (lineWidth + 1) / 2;
        // miterLimit is in 256ths, and a mitred corner can reach further than half the width. With
        // width 20 and limit 768 (3.0) the margin is 20 * 1024 / 512 = 40 instead of 10.
        if (miterLimit >= 1)
            h = std::max<int32_t>(h, static_cast<int32_t>(int64_t(lineWidth) * (miterLimit + 256) / 512));
        inflate(b, h);
    } else {
        inflate(b, lineWidth);
    }
    rectUnion(bounds, bounds, b);
}

// The meaning of a1 to a6 depends on kind. Word 0 starts with the kind and the record's size in
// words, which is how the next record is found. Growing the buffer moves it, so record pointers
// obtained earlier must not be used after a call.
bool GraphicsCommands::append(GraphicsOwner* owner, int kind, int32_t a1, int32_t a2, int32_t a3, int32_t a4,
                              int32_t a5, int32_t a6)
{
    if (kind < 0 || kind > kUnused)
        return false;
    // Without an owner the bounds follow the rules of the newer versions.
    const int version = owner ? owner->graphicsVersion() : 17;
    const uint32_t size = kSizes[kind];
    uint32_t used = recordCount ? static_cast<uint32_t>((last_ + recordSize(last_)) - buffer_) : 0;
    if (used + size > capacity_) {
        uint32_t grown = capacity_ < 1 ? kFirstCapacity : capacity_ * 3 / 2;
        while (grown < used + size)
            grown = grown * 3 / 2;
        auto* fresh = static_cast<uint32_t*>(std::malloc(size_t(grown) * 4));
        // On a failed allocation the list is dropped as a whole and the old buffer stays
        // allocated; the caller sees false.
        if (!fresh) {
            recordCount = 0;
            last_ = nullptr;
            return false;
        }
        if (used)
            std::memcpy(fresh, buffer_, size_t(used) * 4);
        std::free(buffer_);
        buffer_ = fresh;
        capacity_ = grown;
    }
    uint32_t* r = buffer_ + used;
    // Not every kind fills all its bytes, so the record is zeroed first to give the rest a known
    // value.
    std::memset(r, 0, size_t(size) * 4);
    put8(r, 0, static_cast<uint8_t>(kind));
    put8(r, 1, static_cast<uint8_t>(size));
    switch (kind) {
    case kBeginFill:
        put8(r, 4, static_cast<uint8_t>(a1));
        put16(r, 6, static_cast<uint16_t>(a3));
        r[2] = static_cast<uint32_t>(a2);
        break;
    case kGradientFill:
        put8(r, 4, static_cast<uint8_t>(a1));
        put8(r, 5, static_cast<uint8_t>(a6));
        put16(r, 6, static_cast<uint16_t>(a3));
        r[2] = static_cast<uint32_t>(a2); // matrix index
        r[3] = static_cast<uint32_t>(a4); // gradient index
        r[4] = static_cast<uint32_t>(a5);
        break;
    case kMoveTo:
        // A non-zero a3 marks a move that only separates batches, as drawPath and drawTriangles
        // add it. It leaves the pen where it was.
        put8(r, 2, static_cast<uint8_t>(a3 != 0));
        r[1] = static_cast<uint32_t>(a1);
        r[2] = static_cast<uint32_t>(a2);
        if (!a3)
            pen = SPOINT{a1, a2};
        break;
    case kLineTo: {
        SCURVE s;
        // A line record holds only its end point. The start is the current pen, so the box must be
        // computed before the pen moves on.
        SCURVE::setLine(s, pen, a1, a2);
        SRECT box;
        SCURVE::controlBounds(box, s);
        addSegmentBounds(box, version, false);
        pen = SPOINT{a1, a2};
        put8(r, 3, static_cast<uint8_t>(a3 != 0));
        r[1] = static_cast<uint32_t>(a1);
        r[2] = static_cast<uint32_t>(a2);
        break;
    }
    case kCurveTo: {
        SCURVE s;
        SCURVE::set(s, pen, SPOINT{a1, a2}, SPOINT{a3, a4});
        SRECT box;
        // The tight box follows the curve itself; the control box also takes in the control point
        // and can be larger.
        if (version >= 8)
            SCURVE::tightBounds(box, s);
        else
            SCURVE::controlBounds(box, s);
        addSegmentBounds(box, version, true);
        pen = SPOINT{a3, a4};
        r[1] = static_cast<uint32_t>(a1);
        r[2] = static_cast<uint32_t>(a2);
        r[3] = static_cast<uint32_t>(a3);
        r[4] = static_cast<uint32_t>(a4);
        break;
    }
    case kCubicTo: {
        CubicCurve c{{float(pen.x), float(pen.y)}, {float(a1), float(a2)}, {float(a3), float(a4)}, {float(a5), float(a6)}};
        FloatRect fr;
        cubicBounds(c, fr);
        // Each side to the nearest twip (ties to even), like every float box.
        SRECT box{static_cast<int32_t>(std::lrint(fr.xmin)), static_cast<int32_t>(std::lrint(fr.xmax)),
                  static_cast<int32_t>(std::lrint(fr.ymin)), static_cast<int32_t>(std::lrint(fr.ymax))};
        // Cubics use the version 8 margin rule whatever the owner's version is.
        addSegmentBounds(box, 8, true);
        pen = SPOINT{a5, a6};
        const int32_t v[6] = {a1, a2, a3, a4, a5, a6};
        for (int i = 0; i < 6; ++i)
            r[1 + i] = static_cast<uint32_t>(v[i]);
        break;
    }
    case kLineStyle:
        // The width and limit apply to segments appended after this record; bounds already
        // gathered do not change.
        lineWidth = a1;
        miterLimit = a6;
        // Bits 2 and 4 are tested as a pair, and a stroke can set both flags: value 0 sets only
        // the scaling flag, 6 only the restricted one, and 2 or 4 sets both.
        if (a5 & 6)
            hasRestrictedScaleStroke = 1;
        if ((a5 & 6) != 6)
            hasScalingStroke = 1;
        put8(r, 2, static_cast<uint8_t>(a4 != 0));
        put16(r, 4, static_cast<uint16_t>(a6));
        put16(r, 6, static_cast<uint16_t>(a5));
        put16(r, 8, static_cast<uint16_t>(a1));
        put16(r, 10, static_cast<uint16_t>(a3));
        r[3] = static_cast<uint32_t>(a2);
        break;
    case kPathBatch: {
        PathRange range{a1, a2, a3, a4};
        SRECT fill, stroke;
        if (pathStore_)
            pathBounds(*pathStore_, range, version, lineWidth, miterLimit, fill, stroke, pen);
        else
            SRECT::setEmpty(fill), SRECT::setEmpty(stroke);
        rectUnion(edgeBounds, edgeBounds, fill);
        rectUnion(bounds, bounds, stroke);
        const int32_t v[6] = {a1, a2, a3, a4, a5, a6};
        for (int i = 0; i < 6; ++i)
            r[1 + i] = static_cast<uint32_t>(v[i]);
        break;
    }
    case kTriangleBatch: {
        // A triangle batch needs seven words, more than the six arguments can carry, so the caller
        // leaves them in pendingTriangles_ beforehand. Word 0 is skipped because the header is
        // already written.
        std::memcpy(r + 1, pendingTriangles_ + 1, 7 * 4);
        SRECT fill, stroke;
        if (pathStore_)
            trianglesBounds(*pathStore_, triangleRange(r), lineWidth, miterLimit, fill, stroke);
        else
            SRECT::setEmpty(fill), SRECT::setEmpty(stroke);
        rectUnion(edgeBounds, edgeBounds, fill);
        rectUnion(bounds, bounds, stroke);
        break;
    }
    case kBitmapFill:
    case kShaderFill:
        put8(r, 4, 1);
        put8(r, 5, static_cast<uint8_t>(a6));
        if (kind == kBitmapFill) {
            put8(r, 6, static_cast<uint8_t>(a3));
            put8(r, 7, static_cast<uint8_t>(a4));
        }
        r[2] = static_cast<uint32_t>(a1);
        r[3] = static_cast<uint32_t>(a2);
        if (kind == kShaderFill)
            r[4] = static_cast<uint32_t>(a3);
        break;
    default:
        break;
    }
    // last_ and the count change only once the record is complete. The next append finds the free
    // space from last_ and its size.
    last_ = r;
    ++recordCount;
    notify(owner);
    if (version <= 7)
        edgeBounds = bounds;
    // maxMiterLimit keeps the largest limit seen until clear, so this flag is raised again by
    // later records even if the current style has no miter limit.
    if (maxMiterLimit >= 1)
        exactBoundsPending = 1;
    return true;
}

void GraphicsCommands::beginFill(GraphicsOwner* owner, uint32_t rgb, double alpha, bool colourWasMinusOne)
{
    alpha = std::max(alpha, 0.0);
    // Alpha comes in per cent and is stored in 255ths of one per cent: 50 becomes 12750, and
    // everything above 100 becomes 25500, which still fits the signed 16-bit slot.
    int32_t units = alpha > 100 ? 25500 : static_cast<int32_t>(std::trunc(alpha * 255.0));
    append(owner, kBeginFill, colourWasMinusOne ? 1 : 0, colourWasMinusOne ? 0xffffff : int32_t(rgb & 0xffffff), units);
}

void GraphicsCommands::lineStyle(GraphicsOwner* owner, int32_t width, uint32_t rgb, float alpha, bool noLine,
                                 uint16_t flags, int32_t miter)
{
    int32_t m = 0;
    // The limit counts only when flag 0x20 is set. Its range starts at 256, a factor of 1.0, and
    // ends at the largest value the record's 16-bit slot can hold.
    if (flags & 0x20)
        m = std::clamp(miter, 256, 65535);
    // Raised before append runs, because append reads it to decide on exactBoundsPending.
    maxMiterLimit = std::max(maxMiterLimit, m);
    // Width goes from pixels to twips, 20 to a pixel, and is held to 0..255 pixels: 3 becomes 60,
    // 300 becomes 5100.
    int32_t twips = width < 0 ? 0 : (width <= 255 ? width * 20 : 5100);
    alpha = std::max(alpha, 0.0f);
    int32_t units = alpha > 100 ? 25500 : static_cast<int32_t>(std::trunc(alpha * 255.0f));
    append(owner, kLineStyle, twips, int32_t(rgb & 0xffffff), units, noLine, flags, m);
}

bool GraphicsCommands::beginGradientFill(GraphicsOwner* owner, int type, int count, const uint32_t* colours,
                                         const float* alphas, const uint32_t* ratios, const MATRIX& matrix,
                                         bool rejected, uint32_t gradientFlags, bool forLine)
{
    // All checks come before anything is stored, so a refused call leaves the matrix and gradient
    // lists as they were. A count of zero is accepted.
    if (count > GradientRecord::kMaxStops || count < 0)
        return false;
    for (int i = 0; i < count; ++i) {
        if (ratios[i] > 255)
            return false;
    }
    GradientRecord g{};
    g.stopCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        // A stop's alpha in per cent, to a byte toward zero (30 % is 76).
        const double a = std::clamp(double(alphas[i]), 0.0, 100.0);
        const uint32_t a8 = static_cast<uint32_t>(a / 100.0 * 255.0);
        g.stopRatios[i] = static_cast<uint8_t>(ratios[i]);
        g.stopColours[i] = (a8 << 24) | (colours[i] & 0xffffff);
    }
    // The record refers to both by index, so they are pushed first and size() - 1 names the new
    // entries.
    matrices_.push_back(matrix);
    gradients_.push_back(g);
    return append(owner, kGradientFill, rejected, int32_t(matrices_.size() - 1), type, int32_t(gradients_.size() - 1),
                  int32_t(gradientFlags), forLine);
}

void GraphicsCommands::bitmapFill(GraphicsOwner* owner, std::shared_ptr<RFillBitmap> bitmap, const MATRIX& matrix,
                                  bool clip, bool smooth, bool forLine)
{
    if (!bitmap)
        return;
    // The list holds a shared reference, which keeps the bitmap alive until clear or destruction,
    // while the record keeps just its index.
    bitmaps_.push_back(std::move(bitmap));
    matrices_.push_back(matrix);
    append(owner, kBitmapFill, int32_t(bitmaps_.size() - 1), int32_t(matrices_.size() - 1), clip, smooth, 0, forLine);
}

PathRange GraphicsCommands::pathRange(const uint32_t* r)
{
    return PathRange{int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4])};
}

TriangleRange GraphicsCommands::triangleRange(const uint32_t* r)
{
    float culling;
    // Word 7 holds the bits of a float, so they are copied rather than converted as a number.
    std::memcpy(&culling, r + 7, 4);
    return TriangleRange{int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]), int32_t(r[5]), int32_t(r[6]), culling};
}

// Commands and points are added to the shared path store and the record keeps start and end
// offsets, which stay valid when the vectors reallocate. Fewer than two numbers cannot form a
// point, so such a call is ignored.
void GraphicsCommands::drawPath(GraphicsOwner* owner, const int32_t* commands, int32_t n, const double* data, int32_t m,
                                int winding)
{
    if (n < 1 || m < 2 || !commands || !data)
        return;
    if (!pathStore_)
        pathStore_ = std::make_unique<GraphicsPathData>();
    GraphicsPathData& d = *pathStore_;
    const int32_t c0 = int32_t(d.commands.size()), d0 = int32_t(d.data.size());
    d.commands.insert(d.commands.end(), commands, commands + n);
    d.commands.push_back(GraphicsPathData::kMoveTo); // closes the last contour
    for (int32_t i = 0; i < m; ++i)
        d.data.push_back(static_cast<float>(data[i] * 20));
    // These zeros are the coordinates of the closing move added above. The stored ranges include
    // both: 2 commands with 4 numbers in an empty store give ranges 0..3 and 0..6.
    d.data.push_back(0);
    d.data.push_back(0);
    // A batch directly after another with the same winding continues it: no separating move is
    // added and the record's last argument is 1. Word 5 of a path batch is its winding.
    bool continues = last_ && recordCount && recordKind(last_) == kPathBatch && int32_t(last_[5]) == winding;
    if (!continues)
        append(owner, kMoveTo, 0, 0, 1);
    append(owner, kPathBatch, c0, int32_t(d.commands.size()), d0, int32_t(d.data.size()), winding, continues ? 1 : 0);
    if (gpuCacheValid & 1)
        gpuCacheValid = 0;
}

void GraphicsCommands::drawTriangles(GraphicsOwner* owner, const double* vertices, int32_t nv, const int32_t* indices,
                                     int32_t ni, const double* uvt, int32_t nuvt, float culling)
{
    if (!vertices || nv < 2)
        return;
    if (!pathStore_)
        pathStore_ = std::make_unique<GraphicsPathData>();
    GraphicsPathData& d = *pathStore_;
    // Triangles reuse the path store, with vertices in data and indices in commands. The offsets
    // are taken before anything is added; without indices or uvt that range is simply empty.
    const int32_t v0 = int32_t(d.data.size()), i0 = int32_t(d.commands.size()), u0 = int32_t(d.uvt.size());
    for (int32_t i = 0; i < nv; ++i)
        d.data.push_back(static_cast<float>(vertices[i] * 20));
    if (indices)
        d.commands.insert(d.commands.end(), indices, indices + std::max(ni, 0));
    if (uvt)
        for (int32_t i = 0; i < nuvt; ++i)
            d.uvt.push_back(static_cast<float>(uvt[i]));
    const int32_t words[7] = {v0, int32_t(d.data.size()), i0, int32_t(d.commands.size()), u0, int32_t(d.uvt.size()), 0};
    for (int i = 0; i < 6; ++i)
        pendingTriangles_[1 + i] = static_cast<uint32_t>(words[i]);
    std::memcpy(pendingTriangles_ + 7, &culling, 4);
    // The separating move comes first and leaves the pen alone. pendingTriangles_ must already be
    // filled when the batch record after it is appended.
    append(owner, kMoveTo, 0, 0, 1);
    append(owner, kTriangleBatch);
    if (gpuCacheValid & 1)
        gpuCacheValid = 0;
}

std::unique_ptr<GraphicsCommands> GraphicsCommands::clone(GraphicsOwner* owner) const
{
    auto copy = std::make_unique<GraphicsCommands>();
    // The path store is copied whole, so the offsets in path and triangle records hold in the copy
    // without being adjusted.
    if (pathStore_)
        copy->pathStore_ = std::make_unique<GraphicsPathData>(*pathStore_);
    const uint32_t* r = firstRecord();
    // Replay must keep the original order, since line and curve records take their start from the
    // pen left by earlier ones. An owner passed in supplies the version for the bounds and may be
    // notified for every record.
    for (uint32_t i = 0; i < recordCount; ++i, r = nextRecord(r)) {
        uint8_t kind = recordKind(r);
        switch (kind) {
        case kBeginFill:
            copy->append(owner, kind, recordByte(r, 4), int32_t(r[2]), recordInt16(r, 6));
            break;
        case kGradientFill:
            // Matrices and gradients are pushed again one record at a time, so the copy numbers
            // them afresh and the indexes in the source record are not reused.
            copy->matrices_.push_back(gradientMatrix(r));
            copy->gradients_.push_back(gradientRecord(r));
            copy->append(owner, kind, recordByte(r, 4), int32_t(copy->matrices_.size() - 1), recordInt16(r, 6),
                         int32_t(copy->gradients_.size() - 1), int32_t(r[4]), recordByte(r, 5));
            break;
        case kMoveTo:
            copy->append(owner, kind, int32_t(r[1]), int32_t(r[2]), recordByte(r, 2));
            break;
        case kLineTo:
            copy->append(owner, kind, int32_t(r[1]), int32_t(r[2]), recordByte(r, 3));
            break;
        case kCurveTo:
            copy->append(owner, kind, int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]));
            break;
        case kCubicTo:
            copy->append(owner, kind, int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]), int32_t(r[5]),
                         int32_t(r[6]));
            break;
        case kLineStyle:
            // Width, flags and miter limit are read unsigned because the limit can reach 65535,
            // which would come back as -1 from a signed read.
            copy->append(owner, kind, recordUInt16(r, 8), int32_t(r[3]), recordInt16(r, 10), recordByte(r, 2),
                         recordUInt16(r, 6), recordUInt16(r, 4));
            break;
        case kPathBatch:
            copy->append(owner, kind, int32_t(r[1]), int32_t(r[2]), int32_t(r[3]), int32_t(r[4]), int32_t(r[5]),
                         int32_t(r[6]));
            break;
        case kTriangleBatch:
            std::memcpy(copy->pendingTriangles_, r, 8 * 4);
            copy->append(owner, kind);
            break;
        case kBitmapFill:
            // A fill whose bitmap or matrix cannot be found is left out of the copy, which then
            // has fewer records than the source. Otherwise the owner, if there is one, decides
            // which bitmap the copy holds; without one the bitmap is shared.
            if (RFillBitmap* b = fillBitmap(r); b && r[3] < matrices_.size()) {
                copy->bitmaps_.push_back(owner ? owner->copyBitmap(bitmaps_[r[2]]) : bitmaps_[r[2]]);
                copy->matrices_.push_back(bitmapMatrix(r));
                copy->append(owner, kind, int32_t(copy->bitmaps_.size() - 1), int32_t(copy->matrices_.size() - 1),
                             recordByte(r, 6), recordByte(r, 7), 0, recordByte(r, 5));
            }
            break;
        default:
            copy->append(owner, kind);
            break;
        }
    }
    return copy;
}

} // namespace coreplayer
