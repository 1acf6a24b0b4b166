#include "player/movie/RenderHash.h"

#include <bit>

#include "player/movie/DrawTransformState.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderNode.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/RColor.h"

namespace coreplayer {

uint64_t renderNodeSignature(const SObject& o, const DrawTransformState& t, uint64_t context)
{
    const SObjectAuxiliaryData& a = o.aux();
    RenderHash h;
    h.add(context).add(t.matrix).add(t.colorTransform).add(o.character).add(static_cast<uint32_t>(o.characterKind));
    h.add(o.flags & (SObject::kVisible | SObject::kIsMask)).add(a.maskPartner).add(a.clipDepth).add(a.blendMode);
    h.add(a.ratio).add(a.graphics).add(a.blendShader);
    if (a.graphics)
        h.add(a.graphics->recordCount).add(a.graphics->bounds);
    if (const RasterTarget* s = a.cacheSurface)
        h.add(s->mode).add(s->filters.get()).add(s->opaqueBackground).add(s->hasScrollRect).add(s->scrollRect);
    if (RenderNodeDrawer* d = renderDrawer(o.characterKind))
        h.add(d->contentVersion(o));
    // Depth, turns out of the plane and an own camera do not show in the
    // flattened matrix.
    if (const SObjectTransform3D* t3 = a.transform3D.get())
        for (const auto& row : t3->matrix.m)
            for (float v : row)
                h.add(static_cast<uint64_t>(std::bit_cast<uint32_t>(v)));
    if (const SObjectProjection* p = a.projection.get())
        h.add(std::bit_cast<uint64_t>(p->fieldOfView)).add(std::bit_cast<uint64_t>(p->centreX))
            .add(std::bit_cast<uint64_t>(p->centreY)).add(std::bit_cast<uint64_t>(p->viewWidth))
            .add(std::bit_cast<uint64_t>(p->viewHeight));
    return h.h;
}

namespace {

// Folds no deeper than the render walks draw: what lies deeper cannot
// change the picture, and the depth of content must not exhaust the stack.
void foldSubtree(const SObject& o, const DrawTransformState& t, RenderHash& h, int depth)
{
    h.add(renderNodeSignature(o, t, 0));
    if (RenderNodeDrawer* d = renderContentDrawer(o))
        h.add(d->pixelsVersion(o));
    if (depth >= kMaxRenderNesting)
        return;
    // A drawing redrawn with as many records and the same bounds.
    if (const GraphicsCommands* g = o.aux().graphics) {
        const uint32_t* r = g->firstRecord();
        for (uint32_t i = 0; r && i < g->recordCount; ++i, r = GraphicsCommands::nextRecord(r)) {
            uint8_t size = GraphicsCommands::recordSize(r);
            if (size == 0)
                break;
            for (uint8_t k = 0; k < size; ++k)
                h.add(r[k]);
            // A bitmap fill shows its bitmap's pixels as they are now.
            if (GraphicsCommands::recordKind(r) == GraphicsCommands::kBitmapFill)
                if (const RFillBitmap* fill = g->fillBitmap(r)) {
                    const RPixelsIdentity id = fill->pixelsIdentity();
                    h.add(id.key).add(id.version);
                }
        }
    }
    DrawTransformState inner = t;
    applyScrollOffset(o, inner.matrix);
    for (const SObject* c = o.firstChild; c; c = c->nextSibling) {
        if (c->has(SObject::kRemoved))
            continue;
        DrawTransformState ct = inner;
        ct.prependMatrix(c->matrix);
        concatColorTransform(ct.colorTransform, c->aux().colorTransform);
        foldSubtree(*c, ct, h, depth + 1);
    }
}

} // namespace

uint64_t renderSubtreeSignature(const SObject& node, const DrawTransformState& t)
{
    RenderHash h;
    foldSubtree(node, t, h, 1);
    return h.h;
}

} // namespace coreplayer
