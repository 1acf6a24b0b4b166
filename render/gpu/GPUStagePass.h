#pragma once
// The display-list pass of render mode gpu. The stage is walked as the
// software renderer walks it (matrices, colour transforms, every node kind's
// drawer, strokes built into fills, text drawn into pictures; shape strokes
// come as centre lines the stroke program extrudes and fills, those that
// blend in depth layers; a cached surface's subtree comes between a marker
// and its picture, and is drawn into the surface's texture, which is a
// target of its own meanwhile: masks, layers and depth inside are the
// texture's, and what is open on the target below stays open there), but
// the drawings it files
// are taken before the rasteriser sees
// them: each is tessellated into triangles per fill and drawn by the render
// device into a supersampled target, which is filtered down into the window.
// Shape characters, drawing-API lists and pictures (bitmaps drawn as their
// rectangle) are asked for first: one the device's shape cache keeps is
// drawn from there, moved, and never built; one built is kept after it was
// tessellated. A kept picture is drawn with the frame's own bitmap. Axis-aligned scrollRects clip
// with the scissor.
//
// Masks (script masks, the timeline's clip layers, turned scrollRects and
// those inside masks) come as the rasteriser's clip colours: each nested
// level takes a stencil bit while its content is drawn, and what it clips
// shows only where all the bits of its clip chain are set. Objects with a
// blend mode are drawn into a layer of their own, composited into what
// lies below when their group ends.
//
// A frame that files something the pass cannot draw (shader fills and
// shader blends, perspective fills, masks nested deeper than the stencil
// has bits, blend layers deeper than the device keeps) is declined whole,
// and the software renderer draws it instead, so the window never shows a
// half-drawn stage.
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "player/View.h"
#include "player/movie/RenderPass.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPURenderDevice.h"
#include "render/gpu/GPUStrokes.h"
#include "render/raster/ColorTransform.h"

namespace coreplayer {

class GLDisplay;

struct GPUStageStatistics {
    uint64_t framesDrawn = 0;
    uint64_t framesDeclined = 0;
    // Frames drawn only where the stage changed (the target kept the rest).
    uint64_t partialFrames = 0;
    uint64_t drawingsRefused = 0; // over the tessellation limits
    uint64_t meshes = 0;
    uint64_t triangles = 0;
    uint64_t tessellations = 0; // drawings tessellated
    uint64_t keptDraws = 0;     // shapes drawn from the shape cache
    uint64_t keptPictures = 0;  // pictures drawn from the quads the shape cache keeps of them
    uint64_t masks = 0;         // mask levels drawn into the stencil
    uint64_t layers = 0;        // blend layers composited
    uint64_t directBlends = 0;  // blended drawings drawn straight in, without a layer
    uint64_t glyphs = 0;        // glyphs drawn from the glyph atlas
    uint64_t strokes = 0;       // strokes drawn from their centre lines
    uint64_t strokesOutlined = 0; // centre lines too long for one draw, outlined
    uint64_t surfacesDrawn = 0;   // cached surfaces whose subtree was drawn into their texture
    uint64_t surfacesKept = 0;    // cached surfaces drawn from their texture as it was
    uint64_t releases = 0;        // times everything kept on the GPU was given back
    uint64_t meshLists = 0;       // drawing lists of triangles drawn as meshes
    uint64_t meshesBuilt = 0;     // triangle meshes built
    uint64_t meshDraws = 0;       // triangle meshes drawn
};

class GPUStagePass final : public ViewStageDrawer, private RenderCaptureSink {
public:
    GPUStagePass() = default;
    ~GPUStagePass() override;

    bool drawStage(DisplayList& list, DisplayContext& context) override;
    void setSurfaceObserver(RenderRegionObserver* observer) override { surfaceObserver_ = observer; }
    // Kept shapes, ramps, textures, layers and programs go (a memory
    // warning); the next frame makes what it draws again.
    void releaseResources(DisplayContext& context) override;
    // The same into the display's window without the view (tests).
    bool drawStageInto(DisplayList& list, GLDisplay& display);

