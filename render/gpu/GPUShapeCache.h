#pragma once
// The tessellations the GPU renderer keeps between frames: one entry per
// shape character, content state (colour transform, morph ratio,
// anti-aliasing factor) and scale bucket, holding the triangles of each fill
// in the device pixels of the matrix they were made under, the fills'
// parameters and the GL buffers they are drawn from. Another matrix of the
// same bucket draws them moved by the difference of the two matrices;
// drawings with strokes are kept for their exact linear part only (a
// stroke's outline does not scale with its shape everywhere: hairlines,
// strokes that do not scale).
//
// Entries are found by their key bytes (the definition's bytes and the
// state above), so a character that goes away and another that takes its
// memory never share an entry. The cache keeps a byte budget: past it the
// least recently drawn entries go, but never one drawn in the current frame
// (it may still be drawn from), so a single frame whose own shapes exceed
// the budget keeps them until the next frame.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "render/gl/GLBuffer.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPUFills.h"
#include "render/gpu/GPUStrokes.h"
#include "render/raster/RColor.h"

namespace coreplayer {

// How a mesh is coloured: its fill descriptor, from which the device
// chooses and feeds its program, and beside it what the device needs past
// the descriptor: the rasteriser's rows from stage pixels, the frame's
// bitmap, texture levels, pixel-row lending and the gradient corner rule
// (fills of the frame keep the colour's bitmap; kept fills hold one only
// while they are drawn, the one their shape's bitmap id finds then).
struct GPUMeshFill {
    // One descriptor of the three kinds (or none), held in place: kept
    // meshes are copied and walked every frame. A kept stroke's fill
    // describes the descriptor its line style owns (the pointer).
    std::variant<std::monostate, GPUColorFill, GPUBitmapFill, GPUGradientFill, const GPUFill*> descriptorFill;
    const GPUFill* descriptor() const
    {
        return std::visit(
            [](const auto& f) -> const GPUFill* {
                using Held = std::decay_t<decltype(f)>;
                if constexpr (std::is_same_v<Held, std::monostate>)
                    return nullptr;
                else if constexpr (std::is_same_v<Held, const GPUFill*>)
                    return f;
                else
                    return &f;
            },
            descriptorFill);
    }
    // The descriptor as the kind Fill, or null.
    template <class Fill> const Fill* as() const
    {
        if (const Fill* f = std::get_if<Fill>(&descriptorFill))
            return f;
        const GPUFill* const* lent = std::get_if<const GPUFill*>(&descriptorFill);
        constexpr int32_t kind = std::is_same_v<Fill, GPUColorFill>    ? GPUFill::kColor
                               : std::is_same_v<Fill, GPUBitmapFill> ? GPUFill::kBitmap
                                                                     : GPUFill::kGradient;
        return lent && *lent && (*lent)->kind == kind ? static_cast<const Fill*>(*lent) : nullptr;
    }
    // A copy of the descriptor held in place (null for none or a lent one).
    std::unique_ptr<GPUFill> cloneDescriptor() const;

    // The device's program for the descriptor (GPURenderDevice::Program)
    // and its values as the programs take them, made from the descriptor
    // when it is described (GPURenderDevice::programFor).
    int32_t program = -1;
    float colour[4] = {}; // solid: premultiplied RGBA
    float mapX[3] = {1, 0, 0}, mapY[3] = {0, 1, 0}; // gradient and bitmap coordinates from pixels
    // Gradients: the program's spread code (1 reflect, 2 repeat) and focal
    // ratio; perspective bitmaps: the last texel's position.
    float spread = 0, focal = 0;
    int32_t gradientType = 0x10; // the gradient's (0x10 linear, 0x12 radial, 0x13 focal)
    bool blend = false;
    // Bitmaps, of this frame only.
    RFillBitmap* bitmap = nullptr;
    bool smooth = false, repeat = false;
    // Sampled once a stage pixel, at its centre (bitmaps of their own
    // pixels; not the textures the device drew at its samples).
    bool pixelCentres = false;
    // A bitmap in perspective: mapX, mapY and mapW give (u t, v t, t).
    bool perspective = false;
    float mapW[3] = {0, 0, 1};
    bool transform = false;
    float transformKind = 0; // the bitmap program's u_transform (0: no table)
    float mul[4] = {1, 1, 1, 1}, add[4] = {};
    // Unsmoothed bitmaps: the texel of device pixel (x, y) is the 16.16
    // value a x + c y + t of each row (t with the samplers' offset), cut
    // into parts the program adds up exactly: (a, c, t high; a, c middle
    // bytes, a, c low bytes and t low part).
    bool nearest = false;
    float nearU[8] = {}, nearV[8] = {};
    MATRIX nearMatrix{}; // the 16.16 mapping nearU and nearV come from
    // The samplers' offsets of content of version 8 on (nearestSampleOffset).
    bool nearModern = true;
    // nearU and nearV are the frame's own rows of the stage pixels the mesh
    // is drawn on, exact however the kept mesh is moved.
    bool nearDrawn = false;
    // Bitmap fills of shapes and lists: the fill's own matrix (bitmap to
    // shape space), from which a kept mesh's fill gets the frame's rows.
    MATRIX fillMatrix{};
    // Gradients: the fill's own matrix (gradient square to shape space) and
    // the rows it was made with; a kept mesh drawn elsewhere takes the
    // frame's rows made from the matrix (lendGradientRows), and these back.
    MATRIX gradientMatrix{};
    float madeX[3] = {1, 0, 0}, madeY[3] = {0, 1, 0};
};

// The vertices and indices of a kept mesh or stroke stay in client memory
// (a kept shape may be drawn from them: masks, a context that refused the
// buffers) and go once into GL buffers the first time they are drawn; the
// frames after draw from the buffers with only the move and the fill's
// uniforms set.
struct GPUKeptMesh {
    GPUMeshFill fill;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    std::vector<GPUTriangleBatch> batches;
    std::unique_ptr<GLBuffer> positionBuffer, indexBuffer; // made when first drawn
    float bounds[4] = {0, 0, -1, -1}; // of the vertices (x0, y0, x1, y1); empty until first drawn
    int32_t bitmap = -1; // bitmap fills: the index in GPUKeptShape::bitmaps
};

// A stroke drawn from its centre line (GPUStrokes.h), kept with its line
// style: the width (device units), miter limit, caps, join and scale flags
// it was built with, owning its fill's descriptor. Beside it the device's
// values: the fill's program and rows (describing the line style's
// descriptor) and the widths in pixels the stroke program takes.
struct GPUKeptStroke {
    size_t before = 0; // drawn before the mesh of this index (all of them: after the last)
    GPULineStyle line;
    GPUMeshFill fill;
    bool newGroup = true; // false: the same colour as the stroke before (one depth layer)
    float halfWidth = 0;
    float lineWidth = 0; // above 0: GL lines (GPUStrokeMesh::lineWidth)

