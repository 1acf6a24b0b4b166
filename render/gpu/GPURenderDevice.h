#pragma once
// The one owner of GL drawing state for the display list of a window in
// render mode gpu: the fill programs (solid colour, linear, radial and focal
// gradients, bitmaps with their colour transform), the gradient ramp
// textures, the frame's bitmap textures, the stream buffers the meshes are
// drawn from and the target the stage is drawn into before it goes to the
// window (multisampled and resolved where the context has multisampled
// targets, else drawn at more samples a pixel side and filtered down), with
// its stencil (one bit per open mask level), its depth (one value per
// stroke layer) and the blend layers of the target's size that blended
// objects are drawn into. The target keeps its picture between frames: a
// frame after one the device ended may draw only a dirty rectangle.
//
// GL state it can cache (program, blending, bound buffers and texture,
// uniform values the program keeps) is set only when it changes; whoever
// issues raw GL calls in between calls forgetState().
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "player/kit/ListenerList.h"
#include "render/gl/GLVideoTextureSurface.h"
#include "render/gpu/GPUGradientRamps.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPUGlyphAtlas.h"
#include "render/gpu/GPURenderTarget.h"
#include "render/gpu/GPUShapeCache.h"
#include "render/gpu/GPUStrokes.h"
#include "render/gpu/GPUTriangleMesh.h"
#include "render/raster/Geometry.h"
#include "render/raster/ShaderFillSpan.h"

namespace coreplayer {

struct GLApi;
class GLProgram;
class RFillBitmap;
struct SamplerBitmap;
class RenderGlyphUse;
class RenderFilteredPicture;
class RenderVideoPicture;
class SurfaceFilterList;
struct SurfaceFilterScale;
struct ColorTransform;
struct RColor;

class GPURenderDevice final : public LinkedListener {
public:
    // Program kinds, by fill.
    enum Program : int32_t {
        kSolid = 0, kLinear = 1, kRadial = 2, kFocal = 3, kBitmap = 4, kResolve = 5, kComposite = 6, kGlyph = 7, kFilterBlur = 8,
        kFilterMatrix = 9, kFilterShadowMask = 10, kFilterShadow = 11,
        kFilterConvolution = 12, kVideoYuv = 13, kStroke = 14,
        // Strokes with the gradient and bitmap fills (kStroke: solid).
        kStrokeLinear = 15, kStrokeRadial = 16, kStrokeFocal = 17, kStrokeBitmap = 18,
        // Triangle meshes: a solid colour, or a bitmap at (u t, v t) / t.
        kMesh = 19,
        // The video fill of an unsmoothed picture (kVideoYuv: smoothed).
        kVideoYuvNearest = 20,
        // A video picture converted from its planes one texel a pixel (the
        // RGBA texture a smoothed picture is drawn from).
        kVideoConvert = 21, kPrograms = 22
    };
    // The stroke program of a fill program.
    static int32_t strokeProgram(int32_t fill);
    // Stencil bits masks take at most (the first 0x40, the seventh 0x01; 0x80
    // stays free), and blend layers open at once at most.
    static constexpr int32_t kMaskBits = 7;
    static constexpr int32_t kMaxLayers = 8;
    // Bytes the blend layers (and the read-back copy) of the target's size
    // take at most together: a deeper nesting on a large target declines.
    static constexpr int64_t kMaxLayerBytes = int64_t(256) << 20;
    // Bytes the cached surfaces open at once take at most (their textures
    // and depth and stencil buffers): a deeper nesting declines.
    static constexpr int64_t kMaxSurfaceBytes = int64_t(128) << 20;
    // Pixels of the supersampled target at most.
    static constexpr int64_t kMaxTargetPixels = int64_t(1) << 24;

    // resources: the display's resource list, which tells the device when
    // the context goes (null: none); targets: what builds the pool's targets
    // (the display's factory; null: made straight on gl).
    GPURenderDevice(const GLApi& gl, ListenerList* resources, GLRenderTargetFactory* targets = nullptr);
    ~GPURenderDevice() override;
    GPURenderDevice(const GPURenderDevice&) = delete;
    GPURenderDevice& operator=(const GPURenderDevice&) = delete;

