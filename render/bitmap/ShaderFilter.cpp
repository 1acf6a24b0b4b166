#include "render/bitmap/ShaderFilter.h"

#include <algorithm>
#include <cstring>

namespace coreplayer {

SRECT ShaderFilter::growBounds(const SRECT&, const SRECT& in, int32_t factor, const FilterScale&) const
{
    if (SRECT::isEmpty(in))
        return in;
    auto grow = [factor](int32_t v, int32_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(v) + int64_t(factor) * by, INT32_MIN / 2, INT32_MAX / 2));
    };
    return SRECT{grow(in.xmin, -leftExtension), grow(in.xmax, rightExtension), grow(in.ymin, -topExtension),
                 grow(in.ymax, bottomExtension)};
}

bool ShaderFilter::equals(const BitmapFilter& other) const
{
    return other.kind() == kShader && static_cast<const ShaderFilter&>(other).shader == shader;
}

bool ShaderFilter::apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst,
                         const SRECT& dstRect, const SRECT&, const FilterScale&, const FilterEnv& env)
{
    if (!src.addressable() || !dst.addressable() || !src.is32Bit() || !dst.is32Bit())
        return false;
    if (!program || SRECT::isEmpty(dstRect))
        return true;
    SRECT sr;
    rectIntersect(sr, srcRect, src.bounds());
    // T: where the unextended source lands in dst; Out: the part of the
    // grown rectangle inside dst.
    const SRECT t = rectOffset(dstRect, leftExtension, topExtension);
    SRECT out;
    rectIntersect(out, t, dst.bounds());
    if (!rectHasArea(out))
        return true;

    // The whole source with a transparent border of one pixel, read before
    // dst is written (src may be dst): a shader sampling beside the source
    // rectangle reads the source's own pixels there.
    const int32_t w = src.width, h = src.height;
    if (!filterSizeAllowed(int64_t(w) + 2, int64_t(h) + 2))
        return false;
    std::vector<uint32_t> bordered = takeScratchWords(size_t(w + 2) * size_t(h + 2));
    if (bordered.empty())
        return false;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&bordered[size_t(y + 1) * size_t(w + 2) + 1], src.row(y), size_t(w) * 4);

    ShaderContext ctx(program);
    ShaderImage o;
    o.width = rectWidth(out);
    o.height = dst.height;
    o.rowBytes = dst.rowBytes;
    o.pixels = reinterpret_cast<uint8_t*>(dst.row(0) + out.xmin);
    ctx.setImage(0, o);
    ShaderImage in;
    in.width = w + 2;
    in.height = h + 2;
    in.rowBytes = intptr_t(w + 2) * 4;
    in.pixels = reinterpret_cast<uint8_t*>(bordered.data());
    ctx.setImage(1, in);
    ctx.setSampleOffset(1, 0.5f, 0.5f); // the border moves the source by one pixel
    for (size_t i = 1; i < inputs.size() && i + 1 < size_t(ShaderContext::kImages); ++i)
        if (inputs[i].data)
            ctx.setImage(int32_t(i + 1), inputs[i].image);
    // Pixels are shaded at their centres in the source's coordinates, the
    // source rectangle's first pixel landing where T starts.
    const float originX = float(out.xmin - t.xmin - leftExtension + sr.xmin);
    const float originY = float(-t.ymin - topExtension + sr.ymin);
    const int32_t rows = rectHeight(out);
    runFilterBands(env, rows, int64_t(o.width) * rows, kBandThreshold, [&](int32_t j0, int32_t j1) {
        shadeRows(ctx, out.ymin + j0, out.ymin + j1, originX, originY);
    });
    giveScratchWords(std::move(bordered));
    return true;
}

} // namespace coreplayer
