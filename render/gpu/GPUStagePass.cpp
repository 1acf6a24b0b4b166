#include "render/gpu/GPUStagePass.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "player/movie/DisplayList.h"
#include "player/movie/DrawCommandList.h"
#include "player/movie/SObject.h"
#include "player/movie/ShapeParser.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GPULock.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LineStroker.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/GraphicsPathData.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

namespace coreplayer {

GPUStagePass::~GPUStagePass() = default;

bool GPUStagePass::drawStage(DisplayList& list, DisplayContext& context)
{
    auto* gl = dynamic_cast<GLDisplay*>(&context);
    return gl && context.renderKind() == DisplayContext::kGPU && drawStageInto(list, *gl);
}

void GPUStagePass::releaseResources(DisplayContext& context)
{
    auto* display = dynamic_cast<GLDisplay*>(&context);
    if (!device_ || !display || display != display_)
        return;
    gpuLockAndRecordUnconditionally(display->gpuLock(), kGPUOwnerFrameEnd, this);
    struct Unlock {
        DisplayGPULock& lock;
        ~Unlock() { gpuUnlock(lock); }
    } unlock{display->gpuLock()};
    if (!display->makeCurrent())
        return;
    device_->releaseGL();
    display->markAllDirty();
    stroked_.clear();
    ++stats_.releases;
}

bool GPUStagePass::drawStageInto(DisplayList& list, GLDisplay& display)
{
    SurfacePixels* stage = display.stageSurface();
    if (!display.device() || !stage || stage->empty())
        return false;
    const GPUOwnerRecord previous = gpuLockAndRecordUnconditionally(display.gpuLock(), kGPUOwnerFrameEnd, this);
    struct Unlock {
        DisplayGPULock& lock;
        ~Unlock() { gpuUnlock(lock); }
    } unlock{display.gpuLock()};
    if (!display.makeCurrent())
        return false;
    // A new GL (a new display, or the context came back) starts afresh.
    if (!device_ || display_ != &display || !device_->owner()) {
        // The old device's display (and its context) went: its names are
        // forgotten, not deleted in this context.
        if (device_)
            device_->contextLost();
        device_ = std::make_unique<GPURenderDevice>(display.gl(), &display, &display);
        // The GL out of memory for a kept shape's buffers is told as the
        // display tells its own (the device draws on from client memory).
        GLDisplay* shown = &display;
        device_->onOutOfMemory = [shown] {
            if (GLDisplayEvents* events = shown->events())
                events->reportOutOfMemory();
        };
        device_->setPowerOfTwoTextures(display.device()->powerOfTwoRequired());
        display_ = &display;
    } else if (!(previous.kind == kGPUOwnerFrameEnd && previous.owner == this)) {
        device_->forgetState();
    }
    display.drainGLErrors();
    const int32_t aa = list.getAntialiasFactor();
    // What changed since the last frame, in stage pixels: when this pass drew
    // that frame, the device's target still holds it and only this is drawn
    // again (the stage's dirty set, as the software update redraws it).
    // Up to GPURenderDevice::kMaxDirtyRects of them are drawn as they are
    // (the device draws only inside them): more are merged down to that.
    SRECT dirty;
    SRECT::setEmpty(dirty);
    SRECT rects[GPURenderDevice::kMaxDirtyRects];
    int32_t rectCount = 0;
    SRECTSet set = list.stageSurface().dirty;
    while (set.count > GPURenderDevice::kMaxDirtyRects && mergeDirtyRects(true, set)) {
    }
    for (int32_t i = 0; i < set.count; ++i) {
        SRECT p = renderPixelRect(set.rects[i], aa);
        const SRECT all{0, stage->width, 0, stage->height};
        rectIntersect(p, p, all);
        if (!SRECT::isEmpty(p) && p.xmin < p.xmax && p.ymin < p.ymax) {
            rectUnion(dirty, dirty, p);
            if (rectCount < GPURenderDevice::kMaxDirtyRects)
                rects[rectCount] = p;
            ++rectCount;
        }
    }
    if (rectCount > GPURenderDevice::kMaxDirtyRects) {
        rects[0] = dirty;
        rectCount = 1;
    }
    const bool partial = lastFrameDrawn_ && !SRECT::isEmpty(dirty);
    lastFrameDrawn_ = false;
    if (!device_->beginFrame(stage->width, stage->height, std::min(aa, maxSupersample_), list.backgroundColor(),
                             partial ? rects : nullptr, rectCount)) {
        display.markAllDirty();
        ++stats_.framesDeclined;
        return false;
    }
    StageRenderOptions o;
    if (device_->partialFrames() != partialBefore_) {
        partialBefore_ = device_->partialFrames();
        o.clip = &dirty;
        ++stats_.partialFrames;
    }
    frameOK_ = true;
    pending_.clear();
    o.capture = this;
    o.regions = surfaceObserver_;
    renderStage(list, *stage, o);
    // A surface is kept while its object is cached, drawn this frame or not.
    device_->keepSurfaces(cachedSurfaceOwners(list));
    // The display's cached bindings no longer hold after the device's.
    display.markAllDirty();
    // The window still holds this pass's last frame when nobody but this
    // pass and the display's present (which draws nothing over a stage the
    // device drew, without layers) held the GL since, and the window keeps
    // its pixels.
    const bool windowKept = partial && previous.kind == kGPUOwnerFrameEnd &&
                            (previous.owner == this || previous.owner == &display) && display.contentsRetained() &&
                            display.layersInUse() == 0 && display.stageDrawnByDevice();
    if (!frameOK_ || !device_->endFrame(display.device()->windowFramebuffer(), windowKept) || !display.glOK()) {
        device_->forgetState();
        ++stats_.framesDeclined;
        return false;
    }
    device_->forgetState();
    display.setStageDrawnByDevice(true);
    ++stats_.framesDrawn;
    lastFrameDrawn_ = true;
    return true;
}

std::unordered_set<const void*> GPUStagePass::cachedSurfaceOwners(DisplayList& list)
{
    std::unordered_set<const void*> owners;
    if (SObject* root = list.getRoot())
        walkSubtree(static_cast<const SObject*>(root), [&](const SObject* n) {
            if (n != root && n->has(SObject::kRemoved))
                return false;
            if (usesOwnSurface(*n))
                owners.insert(n->aux().cacheSurface);
            return true;
        });
    return owners;
}

namespace {

template <typename T>
void append(std::vector<uint8_t>& out, const T& v)
{
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof v);
}

// The query's matrix as (a, b, c, d, tx, ty) in device units; false
// without one.
bool affineOf(const KeptShapeQuery& q, double out[6])
{
    if (q.pixelToDevice) {
        std::memcpy(out, q.pixelToDevice, 6 * sizeof(double));
    } else if (q.matrix) {
        out[0] = MATRIX::getA(*q.matrix);
        out[1] = MATRIX::getB(*q.matrix);
        out[2] = MATRIX::getC(*q.matrix);
        out[3] = MATRIX::getD(*q.matrix);
        out[4] = q.matrix->tx;
        out[5] = q.matrix->ty;
    } else {
        return false;
    }
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(out[i]))
            return false;
    return true;
}

