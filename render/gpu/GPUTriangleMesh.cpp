/*
 * Packs a triangle command's arrays into one interleaved mesh with its own fill, and keeps
 * finished meshes from frame to frame. The cache groups lists by hash and tells lists with the
 * same hash apart by their full key. beginFrame advances the frame counter and drops old lists,
 * while find and insert stamp a list with that counter, so the stamps decide what the next
 * beginFrame may drop. Dropped lists pass through release while their meshes still exist.
 */
#include "render/gpu/GPUTriangleMesh.h"

#include <algorithm>
#include <cstring>

#include "render/gpu/GPURenderDevice.h"

namespace coreplayer {

GPUTriangleMesh::~GPUTriangleMesh() = default;

bool GPUTriangleMesh::draw(GPURenderDevice& device, const float move[6], float units)
{
    return device.drawTriangleMesh(*this, move, units);
}

// The description is emptied before any check, so it comes back blank even when the result is
// null. The arrays and fill it pointed to are only read here and must stay alive until the return.
std::unique_ptr<GPUTriangleMesh> buildTriangleMesh(GPUMeshDescription& d)
{
    const GPUMeshDescription in = d;
    d = GPUMeshDescription{};
    if (in.vertexCount <= 0 || !in.vertices || !in.fill)
        return nullptr;
    auto mesh = std::make_unique<GPUTriangleMesh>();
    const int stride = in.uvt ? (in.uvtHasT ? 3 : 2) : 0;
    auto vertex = [&](int32_t i) {
        const float* p = in.vertices + size_t(i) * 2;
        // Without texture coordinates u and v stay 0; t stays 1 unless a third value is given.
        float v[5] = {p[0], p[1], 0, 0, 1.0f};
        if (stride) {
            const float* t = in.uvt + size_t(i) * stride;
            v[2] = t[0];
            v[3] = t[1];
            if (stride == 3)
                v[4] = t[2];
        }
        mesh->vertices.insert(mesh->vertices.end(), v, v + 5);
    };
    const int32_t indexCount = in.indices ? in.indexCount : 0;
    if (in.vertexCount >= GPUTriangleMesh::kMaxIndexedVertices && indexCount > 0) {
        // 16-bit indices cannot reach every vertex: the triangles go plain.
        mesh->vertices.reserve(size_t(indexCount) * 5);
        int32_t n = 0;
        for (; n < indexCount; ++n) {
            const int32_t i = in.indices[n];
            if (i < 0 || i >= in.vertexCount)
                break;
            vertex(i);
        }
        // A bad index ends the mesh at the last whole triangle before it: if the eighth index is
        // out of range, n is 7 and becomes 6, leaving two triangles.
        n = n / 3 * 3;
        mesh->vertices.resize(size_t(n) * 5);
        mesh->vertexCount = n;
    } else {
        int32_t n = 0;
        mesh->indices.reserve(size_t(indexCount));
        for (; n < indexCount; ++n) {
            const int32_t i = in.indices[n];
            if (i < 0 || i >= in.vertexCount)
                break;
            // The cast loses nothing: with indices present this branch has at most 65534 vertices,
            // so the largest index is 65533.
            mesh->indices.push_back(uint16_t(i));
        }
        n = n / 3 * 3;
        mesh->indices.resize(size_t(n));
        mesh->indexCount = n;
        mesh->vertices.reserve(size_t(in.vertexCount) * 5);
        for (int32_t i = 0; i < in.vertexCount; ++i)
            vertex(i);
        mesh->vertexCount = in.vertexCount;
    }
    if (in.fill->kind == GPUFill::kBitmap) {
        const auto& source = static_cast<const GPUBitmapFill&>(*in.fill);
        auto fill = std::make_unique<GPUBitmapFill>();
        fill->texture = source.texture;
        fill->repeat = source.repeat;
        fill->smooth = source.smooth;
        fill->textureMatrixGiven2 = source.textureMatrixGiven2;
        if (stride) {
            // The coordinates are the texture's own (0..1): the program
            // samples at (u t, v t) / t, which maps in perspective.
            static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            fill->setTextureMatrix(kIdentity);
            fill->projected = 1;
        } else {
            std::memcpy(fill->matrix, source.matrix, sizeof fill->matrix);
        }
        mesh->fill = std::move(fill);
    } else if (in.fill->kind == GPUFill::kColor) {
        auto fill = std::make_unique<GPUColorFill>();
        fill->setColor(static_cast<const GPUColorFill&>(*in.fill).colour);
        mesh->fill = std::move(fill);
    } else {
        return nullptr;
    }
    mesh->culling = in.culling;
    // (u, v) pairs map as (u, v, 1) would: 0 and 1 on the centres of the
    // first and last texels, as the rasteriser samples them.
    mesh->perspective = stride != 0 && mesh->fill->kind == GPUFill::kBitmap;
    return mesh;
}

void GPUMeshCache::release(GPUKeptMeshList& list)
{
    if (onRelease)
        for (auto& m : list.meshes)
            onRelease(*m);
}

void GPUMeshCache::beginFrame()
{
    ++frame_;
    std::vector<std::pair<uint64_t, GPUKeptMeshList*>> byAge;
    for (auto& bucket : lists_)
        for (auto& l : bucket.second)
            byAge.emplace_back(l->lastUse, l.get());
    std::sort(byAge.begin(), byAge.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t total = total_;
    std::vector<GPUKeptMeshList*> going;
    for (const auto& a : byAge) {
        // byAge runs from oldest to newest, so every list after this one is recent too. The total
        // may therefore stay over budget.
        if (a.first + 1 >= frame_)
            break; // drawn in the last frame
        // A list last used in frame 10 survives frame 40 (10 + 30 is not below 40) and goes in
        // frame 41. The running total falls with each pick, so budget evictions stop once it fits.
        if (a.first + kIdleFrames < frame_ || total > kMaxBytes) {
            going.push_back(a.second);
            total -= a.second->bytes;
        }
    }
    for (GPUKeptMeshList* g : going) {
        auto& bucket = lists_[g->hash];
        auto it = std::find_if(bucket.begin(), bucket.end(), [&](const auto& l) { return l.get() == g; });
        release(**it);
        total_ -= g->bytes;
        --count_;
        bucket.erase(it);
        if (bucket.empty())
            lists_.erase(g->hash);
    }
}

GPUKeptMeshList* GPUMeshCache::find(const std::vector<uint8_t>& key, uint64_t hash)
{
    auto it = lists_.find(hash);
    if (it == lists_.end())
        return nullptr;
    for (auto& l : it->second)
        if (l->key == key) {
            // This stamp keeps the list through the next beginFrame.
            l->lastUse = frame_;
            return l.get();
        }
    return nullptr;
}

// Call it after find has missed: an equal key already present is not looked for, and both lists
// would be counted. The returned pointer belongs to the cache and stays valid while the list is
// kept, even if its bucket grows.
GPUKeptMeshList* GPUMeshCache::insert(std::unique_ptr<GPUKeptMeshList> list)
{
    list->lastUse = frame_;
    // The size is fixed here, and eviction later subtracts this same number from total_.
    list->bytes = list->key.size();
    for (const auto& m : list->meshes)
        list->bytes += m->byteSize();
    total_ += list->bytes;
    ++count_;
    ++built_;
    auto& bucket = lists_[list->hash];
    bucket.push_back(std::move(list));
    return bucket.back().get();
}

// The callbacks need live meshes, so they run before the map is emptied. The destructor comes
// through here too, so whatever onRelease uses must outlive the cache.
void GPUMeshCache::clear()
{
    for (auto& bucket : lists_)
        for (auto& l : bucket.second)
            release(*l);
    lists_.clear();
    count_ = total_ = 0;
}

} // namespace coreplayer
