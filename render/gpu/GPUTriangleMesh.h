#pragma once
// A drawTriangles command drawn on the GPU: its vertices and indices in the
// layout the render device's mesh draw takes as it is (x, y, u, v, t floats
// a vertex; 16-bit indices), with its own copy of the fill. The mesh is
// built once from the command's arrays and drawn each frame, with one
// program set-up and one GL draw call, until the command list changes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/gpu/GPUFills.h"

namespace coreplayer {

class GPURenderDevice;
struct GPUMeshFill;

// What the drawing code hands the builder (left empty by it).
struct GPUMeshDescription {
    const float* vertices = nullptr; // (x, y) pairs
    int32_t vertexCount = 0;         // pairs
    const float* uvt = nullptr;      // null, or 2 or 3 values a vertex
    int32_t uvtHasT = 0;
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    int32_t culling = 0; // 0 none, > 0 positive, < 0 negative
    const GPUFill* fill = nullptr; // a GPUBitmapFill, or a GPUColorFill
};

class GPUTriangleMesh {
public:
    static constexpr int32_t kStride = 20; // bytes a vertex
    // Vertex counts from which 16-bit indices cannot address every vertex.
    static constexpr int32_t kMaxIndexedVertices = 0xFFFF;
    virtual ~GPUTriangleMesh();

    // Draws the mesh with its fill, its vertices mapped by move (a, b, c, d,
    // tx, ty, to stage pixels; corners rounded to units a pixel). False: it
    // could not be drawn.
    virtual bool draw(GPURenderDevice& device, const float move[6], float units = 1);
    bool hasFill() const { return fill != nullptr; }
    bool isEmpty() const { return vertexCount == 0; }
    size_t byteSize() const { return size_t(vertexCount) * kStride + size_t(indexCount) * 2; }

    std::unique_ptr<GPUFill> fill;
    int32_t culling = 0;
    // Texture coordinates were given (two or three a vertex): the
    // rasteriser maps such meshes as perspective fills (0..1 over the first
    // to the last texel's centre).
    bool perspective = false;
    std::vector<float> vertices; // x, y, u, v, t
    int32_t vertexCount = 0;
    std::vector<uint16_t> indices;
    int32_t indexCount = 0;
    // The GL buffers the device made of it on its first draw (0: none yet).
    uint32_t vertexBuffer = 0, indexBuffer = 0;
    // The fill it is drawn with in this frame (lent by the stage pass).
    const GPUMeshFill* frameFill = nullptr;
};

// The meshes of one drawing list, found again by the list's content (its
// records and the arrays of its triangle batches).
struct GPUKeptMeshList {
    std::vector<uint8_t> key;
    uint64_t hash = 0;
    std::vector<std::unique_ptr<GPUTriangleMesh>> meshes;
    size_t bytes = 0;
    uint64_t lastUse = 0;
};

// The mesh lists of the frames: a list no frame drew for kIdleFrames goes,
// and past the byte budget the least recently drawn go (never one of the
// current frame).
class GPUMeshCache {
public:
    static constexpr uint64_t kIdleFrames = 30;
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    GPUMeshCache() = default;
    ~GPUMeshCache() { clear(); }
    GPUMeshCache(const GPUMeshCache&) = delete;
    GPUMeshCache& operator=(const GPUMeshCache&) = delete;

    // Called for every mesh that goes, to free its GL buffers.
    std::function<void(GPUTriangleMesh&)> onRelease;
    void beginFrame();
    // The list of key (counted as drawn this frame), or null.
    GPUKeptMeshList* find(const std::vector<uint8_t>& key, uint64_t hash);
    GPUKeptMeshList* insert(std::unique_ptr<GPUKeptMeshList> list);
    void clear();
    size_t size() const { return count_; }
    size_t total() const { return total_; }
    // Lists built since the cache was made (for the tests).
    uint64_t built() const { return built_; }

private:
    void release(GPUKeptMeshList& list);
    std::unordered_map<uint64_t, std::vector<std::unique_ptr<GPUKeptMeshList>>> lists_;
    size_t count_ = 0, total_ = 0;
    uint64_t frame_ = 1, built_ = 0;
};

// The mesh of a description, or null for one without vertices or fill.
std::unique_ptr<GPUTriangleMesh> buildTriangleMesh(GPUMeshDescription& description);

} // namespace coreplayer
