/*
 * Replays a recorded drawing, record by record, into a shape builder and gathers the finished
 * shapes in a group. The output is cut into pieces: ending one hands its collected fill and line
 * styles to the shape, so whatever fill or line is still open has to be announced again after the
 * builder's next begin. Single path commands and whole batches (paths, triangles) share the pen,
 * the outline's start and the open style records, and a state value tells which of the two came
 * last. The order flush, begin, announce, draw therefore matters wherever a piece is cut.
 */
#include "render/gpu/GPUDrawingReplay.h"

#include <algorithm>

#include "render/raster/CubicCurve.h"
#include "render/raster/Geometry.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

namespace {

using GC = GraphicsCommands;

class DrawingReplay {
public:
    // Both arguments are kept by reference, and the open styles are pointers to records within the
    // commands, so commands and options must outlive the replay and stay unchanged during it.
    DrawingReplay(const GraphicsCommands& commands, const GPUDrawingReplayOptions& options) : cmds_(commands), o_(options) {}

    std::unique_ptr<GPUShapeGroup> run()
    {
        group_ = std::make_unique<GPUShapeGroup>();
        builder_.begin(1, 1);
        // remaining_ counts up: it is the number of records already passed, and stops the walk at
        // recordCount even when nextRecord still gives a record.
        for (const uint32_t* r = cmds_.firstRecord(); r && remaining_ < cmds_.recordCount; r = GC::nextRecord(r), ++remaining_) {
            // A record of size zero ends the walk early; the flush below still keeps what was
            // drawn before it.
            if (GC::recordSize(r) == 0)
                break;
            record(r);
        }
        // The last piece has no later record to cut it, so it is closed and stored here.
        flush();
        return std::move(group_);
    }

private:
    void record(const uint32_t* r)
    {
        switch (GC::recordKind(r)) {
        case GC::kMoveTo: {
            resume();
            // An open fill is closed before the pen leaves its outline. This comes before the
            // internal-move test, so such a move also closes the outline but leaves the pen at its
            // start.
            closeFill();
            if (GC::recordByte(r, 2))
                break; // an internal move
            // A stroke-only run is cut into pieces of at most 512 subpaths.
            if (line_ && !fill_) {
                if (segmentsInPart_ > 512) {
                    flush();
                    builder_.begin(1, 1);
                    segmentsInPart_ = 0;
                } else {
                    ++segmentsInPart_;
                }
            }
            // Adds another entry to lines_ even if the style is unchanged, so with a line active,
            // three moves in one piece give three line styles, one a subpath.
            announceLine();
            moveTo(SPOINT{GC::recordInt32(r, 4), GC::recordInt32(r, 8)});
            start_ = current_;
            break;
        }
        case GC::kLineTo:
            resume();
            lineTo(SPOINT{GC::recordInt32(r, 4), GC::recordInt32(r, 8)});
            break;
        case GC::kCurveTo:
            resume();
            curveTo(SPOINT{GC::recordInt32(r, 4), GC::recordInt32(r, 8)}, SPOINT{GC::recordInt32(r, 12), GC::recordInt32(r, 16)});
            break;
        case GC::kCubicTo:
            resume();
            cubicTo(FloatPoint{float(GC::recordInt32(r, 4)), float(GC::recordInt32(r, 8))},
                    FloatPoint{float(GC::recordInt32(r, 12)), float(GC::recordInt32(r, 16))},
                    SPOINT{GC::recordInt32(r, 20), GC::recordInt32(r, 24)});
            break;
        case GC::kLineStyle:
            // The old style is switched off in the builder and its fill record forgotten, so a new
            // line begins with its own solid colour until a line fill follows.
            if (line_) {
                builder_.setLineStyle(0);
                line_ = nullptr;
                lineFill_ = nullptr;
            }
            if (GC::recordByte(r, 2))
                break; // no line
            line_ = r;
            announceLine();
            break;
        case GC::kEndFill:
            if (fill_) {
                // Only the builder goes back to the start; current_ keeps the pen's real place,
                // which the moveTo below restores. Without that move the next line would begin at
                // the start of the closed outline.
                if ((current_.x != start_.x || current_.y != start_.y))
                    builder_.lineTo(start_.x, start_.y);
                builder_.setFill1(0, true);
                // fill_ is null from here on, so this flag is what lets the next fill still count
                // towards the piece's limit.
                afterEndFill_ = true;
                fill_ = nullptr;
            }
            builder_.moveTo(current_.x, current_.y);
            evenOdd_ = true;
            break;
        case GC::kPathBatch:
            pathBatch(r);
            break;
        case GC::kTriangleBatch:
            triangleBatch(r);
            break;
        case GC::kBeginFill:
        case GC::kGradientFill:
        case GC::kBitmapFill:
        case GC::kShaderFill:
            fillRecord(r);
            break;
        default:
            break;
        }
    }

