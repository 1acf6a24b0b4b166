// The render pass: visits a display tree and files every visible node's
// drawing, masks and blend layers with one rasteriser paint per target.
#include "player/movie/RenderPass.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawCommandList.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderHash.h"
#include "player/movie/Scale9Mapping.h"
#include "player/movie/SObject.h"
#include "player/movie/ShapeParser.h"
#include "render/bitmap/BitmapSizeLimit.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/LineStroker.h"

namespace coreplayer {

namespace {

constexpr int32_t kDrawerKinds = 128;
RenderNodeDrawer* gDrawers[kDrawerKinds] = {};
RenderFillBitmaps* gFillBitmaps = nullptr;

// What the shape parser asks of the movie that defined the shape.
class ShapeHost final : public ShapeParserHost {
public:
    ShapeHost(const CharacterDef& def, int version) : def_(def), version_(version) {}
    int swfVersion() const override { return version_; }
    int contentSwfVersion() const override { return version_; }
    bool useFloatMatrices() const override { return false; }
    RFillBitmap* findBitmap(uint16_t id) override
    {
        RFillBitmap* b = gFillBitmaps ? gFillBitmaps->find(def_, id) : nullptr;
        if (found && std::none_of(found->begin(), found->end(), [&](const auto& f) { return f.first == id; }))
            found->emplace_back(id, b);
        return b;
    }
    void markContentInvalid() override {}
    // Given: the bitmap ids asked for, each once, with what they found.
    std::vector<std::pair<uint16_t, RFillBitmap*>>* found = nullptr;

private:
    const CharacterDef& def_;
    int version_;
};

// The stage sink that may keep drawings, while its lists are filed into
// and nothing is being filed that it cannot take (null otherwise).
RenderCaptureSink* keepingSink(RenderPaint* paint)
{
    return paint && paint->captureSink && paint->capture == paint->sinkCapture && !paint->clipColourInUse() &&
                   (!paint->clip || paint->captureClipRect(paint->clip)) && !paint->layers.depth
               ? paint->captureSink
               : nullptr;
}
RenderCaptureSink* keepingSink(RenderPaint& paint) { return keepingSink(&paint); }
// The same for shape characters, which may also be kept in a mask and in
// blend layers (the query says which).
RenderCaptureSink* keepingShapeSink(RenderPaint* paint)
{
    return paint && paint->captureSink && paint->capture == paint->sinkCapture && !paint->clipColourInUse()
               ? paint->captureSink
               : nullptr;
}

template <typename T>
void appendBytes(std::vector<uint8_t>& out, const T& v)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// The content of a drawing command list as key bytes: its records with
// the gradients, bitmaps and paths they refer to (a bitmap by what its
// pixels are: their identity, which changes with them; bitmaps gives each
// bitmap once, numbered in the order the key names them). False for lists
// whose drawing depends on more than that (shaders, triangles, bitmaps whose
// pixels tell no identity). strokes: it has line styles.
bool graphicsKey(const GraphicsCommands& g, std::vector<uint8_t>& out, bool& strokes,
                 std::vector<std::pair<uint16_t, RFillBitmap*>>& bitmaps)
{
    out.clear();
    bitmaps.clear();
    strokes = false;
    const uint8_t tag[4] = {'G', 'R', 'P', 'H'};
    out.insert(out.end(), tag, tag + 4);
    const uint32_t* r = g.firstRecord();
    for (uint32_t i = 0; r && i < g.recordCount && out.size() < (size_t(1) << 24); ++i, r = GraphicsCommands::nextRecord(r)) {
        const uint8_t kind = GraphicsCommands::recordKind(r);
        const uint8_t size = GraphicsCommands::recordSize(r);
        if (size == 0 || kind == GraphicsCommands::kShaderFill || kind == GraphicsCommands::kTriangleBatch)
            return false;
        if (kind == GraphicsCommands::kMarker || kind == GraphicsCommands::kUnused)
            break;
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(r), reinterpret_cast<const uint8_t*>(r + size));
        if (kind == GraphicsCommands::kLineStyle)
            strokes = true;
        if (kind == GraphicsCommands::kGradientFill) {
            appendBytes(out, g.gradientMatrix(r));
            appendBytes(out, g.gradientRecord(r));
        } else if (kind == GraphicsCommands::kBitmapFill) {
            RFillBitmap* b = g.fillBitmap(r);
            const RPixelsIdentity id = b ? b->pixelsIdentity() : RPixelsIdentity{};
            if (id.version == 0)
                return false;
            auto known = std::find_if(bitmaps.begin(), bitmaps.end(), [&](const auto& f) { return f.second == b; });
            if (known == bitmaps.end()) {
                if (bitmaps.size() >= 0xffff)
                    return false;
                known = bitmaps.emplace(bitmaps.end(), uint16_t(bitmaps.size()), b);
            }
            appendBytes(out, known->first);
            appendBytes(out, g.bitmapMatrix(r));
            appendBytes(out, id.key);
            appendBytes(out, id.version);
        } else if (kind == GraphicsCommands::kPathBatch) {
            const GraphicsPathData* d = g.pathStore();
            const PathRange p = GraphicsCommands::pathRange(r);
            if (!d || p.firstCommand < 0 || p.endCommand > int32_t(d->commands.size()) || p.firstData < 0 ||
                p.endData > int32_t(d->data.size()) || p.firstCommand > p.endCommand || p.firstData > p.endData)
                return false;
            const auto* c = reinterpret_cast<const uint8_t*>(d->commands.data() + p.firstCommand);
            out.insert(out.end(), c, c + size_t(p.endCommand - p.firstCommand) * sizeof(int32_t));
            const auto* v = reinterpret_cast<const uint8_t*>(d->data.data() + p.firstData);
            out.insert(out.end(), v, v + size_t(p.endData - p.firstData) * sizeof(float));
        }
    }
    return out.size() < (size_t(1) << 24);
}

// The line stroker of shapes and drawing-API lists. Given a sink that takes
// centre lines (lines set), a stroke it can draw goes to it: a solid,
// gradient or bitmap colour, with any width, ends and joins (hairlines are
// strokes of one pixel; hinted and whole-pixel widths go with their curves
// moved to the pixel grid as the stroker moves them; those it draws as thin
// lines go marked so). The curves are held until the style
// ends; thin lines whose curves do not all connect go marked to be
// outlined by the sink. Any other stroke is outlined here
// as before.
struct HandingStroker final : LineStroker {
    using LineStroker::LineStroker;
    void emit(const SCURVE& c) override
    {
        stroked = true;
        LineStroker::emit(c);
    }
    void beginStroke(const LineStyleEntry& style) override
    {
        LineStroker::beginStroke(style);
        const int kind = style.colour ? style.colour->kind : -1;
        holding = lines && (kind == RColor::kSolid || kind == RColor::kGradient || kind == RColor::kBitmap);
        snapped = snapped || snapsToPixels();
        if (holding) {
            style_ = style;
            curves_.clear();
            snappedCurves_.clear();
        }
    }
    void addCurve(const SCURVE& c) override
    {
        if (!holding)
            return LineStroker::addCurve(c);
        if (c.anchor1.x == c.anchor2.x && c.anchor1.y == c.anchor2.y && c.anchor1.x == c.control.x &&
            c.anchor1.y == c.control.y)
            return; // the stroker skips such curves too
        if (!curves_.empty() && (curves_.back().anchor2.x != c.anchor1.x || curves_.back().anchor2.y != c.anchor1.y))
            connected_ = false;
        curves_.push_back(c);
        // Hinted lines and whole-pixel widths are stroked from curves moved
        // to the pixel grid: those are extruded (when they still connect).
        SCURVE s = c;
        if (snapsToPixels()) {
            snapCurve(s);
            if (!snappedCurves_.empty() &&
                (snappedCurves_.back().anchor2.x != s.anchor1.x || snappedCurves_.back().anchor2.y != s.anchor1.y))
                connected_ = false;
            snappedCurves_.push_back(s);
        }
    }
    void endStroke() override
    {
        if (!holding)
            return LineStroker::endStroke();
        holding = false;
        if (curves_.empty())
            return;
        RenderStrokeLine line;
        line.thin = thinPath();
        // Curves that do not all connect are extruded joined as the stroker
        // joins them; thin lines so are outlined. (Strokes of any length
        // are extruded: past 16-bit indices in pieces.)
        line.outline = line.thin && !connected_;
        connected_ = true;
        line.drawing = paint->capture->size();
        line.colour = style_.colour;
        line.width = width();
        line.flags = style_.flags;
        line.miterLimit = style_.miterLimit;
        line.contentVersion = version;
        // Outlined, the stroker snaps them itself.
        line.curves.swap(!line.outline && snapsToPixels() ? snappedCurves_ : curves_);
        curves_.clear();
        snappedCurves_.clear();
        paint->captureStrokes.push_back(std::move(line));
        handed = true;
    }
    RenderPaint* paint = nullptr;
    int version = 10;
    bool lines = false, holding = false, handed = false;
    bool stroked = false, snapped = false;
    LineStyleEntry style_{};
    std::vector<SCURVE> curves_, snappedCurves_;
    bool connected_ = true;
};

// True when strokes filed now may go to the stage's sink as centre lines:
// it takes them, the sink's own lists are filed into (also inside masks and
// blend layers, whose colours carry both), not a mask's own coverage, and
// at the sink's scale.
bool handsStrokeLines(const RenderPaint* paint, int32_t aaFactor)
{
    return paint && paint->captureSink && paint->capture == paint->sinkCapture && !paint->clipColourInUse() &&
           paint->captureSink->takesStrokeLines() && aaFactor == paint->aaFactor();
}

// Shapes and morph shapes: fills and strokes from the character's records.
class ShapeDrawer final : public RenderNodeDrawer {
public:
    void draw(SObject& node, RenderNodeContext& ctx) override
    {
        CharacterDef* def = node.character ? node.character->resolved() : nullptr;
        if (!def || !def->data || def->dataLength <= 0)
            return;
        // A shape whose drawing script cleared shows its commands only.
        if (node.characterKind == SObject::kShape && node.characterCleared)
            return;
        bool morph = def->kind == kCharMorphShape;
        if (!morph && def->kind != kCharShape)
            return;
        int version = ctx.contentVersion;
        ShapeHost host(*def, version);
        ShapeParser parser(&host, def->data, 0, def->dataLength, ctx.matrix);
        parser.rasterizer = ctx.raster;
        parser.objectAAFactor = ctx.aaFactor;
        parser.colorTransform = ctx.colorTransform;
        parser.rgba = morph || def->tag == 32 || def->tag == 83;
        parser.lineStyleMode = def->tag == 84 || def->tag == 83 ? 2 : 0;
        parser.windingRule = def->tag == 83 && (def->kindData.shape.flags & 4) != 0;
        parser.morphRatio = node.aux().ratio;
        if (ctx.scale9) {
            // Points go through the grid; fills follow the stretched shape.
            parser.setScale9(ctx.scale9);
            scale9FillMatrix(*ctx.scale9, ctx.matrix, def->edgeBounds, parser.matrix);
        }
        // A stage sink that kept this shape's drawing draws it itself (one
        // drawn through a nine-slice grid is not kept by its matrix).
        RenderPaint* paint = ctx.paint;
        RenderCaptureSink* sink = !ctx.clipLayer && !ctx.scale9 ? keepingShapeSink(paint) : nullptr;
        KeptShapeQuery query;
        std::vector<std::pair<uint16_t, RFillBitmap*>> bitmaps;
        if (sink) {
            host.found = &bitmaps;
            query.definition = def;
            query.data = def->data;
            query.length = def->dataLength;
            query.tag = def->tag;
            query.ratio = node.aux().ratio;
            query.contentVersion = version;
            query.aaFactor = ctx.aaFactor;
            query.matrix = &ctx.matrix;
            query.colorTransform = &ctx.colorTransform;
            query.clip = paint->clip ? paint->captureClipRect(paint->clip) : nullptr;
            query.mask = paint->clip && !query.clip ? paint->clip : nullptr;
            query.layers = paint->layers.depth ? &paint->layers : nullptr;
            if (sink->keptShape(query, paint->capture->size()))
                return;
        }
        ShapeDrawing drawing;
        CurveEdgeBuilder strokeEdges(ctx.allocator, version, &drawing.edges);
        HandingStroker stroker(&strokeEdges, ctx.aaFactor, 0, 0x300);
        stroker.paint = paint;
        stroker.version = version;
        stroker.lines = handsStrokeLines(paint, ctx.aaFactor);
        ShapeEdgeOptions options;
        options.allocator = ctx.allocator;
        options.contentVersion = version;
        options.strokes = ctx.clipLayer ? nullptr : &stroker;
        const size_t linesBefore = paint ? paint->captureStrokes.size() : 0;
        bool ok = morph ? buildMorphEdges(parser, drawing, options)
                        : buildShapeEdges(parser, drawing, options, true, ctx.clipLayer);
        if (!ok || parser.reader.error()) {
            // A damaged shape draws nothing rather than part of itself.
            drawing.release(*ctx.allocator);
            if (paint)
                paint->captureStrokes.resize(linesBefore);
            return;
        }
        const size_t before = sink || stroker.lines ? paint->capture->size() : 0;
        ctx.addDrawing(drawing.edges, drawing.colours);
        if (stroker.handed && paint->capture->size() != before + 1)
            paint->captureStrokes.resize(linesBefore); // not filed: nothing draws them
        if (sink && paint->capture->size() == before + 1) {
            query.strokes = stroker.stroked || stroker.handed;
            query.snapped = stroker.snapped;
            query.bitmaps = &bitmaps;
            sink->filedShape(query, before);
        }
    }
};

ShapeDrawer gShapeDrawer;

RenderNodeDrawer* builtInDrawer(int32_t kind)
{
    return kind == SObject::kShape || kind == SObject::kMorphShape ? &gShapeDrawer : nullptr;
}

// A pixel buffer as a bitmap fill's source.
class BufferBitmap final : public RFillBitmap {
public:
    BufferBitmap(const SurfacePixels& p, const RPixelsIdentity& id, bool halfSize) : id_(id), halfSize_(halfSize)
    {
        bm_.format = SamplerBitmap::kArgb;
        bm_.width = p.width;
        bm_.height = p.height;
        bm_.rowBytes = p.rowBytes;
        bm_.pixels = reinterpret_cast<const uint8_t*>(p.pixels);
    }
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override { return &bm_; }
    RPixelsIdentity pixelsIdentity() const override { return id_; }
    // Pictures of images and of the BitmapData a Bitmap shows; not those
    // of surfaces.
    bool offersHalfSize() const override { return halfSize_ && id_.key != 0; }

private:
    SamplerBitmap bm_;
    RPixelsIdentity id_;
    bool halfSize_;
};

// Device units of a point of a double matrix.
SPOINT mapPoint(const double m[6], double x, double y)
{
    return SPOINT{static_cast<int32_t>(std::lround(m[0] * x + m[2] * y + m[4])),
                  static_cast<int32_t>(std::lround(m[1] * x + m[3] * y + m[5]))};
}

void toDoubles(const MATRIX& m, double out[6])
{
    out[0] = MATRIX::getA(m);
    out[1] = MATRIX::getB(m);
    out[2] = MATRIX::getC(m);
    out[3] = MATRIX::getD(m);
    out[4] = m.tx;
    out[5] = m.ty;
}

// out maps first by a, then by b (a, b, c, d, tx, ty). out may alias either.
void concatAffine(const double a[6], const double b[6], double out[6])
{
    double r[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                   a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]};
    std::memcpy(out, r, sizeof r);
}

// False when m is singular.
bool invertAffine(const double m[6], double out[6])
{
    double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det))
        return false;
    double id = 1.0 / det;
    double a = m[3] * id, b = -m[1] * id, c = -m[2] * id, d = m[0] * id;
    double r[6] = {a, b, c, d, -(a * m[4] + c * m[5]), -(b * m[4] + d * m[5])};
    for (double v : r)
        if (!std::isfinite(v))
            return false;
    std::memcpy(out, r, sizeof r);
    return true;
}

} // namespace

void setRenderDrawer(int32_t kind, RenderNodeDrawer* drawer)
{
    if (kind >= 0 && kind < kDrawerKinds)
        gDrawers[kind] = drawer;
}

RenderNodeDrawer* renderDrawer(int32_t kind)
{
    if (kind < 0 || kind >= kDrawerKinds)
        return nullptr;
    return gDrawers[kind] ? gDrawers[kind] : builtInDrawer(kind);
}

RenderNodeDrawer* renderContentDrawer(const SObject& node)
{
    if (node.bitmapState && node.characterKind != SObject::kBitmapImage)
        return renderDrawer(SObject::kBitmapImage);
    return renderDrawer(node.characterKind);
}

void setRenderFillBitmaps(RenderFillBitmaps* bitmaps) { gFillBitmaps = bitmaps; }

namespace {
StageUnderlay* gStageUnderlay = nullptr;
}
void setStageUnderlay(StageUnderlay* underlay) { gStageUnderlay = underlay; }

bool stageUnderlayChanged(DisplayList& list) { return gStageUnderlay && gStageUnderlay->changed(list); }
RenderFillBitmaps* renderFillBitmaps() { return gFillBitmaps; }

void RenderNodeDrawer::bounds(const SObject& node, SRECT& out) { node.getCharacterBounds(true, out); }

void ownContentBounds(const SObject& node, SRECT& out)
{
    SRECT::setEmpty(out);
    if (const GraphicsCommands* g = node.aux().graphics)
        if (!SRECT::isEmpty(g->bounds))
            out = g->bounds;
    if (RenderNodeDrawer* d = renderDrawer(node.characterKind)) {
        SRECT own;
        SRECT::setEmpty(own);
        d->bounds(node, own);
        if (!SRECT::isEmpty(own))
            rectUnion(out, out, own);
    }
}

void deviceContentBounds(const SObject& node, const MATRIX& objectToDevice, SRECT& out, int32_t aaFactor)
{
    SRECT local;
    ownContentBounds(node, local);
    SRECT::setEmpty(out);
    if (!SRECT::isEmpty(local)) {
        MATRIX m = objectToDevice;
        applyScrollOffset(node, m, aaFactor);
        MATRIX::transformRect(m, local, out);
    }
    // The opaque background lies under the content and children, also of a
    // node that draws nothing of its own (a sprite).
    SRECT bg;
    if (renderBackgroundRect(node, bg)) {
        SRECT b;
        MATRIX::transformRect(objectToDevice, bg, b);
        rectUnion(out, out, b);
    }
}

