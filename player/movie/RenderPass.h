#pragma once
// The render pass: draws a display list's tree into a pixel buffer. The tree
// is visited in depth order; every visible node's drawer adds its content
// (RenderNode.h) under the node's matrix and colour transform chained from
// the stage's view matrix; clip layers and script masks become clip colours
// of the rasteriser, blend modes become blend layers, and everything is
// painted in one rasteriser paint per target.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "player/movie/RenderNode.h"
#include "player/movie/ShapeEdges.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/LayerStack.h"
#include "render/raster/REdgeAllocator.h"
#include "render/raster/RRasterizer.h"

namespace coreplayer {

class DisplayList;
class GraphicsCommands;
class RFillBitmap;
class RenderCaptureSink;
struct CharacterDef;

// The bitmaps of bitmap fills, supplied by the bitmap library; without one a
// bitmap fill draws nothing.
class RenderFillBitmaps {
public:
    virtual ~RenderFillBitmaps() = default;
    // The bitmap character id of the movie that defined shape, or null.
    virtual RFillBitmap* find(const CharacterDef& shape, uint16_t id) = 0;
};
void setRenderFillBitmaps(RenderFillBitmaps* bitmaps);
RenderFillBitmaps* renderFillBitmaps();

// One glyph's 8-bit coverage (rows of width bytes), shared by reference
// count between the text that draws it and the GPU renderer's glyph atlas,
// which keeps the glyphs it holds alive so that their addresses stay its
// keys.
class RenderGlyphBitmap {
public:
    RenderGlyphBitmap(int32_t width, int32_t height, std::vector<uint8_t> coverage)
        : width(width), height(height), coverage(std::move(coverage))
    {
    }
    RenderGlyphBitmap(const RenderGlyphBitmap&) = delete;
    RenderGlyphBitmap& operator=(const RenderGlyphBitmap&) = delete;
    void retain() { ++refs_; }
    // Deletes the glyph with its last reference.
    void release()
    {
        if (--refs_ == 0)
            delete this;
    }
    const int32_t width, height;
    const std::vector<uint8_t> coverage;

private:
    ~RenderGlyphBitmap() = default;
    int32_t refs_ = 0;
};

// A glyph filed into a paint: the glyph at (x, y) target pixels in one
// colour. The rasteriser draws it as a bitmap of the colour at the glyph's
// coverage; the GPU renderer finds it among the bitmap fills it is handed and
// draws it from its glyph atlas.
class RenderGlyphUse final : public RFillBitmap {
public:
    RenderGlyphUse(RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb, bool transformed = false);
    // Stretched: the coverage's pixel (0, 0) at target point (left, top),
    // each of its pixels kx by ky target pixels, sampled as the rasteriser
    // samples a stretched picture (filter: 0 nearest, 1 bilinear, 2 the
    // pixel's footprint).
    RenderGlyphUse(RenderGlyphBitmap& glyph, double left, double top, double kx, double ky, uint32_t argb,
                   int filter);
    ~RenderGlyphUse() override;
    RenderGlyphUse(const RenderGlyphUse&) = delete;
    RenderGlyphUse& operator=(const RenderGlyphUse&) = delete;
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override;