    // Tells whether a fill record paints the line instead of an area. A solid fill never does, so
    // its byte 5 is not consulted.
    static bool forLine(const uint32_t* r) { return GC::recordKind(r) != GC::kBeginFill && GC::recordByte(r, 5); }

    // Opens an area fill, or gives the active line a fill. A line fill with no line active is
    // dropped. A new area fill shares the piece with earlier ones unless a line is active or the
    // piece is full.
    void fillRecord(const uint32_t* r)
    {
        if (forLine(r)) {
            if (line_) {
                // Announcing the line again makes a new style with this fill; segments drawn
                // earlier in the piece keep the style number they were drawn with.
                lineFill_ = r;
                announceLine();
            }
            return;
        }
        if (fill_ || afterEndFill_ || line_) {
            afterEndFill_ = false;
            // In an unbroken run of fills without a line, the first is not counted, fills 2 to 513
            // bring the count to 512, and fill 514 starts a new piece.
            if (line_ || segmentsInPart_ > 511) {
                flush();
                builder_.begin(1, 1);
                announceFill();
                segmentsInPart_ = 0;
            } else {
                closeFill();
                ++segmentsInPart_;
            }
        }
        // The fill's outline starts at the pen.
        start_ = current_;
        builder_.moveTo(start_.x, start_.y);
        fill_ = r;
        fills_.push_back(makeFill(r));
        // Style numbers are positions in fills_ counted from 1, so the entry just pushed has the
        // number size(); 0 means no fill.
        builder_.setFill1(int(fills_.size()), evenOdd_);
        announceLine();
    }

    void pathBatch(const uint32_t* r)
    {
        const GraphicsPathData* d = cmds_.pathStore();
        // The rule holds for this batch only: it is set before announceFill uses it and put back
        // to even-odd at the end, so outside this method evenOdd_ is true.
        evenOdd_ = GC::recordInt32(r, 20) != 2;
        // The sink's fill is set when a new piece announced it; a batch
        // that continues the last one finds it unset.
        bool fillSet = false;
        // A batch joins the current piece only if its record says it continues and a batch was the
        // last thing drawn; a single command in between has set state_ to 1 and forces a new
        // piece.
        if (!GC::recordInt32(r, 24) || state_ != 2) {
            fillSet = fill_ != nullptr;
            flush();
            builder_.begin(1, 1);
            builder_.moveTo(current_.x, current_.y);
            announceFill();
            announceLine();
            segmentsInPart_ = 0;
        }
        if (d) {
            const PathRange range = GC::pathRange(r);
            int32_t at = range.firstData;
            auto pt = [](const float* p) { return SPOINT{roundToInt32(p[0]), roundToInt32(p[1])}; };
            auto drawing = [](int32_t code) {
                return code == GraphicsPathData::kLineTo || code == GraphicsPathData::kCurveTo ||
                       code == GraphicsPathData::kWideLineTo || code == GraphicsPathData::kCubicTo;
            };
            const int32_t end = std::min(range.endCommand, int32_t(d->commands.size()));
            const int stroke = line_ ? int(lines_.size()) : 0;
            bool contour = false;
            // An open outline is closed to its start; its closing side is
            // not stroked.
            auto close = [&]() {
                if (contour && (current_.x != start_.x || current_.y != start_.y)) {
                    if (stroke)
                        builder_.setLineStyle(0);
                    builder_.lineTo(start_.x, start_.y);
                    if (stroke)
                        builder_.setLineStyle(stroke);
                    current_ = start_;
                }
                contour = false;
            };
            for (int32_t i = range.firstCommand; i < end; ++i) {
                const int32_t code = d->commands[size_t(i)];
                // Content below SWF 13 passes cubic commands over without
                // reading their points, as the rasteriser's walk does.
                if (code == GraphicsPathData::kCubicTo && o_.version < 13)
                    continue;
                const int pairs = code >= 0 && code <= 6 ? GraphicsPathData::kPairs[code] : 0;
                // An unknown code, or points reaching past the batch's range or the stored data,
                // ends the batch there. The outline drawn so far is still closed after the loop.
                if (code < 0 || code > 6 || at + 2 * pairs > range.endData || at + 2 * pairs > int32_t(d->data.size()))
                    break;
                const float* p = d->data.data() + at;
                at += 2 * pairs;
                if (code == GraphicsPathData::kMoveTo || code == GraphicsPathData::kWideMoveTo) {
                    close();
                    // The batch's closing move leaves the pen where the
                    // path ended.
                    if (code == GraphicsPathData::kMoveTo && i == range.endCommand - 1)
                        break;
                    // The wide forms hold their target in the second pair of coordinates, so the
                    // first pair is stepped over.
                    moveTo(pt(code == GraphicsPathData::kMoveTo ? p : p + 2));
                    start_ = current_;
                    continue;
                }
                if (!drawing(code))
                    continue;
                // A fill outline opens at a drawing command only when the
                // next command draws too: a lone segment is stroked only.
                if (fill_ && !contour && i + 1 < end && drawing(d->commands[size_t(i + 1)])) {
                    contour = true;
                    start_ = current_;
                }
                // The builder's fill follows contour: switched on when an outline opens, and off
                // again before a lone segment, which would otherwise count as an edge of the fill.
                if (contour && !fillSet) {
                    builder_.setFill1(int(fills_.size()), evenOdd_);
                    fillSet = true;
                } else if (!contour && fillSet) {
                    builder_.setFill1(0, true);
                    fillSet = false;
                }
                if (!contour && !stroke) {
                    // Nothing draws it: only the pen moves.
                    current_ = pt(code == GraphicsPathData::kCubicTo ? p + 4 : code == GraphicsPathData::kCurveTo || code == GraphicsPathData::kWideLineTo ? p + 2 : p);
                    builder_.moveTo(current_.x, current_.y);
                    continue;
                }
                switch (code) {
                case GraphicsPathData::kLineTo: lineTo(pt(p)); break;
                case GraphicsPathData::kWideLineTo: lineTo(pt(p + 2)); break;
                case GraphicsPathData::kCurveTo: curveTo(pt(p), pt(p + 2)); break;
                case GraphicsPathData::kCubicTo:
                    cubicTo(FloatPoint{p[0], p[1]}, FloatPoint{p[2], p[3]}, pt(p + 4));
                    break;
                default:
                    break;
                }
            }
            close();
            if (fillSet && fill_)
                builder_.setFill1(0, true);
        }
        evenOdd_ = true;
        // With start and pen equal, a later closeFill adds no side to outlines this batch has
        // already closed.
        start_ = current_;
        state_ = 2;
    }

