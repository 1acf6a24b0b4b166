#pragma once
// How one node kind reaches the pixels. The render pass visits the display
// tree in depth order and, for every visible node, asks the drawer of the
// node's kind to add the node's own content (its children are visited by the
// pass) to the paint in progress, under the transform the pass computed.
//
// A drawer adds content in one of two forms, both through the context:
// - edges and colours (a shape, a morph, glyph outlines) for the rasteriser,
//   built under ctx.matrix with ctx.colorTransform applied to the colours;
// - a picture (a bitmap, a decoded video frame, a text field drawn into a
//   buffer), placed by a matrix from its pixels to the object's space.
// The pass files masks, clip layers, blend layers and cache surfaces around
// whatever the drawer adds, so a drawer never sees them.
//
// Shapes and morph shapes have built-in drawers; text fields, static text,
// bitmaps and video register theirs with setRenderDrawer. A kind without a
// drawer draws nothing (its children still draw).
#include <cstdint>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"
#include "render/raster/RColor.h"

namespace coreplayer {

// The YCbCr 4:2:0 planes a video picture was converted from, as its decoder
// keeps them: Y and the optional alpha at full size, Cb and Cr at half size
// each way (rounded up). `terms` are the conversion's integer terms, 256
// each: luma, red of Cr, green of Cr, green of Cb, blue of Cb; a channel is
// the clamp to 0..255 of luma plus its chroma terms, and with alpha each
// channel is then capped at alpha (alpha 0: all 0).
struct RenderVideoPlanes {
    const uint8_t* y = nullptr;
    const uint8_t* cb = nullptr;
    const uint8_t* cr = nullptr;
    const uint8_t* a = nullptr;
    int32_t yStride = 0, cStride = 0, aStride = 0;
    const int16_t* terms = nullptr;
    // What the planes show: the same key and version are the same picture
    // (0: not known, the planes are taken as new at every draw).
    uint64_t key = 0, version = 0;
    // Makes the pixels the planes convert to, for a picture handed over
    // without them (its pixels null): called by whoever first needs them.
    const uint32_t* (*makePixels)(const void* source) = nullptr;
    const void* pixelSource = nullptr;
    bool valid() const { return y && cb && cr && terms && yStride > 0 && cStride > 0 && (!a || aStride > 0); }
};


// The render walks (the calculation of what changed and the pass that draws)
// recurse once per level of nesting of display objects: they go no deeper
// than this, and what lies deeper is neither measured nor drawn. The
// pointer's hit tests stop at the same depth, so nothing that is not drawn
// takes the pointer.
constexpr int kMaxRenderNesting = 400;

// One level of a walk of kind `Kind` on this thread; ok() is false past the
// limit. Each kind counts apart, so a hit test asked during a render walk
// still has its whole depth.
template <int Kind>
class NestingScope {
public:
    NestingScope() : ok_(++level_ <= kMaxRenderNesting) {}
    ~NestingScope() { --level_; }
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;
    bool ok() const { return ok_; }

private:
    static inline thread_local int level_ = 0;
    bool ok_;
};
using RenderNestingScope = NestingScope<0>;
using HitNestingScope = NestingScope<1>;

class SObject;
class RRasterizer;
class REdgeAllocator;
struct REdge;
struct RColor;
struct LayerStack;
class RenderPaint;
struct Scale9Mapping;

struct RenderNodeContext {
    // Object twips to device units (pixels times aaFactor) of the target
    // being painted.
    MATRIX matrix{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0};
    ColorTransform colorTransform{0, 256, 0, 256, 0, 256, 0, 256, 0};
    int32_t aaFactor = 1;
    // The SWF version of the node's content (fill and edge rules).
    int32_t contentVersion = 17;
    // The node draws as a mask: only its coverage counts; colours are the
    // clip colour the pass supplies (newClipColour), strokes are left out.
    bool clipLayer = false;
    // The rasteriser the edges and colours go to (colours are owned by it),
    // and the edge memory of this paint.
    RRasterizer* raster = nullptr;
    REdgeAllocator* allocator = nullptr;
    RenderPaint* paint = nullptr;
    // A nine-slice mapping the node's points go through instead of matrix
    // (its own grid's, or its parent's for a shape), or null.
    const Scale9Mapping* scale9 = nullptr;

    // Files a drawing: edges linked through next, colours through shapeNext
    // (built or not; the pass builds them). The pass owns both from here and
    // frees them after the paint.
    void addDrawing(REdge* edges, RColor* colours);
    // Files a picture: pixels to object twips by imageToObject (a bitmap's
    // pixel is 20 twips under the identity scaled by 20). The buffer must
    // stay valid and unchanged until the paint ends. smooth: bilinear.
    // identity: that of the pixels when they stay as they are over frames.
    void addPicture(const SurfacePixels& pixels, const MATRIX& imageToObject, bool smooth,
                    const RPixelsIdentity& identity = {});
    // The same for a video picture with the planes it was converted from.
    void addVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes, const MATRIX& imageToObject,
                         bool smooth);
};

class RenderNodeDrawer {
public:
    virtual ~RenderNodeDrawer() = default;
    // Adds the node's own content to the paint.
    virtual void draw(SObject& node, RenderNodeContext& ctx) = 0;
    // The node's own content bounds in object twips (empty: none); the pass
    // uses them for dirty regions and cache surfaces. By default the
    // character bounds the node reports.
    virtual void bounds(const SObject& node, SRECT& out);
    // The part of the node's content that changed since the last frame
    // while nothing else about the node did (a bitmap's changed pixels), in
    // object twips, handed over once: the frame then redraws only that part.
    // False: no such part (a node marked with its bitmap-changed bit then
    // redraws whole).
    virtual bool takeChangedArea(SObject& /*node*/, SRECT& /*out*/) { return false; }
    // A number that changes whenever the node's drawing changes while its
    // state (matrix, character, ratio, ...) does not: a bitmap's pixels, a
    // text field's text. Cached surfaces compare it to know they are stale.
    virtual uint64_t contentVersion(const SObject& /*node*/) { return 0; }
    // A number that changes whenever the pixels the node shows change while
    // its signature does not (a bitmap's, redrawn on the stage only where
    // they changed): pictures of surfaces holding the node compare it to
    // know they are stale.
    virtual uint64_t pixelsVersion(const SObject& /*node*/) { return 0; }
};

// Process-wide drawers by SObject kind (SObject::Kind values 0..127); null
// restores the built-in drawer (shapes, morphs) or none. Set at start-up,
// before painting, on the player thread.
void setRenderDrawer(int32_t kind, RenderNodeDrawer* drawer);
RenderNodeDrawer* renderDrawer(int32_t kind);
// What draws a node's own content: its kind's drawer, or the Bitmap drawer
// for a picture a legacy movie attached (a clip carrying a Bitmap's state).
RenderNodeDrawer* renderContentDrawer(const SObject& node);

} // namespace coreplayer