    RenderGlyphBitmap& glyph;
    const int32_t x, y;
    const uint32_t argb; // straight colour
    // Its fill carries a colour transform (one that adds to alpha) the
    // glyph's pixels go through, as a picture's do.
    const bool transformed;
    const bool stretched = false;
    const double left, top, kx = 1, ky = 1;
    const int filter = 0;

private:
    std::vector<uint32_t> pixels_;
    SamplerBitmap bitmap_;
};

// How the rasteriser samples a picture stretched by (kx, ky) target pixels
// a pixel, as a stretched glyph's filter (see RenderGlyphUse): -1 where
// glyphs cannot be sampled the same way.
int stretchedGlyphFilter(const RRasterizer& raster, double kx, double ky);

// A filtered object's picture whose filters the stage's sink runs itself:
// the object's pixels (the buffer made larger by the list's reach) as they
// are before filtering, with the list and its scale. The rasteriser, should
// it draw one, runs the filters on first use.
class RenderFilteredPicture final : public RFillBitmap {
public:
    RenderFilteredPicture(const SurfacePixels& source, SurfaceFilterList& filters, const SurfaceFilterScale& scale);
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override;
    // The unfiltered pixels.
    SamplerBitmap source;
    SurfaceFilterList& filters;
    const SurfaceFilterScale scale;
    // The object whose picture this is and what the picture shows: while
    // both are the same, what was filtered before is still the result.
    const void* owner = nullptr;
    uint64_t version = 0;

private:
    std::vector<uint32_t> filtered_;
    SamplerBitmap result_;
    bool tried_ = false;
};

// A cached surface the stage's sink draws itself (see
// RenderCaptureSink::drawsSurfaces): the subtree's drawings are filed in the
// stage's device units after an empty edge list at `begin` and before this
// picture; the sink draws them into a texture it keeps for owner while
// version stays, and draws that texture as the picture. kept: nothing was
// filed in between, the sink's texture still shows the subtree. filters:
// the list the sink runs over the texture (the rectangle then holds its
// reach), or null. It has no pixels of its own.
class RenderSurfacePicture final : public RFillBitmap {
public:
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return false; }
    const void* owner = nullptr;
    uint64_t version = 0;
    int32_t x = 0, y = 0, width = 0, height = 0; // stage pixels
    size_t begin = 0;
    bool kept = false;
    const SurfaceFilterList* filters = nullptr;
    SurfaceFilterScale filterScale{};
};

// A video picture: its converted ARGB pixels, which the rasteriser draws,
// and the planes they were made from, which the GPU renderer uploads and
// converts itself.
class RenderVideoPicture final : public RFillBitmap {
public:
    // pixels.pixels may be null when the planes can make them.
    RenderVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes);
    bool hasAlpha() const override { return true; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override;
    const RenderVideoPlanes planes;
    int32_t width() const { return bitmap_.width; }
    int32_t height() const { return bitmap_.height; }

private:
    SamplerBitmap bitmap_;
    std::once_flag made_;
};

// A stroke handed to the stage's sink as its centre line instead of as the
// line stroker's outline: its colour, its curves (device units) and the
// style the stroker would have outlined it with. Curves the sink cannot
// extrude as the stroker outlines them (not all connected, a sharp curve,
// very many) come marked to be outlined: the sink outlines all strokes of
// one colour together then, so that they still cover each pixel once.
struct RenderStrokeLine {
    bool outline = false;     // the sink outlines it (with the line stroker)
    bool thin = false;        // the stroker draws it as a thin line (LineStroker::thinPath)
    size_t drawing = 0;       // the index of its drawing in the sink's edge lists
    RColor* colour = nullptr; // one of the drawing's colours
    int32_t width = 0;        // device units, as the stroker takes it (at least a pixel)
    uint16_t flags = 0;       // the stroker's flags (join, caps, no-close)
    uint16_t miterLimit = 0;  // 8.8
    int contentVersion = 10;  // for the edges of its outline
    std::vector<SCURVE> curves;
};

// One rasteriser paint into one target: what the drawers filed, the clip and
// layer state the pass keeps while it visits, and the memory freed after.
class RenderPaint {
public:
    // target: premultiplied pixels; clip: the pixel rectangle painted (null:
    // all of it); aaFactor 1, 2, 4, 8 or 16. rampCache: the player's cache
    // the gradient colours take their ramps from (null: each builds its own).
    RenderPaint(const SurfacePixels& target, int32_t aaFactor, const SRECT* clip,
                GradRampHashTable* rampCache = nullptr);
    ~RenderPaint();
    RenderPaint(const RenderPaint&) = delete;
    RenderPaint& operator=(const RenderPaint&) = delete;

    RRasterizer& raster() { return raster_; }
    REdgeAllocator& allocator() { return allocator_; }
    int32_t aaFactor() const { return aaFactor_; }
    GradRampHashTable* rampCache() const { return rampCache_; }
    const SurfacePixels& target() const { return target_; }