    // Each triangle is a closed outline of the open fill (and the line).
    void triangleBatch(const uint32_t* r)
    {
        const GraphicsPathData* d = cmds_.pathStore();
        if (!fill_ && !line_)
            return;
        flush();
        builder_.begin(1, 1);
        announceLine();
        if (fill_) {
            fills_.push_back(makeFill(fill_));
            builder_.setFill1(int(fills_.size()), evenOdd_);
        }
        if (d) {
            const TriangleRange range = GC::triangleRange(r);
            // A vertex is two floats. Leftovers that make no full triangle are dropped: seven
            // indices give two triangles.
            const int32_t n = (range.endVertex - range.firstVertex) / 2;
            const bool indexed = range.endIndex > range.firstIndex;
            const int32_t count = indexed ? (range.endIndex - range.firstIndex) / 3 : n / 3;
            for (int32_t k = 0; k < count; ++k) {
                SPOINT v[3];
                bool valid = true;
                for (int j = 0; j < 3 && valid; ++j) {
                    const int32_t at = indexed ? range.firstIndex + 3 * k + j : 3 * k + j;
                    // Indices are read from the same store as path commands. One past its end
                    // becomes -1, fails the range test, and ends the batch at that triangle.
                    const int32_t index = indexed ? (at < int32_t(d->commands.size()) ? d->commands[size_t(at)] : -1) : at;
                    valid = index >= 0 && index < n && range.firstVertex + 2 * index + 1 < int32_t(d->data.size());
                    if (valid) {
                        const float* p = d->data.data() + range.firstVertex + 2 * index;
                        v[j] = SPOINT{roundToInt32(p[0]), roundToInt32(p[1])};
                    }
                }
                if (!valid)
                    break;
                if (range.culling != 0) {
                    // For (0,0), (10,0), (0,10) the cross product is 100, so culling 1 skips the
                    // triangle and culling -1 draws it. A triangle without area gives 0 and is
                    // skipped under either.
                    const double cross = double(v[1].x - v[0].x) * (v[2].y - v[1].y) - double(v[1].y - v[0].y) * (v[2].x - v[1].x);
                    if (!(range.culling * cross < 0))
                        continue;
                }
                builder_.moveTo(v[0].x, v[0].y);
                builder_.lineTo(v[1].x, v[1].y);
                builder_.lineTo(v[2].x, v[2].y);
                builder_.lineTo(v[0].x, v[0].y);
                current_ = v[0];
            }
        }
        start_ = current_;
        state_ = 2;
        segmentsInPart_ = 0;
    }