namespace {

// Adds the shown children from up to (not including) to, in their parent's
// twips.
void addChildBounds(const SObject* from, const SObject* to, SRECT& out)
{
    for (const SObject* c = from; c && c != to; c = c->nextSibling) {
        if (c->has(SObject::kRemoved) || !c->has(SObject::kVisible))
            continue;
        SRECT cb, mapped;
        renderLocalTreeBounds(*c, cb);
        if (SRECT::isEmpty(cb))
            continue;
        MATRIX::transformRect(c->matrix, cb, mapped);
        rectUnion(out, out, mapped);
    }
}

} // namespace

void renderLocalTreeBounds(const SObject& node, SRECT& out)
{
    ownContentBounds(node, out);
    addChildBounds(node.firstChild, nullptr, out);
    if (const RasterTarget* s = node.aux().cacheSurface; s && s->hasScrollRect) {
        SRECT r{0, s->scrollRect.xmax - s->scrollRect.xmin, 0, s->scrollRect.ymax - s->scrollRect.ymin};
        if (!SRECT::isEmpty(out)) {
            SRECT shifted{out.xmin - s->scrollRect.xmin, out.xmax - s->scrollRect.xmin, out.ymin - s->scrollRect.ymin,
                          out.ymax - s->scrollRect.ymin};
            rectIntersect(out, shifted, r);
        }
        if (s->mode & 0x04)
            out = r;
    }
}

bool renderBackgroundRect(const SObject& node, SRECT& out)
{
    const RasterTarget* s = node.aux().cacheSurface;
    if (!s || !(s->mode & 0x04))
        return false;
    if (s->hasScrollRect) {
        out = SRECT{0, s->scrollRect.xmax - s->scrollRect.xmin, 0, s->scrollRect.ymax - s->scrollRect.ymin};
    } else {
        renderLocalTreeBounds(node, out);
    }
    return !SRECT::isEmpty(out) && out.xmin < out.xmax && out.ymin < out.ymax;
}

SRECT renderPixelRect(const SRECT& u, int32_t aa)
{
    if (SRECT::isEmpty(u))
        return u;
    auto down = [aa](int32_t v) { return static_cast<int32_t>(std::floor(static_cast<double>(v) / aa)); };
    auto up = [aa](int32_t v) { return static_cast<int32_t>(std::ceil(static_cast<double>(v) / aa)); };
    return SRECT{down(u.xmin), up(u.xmax), down(u.ymin), up(u.ymax)};
}

namespace {

// Stencil bits a surface's masks may take and blend layers a surface may
// open inside one another (what the GPU renderer's surfaces have).
constexpr int kSurfaceMaskLevels = 7;
constexpr int kSurfaceLayerLevels = 8;

// True when a sink that draws surfaces itself can draw what a cached
// surface's subtree files: masks, clip layers, scrollRects and blend modes
// are drawn into the surface's own stencil and layers; 3D and shader blends
// are not, and neither are masks or layers nested deeper than the surface
// has room for: such subtrees go through a surface of pixels. masks and
// layers: the levels open around node within the surface (counted
// generously: every scrollRect as a mask); a cached or filtered descendant
// is a surface of its own and counts only as its picture.
bool surfaceTreeDrawable(const SObject& node, bool top, int masks = 0, int layers = 0)
{
    const SObjectAuxiliaryData& aux = node.aux();
    if (!top) {
        if (node.is3D() || aux.blendMode == 15)
            return false;
        if (aux.maskPartner && !node.has(SObject::kIsMask) && aux.clipDepth == 0)
            ++masks;
        if (aux.blendMode > 1 && aux.blendMode < 15)
            ++layers;
        if (usesOwnSurface(node))
            return masks <= kSurfaceMaskLevels && layers <= kSurfaceLayerLevels;
    }
    if (aux.cacheSurface && aux.cacheSurface->hasScrollRect)
        ++masks;
    if (masks > kSurfaceMaskLevels || layers > kSurfaceLayerLevels)
        return false;
    // Clip layers open a mask over the children of the depths they cover.
    int32_t clipEnds[kSurfaceMaskLevels + 1];
    int open = 0;
    for (const SObject* c = node.firstChild; c; c = c->nextSibling) {
        if (c->has(SObject::kRemoved) || !c->has(SObject::kVisible))
            continue;
        while (open > 0 && c->depth > clipEnds[open - 1])
            --open;
        if (c->aux().clipDepth > 0) {
            if (masks + open + 1 > kSurfaceMaskLevels)
                return false;
            clipEnds[open++] = c->aux().clipDepth;
        }
        if (!surfaceTreeDrawable(*c, false, masks + open, layers))
            return false;
    }
    return true;
}

} // namespace

bool usesOwnSurface(const SObject& node)
{
    const RasterTarget* s = node.aux().cacheSurface;
    if (!s)
        return false;
    if ((s->mode & 0x10) && s->filters && !s->filters->isEmpty())
        return true;
    return (s->mode & 0x02) != 0;
}

SRECT renderSurfacePixelRect(const SObject& node, const MATRIX& objectToDevice, int32_t aaFactor,
                             const SurfaceFilterScale& scale, const MATRIX* stageToDevice)
{
    SRECT local, units;
    SRECT::setEmpty(units);
    renderLocalTreeBounds(node, local);
    if (!SRECT::isEmpty(local))
        MATRIX::transformRect(objectToDevice, local, units);
    if (stageToDevice) {
        SRECT projected;
        renderDescendantProjectedBounds(node, *stageToDevice, aaFactor, projected);
        if (!SRECT::isEmpty(projected))
            rectUnion(units, units, projected);
    }
    if (SRECT::isEmpty(units))
        return units;
    SRECT p = renderPixelRect(units, aaFactor);
    SurfaceFilterOutset out = renderFilterOutset(node, scale);
    return SRECT{p.xmin - out.left, p.xmax + out.right, p.ymin - out.top, p.ymax + out.bottom};
}

SurfaceFilterScale renderFilterScale(const DisplayList& list)
{
    const MATRIX& v = list.viewMatrix();
    double f = list.getAntialiasFactor();
    SurfaceFilterScale s;
    s.x = std::hypot(MATRIX::getA(v), MATRIX::getB(v)) * 20 / f;
    s.y = std::hypot(MATRIX::getC(v), MATRIX::getD(v)) * 20 / f;
    if (!(s.x > 0) || !std::isfinite(s.x))
        s.x = 1;
    if (!(s.y > 0) || !std::isfinite(s.y))
        s.y = 1;
    return s;
}

SurfaceFilterOutset renderFilterOutset(const SObject& node, const SurfaceFilterScale& scale)
{
    const RasterTarget* s = node.aux().cacheSurface;
    if (!s || !(s->mode & 0x10) || !s->filters || s->filters->isEmpty())
        return {};
    SurfaceFilterOutset o = s->filters->outset(scale);
    auto bound = [](int32_t v) { return std::clamp(v, 0, kMaxSurfaceSide); };
    return SurfaceFilterOutset{bound(o.left), bound(o.right), bound(o.top), bound(o.bottom)};
}

void applyScrollOffset(const SObject& node, MATRIX& m, int32_t aaFactor)
{
    const RasterTarget* s = node.aux().cacheSurface;
    if (!s || !s->hasScrollRect)
        return;
    if (aaFactor > 0) {
        SPOINT origin{0, 0}, corner{s->scrollRect.xmin, s->scrollRect.ymin}, o, c;
        MATRIX::transformPoint(m, origin, o);
        MATRIX::transformPoint(m, corner, c);
        int64_t dx = int64_t(c.x) - o.x, dy = int64_t(c.y) - o.y;
        dx -= dx % aaFactor;
        dy -= dy % aaFactor;
        auto shifted = [](int32_t t, int64_t d) {
            return int32_t(std::clamp<int64_t>(int64_t(t) - d, INT32_MIN, INT32_MAX));
        };
        m.tx = shifted(m.tx, dx);
        m.ty = shifted(m.ty, dy);
        return;
    }
    MATRIX shift;
    MATRIX::setTranslation(-s->scrollRect.xmin, -s->scrollRect.ymin, shift, m.isFloat());
    MATRIX::concat(shift, m, m);
}

void RenderNodeContext::addDrawing(REdge* edges, RColor* colours)
{
    if (paint)
        paint->file(edges, colours);
}

void RenderNodeContext::addPicture(const SurfacePixels& pixels, const MATRIX& imageToObject, bool smooth,
                                   const RPixelsIdentity& identity)
{
    if (!paint || pixels.empty())
        return;
    MATRIX first = imageToObject, second = matrix, m;
    MATRIX::concat(first, second, m);
    paint->filePicture(pixels, m, smooth, colorTransform, nullptr, nullptr, 0, identity);
}

void RenderNodeContext::addVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes,
                                        const MATRIX& imageToObject, bool smooth)
{
    const bool later = planes.valid() && planes.makePixels && pixels.width > 0 && pixels.height > 0;
    if (!paint || (pixels.empty() && !later))
        return;
    MATRIX first = imageToObject, second = matrix, m;
    MATRIX::concat(first, second, m);
    paint->fileVideoPicture(pixels, planes, m, smooth, colorTransform);
}

// ---- RenderPaint ----------------------------------------------------------------

struct RenderPaint::Picture {
    Picture(const SurfacePixels& p, const RPixelsIdentity& id, bool halfSize) : bitmap(p, id, halfSize) {}
    BufferBitmap bitmap;
};

RenderPaint::RenderPaint(const SurfacePixels& target, int32_t aa, const SRECT* clipRect, GradRampHashTable* rampCache)
    : target_(target), aaFactor_(aa), rampCache_(rampCache), raster_(aa)
{
    raster_.setRampCache(rampCache);
    surface_.pixels = reinterpret_cast<uint8_t*>(target.pixels);
    surface_.rowBytes = target.rowBytes;
    surface_.width = target.width;
    surface_.height = target.height;
    surface_.format = 2;
    raster_.attach(target.empty() ? nullptr : &surface_, clipRect, aa);
    raster_.reset();
    // What is filed composes over the target's pixels (a bitmap drawn into,
    // a kept surface) until a background replaces them.
    raster_.composeOverExisting = 1;
}

RenderPaint::~RenderPaint()
{
    for (ShapeDrawing& d : drawings_)
        d.release(allocator_);
}

void RenderPaint::addBackground(uint32_t argb)
{
    uint8_t bytes[3] = {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb >> 16)};
    raster_.addBackground(bytes, (argb >> 24) ? 2 : 1, nullptr, 0);
}

RColor* RenderPaint::beginClip()
{
    RColor* saved = filingClip_;
    clipColours_.push_back(std::make_unique<RColor>(&raster_));
    filingClip_ = clipColours_.back().get();
    filingClip_->setKind(RColor::kClip);
    clipShapeFiled_ = false;
    return saved;
}

RColor* RenderPaint::captureRectClip(const SRECT& deviceRect)
{
    SRECT r = deviceRect;
    if (clip) {
        const SRECT* outer = captureClipRect(clip);
        if (!outer)
            return nullptr;
        r = SRECT{std::max(r.xmin, outer->xmin), std::min(r.xmax, outer->xmax), std::max(r.ymin, outer->ymin),
                  std::min(r.ymax, outer->ymax)};
        if (r.xmin > r.xmax)
            r.xmax = r.xmin;
        if (r.ymin > r.ymax)
            r.ymax = r.ymin;
    }
    clipColours_.push_back(std::make_unique<RColor>(&raster_));
    RColor* c = clipColours_.back().get();
    c->setKind(RColor::kClip);
    rectClips_.emplace_back(c, r);
    return c;
}

const SRECT* RenderPaint::captureClipRect(const RColor* c) const
{
    for (const auto& [colour, rect] : rectClips_)
        if (colour == c)
            return &rect;
    return nullptr;
}

void RenderPaint::file(REdge* edges, RColor* colours)
{
    if (capture && capture != sinkCapture) {
        drawings_.push_back(ShapeDrawing{edges, colours});
        if (edges)
            capture->push_back(edges);
        return;
    }
    // The stage sink takes the drawings as the rasteriser would: mask edges
    // wind their clip colour, and every colour knows its clip chain and its
    // blend layers (the rasteriser is told of them, and never paints).
    if (capture) {
        // A mask's drawings lie in the clip it was filed under, as content.
        const SRECT* rect = clip ? captureClipRect(clip) : nullptr;
        captureClipNext_ = rect ? *rect : SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    }
    if (filingClip_ && edges) {
        // A mask is the union of its drawings: every edge winds the one
        // clip colour by its direction, so overlapping shapes of a mask add
        // up instead of cancelling. An edge between two fills would wind the
        // clip once for each side, in opposite senses: it is set aside.
        REdge* kept = nullptr;
        REdge** keptTail = &kept;
        REdge* inner = nullptr;
        for (REdge* e = edges; e;) {
            REdge* next = e->next;
            if (e->colour2) {
                e->next = inner;
                inner = e;
            } else {
                e->colour1 = filingClip_;
                e->fillRule = 2;
                *keptTail = e;
                keptTail = &e->next;
            }
            e = next;
        }
        *keptTail = nullptr;
        if (inner)
            drawings_.push_back(ShapeDrawing{inner, nullptr});
        edges = kept;
    }
    drawings_.push_back(ShapeDrawing{edges, colours});
    const bool strokeLines = capture && !filingClip_ && !captureStrokes.empty() &&
                             captureStrokes.back().drawing == capture->size();
    if (!edges && !strokeLines)
        return;
    if (filingClip_) {
        RColor* parentClip = clip ? clip : RColor::clipEnd();
        if (!clipShapeFiled_) {
            filingClip_->shapeNext = nullptr;
            raster_.addShape(edges, filingClip_, parentClip);
            clipShapeFiled_ = true;
        } else {
            raster_.addShape(edges, nullptr, parentClip);
        }
        if (capture)
            fileCaptured(edges);
        return;
    }
    if (capture) {
        raster_.addShape(edges, colours, clip, layers.depth ? &layers : nullptr);
        fileCaptured(edges);
        return;
    }
    for (RColor* c = colours; c; c = c->shapeNext)
        if (!c->isBuilt())
            c->buildCache();
    raster_.addShape(edges, colours, clip, layers.depth ? &layers : nullptr);
}

void RenderPaint::fileCaptured(REdge* edges)
{
    capture->push_back(edges);
    captureClips.push_back(captureClipNext_);
}

void RenderPaint::filePicture(const SurfacePixels& pixels, const MATRIX& pixelToDevice, bool smooth,
                              const ColorTransform& transform, const double* polygonX, const double* polygonY,
                              int polygonCount, const RPixelsIdentity& identity, bool halfSize)
{
    double m[6];
    toDoubles(pixelToDevice, m);
    filePicture(pixels, m, smooth, transform, polygonX, polygonY, polygonCount, identity, halfSize);
}

void RenderPaint::filePicture(const SurfacePixels& pixels, const double m[6], bool smooth,
                              const ColorTransform& transform, const double* polygonX, const double* polygonY,
                              int polygonCount, const RPixelsIdentity& identity, bool halfSize)
{
    double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det))
        return;
    pictures_.push_back(std::make_unique<Picture>(pixels, identity, halfSize));
    fileBitmap(&pictures_.back()->bitmap, pixels.width, pixels.height, m, smooth, transform, polygonX, polygonY,
               polygonCount);
}

void RenderPaint::fileFilteredPicture(const SurfacePixels& pixels, const MATRIX& pixelToDevice,
                                      const ColorTransform& transform, SurfaceFilterList& filters,
                                      const SurfaceFilterScale& scale, const void* owner, uint64_t version)
{
    double m[6];
    toDoubles(pixelToDevice, m);
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det) || pixels.empty())
        return;
    filtered_.push_back(std::make_unique<RenderFilteredPicture>(pixels, filters, scale));
    filtered_.back()->owner = owner;
    filtered_.back()->version = version;
    fileBitmap(filtered_.back().get(), pixels.width, pixels.height, m, false, transform, nullptr, nullptr, 0);
}

size_t RenderPaint::fileSurfaceBegin()
{
    fileCaptured(nullptr);
    surfacePictures_.push_back(std::make_unique<RenderSurfacePicture>());
    surfacePictures_.back()->begin = capture->size() - 1;
    captureSurfaces.push_back(surfacePictures_.back().get());
    return captureSurfaces.size() - 1;
}

void RenderPaint::fileSurfacePicture(size_t surface, const void* owner, uint64_t version, const SRECT& pixels,
                                     bool kept, const double pixelToDevice[6], bool smooth,
                                     const ColorTransform& transform, const SurfaceFilterList* filters,
                                     const SurfaceFilterScale& scale)
{
    RenderSurfacePicture& p = *captureSurfaces[surface];
    p.filters = filters;
    p.filterScale = scale;
    p.owner = owner;
    p.version = version;
    p.x = pixels.xmin;
    p.y = pixels.ymin;
    p.width = pixels.xmax - pixels.xmin;
    p.height = pixels.ymax - pixels.ymin;
    p.kept = kept;
    fileBitmap(&p, p.width, p.height, pixelToDevice, smooth, transform, nullptr, nullptr, 0);
}

void RenderPaint::fileVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes,
                                   const MATRIX& pixelToDevice, bool smooth, const ColorTransform& transform)
{
    double m[6];
    toDoubles(pixelToDevice, m);
    fileVideoPicture(pixels, planes, m, smooth, transform);
}

void RenderPaint::fileVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes, const double m[6],
                                   bool smooth, const ColorTransform& transform, const double* polygonX,
                                   const double* polygonY, int polygonCount)
{
    if (!planes.valid()) {
        filePicture(pixels, m, smooth, transform, polygonX, polygonY, polygonCount);
        return;
    }
    const double det = m[0] * m[3] - m[1] * m[2];
    if (!(std::fabs(det) > 1e-12) || !std::isfinite(det) || pixels.width <= 0 || pixels.height <= 0 ||
        (!pixels.pixels && !planes.makePixels))
        return;
    videos_.push_back(std::make_unique<RenderVideoPicture>(pixels, planes));
    fileBitmap(videos_.back().get(), pixels.width, pixels.height, m, smooth, transform, polygonX, polygonY,
               polygonCount);
}

const SamplerBitmap* RenderVideoPicture::lockPixels()
{
    // Pixels handed over later are made once, whichever band asks first.
    std::call_once(made_, [&] {
        if (!bitmap_.pixels && planes.makePixels)
            bitmap_.pixels = reinterpret_cast<const uint8_t*>(planes.makePixels(planes.pixelSource));
    });
    return bitmap_.pixels ? &bitmap_ : nullptr;
}

RenderVideoPicture::RenderVideoPicture(const SurfacePixels& p, const RenderVideoPlanes& planes) : planes(planes)
{
    bitmap_.format = SamplerBitmap::kArgb;
    bitmap_.width = p.width;
    bitmap_.height = p.height;
    bitmap_.rowBytes = p.rowBytes;
    bitmap_.pixels = reinterpret_cast<const uint8_t*>(p.pixels);
}