    // Opaque (alpha 255) or transparent (alpha 0) background under the rest.
    void addBackground(uint32_t argb);
    // The node content the pass files while it visits.
    void file(REdge* edges, RColor* colours);
    // The picture fills the device polygon (pixels) when one is given, else
    // its own rectangle.
    // identity: what the pixels are, when they stay as they are over
    // frames (a bitmap's or a kept surface picture's), so that a copy of
    // them may be kept; halfSize: the pixels offer half-size levels when
    // drawn small (a bitmap's do, a surface picture's not).
    void filePicture(const SurfacePixels& pixels, const MATRIX& pixelToDevice, bool smooth,
                     const ColorTransform& transform, const double* polygonX = nullptr,
                     const double* polygonY = nullptr, int polygonCount = 0, const RPixelsIdentity& identity = {},
                     bool halfSize = true);
    // The same with the matrix as doubles (a, b, c, d, tx, ty).
    void filePicture(const SurfacePixels& pixels, const double pixelToDevice[6], bool smooth,
                     const ColorTransform& transform, const double* polygonX = nullptr,
                     const double* polygonY = nullptr, int polygonCount = 0, const RPixelsIdentity& identity = {},
                     bool halfSize = true);
    // One glyph, its coverage's pixel (0, 0) at target pixel (x, y), in the
    // straight colour argb, its pixels through the colour transform when one
    // is given.
    void fileGlyph(RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb,
                   const ColorTransform* transform = nullptr);
    // A glyph-run colour (kind 3 or 4) over the device pixel box (its
    // glyphs' box); the paint owns the colour from here on.
    void fileGlyphRun(std::unique_ptr<RColor> colour, const SRECT& box);
    // Whether glyph runs may be filed now: not into a mask or a capture.
    bool takesGlyphRuns() const { return !capture && !filingClip_; }
    // A glyph stretched (see RenderGlyphUse) in the straight colour argb,
    // filtered as a picture stretched so would be. False (nothing filed)
    // where the paint's pictures are sampled in a way glyphs are not.
    bool fileStretchedGlyph(RenderGlyphBitmap& glyph, double left, double top, double kx, double ky, uint32_t argb);
    // A video picture with its planes (see RenderVideoPicture), placed as
    // filePicture places its pixels, within the device polygon when one is
    // given.
    void fileVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes, const MATRIX& pixelToDevice,
                          bool smooth, const ColorTransform& transform);
    void fileVideoPicture(const SurfacePixels& pixels, const RenderVideoPlanes& planes, const double pixelToDevice[6],
                          bool smooth, const ColorTransform& transform, const double* polygonX = nullptr,
                          const double* polygonY = nullptr, int polygonCount = 0);
    // An unfiltered picture whose filters the sink runs (see
    // RenderFilteredPicture), placed as filePicture places its pixels.
    void fileFilteredPicture(const SurfacePixels& pixels, const MATRIX& pixelToDevice, const ColorTransform& transform,
                             SurfaceFilterList& filters, const SurfaceFilterScale& scale, const void* owner,
                             uint64_t version);
    // A cached surface drawn by the sink: the marker before its subtree's
    // drawings (its index in captureSurfaces), then the picture itself.
    size_t fileSurfaceBegin();
    void fileSurfacePicture(size_t surface, const void* owner, uint64_t version, const SRECT& pixels, bool kept,
                            const double pixelToDevice[6], bool smooth, const ColorTransform& transform,
                            const SurfaceFilterList* filters = nullptr, const SurfaceFilterScale& scale = {});
    // An opaque picture shown one pixel per device pixel at target pixel
    // (x, y), copied into the target instead of filed: the copied pixels
    // then stand in the paint as an opaque fill (what was filed before lies
    // under them, dropped when the picture hides all of the clip; what is
    // filed after composes over them as over the picture filed). False
    // (nothing done) where the copy would not show what filing shows: inside
    // a mask, a clip, a blend layer, a target whose alpha alpha and erase
    // layers act on, or while capturing for a sink.
    bool copyOpaquePicture(const SurfacePixels& pixels, int32_t x, int32_t y);
    // Keeps a buffer a filed picture reads until the paint is done.
    void keep(std::unique_ptr<std::vector<uint32_t>> pixels) { kept_.push_back(std::move(pixels)); }
    // True when the pixels lie in the target's memory: a Bitmap showing the
    // BitmapData it is drawn into.
    bool readsTarget(const SurfacePixels& pixels) const
    {
        if (pixels.empty() || target_.empty())
            return false;
        const auto* p = reinterpret_cast<const uint8_t*>(pixels.pixels);
        const auto* t = reinterpret_cast<const uint8_t*>(target_.pixels);
        return p >= t && p < t + ptrdiff_t(target_.height) * target_.rowBytes;
    }
    // Paints everything filed.
    // processors: the band split's processor count (0: the machine's).
    void finish(RBandExecutor* executor, int processors = 0);

    // ---- visit state -----------------------------------------------------
    // Files masks: every edge filed goes to the current clip colour.
    RColor* beginClip();
    void endClip(RColor* saved) { filingClip_ = saved; }
    // The clip colour being filed (null: none).
    RColor* clipColourInUse() const { return filingClip_; }
    // While set, the edges of drawings filed are handed to it (one list per
    // drawing) instead of the rasteriser; the paint still frees them.
    std::vector<REdge*>* capture = nullptr;
    // The stage's sink and its edge lists (shapes it keeps are asked about
    // only while those lists are the ones filed into).
    RenderCaptureSink* captureSink = nullptr;
    std::vector<REdge*>* sinkCapture = nullptr;
    // While the sink's lists are filed into, axis-aligned rectangular clips
    // (scrollRects) are kept as rectangles in device units the sink clips
    // to: one per edge list (empty: none).
    std::vector<SRECT> captureClips;
    // Strokes filed as centre lines (the sink asked for them), in filing
    // order; a drawing that has some is handed on even without edges.
    std::vector<RenderStrokeLine> captureStrokes;
    // Cached surfaces the sink draws, in the order their markers were filed.
    std::vector<RenderSurfacePicture*> captureSurfaces;
    // The clip colour standing for a device rectangle (the intersection with
    // the current clip when that is one too; null when it is not).
    RColor* captureRectClip(const SRECT& deviceRect);
    // The rectangle of a clip colour made so, or null.
    const SRECT* captureClipRect(const RColor* clip) const;
    // Set when something was filed while capturing that the edges and
    // colours alone do not show. Masks, clips and blend layers are shown by
    // the colours: a mask's edges wind its clip colour (RColor::kClip), and
    // every colour filed has its clip chain (clipParent) and blend layers
    // (layerStack) as the rasteriser would give them.
    bool captureIncomplete = false;
    // A layer id for an object's blend group: negative, so that it never
    // equals the shape numbers the rasteriser gives the levels shapes open.
    int16_t nextGroupId()
    {
        groupIds_ = groupIds_ >= 32767 ? 1 : groupIds_ + 1;
        return int16_t(-groupIds_);
    }
    RColor* clip = nullptr;       // colours filed are clipped by it (null: none)
    LayerStack layers;            // blend layers around what is filed