    const GPUStageStatistics& statistics() const { return stats_; }
    GPURenderDevice* device() const { return device_.get(); }
    // At most this many samples per pixel side (1: no supersampling).
    void setMaxSupersample(int32_t n) { maxSupersample_ = n; }
    // Strokes the device can draw from their centre lines are drawn so
    // (false: every stroke as the line stroker's outline, tessellated).
    void setShaderStrokes(bool on) { shaderStrokes_ = on; }
    // Large fills are tessellated in strips on the pool's idle workers
    // (null: on the caller only).
    void setWorkers(BackgroundThreadManager* pool) { tessellator_.setWorkers(pool); }

private:
    // The surfaces of the list's objects that are cached now (by owner).
    static std::unordered_set<const void*> cachedSurfaceOwners(DisplayList& list);
    void drawings(RenderPaint& paint, const std::vector<REdge*>& edges, bool complete) override;
    bool keptShape(const KeptShapeQuery& shape, size_t position) override;
    void filedShape(const KeptShapeQuery& shape, size_t position) override;
    bool drawsTriangles(const GraphicsCommands& list, const KeptShapeQuery& shape, size_t position) override;
    // The fill of a triangle list for this frame, as the rasteriser would
    // colour it (false: one the meshes cannot draw).
    bool meshFill(const GraphicsCommands& list, const uint32_t* fill, const KeptShapeQuery& q, const double move[6],
                  GPUMeshFill& out);
    bool runsFilters(const SurfaceFilterList& filters, const SurfaceFilterScale& scale, int32_t width,
                     int32_t height) override;
    bool takesStrokeLines() const override { return shaderStrokes_; }
    bool drawsSurface(int32_t width, int32_t height, int64_t pixelsOpen) const override
    {
        return device_ && device_->fitsSurface(width, height, pixelsOpen);
    }
    bool keptSurface(const void* owner, uint64_t version, int32_t width, int32_t height) override
    {
        return device_ && device_->hasSurface(owner, version, width, height);
    }
    // The key bytes of a shape in key_; false when it cannot be kept.
    bool shapeKey(const KeptShapeQuery& shape);

    // What the frame asked of the cache, in filing order: a kept shape to
    // draw before the drawing at position, or the drawing at position to
    // keep.
    struct LayerLevel {
        int32_t level = 0;
        int16_t id = 0;
        int32_t mode = 1;
        bool hasTransform = false;
        ColorTransform transform{};
    };
    struct Pending {
        size_t position = 0;
        GPUKeptShape* kept = nullptr; // null: keep the drawing (unless meshes)
        // A triangle list's meshes, drawn with meshFill.
        GPUKeptMeshList* meshes = nullptr;
        GPUMeshFill meshFill;
        float move[6] = {};
        std::vector<uint8_t> key;
        uint64_t hash = 0;
        double linear[4] = {};
        double tx = 0, ty = 0;
        int32_t units = 1;
        bool strokes = false, snapped = false;
        bool picture = false;
        // A kept picture: this frame's device pixels to bitmap pixels.
        bool mapped = false;
        MATRIX deviceToBitmap{};
        // A kept shape or list: this frame's object-to-device matrix (device
        // units of aaFactor a pixel), from which its fills' rows are made.
        bool placed = false;
        bool drawing = false; // a drawing list's (not a shape character's)
        MATRIX objectToDevice{};
        int32_t aaFactor = 1;
        bool clipped = false;
        SRECT clip{0, 0, 0, 0}; // device units
        RColor* mask = nullptr; // a kept shape drawn in this mask (clip colour)
        // A kept shape drawn in blend layers: their path, whether an alpha
        // or erase layer hides it, its outermost group (0: none) and the
        // mode it may be drawn straight in with (a one-colour shape alone in
        // a layer of its own; 0: composited in its layers).
        std::vector<LayerLevel> layers;
        bool layersHidden = false;
        int64_t group = 0;
        int32_t directMode = 0;
        // The bitmaps the fills draw this frame: shape characters' as their
        // fill ids find them, lists' and pictures' as filed (a kept shape's
        // in the order of its bitmaps).
        std::vector<std::pair<uint16_t, RFillBitmap*>> bitmaps;
    };
    // Sets the kept shape's bitmap fills to the bitmaps found for them (null:
    // none, after it was drawn), unsmoothed ones with the frame's rows of
    // device pixels to bitmap pixels.
    void lendBitmaps(GPUKeptShape& shape, const Pending* p);
    RColor rows_; // where a kept fill's rows are made as a fresh fill's are
    void keep(const Pending& p, const std::vector<GPUFillMesh>& meshes, const std::vector<GPUStrokeMesh>& strokes);
    std::vector<Pending> pending_;
    std::vector<uint8_t> key_;
    std::vector<const uint32_t*> batches_;
    void appendLinear(const double m[6]);
    // The shapes (keys without the matrix) whose drawings hold strokes.
    static constexpr size_t kMaxStroked = 65536;
    std::unordered_set<uint64_t> stroked_;