RenderFilteredPicture::RenderFilteredPicture(const SurfacePixels& p, SurfaceFilterList& filters,
                                             const SurfaceFilterScale& scale)
    : filters(filters), scale(scale)
{
    source.format = SamplerBitmap::kArgb;
    source.width = p.width;
    source.height = p.height;
    source.rowBytes = p.rowBytes;
    source.pixels = reinterpret_cast<const uint8_t*>(p.pixels);
}

const SamplerBitmap* RenderFilteredPicture::lockPixels()
{
    if (!tried_) {
        tried_ = true;
        filtered_.assign(size_t(source.width) * size_t(source.height), 0u);
        const SurfacePixels from{const_cast<uint32_t*>(reinterpret_cast<const uint32_t*>(source.pixels)), source.width,
                                 source.height, source.rowBytes};
        const SurfacePixels to{filtered_.data(), source.width, source.height, source.width * 4};
        result_ = source;
        if (filters.apply(from, to, scale)) {
            result_.pixels = reinterpret_cast<const uint8_t*>(filtered_.data());
            result_.rowBytes = source.width * 4;
        }
    }
    return &result_;
}

bool RenderPaint::pictureKey(RFillBitmap* bitmap, int32_t width, int32_t height, int16_t fillType)
{
    // What the picture shows: a bitmap's pixels by their identity, a cached
    // or filtered surface's by its owner and version; pixels made again
    // every frame (text) by nothing more than their size. The sink draws a
    // kept quad with the frame's own bitmap, so the key need only say what
    // shapes it.
    uint8_t kind = 0;
    uint64_t shows[2] = {0, 0};
    if (auto* s = dynamic_cast<RenderSurfacePicture*>(bitmap)) {
        kind = 1;
        shows[0] = uint64_t(reinterpret_cast<uintptr_t>(s->owner));
        shows[1] = s->version;
    } else if (auto* f = dynamic_cast<RenderFilteredPicture*>(bitmap)) {
        kind = 2;
        shows[0] = uint64_t(reinterpret_cast<uintptr_t>(f->owner));
        shows[1] = f->version;
    } else if (dynamic_cast<RenderVideoPicture*>(bitmap)) {
        kind = 3;
    } else if (dynamic_cast<RenderGlyphUse*>(bitmap)) {
        return false;
    } else {
        const RPixelsIdentity id = bitmap->pixelsIdentity();
        shows[0] = id.key;
        shows[1] = id.version;
    }
    pictureKey_.clear();
    const uint8_t tag[4] = {'P', 'I', 'C', 'T'};
    pictureKey_.insert(pictureKey_.end(), tag, tag + 4);
    appendBytes(pictureKey_, kind);
    appendBytes(pictureKey_, fillType);
    appendBytes(pictureKey_, width);
    appendBytes(pictureKey_, height);
    appendBytes(pictureKey_, shows);
    return true;
}

void RenderPaint::fileBitmap(RFillBitmap* bitmap, int32_t width, int32_t height, const double m[6], bool smooth,
                             const ColorTransform& transform, const double* polygonX, const double* polygonY,
                             int polygonCount)
{
    const int16_t fillType = static_cast<int16_t>(0x41 | (smooth ? 0 : 2));
    // Device pixels (not units) to bitmap pixels, 16.16.
    double s = aaFactor_;
    double a = m[0] / s, b = m[1] / s, cc = m[2] / s, d = m[3] / s, tx = m[4] / s, ty = m[5] / s;
    double id = 1.0 / (a * d - b * cc);
    double ia = d * id, ib = -b * id, ic = -cc * id, idd = a * id;
    double itx = -(ia * tx + ic * ty), ity = -(ib * tx + idd * ty);
    auto fx = [](double v) { return static_cast<int32_t>(std::clamp(std::lround(v * 65536.0), -0x7fffffffL, 0x7fffffffL)); };
    const MATRIX deviceToBitmap{fx(ia), fx(ib), fx(ic), fx(idd), fx(itx), fx(ity), 2};
    // A stage sink that kept the picture's rectangle (or the polygon it is
    // clipped to) draws it itself.
    RenderCaptureSink* sink = keepingSink(this);
    KeptShapeQuery query;
    if (sink && pictureKey(bitmap, width, height, fillType)) {
        if (polygonCount >= 3) {
            // The polygon in the picture's pixels (to 1/256 of one), so that
            // it is the same key wherever the picture moves with it.
            const double det = m[0] * m[3] - m[1] * m[2];
            appendBytes(pictureKey_, int32_t(polygonCount));
            for (int i = 0; i < polygonCount; ++i) {
                const double x = polygonX[i] * s - m[4], y = polygonY[i] * s - m[5];
                const double at[2] = {(m[3] * x - m[2] * y) / det, (m[0] * y - m[1] * x) / det};
                for (double v : at)
                    appendBytes(pictureKey_,
                                std::isfinite(v) ? int64_t(std::clamp(std::round(v * 256.0), -9.0e15, 9.0e15)) : 0);
            }
        }
        pictureBitmap_.assign(1, {uint16_t(0), bitmap});
        query.data = pictureKey_.data();
        query.length = int32_t(pictureKey_.size());
        query.aaFactor = aaFactor_;
        query.pixelToDevice = m;
        query.deviceToBitmap = &deviceToBitmap;
        query.colorTransform = &transform;
        query.clip = clip ? captureClipRect(clip) : nullptr;
        query.bitmaps = &pictureBitmap_;
        query.picture = true;
        // A surface drawn this frame ends at its picture's drawing: that is
        // filed, and may be kept.
        auto* surface = dynamic_cast<RenderSurfacePicture*>(bitmap);
        if ((!surface || surface->kept) && sink->keptShape(query, capture->size()))
            return;
    } else {
        sink = nullptr;
    }
    RColor* c = new RColor(&raster_);
    c->setKind(RColor::kBitmap);
    RBitmapFill* f = c->bitmapFill();
    f->bitmap = bitmap;
    f->fillType = fillType;
    f->colorTransform = transform;
    f->deviceToBitmap = deviceToBitmap;
    c->blendMode = 1;
    REdge* edges = nullptr;
    if (polygonCount >= 3) {
        auto unit = [s](double v) {
            return static_cast<int32_t>(std::clamp(std::lround(v * s), -0x3fffffffL, 0x3fffffffL));
        };
        for (int i = 0; i < polygonCount; ++i) {
            int j = i + 1 == polygonCount ? 0 : i + 1;
            addCurveEdge(SPOINT{unit(polygonX[i]), unit(polygonY[i])}, SPOINT{unit(polygonX[j]), unit(polygonY[j])}, c, 1,
                         false, &edges, nullptr, &allocator_);
        }
    } else {
        SPOINT p[4] = {mapPoint(m, 0, 0), mapPoint(m, width, 0), mapPoint(m, width, height), mapPoint(m, 0, height)};
        for (int i = 0; i < 4; ++i)
            addCurveEdge(p[i], p[(i + 1) & 3], c, 1, false, &edges, nullptr, &allocator_);
    }
    const size_t before = sink ? capture->size() : 0;
    file(edges, c);
    if (sink && capture->size() == before + 1)
        sink->filedShape(query, before);
}

RenderGlyphUse::RenderGlyphUse(RenderGlyphBitmap& g, int32_t x, int32_t y, uint32_t argb, bool transformed)
    : glyph(g), x(x), y(y), argb(argb), transformed(transformed), left(x), top(y)
{
    glyph.retain();
}

RenderGlyphUse::RenderGlyphUse(RenderGlyphBitmap& g, double left, double top, double kx, double ky, uint32_t argb,
                               int filter)
    : glyph(g), x(int32_t(std::floor(left))), y(int32_t(std::floor(top))), argb(argb), transformed(false),
      stretched(true), left(left), top(top), kx(kx), ky(ky), filter(filter)
{
    glyph.retain();
}

RenderGlyphUse::~RenderGlyphUse()
{
    glyph.release();
}

const SamplerBitmap* RenderGlyphUse::lockPixels()
{
    if (pixels_.empty() && glyph.width > 0 && glyph.height > 0) {
        // A stretched glyph is sampled bilinearly as far as the transparent
        // pixel around it.
        const int32_t pad = stretched ? 1 : 0, w = glyph.width + 2 * pad, h = glyph.height + 2 * pad;
        pixels_.assign(size_t(w) * size_t(h), 0);
        for (int32_t y = 0; y < glyph.height; ++y)
            for (int32_t x = 0; x < glyph.width; ++x) {
                const uint8_t c = glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x)];
                if (c)
                    pixels_[size_t(y + pad) * size_t(w) + size_t(x + pad)] =
                        premultiplyARGB(argb | 0xff000000u, ((argb >> 24) * c + 127) / 255);
            }
        bitmap_.format = SamplerBitmap::kArgb;
        bitmap_.width = w;
        bitmap_.height = h;
        bitmap_.rowBytes = w * 4;
        bitmap_.pixels = reinterpret_cast<const uint8_t*>(pixels_.data());
    }
    return pixels_.empty() ? nullptr : &bitmap_;
}

void RenderPaint::fileGlyph(RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb,
                            const ColorTransform* transform)
{
    if (glyph.width <= 0 || glyph.height <= 0)
        return;
    const bool transformed = transform && transform->flags;
    glyphs_.push_back(std::make_unique<RenderGlyphUse>(glyph, x, y, argb, transformed));
    RColor* c = new RColor(&raster_);
    c->setKind(RColor::kBitmap);
    RBitmapFill* f = c->bitmapFill();
    f->bitmap = glyphs_.back().get();
    f->fillType = static_cast<int16_t>(0x41 | 2); // clipped, not smoothed
    if (transformed)
        f->colorTransform = *transform;
    else
        ColorTransform::setIdentity(f->colorTransform);
    f->deviceToBitmap = MATRIX{65536, 0, 0, 65536, -x * 65536, -y * 65536, 2};
    c->blendMode = 1;
    const int32_t s = aaFactor_;
    const SPOINT p[4] = {{x * s, y * s}, {(x + glyph.width) * s, y * s}, {(x + glyph.width) * s, (y + glyph.height) * s},
                         {x * s, (y + glyph.height) * s}};
    REdge* edges = nullptr;
    for (int i = 0; i < 4; ++i)
        addCurveEdge(p[i], p[(i + 1) & 3], c, 1, false, &edges, nullptr, &allocator_);
    file(edges, c);
}

void RenderPaint::fileGlyphRun(std::unique_ptr<RColor> colour, const SRECT& box)
{
    const int32_t x0 = std::max(box.xmin, 0), x1 = std::min(box.xmax, target_.width);
    const int32_t y0 = std::max(box.ymin, 0), y1 = std::min(box.ymax, target_.height);
    if (!colour || SRECT::isEmpty(box) || x1 <= x0 || y1 <= y0)
        return;
    RColor* c = colour.release();
    const int32_t s = aaFactor_;
    const SPOINT p[4] = {{x0 * s, y0 * s}, {x1 * s, y0 * s}, {x1 * s, y1 * s}, {x0 * s, y1 * s}};
    REdge* edges = nullptr;
    for (int i = 0; i < 4; ++i)
        addCurveEdge(p[i], p[(i + 1) & 3], c, 1, false, &edges, nullptr, &allocator_);
    file(edges, c);
}

int stretchedGlyphFilter(const RRasterizer& raster, double kx, double ky)
{
    // Older movies sample pictures from their pixels' corners.
    if (raster.swfVersion < 8 || !(kx > 0) || !(ky > 0) || kx > 4096 || ky > 4096)
        return -1;
    // As the bitmap fill samples a stretched picture: smoothed at quality
    // bit 0, over each pixel's footprint with bit 2 where it is shrunk on
    // an axis.
    const uint32_t q = raster.qualityFlags;
    return !(q & 1) ? 0 : (q & 4) && (kx < 1 || ky < 1) ? 2 : 1;
}

bool RenderPaint::fileStretchedGlyph(RenderGlyphBitmap& glyph, double left, double top, double kx, double ky,
                                     uint32_t argb)
{
    const int filter = stretchedGlyphFilter(raster_, kx, ky);
    if (filter < 0 || !std::isfinite(left) || !std::isfinite(top) || std::fabs(left) > 1e7 || std::fabs(top) > 1e7)
        return false;
    if (glyph.width <= 0 || glyph.height <= 0)
        return true;
    glyphs_.push_back(std::make_unique<RenderGlyphUse>(glyph, left, top, kx, ky, argb, filter));
    RColor* c = new RColor(&raster_);
    c->setKind(RColor::kBitmap);
    RBitmapFill* f = c->bitmapFill();
    f->bitmap = glyphs_.back().get();
    f->fillType = 0x41; // clipped, smoothed
    ColorTransform::setIdentity(f->colorTransform);
    // Device pixels to the pixels of the glyph with its transparent border.
    const double ox = left - kx, oy = top - ky;
    auto fx = [](double v) { return static_cast<int32_t>(std::clamp(std::lround(v * 65536.0), -0x7fffffffL, 0x7fffffffL)); };
    f->deviceToBitmap = MATRIX{fx(1 / kx), 0, 0, fx(1 / ky), fx(-ox / kx), fx(-oy / ky), 2};
    c->blendMode = 1;
    // Every pixel whose centre sees the glyph: within half a pixel of its
    // box (the footprint) or half a texel (bilinear).
    const double s = aaFactor_;
    auto unit = [s](double v) { return static_cast<int32_t>(std::clamp(std::lround(v * s), -0x3fffffffL, 0x3fffffffL)); };
    const double ex = 0.5 + std::max(0.5, kx * 0.5), ey = 0.5 + std::max(0.5, ky * 0.5);
    const double x0 = left - ex, y0 = top - ey;
    const double x1 = left + kx * glyph.width + ex, y1 = top + ky * glyph.height + ey;
    const SPOINT p[4] = {{unit(x0), unit(y0)}, {unit(x1), unit(y0)}, {unit(x1), unit(y1)}, {unit(x0), unit(y1)}};
    REdge* edges = nullptr;
    for (int i = 0; i < 4; ++i)
        addCurveEdge(p[i], p[(i + 1) & 3], c, 1, false, &edges, nullptr, &allocator_);
    file(edges, c);
    return true;
}

void RenderPaint::finish(RBandExecutor* executor, int processors)
{
    raster_.setBandExecutor(executor);
    raster_.setProcessorCount(processors);
    raster_.paintToSurface();
}

namespace {

// One row of an opaque picture into the target: an opaque surface holds no
// alpha, so every word is made opaque on the way. Four words a step where
// the machine has 128-bit lanes (the same words as the plain loop).
void copyOpaqueRow(uint32_t* to, const uint32_t* from, int64_t n)
{
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int32_t(0xff000000u));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)), opaque));
#endif
    for (; i < n; ++i)
        to[i] = from[i] | 0xff000000u;
}

} // namespace

bool RenderPaint::copyOpaquePicture(const SurfacePixels& pixels, int32_t x, int32_t y)
{
    if (capture || captureSink || filingClip_ || clip || layers.depth || target_.empty() || pixels.empty())
        return false;
    // Where alpha and erase layers act on the target's alpha (a cached
    // surface without a background), an edge pixel they leave translucent
    // is composed over the target's pixels: over the copied picture that
    // would bring back what they took away. Such a target starts clear, so
    // the picture is filed there instead.
    if (raster_.layerTarget)
        return false;
    const SRECT& c = raster_.clip;
    const int64_t x0 = std::max<int64_t>(x, c.xmin), x1 = std::min<int64_t>(int64_t(x) + pixels.width, c.xmax);
    const int64_t y0 = std::max<int64_t>(y, c.ymin), y1 = std::min<int64_t>(int64_t(y) + pixels.height, c.ymax);
    if (x0 >= x1 || y0 >= y1)
        return true;
    // Everything filed so far under the whole clip is hidden by the copy.
    if (x0 == c.xmin && x1 == c.xmax && y0 == c.ymin && y1 == c.ymax)
        raster_.reset();
    for (int64_t row = y0; row < y1; ++row) {
        const uint32_t* from = pixels.row(int32_t(row - y)) + (x0 - x);
        uint32_t* to = target_.row(int32_t(row)) + x0;
        copyOpaqueRow(to, from, x1 - x0);
    }
    // The copied pixels stand in the paint as an opaque fill of their own:
    // what was filed before lies under them, and what comes later composes
    // over them with the rest of the paint, each sample against what lies
    // below it there, as over the bitmap filed as a fill. (Painting what was
    // filed first and composing the later edges over the painted pixels
    // would round those edges otherwise, so that a pixel would depend on
    // whether the paint that draws it holds a copy.)
    RColor* shown = new RColor(&raster_);
    shown->setKind(RColor::kTarget);
    const int32_t s = aaFactor_;
    const int32_t px0 = int32_t(x0) * s, px1 = int32_t(x1) * s, py0 = int32_t(y0) * s, py1 = int32_t(y1) * s;
    const SPOINT p[4] = {{px0, py0}, {px1, py0}, {px1, py1}, {px0, py1}};
    REdge* edges = nullptr;
    for (int i = 0; i < 4; ++i)
        addCurveEdge(p[i], p[(i + 1) & 3], shown, 1, false, &edges, nullptr, &allocator_);
    file(edges, shown);
    return true;
}

// ---- projected planes ------------------------------------------------------------

void RenderPlaneCache::beginUpdate()
{
    if (++generation_ == 0)
        generation_ = 1;
    drawn_ = 0;
}

void RenderPlaneCache::endUpdate()
{
    // Entries of this update stay (their buffers serve the next one); older
    // ones go.
    std::erase_if(entries_, [this](const Entry& e) { return e.generation != generation_; });
}

const std::vector<uint32_t>* RenderPlaneCache::find(uint64_t key) const
{
    for (const Entry& e : entries_)
        if (e.key == key && e.generation == generation_)
            return &e.pixels;
    return nullptr;
}

std::vector<uint32_t>& RenderPlaneCache::store(uint64_t key, size_t count)
{
    // A buffer an earlier update left, else a new one.
    Entry* best = nullptr;
    for (Entry& e : entries_)
        if (e.generation != generation_) {
            best = &e;
            break;
        }
    if (!best) {
        entries_.emplace_back();
        best = &entries_.back();
    }
    best->key = key;
    best->generation = generation_;
    ++drawn_;
    best->pixels.resize(count);
    return best->pixels;
}