private:
    struct Picture;

    SurfacePixels target_;
    int32_t aaFactor_;
    GradRampHashTable* rampCache_;
    RSurface surface_;
    RRasterizer raster_;
    REdgeAllocator allocator_;
    std::vector<ShapeDrawing> drawings_;
    std::vector<std::unique_ptr<Picture>> pictures_;
    std::vector<std::unique_ptr<RenderGlyphUse>> glyphs_;
    std::vector<std::unique_ptr<RenderFilteredPicture>> filtered_;
    std::vector<std::unique_ptr<RenderVideoPicture>> videos_;
    std::vector<std::unique_ptr<RenderSurfacePicture>> surfacePictures_;
    std::vector<std::unique_ptr<RColor>> clipColours_;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> kept_;
    void fileCaptured(REdge* edges);
    void fileBitmap(RFillBitmap* bitmap, int32_t width, int32_t height, const double pixelToDevice[6], bool smooth,
                    const ColorTransform& transform, const double* polygonX, const double* polygonY, int polygonCount);
    // The key bytes of a picture the stage sink may keep (false: not one).
    bool pictureKey(RFillBitmap* bitmap, int32_t width, int32_t height, int16_t fillType);
    std::vector<uint8_t> pictureKey_;
    std::vector<std::pair<uint16_t, RFillBitmap*>> pictureBitmap_;
    int32_t groupIds_ = 0;
    SRECT captureClipNext_{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    RColor* filingClip_ = nullptr; // non-null: filing a mask into this clip colour
    std::vector<std::pair<const RColor*, SRECT>> rectClips_;
    bool clipShapeFiled_ = false;
};