    // Starts a frame of width x height stage pixels drawn at supersample
    // samples per pixel side (1: straight into the bound target). False: the
    // frame cannot be drawn (no program, no target).
    // dirty (stage pixels xmin, xmax, ymin, ymax; null: all): the part of
    // the stage that changed since the last frame this device ended. When
    // the target still holds that frame, only dirty is cleared and drawn
    // (every draw is scissored to it); else the whole stage.
    // dirty may be up to kMaxDirtyRects rectangles (dirtyCount): the union is
    // drawn, and where they leave some of it, through the stencil bit
    // kDirtyBit they set (as they are cleared to the background, in one
    // pass), so that only they change.
    bool beginFrame(int32_t width, int32_t height, int32_t supersample, uint32_t backgroundRGB,
                    const SRECT* dirty = nullptr, int32_t dirtyCount = 1);
    static constexpr int32_t kMaxDirtyRects = 3;
    static constexpr uint32_t kDirtyBit = 0x80;
    // Frames that drew only their dirty rectangle, and those of them drawn
    // through the dirty rectangles' stencil bit.
    int32_t partialFrames() const { return partialFrames_; }
    int32_t maskedFrames() const { return maskedFrames_; }
    // Told each time the GL answered that it is out of memory after one of
    // the device's uploads (the display tells the player; the device itself
    // draws from client memory then).
    std::function<void()> onOutOfMemory;
    // True when the colour's fill can be drawn by the device.
    bool canDraw(RColor& colour);
    // The perspective bitmap a shader colour shades (false: none the device
    // draws).
    static bool perspectiveOf(RColor& colour, PerspectiveBitmap& out);
    // Draws one mesh with its colour's fill. False: the fill cannot be drawn.
    bool drawMesh(const GPUFillMesh& mesh);
    // The colour's fill as its descriptor, the program chosen from it and
    // the program's parameters (false: cannot be drawn).
    bool describeFill(RColor& colour, GPUMeshFill& out);
    // The program a fill descriptor is drawn with (-1: none).
    static int32_t programFor(const GPUFill& fill);
    // Gives an unsmoothed bitmap fill the rows of this frame's device pixels
    // to bitmap pixels (16.16), as a fresh fill of the frame would have them,
    // to be sampled by whatever move the mesh is drawn with. False: the fill
    // takes no such rows (it keeps its own).
    static bool lendNearestRows(GPUMeshFill& fill, const MATRIX& deviceToBitmap);
    // A kept gradient fill drawn moved by move (its mesh's pixels to the
    // stage's) takes this frame's mapping of stage pixels, deviceToGradient;
    // null gives it back the rows it was made with.
    static bool lendGradientRows(GPUMeshFill& fill, const MATRIX* deviceToGradient, const float move[6]);
    // Draws a kept shape's meshes, their pixels mapped by move (a, b, c, d,
    // tx, ty: x' = a x + c y + tx). Their buffers are made on first use.
    bool drawKept(GPUKeptShape& shape, const float move[6]);
    // Kept solid meshes of at least this many vertices are drawn from GL
    // buffers of their own; smaller ones join the frame's run of solids.
    static constexpr int32_t kBufferedSolidVertices = 2048;
    GPUShapeCache& shapeCache() { return cache_; }
    // The GL buffers kept shapes are drawn from, and the names kept for reuse.
    const GLBufferDevice& bufferDevice() const { return buffers_; }
    // Draws a triangle mesh (GPUTriangleMesh.h) with the fill lent to it for
    // the frame (frameFill: a solid colour, or a bitmap fill whose rows map
    // the mesh's own x, y to bitmap pixels), its vertices mapped by move to
    // stage pixels (corners rounded to units a pixel, as the rasteriser's
    // device units): one program set-up and one draw call. Its GL buffers
    // are made on its first draw; releaseMesh gives them back.
    bool drawTriangleMesh(GPUTriangleMesh& mesh, const float move[6], float units = 1);
    void releaseMesh(GPUTriangleMesh& mesh);
    GPUMeshCache& meshCache() { return meshes_; }
    // Draws a stroke from its centre line (GPUStrokes.h): the stroke program
    // moves each vertex along its normal by the mesh's half width and fills
    // it with its colour (solid, gradient or bitmap). False: the fill cannot
    // be drawn.
    //
    // A stroke that blends (translucent, or drawn straight in with a blend
    // mode) is drawn inside a depth layer, so that where its triangles
    // overlap (joins, caps, a path crossing itself) each pixel is blended
    // once: newStrokeGroup starts the next such layer, and every stroke
    // drawn until the next call shares it (the curves of one colour are
    // one stroke). Without a depth buffer (hasDepth false) the caller
    // outlines such strokes instead.
    bool drawStroke(const GPUStrokeMesh& stroke);
    // True when GL draws lines of this width (stage pixels) at the frame's
    // supersampling (thin strokes, GPUStrokeMesh::lineWidth).
    bool drawsLines(float width);
    void newStrokeGroup() { strokeGroupOpen_ = false; }
    bool hasDepth() const { return depth_ != 0; }
    // True when a stroke of this fill is drawn in a depth layer.
    bool strokeNeedsLayer(const GPUMeshFill& fill) const { return fill.blend || drawMode_ > 1; }
    // Depth layers begun this frame (for the tests), and the depth value
    // the last one drew at.
    int32_t depthLayers() const { return depthLayers_; }
    // Clears of the depth buffer this frame (for the tests and benchmarks).
    int32_t depthClears() const { return depthClears_; }
    // At most n depths between two clears of the depth buffer (0: as many
    // as its bits give), for the tests.
    void limitDepthSteps(int32_t n) { depthStepLimit_ = n; }
    // A glyph filed by text: queued in the glyph atlas (made on first use)
    // and drawn with the next draw or state change. False: too large for the
    // atlas (the caller draws its bitmap fill instead).
    bool drawGlyph(RenderGlyphUse& glyph);
    GPUGlyphAtlas* glyphAtlas() const { return atlas_.get(); }
    // ---- filters ---------------------------------------------------------
    // True when every filter of the list is one the device runs (blur,
    // colour matrix, the shadow family, convolutions of at most
    // kMaxConvolutionTaps weights that are not 0), so a filtered object's
    // picture may come unfiltered.
    static constexpr int32_t kMaxConvolutionTaps = 48;
    // The displacement map's pass, a filter program outside the fills'.
    static constexpr int32_t kFilterDisplacement = 0x20;
    // maxTaps: the most weights a convolution pass of this GL takes
    // (convolutionTapLimit); beyond it the list is the software filter's.
    static bool runsFilters(const SurfaceFilterList& filters, int32_t maxTaps = kMaxConvolutionTaps);
    int32_t convolutionTapLimit();
    // Texels the filter passes fetch over a picture of width x height: a
    // box pass reads every tap of its window at every pixel, where the
    // software blur keeps running sums, so wide blurs of many passes cost
    // the GPU far more than the software filter. Beyond kMaxFilterFetches
    // the list is left to the software filter (same pixels).
    static double filterFetches(const SurfaceFilterList& filters, const SurfaceFilterScale& scale, int32_t width,
                                int32_t height);
    static constexpr double kMaxFilterFetches = double(1 << 28);
    // Filter passes run (for the tests).
    int32_t filterPasses() const { return filterPasses_; }
    // Working textures the filter passes made (for the tests: a run whose
    // sizes a previous run had makes none but the texture it hands out).
    int32_t workTexturesMade() const { return workTexturesMade_; }
    size_t workTexturesKept() const { return workTextures_.size(); }
    static constexpr size_t kWorkTextures = 4;
    // What is drawn next is clipped to the rectangle (device units of
    // unitsPerPixel a pixel; null: not clipped).
    void setClip(const SRECT* deviceRect, double unitsPerPixel);
    // ---- masks ---------------------------------------------------------
    // Draws a mask mesh's coverage (between beginMask and endMask).
    void drawCoverage(const GPUFillMesh& mesh);
    // What is drawn next (until endMask) writes the stencil bit instead of
    // colours: the mask's coverage.
    void beginMask(uint32_t bit);
    void endMask();
    // What is drawn next shows only where every one of the bits is set (0:
    // everywhere).
    void setMaskTest(uint32_t bits);
    // The bit is cleared again inside the pixel bounds (x0, y0, x1, y1 in
    // stage pixels) of what was drawn into it.
    void clearMask(uint32_t bit, const float bounds[4]);
    // The stage-pixel bounds of what was drawn since the last reset.
    void resetDrawnBounds();
    const float* drawnBounds() const { return drawn_; }