    // Takes the line style of the stroke built with style (GPUStrokes.h)
    // and moves the described fill's descriptor into it: false when the
    // fill has no descriptor of its own.
    bool describe(const GPUStrokeStyle& style, GPUMeshFill described);
    std::vector<float> vertices; // x, y, normal x, normal y
    std::vector<uint16_t> indices;
    std::unique_ptr<GLBuffer> vertexBuffer, indexBuffer; // made when first drawn
    float bounds[4] = {0, 0, -1, -1}; // of the centre line, as GPUKeptMesh::bounds
    int32_t bitmap = -1; // as GPUKeptMesh::bitmap
};

// A bitmap a kept shape's fills were made from: its character id, and the
// pixels it had (drawn again only while the id finds the same).
struct GPUKeptBitmap {
    uint16_t id = 0;
    RPixelsIdentity pixels;
};

struct GPUKeptShape {
    std::vector<uint8_t> key;
    uint64_t hash = 0;
    // The matrix (object twips to device units) the meshes were made under.
    double linear[4] = {1, 0, 0, 1};
    double tx = 0, ty = 0;
    int32_t unitsPerPixel = 1;
    bool strokes = false;
    bool snapped = false; // strokes snapped to pixels: drawn moved by whole pixels only
    std::vector<GPUKeptMesh> meshes;
    std::vector<GPUKeptStroke> strokeMeshes;
    std::vector<GPUKeptBitmap> bitmaps;
    size_t bytes = 0;
    uint64_t lastUse = 0;
    // Drawn from the client arrays (streamed each frame) and never from
    // GL buffers: set when the GL refused the buffers' storage.
    bool clientMemory = false;

    // Releases the GL buffers (their names go back to the device for its
    // next buffers) and draws from client memory from then on.
    void useClientMemory();
    // Shrinks every array to its count (the cache charges their capacity).
    void trim();
    // The GL buffers of the meshes and strokes (their names kept for reuse).
    void releaseBuffers();
};

class GPUShapeCache {
public:
    static constexpr size_t kDefaultLimit = 0x1400000; // 20 MB
    explicit GPUShapeCache(size_t limit = kDefaultLimit) : limit_(limit) {}
    ~GPUShapeCache() { clear(); }
    GPUShapeCache(const GPUShapeCache&) = delete;
    GPUShapeCache& operator=(const GPUShapeCache&) = delete;

    // Called for every entry that goes (eviction, replacement, clear), to
    // free its GL buffers.
    std::function<void(GPUKeptShape&)> onRelease;

    // Frames count the use of entries.
    void beginFrame() { ++frame_; }
    // The entry of key, or null; a found entry counts as drawn this frame.
    GPUKeptShape* find(const uint8_t* key, size_t length, uint64_t hash);
    // The entry of key without counting it as drawn (the caller may not
    // draw from it, and then a fresh one may replace it); touch when drawn.
    GPUKeptShape* peek(const uint8_t* key, size_t length, uint64_t hash);
    void touch(GPUKeptShape& shape);
    // Takes the entry (replacing one of the same key not drawn this frame:
    // else the new one is dropped and null returned), then evicts.
    GPUKeptShape* insert(std::unique_ptr<GPUKeptShape> shape);
    void clear();

    size_t total() const { return total_; }
    size_t size() const { return lru_.size(); }
    size_t limit() const { return limit_; }
    void setLimit(size_t n) { limit_ = n; }
    uint64_t evictions() const { return evictions_; }
    // Every entry, the most recently drawn first.
    template <class Visit> void forEach(Visit visit) const
    {
        for (const std::unique_ptr<GPUKeptShape>& s : lru_)
            visit(*s);
    }

    static uint64_t hashKey(const uint8_t* key, size_t length);
    static size_t byteSize(const GPUKeptShape& shape);

private:
    using List = std::list<std::unique_ptr<GPUKeptShape>>; // most recent first
    void release(List::iterator it);
    void evict();

    List lru_;
    std::unordered_map<uint64_t, List::iterator> index_;
    size_t total_ = 0, limit_;
    uint64_t frame_ = 1, evictions_ = 0;
};

} // namespace coreplayer