namespace {

// Projected corners are cut to this many device pixels around the target.
constexpr double kDeviceGuard = 16382;

// o's plane (local pixels) to device pixels of a target whose stage
// transform (twips to units of aa) is stageToDevice.
void planeToDevice(const SObject& o, const MATRIX& stageToDevice, int32_t aa, double dh[9])
{
    double h[9];
    planeHomography(o, h);
    const double k = 20.0 / aa;
    const double d[9] = {MATRIX::getA(stageToDevice) * k, MATRIX::getC(stageToDevice) * k, stageToDevice.tx / double(aa),
                         MATRIX::getB(stageToDevice) * k, MATRIX::getD(stageToDevice) * k, stageToDevice.ty / double(aa),
                         0, 0, 1};
    multiply3x3(d, h, dh);
}

// A child drawn in a plane of its own inside a projected parent: it or
// something below it is 3D (clip layers and masks stay in the parent's).
bool ownPlane(const SObject& c)
{
    return !c.has(SObject::kRemoved) && c.aux().clipDepth == 0 && !(c.has(SObject::kIsMask) && c.aux().maskPartner) &&
           has3DInTree(c);
}

// A projected object keeps its 3D children in their own planes unless it
// composes them first: filters, a blend mode, a scrollRect or an opaque
// background flatten them into its plane.
bool keepsPlanes(const SObject& o)
{
    const RasterTarget* s = o.aux().cacheSurface;
    if (s && (s->hasScrollRect || (s->mode & 0x04) || ((s->mode & 0x10) && s->filters && !s->filters->isEmpty())))
        return false;
    if (o.aux().blendMode >= 2)
        return false;
    for (const SObject* c = o.firstChild; c; c = c->nextSibling)
        if (ownPlane(*c))
            return true;
    return false;
}

// The pieces of a projected object in drawing order: runs of its content
// and flat children in its plane (run(from, to, own): children from up to
// to, its own content first when own), and children in planes of their own
// (child(c)).
template <typename Run, typename Child>
void planeRuns(const SObject& o, Run run, Child child)
{
    if (!keepsPlanes(o)) {
        run(o.firstChild, nullptr, true);
        return;
    }
    const SObject* from = o.firstChild;
    bool own = true;
    for (SObject* c = o.firstChild; c; c = c->nextSibling) {
        if (!ownPlane(*c))
            continue;
        if (own || from != c)
            run(from, c, own);
        own = false;
        child(*c);
        from = c->nextSibling;
    }
    if (from)
        run(from, nullptr, false);
}

// A projected object with filters runs them over its whole plane (it then
// keeps no 3D child in a plane of its own: its only run is all of it).
bool planeFiltered(const SObject& o)
{
    const RasterTarget* s = o.aux().cacheSurface;
    return s && (s->mode & 0x10) && s->filters && !s->filters->isEmpty();
}

// The bounds (o's twips) of one run; a filtered plane's take in the reach of
// its filters (in the plane's pixels) with a pixel to spare each side for
// the rounding of the reach at the plane's resolution.
void planeRunBounds(const SObject& o, const SObject* from, const SObject* to, bool own, SRECT& out)
{
    if (own && from == o.firstChild && !to) {
        renderLocalTreeBounds(o, out);
        if (planeFiltered(o) && !SRECT::isEmpty(out)) {
            SurfaceFilterOutset r = renderFilterOutset(o, SurfaceFilterScale{});
            out = SRECT{out.xmin - (r.left + 2) * 20, out.xmax + (r.right + 2) * 20, out.ymin - (r.top + 2) * 20,
                        out.ymax + (r.bottom + 2) * 20};
        }
        return;
    }
    SRECT::setEmpty(out);
    if (own)
        ownContentBounds(o, out);
    addChildBounds(from, to, out);
}

// The windows of children a piece of a plane draws below its object: at
// each level, an object's children from up to to, after its own content
// when own.
struct PlaneRunPath {
    static constexpr int kMax = 16;
    struct Level {
        const SObject* owner;
        const SObject* from;
        const SObject* to;
        bool own;
    };
    Level level[kMax];
    int count = 0;
};

// How one run of a plane is drawn: its surface's size and resolution and
// the device polygon its picture fills.
struct PlaneLayout {
    static constexpr int32_t kBorder = 2; // transparent surface pixels around the content
    double dh[9];
    double lx0, ly0, q;
    int64_t bw, bh;
    ProjectedPlanePolygon area;
    double minX, minY, maxX, maxY;
};

bool planeLayout(const SObject& o, const SRECT& local, const MATRIX& stageToDevice, int32_t aa, PlaneLayout& l)
{
    if (SRECT::isEmpty(local) || local.xmin >= local.xmax || local.ymin >= local.ymax)
        return false;
    l.lx0 = local.xmin / 20.0;
    l.ly0 = local.ymin / 20.0;
    const double lw = (local.xmax - local.xmin) / 20.0, lh = (local.ymax - local.ymin) / 20.0;
    planeToDevice(o, stageToDevice, aa, l.dh);
    const double nearW = nearPlaneW(o);
    // Surface resolution: the longest projected edge of the part in front of
    // the camera over its length in the plane.
    ProjectedPlanePolygon shown;
    if (!projectPlaneRect(l.dh, l.lx0, l.ly0, l.lx0 + lw, l.ly0 + lh, nearW, kDeviceGuard, shown))
        return false;
    double q = 0;
    for (int i = 0; i < shown.localCount; ++i) {
        int j = i + 1 == shown.localCount ? 0 : i + 1;
        double len = std::hypot(shown.lx[j] - shown.lx[i], shown.ly[j] - shown.ly[i]);
        if (len > 1e-9)
            q = std::max(q, std::hypot(shown.px[j] - shown.px[i], shown.py[j] - shown.py[i]) / len);
    }
    q = std::clamp(q, 0.25, 4.0);
    constexpr int32_t border = PlaneLayout::kBorder;
    int64_t bw = int64_t(std::ceil(lw * q)) + 2 * border, bh = int64_t(std::ceil(lh * q)) + 2 * border;
    while ((bw > kMaxSurfaceSide || bh > kMaxSurfaceSide || bw * bh > kMaxSurfacePixels) && q > 1e-3) {
        q /= 2;
        bw = int64_t(std::ceil(lw * q)) + 2 * border;
        bh = int64_t(std::ceil(lh * q)) + 2 * border;
    }
    if (bw > kMaxSurfaceSide || bh > kMaxSurfaceSide || bw * bh > kMaxSurfacePixels)
        return false;
    l.q = q;
    l.bw = bw;
    l.bh = bh;
    // The polygon filed takes in the transparent border, so that its own
    // edges add nothing to the sampler's smoothing of the content's.
    const double margin = border / q;
    if (!projectPlaneRect(l.dh, l.lx0 - margin, l.ly0 - margin, l.lx0 + lw + margin, l.ly0 + lh + margin, nearW,
                          kDeviceGuard, l.area))
        return false;
    return polygonBounds(l.area, l.minX, l.minY, l.maxX, l.maxY);
}

void addProjectedBounds(const SObject& o, const MATRIX& stageToDevice, int32_t aa, SRECT& out)
{
    planeRuns(
        o,
        [&](const SObject* from, const SObject* to, bool own) {
            SRECT local;
            planeRunBounds(o, from, to, own, local);
            PlaneLayout l;
            if (!planeLayout(o, local, stageToDevice, aa, l))
                return;
            // Whole pixels, as the picture is placed.
            auto units = [aa](double v, bool up) {
                double p = up ? std::ceil(v) : std::floor(v);
                return static_cast<int32_t>(std::clamp(p, -1e6, 1e6)) * aa;
            };
            SRECT r{units(l.minX, false), units(l.maxX, true), units(l.minY, false), units(l.maxY, true)};
            rectUnion(out, out, r);
        },
        [&](const SObject& c) {
            if (c.has(SObject::kVisible))
                addProjectedBounds(c, stageToDevice, aa, out);
        });
}

} // namespace

// ---- projected masks --------------------------------------------------------------

// Straight edges of a mask's outline taken through a plane homography (local
// pixels to device pixels), in device units.
struct ProjectedMaskEdges {
    const double* h;
    double nearW;
    int32_t aa;
    REdgeAllocator& allocator;
    REdge* edges = nullptr;

    double w(double x, double y) const { return h[6] * x + h[7] * y + h[8]; }

    // A quadratic curve, flattened finely enough for its projected size.
    void curve(double ax, double ay, double cx, double cy, double bx, double by)
    {
        int n = 16;
        double pa[2], pc[2], pb[2];
        if (project(ax, ay, pa) && project(cx, cy, pc) && project(bx, by, pb)) {
            // The curve strays from its chord by half the control point's
            // distance from the chord's middle; n pieces leave a quarter of
            // that over n squared.
            double d = std::hypot(pc[0] - (pa[0] + pb[0]) / 2, pc[1] - (pa[1] + pb[1]) / 2);
            n = static_cast<int>(std::clamp(std::ceil(std::sqrt(d * 2.5)), 1.0, 64.0));
        }
        double px = ax, py = ay;
        for (int i = 1; i <= n; ++i) {
            const double t = double(i) / n, u = 1 - t;
            const double x = u * u * ax + 2 * u * t * cx + t * t * bx, y = u * u * ay + 2 * u * t * cy + t * t * by;
            segment(px, py, x, y);
            px = x, py = y;
        }
    }

    // A segment of the plane, cut at the near plane: the part behind it is
    // laid onto the cut line (which projects to finite points).
    void segment(double ax, double ay, double bx, double by)
    {
        const double wa = w(ax, ay), wb = w(bx, by);
        const bool fa = wa >= nearW, fb = wb >= nearW;
        if (fa && fb) {
            shown(ax, ay, bx, by);
            return;
        }
        const double gx = h[6], gy = h[7], g2 = gx * gx + gy * gy;
        if (!(g2 > 0))
            return; // the whole plane lies behind
        auto onCut = [&](double& x, double& y) {
            const double k = (w(x, y) - nearW) / g2;
            x -= k * gx;
            y -= k * gy;
        };
        if (!fa && !fb) {
            onCut(ax, ay);
            onCut(bx, by);
            shown(ax, ay, bx, by);
            return;
        }
        const double t = (nearW - wa) / (wb - wa);
        const double ix = ax + (bx - ax) * t, iy = ay + (by - ay) * t;
        if (fa) {
            shown(ax, ay, ix, iy);
            onCut(bx, by);
            shown(ix, iy, bx, by);
        } else {
            onCut(ax, ay);
            shown(ax, ay, ix, iy);
            shown(ix, iy, bx, by);
        }
    }

    bool project(double x, double y, double out[2]) const
    {
        const double ww = w(x, y);
        if (!(ww >= nearW * 0.5))
            return false;
        out[0] = (h[0] * x + h[1] * y + h[2]) / ww;
        out[1] = (h[3] * x + h[4] * y + h[5]) / ww;
        return std::isfinite(out[0]) && std::isfinite(out[1]);
    }

    // A segment in front of the near plane, projected; where it leaves the
    // guard band it runs along the band's edge.
    void shown(double ax, double ay, double bx, double by)
    {
        double a[2], b[2];
        if (!project(ax, ay, a) || !project(bx, by, b))
            return;
        // Split where the segment crosses a side of the band, then clamp.
        double ts[6] = {0, 1};
        int n = 2;
        for (int k = 0; k < 2; ++k)
            for (double side : {-kDeviceGuard, kDeviceGuard}) {
                const double d = b[k] - a[k];
                if (d != 0) {
                    const double t = (side - a[k]) / d;
                    if (t > 0 && t < 1)
                        ts[n++] = t;
                }
            }
        for (int i = 1; i < n; ++i)
            for (int j = i; j > 0 && ts[j] < ts[j - 1]; --j)
                std::swap(ts[j], ts[j - 1]);
        auto at = [&](double t, int k) {
            return static_cast<int32_t>(std::lround(std::clamp(a[k] + (b[k] - a[k]) * t, -kDeviceGuard, kDeviceGuard) * aa));
        };
        for (int i = 0; i + 1 < n; ++i) {
            const SPOINT p{at(ts[i], 0), at(ts[i], 1)}, q{at(ts[i + 1], 0), at(ts[i + 1], 1)};
            addCurveEdge(p, q, nullptr, 2, false, &edges, nullptr, &allocator);
        }
    }
};

// ---- the visit ------------------------------------------------------------------

namespace {

// What a node's own surface is rendered with: the node's twips to the
// buffer's device units, where the masks below it find their transforms
// from, and how 3D objects inside are drawn.
struct SurfaceRender {
    SurfaceRender(SObject& o, int32_t factor, const SurfaceFilterScale& scale, GradRampHashTable* ramps)
        : node(o), aa(factor), filterScale(scale), rampCache(ramps)
    {
    }
    SObject& node;
    int32_t aa;
    SurfaceFilterScale filterScale;
    GradRampHashTable* rampCache;
    MATRIX objectToBuffer{};
    SObject* root = nullptr;
    MATRIX rootToBuffer{};
    bool flatten3D = false;
    bool hasStage = false;
    bool clipPlanes = true;
    MATRIX stageToBuffer{};
    // Told of the surface's paint as of the paint it is drawn for.
    RPaintSampler* sampler = nullptr;
    RPaintTelemetry* telemetry = nullptr;
    // Told of the surfaces nested inside, in the pixels of the surface the
    // node is drawn into, the buffer's (0, 0) at `at` there (null: nobody).
    RenderRegionObserver* regions = nullptr;
    int32_t atX = 0, atY = 0;
    // The colour transform the tree is drawn with (null: none).
    const ColorTransform* colour = nullptr;
};

// Renders the node's tree into its surface's cached pixels (p's size), runs
// its filters over them (unless unfiltered: the stage's sink runs them) and
// records key as what they show; false, with
// nothing cached, when the cache surfaces' memory bound leaves no room for
// its buffers (the node is then drawn directly).
bool renderOwnSurface(const SurfaceRender& r, const SRECT& p, uint64_t key, bool unfiltered = false);

bool surfaceCurrent(const RasterTarget& s, uint64_t key, int32_t w, int32_t h)
{
    return s.cacheValid && !s.contentChanged && s.cacheKey == key && s.cachePixels.size() == size_t(w) * size_t(h);
}

// colour: the transform the tree is drawn with into the picture (null: none,
// pictureColour).
bool cacheMatrixPictureCurrent(const SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                               const ColorTransform* colour);
uint64_t cacheMatrixKey(const SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                        const ColorTransform* colour);
// The paint of the picture tells sampler and telemetry (either null: nobody)
// as the paint it is drawn for would.
// nested (null: not wanted) receives the cached surfaces drawn into it.
bool renderCacheMatrixPicture(SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                              const ColorTransform* colour, GradRampHashTable* rampCache, RPaintSampler* sampler,
                              RPaintTelemetry* telemetry, std::vector<CacheMatrixRebuild::Nested>* nested = nullptr);
// Transparent pixels a picture in its cacheAsBitmapMatrix space has around
// its content.
constexpr int32_t kCacheMatrixBorder = 2;

// Keeps what is told of the surfaces drawn into a picture as it is
// rendered, to be told where the picture is drawn.
struct CollectedSurfaces final : RenderRegionObserver {
    explicit CollectedSurfaces(std::vector<CacheMatrixRebuild::Nested>& to) : out(to) {}
    void nodeRedrawn(const SObject&, const SRECT&, int32_t, bool) override {}
    void surfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, bool) override
    {
        out.push_back({&node, pixels, rebuilt});
    }
    void nestedSurfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, const SObject&) override
    {
        out.push_back({&node, pixels, rebuilt});
    }
    std::vector<CacheMatrixRebuild::Nested>& out;
};

// Tells the observer below of the surfaces drawn while the surface of
// `outer` is rendered, as nested in it, moved to where they lie in the
// surface below (the buffer's (0, 0) at (x, y) there).
struct NestedSurfaces final : RenderRegionObserver {
    NestedSurfaces(RenderRegionObserver* b, const SObject& o, int32_t atX, int32_t atY)
        : below(b), outer(o), x(atX), y(atY)
    {
    }
    void nodeRedrawn(const SObject&, const SRECT&, int32_t, bool) override {}
    void surfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, bool) override
    {
        nestedSurfaceDrawn(node, pixels, rebuilt, outer);
    }
    void nestedSurfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, const SObject&) override
    {
        below->nestedSurfaceDrawn(node, SRECT{pixels.xmin + x, pixels.xmax + x, pixels.ymin + y, pixels.ymax + y},
                                  rebuilt, outer);
    }
    RenderRegionObserver* below;
    const SObject& outer;
    int32_t x, y;
};

// True when the transform leaves the colours as they are, adds no alpha and
// scales it by 1.0 at most.
bool scalesAlphaOnly(const ColorTransform& ct)
{
    return ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.rAdd == 0 && ct.gAdd == 0 && ct.bAdd == 0 &&
           ct.aAdd == 0 && ct.aMul <= 256;
}

// The colour transform a surface's tree is drawn with into its picture, or
// null when the picture is drawn plain and the transform applied as it is
// composited: a transform that only scales alpha (an alpha change draws
// nothing again), and any with filters (they run first, the transform acts
// on what they give). Any other colours each shape as it is drawn; so does
// every transform of a picture with an opaque background, which stays its
// own colour, fully opaque, under the shapes drawn over it.
const ColorTransform* pictureColour(const RasterTarget& s, const ColorTransform& ct)
{
    const bool filtered = (s.mode & 0x10) && s.filters && !s.filters->isEmpty();
    if (filtered)
        return nullptr;
    return (s.mode & 0x04) || !scalesAlphaOnly(ct) ? &ct : nullptr;
}

// The transform a surface's picture is composited with.
ColorTransform compositeColour(const RasterTarget& s, const ColorTransform& ct)
{
    ColorTransform out = ct;
    if (pictureColour(s, ct))
        ColorTransform::setIdentity(out);
    return out;
}

// True when the picture of the node's surface is the same wherever a move
// by whole pixels puts it: nothing in it is projected from the stage, it
// has no scale-9 grid of its own (sliced in its parent's space) and no
// node in it is masked by one outside it.
bool pictureFollowsMoves(const SObject& o, bool projects)
{
    if (!SRECT::isEmpty(o.aux().scale9Grid) || (projects && has3DInTree(o)))
        return false;
    bool follows = true;
    walkSubtree(&o, [&](const SObject* n) {
        if (!follows || (n != &o && n->has(SObject::kRemoved)))
            return false;
        const SObject* mask = n->aux().maskPartner;
        if (n != &o && mask && !n->has(SObject::kIsMask) && !o.contains(mask))
            follows = false;
        return follows;
    });
    return follows;
}