// The hash of a triangle list's key (megabytes for large meshes, hashed
// every frame): eight bytes a step.
uint64_t meshKeyHash(const uint8_t* key, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, key + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 29;
    }
    for (; i < length; ++i)
        h = (h ^ key[i]) * 0x100000001B3ull;
    return h ^ (h >> 32);
}

} // namespace

bool GPUStagePass::shapeKey(const KeptShapeQuery& q)
{
    double l[6];
    if (!q.data || q.length <= 0 || !affineOf(q, l) || !q.colorTransform)
        return false;
    const double det = l[0] * l[3] - l[1] * l[2];
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-18))
        return false;
    // Scales within a factor of about 1.4 of each other share a bucket.
    const int32_t bucket = int32_t(std::clamp(std::lround(std::log2(std::fabs(det)) * 0.5), -64l, 64l));
    key_.clear();
    append(key_, q.tag);
    append(key_, q.ratio);
    append(key_, q.contentVersion);
    append(key_, q.aaFactor);
    append(key_, bucket);
    const ColorTransform& c = *q.colorTransform;
    const int16_t ct[8] = {c.aMul, c.aAdd, c.rMul, c.rAdd, c.gMul, c.gAdd, c.bMul, c.bAdd};
    append(key_, c.flags);
    for (int16_t v : ct)
        append(key_, c.flags ? v : int16_t(0));
    append(key_, q.length);
    key_.insert(key_.end(), q.data, q.data + q.length);
    return true;
}

void GPUStagePass::appendLinear(const double m[6])
{
    double l[4] = {m[0], m[1], m[2], m[3]};
    append(key_, l);
}

bool GPUStagePass::keptShape(const KeptShapeQuery& q, size_t position)
{
    if (!device_ || !shapeKey(q))
        return false;
    double l[6];
    affineOf(q, l);
    if (stroked_.count(GPUShapeCache::hashKey(key_.data(), key_.size())))
        appendLinear(l);
    GPUKeptShape* kept =
        device_->shapeCache().peek(key_.data(), key_.size(), GPUShapeCache::hashKey(key_.data(), key_.size()));
    if (!kept)
        return false;
    const double* k = kept->linear;
    // The move from the pixels the meshes were made in: this matrix after
    // the inverse of theirs.
    const double det = k[0] * k[3] - k[1] * k[2];
    const double inv[4] = {k[3] / det, -k[1] / det, -k[2] / det, k[0] / det};
    double d[4] = {l[0] * inv[0] + l[2] * inv[1], l[1] * inv[0] + l[3] * inv[1], l[0] * inv[2] + l[2] * inv[3],
                   l[1] * inv[2] + l[3] * inv[3]};
    if (kept->strokes) {
        if (std::memcmp(l, k, 4 * sizeof(double)) != 0)
            return false;
        // Hinted lines were snapped to the pixels they lay in.
        const int64_t unit = q.aaFactor > 0 ? q.aaFactor : 1;
        if (kept->snapped && ((int64_t(l[4]) - int64_t(kept->tx)) % unit != 0 ||
                              (int64_t(l[5]) - int64_t(kept->ty)) % unit != 0))
            return false;
        d[0] = d[3] = 1;
        d[1] = d[2] = 0;
    } else {
        // Flattened curves stay within tolerance while the move scales by no
        // more than 2 either way.
        const double p = d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3];
        const double q2 = std::fabs(d[0] * d[3] - d[1] * d[2]);
        const double root = std::sqrt(std::max(0.0, p * p - 4 * q2 * q2));
        const double smax = std::sqrt((p + root) * 0.5), smin = std::sqrt(std::max(0.0, (p - root) * 0.5));
        if (!std::isfinite(smax) || smax > 2.0 || smin < 0.5)
            return false;
    }
    const double tx = l[4] - (d[0] * kept->tx + d[2] * kept->ty);
    const double ty = l[5] - (d[1] * kept->tx + d[3] * kept->ty);
    // Drawn from: it counts as drawn this frame (a rejected one may be
    // replaced by the drawing built instead).
    Pending p;
    if (q.layers) {
        if (!layerPath(q.layers, p.layers, p.layersHidden))
            return false; // shader blends: the drawing goes to the software renderer
        if (!p.layers.empty()) {
            // Only solid colours are drawn from the cache in layers (other
            // fills are built again there).
            if (!kept->strokeMeshes.empty())
                return false;
            for (const GPUKeptMesh& m : kept->meshes)
                if (m.fill.program != GPURenderDevice::kSolid)
                    return false;
            p.group = (int64_t(p.layers[0].level) << 16 | uint16_t(p.layers[0].id)) + 1;
            if (p.layers.size() == 1 && !p.layersHidden && !p.layers[0].hasTransform &&
                GPURenderDevice::blendsDirectly(p.layers[0].mode) && kept->meshes.size() == 1 && kept->strokeMeshes.empty())
                p.directMode = p.layers[0].mode;
        }
    }
    // Its bitmaps must still be the pixels it was made from: a shape's as
    // its ids find them now, a list's and a picture's as the query has them
    // (a picture's own bitmap is drawn whatever its pixels).
    if (!kept->bitmaps.empty()) {
        RenderFillBitmaps* library = q.definition ? renderFillBitmaps() : nullptr;
        if (q.definition ? !library : !q.bitmaps || q.bitmaps->size() != kept->bitmaps.size())
            return false;
        for (size_t j = 0; j < kept->bitmaps.size(); ++j) {
            const GPUKeptBitmap& b = kept->bitmaps[j];
            RFillBitmap* found = nullptr;
            if (library)
                found = library->find(*q.definition, b.id);
            else if ((*q.bitmaps)[j].first == b.id)
                found = (*q.bitmaps)[j].second;
            const RPixelsIdentity now = found ? found->pixelsIdentity() : RPixelsIdentity{};
            if (now.key != b.pixels.key || now.version != b.pixels.version)
                return false;
            p.bitmaps.emplace_back(b.id, found);
        }
    }
    device_->shapeCache().touch(*kept);
    if (q.picture)
        if (auto* sp = dynamic_cast<RenderSurfacePicture*>(p.bitmaps.empty() ? nullptr : p.bitmaps[0].second))
            stats_.surfacesKept += sp->kept;
    p.position = position;
    p.kept = kept;
    if (q.picture && q.deviceToBitmap) {
        p.mapped = true;
        p.deviceToBitmap = *q.deviceToBitmap;
    } else if (!q.picture && q.matrix) {
        p.placed = true;
        p.drawing = !q.definition;
        p.objectToDevice = *q.matrix;
        p.aaFactor = q.aaFactor;
    }
    if (q.clip) {
        p.clipped = true;
        p.clip = *q.clip;
    }
    p.mask = q.mask;
    const double units = q.aaFactor > 0 ? q.aaFactor : 1;
    const float move[6] = {float(d[0]), float(d[1]), float(d[2]), float(d[3]), float(tx / units), float(ty / units)};
    std::memcpy(p.move, move, sizeof move);
    pending_.push_back(std::move(p));
    ++(q.picture ? stats_.keptPictures : stats_.keptDraws);
    return true;
}