    // ---- cached surfaces -----------------------------------------------
    // A cached surface's texture, kept for owner while version stays: what
    // is drawn between beginSurface and endSurface (stage pixels, the
    // surface's rectangle at x, y of width x height) goes into it at the
    // frame's supersampling, and RenderSurfacePicture draws it. A surface is
    // a target of its own while it is drawn: its stencil (masks), depth
    // (stroke layers) and blend layers are of its size, and what was open
    // on the target below (masks, layers, the clip) is so again after
    // endSurface. Surfaces nest. A texture the frame did not draw is
    // dropped at the frame's end unless its owner is named still cached
    // (keepSurfaces).
    bool hasSurface(const void* owner, uint64_t version, int32_t width, int32_t height) const;
    // The owners whose surfaces live on past this frame though it did not
    // draw them (an object still cached, inside a surface drawn from its
    // texture or outside the frame's clip): their textures, filtered ones
    // too, stay until a frame's end finds them neither drawn nor named.
    // Holds for the frame's end only.
    void keepSurfaces(std::unordered_set<const void*> owners) { keptOwners_ = std::move(owners); }
    // True when a surface of that size fits a texture at the frame's
    // supersampling, inside surfaces open of pixelsOpen stage pixels
    // together within kMaxSurfaceBytes (a larger one is drawn as a
    // picture).
    bool fitsSurface(int32_t width, int32_t height, int64_t pixelsOpen = 0) const;
    // filtered: the surface is a filter list's input. Where the targets are
    // multisampled, such a surface is drawn supersampled instead (at the
    // samples a pixel side the frame would have without multisampling,
    // where that fits; fitsSurface counts room for it): the filters
    // spread its edges' alpha into flat areas, and the few rotated samples
    // a pixel give curved edges other coverage than the software's (a glow
    // over an erased circle 5 levels off inside). Surfaces inside it are
    // drawn as it is.
    bool beginSurface(const void* owner, uint64_t version, int32_t x, int32_t y, int32_t width, int32_t height,
                      bool filtered = false);
    // Surfaces drawn supersampled over multisampled targets (for the tests).
    int32_t supersampledSurfaces() const { return supersampledSurfaces_; }
    // filters given: the surface's texture is kept filtered (the surface's
    // rectangle holds the list's reach; the list is one runsFilters
    // answers for). smoothed: its picture is drawn smoothed (scaled, as a
    // cacheAsBitmapMatrix picture is): the texture is kept at one texel a
    // pixel, resolved from the samples it was drawn at, as the software's
    // picture is. False: the surface could not be finished.
    bool endSurface(const SurfaceFilterList* filters = nullptr, const SurfaceFilterScale* scale = nullptr,
                    bool smoothed = false);
    int32_t surfaceDepth() const { return int32_t(surfaces_.size()); }
    // The pool the blend layers and cached surfaces draw through.
    const GPURenderTargetPool& targetPool() const { return pool_; }
    // Off: a filtered surface drawn at one sample a pixel is copied by the
    // resolve program before it is filtered, as surfaces of more samples
    // are (the plain path the tests compare the shortcut with).
    void setFilterInputsAsDrawn(bool on) { filterInputsAsDrawn_ = on; }
    // Surfaces drawn into since the device was made (for the tests).
    int32_t surfacesDrawn() const { return surfacesDrawn_; }