struct Visit {
    Visit(RenderPaint& p, int32_t factor) : paint(p), aa(factor) {}
    RenderPaint& paint;
    int32_t aa;
    std::vector<uint8_t> keyBytes; // a drawing command list's, for the stage sink
    std::vector<std::pair<uint16_t, RFillBitmap*>> keyBitmaps; // the bitmaps its fills draw
    RenderPlaneCache* planes = nullptr;
    bool clipPlanes = true;
    RenderRegionObserver* regions = nullptr; // the stage's paint and the surfaces drawn in it
    // The cacheAsBitmapMatrix pictures rendered before the walk this frame
    // and not yet told drawn.
    std::vector<CacheMatrixRebuild>* rebuiltBefore = nullptr;
    // The nine-slice mapping of the node being drawn (its own grid's, or
    // its sliced parent's for a shape); its children are given it.
    const Scale9Mapping* scale9 = nullptr;

    // Device units the paint covers (empty: all); content wholly outside
    // is not built.
    SRECT cull{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};

    bool outsideCull(const SRECT& local, const MATRIX& m) const
    {
        if (SRECT::isEmpty(cull))
            return false;
        if (SRECT::isEmpty(local))
            return true;
        SRECT d;
        MATRIX::transformRect(m, local, d);
        // Strokes that do not scale, rounding; wide so that bounds held at
        // the coordinate limits do not wrap.
        const int64_t g = 2 * aa;
        return int64_t(d.xmax) + g <= cull.xmin || int64_t(d.xmin) - g >= cull.xmax ||
               int64_t(d.ymax) + g <= cull.ymin || int64_t(d.ymin) - g >= cull.ymax;
    }

    void drawOwn(SObject& node, const DrawTransformState& t)
    {
        // Fully transparent: nothing to draw.
        if (t.colorTransform.aMul == 0 && t.colorTransform.aAdd == 0 && t.colorTransform.flags != 0)
            return;
        if (!SRECT::isEmpty(cull)) {
            SRECT local;
            ownContentBounds(node, local);
            if (outsideCull(local, t.matrix))
                return;
        }
        drawContent(node, t, false);
    }

    // The node's graphics and its kind's drawing, as colours or (clipLayer)
    // as the coverage of the clip colour being filed.
    void drawContent(SObject& node, const DrawTransformState& t, bool clipLayer)
    {
        RenderNodeContext ctx;
        ctx.matrix = t.matrix;
        if (!clipLayer)
            ctx.colorTransform = t.colorTransform;
        ctx.aaFactor = aa;
        ctx.contentVersion = node.getSWFVersion();
        ctx.clipLayer = clipLayer;
        ctx.raster = &paint.raster();
        ctx.allocator = &paint.allocator();
        ctx.paint = &paint;
        ctx.scale9 = clipLayer ? nullptr : scale9;
        // A picture a legacy movie attached: drawn as a Bitmap, in place of
        // the filled rectangle that stands for its area.
        if (node.bitmapState && node.characterKind != SObject::kBitmapImage)
            if (RenderNodeDrawer* d = renderDrawer(SObject::kBitmapImage)) {
                d->draw(node, ctx);
                return;
            }
        if (GraphicsCommands* g = node.aux().graphics) {
            // A stage sink may keep the drawing of the list (by its content;
            // not one drawn through a nine-slice grid).
            RenderCaptureSink* sink = !clipLayer && !ctx.scale9 ? keepingSink(paint) : nullptr;
            KeptShapeQuery query;
            if (sink && graphicsKey(*g, keyBytes, query.strokes, keyBitmaps)) {
                query.bitmaps = &keyBitmaps;
                query.data = keyBytes.data();
                query.length = int32_t(keyBytes.size());
                query.contentVersion = ctx.contentVersion;
                query.aaFactor = aa;
                query.matrix = &t.matrix;
                query.colorTransform = &ctx.colorTransform;
                query.clip = paint.clip ? paint.captureClipRect(paint.clip) : nullptr;
            } else if (sink) {
                // Triangle lists the sink may draw as meshes of its own.
                query.contentVersion = ctx.contentVersion;
                query.aaFactor = aa;
                query.matrix = &t.matrix;
                query.colorTransform = &ctx.colorTransform;
                query.clip = paint.clip ? paint.captureClipRect(paint.clip) : nullptr;
                if (sink->drawsTriangles(*g, query, paint.capture->size()))
                    return drawKind(node, ctx);
                sink = nullptr;
            }
            if (!sink || !sink->keptShape(query, paint.capture->size()))
                fileGraphics(*g, t, ctx, sink, query);
        }
        drawKind(node, ctx);
    }

    void drawKind(SObject& node, RenderNodeContext& ctx)
    {
        if (RenderNodeDrawer* d = renderDrawer(node.characterKind))
            d->draw(node, ctx);
    }

    void fileGraphics(GraphicsCommands& g, const DrawTransformState& t, RenderNodeContext& ctx, RenderCaptureSink* sink,
                      KeptShapeQuery& query)
    {
        const bool lines = !ctx.clipLayer && handsStrokeLines(&paint, aa);
        const size_t before = sink || lines ? paint.capture->size() : 0;
        const size_t linesBefore = paint.captureStrokes.size();
        ShapeDrawing drawing;
        CommandListOptions o;
        o.raster = ctx.raster;
        o.allocator = ctx.allocator;
        o.matrix = t.matrix;
        o.colorTransform = ctx.clipLayer ? nullptr : &ctx.colorTransform;
        o.scale9 = ctx.scale9;
        o.aaFactor = aa;
        o.version = ctx.contentVersion;
        o.snapped = &query.snapped;
        if (lines)
            o.makeStroker = [&](CurveEdgeBuilder* out, int16_t flags, int16_t miter) {
                auto s = std::make_unique<HandingStroker>(out, aa, flags, miter);
                s->paint = &paint;
                s->version = ctx.contentVersion;
                s->lines = true;
                return std::unique_ptr<LineStroker>(std::move(s));
            };
        drawCommandList(g, drawing, o);
        ctx.addDrawing(drawing.edges, drawing.colours);
        if (paint.captureStrokes.size() != linesBefore && paint.capture->size() != before + 1)
            paint.captureStrokes.resize(linesBefore); // not filed: nothing draws them
        if (sink && paint.capture->size() == before + 1)
            sink->filedShape(query, before);
    }

    // Files the subtree of mask as the current clip colour's coverage; the
    // parts in a 3D object's plane as they show projected.
    void fileMask(SObject& mask, const DrawTransformState& parent)
    {
        RenderNestingScope nesting;
        if (!nesting.ok())
            return;
        DrawTransformState t = parent;
        t.prependMatrix(mask.matrix);
        if (!flatten3D && hasStage && inside3D(mask))
            fileProjectedMask(mask);
        else
            drawContent(mask, t, true);
        for (SObject* c = mask.firstChild; c; c = c->nextSibling)
            if (!c->has(SObject::kRemoved) && c->aux().clipDepth == 0)
                fileMask(*c, t);
    }

    // The node's own coverage through its plane: its drawing is built in its
    // own pixels, each edge flattened, cut at the near plane (the part
    // behind it laid along the cut, so outlines stay closed), projected and
    // laid along the guard band where it leaves it, and filed as straight
    // edges of the clip colour being filed.
    void fileProjectedMask(SObject& node)
    {
        constexpr double kUnits = 16; // drawing units per local pixel
        // The drawing is built sheared, y by kShear of x: a side that is
        // level in the plane is seldom level once projected, and the edge
        // builder drops level edges; sheared they stay and come back level.
        constexpr double kShear = 1.0 / 64;
        DrawTransformState local;
        local.setIdentity(false);
        MATRIX::setIdentity(local.matrix, true);
        MATRIX::setValues(local.matrix, kUnits / 20, kShear * kUnits / 20, 0, kUnits / 20, 0, 0);
        std::vector<REdge*> built;
        std::vector<REdge*>* outer = paint.capture;
        paint.capture = &built;
        drawContent(node, local, true);
        paint.capture = outer;
        if (built.empty())
            return;
        double h[9];
        planeToDevice(node, stageToDevice, aa, h);
        ProjectedMaskEdges out{h, nearPlaneW(node), aa, paint.allocator()};
        for (REdge* list : built)
            for (REdge* e = list; e; e = e->next) {
                // An edge between two fills winds a mask twice, in opposite
                // senses: it adds nothing.
                if (e->colour2)
                    continue;
                const bool down = e->direction >= 0;
                const double ax = (down ? e->x1 : e->x2) / kUnits, bx = (down ? e->x2 : e->x1) / kUnits;
                const double ay = (down ? e->y1 : e->y2) / kUnits - kShear * ax;
                const double by = (down ? e->y2 : e->y1) / kUnits - kShear * bx;
                if (e->isLine) {
                    out.segment(ax, ay, bx, by);
                    continue;
                }
                const double cx = e->cx / kUnits;
                out.curve(ax, ay, cx, e->cy / kUnits - kShear * cx, bx, by);
            }
        if (out.edges)
            paint.file(out.edges, nullptr);
    }

    // The transform of a script mask from the same root as the pass's.
    bool maskTransform(SObject& mask, const DrawTransformState& rootState, SObject* root, DrawTransformState& out)
    {
        // Chain of ancestors up to (not including) root.
        SObject* chain[256];
        int n = 0;
        for (SObject* a = mask.parent; a && a != root; a = a->parent) {
            if (n == 256)
                return false;
            chain[n++] = a;
        }
        if (root && mask.parent != root && n > 0 && chain[n - 1]->parent != root)
            return false;
        out = rootState;
        for (int i = n - 1; i >= 0; --i) {
            out.prependMatrix(chain[i]->matrix);
        }
        return true;
    }

    SObject* root = nullptr;
    DrawTransformState rootState;
    // The object a subtree draw starts from: drawn though it is on no list
    // (made by script from the library, or taken off its list).
    const SObject* drawnObject = nullptr;
    SurfaceFilterScale filterScale;

    void node(SObject& o, const DrawTransformState& parent)
    {
        RenderNestingScope nesting;
        if (!nesting.ok() || !o.has(SObject::kVisible) || (o.has(SObject::kRemoved) && &o != drawnObject))
            return;
        // A script mask draws only as the mask of its partner.
        if (o.has(SObject::kIsMask) && o.aux().maskPartner)
            return;
        DrawTransformState t = parent;
        t.prependMatrix(o.matrix);
        concatColorTransform(t.colorTransform, o.aux().colorTransform);
        const Scale9Mapping* parentScale9 = scale9;
        Scale9Mapping ownScale9;
        const Scale9Mapping* nodeScale9 = getScale9Mapping(&o, parent.matrix, ownScale9, parentScale9);
        scale9 = nullptr; // masks are not sliced by the node they mask

        RColor* savedClip = paint.clip;
        SObject* mask = o.aux().maskPartner;
        if (mask && !o.has(SObject::kIsMask) && o.aux().clipDepth == 0) {
            DrawTransformState mt;
            if (maskTransform(*mask, rootState, root, mt)) {
                RColor* saved = paint.beginClip();
                RColor* clipColour = nullptr;
                // The colour beginClip made is the one filed below.
                fileMask(*mask, mt);
                clipColour = paint.clipColourInUse();
                paint.endClip(saved);
                paint.clip = clipColour;
            }
        }
        int savedDepth = paint.layers.depth;
        uint8_t mode = o.aux().blendMode;
        // A shader layer without its shader composes as a normal one.
        RBlendShader* shader = mode == 15 ? o.aux().blendShader : nullptr;
        if (mode < 1 || mode > 15 || (mode == 15 && !shader))
            mode = 1;
        if ((paint.layers.depth > 0 || mode > 1) && paint.layers.depth < LayerStack::kMaxDepth) {
            // A blending group with a colour transform is composited with
            // it as a whole; its children draw without it.
            bool pushed;
            if (t.colorTransform.flags != 0 && o.firstChild && mode >= 2) {
                pushed = paint.layers.push(mode, &t.colorTransform, shader);
                ColorTransform::setIdentity(t.colorTransform);
            } else {
                pushed = paint.layers.push(mode, nullptr, shader);
            }
            // The level is this object's group: siblings with blend modes
            // of their own are separate groups where they overlap.
            if (pushed)
                paint.layers.layerIds[paint.layers.depth - 1] = paint.nextGroupId();
        }

        // An object and its mask both cached (neither with an opaque
        // background): the mask's alpha scales the object's pixels. The
        // object is drawn in a group of its own and the mask over it in an
        // alpha layer, inside the mask's coverage filed above.
        DrawTransformState alphaMaskState;
        const bool alphaMask = mask && paint.clip && !o.has(SObject::kIsMask) && o.aux().clipDepth == 0 &&
                               usesOwnSurface(o) && usesOwnSurface(*mask) && !(o.aux().cacheSurface->mode & 0x04) &&
                               !(mask->aux().cacheSurface->mode & 0x04) && paint.layers.depth + 2 <= LayerStack::kMaxDepth &&
                               maskTransform(*mask, rootState, root, alphaMaskState);
        if (alphaMask && paint.layers.depth == savedDepth && paint.layers.push(2, nullptr, nullptr))
            paint.layers.layerIds[paint.layers.depth - 1] = paint.nextGroupId();

        if (!flatten3D && hasStage && (o.is3D() || (inPlanes && has3DInTree(o)))) {
            drawProjected(o, t);
        } else {
            // The node's drawing, and its shapes', go through its grid.
            scale9 = nodeScale9;
            if (!(usesOwnSurface(o) && drawThroughSurface(o, parent, t)))
                content(o, t);
            scale9 = nullptr;
        }

        if (alphaMask && paint.layers.depth > savedDepth && paint.layers.push(11, nullptr, nullptr)) {
            paint.layers.layerIds[paint.layers.depth - 1] = paint.nextGroupId();
            DrawTransformState mt = alphaMaskState;
            mt.prependMatrix(mask->matrix);
            concatColorTransform(mt.colorTransform, mask->aux().colorTransform);
            if (!drawThroughSurface(*mask, alphaMaskState, mt))
                content(*mask, mt);
        }

        paint.layers.truncate(savedDepth);
        paint.clip = savedClip;
        scale9 = parentScale9;
    }

    // A rectangle of the object's space as the current clip colour.
    void fileClipRect(const SRECT& r, const MATRIX& m)
    {
        // Drawings handed to a stage sink are clipped by it to the rectangle.
        if (paint.capture && paint.capture == paint.sinkCapture && !paint.clipColourInUse() && MATRIX::getB(m) == 0 &&
            MATRIX::getC(m) == 0) {
            SRECT d;
            MATRIX::transformRect(m, r, d);
            if (RColor* c = paint.captureRectClip(d)) {
                paint.clip = c;
                return;
            }
        }
        RColor* saved = paint.beginClip();
        fileRect(r, m, nullptr);
        RColor* colour = paint.clipColourInUse();
        paint.endClip(saved);
        paint.clip = colour;
    }

    // A rectangle filled with colour (or, while a clip is being filed, its
    // coverage).
    void fileRect(const SRECT& r, const MATRIX& m, RColor* colour)
    {
        RColor* c = colour;
        if (!c) {
            c = new RColor(&paint.raster());
            c->setSolid(nullptr, 0, 0, 0, 255);
        }
        SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
        SPOINT d[4];
        for (int i = 0; i < 4; ++i)
            MATRIX::transformPoint(m, corners[i], d[i]);
        REdge* edges = nullptr;
        for (int i = 0; i < 4; ++i)
            addCurveEdge(d[i], d[(i + 1) & 3], c, 1, false, &edges, nullptr, &paint.allocator());
        paint.file(edges, c);
    }

    // The node's own content and children: its opaque background, then
    // (inside its scrollRect) its drawing and children.
    void content(SObject& o, const DrawTransformState& t)
    {
        RColor* savedClip = paint.clip;
        const SObject *winFrom, *winTo;
        bool winOwn = true;
        const bool own = !runWindow(o, winFrom, winTo, winOwn) || winOwn;
        SRECT bg;
        if (own && renderBackgroundRect(o, bg)) {
            // The background is its colour as set, opaque: the object's
            // colour transform acts on what is drawn over it.
            uint32_t rgb = o.aux().cacheSurface->opaqueBackground;
            RColor* c = new RColor(&paint.raster());
            c->setSolid(nullptr, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 255);
            fileRect(bg, t.matrix, c);
        }
        DrawTransformState inner = t;
        if (const RasterTarget* s = o.aux().cacheSurface; s && s->hasScrollRect) {
            SRECT r{0, s->scrollRect.xmax - s->scrollRect.xmin, 0, s->scrollRect.ymax - s->scrollRect.ymin};
            fileClipRect(r, t.matrix);
            applyScrollOffset(o, inner.matrix, aa);
        }
        if (own)
            drawOwn(o, inner);
        children(o, inner);
        paint.clip = savedClip;
    }

    // True when the stage's sink draws the node's surface of w x h pixels
    // itself (RenderSurfacePicture): what its subtree files it can draw,
    // and no mask is being filed.
    bool sinkDrawsSurface(const SObject& o, int32_t w, int32_t h) const
    {
        return paint.captureSink && paint.capture && paint.capture == paint.sinkCapture && !paint.clipColourInUse() &&
               paint.captureSink->drawsSurface(w, h, sinkPixelsOpen) && surfaceTreeDrawable(o, true);
    }
    // Pixels of the surfaces the sink draws whose subtrees are being filed.
    int64_t sinkPixelsOpen = 0;

    // The node's content filed for a surface the sink draws: outside the
    // clip, the blend layers and the cull of what lies around it (its
    // picture is drawn in those). pixels: the surface's.
    void contentUnclipped(SObject& o, const DrawTransformState& t, int64_t pixels)
    {
        RColor* savedClip = paint.clip;
        LayerStack savedLayers = paint.layers;
        SRECT savedCull = cull;
        paint.clip = nullptr;
        paint.layers.truncate(0);
        cull = SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
        sinkPixelsOpen += pixels;
        content(o, t);
        sinkPixelsOpen -= pixels;
        cull = savedCull;
        paint.layers = savedLayers;
        paint.clip = savedClip;
    }