void GPUStagePass::filedShape(const KeptShapeQuery& q, size_t position)
{
    if (!device_ || !shapeKey(q))
        return;
    double l[6];
    affineOf(q, l);
    if (q.strokes) {
        // Kept per linear part: a stroke's outline does not scale with its
        // shape everywhere (hairlines, strokes that do not scale).
        if (stroked_.size() >= kMaxStroked)
            stroked_.clear();
        stroked_.insert(GPUShapeCache::hashKey(key_.data(), key_.size()));
        appendLinear(l);
    }
    Pending p;
    p.position = position;
    p.key = key_;
    p.hash = GPUShapeCache::hashKey(key_.data(), key_.size());
    std::memcpy(p.linear, l, sizeof p.linear);
    p.tx = l[4];
    p.ty = l[5];
    p.units = q.aaFactor;
    p.strokes = q.strokes;
    p.snapped = q.snapped;
    p.picture = q.picture;
    if (q.bitmaps)
        p.bitmaps = *q.bitmaps;
    pending_.push_back(std::move(p));
}

bool GPUStagePass::drawsTriangles(const GraphicsCommands& g, const KeptShapeQuery& q, size_t position)
{
    double l[6];
    const GraphicsPathData* d = g.pathStore();
    if (!device_ || !d || !q.colorTransform || !q.matrix || !affineOf(q, l))
        return false;
    // One fill and the triangle batches it fills, nothing else.
    const uint32_t* fill = nullptr;
    bool ended = false;
    batches_.clear();
    key_.clear();
    const uint8_t tag[4] = {'T', 'R', 'I', 'S'};
    key_.insert(key_.end(), tag, tag + 4);
    auto bytes = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        key_.insert(key_.end(), b, b + n);
    };
    const uint32_t* r = g.firstRecord();
    for (uint32_t i = 0; r && i < g.recordCount; ++i, r = GraphicsCommands::nextRecord(r)) {
        const uint8_t kind = GraphicsCommands::recordKind(r), size = GraphicsCommands::recordSize(r);
        if (size == 0)
            return false;
        if (kind == GraphicsCommands::kMarker || kind == GraphicsCommands::kUnused)
            break;
        switch (kind) {
        case GraphicsCommands::kMoveTo:
            // drawTriangles begins each batch with a path break.
            if (!GraphicsCommands::recordByte(r, 2))
                return false;
            continue;
        case GraphicsCommands::kEndFill:
            ended = fill != nullptr;
            continue;
        case GraphicsCommands::kBeginFill:
        case GraphicsCommands::kBitmapFill:
            if (fill || ended || (kind == GraphicsCommands::kBitmapFill && GraphicsCommands::recordByte(r, 5)))
                return false;
            if (kind == GraphicsCommands::kBitmapFill && (!g.fillBitmap(r)))
                return false;
            fill = r;
            bytes(r, size_t(size) * 4);
            if (kind == GraphicsCommands::kBitmapFill) {
                const MATRIX& m = g.bitmapMatrix(r);
                bytes(&m, sizeof m);
            }
            break;
        case GraphicsCommands::kTriangleBatch: {
            if (!fill || ended)
                return false;
            const TriangleRange t = GraphicsCommands::triangleRange(r);
            if (t.firstVertex < 0 || t.endVertex > int32_t(d->data.size()) || t.firstVertex > t.endVertex ||
                t.firstIndex < 0 || t.endIndex > int32_t(d->commands.size()) || t.firstIndex > t.endIndex ||
                t.firstUvt < 0 || t.endUvt > int32_t(d->uvt.size()) || t.firstUvt > t.endUvt ||
                !std::isfinite(t.culling))
                return false;
            bytes(r, size_t(size) * 4);
            bytes(d->data.data() + t.firstVertex, size_t(t.endVertex - t.firstVertex) * sizeof(float));
            bytes(d->commands.data() + t.firstIndex, size_t(t.endIndex - t.firstIndex) * sizeof(int32_t));
            if (GraphicsCommands::recordKind(fill) == GraphicsCommands::kBitmapFill)
                bytes(d->uvt.data() + t.firstUvt, size_t(t.endUvt - t.firstUvt) * sizeof(float));
            batches_.push_back(r);
            break;
        }
        default:
            return false;
        }
        if (key_.size() > (size_t(1) << 26))
            return false;
    }
    if (!fill || batches_.empty())
        return false;
    // Meshes past half the mesh cache's budget are left to the plain path
    // (and its limits).
    size_t meshBytes = 0;
    for (const uint32_t* b : batches_) {
        const TriangleRange t = GraphicsCommands::triangleRange(b);
        const size_t vertices = size_t(t.endVertex - t.firstVertex) / 2, indices = size_t(t.endIndex - t.firstIndex);
        meshBytes += vertices >= size_t(GPUTriangleMesh::kMaxIndexedVertices) && indices
                     ? indices * GPUTriangleMesh::kStride
                     : vertices * GPUTriangleMesh::kStride + indices * 2;
    }
    if (meshBytes > GPUMeshCache::kMaxBytes / 2)
        return false;
    const double units = q.aaFactor > 0 ? q.aaFactor : 1;
    double move[6];
    for (int k = 0; k < 6; ++k)
        move[k] = l[k] / units;
    Pending p;
    if (!meshFill(g, fill, q, move, p.meshFill))
        return false;
    const uint64_t hash = meshKeyHash(key_.data(), key_.size());
    GPUKeptMeshList* list = device_->meshCache().find(key_, hash);
    if (!list) {
        auto made = std::make_unique<GPUKeptMeshList>();
        const bool bitmap = GraphicsCommands::recordKind(fill) == GraphicsCommands::kBitmapFill;
        GPUColorFill colour;
        GPUBitmapFill picture;
        if (bitmap) {
            picture.repeat = GraphicsCommands::recordByte(fill, 6) ? 1 : 0;
            picture.smooth = GraphicsCommands::recordByte(fill, 7) ? 1 : 0;
            picture.setMatrix(g.bitmapMatrix(fill));
        }
        for (const uint32_t* b : batches_) {
            const TriangleRange t = GraphicsCommands::triangleRange(b);
            GPUMeshDescription desc;
            desc.vertices = d->data.data() + t.firstVertex;
            desc.vertexCount = (t.endVertex - t.firstVertex) / 2;
            // As the rasteriser maps them: (u, v, t) when there are three a
            // vertex, (u, v) when there are at least two.
            const int32_t n = desc.vertexCount, uvt = t.endUvt - t.firstUvt;
            if (bitmap && n > 0 && uvt >= 2 * n) {
                desc.uvt = d->uvt.data() + t.firstUvt;
                desc.uvtHasT = uvt == 3 * n;
            }
            if (t.endIndex > t.firstIndex) {
                desc.indices = d->commands.data() + t.firstIndex;
                desc.indexCount = t.endIndex - t.firstIndex;
            }
            desc.culling = t.culling > 0 ? 1 : t.culling < 0 ? -1 : 0;
            desc.fill = bitmap ? static_cast<const GPUFill*>(&picture) : &colour;
            if (auto mesh = buildTriangleMesh(desc)) {
                made->meshes.push_back(std::move(mesh));
                ++stats_.meshesBuilt;
            }
        }
        made->key = key_;
        made->hash = hash;
        list = device_->meshCache().insert(std::move(made));
    }
    p.position = position;
    p.meshes = list;
    p.units = int32_t(units);
    for (int k = 0; k < 6; ++k)
        p.move[k] = float(move[k]);
    if (q.clip) {
        p.clipped = true;
        p.clip = *q.clip;
    }
    pending_.push_back(std::move(p));
    ++stats_.meshLists;
    return true;
}