    // Goes before a single path command. After a batch it starts a new piece with the open fill
    // and line announced again; otherwise it changes nothing.
    void resume()
    {
        if (state_ == 2) {
            flush();
            builder_.begin(1, 1);
            announceFill();
            announceLine();
        }
        state_ = 1;
    }

    // Closes the open fill's outline and moves the pen to its start. The side is drawn with
    // whatever line style is set, whereas pathBatch switches the line off for its own closing
    // side.
    void closeFill()
    {
        if (fill_ && (current_.x != start_.x || current_.y != start_.y)) {
            builder_.lineTo(start_.x, start_.y);
            current_ = start_;
        }
    }

    // Ends the piece and moves its styles into the shape under the numbers used while drawing
    // (index plus 1). A missing or disabled shape is dropped with its styles. The tables are empty
    // afterwards, so numbering restarts at 1, and the builder needs a begin before more is drawn.
    void flush()
    {
        closeFill();
        std::unique_ptr<GPUShape> part = builder_.end();
        if (part && !part->disabled()) {
            for (size_t i = 0; i < fills_.size(); ++i)
                part->setFillStyle(int(i) + 1, std::move(fills_[i]));
            for (size_t i = 0; i < lines_.size(); ++i)
                part->setLineStyle(int(i) + 1, std::move(lines_[i]));
            group_->pieces.push_back(std::move(part));
        }
        fills_.clear();
        lines_.clear();
    }

    void announceFill()
    {
        if (!fill_)
            return;
        fills_.push_back(makeFill(fill_));
        builder_.setFill1(int(fills_.size()), evenOdd_);
    }

    void announceLine()
    {
        if (!line_)
            return;
        lines_.push_back(makeLine(line_, lineFill_));
        builder_.setLineStyle(int(lines_.size()));
    }

    void moveTo(SPOINT p)
    {
        builder_.moveTo(p.x, p.y);
        current_ = p;
    }
    void lineTo(SPOINT p)
    {
        builder_.lineTo(p.x, p.y);
        current_ = p;
    }
    void curveTo(SPOINT c, SPOINT p)
    {
        builder_.curveTo(c.x, c.y, p.x, p.y);
        current_ = p;
    }

    // Within 8 units of a fifth of a twip.
    void cubicTo(const FloatPoint& c1, const FloatPoint& c2, SPOINT end)
    {
        FloatMatrix scale{0.2f, 0, 0, 0.2f, 0, 0};
        QuadList list;
        QuadList::reset(list, scale);
        const CubicCurve c{{float(current_.x), float(current_.y)}, c1, c2, {float(end.x), float(end.y)}};
        cubicToQuadratics(c, 0, 4, list);
        // Points come in pairs, control then end. With four points, the first curve ends at the
        // rounded points[1] and the second at the exact end, so rounding cannot shift where the
        // next command starts. With fewer than two points nothing is drawn and the pen stays.
        for (int i = 0; i + 1 < list.count; i += 2) {
            const SPOINT control{roundToInt32(list.points[i].x), roundToInt32(list.points[i].y)};
            const SPOINT to = i + 2 >= list.count ? end : SPOINT{roundToInt32(list.points[i + 1].x), roundToInt32(list.points[i + 1].y)};
            curveTo(control, to);
        }
    }

    // Alpha comes in hundredths of a step of 255: 25500 gives 0xff and 12800 gives 0x80.
    static uint32_t argb(uint32_t rgb, int32_t alphaUnits) { return uint32_t((alphaUnits / 100) & 255) << 24 | (rgb & 0xffffff); }

