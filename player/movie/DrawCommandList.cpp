#include "player/movie/DrawCommandList.h"

#include <cmath>
#include <memory>

#include "player/movie/SObject.h"
#include "player/movie/Scale9Mapping.h"
#include "player/movie/ShapeParser.h"
#include "render/raster/CubicCurve.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/LineStroker.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"
#include "render/raster/ShaderFillSpan.h"

namespace coreplayer {

void setGradientDeviceMatrix(MATRIX& out, const MATRIX& fill, const MATRIX& object, int32_t aaFactor, bool spreads,
                             int gradientType)
{
    // P: gradient square (twips) to device pixels, in double.
    auto el = [](const MATRIX& m, double v[6]) {
        v[0] = MATRIX::getA(m), v[1] = MATRIX::getB(m), v[2] = MATRIX::getC(m), v[3] = MATRIX::getD(m);
        v[4] = m.tx, v[5] = m.ty;
    };
    double f[6], o[6];
    el(fill, f);
    el(object, o);
    double s = 1.0 / aaFactor;
    double a = (f[0] * o[0] + f[1] * o[2]) * s, b = (f[0] * o[1] + f[1] * o[3]) * s;
    double c = (f[2] * o[0] + f[3] * o[2]) * s, d = (f[2] * o[1] + f[3] * o[3]) * s;
    // The translation in 1/256 gradient units: the fill's own is taken 255
    // times when the gradient spreads, the object's always 256 times, so
    // that the ramp moves with the object wherever it is drawn.
    const double fs = spreads ? 255 : 256;
    double tx = ((f[4] * o[0] + f[5] * o[2]) * fs + o[4] * 256) * s;
    double ty = ((f[4] * o[1] + f[5] * o[3]) * fs + o[5] * 256) * s;
    double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) {
        // A degenerate gradient is tried again with its flat axis opened: a
        // linear one's vertical scale (which it does not read) as 1, a
        // plain radial one's zero scales as 0.000001; any other takes the
        // identity.
        if (gradientType == 0x10 && d == 0) {
            d = 1.0;
        } else if (gradientType == 0x12 && b == 0 && c == 0) {
            if (a == 0)
                a = 1e-6;
            if (d == 0)
                d = 1e-6;
        }
        det = a * d - b * c;
        if (det == 0 || !std::isfinite(det)) {
            MATRIX::setIdentity(out, false);
            out.mode = 2;
            return;
        }
    }
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double itx = -(ia * tx + ic * ty), ity = -(ib * tx + id * ty);
    out = MATRIX{roundToInt32(ia * 65536), roundToInt32(ib * 65536), roundToInt32(ic * 65536), roundToInt32(id * 65536),
                 roundToInt32(itx), roundToInt32(ity), 2};
}