    // Draws the node's subtree into a buffer of its own, runs its filters
    // and files the result as a picture; false when the surface would be
    // too large (the node then draws directly).
    bool drawThroughSurface(SObject& o, const DrawTransformState& parent, const DrawTransformState& t)
    {
        if (const MATRIX* c = o.getCacheAsBitmapMatrix())
            return drawInCacheMatrixSpace(o, *c, t);
        // 3D objects inside are drawn projected unless the target does not
        // know where the stage lies: the surface takes in what they cover.
        const bool projects = !flatten3D && hasStage;
        SRECT p = renderSurfacePixelRect(o, t.matrix, aa, filterScale, projects ? &stageToDevice : nullptr);
        if (SRECT::isEmpty(p) || outsideCullPixels(p))
            return true;
        if (p.xmax <= p.xmin || p.ymax <= p.ymin)
            return true;
        if (!ownSurfaceFits(p))
            return false;
        const int32_t w = p.xmax - p.xmin, h = p.ymax - p.ymin;
        // The content's own limits on bitmap sizes hold for the whole
        // filtered picture (2880 a side before version 10).
        RasterTarget* s = o.aux().cacheSurface;
        if (!isBitmapSizeAllowed(playerContentVersion(o), w, h)) {
            // A filtered picture refused gets the player's warning 99 with
            // its size, once until a size is accepted.
            if ((s->mode & 0x10) && s->filters && !s->filters->isEmpty() && !s->sizeWarned) {
                s->sizeWarned = true;
                const SObject* top = &o;
                while (top->parent)
                    top = top->parent;
                if (top->displayList && top->displayList->host())
                    top->displayList->host()->playerWarning(99, std::to_string(w), std::to_string(h));
            }
            return false;
        }
        s->sizeWarned = false;
        // The cached picture, while nothing it shows has changed. Where
        // the picture does not depend on its place, it is keyed without
        // its place: moved, by whole pixels or by fractions of one, it is
        // the same picture (of the same size), drawn at the whole pixel
        // where its content's corner now falls without being rendered
        // again; it keeps the sub-pixel phase it was rendered with until
        // something else renders it again.
        const bool placeFree = pictureFollowsMoves(o, projects);
        const bool colourInside = pictureColour(*s, t.colorTransform) != nullptr;
        const ColorTransform composite = compositeColour(*s, t.colorTransform);
        DrawTransformState keyState = t;
        if (!colourInside)
            ColorTransform::setIdentity(keyState.colorTransform);
        if (placeFree) {
            keyState.matrix.tx = 0;
            keyState.matrix.ty = 0;
        }
        RenderHash key;
        key.add(renderSubtreeSignature(o, keyState)).add(placeFree ? SRECT{0, w, 0, h} : p);
        key.add(static_cast<uint32_t>(aa));
        key.add(static_cast<uint64_t>(filterScale.x * 65536)).add(static_cast<uint64_t>(filterScale.y * 65536));
        // Where 3D objects inside show also follows the projections above.
        if (projects)
            key.add(renderDescendantProjections(o));
        // The stage's sink may run the filters itself: the picture is then
        // kept unfiltered (and is another picture than the filtered one).
        const bool sinkFilters = (s->mode & 0x10) && s->filters && !s->filters->isEmpty() && paint.captureSink &&
                                 paint.capture && paint.capture == paint.sinkCapture &&
                                 paint.captureSink->runsFilters(*s->filters, filterScale, w, h);
        key.add(static_cast<uint32_t>(sinkFilters));
        MATRIX place{aa * MATRIX::kFixedOne, 0, 0, aa * MATRIX::kFixedOne, p.xmin * aa, p.ymin * aa, 0};
        // A sink that keeps surfaces as textures draws the subtree itself,
        // where it lies on the stage, and only when its texture is stale;
        // it runs the filters over the texture.
        const bool filtered = s->filters && !s->filters->isEmpty();
        if ((!filtered || sinkFilters) && sinkDrawsSurface(o, w, h)) {
            const bool kept = paint.captureSink->keptSurface(s, key.h, w, h);
            const size_t surface = paint.fileSurfaceBegin();
            if (!kept) {
                DrawTransformState inner = t;
                if (!colourInside)
                    ColorTransform::setIdentity(inner.colorTransform);
                // Drawn where it lies: surfaces inside tell stage pixels.
                RenderRegionObserver* const below = regions;
                NestedSurfaces nested(below, o, 0, 0);
                regions = below ? &nested : nullptr;
                contentUnclipped(o, inner, int64_t(w) * h);
                regions = below;
            }
            double m[6];
            toDoubles(place, m);
            paint.fileSurfacePicture(surface, s, key.h, p, kept, m, false, composite,
                                     sinkFilters ? s->filters.get() : nullptr, filterScale);
            if (regions)
                regions->surfaceDrawn(o, p, !kept, false);
            return true;
        }
        const bool rebuilt = !surfaceCurrent(*s, key.h, w, h);
        s->cacheRect = p;
        if (rebuilt) {
            MATRIX shift;
            MATRIX::setTranslation(-p.xmin * aa, -p.ymin * aa, shift, t.matrix.isFloat());
            SurfaceRender r(o, aa, filterScale, paint.rampCache());
            r.sampler = paint.raster().paintSampler;
            r.telemetry = paint.raster().telemetry;
            r.flatten3D = flatten3D;
            r.hasStage = hasStage;
            r.clipPlanes = clipPlanes;
            r.regions = regions;
            r.atX = p.xmin;
            r.atY = p.ymin;
            r.colour = colourInside ? &t.colorTransform : nullptr;
            r.objectToBuffer = t.matrix;
            MATRIX::concat(r.objectToBuffer, shift, r.objectToBuffer);
            r.root = o.parent;
            r.rootToBuffer = parent.matrix;
            MATRIX::concat(r.rootToBuffer, shift, r.rootToBuffer);
            r.stageToBuffer = stageToDevice;
            MATRIX::concat(r.stageToBuffer, shift, r.stageToBuffer);
            if (!renderOwnSurface(r, p, key.h, sinkFilters))
                return false;
        }
        SurfacePixels shown{s->cachePixels.data(), w, h, w * 4};
        SRECT window{0, w, 0, h};
        if (sinkFilters) {
            paint.fileFilteredPicture(shown, place, t.colorTransform, *s->filters, filterScale, s, s->cacheKey);
        } else {
            // The stage's sink takes a picture as one texture: of a surface
            // drawn straight onto the stage, only the part over the stage
            // (and a pixel around it) is filed, a smaller upload.
            if (paint.captureSink && paint.capture && paint.capture == paint.sinkCapture && sinkPixelsOpen == 0 &&
                paint.target().width > 0 && paint.target().height > 0) {
                const SurfacePixels& stage = paint.target();
                auto within = [](int64_t v, int32_t hi) { return int32_t(std::clamp<int64_t>(v, 0, hi)); };
                const int32_t x0 = within(-1 - int64_t(p.xmin), w), y0 = within(-1 - int64_t(p.ymin), h);
                const int32_t x1 = std::max(x0, within(int64_t(stage.width) + 1 - p.xmin, w));
                const int32_t y1 = std::max(y0, within(int64_t(stage.height) + 1 - p.ymin, h));
                shown = SurfacePixels{s->cachePixels.data() + size_t(y0) * size_t(w) + size_t(x0), x1 - x0, y1 - y0,
                                      w * 4};
                window = SRECT{x0, x1, y0, y1};
                place.tx += x0 * aa;
                place.ty += y0 * aa;
            }
            // Known by the surface's identity, a sink that keeps a copy of
            // the pixels takes them again only when they were painted again.
            if (!shown.empty())
                paint.filePicture(shown, place, false, composite, nullptr, nullptr, 0, s->pictureIdentity(window),
                                  false);
        }
        if (regions)
            regions->surfaceDrawn(o, p, rebuilt, false);
        return true;
    }

    // A node with a cacheAsBitmapMatrix: its picture, rendered in that
    // matrix's space (again only when it is stale), drawn by the node's own
    // transform, smoothed.
    bool drawInCacheMatrixSpace(SObject& o, const MATRIX& cacheMatrix, const DrawTransformState& t)
    {
        CacheMatrixLayout l;
        if (!renderCacheMatrixLayout(o, cacheMatrix, t.matrix, aa, filterScale, l,
                                     !flatten3D && hasStage ? &stageToDevice : nullptr))
            return false;
        if (SRECT::isEmpty(l.pixels))
            return true;
        if (!SRECT::isEmpty(cull) && !rectsOverlap(l.deviceBounds, cull))
            return true;
        RasterTarget* s = o.aux().cacheSurface;
        const int32_t w = l.pixels.xmax - l.pixels.xmin, h = l.pixels.ymax - l.pixels.ymin;
        // A sink that keeps surfaces as textures draws the subtree in the
        // matrix's space itself, and runs the filters over it when it can.
        const bool filtered = (s->mode & 0x10) && s->filters && !s->filters->isEmpty();
        const bool sinkFilters = filtered && paint.captureSink && paint.captureSink->runsFilters(*s->filters, filterScale, w, h);
        const ColorTransform* inside = pictureColour(*s, t.colorTransform);
        const ColorTransform composite = compositeColour(*s, t.colorTransform);
        if ((!filtered || sinkFilters) && sinkDrawsSurface(o, w, h)) {
            const uint64_t key = cacheMatrixKey(o, l, aa, filterScale, inside);
            const bool kept = paint.captureSink->keptSurface(s, key, w, h);
            const size_t surface = paint.fileSurfaceBegin();
            if (!kept) {
                MATRIX shift, toBuffer;
                MATRIX::setTranslation(-l.pixels.xmin * aa, -l.pixels.ymin * aa, shift, true);
                MATRIX::concat(l.render, shift, toBuffer);
                DrawTransformState inner;
                inner.setIdentity(false);
                inner.matrix = toBuffer;
                if (inside)
                    inner.colorTransform = *inside;
                // Masks from outside resolve from the parent, as in the
                // software picture.
                SObject* savedRoot = root;
                const DrawTransformState savedRootState = rootState;
                const bool savedFlatten = flatten3D;
                MATRIX inverse;
                rootState.setIdentity(false);
                if (o.parent && MATRIX::invert(o.matrix, inverse, true)) {
                    root = o.parent;
                    MATRIX::concat(inverse, toBuffer, rootState.matrix);
                } else {
                    root = &o;
                    rootState.matrix = toBuffer;
                }
                const MATRIX savedStage = stageToDevice;
                // Surfaces inside lie in the matrix's space: told from
                // where the picture's content lies on the stage.
                RenderRegionObserver* const savedRegions = regions;
                int32_t originX = 0, originY = 0;
                cacheMatrixOrigin(l, originX, originY);
                NestedSurfaces nested(savedRegions, o, originX - kCacheMatrixBorder, originY - kCacheMatrixBorder);
                regions = savedRegions ? &nested : nullptr;
                flatten3D = !l.projects;
                if (l.projects) {
                    MATRIX stage = l.stageToRender;
                    MATRIX::concat(stage, shift, stageToDevice);
                }
                contentUnclipped(o, inner, int64_t(w) * h);
                regions = savedRegions;
                stageToDevice = savedStage;
                flatten3D = savedFlatten;
                rootState = savedRootState;
                root = savedRoot;
            }
            paint.fileSurfacePicture(surface, s, key, SRECT{0, w, 0, h}, kept, l.pixelToDevice, true, composite,
                                     sinkFilters ? s->filters.get() : nullptr, filterScale);
            // Drawn by the sink: the surfaces inside were told as drawn.
            tellCacheMatrixDrawn(o, l, !kept, nullptr, !kept);
            return true;
        }
        bool rebuilt = false;
        std::vector<CacheMatrixRebuild::Nested> nested;
        if (!cacheMatrixPictureCurrent(o, l, aa, filterScale, inside)) {
            if (!renderCacheMatrixPicture(o, l, aa, filterScale, inside, paint.rampCache(), paint.raster().paintSampler,
                                          paint.raster().telemetry, regions ? &nested : nullptr))
                return false;
            rebuilt = true;
        }
        SurfacePixels shown{s->cachePixels.data(), w, h, w * 4};
        paint.filePicture(shown, l.pixelToDevice, true, composite, nullptr, nullptr, 0,
                          s->pictureIdentity(SRECT{0, w, 0, h}), false);
        tellCacheMatrixDrawn(o, l, rebuilt, rebuilt ? &nested : nullptr, false);
        return true;
    }

    // Where the content of a picture in its cacheAsBitmapMatrix space lies
    // on the stage (the pixel its corner falls in).
    void cacheMatrixOrigin(const CacheMatrixLayout& l, int32_t& x, int32_t& y) const
    {
        const double* k = l.pixelToDevice;
        const double b = kCacheMatrixBorder;
        auto pixel = [this](double v) {
            return static_cast<int32_t>(std::clamp(std::floor(v / aa), -1073741823.0, 1073741823.0));
        };
        x = pixel(k[0] * b + k[2] * b + k[4]);
        y = pixel(k[1] * b + k[3] * b + k[5]);
    }

    // Tells the region observer of a picture in its cacheAsBitmapMatrix
    // space drawn, over the stage pixels it covers, after the cached
    // surfaces drawn into it as it was rendered (nested, those rendered
    // before the walk, or none when nestedTold: they were told as drawn),
    // offset by where its content lies on the stage.
    void tellCacheMatrixDrawn(SObject& o, const CacheMatrixLayout& l, bool rebuilt,
                              const std::vector<CacheMatrixRebuild::Nested>* nested, bool nestedTold)
    {
        if (!regions)
            return;
        // Rendered again here or before the walk this frame (told once:
        // a later pass of the update draws it from the cache).
        std::vector<CacheMatrixRebuild::Nested> renderedBefore;
        if (rebuiltBefore) {
            auto before = std::find_if(rebuiltBefore->begin(), rebuiltBefore->end(),
                                       [&o](const CacheMatrixRebuild& r) { return r.node == &o; });
            if (before != rebuiltBefore->end()) {
                renderedBefore = std::move(before->nested);
                rebuiltBefore->erase(before);
                rebuilt = true;
            }
        }
        const std::vector<CacheMatrixRebuild::Nested>* inside = nested ? nested : &renderedBefore;
        if (!nestedTold && !inside->empty()) {
            int32_t x = 0, y = 0;
            cacheMatrixOrigin(l, x, y);
            for (const CacheMatrixRebuild::Nested& n : *inside)
                regions->nestedSurfaceDrawn(*n.node,
                                            SRECT{n.pixels.xmin + x, n.pixels.xmax + x, n.pixels.ymin + y,
                                                  n.pixels.ymax + y},
                                            n.rebuilt, o);
        }
        const SRECT& d = l.deviceBounds;
        auto down = [this](int32_t v) { return int32_t((int64_t(v) - (v < 0 ? aa - 1 : 0)) / aa); };
        auto up = [this](int32_t v) { return int32_t((int64_t(v) + (v > 0 ? aa - 1 : 0)) / aa); };
        const SRECT pixels{down(d.xmin), up(d.xmax), down(d.ymin), up(d.ymax)};
        regions->surfaceDrawn(o, pixels, rebuilt, false);
    }

    bool outsideCullPixels(const SRECT& p) const
    {
        return !SRECT::isEmpty(cull) &&
               !rectsOverlap(SRECT{p.xmin * aa, p.xmax * aa, p.ymin * aa, p.ymax * aa}, cull);
    }

    static bool rectsOverlap(const SRECT& a, const SRECT& b)
    {
        return a.xmax > b.xmin && a.xmin < b.xmax && a.ymax > b.ymin && a.ymin < b.ymax;
    }

    // Inside a projected object's surface nested 3D objects that share its
    // plane draw with their flattened 2D matrices; so do all where the
    // stage's place in the target is not known.
    bool flatten3D = false;
    bool hasStage = false;
    MATRIX stageToDevice{};
    // Set while the children of a projected object that keeps its 3D
    // children in their own planes are visited: a child with 3D below it is
    // projected through its own plane too.
    bool inPlanes = false;
    // A run of the children of runOwner drawn into its plane: the children
    // from runFrom up to (not including) runTo, after its own content when
    // runOwn is set. runOwner null: every child.
    // Below runOwner, a run may go on through the children of one of them
    // (a piece of a plane split around a masked descendant): runPath holds
    // those windows, outermost first.
    const SObject* runOwner = nullptr;
    const SObject* runFrom = nullptr;
    const SObject* runTo = nullptr;
    bool runOwn = true;
    PlaneRunPath runPath;

    // The window of o's children a run draws (null: all of them, after its
    // own content).
    bool runWindow(const SObject& o, const SObject*& from, const SObject*& to, bool& own) const
    {
        if (&o == runOwner) {
            from = runFrom, to = runTo, own = runOwn;
            return true;
        }
        for (int i = 0; i < runPath.count; ++i)
            if (runPath.level[i].owner == &o) {
                from = runPath.level[i].from, to = runPath.level[i].to, own = runPath.level[i].own;
                return true;
            }
        return false;
    }

    // A 3D object: each piece of it (planeRuns) drawn into a surface of its
    // plane (with a transparent border), then projected onto the target with
    // the perspective sampler, one device pixel at a time, inside the part
    // of the plane in front of the camera.
    void drawProjected(SObject& o, const DrawTransformState& t)
    {
        bool saved = inPlanes;
        planeRuns(o, [&](const SObject* from, const SObject* to, bool own) { drawPlaneRun(o, t, from, to, own); },
                  [&](SObject& c) {
                      inPlanes = true;
                      node(c, t);
                  });
        inPlanes = saved;
    }

    // The mask of o's child c when it lies outside o's tree (in another
    // plane, or flat around it): the plane's picture cannot take it in.
    static SObject* maskOutsidePlane(const SObject& o, const SObject& c)
    {
        SObject* mask = c.aux().maskPartner;
        if (!mask || c.has(SObject::kIsMask) || c.aux().clipDepth != 0)
            return nullptr;
        for (const SObject* a = mask; a; a = a->parent)
            if (a == &o)
                return nullptr;
        return mask;
    }

    // A run of a plane; a child masked from outside the plane is drawn as a
    // run of its own, whose picture is clipped by the mask where the mask
    // is drawn. A child holding such a masked descendant is split the same
    // way through its children, keeping the drawing order: the part before
    // the masked one, the masked one, the part after it.
    void drawPlaneRun(SObject& o, const DrawTransformState& t, const SObject* from, const SObject* to, bool own)
    {
        PlaneRunPath path;
        drawPlaneRunIn(o, t, path, o, from, to, own);
    }

    // Whether drawing c's subtree in a plane piece by piece draws it as a
    // whole would: c composes nothing of its own over its children.
    static bool splittable(const SObject& c)
    {
        return !c.has(SObject::kRemoved) && c.has(SObject::kVisible) && c.firstChild && !usesOwnSurface(c) &&
               c.aux().blendMode < 2 && !c.aux().maskPartner && c.aux().clipDepth == 0 && !c.getCacheAsBitmapMatrix();
    }

    // True when some descendant of c, reached through splittable objects,
    // is masked from outside o's plane.
    static bool masksOutsideBelow(const SObject& o, const SObject& c, int depth = 0)
    {
        if (depth >= PlaneRunPath::kMax || !splittable(c))
            return false;
        for (const SObject* d = c.firstChild; d; d = d->nextSibling) {
            if (d->has(SObject::kRemoved) || !d->has(SObject::kVisible) || d->aux().clipDepth != 0)
                continue;
            if (maskOutsidePlane(o, *d) || masksOutsideBelow(o, *d, depth + 1))
                return true;
        }
        return false;
    }