// The plane surfaces of 3D objects drawn during one render update: a plane
// is the same for every dirty rectangle of the update, so it is drawn once
// and sampled for each. Buffers of the last update are kept for the next
// one to fill again (no fresh pages per frame); their content is never
// reused across updates.
class RenderPlaneCache {
public:
    // The pixel rectangle the update draws, all of its dirty rectangles
    // (empty: the whole target).
    SRECT area{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    // Starts an update: what earlier updates drew no longer counts.
    void beginUpdate();
    // Frees the buffers the update did not use.
    void endUpdate();
    // The plane drawn for key in this update, or null.
    const std::vector<uint32_t>* find(uint64_t key) const;
    // A buffer of count pixels for key (what an earlier update left in it:
    // the caller clears what it draws), kept until the next update.
    std::vector<uint32_t>& store(uint64_t key, size_t count);
    // Planes drawn by this update (each once, however many rectangles).
    int drawnThisUpdate() const { return drawn_; }

private:
    struct Entry {
        uint64_t key = 0;
        uint32_t generation = 0;
        std::vector<uint32_t> pixels;
    };
    std::vector<Entry> entries_;
    uint32_t generation_ = 1;
    int drawn_ = 0;
};

// Takes a stage's drawings in place of the rasteriser (a renderer of its
// own, such as the GPU's): the edge lists filed, in filing order, while the
// paint that owns them and their colours still lives. complete is false when
// something was filed that the edges and colours alone do not show.
//
// A sink may keep what it made of a shape character's drawing between
// frames: before the drawing is built the pass asks it whether it can draw
// the shape from what it kept (nothing is built then), and after a drawing
// was filed it tells the sink which shape it was. position is the index in
// the edge lists the draw belongs before (keptShape) or the index of the
// filed drawing (filedShape). Drawing-API lists are asked about by their
// content, and pictures (a bitmap drawn as its rectangle: Bitmap objects,
// text, cached and filtered pictures) by what they show and their size.
struct KeptShapeQuery {
    const uint8_t* data = nullptr; // the character's definition bytes (lists and pictures: their key bytes)
    int32_t length = 0;
    uint16_t tag = 0;
    uint16_t ratio = 0;            // morph ratio
    int32_t contentVersion = 0;
    int32_t aaFactor = 1;
    const MATRIX* matrix = nullptr; // object twips to device units
    // Pictures: pixels to device units (a, b, c, d, tx, ty), in place of
    // matrix.
    const double* pixelToDevice = nullptr;
    // Pictures: device pixels to bitmap pixels (16.16), as this frame's fill
    // samples them.
    const MATRIX* deviceToBitmap = nullptr;
    const SRECT* clip = nullptr;    // keptShape: the device rectangle it is clipped to (null: none)
    // keptShape, shape characters: the mask (clip colour) it is drawn in,
    // null when none; a sink that cannot draw in masks declines such shapes.
    RColor* mask = nullptr;
    // keptShape, shape characters: the blend layers it is drawn in (null:
    // none), as the pass has them now.
    const LayerStack* layers = nullptr;
    const ColorTransform* colorTransform = nullptr;
    bool strokes = false;           // filedShape: the drawing holds strokes
    bool snapped = false;           // filedShape: some of them snap to pixels (kept for whole-pixel moves only)
    // Shape characters: the definition, whose bitmap fill ids the bitmap
    // library resolves (null: a drawing list or a picture); filedShape: the
    // ids its fills asked for, and what each found (null: none). Lists and
    // pictures (both calls): the bitmaps they draw this frame, numbered in
    // the order their key bytes name them; a picture's is its one bitmap,
    // whatever its pixels (the key says what they show).
    const CharacterDef* definition = nullptr;
    const std::vector<std::pair<uint16_t, RFillBitmap*>>* bitmaps = nullptr;
    bool picture = false;
};

class RenderCaptureSink {
public:
    virtual ~RenderCaptureSink() = default;
    virtual void drawings(RenderPaint& paint, const std::vector<REdge*>& edges, bool complete) = 0;
    virtual bool keptShape(const KeptShapeQuery& /*shape*/, size_t /*position*/) { return false; }
    virtual void filedShape(const KeptShapeQuery& /*shape*/, size_t /*position*/) {}
    // True when the sink draws this drawing list itself (one that draws
    // triangles), placed as keptShape places a kept shape: before the
    // drawing filed at position. The list is then not filed.
    virtual bool drawsTriangles(const GraphicsCommands& /*list*/, const KeptShapeQuery& /*shape*/, size_t /*position*/)
    {
        return false;
    }
    // True when the sink runs this filter list itself on the pictures of the
    // objects that carry it (they are then filed unfiltered), on a picture
    // of width x height pixels.
    virtual bool runsFilters(const SurfaceFilterList& /*filters*/, const SurfaceFilterScale& /*scale*/,
                             int32_t /*width*/, int32_t /*height*/)
    {
        return false;
    }
    // True when the sink draws shape strokes from their centre lines (see
    // RenderStrokeLine); those it is handed are not outlined.
    virtual bool takesStrokeLines() const { return false; }
    // True when the sink draws a cached surface of width x height pixels
    // itself into a texture it keeps (RenderSurfacePicture), inside the
    // surfaces it draws whose subtrees are being filed (pixelsOpen: their
    // pixels together); keptSurface: its texture for owner still shows
    // version at that size.
    virtual bool drawsSurface(int32_t /*width*/, int32_t /*height*/, int64_t /*pixelsOpen*/) const { return false; }
    virtual bool keptSurface(const void* /*owner*/, uint64_t /*version*/, int32_t /*width*/, int32_t /*height*/)
    {
        return false;
    }
};

// Told of what a pass redraws (the profiler's display-object regions).
class RenderRegionObserver {
public:
    virtual ~RenderRegionObserver() = default;
    // A node whose area a calculation finds redrawn: its bounds in device
    // units, `unitsPerPixel` a pixel, and whether it was told of before.
    virtual void nodeRedrawn(const SObject& node, const SRECT& bounds, int32_t unitsPerPixel, bool toldBefore) = 0;
    // A node drawn on the stage through its own surface, in stage pixels:
    // `rebuilt` when its picture was rendered again, else drawn as kept
    // (`toldBefore`: the node was told of before, as either).
    virtual void surfaceDrawn(const SObject& /*node*/, const SRECT& /*pixels*/, bool /*rebuilt*/,
                              bool /*toldBefore*/) {}
    // A node drawn through its own surface into the surface of `outer` (the
    // outermost one, drawn on the stage) while that is rendered; pixels as
    // above.
    virtual void nestedSurfaceDrawn(const SObject& node, const SRECT& pixels, bool rebuilt, const SObject& /*outer*/)
    {
        surfaceDrawn(node, pixels, rebuilt, false);
    }
};

// A picture in its cacheAsBitmapMatrix space rendered before it is drawn,
// with the cached surfaces drawn into it as it was: their pixels in the
// picture's, (0, 0) at its content's corner (where it lies on the stage is
// known when it is drawn).
struct CacheMatrixRebuild {
    struct Nested {
        const SObject* node;
        SRECT pixels;
        bool rebuilt;
    };
    SObject* node = nullptr;
    std::vector<Nested> nested;
};

struct StageRenderOptions {
    int32_t aaFactor = 0;              // 0: the display list's
    const SRECT* clip = nullptr;       // pixel rectangle to paint (null: all)
    RBandExecutor* executor = nullptr; // worker bands (null: one thread)
    int processors = 0;                // band split (0: the machine's)
    RPaintSampler* sampler = nullptr;  // told of the rows painted (null: nobody)
    RPaintTelemetry* telemetry = nullptr; // measures each paint (null: nobody)
    bool background = true;            // the stage colour first
    bool transparentBackground = false; // with background: cleared to transparent instead
    // The ramp cache of the paint (null: the list's host's).
    GradRampHashTable* rampCache = nullptr;
    // Planes shared by the paints of one update (null: each draws its own).
    RenderPlaneCache* planes = nullptr;
    // A 3D plane draws only the part its picture samples (false: all of it,
    // the plain form the part is checked against).
    bool clipPlanes = true;
    // Given: the drawings go to it instead of being painted.
    RenderCaptureSink* capture = nullptr;
    // Given: told of the surfaces drawn on the stage.
    RenderRegionObserver* regions = nullptr;
    // With regions: the pictures in their cacheAsBitmapMatrix space rendered
    // before the walk, kept over the passes of one update (one a dirty
    // rectangle), so a later pass that draws one tells it rebuilt too, and
    // the surfaces drawn into it (null: the pass's own).
    std::vector<CacheMatrixRebuild>* cacheMatrixRebuilt = nullptr;
};

// ---- shared with the render calculation -------------------------------------
// The node's own content bounds (graphics and its kind's drawing) in its own
// twips; empty when it draws nothing of its own.
void ownContentBounds(const SObject& node, SRECT& out);
// The node's own content bounds (graphics and its kind's drawing) in device
// units under objectToDevice; empty when it draws nothing of its own.
void deviceContentBounds(const SObject& node, const MATRIX& objectToDevice, SRECT& out, int32_t aaFactor = 0);
// Bounds of the node and its shown subtree in its own twips (scrollRect
// applied).
void renderLocalTreeBounds(const SObject& node, SRECT& out);
// The rectangle its opaque background fills, in its own twips; false: none.
bool renderBackgroundRect(const SObject& node, SRECT& out);
// Device units to the whole pixels that cover them.
SRECT renderPixelRect(const SRECT& units, int32_t aaFactor);
// True when the node draws through a surface of its own (filters that draw,
// cacheAsBitmap).
bool usesOwnSurface(const SObject& node);
// Device pixels per stage pixel on each axis: the scale filters are drawn at.
SurfaceFilterScale renderFilterScale(const DisplayList& list);
// The reach of the node's filters in pixels at that scale (zero without).
SurfaceFilterOutset renderFilterOutset(const SObject& node, const SurfaceFilterScale& scale);
// The pixel rectangle of the node's own surface under objectToDevice (its
// tree's box, filter reach added); empty when it shows nothing. With the
// target's stage transform, the 3D objects below the node add the area they
// are projected onto (3D inside the surface is drawn projected).
SRECT renderSurfacePixelRect(const SObject& node, const MATRIX& objectToDevice, int32_t aaFactor,
                             const SurfaceFilterScale& scale, const MATRIX* stageToDevice = nullptr);
// The transform the node's own content and children draw under: its
// scrollRect moves them by the rectangle's origin. With the device units per
// pixel (aaFactor) the move, as objectToDevice takes it, is truncated to
// whole pixels: scrolled content keeps the object's own sub-pixel place.
void applyScrollOffset(const SObject& node, MATRIX& objectToDevice, int32_t aaFactor = 0);
// The device units a 3D object's pictures cover (its planes projected and cut
// at the near plane) on a target whose stage transform is stageToDevice.
void renderProjectedBounds(const SObject& node, const MATRIX& stageToDevice, int32_t aaFactor, SRECT& out);
// The same for every shown 3D object below node (not node itself).
void renderDescendantProjectedBounds(const SObject& node, const MATRIX& stageToDevice, int32_t aaFactor, SRECT& out);
// A hash of where the 3D objects below node show (their plane projections).
uint64_t renderDescendantProjections(const SObject& node);
// The largest own surface drawn, per side and in pixels; a larger one draws
// without its surface.
constexpr int32_t kMaxSurfaceSide = 8191;
constexpr int64_t kMaxSurfacePixels = int64_t(1) << 24;

// How a node with a cacheAsBitmapMatrix is cached and drawn. Its tree is
// rendered under `render` (the cache matrix's linear part at the target's
// device scale; its translation does not count) into surface pixels
// covering `pixels` of that space (the tree, its filters' reach and a clear
// border of two pixels), and the picture is drawn into the target by
// pixelToDevice: surface pixels to the render space's device units, the
// render matrix undone, then the node's own transform (objectToDevice).
struct CacheMatrixLayout {
    MATRIX render{};
    SRECT pixels{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    double pixelToDevice[6] = {1, 0, 0, 1, 0, 0};
    // The device units of the target the picture covers.
    SRECT deviceBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    // 3D objects inside are projected into the picture as the stage shows
    // them from the node's place: stageToRender maps the stage's device
    // units to the render space. Otherwise they draw flattened.
    bool projects = false;
    MATRIX stageToRender{};
};
// scale: device pixels per stage pixel (renderFilterScale). False when the
// node cannot be drawn that way (a singular matrix, a surface too large):
// it then draws directly. pixels is empty when it shows nothing.
// stageToDevice (none: 3D inside draws flattened) is the stage's mapping
// when the node's own transform, objectToDevice, is taken from it.
bool renderCacheMatrixLayout(const SObject& node, const MATRIX& cacheMatrix, const MATRIX& objectToDevice,
                             int32_t aaFactor, const SurfaceFilterScale& scale, CacheMatrixLayout& out,
                             const MATRIX* stageToDevice = nullptr);
// True when a surface of the pixel rectangle p is small enough to be made.
bool ownSurfaceFits(const SRECT& p);
// The SWF version of the player's content (the movie at the stage's
// timeline root), or o's own when o's tree is on no display list.
int playerContentVersion(const SObject& o);
// Before a frame is drawn: when the device scale changed since the last
// frame, every object of the list's cacheMatrixCurrent becomes due; then the
// cached bitmaps of the due objects are rendered again and the objects
// become current. Their paints tell `sampler` and `telemetry` (null:
// nobody); `rebuilt` (when given) receives the objects rendered, after
// those already in it.
struct CacheMatrixPaint {
    RPaintSampler* sampler = nullptr;
    RPaintTelemetry* telemetry = nullptr;
    std::vector<CacheMatrixRebuild>* rebuilt = nullptr;
};
void updateCacheMatrixObjects(DisplayList& list, int32_t aaFactor, GradRampHashTable* rampCache,
                              const CacheMatrixPaint& told = {});

// Draws the list's stage into target at the list's view matrix (stage twips
// to device units of the list's anti-aliasing factor).
void renderStage(DisplayList& list, const SurfacePixels& target, const StageRenderOptions& options = {});

// What the view composes under a display list (its video planes): filed
// after the stage background and before the tree. stageToDevice maps stage
// twips to the paint's device units.
class StageUnderlay {
public:
    virtual ~StageUnderlay() = default;
    virtual void file(DisplayList& list, RenderPaint& paint, const MATRIX& stageToDevice) = 0;
    // Whether what it shows on the stage changed since it was last asked
    // (a new picture presented): then the whole stage is redrawn.
    virtual bool changed(DisplayList& /*list*/) { return false; }
};
void setStageUnderlay(StageUnderlay* underlay);
bool stageUnderlayChanged(DisplayList& list);

// Draws one subtree (node and its descendants) at the given transform
// (node's parent space to device units) into a paint; used by the stage
// pass and by cache surfaces.
// projects: 3D objects inside are projected, parentToDevice standing for the
// stage's transform (the subtree drawn as a root, DrawRoot3DScope).
void renderSubtree(SObject& node, const MATRIX& parentToDevice, const ColorTransform& parentColour, RenderPaint& paint,
                   bool projects = false);

// The device matrix a display object or a bitmap is drawn under into a
// bitmap: m (a, b, c, d, tx, ty: source to target pixels, the translation in
// pixels held as whole twips) in the player's matrix form, every element
// times aaFactor / 20. In float form an identity gives the stage's own scale
// exactly; fixed form truncates to 16.16.
MATRIX drawDeviceMatrix(const double m[6], int32_t aaFactor, bool useFloat);
// Whether a bitmap drawn into one of the clip's own size is copied as it is
// stored: m is the identity in the player's form and there is no colour
// transform (the caller copies, unless it blends).
bool bitmapDrawCopies(const double m[6], const ColorTransform& ct, const SRECT& clip, int32_t width, int32_t height,
                      bool useFloat);
// Drawing one bitmap's pixels into another at aaFactor, the pixels placed as
// a Bitmap's under the device matrix above, by a rasteriser of the content's
// SWF version (its edge arithmetic), as the stage's is. qualityFlags: the
// rasteriser's bitmap sampling (-1 keeps its own); layerBlend: a blend mode
// composed through a layer (0: painted plainly); telemetry: measures the
// paint (null: nobody).
void rasteriseBitmapDraw(const SurfacePixels& target, const SurfacePixels& pixels, const double m[6],
                         const ColorTransform& ct, const SRECT& clip, bool smooth, int32_t aaFactor, bool useFloat,
                         int contentVersion, int32_t qualityFlags, uint8_t layerBlend, GradRampHashTable* rampCache,
                         RPaintTelemetry* telemetry = nullptr);

} // namespace coreplayer
