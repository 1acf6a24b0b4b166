/*
 * Colours runs of one row by sending device positions through the fill's matrix and letting the
 * shader write wide pixels. Runs are cut into pieces of at most kSpan pixels, shaded in a stack
 * buffer, and then either blended into the work row or written to the target row. The single-pixel
 * procedure leaves its result in the colour itself. The owner's rowY must already name the current
 * row.
 */
#include "render/raster/ShaderFillSpan.h"

#include "render/raster/GradientFill.h"
#include "render/raster/RColor.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

int32_t ShaderFill::span(const RShaderFill& fill, int32_t rowY, int32_t first, int32_t end, WideColor* dst)
{
    const int32_t n = end - first;
    if (n <= 0)
        return 0;
    if (fill.shader) {
        int32_t sx, sy;
        // The start is worked out from the absolute column, not from the end of the piece before,
        // so stepping error does not build up from piece to piece.
        transformPointFixed(fill.matrix, int64_t(first) * 65536, int64_t(rowY) * 65536, sx, sy);
        sx += fill.offsetX;
        sy += fill.offsetY;
        const float kUnit = 1.0f / 65536.0f;
        const float stepX = float(fill.matrix.a) * kUnit, stepY = float(fill.matrix.b) * kUnit;
        // Pixel centres of the shader's own pixels: the interpreter takes
        // half a pixel off again when it samples.
        const float x0 = float(sx) * kUnit + 0.5f, y0 = float(sy) * kUnit + 0.5f;
        // Seven pixels give wide = 4 and rest = 3: one pass of four lanes, then one of three lanes
        // starting at x0 + 4 * stepX.
        const int32_t wide = n & ~3, rest = n & 3;
        if (wide)
            fill.shader->runBlock(x0, y0, stepX, stepY, wide, 4, dst);
        if (rest)
            fill.shader->runBlock(x0 + float(wide) * stepX, y0 + float(wide) * stepY, stepX, stepY, rest, rest,
                                  dst + wide);
    }
    if (fill.table) {
        fill.table->apply(dst, n);
        return 1;
    }
    return 0;
}

void setShaderFill(RColor* c, std::shared_ptr<const RFillShader> shader, const MATRIX& deviceToShader,
                   const ColorTransform* transform, int swfVersion)
{
    c->setKind(RColor::kShader);
    RShaderFill* f = c->shaderFill();
    f->shader = std::move(shader);
    f->matrix = deviceToShader;
    f->offsetX = f->offsetY = 0;
    // Drops any table the record still holds, since a new one is built only when the transform
    // needs it.
    f->table.reset();
    if (transform && ColourTable::needed(*transform, swfVersion)) {
        f->table = std::make_unique<ColourTable>();
        f->table->build(*transform, swfVersion, true);
    }
    // Shaded pixels may have any alpha.
    c->blendMode = 1;
}

namespace {

// Runs the shader over [x1, x2) a span buffer at a time and hands each
// shaded piece to `sink(x, end, pixels)`.
template <typename Sink>
void shadeInSpans(RColor* c, int32_t x1, int32_t x2, Sink&& sink)
{
    const RShaderFill* f = c->shaderFill();
    if (!f)
        return;
    WideColor tmp[RRasterizer::kSpan];
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        int32_t end = x2 - x > RRasterizer::kSpan ? x + RRasterizer::kSpan : x2;
        // A fill without a shader leaves the buffer as it finds it, so it has to start cleared
        // rather than hold stale data.
        for (int32_t i = 0; i < end - x; ++i)
            tmp[i] = WideColor{0, 0, 0, 0};
        ShaderFill::span(*f, c->owner->rowY, x, end, tmp);
        sink(x, end, tmp);
    }
}

}  // namespace

void shaderFillSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work)
{
    // work[0] belongs to column x1, so the piece starting at x lands at x - x1.
    shadeInSpans(c, x1, x2, [&](int32_t x, int32_t end, WideColor* px) {
        blendFillSpan(c, px, work + (x - x1), end - x, false);
    });
}

void shaderFillSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque)
{
    // The colour is not passed to writeSpan, so its blend mode and layer tables play no part here.
    shadeInSpans(c, x1, x2, [&](int32_t x, int32_t end, WideColor* px) {
        c->owner->writeSpan(c->owner, x, end, px, opaque);
    });
}

void shaderFillPixel(RColor* c, int32_t x)
{
    const RShaderFill* f = c->shaderFill();
    WideColor p{0, 0, 0, 0};
    // One pixel gives wide = 0 and rest = 1, a single one-lane pass.
    if (f)
        ShaderFill::span(*f, c->owner->rowY, x, x + 1, &p);
    c->colour = p;
}

} // namespace coreplayer