    // Builds a new fill on each call, because flush moves fills into their piece and a record that
    // stays open over several pieces needs one for each.
    std::unique_ptr<GPUFill> makeFill(const uint32_t* r) const
    {
        switch (GC::recordKind(r)) {
        case GC::kBeginFill: {
            auto fill = std::make_unique<GPUColorFill>();
            fill->setColor(argb(uint32_t(GC::recordInt32(r, 8)), GC::recordInt16(r, 6)));
            return fill;
        }
        case GC::kGradientFill: {
            const uint32_t flags = uint32_t(GC::recordInt32(r, 16));
            // The low nine bits are a signed number: 0x0ff is 255, 0x100 is -256 and 0x1ff is -1.
            // Divided by 256 below, the focal point lies from -1 to just under 1.
            int32_t focal = int32_t(flags & 0x1ff);
            if (focal & 0x100)
                focal -= 0x200;
            const bool radial = GC::recordInt16(r, 6) == 0;
            const bool spread = flags & 0x1800;
            // A radial gradient with a spread flag takes the focal type even when its focal point
            // is 0.
            const int32_t type = (focal || (radial && spread)) ? GPUGradientFill::kFocal
                                 : radial                     ? GPUGradientFill::kRadial
                                                              : GPUGradientFill::kLinear;
            auto fill = std::make_unique<GPUGradientFill>(type);
            const GradientRecord& g = cmds_.gradientRecord(r);
            fill->setStops(g.stopCount, g.stopColours, g.stopRatios);
            // If both spread bits are set, 0x800 wins.
            fill->setSpread((flags & 0x800) ? 2 : (flags & 0x1000) ? 1 : 0);
            fill->setInterpolation((flags & 0x200) ? 1 : 0);
            fill->setFocal(float(focal) / 256.0f);
            fill->setMatrix(cmds_.gradientMatrix(r));
            return fill;
        }
        case GC::kBitmapFill: {
            auto fill = std::make_unique<GPUBitmapFill>();
            bool hasAlpha = false;
            RFillBitmap* bitmap = cmds_.fillBitmap(r);
            // Without a bitmap or a lookup callback the texture stays null, and translucent is
            // then false whatever hasAlpha says.
            fill->texture = bitmap && o_.bitmap ? o_.bitmap(bitmap, hasAlpha) : nullptr;
            fill->translucent = fill->texture && hasAlpha;
            fill->setMatrix(cmds_.bitmapMatrix(r));
            fill->repeat = GC::recordByte(r, 6) ? 0 : 1;
            fill->smooth = GC::recordByte(r, 7) ? 1 : 0;
            return fill;
        }
        default: {
            // Shader fills draw as opaque cyan here.
            auto fill = std::make_unique<GPUColorFill>();
            fill->setColor(0xff00ffffu);
            return fill;
        }
        }
    }

    std::unique_ptr<GPULineStyle> makeLine(const uint32_t* r, const uint32_t* lineFill) const
    {
        auto line = std::make_unique<GPULineStyle>();
        line->setWidth(GC::recordUInt16(r, 8));
        line->setMiterLimit(GC::recordUInt16(r, 4));
        const uint16_t flags = GC::recordUInt16(r, 6);
        // In each pair of bits the lower one wins. Flags of 0x60 give join 2, start cap 1 and end
        // cap 0.
        line->join = (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : 0;
        line->startCap = (flags & 0x40) ? 1 : (flags & 0x80) ? 2 : 0;
        line->endCap = (flags & 0x100) ? 1 : (flags & 0x200) ? 2 : 0;
        line->scaleFlags = flags & 6;
        // A line fill replaces the record's own colour altogether, its alpha included.
        if (lineFill) {
            line->setFill(makeFill(lineFill));
        } else {
            auto solid = std::make_unique<GPUColorFill>();
            solid->setColor(argb(uint32_t(GC::recordInt32(r, 12)), GC::recordInt16(r, 10)));
            line->setFill(std::move(solid));
        }
        return line;
    }

    const GraphicsCommands& cmds_;
    const GPUDrawingReplayOptions& o_;
    GPUShapeBuilder builder_;
    std::unique_ptr<GPUShapeGroup> group_;
    std::vector<std::unique_ptr<GPUFill>> fills_;
    std::vector<std::unique_ptr<GPULineStyle>> lines_;
    const uint32_t* fill_ = nullptr;     // the open fill record
    const uint32_t* line_ = nullptr;     // the active line style record
    const uint32_t* lineFill_ = nullptr; // the fill record of the line style
    SPOINT start_{0, 0}, current_{0, 0};
    // 1 after single path commands, 2 after a path or triangle batch.
    int state_ = 1;
    bool afterEndFill_ = false;
    bool evenOdd_ = true;
    // Counts subpaths of a stroke-only run or fills sharing a piece, whichever is being drawn;
    // batches set it back to 0.
    int32_t segmentsInPart_ = 0;
    uint32_t remaining_ = 0;
};

} // namespace

// The replay object lives for this one call, and the caller owns the returned group, which has no
// pieces if nothing drawable was recorded.
std::unique_ptr<GPUShapeGroup> replayDrawingToGPU(const GraphicsCommands& commands, const GPUDrawingReplayOptions& options)
{
    DrawingReplay replay(commands, options);
    return replay.run();
}

} // namespace coreplayer