    // ---- blend layers --------------------------------------------------
    // What is drawn next goes into a transparent layer of the target's size
    // (false: none can be had).
    // mode: the one it will be composited with (11, alpha: the layer, and
    // those opened in it, also keep which pixels were covered, see
    // OpenLayer).
    bool pushLayer(int32_t mode = 0);
    // The top layer is composited into what lies below it with the blend
    // mode (1 normal ... 14 hardlight, as the rasteriser numbers them) and
    // the colour transform when given. Modes the GL blend equations give
    // exactly are blended by GL; the others (multiply, lighten, darken,
    // difference, overlay, hardlight) read back what lies below and blend
    // in the program.
    bool popLayer(int32_t mode, const ColorTransform* transform);
    int32_t layerDepth() const { return int32_t(layers_.size()); }
    // What is drawn next blends with the mode straight into the target (0 or
    // 1: as its fill asks). Only for modes blendsDirectly answers for, over
    // an opaque target (multiply is exact only there), and for fills that
    // do not overlap themselves.
    void setDrawBlendMode(int32_t mode);
    static bool blendsDirectly(int32_t mode);
    // Modes composited through a read-back of the destination.
    static bool blendReadsBack(int32_t mode);
    int32_t readBacks() const { return readBacks_; }
    // Clears of layer targets run (a layer is cleared before its first draw).
    int32_t layerClears() const { return layerClears_; }

    // Resolves or filters the stage down into the framebuffer (window)
    // bound as target, and drops the frame's bitmap textures.
    // windowKept: the window still holds the last frame this device ended
    // into it (nothing else drew there since): a frame that drew only its
    // dirty rectangle then puts only that into the same window.
    bool endFrame(uint32_t windowFramebuffer, bool windowKept = false);
    // Frames that put only their dirty rectangle into the window.
    int32_t partialWindowFrames() const { return partialWindowFrames_; }
    // The cached bindings no longer hold (someone else drove the context).
    void forgetState();
    // The context is gone: names are forgotten, not deleted.
    void contextLost();
    // Every GL object goes.
    void releaseGL();
    // The display's release and restore.
    void notify() override { releaseGL(); }
    bool agree() override
    {
        contextLost();
        return true;
    }

    int32_t supersample() const { return samples_; }
    // Colour samples a pixel of the frame's targets (0: none multisampled).
    int32_t multisample() const { return multisample_; }
    // The colour samples a pixel for an antialiasing factor (the stage
    // quality's: 1 none, 2 high, 4 best) where the context has at most
    // maxSamples: level 0 below a factor of 2, 1 at 2, 2 above; level 1
    // takes 2 to 4 samples, the most up to 4; level 2 takes 4 to 16, the
    // most; a level with no such count goes down one. 0: one sample.
    static int32_t samplesForFactor(int32_t factor, int32_t maxSamples);
    // Counters for the caching rules.
    int32_t programsBuilt() const { return programsBuilt_; }
    int32_t rampsUploaded() const { return rampsUploaded_; }
    int32_t texturesUploaded() const { return texturesUploaded_; }
    // Video pictures drawn from their planes (converted where drawn).
    int32_t videoPlaneDraws() const { return videoPlaneDraws_; }
    // Smoothed video pictures' frames converted into their RGBA textures.
    int32_t videoConversions() const { return videoConversions_; }
    // Smoothed pictures drawn from a converted RGBA texture (on) or from
    // their planes as unsmoothed ones are (off: the plain path the
    // conversion is checked against).
    void setConvertSmoothedVideo(bool on) { convertSmoothedVideo_ = on; }
    // Textures whose sides must be powers of two (video plane staging).
    void setPowerOfTwoTextures(bool on) { powerOfTwo_ = on; }
    int32_t maxTextureSize() const { return maxTexture_; }