bool computeTriangleMapping(const double x[3], const double y[3], const double U[3], const double V[3],
                            const double T[3], int32_t width, int32_t height, bool repeating,
                            PerspectiveFillRecord& out)
{
    double ku, kv;
    if (repeating) {
        out.maxU = width >= 2 && width <= 8191 ? width - 1 : 0;
        out.maxV = height >= 2 && height <= 8191 ? height - 1 : 0;
        ku = kv = 65536;
    } else {
        ku = width >= 2 && width <= 32767 ? double(width - 1) * 65536 : 1;
        kv = height >= 2 && height <= 32767 ? double(height - 1) * 65536 : 1;
        out.maxU = int32_t(ku - 1);
        out.maxV = int32_t(kv - 1);
    }
    const double det = (y[2] - y[0]) * (x[1] - x[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (det == 0 || !std::isfinite(det))
        return false;
    const double r = 1 / det;
    // The weights of corners 1 and 2 at (x, y): s = A x + C y + E, q = B x + D y + F.
    const double A = (y[2] - y[0]) * r, B = -(y[1] - y[0]) * r, C = -(x[2] - x[0]) * r, D = (x[1] - x[0]) * r;
    const double E = ((x[2] - x[0]) * y[0] - (y[2] - y[0]) * x[0]) * r;
    const double F = ((y[1] - y[0]) * x[0] - (x[1] - x[0]) * y[0]) * r;
    auto plane = [&](const double P[3], double k, float* out4) {
        out4[0] = float(k * ((P[1] - P[0]) * A + (P[2] - P[0]) * B));
        out4[1] = float(k * ((P[1] - P[0]) * C + (P[2] - P[0]) * D));
        out4[2] = float(k * (P[0] + (P[1] - P[0]) * E + (P[2] - P[0]) * F));
        out4[3] = 0;
    };
    plane(U, ku, out.planes[0]);
    plane(V, kv, out.planes[1]);
    plane(T, 1, out.planes[2]);
    // The samplers are handed pixel centres; a triangle's mapping is read
    // at the pixel's corner (its column and row).
    out.offsetX = out.offsetY = -0.5f;
    for (auto& row : out.planes)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    return true;
}

namespace {

// A textured triangle with perspective (u, v, t per corner): each device
// pixel divides the interpolated (u t, v t) by the interpolated t. It runs
// as a shader over device pixels, so it composes as every other fill does.
class PerspectiveTriangleShader : public RFillShader {
public:
    PerspectiveTriangleShader(RFillBitmap* bitmap, const SamplerBitmap* pixels, const PerspectiveFillRecord& record,
                              bool smooth, bool repeat, const ColorTransform& transform)
        : bitmap_(bitmap), pixels_(pixels), record_(record), smooth_(smooth), repeat_(repeat), transform_(transform)
    {
    }
    bool perspectiveBitmap(PerspectiveBitmap& out) const override
    {
        out.bitmap = bitmap_;
        out.record = &record_;
        out.smooth = smooth_;
        out.repeat = repeat_;
        out.transform = transform_;
        return true;
    }
    ~PerspectiveTriangleShader() override { bitmap_->unlockPixels(); }

    void runBlock(float x, float y, float stepX, float stepY, int32_t columns, int32_t, WideColor* dst) const override
    {
        // The device-to-shader matrix is the identity: one pixel a step.
        (void)stepX;
        (void)stepY;
        ProjectiveSpanParams span;
        PerspectiveFill::startSpan(record_, x, y, span);
        if (pixels_->format == SamplerBitmap::kArgb)
            PerspectiveFill::sample32(span, pixels_->pixels, pixels_->rowBytes, columns, dst, smooth_, repeat_);
        else
            PerspectiveFill::sample16(span, pixels_->pixels, pixels_->rowBytes, columns, dst, smooth_, repeat_);
    }

private:
    RFillBitmap* bitmap_;
    const SamplerBitmap* pixels_;
    PerspectiveFillRecord record_;
    bool smooth_, repeat_;
    ColorTransform transform_;
};

class CommandWalk {
public:
    CommandWalk(GraphicsCommands& commands, ShapeDrawing& out, const CommandListOptions& o, int32_t* counter)
        : cmds_(commands), out_(out), o_(o), counter_(counter ? counter : &ownCounter_),
          fill_(o.allocator, o.version, &out.edges), strokeOut_(o.allocator, o.version, &out.edges)
    {
        fill_.fillRule = 1;
        startObj_ = curObj_ = SPOINT{0, 0};
        cur_ = map(curObj_);
        fillMatrix_ = o.matrix;
        if (o.scale9)
            sliceFills();
    }

    void run()
    {
        const uint32_t* r = cmds_.firstRecord();
        for (uint32_t i = 0; i < cmds_.recordCount && r; ++i, r = GraphicsCommands::nextRecord(r))
            record(r);
        if (closeOpenPath())
            cmds_.implicitlyClosed = 1;
        endStroke();
    }

private:
    // Through a nine-slice grid, gradient and bitmap fills follow the
    // drawing: the list's bounds as the plain matrix places them are mapped
    // onto the bounds the grid gives them.
    void sliceFills() { scale9FillMatrix(*o_.scale9, o_.matrix, cmds_.edgeBounds, fillMatrix_); }

    SPOINT map(const SPOINT& p) const
    {
        SPOINT q;
        if (o_.scale9)
            scale9MapPoint(*o_.scale9, p, q);
        else
            MATRIX::transformPoint(o_.matrix, p, q);
        return q;
    }

    RColor* newColour()
    {
        auto* c = new RColor(o_.raster);
        c->order = (*counter_)++;
        c->shapeNext = out_.colours;
        out_.colours = c;
        return c;
    }

    void prepare(RColor* c)
    {
        if (o_.clipLayer)
            c->setKind(RColor::kClip);
        if (!o_.edgesOnly && !o_.scale9)
            c->buildCache();
    }

    // Adds one segment (object space) to the fill and the stroke.
    void segment(const SPOINT* control, const SPOINT& anchor, bool movePen)
    {
        SCURVE dev;
        SPOINT a = map(anchor);
        if (control)
            SCURVE::set(dev, cur_, map(*control), a);
        else
            SCURVE::setLine(dev, cur_, a);
        if (lineActive_) {
            if (!strokeBegun_)
                beginStroke();
            stroker_->addCurve(dev);
        }
        if (fillColour_ && !strokeOnly_) {
            fill_.addCurve(dev);
            pathHasSegments_ = true;
            fillHasEdges_ = true;
        }
        if (movePen) {
            cur_ = a;
            curObj_ = anchor;
        }
    }

    // Closes an open fill path with a line back to its start; true when one was closed.
    bool closeOpenPath()
    {
        if (!fillColour_ || !pathHasSegments_)
            return false;
        if (curObj_.x != startObj_.x || curObj_.y != startObj_.y) {
            // The closing line belongs to the fill alone.
            bool line = lineActive_;
            lineActive_ = false;
            segment(nullptr, startObj_, true);
            lineActive_ = line;
        }
        pathHasSegments_ = false;
        return true;
    }

    // Each stroke gets its own copy of the line colour, numbered when the
    // stroke begins, so that it lies above the fill it outlines.
    void beginStroke()
    {
        RColor* c = newColour();
        if (lineFill_)
            setFill(c, lineFill_);
        else
            c->setSolid(o_.colorTransform, int(lineRgb_ >> 16 & 255), int(lineRgb_ >> 8 & 255), int(lineRgb_ & 255),
                        lineAlpha_);
        prepare(c);
        const auto flags = static_cast<int16_t>(lineFlags_);
        const auto miter = static_cast<int16_t>(lineMiter_ ? lineMiter_ : 768);
        // A stroker of the caller's takes the stroke as a style (its width
        // in the style's 16 bits).
        styled_ = o_.makeStroker && lineWidth_ >= 0 && lineWidth_ <= 0xffff;
        stroker_ = styled_ ? o_.makeStroker(&strokeOut_, flags, miter)
                           : std::make_unique<LineStroker>(&strokeOut_, o_.aaFactor, flags, miter);
        if (styled_) {
            LineStyleEntry style;
            style.colour = c;
            style.width = uint16_t(lineWidth_);
            style.flags = uint16_t(flags);
            style.miterLimit = uint16_t(miter);
            stroker_->beginStroke(style);
        } else {
            stroker_->begin(lineWidth_, c);
        }
        if (o_.snapped && stroker_->snapsToPixels())
            *o_.snapped = true;
        strokeBegun_ = true;
    }

    void endStroke()
    {
        if (strokeBegun_) {
            if (styled_)
                stroker_->endStroke();
            else
                stroker_->end();
            strokeBegun_ = false;
        }
    }

    void cubic(const uint32_t* r)
    {
        cubicTo(FloatPoint{float(GraphicsCommands::recordInt32(r, 4)), float(GraphicsCommands::recordInt32(r, 8))},
                FloatPoint{float(GraphicsCommands::recordInt32(r, 12)), float(GraphicsCommands::recordInt32(r, 16))},
                SPOINT{GraphicsCommands::recordInt32(r, 20), GraphicsCommands::recordInt32(r, 24)});
    }

    // A cubic from the pen as quadratics, their error measured in device space.
    void cubicTo(const FloatPoint& c1, const FloatPoint& c2, const SPOINT& end)
    {
        FloatMatrix dm;
        matrixToFloat(dm, o_.matrix);
        QuadList list;
        QuadList::reset(list, dm);
        CubicCurve c{{float(curObj_.x), float(curObj_.y)}, c1, c2, {float(end.x), float(end.y)}};
        cubicToQuadratics(c, 0, o_.aaFactor, list);
        for (int i = 0; i + 1 < list.count; i += 2) {
            SPOINT ctrl{roundToInt32(list.points[i].x), roundToInt32(list.points[i].y)};
            SPOINT to{roundToInt32(list.points[i + 1].x), roundToInt32(list.points[i + 1].y)};
            if (i + 2 >= list.count)
                to = end;
            segment(&ctrl, to, true);
        }
    }

    void moveTo(const SPOINT& p)
    {
        closeOpenPath();
        endStroke();
        curObj_ = startObj_ = p;
        cur_ = map(curObj_);
    }

    static bool isDrawingCommand(int32_t code)
    {
        return code == GraphicsPathData::kLineTo || code == GraphicsPathData::kCurveTo ||
               code == GraphicsPathData::kWideLineTo || code == GraphicsPathData::kCubicTo;
    }

    // A new colour for the open fill, as the fill's own (a solid colour,
    // or the gradient or bitmap of its record).
    RColor* copyOfFill(const RColor* fill)
    {
        RColor* c = newColour();
        if (fillRecord_) {
            setFill(c, fillRecord_);
        } else {
            c->colour = fill->colour;
            c->blendMode = fill->blendMode;
        }
        prepare(c);
        return c;
    }

    // What the open fill draws from here on fills on its own (under its own
    // rule), over what it drew so far: a path batch, and the drawing after
    // a batch. Edges of one colour always follow one fill rule.
    void separateFill()
    {
        if (!fillColour_ || !fillHasEdges_)
            return;
        closeOpenPath();
        fillColour_ = copyOfFill(fillColour_);
        fill_.fill0 = fillColour_;
        fillHasEdges_ = false;
    }

    // Drawing records after a path or triangle batch.
    void resumeAfterBatch()
    {
        if (afterBatch_) {
            afterBatch_ = false;
            separateFill();
        }
    }

    void pathBatch(const uint32_t* r)
    {
        const GraphicsPathData* d = cmds_.pathStore();
        if (!d)
            return;
        PathRange range = GraphicsCommands::pathRange(r);
        // A batch (with those of its winding that continue it) fills apart
        // from what the fill drew before it.
        if (!GraphicsCommands::recordInt32(r, 24) || !afterBatch_)
            separateFill();
        afterBatch_ = true;
        fill_.fillRule = GraphicsCommands::recordInt32(r, 20) == 2 ? 2 : 1;
        int32_t at = range.firstData;
        auto pt = [&](const float* p) { return SPOINT{roundToInt32(p[0]), roundToInt32(p[1])}; };
        bool contour = false;
        for (int32_t i = range.firstCommand; i < range.endCommand && i < int32_t(d->commands.size()); ++i) {
            int32_t code = d->commands[i];
            if (code < 0 || code > 6)
                break;
            if (code == GraphicsPathData::kCubicTo && o_.version < 13)
                continue;
            int pairs = GraphicsPathData::kPairs[code];
            if (at + 2 * pairs > range.endData || at + 2 * pairs > int32_t(d->data.size()))
                break;
            const float* p = d->data.data() + at;
            at += 2 * pairs;
            if (code == GraphicsPathData::kMoveTo && i == range.endCommand - 1) {
                // The batch's closing move ends the last contour; the pen
                // stays at the path's end.
                closeOpenPath();
                endStroke();
                break;
            }
            // A fill contour opens at a drawing command only when the next
            // command draws too; a lone segment before a move is stroked only.
            const bool drawing = isDrawingCommand(code);
            if (drawing && !contour) {
                contour = i + 1 < range.endCommand && i + 1 < int32_t(d->commands.size()) &&
                          isDrawingCommand(d->commands[i + 1]);
                // The contour starts where the pen is.
                if (contour)
                    startObj_ = curObj_;
            }
            if (code == GraphicsPathData::kMoveTo || code == GraphicsPathData::kWideMoveTo)
                contour = false;
            strokeOnly_ = drawing && !contour;
            switch (code) {
            case GraphicsPathData::kMoveTo: moveTo(pt(p)); break;
            case GraphicsPathData::kWideMoveTo: moveTo(pt(p + 2)); break;
            case GraphicsPathData::kLineTo: segment(nullptr, pt(p), true); break;
            case GraphicsPathData::kWideLineTo: segment(nullptr, pt(p + 2), true); break;
            case GraphicsPathData::kCurveTo: {
                SPOINT ctrl = pt(p);
                segment(&ctrl, pt(p + 2), true);
                break;
            }
            case GraphicsPathData::kCubicTo:
                cubicTo(FloatPoint{p[0], p[1]}, FloatPoint{p[2], p[3]}, pt(p + 4));
                break;
            default:
                break;
            }
            strokeOnly_ = false;
        }
        strokeOnly_ = false;
        closeOpenPath();
        fill_.fillRule = 1;
    }

    // Each triangle gets its own copy of a solid fill, so overlapping
    // triangles do not cancel.
    void triangles(const uint32_t* r)
    {
        const GraphicsPathData* d = cmds_.pathStore();
        if (!d || (!fillColour_ && !lineActive_))
            return;
        TriangleRange range = GraphicsCommands::triangleRange(r);
        const int32_t n = (range.endVertex - range.firstVertex) / 2;
        const bool indexed = range.endIndex > range.firstIndex;
        const int32_t count = indexed ? (range.endIndex - range.firstIndex) / 3 : n / 3;
        RColor* fill = fillColour_;
        // Texture coordinates map the fill's bitmap onto each triangle: u and
        // v per vertex, in bitmap widths and heights, and with t the
        // perspective mapping.
        const int32_t uvtCount = range.endUvt - range.firstUvt;
        const int uvtStride = uvtCount == n * 3 ? 3 : 2;
        const bool mapped = fill && fill->kind == RColor::kBitmap && uvtCount >= n * 2 && fillRecord_ &&
                            bitmapSize(fill->bitmapFill()->bitmap);
        for (int32_t k = 0; k < count; ++k) {
            SPOINT object[3];
            int32_t vertex[3];
            SPOINT dev[3];
            for (int j = 0; j < 3; ++j) {
                int32_t idx = indexed ? d->commands[range.firstIndex + 3 * k + j] : 3 * k + j;
                if (idx < 0 || idx >= n) {
                    fill_.fill0 = fill;
                    afterBatch_ = true;
                    return;
                }
                const float* p = d->data.data() + range.firstVertex + 2 * idx;
                object[j] = SPOINT{roundToInt32(p[0]), roundToInt32(p[1])};
                vertex[j] = idx;
                dev[j] = map(object[j]);
            }
            if (range.culling != 0) {
                double cross = double(dev[1].x - dev[0].x) * (dev[2].y - dev[1].y) -
                               double(dev[1].y - dev[0].y) * (dev[2].x - dev[1].x);
                if (!(range.culling * cross < 0))
                    continue;
            }
            if (fill && fill->kind == RColor::kSolid) {
                fill_.fill0 = copyOfFill(fill);
            } else if (fill && fillRecord_) {
                RColor* c = newColour();
                setFill(c, fillRecord_);
                if (mapped && !perspective(c, range, vertex, dev, uvtStride)) {
                    const float* uv = d->uvt.data() + range.firstUvt;
                    double u[3], v[3];
                    for (int j = 0; j < 3; ++j) {
                        u[j] = double(uv[vertex[j] * uvtStride]) * bitmapW_;
                        v[j] = double(uv[vertex[j] * uvtStride + 1]) * bitmapH_;
                    }
                    mapBitmapOnto(c, u, v, object);
                }
                prepare(c);
                fill_.fill0 = c;
            }
            for (int j = 0; j < 3; ++j) {
                SCURVE side;
                SCURVE::setLine(side, dev[j], dev[(j + 1) % 3]);
                if (fill)
                    fill_.addCurve(side);
                if (lineActive_) {
                    if (!strokeBegun_)
                        beginStroke();
                    stroker_->addCurve(side);
                }
            }
            endStroke();
        }
        fill_.fill0 = fill;
        afterBatch_ = true;
    }

    void lineStyle(const uint32_t* r)
    {
        endStroke();
        lineActive_ = false;
        lineFill_ = nullptr;
        if (GraphicsCommands::recordByte(r, 2))
            return;
        lineFlags_ = GraphicsCommands::recordUInt16(r, 6) & ~uint16_t(0x8);
        lineMiter_ = GraphicsCommands::recordUInt16(r, 4);
        lineWidth_ = strokeWidth(GraphicsCommands::recordUInt16(r, 8), lineFlags_);
        lineRgb_ = static_cast<uint32_t>(GraphicsCommands::recordInt32(r, 12));
        lineAlpha_ = (GraphicsCommands::recordInt16(r, 10) / 100) & 255;
        lineActive_ = true;
    }

    // Device width of a line style.
    int32_t strokeWidth(int32_t w, uint16_t flags) const
    {
        if (o_.scale9)
            return scale9MapLength(*o_.scale9, w);
        if (flags & 6) {
            SPOINT v;
            MATRIX::deltaTransformPoint(o_.matrix, SPOINT{w, w}, v);
            int c = (flags >> 1) & 3;
            int32_t out = c == 1 ? std::abs(v.x) : c == 2 ? std::abs(v.y) : w * o_.aaFactor / 20;
            return out <= 0 ? 1 : out;
        }
        return MATRIX::transformDistance(o_.matrix, w);
    }

    void beginFill(const uint32_t* r)
    {
        closeOpenPath();
        fillColour_ = nullptr;
        uint8_t kind = GraphicsCommands::recordKind(r);
        RColor* c = newColour();
        if (kind == GraphicsCommands::kBeginFill) {
            uint32_t rgb = static_cast<uint32_t>(GraphicsCommands::recordInt32(r, 8));
            int alpha = (GraphicsCommands::recordInt16(r, 6) / 100) & 255;
            c->setSolid(o_.colorTransform, int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255), alpha);
            fillRecord_ = nullptr;
        } else {
            setFill(c, r);
            fillRecord_ = r;
        }
        prepare(c);
        fillColour_ = c;
        fillHasEdges_ = false;
        fill_.fill0 = c;
        fill_.fill1 = nullptr;
        startObj_ = curObj_;
    }

    // A gradient or bitmap fill record's colour.
    void setFill(RColor* c, const uint32_t* r)
    {
        if (GraphicsCommands::recordKind(r) == GraphicsCommands::kGradientFill)
            gradient(c, r);
        else
            bitmap(c, r);
    }

    void bitmap(RColor* c, const uint32_t* r)
    {
        RFillBitmap* b = cmds_.fillBitmap(r);
        if (!b) {
            c->setSolid(nullptr, 0, 0, 0, 0);
            return;
        }
        c->setKind(RColor::kBitmap);
        RBitmapFill* f = c->bitmapFill();
        f->bitmap = b;
        f->matrix = cmds_.bitmapMatrix(r);
        f->fillType = static_cast<int16_t>(0x40 | (GraphicsCommands::recordByte(r, 6) ? 1 : 0) |
                                           (GraphicsCommands::recordByte(r, 7) ? 0 : 2));
        if (o_.colorTransform)
            f->colorTransform = *o_.colorTransform;
        else
            ColorTransform::setIdentity(f->colorTransform);
        b->prepareForDrawing();
        prepareBitmapFillColour(c, fillMatrix_, o_.aaFactor);
    }

    // The pixel size of a bitmap into bitmapW_, bitmapH_; false without pixels.
    bool bitmapSize(RFillBitmap* b)
    {
        const SamplerBitmap* p = b ? b->lockPixels() : nullptr;
        if (!p)
            return false;
        bitmapW_ = p->width;
        bitmapH_ = p->height;
        b->unlockPixels();
        return bitmapW_ > 0 && bitmapH_ > 0;
    }

    // Turns c (a bitmap fill) into the perspective fill of one triangle
    // (t = 1 for (u, v) pairs, so that u and v 0 and 1 fall on the centres
    // of the first and last pixels either way); false (c left alone) for a
    // degenerate triangle or pixels the perspective samplers do not read.
    bool perspective(RColor* c, const TriangleRange& range, const int32_t vertex[3], const SPOINT dev[3], int stride)
    {
        RBitmapFill* f = c->bitmapFill();
        const SamplerBitmap* px = f && f->bitmap ? f->bitmap->lockPixels() : nullptr;
        if (!px)
            return false;
        if ((px->format != SamplerBitmap::kArgb && px->format != SamplerBitmap::kRgb555) || !px->pixels) {
            f->bitmap->unlockPixels();
            return false;
        }
        const float* uvt = cmds_.pathStore()->uvt.data() + range.firstUvt;
        double x[3], y[3], U[3], V[3], T[3];
        for (int j = 0; j < 3; ++j) {
            x[j] = double(dev[j].x) / o_.aaFactor;
            y[j] = double(dev[j].y) / o_.aaFactor;
            T[j] = stride == 3 ? uvt[vertex[j] * 3 + 2] : 1.0;
            U[j] = uvt[vertex[j] * stride] * T[j];
            V[j] = uvt[vertex[j] * stride + 1] * T[j];
        }
        PerspectiveFillRecord record;
        // Smoothing reads the next column and row too: a bitmap one pixel
        // wide or high is sampled nearest.
        const bool repeat = (f->fillType & 1) == 0;
        const bool smooth = (f->fillType & 2) == 0 && px->width >= 2 && px->height >= 2;
        if (!computeTriangleMapping(x, y, U, V, T, px->width, px->height, repeat, record)) {
            f->bitmap->unlockPixels();
            return false;
        }
        const ColorTransform transform = f->colorTransform;
        // The shader holds the pixels locked until the colour lets it go.
        auto shader = std::make_shared<PerspectiveTriangleShader>(f->bitmap, px, record, smooth, repeat, transform);
        MATRIX identity{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 2};
        setShaderFill(c, std::move(shader), identity, transform.flags ? &transform : nullptr, o_.version);
        return true;
    }

    // Maps the bitmap points (u, v) onto the object points of a triangle;
    // a triangle whose points are degenerate keeps the fill's own matrix.
    void mapBitmapOnto(RColor* c, const double u[3], const double v[3], const SPOINT p[3])
    {
        double bu1 = u[1] - u[0], bv1 = v[1] - v[0], bu2 = u[2] - u[0], bv2 = v[2] - v[0];
        double det = bu1 * bv2 - bu2 * bv1;
        if (det == 0 || !std::isfinite(det))
            return;
        double px1 = double(p[1].x) - p[0].x, py1 = double(p[1].y) - p[0].y;
        double px2 = double(p[2].x) - p[0].x, py2 = double(p[2].y) - p[0].y;
        // M (bitmap to object) with M (bu1, bv1) = (px1, py1) and M (bu2, bv2) = (px2, py2).
        double a = (px1 * bv2 - px2 * bv1) / det, cc = (px2 * bu1 - px1 * bu2) / det;
        double b = (py1 * bv2 - py2 * bv1) / det, d = (py2 * bu1 - py1 * bu2) / det;
        double tx = p[0].x - (a * u[0] + cc * v[0]), ty = p[0].y - (b * u[0] + d * v[0]);
        if (!std::isfinite(a + b + cc + d + tx + ty))
            return;
        RBitmapFill* f = c->bitmapFill();
        MATRIX::setIdentity(f->matrix, true);
        MATRIX::setA(f->matrix, a);
        MATRIX::setB(f->matrix, b);
        MATRIX::setC(f->matrix, cc);
        MATRIX::setD(f->matrix, d);
        f->matrix.tx = roundToInt32(tx);
        f->matrix.ty = roundToInt32(ty);
        prepareBitmapFillColour(c, fillMatrix_, o_.aaFactor);
    }

    void gradient(RColor* c, const uint32_t* r)
    {
        uint32_t gflags = static_cast<uint32_t>(GraphicsCommands::recordInt32(r, 16));
        int type = GraphicsCommands::recordInt16(r, 6);
        c->setKind(RColor::kGradient);
        RGradientFill* g = c->gradientFill();
        g->gradient = cmds_.gradientRecord(r);
        if (o_.colorTransform && o_.colorTransform->flags)
            ColorTransform::applyToGradient(*o_.colorTransform, g->gradient);
        int spread = (gflags & 0x800) ? 4 : (gflags & 0x1000) ? 8 : 0;
        int32_t focal9 = static_cast<int32_t>(gflags & 0x1ff);
        if (focal9 & 0x100)
            focal9 -= 0x200;
        g->focalPoint = static_cast<int16_t>(focal9 * 256 / 255);
        g->flags = static_cast<uint8_t>(spread | ((gflags & 0x200) ? 1 : 0));
        g->type = type == 1 ? 0x10 : ((focal9 || spread) ? 0x13 : 0x12);
        g->matrix = cmds_.gradientMatrix(r);
        setGradientDeviceMatrix(g->deviceToGradient, g->matrix, fillMatrix_, o_.aaFactor, spread != 0, g->type);
        bool opaque = true;
        for (int i = 0; i < g->gradient.stopCount; ++i)
            opaque = opaque && (g->gradient.stopColours[i] >> 24) == 255;
        c->blendMode = opaque ? 0 : 1;
    }

    void record(const uint32_t* r)
    {
        switch (GraphicsCommands::recordKind(r)) {
        case GraphicsCommands::kMoveTo:
        case GraphicsCommands::kLineTo:
        case GraphicsCommands::kCurveTo:
        case GraphicsCommands::kCubicTo:
            resumeAfterBatch();
            break;
        default:
            break;
        }
        switch (GraphicsCommands::recordKind(r)) {
        case GraphicsCommands::kMoveTo:
            if (GraphicsCommands::recordByte(r, 2)) {
                closeOpenPath();
                endStroke();
            } else {
                moveTo(SPOINT{GraphicsCommands::recordInt32(r, 4), GraphicsCommands::recordInt32(r, 8)});
            }
            break;
        case GraphicsCommands::kLineTo:
            segment(nullptr, SPOINT{GraphicsCommands::recordInt32(r, 4), GraphicsCommands::recordInt32(r, 8)},
                    GraphicsCommands::recordByte(r, 3) != 0);
            break;
        case GraphicsCommands::kCurveTo: {
            SPOINT ctrl{GraphicsCommands::recordInt32(r, 4), GraphicsCommands::recordInt32(r, 8)};
            segment(&ctrl, SPOINT{GraphicsCommands::recordInt32(r, 12), GraphicsCommands::recordInt32(r, 16)}, true);
            break;
        }
        case GraphicsCommands::kCubicTo:
            cubic(r);
            break;
        case GraphicsCommands::kPathBatch:
            pathBatch(r);
            break;
        case GraphicsCommands::kTriangleBatch:
            triangles(r);
            break;
        case GraphicsCommands::kLineStyle:
            lineStyle(r);
            break;
        case GraphicsCommands::kEndFill:
            closeOpenPath();
            fillColour_ = nullptr;
            fillRecord_ = nullptr;
            break;
        case GraphicsCommands::kBeginFill:
            beginFill(r);
            break;
        case GraphicsCommands::kGradientFill:
        case GraphicsCommands::kBitmapFill:
            if (!GraphicsCommands::recordByte(r, 5)) {
                beginFill(r);
            } else if (lineActive_) {
                // The fill of the current line style: strokes begun from
                // here on are painted with it.
                endStroke();
                lineFill_ = r;
            }
            break;
        case GraphicsCommands::kShaderFill:
            // Shader records draw the path without a fill.
            if (!GraphicsCommands::recordByte(r, 5)) {
                closeOpenPath();
                fillColour_ = nullptr;
            }
            break;
        default:
            break;
        }
    }

    GraphicsCommands& cmds_;
    ShapeDrawing& out_;
    const CommandListOptions& o_;
    MATRIX fillMatrix_; // object twips to device units for fills
    int32_t ownCounter_ = 0;
    int32_t* counter_;
    CurveEdgeBuilder fill_;
    CurveEdgeBuilder strokeOut_;
    std::unique_ptr<LineStroker> stroker_;
    bool styled_ = false; // stroker_ was begun with beginStroke
    SPOINT cur_{0, 0}, curObj_{0, 0}, startObj_{0, 0};
    RColor* fillColour_ = nullptr;
    const uint32_t* fillRecord_ = nullptr; // the gradient or bitmap record of the fill, if any
    const uint32_t* lineFill_ = nullptr;   // the gradient or bitmap record of the line style, if any
    int32_t bitmapW_ = 0, bitmapH_ = 0;
    uint32_t lineRgb_ = 0;
    int lineAlpha_ = 255;
    uint16_t lineFlags_ = 0;
    int32_t lineMiter_ = 0;
    bool pathHasSegments_ = false;
    bool fillHasEdges_ = false; // fillColour_ was given edges
    bool afterBatch_ = false;   // the last drawing record was a path or triangle batch
    // A drawPath segment that opens no fill contour: stroked only.
    bool strokeOnly_ = false;
    bool lineActive_ = false;
    bool strokeBegun_ = false;
    int32_t lineWidth_ = 0;
};

} // namespace

void drawCommandList(GraphicsCommands& commands, ShapeDrawing& out, const CommandListOptions& options, int32_t* counter)
{
    commands.implicitlyClosed = 0;
    CommandWalk walk(commands, out, options, counter);
    walk.run();
}

void updateExactBounds(GraphicsCommands& commands, const SObject& owner)
{
    if (!commands.exactBoundsPending)
        return;
    commands.exactBoundsPending = 0;
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    CommandListOptions options;
    options.allocator = &allocator;
    MATRIX::setIdentity(options.matrix, owner.useFloatMatrices());
    options.aaFactor = 20; // device units are twips here
    options.version = owner.getSWFVersion();
    options.edgesOnly = true;
    const uint8_t closed = commands.implicitlyClosed;
    drawCommandList(commands, drawing, options);
    commands.implicitlyClosed = closed;
    SRECT box;
    SRECT::setEmpty(box);
    for (const REdge* e = drawing.edges; e; e = e->next) {
        SCURVE c;
        SRECT b;
        if (e->isLine) {
            SCURVE::setLine(c, SPOINT{e->x1, e->y1}, SPOINT{e->x2, e->y2});
            SCURVE::controlBounds(b, c);
        } else {
            SCURVE::set(c, SPOINT{e->x1, e->y1}, SPOINT{e->cx, e->cy}, SPOINT{e->x2, e->y2});
            SCURVE::tightBounds(b, c);
        }
        rectUnion(box, box, b);
    }
    // A drawing that ran out of edges is only partly built: its running
    // bounds stay.
    REdge* spare = allocator.alloc();
    const bool whole = spare != nullptr;
    if (spare)
        allocator.free(spare);
    drawing.release(allocator);
    if (whole && !SRECT::isEmpty(box))
        commands.bounds = box;
}

} // namespace coreplayer
