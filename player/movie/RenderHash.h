#pragma once
// The signatures the render calculation and the cache surfaces compare: a
// 64-bit mix of everything that decides how a node draws.
#include <cstdint>

#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class SObject;
struct DrawTransformState;

// FNV-style mixing of 64-bit words.
struct RenderHash {
    uint64_t h = 0xcbf29ce484222325ull;
    RenderHash& add(uint64_t v)
    {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        h *= 0x100000001b3ull;
        return *this;
    }
    RenderHash& add(const void* p) { return add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))); }
    RenderHash& add(const MATRIX& m)
    {
        return add(static_cast<uint32_t>(m.a)).add(static_cast<uint32_t>(m.b)).add(static_cast<uint32_t>(m.c))
            .add(static_cast<uint32_t>(m.d)).add(static_cast<uint32_t>(m.tx)).add(static_cast<uint32_t>(m.ty)).add(m.mode);
    }
    RenderHash& add(const ColorTransform& c)
    {
        uint64_t a = static_cast<uint16_t>(c.aMul) | uint64_t(static_cast<uint16_t>(c.aAdd)) << 16 |
                     uint64_t(static_cast<uint16_t>(c.rMul)) << 32 | uint64_t(static_cast<uint16_t>(c.rAdd)) << 48;
        uint64_t b = static_cast<uint16_t>(c.gMul) | uint64_t(static_cast<uint16_t>(c.gAdd)) << 16 |
                     uint64_t(static_cast<uint16_t>(c.bMul)) << 32 | uint64_t(static_cast<uint16_t>(c.bAdd)) << 48;
        return add(a).add(b).add(c.flags);
    }
    RenderHash& add(const SRECT& r)
    {
        return add(static_cast<uint32_t>(r.xmin) | uint64_t(static_cast<uint32_t>(r.xmax)) << 32)
            .add(static_cast<uint32_t>(r.ymin) | uint64_t(static_cast<uint32_t>(r.ymax)) << 32);
    }
};


// One node's state under its device transform t, chained to context.
uint64_t renderNodeSignature(const SObject& node, const DrawTransformState& t, uint64_t context);
// The node and every shown descendant (t: the node's own device transform).
uint64_t renderSubtreeSignature(const SObject& node, const DrawTransformState& t);

} // namespace coreplayer