bool GPUStagePass::meshFill(const GraphicsCommands& g, const uint32_t* r, const KeptShapeQuery& q, const double m[6],
                            GPUMeshFill& out)
{
    const ColorTransform* ct = q.colorTransform;
    if (GraphicsCommands::recordKind(r) == GraphicsCommands::kBeginFill) {
        const uint32_t rgb = static_cast<uint32_t>(GraphicsCommands::recordInt32(r, 8));
        const int alpha = (GraphicsCommands::recordInt16(r, 6) / 100) & 255;
        rows_.setKind(RColor::kSolid);
        rows_.setSolid(ct, int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255), alpha);
        return device_->describeFill(rows_, out);
    }
    RFillBitmap* b = g.fillBitmap(r);
    if (!b)
        return false;
    rows_.setKind(RColor::kBitmap);
    RBitmapFill* f = rows_.bitmapFill();
    f->bitmap = b;
    f->matrix = g.bitmapMatrix(r);
    f->fillType = static_cast<int16_t>(0x40 | (GraphicsCommands::recordByte(r, 6) ? 1 : 0) |
                                       (GraphicsCommands::recordByte(r, 7) ? 0 : 2));
    if (ct)
        f->colorTransform = *ct;
    else
        ColorTransform::setIdentity(f->colorTransform);
    b->prepareForDrawing();
    prepareBitmapFillColour(&rows_, *q.matrix, q.aaFactor);
    if (rows_.kind != RColor::kBitmap || !device_->describeFill(rows_, out) || out.program != GPURenderDevice::kBitmap)
        return false;
    // The rows map stage pixels; the mesh's points are the drawing's own.
    auto compose = [&](float* row) {
        const double a = row[0], c = row[1], t = row[2];
        row[0] = float(a * m[0] + c * m[1]);
        row[1] = float(a * m[2] + c * m[3]);
        row[2] = float(a * m[4] + c * m[5] + t);
    };
    compose(out.mapX);
    compose(out.mapY);
    // The nearest rows are this frame's own, of the pixels drawn on.
    out.nearDrawn = out.nearest;
    return true;
}

void GPUStagePass::lendBitmaps(GPUKeptShape& shape, const Pending* p)
{
    auto lend = [&](GPUMeshFill& fill, int32_t bitmap) {
        // A gradient takes the frame's mapping, made from its own matrix as
        // a fresh fill's is (the kept one moved rounds otherwise to other
        // bands and seams wherever the shape moves).
        if (p && p->placed) {
            MATRIX m{};
            const bool spreads = fill.spread != 0;
            if (p->drawing)
                setGradientDeviceMatrix(m, fill.gradientMatrix, p->objectToDevice, p->aaFactor, spreads,
                                        fill.gradientType);
            else
                shapeGradientMapping(m, fill.gradientMatrix, p->objectToDevice, p->aaFactor, spreads);
            GPURenderDevice::lendGradientRows(fill, &m, p->move);
        } else {
            GPURenderDevice::lendGradientRows(fill, nullptr, nullptr);
        }
        if (bitmap < 0)
            return;
        fill.bitmap = p && size_t(bitmap) < p->bitmaps.size() ? p->bitmaps[size_t(bitmap)].second : nullptr;
        // Unsmoothed texels are the frame's own, not the ones of the kept
        // mesh moved (which round otherwise at texel edges): a picture's as
        // the query maps it, a shape's or list's fill mapped from its own
        // matrix as a fresh fill of the frame is.
        fill.nearDrawn = false;
        if (p && p->mapped) {
            GPURenderDevice::lendNearestRows(fill, p->deviceToBitmap);
        } else if (p && p->placed && fill.bitmap && fill.program == GPURenderDevice::kBitmap && !fill.smooth &&
                   fill.pixelCentres && !fill.perspective) {
            rows_.setKind(RColor::kBitmap);
            RBitmapFill* f = rows_.bitmapFill();
            f->bitmap = fill.bitmap;
            f->matrix = fill.fillMatrix;
            prepareBitmapFillColour(&rows_, p->objectToDevice, p->aaFactor);
            if (rows_.kind == RColor::kBitmap)
                GPURenderDevice::lendNearestRows(fill, rows_.bitmapFill()->deviceToBitmap);
            rows_.setKind(RColor::kSolid);
        }
    };
    for (GPUKeptMesh& m : shape.meshes)
        lend(m.fill, m.bitmap);
    for (GPUKeptStroke& k : shape.strokeMeshes)
        lend(k.fill, k.bitmap);
}

bool GPUStagePass::runsFilters(const SurfaceFilterList& filters, const SurfaceFilterScale& scale, int32_t width,
                               int32_t height)
{
    return device_ && GPURenderDevice::runsFilters(filters, device_->convolutionTapLimit()) &&
           GPURenderDevice::filterFetches(filters, scale, width, height) <= GPURenderDevice::kMaxFilterFetches;
}