    // The GLSL of a program kind (the resolve program of a factor).
    static std::string vertexSource(int32_t kind);
    static std::string fragmentSource(int32_t kind, int32_t factor);
    // A filter pass's fragment program of the variant: a convolution's holds
    // up to that many weights (48 at least); a box pass's 1 reads the
    // shadow family's mask from the object's picture.
    static std::string filterFragmentSource(int32_t kind, int32_t variant = 0);
    static std::string videoFragmentSource();
    // The bitmap fill's program drawing a video picture from its planes.
    static std::string videoFillSource(int32_t factor, bool smooth);

private:
    struct FrameTexture {
        uint32_t texture = 0;
        int32_t width = 0, height = 0;
        bool kept = false; // a filtered picture's, kept while it is drawn
        int32_t filter = 0; // the texture's filters as last set (0: not known)
        int32_t level = 0; // the bitmap's half-size level the texture holds
        // Texels of a texture the device drew at its samples (a cached
        // surface: width x height stage pixels at samples_ texels a side);
        // 0: one texel a pixel.
        int32_t texelsWide = 0, texelsHigh = 0;
    };
    // The filtered pictures drawn last frame, by object: filtered again only
    // when what they show changes.
    struct FilteredTexture {
        uint64_t version = 0;
        int32_t width = 0, height = 0;
        uint32_t texture = 0;
        uint64_t frame = 0;
        int32_t filter = 0; // as last set (kept bitmaps)
        int32_t level = 0; // kept half-size levels: the level held
        // A cached surface's texture as drawn (not filtered): its size in
        // target pixels, so that the next drawing of the surface draws into
        // it again (0: not to be drawn into).
        int32_t drawnWidth = 0, drawnHeight = 0;
        // A cached surface's texture at one texel a pixel for a picture
        // drawn smoothed (resolved from the device's samples): sampled once
        // a stage pixel, as the rasteriser samples a bitmap.
        bool ownPixels = false;
    };
    std::unordered_map<const void*, FilteredTexture> filteredTextures_;
    std::unordered_map<const void*, FilteredTexture> surfaceTextures_;
    std::unordered_set<const void*> keptOwners_; // keepSurfaces
    // The most the surface textures kept past a frame that did not draw
    // them may take.
    static constexpr uint64_t kKeptSurfaceBytes = uint64_t(128) << 20;
    // Bitmaps whose pixels stay as they are, by serial: their versions and
    // textures, dropped some frames after their last draw or beyond the
    // budget.
    std::unordered_map<uint64_t, FilteredTexture> keptBitmaps_;
    static constexpr uint64_t kKeptBitmapFrames = 30;
    static constexpr uint64_t kKeptBitmapBytes = uint64_t(64) << 20;
    void dropKeptBitmaps();
    int32_t surfacesDrawn_ = 0;
    int32_t supersampledSurfaces_ = 0;
    // Samples a pixel side the frame's targets would have without
    // multisampling (filter inputs over multisampled targets).
    int32_t filterSamples_ = 1;
    bool fitsSurfaceAt(int32_t width, int32_t height, int64_t pixelsOpen, int32_t samples, int32_t multisample) const;
    void setProjection(const float p[4]);
    void closeSurfaces();
    void dropFilteredTextures(bool all);
    void deleteTexture(uint32_t name);
    void dropFrameTextures();
    GLProgram* program(int32_t kind);
    bool useProgram(int32_t kind);
    void setBlend(bool on);
    void setBlendState(int32_t state);
    bool packedStencil_ = false;
    int32_t drawMode_ = 0;
    // The ramp texture of a gradient, built when its entry is new or recycled.
    uint32_t rampTexture(const GPUGradientFill& gradient);
    // levels: the half-size levels a fill shrunk that far asks for (the
    // texture holds the deepest of them the bitmap has; 0: its pixels).
    const FrameTexture* bitmapTexture(RFillBitmap* bitmap, bool smooth, int levels = 0);
    const FrameTexture* levelTexture(RFillBitmap* bitmap, int levels);
    // A fill's bitmap units per stage pixel where the mesh is drawn (rows
    // x, y of the linear part); false for perspective and device textures.
    static bool stagePixelRows(const GPUMeshFill& f, const float move[6], float rows[4]);
    // The half-size levels a fill drawn so asks for.
    static int halfSizeLevels(const GPUMeshFill& f, const float move[6]);
    // Uploads a bitmap's pixels into a new texture (larger than the largest
    // texture: scaled down into one of the largest size); t keeps its size.
    bool uploadPixels(const SamplerBitmap& b, FrameTexture& t);
    // Two triangles over the stage-pixel rectangle with the current program.
    void drawQuad(float x0, float y0, float x1, float y1);
    // A nearest-sampled, edge-clamped RGBA texture with no content (bound).
    uint32_t emptyTexture(int32_t width, int32_t height);
    // Nearest sampling and clamped edges for the bound texture.
    void nearestClamp();
    // The device's own target, viewport, blend, stencil and scissor again
    // after a pass into a texture.
    void restoreDrawState();
    bool makeTarget(int32_t width, int32_t height);
    void releaseTarget();
    void bindTexture(uint32_t name);
    // One batch of client arrays into the device's streamed buffers.
    void upload(const float* vertices, const uint16_t* indices, const GPUTriangleBatch& batch);
    // A kept mesh's or stroke's arrays into GL buffers of their own, once
    // (components floats a vertex); false when the GL refused the storage
    // (the buffers are released again).
    // Reads every error the GL has queued: true when one of them is
    // GL_OUT_OF_MEMORY (onOutOfMemory is told).
    bool outOfMemory();
    bool keepInBuffers(std::unique_ptr<GLBuffer>& vertexBuffer, std::unique_ptr<GLBuffer>& indexBuffer,
                       const std::vector<float>& vertices, int32_t components, const std::vector<uint16_t>& indices);
    // The kept arrays' bounds (x0, y0, x1, y1; every stride-th float pair),
    // moved by move and widened by reach, into the drawn bounds.
    void extendDrawnKept(float bounds[4], const std::vector<float>& vertices, size_t stride, const float move[6],
                         float reach);
    // stroke: the stroke program of the fill (solid colours too).
    bool setupFill(const GPUMeshFill& fill, const float move[6], bool stroke = false);
    void bindBuffers(uint32_t vertices, uint32_t indices);
    void releaseKept(GPUKeptShape& shape);
    // Solid meshes of the frame go into one run (positions moved, colours
    // per vertex) drawn with one call, until another fill comes.
    void appendSolid(const float* xy, uint32_t count, const uint16_t* indices, uint32_t indexCount, const float move[6],
                     const float colour[4]);
    // Glyphs queued are drawn before anything else is (and before the state
    // they were queued under changes).
    bool flushSolid();
    bool flushSolidRun();
    bool flushGlyphs();
    // A stroke's vertices (x, y, normal x, normal y), positions moved by
    // move, drawn with the stroke program.
    // lineWidth above 0: GL lines of that width (pixels), indices in pairs.
    // kept: the stroke of a kept shape, drawn from its GL buffers (made
    // the first time) unless shape holds it in client memory.
    bool drawStrokeArrays(const std::vector<float>& vertices, const std::vector<uint16_t>& indices, float halfWidth,
                          const GPUMeshFill& fill, const float move[6], float lineWidth = 0,
                          GPUKeptStroke* kept = nullptr, GPUKeptShape* shape = nullptr);
    float lineWidths_[2] = {0, 0}; // the aliased line widths GL draws (0: not asked yet)
    float currentLineWidth_ = 0;   // the width last set (0: unknown)
    // The depth test of the open stroke layer (a new one first unless
    // strokeGroupOpen_), or off.
    void beginStrokeLayer();
    // Moves layerDepth_ to the next depth (a depthStep_ below the one
    // before, clip space), below every depth drawn into the target's depth
    // buffer since it was last cleared, which may be frames ago: the buffer
    // is cleared first when the depths run out or what it holds is not
    // known (what was drawn before is in the colours already).
    void takeDepth();
    // The depth step of the target's depth buffer: 256 of its levels, at
    // most 1/1024 (that where its bits are not known); as many steps as lie
    // between the far value and -1, or fewer (limitDepthSteps).
    void chooseDepthStep();
    float depthStep_ = 1.0f / 1024.0f;
    int32_t depthSteps_ = 2047;
    int32_t depthStepLimit_ = 0;
    // The depth buffer holds no depth below layerDepth_ (all were taken
    // since it was cleared).
    bool depthKnown_ = false;
    void endStrokeLayer();
    bool strokeGroupOpen_ = false;
    // The move and depth each stroke program was last given (they change
    // seldom; a program built again has none).
    struct StrokeUniforms {
        bool known = false;
        float move[6] = {};
        float depth = 0;
        float halfWidth = -1; // -1: not set yet
    };
    StrokeUniforms strokeUniforms_[kPrograms];
    // The values a fill program holds (kept by the program from frame to
    // frame): set again only when they change.
    struct FillUniforms {
        bool known = false;
        float move[6] = {};
        float size[2] = {};
        float repeat = 0, transform = 0, spread = 0, focal = 0;
        float snap[4] = {}, perspective = 0, nearest = 0;
        float offset[2] = {};
        float edge[2] = {};
    };
    FillUniforms fillUniforms_[kPrograms];
    float layerDepth_ = 1.0f;
    int32_t depthLayers_ = 0;
    int32_t depthClears_ = 0;
    // Streams vertices (positions first, then one more attribute 8 bytes
    // in) and indices, and draws the triangles with the current program.
    void drawStreamed(const void* vertices, size_t bytes, const std::vector<uint16_t>& indices, int32_t stride,
                      uint32_t attribute, int32_t size, uint32_t type, bool normalised, uint32_t mode = 0x0004);
    bool drawGlyphPage(uint32_t texture, int32_t width, int32_t height, const std::vector<GPUGlyphAtlas::Vertex>& vertices);
    std::vector<uint16_t> quadIndices_;
    std::unique_ptr<GPUGlyphAtlas> atlas_;
    // The filters run over a picture's texture (w x h stage pixels, the
    // list's reach included; deleted here): the filtered texture, or 0 when
    // a pass could not be drawn.
    uint32_t runFilters(const SurfaceFilterList& filters, const SurfaceFilterScale& scale, uint32_t source,
                        int32_t width, int32_t height);
    // The bound supersampled texture of width x height stage pixels
    // filtered down into a new texture of one sample a pixel (0: none could
    // be made).
    uint32_t resolveTexture(int32_t width, int32_t height);
    int32_t filterPasses_ = 0;
    // The filter passes' working textures: what a run's passes wrote into
    // stays with the device (the four last given back: a run's two picture
    // textures and the shadow family's two masks; each dropped after
    // kIdleWorkFrames frames unused) and is drawn into again by a later run
    // that asks for its size; the passes draw through one framebuffer of
    // the device's.
    struct WorkTexture {
        uint32_t name = 0;
        int32_t width = 0, height = 0;
        uint64_t frame = 0;
    };
    static constexpr uint64_t kIdleWorkFrames = 30;
    uint32_t takeWorkTexture(int32_t width, int32_t height);
    void giveWorkTexture(uint32_t& name, int32_t width, int32_t height);
    void dropIdleWorkTextures(bool all);
    std::vector<WorkTexture> workTextures_;
    // Filtered textures handed out (name: size): deleted by their holder,
    // they become working textures again.
    std::unordered_map<uint32_t, std::pair<int32_t, int32_t>> handedOut_;
    uint32_t filterFramebuffer_ = 0;
    int32_t workTexturesMade_ = 0;
    // The filter passes' programs, keyed by kind and size (a convolution's
    // weights), built on first use; current_ is left unset while one is
    // in use.
    GLProgram* filterProgram(uint32_t key);
    std::unordered_map<uint32_t, std::unique_ptr<GLProgram>> filterPrograms_;
    int32_t convolutionTapLimit_ = -1;
    // By picture source: the staged planes, the picture they hold and the
    // conversion's terms.
    struct VideoTexture {
        std::unique_ptr<GLVideoTextureSurface> planes;
        uint32_t terms = 0;
        uint64_t version = 0;
        uint64_t frame = 0;
        std::vector<int16_t> termValues;
        // A smoothed picture's frame converted one texel a pixel, built by
        // the pool's factory, and the frame it holds (0: none).
        std::unique_ptr<GPURenderTarget> rgba;
        uint64_t rgbaVersion = 0;
    };
    std::unordered_map<uint64_t, VideoTexture> videoTextures_;
    // The planes of pictures without a source, staged again at each draw.
    VideoTexture sourcelessVideo_;
    // A video picture's planes staged and uploaded when new, bound on
    // units 1 and 2 and its terms on unit 3, or null when that could not
    // be done (the picture's ARGB pixels are drawn then).
    VideoTexture* stageVideoPlanes(const RenderVideoPicture& picture);
    void videoUniforms(GLProgram& p, const VideoTexture& e);
    int32_t videoPlaneDraws_ = 0;
    // The staged planes of a smoothed picture converted into its RGBA
    // texture where the frame is new, bound on unit 0 with linear filtering
    // (false: the conversion failed; the planes are drawn then).
    bool convertVideoFrame(VideoTexture& e);
    int32_t videoConversions_ = 0;
    bool convertSmoothedVideo_ = true;
    // keep: the context is gone, names are only forgotten.
    void releaseVideoTexture(VideoTexture& v, bool keep);
    bool powerOfTwo_ = false;
    void extendDrawn(float x, float y);
    void applyStencil();
    // Clears the stencil and depth buffers once a frame, before the
    // stencil's first use (stroke layers' depths need no clear each frame:
    // takeDepth), or with the target's colours when those are still due.
    void clearDepthStencil();
    // The same without drawing the run of solids first.
    void clearDepthStencilUnflushed();
    bool depthStencilCleared_ = false;
    void applyScissor();
    bool layerTarget(size_t index);
    void bindDrawTarget();
    // A blend layer is a target of the pool (GPURenderTarget.h) of the
    // size and samples of the target it lies over, drawing with that
    // target's stencil and depth buffers; the layers a target had are
    // kept by it until it goes (the stage's from frame to frame).
    using LayerTarget = GPURenderTarget*;
    struct OpenLayer {
        size_t target = 0;
        float bounds[4] = {};
        // What the target last held is cleared before the first draw into
        // it: a layer nothing draws into costs no clear.
        bool clearPending = false;
        // An alpha layer, or one inside it (where only alpha counts): cleared
        // to red 1 where nothing is drawn, and every draw into it writes red
        // 0, so its composite tells a pixel a drawing covered with alpha 0
        // (which an alpha layer's clears below it) from one none covered
        // (which leaves what lies below).
        bool alpha = false;
    };
    // Runs the clear the framebuffer bound for drawing awaits (the top
    // layer's, else the target's own), just before a draw into it or a
    // read of it.
    void clearLayerIfPending()
    {
        if (!layers_.empty()) {
            if (layers_.back().clearPending)
                clearPendingLayer();
        } else if (colourPending_) {
            clearPendingColour(0);
        }
    }
    void clearPendingLayer();
    // The target's own colour clear (to clearColour_, within the frame's
    // dirty rectangle), with more buffers cleared in the same call.
    void clearPendingColour(uint32_t moreBits);
    // The target's colours are cleared when first drawn into or read (a
    // frame's, a cached surface's), so that the stencil and depth clear of
    // a frame that uses them is the same glClear.
    bool colourPending_ = false;
    uint32_t clearColour_ = 0; // ARGB
    // The stencil bit every draw into the target tests besides its masks'
    // (the frame's dirty rectangles; 0: none).
    uint32_t dirtyBit_ = 0;
    int32_t maskedFrames_ = 0;
    // outOfMemory read errors of other calls this frame (endFrame counts
    // them as the frame's).
    bool otherErrors_ = false;
    // Sets kDirtyBit and the background colour over the rectangles (x0,
    // x1, y0, y1 in stage pixels).
    bool maskDirtyRects(const int32_t (*rects)[4], int32_t count);
    std::vector<LayerTarget> layerTargets_;
    std::vector<OpenLayer> layers_;
    // Where the current target lies on the stage: its corner in stage
    // pixels, and whether its rows run bottom first (the stage's target) or
    // top first (a cached surface's texture, as a bitmap's upload lays it
    // out).
    int32_t originX_ = 0, originY_ = 0;
    bool flipRows_ = true;
    // The stage-pixel bounds as a rectangle of the current target (x, y up
    // in GL's terms, width, height), one target pixel more on each side;
    // false when empty.
    bool targetRectOf(const float bounds[4], int32_t out[4]) const;
    // Everything that belongs to the target drawn into; a surface swaps
    // its own in while it is open, and the one below back when it ends.
    struct TargetFields {
        uint32_t framebuffer = 0, colourTexture = 0, stencil = 0, depth = 0;
        uint32_t colourSamples = 0, resolveFramebuffer = 0;
        bool separateDepth = false, packedStencil = false;
        int32_t width = 0, height = 0;
        int32_t samples = 1, multisample = 0;
        GPURenderTarget* pooled = nullptr;
        std::vector<LayerTarget> layerTargets;
        std::vector<OpenLayer> layers;
        GPURenderTarget* scratchTarget = nullptr;
        bool depthStencilCleared = false;
        bool colourPending = false;
        uint32_t clearColour = 0;
        uint32_t dirtyBit = 0;
        float layerDepth = 1.0f;
        float depthStep = 1.0f / 1024.0f;
        int32_t depthSteps = 2047;
        bool depthKnown = false;
        bool strokeGroupOpen = false;
        uint32_t maskWrite = 0, maskTest = 0;
        int32_t stencilState[2] = {-1, -1};
        bool scissor = false;
        int32_t scissorRect[4] = {};
        bool frameClip = false;
        int32_t frameClipRect[4] = {};
        int32_t targetLinear = 0;
        float projection[4] = {};
        int32_t originX = 0, originY = 0;
        bool flipRows = true;
    };
    void swapTarget(TargetFields& t);
    struct OpenSurface {
        const void* owner = nullptr;
        uint64_t version = 0;
        int32_t width = 0, height = 0;
        int64_t bytes = 0;
        TargetFields below; // the target it was opened over
    };
    std::vector<OpenSurface> surfaces_;
    int64_t surfaceBytes_ = 0; // of the surfaces open
    // The target of the pool the current target draws through (a cached
    // surface's; null for the stage's own).
    GPURenderTarget* pooled_ = nullptr;
    bool filterInputsAsDrawn_ = true;
    // Resolves the rectangle (x, y, w, h in GL's terms) of a multisampled
    // framebuffer into another framebuffer of one sample; then the draw
    // target is bound again.
    void resolveRect(uint32_t from, uint32_t to, const int32_t r[4]);
    // Colour samples a pixel of the targets drawn this frame (0: one
    // sample, or supersampled), and the most the context gives (-1: not
    // asked yet).
    int32_t multisample_ = 0, maxMultisample_ = -1, targetMultisample_ = 0;
    uint32_t colourSamples_ = 0, resolveFramebuffer_ = 0;
    uint32_t stencil_ = 0;
    // The copy of what lies below a layer composited with a mode that
    // reads it (a target of the pool; null until one is).
    GPURenderTarget* scratchTarget_ = nullptr;
    // The target's depth buffer (the stencil's own when packed with it; 0:
    // none), which stroke layers draw into.
    uint32_t depth_ = 0;
    bool separateDepth_ = false;
    uint32_t maskWrite_ = 0, maskTest_ = 0;
    int32_t stencilState_[2] = {-1, -1}; // write bit and test bits last set
    float drawn_[4] = {};
    int32_t readBacks_ = 0;
    int32_t layerClears_ = 0;
    std::vector<uint8_t> run_;
    std::vector<uint16_t> runIndices_;
    uint32_t runVertices_ = 0;
    bool runTranslucent_ = false; // some colour of the run is not opaque
    bool scissor_ = false;
    // The frame's dirty rectangle of the stage's target (x, y, w, h in GL's
    // terms) every draw into it is scissored to, while frameClip_ is on.
    bool frameClip_ = false;
    int32_t frameClipRect_[4] = {};
    // The target holds the last frame this device ended.
    bool stageKept_ = false;
    // The window the last frame ended into, at that frame's size (0: none,
    // or the frame did not reach it whole).
    uint32_t lastWindow_ = 0;
    int32_t lastWindowWidth_ = 0, lastWindowHeight_ = 0;
    int32_t partialWindowFrames_ = 0;
    int32_t partialFrames_ = 0;
    // Enables the scissor to r within the frame's dirty rectangle; null: to
    // that rectangle alone (none without one).
    void scissorTo(const int32_t* r);
    int32_t targetLinear_ = 0; // the target is sampled with linear filtering
    int32_t scissorRect_[4] = {};