    // The children of owner from up to to (its own content first when own),
    // below the windows of path, drawn in pieces.
    void drawPlaneRunIn(SObject& o, const DrawTransformState& t, const PlaneRunPath& path, const SObject& owner,
                        const SObject* from, const SObject* to, bool own)
    {
        // path: the windows from o down to owner (none when owner is o).
        auto piece = [&](const SObject* a, const SObject* b, bool withOwn) {
            if (path.count == 0) {
                drawPlane(o, t, a, b, withOwn);
                return;
            }
            PlaneRunPath below;
            for (int i = 1; i < path.count; ++i)
                below.level[below.count++] = path.level[i];
            below.level[below.count++] = PlaneRunPath::Level{&owner, a, b, withOwn};
            drawPlane(o, t, path.level[0].from, path.level[0].to, path.level[0].own, below);
        };
        const SObject* start = from;
        for (const SObject* c = from; c && c != to; c = c->nextSibling) {
            SObject* mask = maskOutsidePlane(o, *c);
            const bool below = !mask && path.count + 1 < PlaneRunPath::kMax && masksOutsideBelow(o, *c);
            if (!mask && !below)
                continue;
            if (own || start != c)
                piece(start, c, own);
            own = false;
            if (below) {
                PlaneRunPath p = path;
                p.level[p.count++] = PlaneRunPath::Level{&owner, c, c->nextSibling, false};
                drawPlaneRunIn(o, t, p, *c, c->firstChild, nullptr, true);
            } else {
                RColor* savedClip = paint.clip;
                DrawTransformState mt;
                if (maskTransform(*mask, rootState, root, mt)) {
                    RColor* saved = paint.beginClip();
                    fileMask(*mask, mt);
                    RColor* clipColour = paint.clipColourInUse();
                    paint.endClip(saved);
                    paint.clip = clipColour;
                }
                piece(c, c->nextSibling, false);
                paint.clip = savedClip;
            }
            start = c->nextSibling;
        }
        if (own || start != to)
            piece(start, to, own);
    }

    void drawPlane(SObject& o, const DrawTransformState& t, const SObject* from, const SObject* to, bool own,
                   const PlaneRunPath& below = PlaneRunPath{})
    {
        SRECT local;
        planeRunBounds(o, from, to, own, local);
        PlaneLayout l;
        if (!planeLayout(o, local, stageToDevice, aa, l))
            return;
        const double lx0 = l.lx0, ly0 = l.ly0, q = l.q;
        const int64_t bw = l.bw, bh = l.bh;
        constexpr int32_t border = PlaneLayout::kBorder;
        const double* dh = l.dh;
        const bool filtered = own && from == o.firstChild && !to && planeFiltered(o);
        const double minX = l.minX, minY = l.minY, maxX = l.maxX, maxY = l.maxY;
        // Device pixels covered, within the target.
        const SurfacePixels& target = paint.target();
        int64_t x0 = std::max<int64_t>(0, int64_t(std::floor(minX)));
        int64_t y0 = std::max<int64_t>(0, int64_t(std::floor(minY)));
        int64_t x1 = std::min<int64_t>(target.width, int64_t(std::ceil(maxX)));
        int64_t y1 = std::min<int64_t>(target.height, int64_t(std::ceil(maxY)));
        if (!SRECT::isEmpty(cull)) {
            x0 = std::max<int64_t>(x0, cull.xmin / aa);
            y0 = std::max<int64_t>(y0, cull.ymin / aa);
            x1 = std::min<int64_t>(x1, (cull.xmax + aa - 1) / aa);
            y1 = std::min<int64_t>(y1, (cull.ymax + aa - 1) / aa);
        }
        if (x1 <= x0 || y1 <= y0)
            return;

        // Surface pixel (bx, by) to local pixels: (b - border) / q + origin.
        const double b[9] = {1 / q, 0, lx0 - border / q, 0, 1 / q, ly0 - border / q, 0, 0, 1};
        double g[9], inv[9];
        multiply3x3(dh, b, g);
        if (!invert3x3(g, inv))
            return;
        // The part of the plane the picture samples: the device pixels it
        // covers (of the whole update when the update shares its planes)
        // taken back into the plane, with a margin for the sampler's
        // neighbours. Pixels painted under a clip are those of a whole paint,
        // so any part drawn is the same as in a full redraw.
        SRECT planeClip{0, static_cast<int32_t>(bw), 0, static_cast<int32_t>(bh)};
        {
            SRECT area = planes ? planes->area : cull;
            if (!planes && !SRECT::isEmpty(cull))
                area = SRECT{cull.xmin / aa, (cull.xmax + aa - 1) / aa, cull.ymin / aa, (cull.ymax + aa - 1) / aa};
            double ax0 = std::max(0.0, std::floor(minX)) - 1, ay0 = std::max(0.0, std::floor(minY)) - 1;
            double ax1 = std::min<double>(target.width, std::ceil(maxX)) + 1;
            double ay1 = std::min<double>(target.height, std::ceil(maxY)) + 1;
            if (!SRECT::isEmpty(area)) {
                ax0 = std::max<double>(ax0, area.xmin - 1);
                ay0 = std::max<double>(ay0, area.ymin - 1);
                ax1 = std::min<double>(ax1, area.xmax + 1);
                ay1 = std::min<double>(ay1, area.ymax + 1);
            }
            double ux0 = 1e300, uy0 = 1e300, ux1 = -1e300, uy1 = -1e300;
            bool front = true;
            const double cx[4] = {ax0, ax1, ax1, ax0}, cy[4] = {ay0, ay0, ay1, ay1};
            for (int i = 0; i < 4 && front; ++i) {
                // A corner past the horizon (or on it) bounds nothing: the
                // whole plane is drawn.
                const double w = inv[6] * cx[i] + inv[7] * cy[i] + inv[8];
                if (!(w > 1e-12)) {
                    front = false;
                    break;
                }
                const double u = (inv[0] * cx[i] + inv[1] * cy[i] + inv[2]) / w;
                const double v = (inv[3] * cx[i] + inv[4] * cy[i] + inv[5]) / w;
                ux0 = std::min(ux0, u), ux1 = std::max(ux1, u), uy0 = std::min(uy0, v), uy1 = std::max(uy1, v);
            }
            // Filters read around each pixel: a filtered plane is drawn whole.
            if (clipPlanes && front && ax0 < ax1 && ay0 < ay1 && !filtered) {
                auto at = [](double v, double lo, double hi) { return static_cast<int32_t>(std::clamp(v, lo, hi)); };
                planeClip = SRECT{at(std::floor(ux0) - 2, 0, double(bw)), at(std::ceil(ux1) + 2, 0, double(bw)),
                                  at(std::floor(uy0) - 2, 0, double(bh)), at(std::ceil(uy1) + 2, 0, double(bh))};
                if (planeClip.xmin >= planeClip.xmax || planeClip.ymin >= planeClip.ymax)
                    return;
            }
        }
        // The plane's content, colour transform left to the picture; drawn
        // once per update when the update keeps its planes.
        const size_t planeCount = static_cast<size_t>(bw * bh);
        RenderHash planeKey;
        planeKey.add(&o).add(from).add(to).add(static_cast<uint64_t>(own)).add(local).add(planeClip).add(static_cast<uint64_t>(bw))
            .add(static_cast<uint64_t>(bh)).add(static_cast<uint32_t>(aa)).add(std::bit_cast<uint64_t>(q))
            .add(std::bit_cast<uint64_t>(filterScale.x)).add(std::bit_cast<uint64_t>(filterScale.y));
        for (int i = 0; i < below.count; ++i)
            planeKey.add(below.level[i].owner).add(below.level[i].from).add(below.level[i].to)
                .add(static_cast<uint64_t>(below.level[i].own));
        std::vector<uint32_t> ownPlane;
        const std::vector<uint32_t>* kept = planes ? planes->find(planeKey.h) : nullptr;
        const uint32_t* planePixels = kept ? kept->data() : nullptr;
        if (!kept) {
            std::vector<uint32_t>& plane = planes ? planes->store(planeKey.h, planeCount) : (ownPlane.assign(planeCount, 0u), ownPlane);
            planePixels = plane.data();
            // Only the part drawn is read back: only it is cleared.
            if (planes)
                for (int32_t y = planeClip.ymin; y < planeClip.ymax; ++y)
                    std::fill_n(plane.data() + int64_t(y) * bw + planeClip.xmin, planeClip.xmax - planeClip.xmin, 0u);
            SurfacePixels buffer{plane.data(), static_cast<int32_t>(bw), static_cast<int32_t>(bh),
                                 static_cast<int32_t>(bw * 4)};
            RenderPaint sub(buffer, aa, &planeClip);
            sub.raster().setContentVersion(paint.raster().swfVersion);
            sub.raster().telemetry = paint.raster().telemetry;
            Visit inner(sub, aa);
            inner.filterScale = filterScale;
            inner.flatten3D = true;
            inner.cull = SRECT{planeClip.xmin * aa, planeClip.xmax * aa, planeClip.ymin * aa, planeClip.ymax * aa};
            inner.runOwner = &o;
            inner.runFrom = from;
            inner.runTo = to;
            inner.runOwn = own;
            inner.runPath = below;
            const double s = q * aa / 20.0;
            DrawTransformState st;
            st.setIdentity(false);
            MATRIX::setIdentity(st.matrix, true);
            MATRIX::setValues(st.matrix, s, 0, 0, s, static_cast<int32_t>(std::lround(-local.xmin * s + border * aa)),
                              static_cast<int32_t>(std::lround(-local.ymin * s + border * aa)));
            inner.root = &o;
            inner.rootState = st;
            inner.content(o, st);
            sub.finish(nullptr);
            // The filters act in the plane, at its resolution; the colour
            // transform then goes with the picture, as with a flat surface.
            if (filtered) {
                std::vector<uint32_t> out(planeCount, 0u);
                SurfacePixels dest = buffer;
                dest.pixels = out.data();
                if (o.aux().cacheSurface->filters->apply(buffer, dest, SurfaceFilterScale{q, q}))
                    plane.swap(out);
                planePixels = plane.data();
            }
        }
        // Sample positions are 16.16 surface pixels whose centres sit on the
        // integers; a common factor keeps the planes in float range.
        double scale = 0;
        for (int i = 0; i < 9; ++i)
            scale = std::max(scale, std::fabs(inv[i]));
        if (!(scale > 0) || !std::isfinite(scale))
            return;
        PerspectiveFillRecord record;
        for (int c = 0; c < 3; ++c) {
            record.planes[0][c] = static_cast<float>(65536.0 * (inv[c] - 0.5 * inv[6 + c]) / scale);
            record.planes[1][c] = static_cast<float>(65536.0 * (inv[3 + c] - 0.5 * inv[6 + c]) / scale);
            record.planes[2][c] = static_cast<float>(inv[6 + c] / scale);
        }
        record.maxU = static_cast<int32_t>((bw - border) << 16);
        record.maxV = static_cast<int32_t>((bh - border) << 16);
        const int64_t dw = x1 - x0, dhgt = y1 - y0;
        auto picture = std::make_unique<std::vector<uint32_t>>(static_cast<size_t>(dw * dhgt), 0u);
        // The sampler steps along a row in floats: each span starts afresh
        // on a fixed grid of columns, so that a pixel samples the same
        // whatever part of the target is redrawn.
        constexpr int64_t kSpanGrid = 16;
        const int64_t xs = x0 / kSpanGrid * kSpanGrid, skip = x0 - xs;
        std::vector<WideColor> row(static_cast<size_t>(x1 - xs));
        for (int64_t y = 0; y < dhgt; ++y) {
            for (int64_t sx = xs; sx < x1; sx += kSpanGrid) {
                ProjectiveSpanParams span;
                PerspectiveFill::startSpan(record, static_cast<float>(sx + 0.5), static_cast<float>(y0 + y + 0.5),
                                           span);
                PerspectiveFill::sample32(span, reinterpret_cast<const uint8_t*>(planePixels),
                                          static_cast<int32_t>(bw * 4), static_cast<int32_t>(std::min(kSpanGrid, x1 - sx)),
                                          row.data() + (sx - xs), true, false);
            }
            uint32_t* out = picture->data() + y * dw;
            for (int64_t x = 0; x < dw; ++x) {
                const WideColor& c = row[static_cast<size_t>(x + skip)];
                auto ch = [](uint16_t v) { return static_cast<uint32_t>(std::min<uint16_t>(v, 255)); };
                out[x] = ch(c.blue) | ch(c.green) << 8 | ch(c.red) << 16 | ch(c.alpha) << 24;
            }
        }
        SurfacePixels pixels{picture->data(), static_cast<int32_t>(dw), static_cast<int32_t>(dhgt),
                             static_cast<int32_t>(dw * 4)};
        MATRIX place{aa * MATRIX::kFixedOne, 0, 0, aa * MATRIX::kFixedOne, static_cast<int32_t>(x0 * aa),
                     static_cast<int32_t>(y0 * aa), 0};
        paint.filePicture(pixels, place, false, t.colorTransform, l.area.x, l.area.y, l.area.count);
        paint.keep(std::move(picture));
    }

    void children(SObject& o, const DrawTransformState& t)
    {
        struct Layer {
            int32_t clipDepth;
            RColor* colour;
            RColor* outer;
        };
        Layer stack[64];
        int open = 0;
        // A run of a plane draws some children only; the clip layers before
        // its end still clip them.
        const SObject *runFrom = nullptr, *runTo = nullptr;
        bool runOwn;
        const bool run = runWindow(o, runFrom, runTo, runOwn);
        bool in = !run;
        for (SObject* c = o.firstChild; c; c = c->nextSibling) {
            if (run && c == runTo)
                break;
            if (run && c == runFrom)
                in = true;
            while (open > 0 && c->depth > stack[open - 1].clipDepth)
                paint.clip = stack[--open].outer;
            if (c->has(SObject::kRemoved))
                continue;
            int32_t clipDepth = c->aux().clipDepth;
            if (clipDepth > 0) {
                if (open == 64 || !c->has(SObject::kVisible))
                    continue;
                RColor* saved = paint.beginClip();
                fileMask(*c, t);
                RColor* colour = paint.clipColourInUse();
                paint.endClip(saved);
                stack[open++] = Layer{clipDepth, colour, paint.clip};
                paint.clip = colour;
                continue;
            }
            if (in)
                node(*c, t);
        }
        while (open > 0)
            paint.clip = stack[--open].outer;
    }
};

bool renderOwnSurface(const SurfaceRender& r, const SRECT& p, uint64_t key, bool unfiltered)
{
    const int32_t w = p.xmax - p.xmin, h = p.ymax - p.ymin;
    RasterTarget* s = r.node.aux().cacheSurface;
    // The stale picture goes first; the buffers (a second one for filters)
    // count against the bound while the tree inside renders.
    s->releaseCachePixels();
    const bool filters = !unfiltered && (s->mode & 0x10) && s->filters && !s->filters->isEmpty();
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    const uint64_t reserved = filters ? 2 * bytes : bytes;
    if (!reserveCacheSurfaceBytes(reserved))
        return false;
    auto pixels = std::make_unique<std::vector<uint32_t>>(size_t(w) * size_t(h), 0u);
    SurfacePixels buffer{pixels->data(), w, h, w * 4};
    {
        RenderPaint sub(buffer, r.aa, nullptr, r.rampCache);
        sub.raster().setContentVersion(playerContentVersion(r.node));
        // Without an opaque background the surface keeps its alpha for the
        // composition later, so alpha and erase layers inside it apply.
        sub.raster().layerTarget = (s->mode & 0x04) ? 0 : 1;
        sub.raster().paintSampler = r.sampler;
        sub.raster().telemetry = r.telemetry;
        Visit inner(sub, r.aa);
        NestedSurfaces nested(r.regions, r.node, r.atX, r.atY);
        inner.regions = r.regions ? &nested : nullptr;
        inner.filterScale = r.filterScale;
        DrawTransformState st;
        st.setIdentity(false);
        st.matrix = r.objectToBuffer;
        if (r.colour)
            st.colorTransform = *r.colour;
        inner.root = r.root;
        inner.rootState.setIdentity(false);
        inner.rootState.matrix = r.rootToBuffer;
        inner.flatten3D = r.flatten3D;
        inner.planes = nullptr; // its target is not the stage's
        inner.clipPlanes = r.clipPlanes;
        inner.hasStage = r.hasStage;
        inner.stageToDevice = r.stageToBuffer;
        Scale9Mapping ownScale9;
        inner.scale9 = getScale9Mapping(&r.node, r.rootToBuffer, ownScale9, nullptr);
        inner.content(r.node, st);
        sub.finish(nullptr);
    }
    std::unique_ptr<std::vector<uint32_t>> filtered;
    bool useFiltered = false;
    if (filters) {
        filtered = std::make_unique<std::vector<uint32_t>>(size_t(w) * size_t(h), 0u);
        SurfacePixels dest = buffer;
        dest.pixels = filtered->data();
        useFiltered = s->filters->apply(buffer, dest, r.filterScale);
    }
    // The surface keeps what it shows; the paint reads it from there.
    s->keepCachePixels(std::move(useFiltered ? *filtered : *pixels));
    returnCacheSurfaceBytes(reserved - bytes);
    s->cacheRect = p;
    s->cacheKey = key;
    s->cacheValid = true;
    s->contentChanged = false;
    ++s->cacheRenders;
    return true;
}

// What a picture in the cache matrix's space shows: the tree under the
// render matrix (not the node's own transform), at this factor and scale.
uint64_t cacheMatrixKey(const SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                        const ColorTransform* colour)
{
    DrawTransformState k;
    k.setIdentity(false);
    k.matrix = l.render;
    if (colour)
        k.colorTransform = *colour;
    RenderHash h;
    h.add(renderSubtreeSignature(o, k)).add(l.pixels).add(static_cast<uint32_t>(aa));
    h.add(std::bit_cast<uint64_t>(scale.x)).add(std::bit_cast<uint64_t>(scale.y));
    // Projected 3D inside also follows the stage's place and the projections.
    if (l.projects) {
        double m[6];
        toDoubles(l.stageToRender, m);
        for (double v : m)
            h.add(std::bit_cast<uint64_t>(v));
        h.add(renderDescendantProjections(o));
    }
    return h.h;
}

bool cacheMatrixPictureCurrent(const SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                               const ColorTransform* colour)
{
    const CacheAsBitmapMatrix* c = o.aux().cacheAsBitmapMatrix;
    const RasterTarget* s = o.aux().cacheSurface;
    if (!c || !s || (c->flags & CacheAsBitmapMatrix::kDue))
        return false;
    return surfaceCurrent(*s, cacheMatrixKey(o, l, aa, scale, colour), l.pixels.xmax - l.pixels.xmin,
                          l.pixels.ymax - l.pixels.ymin);
}