bool GPUStagePass::outlineStrokes(RenderPaint& paint, const std::vector<const RenderStrokeLine*>& lines)
{
    REdge* edges = nullptr;
    {
        CurveEdgeBuilder builder(&paint.allocator(), lines.front()->contentVersion, &edges);
        LineStroker stroker(&builder, paint.aaFactor(), 0, 0x300);
        for (const RenderStrokeLine* line : lines) {
            LineStyleEntry style;
            style.colour = line->colour;
            style.width = uint16_t(std::clamp(line->width, 0, 0xffff));
            style.miterLimit = line->miterLimit;
            style.flags = line->flags;
            stroker.beginStroke(style);
            for (const SCURVE& c : line->curves)
                stroker.addCurve(c);
            stroker.endStroke();
        }
    }
    const int32_t units = paint.aaFactor() > 0 ? paint.aaFactor() : 1;
    const bool ok = tessellator_.tessellate(edges, units, outlineMeshes_);
    paint.allocator().freeList(edges);
    // Thin lines outlined take their rows as those drawn as lines do.
    const bool thin = std::all_of(lines.begin(), lines.end(), [](const RenderStrokeLine* l) { return l->thin; });
    const float down = thin ? float(GPUStrokeBuilder::kRowTop / units) : 0.0f;
    for (GPUFillMesh& m : outlineMeshes_) {
        if (down != 0)
            for (size_t i = 1; i < m.vertices.size(); i += 2)
                m.vertices[i] += down;
        meshes_.push_back(std::move(m));
    }
    outlineMeshes_.clear();
    return ok;
}

void GPUStagePass::keep(const Pending& p, const std::vector<GPUFillMesh>& meshes,
                        const std::vector<GPUStrokeMesh>& strokes)
{
    auto shape = std::make_unique<GPUKeptShape>();
    for (const auto& [id, bitmap] : p.bitmaps)
        shape->bitmaps.push_back({id, bitmap ? bitmap->pixelsIdentity() : RPixelsIdentity{}});
    // A bitmap fill is kept when its shape's bitmap id (or its list's
    // bitmap) found it and its pixels stay as they are while their identity
    // does; the fill holds the bitmap's index, and the bitmap found by the
    // id in the frame it is drawn in. A picture's quad is drawn with the
    // frame's picture, whatever its pixels.
    auto bitmapOf = [&](GPUMeshFill& fill, int32_t& index) {
        if (fill.program != GPURenderDevice::kBitmap)
            return true;
        if (!fill.bitmap || fill.perspective || (!p.picture && fill.bitmap->pixelsIdentity().version == 0))
            return false;
        for (size_t j = 0; j < p.bitmaps.size(); ++j)
            if (p.bitmaps[j].second == fill.bitmap) {
                index = int32_t(j);
                fill.bitmap = nullptr;
                return true;
            }
        return false;
    };
    shape->meshes.resize(meshes.size());
    for (size_t i = 0; i < meshes.size(); ++i) {
        GPUKeptMesh& k = shape->meshes[i];
        if (!device_->describeFill(*meshes[i].colour, k.fill) || !bitmapOf(k.fill, k.bitmap))
            return;
        k.vertices = meshes[i].vertices;
        k.indices = meshes[i].indices;
        k.batches = meshes[i].batches;
    }
    shape->strokeMeshes.resize(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i) {
        const GPUStrokeMesh& m = strokes[i];
        GPUKeptStroke& k = shape->strokeMeshes[i];
        GPUMeshFill described;
        if (!device_->describeFill(*m.colour, described) || !bitmapOf(described, k.bitmap) ||
            !k.describe(m.style, std::move(described)))
            return;
        k.newGroup = i == 0 || strokes[i - 1].colour != m.colour;
        k.halfWidth = m.halfWidth;
        k.lineWidth = m.lineWidth;
        k.vertices = m.vertices;
        k.indices = m.indices;
        while (k.before < meshes.size() && meshes[k.before].order < m.order)
            ++k.before;
    }
    shape->key = p.key;
    shape->hash = p.hash;
    std::memcpy(shape->linear, p.linear, sizeof p.linear);
    shape->tx = p.tx;
    shape->ty = p.ty;
    shape->unitsPerPixel = p.units;
    shape->strokes = p.strokes;
    shape->snapped = p.snapped;
    device_->shapeCache().insert(std::move(shape));
}

void GPUStagePass::maskChain(RenderPaint& paint, RColor* first, std::vector<RColor*>& out) const
{
    out.clear();
    for (RColor* c = first; c && c != RColor::clipEnd() && !paint.captureClipRect(c); c = c->clipParent)
        out.push_back(c);
    std::reverse(out.begin(), out.end());
}

void GPUStagePass::popMask()
{
    MaskLevel& m = masks_.back();
    device_->clearMask(m.bit, m.bounds);
    poppedMasks_.insert(m.clip);
    masks_.pop_back();
}

bool GPUStagePass::syncMasks(const std::vector<RColor*>& chain)
{
    size_t k = 0;
    while (k < masks_.size() && k < chain.size() && masks_[k].clip == chain[k])
        ++k;
    while (masks_.size() > k)
        popMask();
    for (; k < chain.size(); ++k) {
        // A mask whose bit was given back cannot be drawn again, and the
        // stencil has no bit for an eighth level: the software renderer
        // draws such a frame.
        if (masks_.size() >= size_t(GPURenderDevice::kMaskBits) || poppedMasks_.count(chain[k]))
            return false;
        MaskLevel m;
        m.clip = chain[k];
        m.bit = 0x40u >> masks_.size();
        masks_.push_back(m);
        ++stats_.masks;
    }
    return true;
}

bool GPUStagePass::layerPath(const LayerStack* s, std::vector<LayerLevel>& out, bool& skip) const
{
    out.clear();
    skip = false;
    if (!s)
        return true;
    for (int i = 0; i < s->depth && i < LayerStack::kMaxDepth; ++i) {
        const int mode = s->blendModes[i];
        if (mode == 1)
            continue;
        if (mode == 15 || mode < 1 || mode > 15)
            return false; // shader blends are the software renderer's
        // The stage keeps no alpha: an alpha or erase layer in no group of
        // its own is not drawn on it (as the rasteriser composes it).
        if ((mode == 11 || mode == 12) && out.empty())
            skip = true;
        const ColorTransform* t = s->transform(i);
        LayerLevel l;
        l.level = i;
        l.id = s->layerIds[i];
        l.mode = mode;
        if (t && t->flags) {
            l.hasTransform = true;
            l.transform = *t;
        }
        out.push_back(l);
    }
    return true;
}

bool GPUStagePass::syncLayers(const std::vector<LayerLevel>& path)
{
    size_t k = 0;
    while (k < layers_.size() && k < path.size() && layers_[k].level == path[k].level && layers_[k].id == path[k].id)
        ++k;
    while (layers_.size() > k) {
        const LayerLevel& l = layers_.back();
        if (!device_->popLayer(l.mode, l.hasTransform ? &l.transform : nullptr))
            return false;
        layers_.pop_back();
        ++stats_.layers;
    }
    for (; k < path.size(); ++k) {
        if (!device_->pushLayer(path[k].mode))
            return false;
        layers_.push_back(path[k]);
    }
    return true;
}