    const GLApi& gl_;
    std::unique_ptr<GLProgram> programs_[kPrograms];
    int32_t resolveFactor_ = 0;
    bool programFailed_[kPrograms] = {};
    int32_t current_ = -1;
    int32_t blend_ = -1;
    uint32_t boundTexture_ = ~0u;
    uint32_t vertexBuffer_ = 0, indexBuffer_ = 0;
    uint32_t framebuffer_ = 0, colourTexture_ = 0;
    int32_t targetWidth_ = 0, targetHeight_ = 0;
    int32_t width_ = 0, height_ = 0, samples_ = 1;
    int32_t maxTexture_ = 0;
    float projection_[4] = {0, 0, -1, 1};
    uint64_t frame_ = 0;
    GradientRampCache ramps_;
    std::unordered_map<const void*, FrameTexture> frameTextures_;
    // This frame's textures of half-size levels, by bitmap and levels asked.
    std::map<std::pair<const void*, int>, FrameTexture> levelTextures_;
    int32_t programsBuilt_ = 0, rampsUploaded_ = 0, texturesUploaded_ = 0;
    uint32_t boundArray_ = ~0u, boundElements_ = ~0u;
    bool deleteKept_ = true; // false while the context is lost
    // The GL buffers of kept shapes (before the cache: it releases them).
    GLBufferDevice buffers_{gl_};
    GPUShapeCache cache_;
    GPUMeshCache meshes_;
    // Blend layers' and cached surfaces' targets.
    GPURenderTargetPool pool_;
    // The stage target's framebuffer and buffers (built by the pool's
    // factory; its texture is colourTexture_).
    GPURenderTarget stageTarget_;
};

} // namespace coreplayer