bool renderCacheMatrixPicture(SObject& o, const CacheMatrixLayout& l, int32_t aa, const SurfaceFilterScale& scale,
                              const ColorTransform* colour, GradRampHashTable* rampCache, RPaintSampler* sampler,
                              RPaintTelemetry* telemetry, std::vector<CacheMatrixRebuild::Nested>* nested)
{
    SurfaceRender r(o, aa, scale, rampCache);
    r.colour = colour;
    r.sampler = sampler;
    r.telemetry = telemetry;
    // The surfaces drawn into it, from its content's corner.
    std::optional<CollectedSurfaces> collected;
    if (nested) {
        collected.emplace(*nested);
        r.regions = &*collected;
        r.atX = r.atY = -kCacheMatrixBorder;
    }
    MATRIX shift, render = l.render;
    MATRIX::setTranslation(-l.pixels.xmin * aa, -l.pixels.ymin * aa, shift, true);
    MATRIX::concat(render, shift, r.objectToBuffer);
    // Masks below resolve from the parent, as in the node's own drawing.
    MATRIX inverse;
    if (o.parent && MATRIX::invert(o.matrix, inverse, true)) {
        r.root = o.parent;
        MATRIX::concat(inverse, r.objectToBuffer, r.rootToBuffer);
    } else {
        r.root = &o;
        r.rootToBuffer = r.objectToBuffer;
    }
    // 3D inside is projected from the stage as this space sees it, else
    // drawn flattened.
    r.flatten3D = !l.projects;
    r.hasStage = l.projects;
    if (l.projects) {
        MATRIX stage = l.stageToRender;
        MATRIX::concat(stage, shift, r.stageToBuffer);
    }
    if (!renderOwnSurface(r, l.pixels, cacheMatrixKey(o, l, aa, scale, colour)))
        return false;
    if (CacheAsBitmapMatrix* c = o.aux().cacheAsBitmapMatrix)
        c->flags &= ~CacheAsBitmapMatrix::kDue;
    return true;
}

} // namespace

int playerContentVersion(const SObject& o)
{
    const SObject* top = &o;
    while (top->parent)
        top = top->parent;
    const SObject* stage = top->displayList ? const_cast<DisplayList*>(top->displayList)->getRoot() : nullptr;
    for (const SObject* c = stage ? stage->firstChild : nullptr; c; c = c->nextSibling)
        if (c->characterKind == SObject::kTimelineRoot)
            return c->swfVersion;
    return o.getSWFVersion();
}

bool ownSurfaceFits(const SRECT& p)
{
    const int64_t w = int64_t(p.xmax) - p.xmin, h = int64_t(p.ymax) - p.ymin;
    return w > 0 && h > 0 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide && w * h <= kMaxSurfacePixels;
}

bool renderCacheMatrixLayout(const SObject& node, const MATRIX& cacheMatrix, const MATRIX& objectToDevice,
                             int32_t aa, const SurfaceFilterScale& scale, CacheMatrixLayout& out,
                             const MATRIX* stageToDevice)
{
    const double kx = aa * scale.x / 20, ky = aa * scale.y / 20;
    MATRIX::setIdentity(out.render, true);
    MATRIX::setValues(out.render, MATRIX::getA(cacheMatrix) * kx, MATRIX::getB(cacheMatrix) * ky,
                      MATRIX::getC(cacheMatrix) * kx, MATRIX::getD(cacheMatrix) * ky, 0, 0);
    double r[6], ri[6], m[6];
    toDoubles(out.render, r);
    if (!invertAffine(r, ri))
        return false;
    SRECT::setEmpty(out.pixels);
    SRECT::setEmpty(out.deviceBounds);
    // The stage in the render space: the stage's device units taken back
    // into the node's space (through its transform), then the render matrix.
    out.projects = false;
    if (stageToDevice && has3DInTree(node)) {
        double sd[6], od[6], ds[6], so[6], os[6], sr[6];
        toDoubles(*stageToDevice, sd);
        toDoubles(objectToDevice, od);
        if (invertAffine(sd, ds)) {
            concatAffine(od, ds, os); // node to stage units
            if (invertAffine(os, so)) {
                concatAffine(so, r, sr);
                MATRIX::setIdentity(out.stageToRender, true);
                MATRIX::setValues(out.stageToRender, sr[0], sr[1], sr[2], sr[3], sr[4], sr[5]);
                out.projects = true;
            }
        }
    }
    SRECT local;
    renderLocalTreeBounds(node, local);
    if (SRECT::isEmpty(local))
        return true;
    // A space far past what a surface holds (or a device unit holds) is
    // drawn directly.
    const double reach = (std::fabs(r[0]) + std::fabs(r[1]) + std::fabs(r[2]) + std::fabs(r[3])) *
                         std::max({std::fabs(double(local.xmin)), std::fabs(double(local.xmax)),
                                   std::fabs(double(local.ymin)), std::fabs(double(local.ymax))});
    if (!(reach < double(kMaxSurfaceSide) * 16 * aa))
        return false;
    SRECT p = renderSurfacePixelRect(node, out.render, aa, scale, out.projects ? &out.stageToRender : nullptr);
    if (SRECT::isEmpty(p) || p.xmax <= p.xmin || p.ymax <= p.ymin)
        return true;
    // A clear border, so that the smoothed picture fades out at its edges.
    constexpr int32_t kBorder = kCacheMatrixBorder;
    out.pixels = SRECT{p.xmin - kBorder, p.xmax + kBorder, p.ymin - kBorder, p.ymax + kBorder};
    if (!ownSurfaceFits(out.pixels))
        return false;
    toDoubles(objectToDevice, m);
    const double place[6] = {double(aa), 0, 0, double(aa), double(out.pixels.xmin) * aa, double(out.pixels.ymin) * aa};
    concatAffine(place, ri, out.pixelToDevice);
    concatAffine(out.pixelToDevice, m, out.pixelToDevice);
    const double* k = out.pixelToDevice;
    const double w = out.pixels.xmax - out.pixels.xmin, h = out.pixels.ymax - out.pixels.ymin;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const auto& c : {std::pair{0.0, 0.0}, std::pair{w, 0.0}, std::pair{w, h}, std::pair{0.0, h}}) {
        const double x = k[0] * c.first + k[2] * c.second + k[4], y = k[1] * c.first + k[3] * c.second + k[5];
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    auto unit = [](double v) { return static_cast<int32_t>(std::clamp(v, -1073741823.0, 1073741823.0)); };
    if (!std::isfinite(x0 + x1 + y0 + y1))
        return false;
    out.deviceBounds = SRECT{unit(std::floor(x0)), unit(std::ceil(x1)), unit(std::floor(y0)), unit(std::ceil(y1))};
    return true;
}

void updateCacheMatrixObjects(DisplayList& list, int32_t aa, GradRampHashTable* rampCache, const CacheMatrixPaint& told)
{
    const SurfaceFilterScale scale = renderFilterScale(list);
    const double sx = scale.x * aa, sy = scale.y * aa;
    if (sx != list.deviceScaleX || sy != list.deviceScaleY) {
        for (SObject* o : list.cacheMatrixCurrent)
            list.addCacheMatrixObject(o);
        list.cacheMatrixCurrent.clear();
        list.deviceScaleX = sx;
        list.deviceScaleY = sy;
    }
    if (list.cacheMatrixPending.empty())
        return;
    std::vector<SObject*> due;
    due.swap(list.cacheMatrixPending);
    for (SObject* o : due) {
        list.cacheMatrixCurrent.push_back(o);
        CacheAsBitmapMatrix* record = o->aux().cacheAsBitmapMatrix;
        if (!record)
            continue;
        record->flags &= ~CacheAsBitmapMatrix::kDue;
        const MATRIX* c = o->getCacheAsBitmapMatrix();
        // A mask from outside the object is applied where the picture is
        // drawn; the draw renders it when it finds it stale.
        SObject* mask = o->aux().maskPartner;
        if (!c || (mask && !o->has(SObject::kIsMask) && !o->contains(mask)))
            continue;
        MATRIX identity;
        MATRIX::setIdentity(identity, true);
        CacheMatrixLayout l;
        CacheMatrixRebuild rebuilt{o, {}};
        // Drawn with the colours it shows with on the stage.
        ColorTransform shown;
        o->getConcatenatedColorTransform(shown);
        const RasterTarget* surface = o->aux().cacheSurface;
        const ColorTransform* colour = surface ? pictureColour(*surface, shown) : nullptr;
        if (renderCacheMatrixLayout(*o, *c, identity, aa, scale, l) && !SRECT::isEmpty(l.pixels) &&
            renderCacheMatrixPicture(*o, l, aa, scale, colour, rampCache, told.sampler, told.telemetry,
                                     told.rebuilt ? &rebuilt.nested : nullptr) &&
            told.rebuilt)
            told.rebuilt->push_back(std::move(rebuilt));
    }
}

void renderProjectedBounds(const SObject& node, const MATRIX& stageToDevice, int32_t aaFactor, SRECT& out)
{
    SRECT::setEmpty(out);
    addProjectedBounds(node, stageToDevice, aaFactor, out);
}

namespace {

// A child drawn as content of its parent (not a mask, not hidden).
bool drawnChild(const SObject& c)
{
    return !c.has(SObject::kRemoved) && c.has(SObject::kVisible) && c.aux().clipDepth == 0 &&
           !(c.has(SObject::kIsMask) && c.aux().maskPartner);
}

// The topmost 3D objects drawn below the node, in tree order, found in one
// walk with a stack of its own.
template <typename Each>
void eachDescendant3D(const SObject& node, Each each)
{
    walkSubtree(&node, [&](const SObject* c) {
        if (c == &node)
            return true;
        if (!drawnChild(*c))
            return false;
        if (!c->is3D())
            return true;
        each(*c);
        return false;
    });
}

} // namespace

void renderDescendantProjectedBounds(const SObject& node, const MATRIX& stageToDevice, int32_t aaFactor, SRECT& out)
{
    SRECT::setEmpty(out);
    eachDescendant3D(node, [&](const SObject& c) { addProjectedBounds(c, stageToDevice, aaFactor, out); });
}

uint64_t renderDescendantProjections(const SObject& node)
{
    RenderHash h;
    eachDescendant3D(node, [&](const SObject& c) {
        double dh[9];
        planeHomography(c, dh);
        h.add(&c);
        for (double v : dh)
            h.add(std::bit_cast<uint64_t>(v));
    });
    return h.h;
}

void renderSubtree(SObject& node, const MATRIX& parentToDevice, const ColorTransform& parentColour, RenderPaint& paint,
                   bool projects)
{
    Visit v(paint, paint.aaFactor());
    DrawTransformState t;
    t.matrix = parentToDevice;
    t.colorTransform = parentColour;
    v.root = node.parent;
    v.rootState = t;
    v.drawnObject = &node;
    if (projects) {
        v.hasStage = true;
        v.stageToDevice = parentToDevice;
    }
    v.node(node, t);
}

namespace {

// Four opaque yellow bars, three pixels thick, along the inside of the
// focus rectangle of the object the keyboard tracker holds.
void drawFocusRect(DisplayList& list, Visit& v, int32_t aa)
{
    const SRECT& f = list.focusRect;
    if (!list.trackers[0].object || SRECT::isEmpty(f) || f.xmin >= f.xmax || f.ymin >= f.ymax)
        return;
    double k = static_cast<double>(aa) / list.getAntialiasFactor();
    auto u = [k](int32_t x) { return static_cast<int32_t>(std::lround(x * k)); };
    SRECT r{u(f.xmin), u(f.xmax), u(f.ymin), u(f.ymax)};
    int32_t t = std::min({3 * aa, (r.xmax - r.xmin) / 2, (r.ymax - r.ymin) / 2});
    if (t <= 0)
        return;
    MATRIX identity;
    MATRIX::setIdentity(identity, false);
    SRECT bars[4] = {{r.xmin, r.xmin + t, r.ymin, r.ymax},
                     {r.xmax - t, r.xmax, r.ymin, r.ymax},
                     {r.xmin + t, r.xmax - t, r.ymin, r.ymin + t},
                     {r.xmin + t, r.xmax - t, r.ymax - t, r.ymax}};
    RColor* saved = v.paint.clip;
    v.paint.clip = nullptr;
    v.paint.layers.truncate(0);
    for (const SRECT& b : bars) {
        RColor* c = new RColor(&v.paint.raster());
        c->setSolid(nullptr, 255, 255, 0, 255);
        v.fileRect(b, identity, c);
    }
    v.paint.clip = saved;
}

} // namespace

void renderStage(DisplayList& list, const SurfacePixels& target, const StageRenderOptions& options)
{
    int32_t aa = options.aaFactor > 0 ? options.aaFactor : list.getAntialiasFactor();
    GradRampHashTable* cache = options.rampCache ? options.rampCache : list.host() ? list.host()->rampCache : nullptr;
    std::vector<CacheMatrixRebuild> ownRebuilt;
    std::vector<CacheMatrixRebuild>& rebuiltBefore = options.cacheMatrixRebuilt ? *options.cacheMatrixRebuilt : ownRebuilt;
    updateCacheMatrixObjects(list, aa, cache,
                             CacheMatrixPaint{options.sampler, options.telemetry, options.regions ? &rebuiltBefore : nullptr});
    RenderPaint paint(target, aa, options.clip, cache);
    paint.raster().paintSampler = options.sampler;
    paint.raster().telemetry = options.telemetry;
    if (list.getRoot())
        paint.raster().setContentVersion(playerContentVersion(*list.getRoot()));
    std::vector<REdge*> captured;
    if (options.capture) {
        paint.capture = &captured;
        paint.captureSink = options.capture;
        paint.sinkCapture = &captured;
    }
    if (options.background && !options.capture)
        paint.addBackground(options.transparentBackground ? 0u : 0xff000000u | (list.backgroundColor() & 0xffffff));
    SObject* root = list.getRoot();
    Visit v(paint, aa);
    v.regions = options.regions;
    v.rebuiltBefore = &rebuiltBefore;
    DrawTransformState t;
    t.setIdentity(false);
    t.matrix = list.viewMatrix();
    if (aa != list.getAntialiasFactor()) {
        // Another factor than the list's: the view matrix in those units.
        MATRIX units;
        double k = static_cast<double>(aa) / list.getAntialiasFactor();
        MATRIX::setIdentity(units, t.matrix.isFloat());
        MATRIX::setValues(units, k, 0, 0, k, 0, 0);
        MATRIX view = t.matrix;
        MATRIX::concat(view, units, t.matrix);
    }
    v.root = root;
    v.rootState = t;
    v.hasStage = true;
    v.stageToDevice = t.matrix;
    // What lies beneath the tree (the stage's video planes) is drawn by
    // whoever draws the stage: the software pass, or the GPU renderer
    // through its capture.
    if (gStageUnderlay && options.background)
        gStageUnderlay->file(list, paint, t.matrix);
    v.filterScale = renderFilterScale(list);
    v.planes = options.planes;
    v.clipPlanes = options.clipPlanes;
    if (options.clip)
        v.cull = SRECT{options.clip->xmin * aa, options.clip->xmax * aa, options.clip->ymin * aa, options.clip->ymax * aa};
    v.children(*root, t);
    drawFocusRect(list, v, aa);
    if (options.capture) {
        options.capture->drawings(paint, captured, !paint.captureIncomplete);
        return;
    }
    paint.finish(options.executor, options.processors);
}

MATRIX drawDeviceMatrix(const double m[6], int32_t aaFactor, bool useFloat)
{
    auto whole = [](double v) { return int32_t(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0)); };
    const double k = aaFactor / 20.0;
    MATRIX out;
    MATRIX::setIdentity(out, useFloat);
    if (useFloat) {
        // Each element is held as a float first, then scaled.
        auto el = [&](double v) { return float(double(float(v)) * k); };
        out.setFloatElements(el(m[0]), el(m[1]), el(m[2]), el(m[3]));
    } else {
        MATRIX::setValues(out, m[0] * k, m[1] * k, m[2] * k, m[3] * k, 0, 0);
    }
    out.tx = whole(whole(m[4] * 20) * k);
    out.ty = whole(whole(m[5] * 20) * k);
    return out;
}

bool bitmapDrawCopies(const double m[6], const ColorTransform& ct, const SRECT& clip, int32_t width, int32_t height,
                      bool useFloat)
{
    // The identity as the player holds the matrix given (the device matrix
    // at factor 20 is that matrix itself, its translation in whole twips).
    return MATRIX::isIdentity(drawDeviceMatrix(m, 20, useFloat)) && ct.flags == 0 && clip.xmin == 0 &&
           clip.ymin == 0 && clip.xmax == width && clip.ymax == height;
}

void rasteriseBitmapDraw(const SurfacePixels& target, const SurfacePixels& pixels, const double m[6],
                         const ColorTransform& ct, const SRECT& clip, bool smooth, int32_t aaFactor, bool useFloat,
                         int contentVersion, int32_t qualityFlags, uint8_t layerBlend, GradRampHashTable* rampCache,
                         RPaintTelemetry* telemetry)
{
    // The matrix given goes to the device as a display object's does; the
    // bitmap's pixels are 20 twips each before it, as a Bitmap's are.
    MATRIX device = drawDeviceMatrix(m, aaFactor, useFloat);
    MATRIX toTwips{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0};
    MATRIX pixelToDevice;
    MATRIX::concat(toTwips, device, pixelToDevice);
    // The shape drawn is the bitmap's twips rectangle under the device
    // matrix, each corner in whole device units.
    const int32_t w = int32_t(std::min<int64_t>(int64_t(pixels.width) * 20, INT32_MAX));
    const int32_t h = int32_t(std::min<int64_t>(int64_t(pixels.height) * 20, INT32_MAX));
    const SPOINT corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    double polygonX[4], polygonY[4];
    for (int i = 0; i < 4; ++i) {
        SPOINT at;
        MATRIX::transformPoint(device, corners[i], at);
        polygonX[i] = double(at.x) / aaFactor;
        polygonY[i] = double(at.y) / aaFactor;
    }
    RenderPaint paint(target, aaFactor, &clip, rampCache);
    paint.raster().setContentVersion(contentVersion);
    paint.raster().telemetry = telemetry;
    if (qualityFlags >= 0)
        paint.raster().qualityFlags = uint32_t(qualityFlags);
    if (layerBlend)
        paint.layers.push(layerBlend, nullptr, nullptr);
    paint.filePicture(pixels, pixelToDevice, smooth, ct, polygonX, polygonY, 4);
    paint.finish(nullptr);
}

} // namespace coreplayer