    // ---- masks and blend layers open on the device -----------------------
    struct MaskLevel {
        RColor* clip = nullptr;
        uint32_t bit = 0;
        float bounds[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    };
    // The mask clips (outermost first) a colour is drawn inside: its chain
    // up to its rectangle clip, which the scissor does.
    void maskChain(RenderPaint& paint, RColor* first, std::vector<RColor*>& out) const;
    // Opens and closes mask levels until they are the chain.
    bool syncMasks(const std::vector<RColor*>& chain);
    void popMask();
    // The groups (levels whose mode is not normal) of a colour's layers.
    bool layerPath(const LayerStack* s, std::vector<LayerLevel>& out, bool& skip) const;
    bool syncLayers(const std::vector<LayerLevel>& path);
    bool unwind();
    // Per drawing: the blend mode it is drawn straight in with (a group of
    // its own at the stage, of one colour, in a mode GL blends exactly over
    // the opaque stage), or 0.
    void findDirectBlends(const std::vector<REdge*>& edges, const std::vector<RenderStrokeLine>& lines);
    std::vector<int32_t> direct_;
    std::vector<int64_t> groups_; // by drawing: its outermost blend group (0: none)
    // Drawings inside cached surfaces are drawn straight in with no blend
    // mode (direct_ 0).
    void inSurfaces(RenderPaint& paint, const std::vector<REdge*>& edges);
    std::vector<MaskLevel> masks_;
    std::vector<LayerLevel> layers_;
    std::unordered_set<const RColor*> poppedMasks_;
    std::vector<RColor*> chain_;
    // While a cached surface is drawn, the masks and layers open on the
    // target below it; endSurface makes them current again.
    struct Below {
        std::vector<MaskLevel> masks;
        std::vector<LayerLevel> layers;
        std::unordered_set<const RColor*> popped;
    };
    std::vector<Below> below_;
    bool endSurface(const RenderSurfacePicture& picture, bool smoothed);
    std::vector<LayerLevel> path_;

    std::unique_ptr<GPURenderDevice> device_;
    const GLDisplay* display_ = nullptr;
    // The band sweep: the region sweep (TessellationLimits::regionSweeping)
    // covers a point twice where two edges cross inside one slab, and draws
    // every region whole where the band sweep leaves out what an opaque
    // colour above hides.
    EdgeTessellator tessellator_;
    GPUStrokeBuilder strokeBuilder_;
    // The centre lines of one colour the stroke program cannot take (too
    // many vertices for one draw, curves the stroker outlines otherwise, a
    // stroke that blends without depth layers), outlined together by the
    // line stroker and tessellated into meshes_. False: over the
    // tessellation limits.
    bool outlineStrokes(RenderPaint& paint, const std::vector<const RenderStrokeLine*>& lines);
    std::vector<const RenderStrokeLine*> group_;
    std::vector<size_t> lineOrder_;
    std::vector<GPUFillMesh> outlineMeshes_;
    std::vector<GPUStrokeMesh> strokes_;
    bool shaderStrokes_ = true;
    std::vector<GPUFillMesh> meshes_;
    GPUStageStatistics stats_;
    int32_t maxSupersample_ = 4;
    RenderRegionObserver* surfaceObserver_ = nullptr; // the surfaces drawn (not owned)
    // The last frame was this pass's (its picture is in the device's target).
    bool lastFrameDrawn_ = false;
    int32_t partialBefore_ = 0;
    bool frameOK_ = false;
};

} // namespace coreplayer
