/*
 * Keeps tessellated shapes in a list ordered by last use, with a map from key hash to list
 * position beside it. A lookup goes through the map, checks the key bytes, then moves the entry to
 * the front and stamps it with the current frame. Inserting charges the entry's bytes to a running
 * total and then drops entries from the back while the total is over the limit. List, map and
 * total must change together, so entries leave through release alone.
 */
#include "render/gpu/GPUShapeCache.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

// Xors in a byte, then multiplies, wrapping modulo 2^64, so byte order matters. Different keys may
// still collide, which peek settles by comparing the bytes.
uint64_t GPUShapeCache::hashKey(const uint8_t* key, size_t length)
{
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < length; ++i) {
        h ^= key[i];
        h *= 1099511628211ull;
    }
    return h;
}

std::unique_ptr<GPUFill> GPUMeshFill::cloneDescriptor() const
{
    return std::visit(
        [](const auto& f) -> std::unique_ptr<GPUFill> {
            using Held = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<Held, std::monostate> || std::is_same_v<Held, const GPUFill*>)
                return nullptr;
            else
                return std::make_unique<Held>(f);
        },
        descriptorFill);
}

// For flags 0x1A6 the shifts give join 2, start cap 2, end cap 1 and scale flags 6. Nothing is
// changed when the clone fails.
bool GPUKeptStroke::describe(const GPUStrokeStyle& style, GPUMeshFill described)
{
    std::unique_ptr<GPUFill> own = described.cloneDescriptor();
    if (!own)
        return false;
    // The stroker's flags: join in bits 4-5, start cap 6-7, end cap 8-9,
    // the scale flags in bits 1 and 2 (the values the line style takes).
    line.setWidth(uint32_t(std::max(style.width, 0)));
    line.setMiterLimit(style.miterLimit);
    line.join = (style.flags >> 4) & 3;
    line.startCap = (style.flags >> 6) & 3;
    line.endCap = (style.flags >> 8) & 3;
    line.scaleFlags = style.flags & 6;
    fill = std::move(described);
    // Taken before own is moved from: the heap object keeps its address when the line style
    // becomes its owner.
    fill.descriptorFill = own.get();
    line.setFill(std::move(own));
    return true;
}

namespace {
// The heap bytes of a line style's fill.
size_t lineFillBytes(const GPULineStyle& line)
{
    if (!line.fill)
        return 0;
    switch (line.fill->kind) {
    case GPUFill::kColor:
        return sizeof(GPUColorFill);
    case GPUFill::kBitmap:
        return sizeof(GPUBitmapFill);
    default:
        return sizeof(GPUGradientFill);
    }
}
} // namespace

// Counts capacities, not sizes, so insert trims first. GL buffer storage is not included.
size_t GPUShapeCache::byteSize(const GPUKeptShape& s)
{
    size_t n = sizeof s + s.key.capacity();
    for (const GPUKeptMesh& m : s.meshes)
        n += sizeof m + m.vertices.capacity() * sizeof(float) + m.indices.capacity() * sizeof(uint16_t) +
             m.batches.capacity() * sizeof(GPUTriangleBatch);
    for (const GPUKeptStroke& k : s.strokeMeshes)
        n += sizeof k + lineFillBytes(k.line) + k.vertices.capacity() * sizeof(float) +
             k.indices.capacity() * sizeof(uint16_t);
    return n + s.bitmaps.capacity() * sizeof(GPUKeptBitmap);
}

void GPUKeptShape::releaseBuffers()
{
    for (GPUKeptMesh& m : meshes)
        m.positionBuffer.reset(), m.indexBuffer.reset();
    for (GPUKeptStroke& k : strokeMeshes)
        k.vertexBuffer.reset(), k.indexBuffer.reset();
}

void GPUKeptShape::useClientMemory()
{
    clientMemory = true;
    releaseBuffers();
}

void GPUKeptShape::trim()
{
    key.shrink_to_fit();
    meshes.shrink_to_fit();
    strokeMeshes.shrink_to_fit();
    bitmaps.shrink_to_fit();
    for (GPUKeptMesh& m : meshes) {
        m.vertices.shrink_to_fit();
        m.indices.shrink_to_fit();
        m.batches.shrink_to_fit();
    }
    for (GPUKeptStroke& k : strokeMeshes) {
        k.vertices.shrink_to_fit();
        k.indices.shrink_to_fit();
    }
}

// One entry is held per hash, so a colliding key is a miss here, not a wrong shape.
GPUKeptShape* GPUShapeCache::peek(const uint8_t* key, size_t length, uint64_t hash)
{
    auto it = index_.find(hash);
    if (it == index_.end())
        return nullptr;
    GPUKeptShape& s = **it->second;
    if (s.key.size() != length || std::memcmp(s.key.data(), key, length) != 0)
        return nullptr;
    return &s;
}

void GPUShapeCache::touch(GPUKeptShape& s)
{
    auto it = index_.find(s.hash);
    // A shape that is not the indexed entry itself is ignored.
    if (it == index_.end() || it->second->get() != &s)
        return;
    s.lastUse = frame_;
    // Splicing relinks the node without invalidating iterators, so the map needs no update.
    lru_.splice(lru_.begin(), lru_, it->second);
}

GPUKeptShape* GPUShapeCache::find(const uint8_t* key, size_t length, uint64_t hash)
{
    GPUKeptShape* s = peek(key, length, hash);
    if (s)
        touch(*s);
    return s;
}

void GPUShapeCache::release(List::iterator it)
{
    GPUKeptShape& s = **it;
    // The callback runs while the entry is still whole; s dangles once the list node is erased.
    if (onRelease)
        onRelease(s);
    // Must equal what insert added, or the total drifts.
    total_ -= s.bytes;
    index_.erase(s.hash);
    lru_.erase(it);
}

GPUKeptShape* GPUShapeCache::insert(std::unique_ptr<GPUKeptShape> shape)
{
    // Matched by hash alone, so a colliding entry with another key is replaced too.
    auto old = index_.find(shape->hash);
    if (old != index_.end()) {
        // One drawn this frame may still be drawn from: it stays.
        if ((*old->second)->lastUse == frame_)
            return nullptr;
        release(old->second);
    }
    shape->trim();
    shape->bytes = byteSize(*shape);
    shape->lastUse = frame_;
    total_ += shape->bytes;
    lru_.push_front(std::move(shape));
    index_[lru_.front()->hash] = lru_.begin();
    GPUKeptShape* s = lru_.front().get();
    evict();
    return s;
}

// With limit 100, an old entry of 60 and a new one of 50, the old one goes and 50 remains. A lone
// entry over the limit stays.
void GPUShapeCache::evict()
{
    while (total_ > limit_ && lru_.size() > 1) {
        auto last = std::prev(lru_.end());
        if ((*last)->lastUse == frame_)
            break; // everything left was drawn this frame
        release(last);
        ++evictions_;
    }
}

void GPUShapeCache::clear()
{
    while (!lru_.empty())
        release(std::prev(lru_.end()));
}

} // namespace coreplayer