bool GPUStagePass::unwind()
{
    static const std::vector<RColor*> kNoMasks;
    static const std::vector<LayerLevel> kNoLayers;
    const bool ok = syncLayers(kNoLayers);
    syncMasks(kNoMasks);
    device_->setMaskTest(0);
    return ok;
}

void GPUStagePass::findDirectBlends(const std::vector<REdge*>& edges, const std::vector<RenderStrokeLine>& lines)
{
    const size_t n = edges.size();
    direct_.assign(n, 0);
    // The outermost group of each drawing (0: none; masks are skipped over).
    groups_.assign(n, 0);
    std::vector<int64_t>& group = groups_;
    std::vector<uint8_t> isMask(n, 0);
    // The drawings of each group, by every level they lie in, and the
    // innermost group of each drawing.
    std::unordered_map<int64_t, int32_t> members;
    std::vector<int64_t> inner(n, 0);
    auto groupKey = [](const LayerLevel& l) { return (int64_t(l.level) << 16 | uint16_t(l.id)) + 1; };
    // The first centre line of each drawing (a stroke of its own colour:
    // such drawings are not of one colour).
    std::vector<RColor*> lineColour(n, nullptr);
    for (auto l = lines.rbegin(); l != lines.rend(); ++l)
        if (l->drawing < n)
            lineColour[l->drawing] = l->colour;
    bool hidden = false;
    for (size_t i = 0; i < n; ++i) {
        RColor* first = nullptr;
        for (REdge* e = edges[i]; e && !first; e = e->next)
            first = e->colour1;
        if (!first)
            first = lineColour[i];
        if (!first || first->kind == RColor::kClip) {
            isMask[i] = 1;
            continue;
        }
        if (!first->layerStack || !layerPath(first->layerStack, path_, hidden) || path_.empty())
            continue;
        group[i] = groupKey(path_[0]);
        for (const LayerLevel& l : path_)
            ++members[groupKey(l)];
        inner[i] = groupKey(path_.back());
        // Straight in: a drawing alone in a group of one level that blends
        // directly; or alone in an alpha level, drawn into the layer below
        // (or the cached surface: on the stage such a level is not drawn)
        // with the alpha blend, which touches only the pixels it covers,
        // also where its alpha is 0, as the rasteriser composes it.
        const LayerLevel& last = path_.back();
        const bool alpha = last.mode == 11;
        if ((!alpha && (path_.size() != 1 || hidden || !GPURenderDevice::blendsDirectly(last.mode))) ||
            last.hasTransform)
            continue;
        bool one = !lineColour[i];
        for (REdge* e = edges[i]; e && one; e = e->next)
            one = (!e->colour1 || e->colour1 == first) && !e->colour2;
        if (one)
            direct_[i] = last.mode;
    }
    // Only a group's one drawing is drawn straight in. Its others need not
    // lie next to it: a cached surface's subtree comes between (an object
    // and its mask both cached: the object in a group, the mask's picture
    // after the mask's own drawings, in an alpha level of the same group).
    for (size_t i = 0; i < n; ++i)
        if (direct_[i] && members[inner[i]] > 1)
            direct_[i] = 0;
}

bool GPUStagePass::endSurface(const RenderSurfacePicture& picture, bool smoothed)
{
    // The surface's layers are composited into it; its masks go with its
    // stencil.
    static const std::vector<LayerLevel> kNoLayers;
    const bool ok = syncLayers(kNoLayers) && device_->endSurface(picture.filters, &picture.filterScale, smoothed);
    if (!below_.empty()) {
        std::swap(below_.back().masks, masks_);
        std::swap(below_.back().layers, layers_);
        std::swap(below_.back().popped, poppedMasks_);
        below_.pop_back();
    }
    return ok;
}

void GPUStagePass::inSurfaces(RenderPaint& paint, const std::vector<REdge*>& edges)
{
    // Inside a surface nothing is drawn straight in with a blend mode: the
    // surface is not opaque (but for the alpha blend, which is exact over
    // any pixels).
    size_t surface = 0;
    int32_t depth = 0;
    for (size_t i = 0; i < edges.size(); ++i) {
        RColor* first = nullptr;
        for (REdge* e = edges[i]; e && !first; e = e->next)
            first = e->colour1;
        if (first && first->kind == RColor::kBitmap && first->bitmapFill())
            if (auto* sp = dynamic_cast<RenderSurfacePicture*>(first->bitmapFill()->bitmap); sp && !sp->kept)
                --depth;
        if (surface < paint.captureSurfaces.size() && paint.captureSurfaces[surface]->begin == i)
            depth += !paint.captureSurfaces[surface++]->kept;
        else if (depth > 0 && direct_[i] != 11)
            direct_[i] = 0;
    }
}

void GPUStagePass::drawings(RenderPaint& paint, const std::vector<REdge*>& edges, bool complete)
{
    masks_.clear();
    layers_.clear();
    poppedMasks_.clear();
    below_.clear();
    if (!complete) {
        frameOK_ = false;
        pending_.clear();
        return;
    }
    const double units = paint.aaFactor() > 0 ? paint.aaFactor() : 1;
    // Everything must be drawable before anything is drawn: a declined
    // frame leaves the window as it was.
    bool skip = false;
    const RColor* checked = nullptr; // edges of one colour come in runs
    for (REdge* list : edges)
        for (REdge* e = list; e; e = e->next) {
            if (e->colour1 != checked && e->colour1 &&
                (!device_->canDraw(*e->colour1) || !layerPath(e->colour1->layerStack, path_, skip))) {
                frameOK_ = false;
                pending_.clear();
                return;
            }
            checked = e->colour1;
            if (e->colour2 && !device_->canDraw(*e->colour2)) {
                frameOK_ = false;
                pending_.clear();
                return;
            }
        }
    for (const RenderStrokeLine& l : paint.captureStrokes)
        if (!l.colour || !device_->canDraw(*l.colour) || !layerPath(l.colour->layerStack, path_, skip)) {
            frameOK_ = false;
            pending_.clear();
            return;
        }
    findDirectBlends(edges, paint.captureStrokes);
    inSurfaces(paint, edges);
    // Kept shapes in blend groups: one drawn straight in must be alone in
    // its group, and a drawing whose group holds a kept shape too is
    // composited with it. (Inside surfaces drawn this frame nothing is drawn
    // straight in.)
    {
        std::unordered_map<int64_t, int32_t> members;
        for (const Pending& p : pending_)
            if (p.kept && p.group)
                ++members[p.group];
        if (!members.empty()) {
            for (size_t i = 0; i < edges.size(); ++i)
                if (groups_[i]) {
                    auto found = members.find(groups_[i]);
                    if (found != members.end()) {
                        ++found->second;
                        direct_[i] = 0;
                    }
                }
            bool surfaces = false;
            for (const RenderSurfacePicture* sp : paint.captureSurfaces)
                surfaces = surfaces || !sp->kept;
            for (Pending& p : pending_)
                if (p.directMode && (surfaces || members[p.group] != 1))
                    p.directMode = 0;
        }
    }
    size_t next = 0;
    static const std::vector<RColor*> kNoMasks;
    static const std::vector<LayerLevel> kNoLayers;
    // The kept shapes filed before the drawing at position (shapes may lie
    // in a mask and in blend layers).
    auto drawKept = [&](size_t position) {
        for (; next < pending_.size() && pending_[next].position <= position; ++next) {
            const Pending& p = pending_[next];
            if (!p.kept && !p.meshes && p.position == position)
                break; // kept after the drawing is tessellated
            if (p.meshes) {
                if (!syncLayers(kNoLayers) || !syncMasks(kNoMasks))
                    return false;
                device_->setMaskTest(0);
                device_->setClip(p.clipped ? &p.clip : nullptr, units);
                for (auto& m : p.meshes->meshes) {
                    m->frameFill = &p.meshFill;
                    const bool drawn = m->draw(*device_, p.move, float(p.units));
                    m->frameFill = nullptr;
                    if (!drawn)
                        return false;
                    ++stats_.meshDraws;
                    stats_.triangles += uint64_t(m->indexCount ? m->indexCount : m->vertexCount) / 3;
                }
            } else if (p.kept) {
                // An alpha or erase layer in no group of its own is not
                // drawn on the stage (a cached surface keeps its alpha: it
                // acts there).
                if (p.layersHidden && below_.empty())
                    continue;
                // A shape kept in a mask is drawn in the mask's stencil bits
                // (its mask was drawn before it), one in blend layers in its
                // layers or straight in with its mode.
                if (p.mask)
                    maskChain(paint, p.mask, chain_);
                if (!syncLayers(p.directMode ? kNoLayers : p.layers) || !syncMasks(p.mask ? chain_ : kNoMasks))
                    return false;
                uint32_t bits = 0;
                for (const MaskLevel& m : masks_)
                    bits |= m.bit;
                device_->setMaskTest(bits);
                device_->setClip(p.clipped ? &p.clip : nullptr, units);
                lendBitmaps(*p.kept, &p);
                device_->setDrawBlendMode(p.directMode);
                stats_.directBlends += p.directMode != 0;
                const bool drawn = device_->drawKept(*p.kept, p.move);
                device_->setDrawBlendMode(0);
                lendBitmaps(*p.kept, nullptr);
                if (!drawn)
                    return false;
            }
        }
        return true;
    };
    const std::vector<RenderStrokeLine>& lines = paint.captureStrokes;
    size_t line = 0;
    size_t surface = 0;
    // The surfaces whose pictures are drawn smoothed (scaled by their
    // object's transform, as a cacheAsBitmapMatrix picture is) and larger
    // than their pixels along either axis (a stage pixel steps less than a
    // texel): such a picture shows its edges' coverage enlarged, and the
    // few rotated samples a pixel of a multisampled target give curved and
    // slanted edges other coverage than the software's; over multisampled
    // targets these are drawn supersampled as filter inputs are.
    std::unordered_set<const RenderSurfacePicture*> enlargedPictures;
    if (!paint.captureSurfaces.empty())
        for (REdge* list : edges) {
            RColor* c = nullptr;
            for (REdge* e = list; e && !c; e = e->next)
                c = e->colour1;
            if (!c || c->kind != RColor::kBitmap || !c->bitmapFill() || (c->bitmapFill()->fillType & 2) != 0)
                continue;
            auto* sp = dynamic_cast<const RenderSurfacePicture*>(c->bitmapFill()->bitmap);
            if (!sp)
                continue;
            // Stage pixels to texels, 16.16 (a 1/1000 margin for rounding).
            const MATRIX& m = c->bitmapFill()->deviceToBitmap;
            const double step = 65536.0 * 0.999;
            if (std::hypot(double(m.a), double(m.b)) < step || std::hypot(double(m.c), double(m.d)) < step)
                enlargedPictures.insert(sp);
        }
    for (size_t i = 0; i < edges.size(); ++i) {
        if (!drawKept(i)) {
            frameOK_ = false;
            break;
        }
        // Every colour of a drawing lies in the same clips and layers.
        RColor* first = nullptr;
        for (REdge* e = edges[i]; e && !first; e = e->next)
            first = e->colour1;
        // A cached surface's subtree is drawn into its texture: from its
        // marker up to its picture, which then draws the texture.
        if (first && first->kind == RColor::kBitmap && first->bitmapFill())
            if (auto* sp = dynamic_cast<RenderSurfacePicture*>(first->bitmapFill()->bitmap)) {
                if (sp->kept) {
                    ++stats_.surfacesKept;
                } else if (!endSurface(*sp, (first->bitmapFill()->fillType & 2) == 0)) {
                    frameOK_ = false;
                    break;
                }
            }
        if (surface < paint.captureSurfaces.size() && paint.captureSurfaces[surface]->begin == i) {
            const RenderSurfacePicture& sp = *paint.captureSurfaces[surface++];
            if (!sp.kept) {
                ++stats_.surfacesDrawn;
                // What is open below (masks, layers, the clip) stays open
                // there: the picture is drawn in it.
                if (!device_->beginSurface(sp.owner, sp.version, sp.x, sp.y, sp.width, sp.height,
                                           sp.filters != nullptr || enlargedPictures.count(&sp) != 0)) {
                    frameOK_ = false;
                    break;
                }
                below_.emplace_back();
                std::swap(below_.back().masks, masks_);
                std::swap(below_.back().layers, layers_);
                std::swap(below_.back().popped, poppedMasks_);
                device_->setClip(nullptr, units);
            }
            continue;
        }
        while (line < lines.size() && lines[line].drawing < i)
            ++line;
        const size_t firstLine = line;
        size_t endLine = line;
        while (endLine < lines.size() && lines[endLine].drawing == i)
            ++endLine;
        if (!first && firstLine < endLine)
            first = lines[firstLine].colour;
        const bool mask = first && first->kind == RColor::kClip;
        bool hidden = false;
        if (mask) {
            maskChain(paint, first, chain_);
        } else if (first) {
            maskChain(paint, first->clipParent, chain_);
            if (!layerPath(first->layerStack, path_, hidden)) {
                frameOK_ = false;
                break;
            }
            // A cached surface keeps its alpha: alpha and erase act on it.
            hidden = hidden && below_.empty();
            // Straight in: into the layer below the drawing's own level.
            if (direct_[i] && !path_.empty())
                path_.pop_back();
            // An alpha or erase layer in no group of its own acts on a
            // cached surface, which keeps its alpha, not on the stage.
            hidden = hidden && below_.empty();
            if (!hidden && !syncLayers(path_)) {
                frameOK_ = false;
                break;
            }
        }
        if (!first || hidden)
            continue;
        const SRECT* clip = i < paint.captureClips.size() && !SRECT::isEmpty(paint.captureClips[i]) ? &paint.captureClips[i]
                                                                                                 : nullptr;
        if (!syncMasks(chain_)) {
            frameOK_ = false;
            break;
        }
        device_->setClip(clip, units);
        if (!mask && first->kind == RColor::kBitmap && first->bitmapFill()) {
            // Text's glyphs go through the glyph atlas.
            if (auto* glyph = dynamic_cast<RenderGlyphUse*>(first->bitmapFill()->bitmap)) {
                uint32_t bits = 0;
                for (const MaskLevel& m : masks_)
                    bits |= m.bit;
                device_->setMaskTest(bits);
                device_->setDrawBlendMode(direct_[i]);
                const bool drawn = device_->drawGlyph(*glyph);
                device_->setDrawBlendMode(0);
                if (drawn) {
                    ++stats_.glyphs;
                    continue;
                }
            }
        }
        ++stats_.tessellations;
        if (!tessellator_.tessellate(edges[i], units, meshes_)) {
            ++stats_.drawingsRefused;
            frameOK_ = false;
            break;
        }
        strokes_.clear();
        bool outlined = false;
        // The lines of one colour are one stroke: extruded together, or
        // outlined together (their outlines are one fill, which covers each
        // pixel once as the rasteriser's does).
        // (Lines by colour, each colour's in filing order: a drawing may
        // hold very many.)
        lineOrder_.clear();
        for (size_t k = firstLine; k < endLine; ++k)
            lineOrder_.push_back(k);
        std::stable_sort(lineOrder_.begin(), lineOrder_.end(), [&](size_t a, size_t b) {
            return std::less<const RColor*>()(lines[a].colour, lines[b].colour);
        });
        for (size_t at = 0; at < lineOrder_.size() && frameOK_;) {
            RColor* colour = lines[lineOrder_[at]].colour;
            group_.clear();
            for (; at < lineOrder_.size() && lines[lineOrder_[at]].colour == colour; ++at)
                group_.push_back(&lines[lineOrder_[at]]);
            // A stroke that blends needs a depth layer to blend once.
            GPUMeshFill fill;
            const bool layered = device_->describeFill(*colour, fill) && device_->strokeNeedsLayer(fill);
            bool outline = layered && !device_->hasDepth();
            for (const RenderStrokeLine* l : group_)
                outline = outline || l->outline;
            const size_t mark = strokes_.size();
            for (size_t g = 0; g < group_.size() && !outline; ++g) {
                const RenderStrokeLine& l = *group_[g];
                strokes_.emplace_back();
                GPUStrokeMesh& m = strokes_.back();
                m.colour = colour;
                m.order = colour->order;
                // Past the builder's bound, or a thin line wider than GL
                // draws lines: outlined.
                if (l.thin)
                    outline = !strokeBuilder_.buildLines(l.curves, units, l.width, m) || !device_->drawsLines(m.lineWidth);
                else
                    outline = !strokeBuilder_.build(l.curves, units, GPUStrokeStyle{l.width, l.flags, l.miterLimit}, m);
                const GPUStrokeStyle style{l.width, l.flags, l.miterLimit};
                m.style = style;
                // A stroke past 16-bit indices comes in pieces: one colour,
                // so one depth layer still blends it once (m is not used
                // past here: the pieces may move the list).
                if (!outline)
                    for (GPUStrokeMesh& piece : strokeBuilder_.extra()) {
                        piece.colour = colour;
                        piece.order = colour->order;
                        piece.style = style;
                        strokes_.push_back(std::move(piece));
                    }
            }
            if (!outline)
                continue;
            strokes_.resize(mark);
            stats_.strokesOutlined += group_.size();
            if (!outlineStrokes(paint, group_)) {
                ++stats_.drawingsRefused;
                frameOK_ = false;
            }
            outlined = true;
        }
        if (!frameOK_)
            break;
        std::stable_sort(strokes_.begin(), strokes_.end(),
                         [](const GPUStrokeMesh& a, const GPUStrokeMesh& b) { return a.order < b.order; });
        if (outlined)
            std::stable_sort(meshes_.begin(), meshes_.end(),
                             [](const GPUFillMesh& a, const GPUFillMesh& b) { return a.order < b.order; });
        if (mask) {
            // The coverage sets the level's bit; the bounds are where it is
            // cleared when the level closes.
            MaskLevel& m = masks_.back();
            device_->resetDrawnBounds();
            device_->beginMask(m.bit);
            for (const GPUFillMesh& mesh : meshes_) {
                device_->drawCoverage(mesh);
                ++stats_.meshes;
                stats_.triangles += mesh.indices.size() / 3;
            }
            device_->endMask();
            const float* b = device_->drawnBounds();
            m.bounds[0] = std::min(m.bounds[0], b[0]);
            m.bounds[1] = std::min(m.bounds[1], b[1]);
            m.bounds[2] = std::max(m.bounds[2], b[2]);
            m.bounds[3] = std::max(m.bounds[3], b[3]);
            continue;
        }
        uint32_t bits = 0;
        for (const MaskLevel& m : masks_)
            bits |= m.bit;
        device_->setMaskTest(bits);
        device_->setDrawBlendMode(direct_[i]);
        stats_.directBlends += direct_[i] != 0;
        // Fills and strokes in their colours' stacking order.
        size_t stroke = 0;
        auto drawStrokesBelow = [&](int64_t order) {
            for (; stroke < strokes_.size() && strokes_[stroke].order < order; ++stroke) {
                // The curves of one colour blend as one stroke.
                if (stroke == 0 || strokes_[stroke - 1].colour != strokes_[stroke].colour)
                    device_->newStrokeGroup();
                if (!device_->drawStroke(strokes_[stroke]))
                    return false;
                ++stats_.strokes;
                stats_.triangles += strokes_[stroke].indices.size() / 3;
            }
            return true;
        };
        for (const GPUFillMesh& m : meshes_) {
            if (!drawStrokesBelow(m.order) || !device_->drawMesh(m)) {
                frameOK_ = false;
                break;
            }
            ++stats_.meshes;
            stats_.triangles += m.indices.size() / 3;
        }
        if (frameOK_ && !drawStrokesBelow(INT64_MAX))
            frameOK_ = false;
        device_->setDrawBlendMode(0);
        if (!frameOK_)
            break;
        if (next < pending_.size() && !pending_[next].kept && pending_[next].position == i)
            keep(pending_[next++], meshes_, strokes_);
    }
    if (frameOK_ && !drawKept(SIZE_MAX))
        frameOK_ = false;
    if (!unwind())
        frameOK_ = false;
    pending_.clear();
}

} // namespace coreplayer
