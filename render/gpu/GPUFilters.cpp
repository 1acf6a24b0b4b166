// Filters on the GPU: a filtered object's picture comes unfiltered, is
// uploaded, and each filter of its list runs as passes of a full-target quad
// from one texture into another of the picture's size. The passes do the
// software filters' integer arithmetic in float (every value an exact
// integer), so their pixels are the software filters' own: the box blur's
// weights and floor per pass, rows first, then columns; the colour matrix's
// fixed-point rows, its un- and re-premultiplying. Each filter's output
// covers the rectangle the software chain gives it (the object's pixels
// grown by each filter's reach); outside it the picture stays transparent.
#include <algorithm>
#include <cmath>
#include <string>

#include "player/movie/RenderPass.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLProgram.h"
#include "render/gpu/GPURenderDevice.h"

namespace coreplayer {

namespace {

// A pixel of the input as integers 0..255 (premultiplied), transparent
// outside the rectangle u_in (x0, y0, x1, y1, texture rows as memory rows).
const char* const kFetch = "uniform sampler2D u_texture;\n"
                           "uniform vec2 u_size;\n"
                           "uniform vec4 u_in;\n"
                           "uniform vec4 u_out;\n"
                           "vec4 fetch(vec2 p) {\n"
                           "  if (p.x < u_in.x || p.y < u_in.y || p.x >= u_in.z || p.y >= u_in.w) return vec4(0.0);\n"
                           "  return floor(texture2D(u_texture, (p + 0.5) / u_size) * 255.0 + 0.5);\n"
                           "}\n"
                           "bool outside(vec2 p) {\n"
                           "  return p.x < u_out.x || p.y < u_out.y || p.x >= u_out.z || p.y >= u_out.w;\n"
                           "}\n";

const FilterSurfaceList* surfaceList(const SurfaceFilterList& filters)
{
    return dynamic_cast<const FilterSurfaceList*>(&filters);
}

} // namespace

std::string GPURenderDevice::filterFragmentSource(int32_t kind)
{
    std::string s = kFetch;
    if (kind == kFilterBlur) {
        // One box pass along u_step: weight e over the 2g + 1 middle pixels,
        // l on the two beyond, floor of the sum over the total; no alpha in
        // the window gives a transparent pixel.
        s += "uniform vec2 u_step;\n"
             "uniform vec4 u_kernel;\n" // g, e, l, total
             "void main() {\n"
             "  vec2 p = floor(gl_FragCoord.xy);\n"
             "  float g = u_kernel.x;\n"
             "  vec4 sum = vec4(0.0);\n"
             "  for (int k = 0; k < 260; k++) {\n"
             "    float j = float(k) - g - 1.0;\n"
             "    if (j > g + 1.0) break;\n"
             "    float w = abs(j) > g ? u_kernel.z : u_kernel.y;\n"
             "    sum += w * fetch(p + j * u_step);\n"
             "  }\n"
             "  vec4 o = sum.a > 0.0 ? floor((sum + 0.5) / u_kernel.w) : vec4(0.0);\n"
             "  if (outside(p)) o = vec4(0.0);\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    } else {
        // The colour matrix: fixed-point rows (u_row*, offsets u_offset, in
        // 1/2048) on the straight colour, or the alpha scale alone; a
        // transparent pixel becomes u_clear.
        s += "uniform vec4 u_rowR;\n"
             "uniform vec4 u_rowG;\n"
             "uniform vec4 u_rowB;\n"
             "uniform vec4 u_rowA;\n"
             "uniform vec4 u_offset;\n"
             "uniform vec4 u_clear;\n"
             "uniform float u_alphaOnly;\n"
             "uniform float u_alphaScale;\n"
             "float premultiplied(float c, float a) {\n"
             "  float x = c * a;\n"
             "  return floor((x + floor((x + 127.0) / 256.0) + 128.0) / 256.0);\n"
             "}\n"
             "void main() {\n"
             "  vec2 p = floor(gl_FragCoord.xy);\n"
             "  vec4 c = fetch(p);\n"
             "  vec4 o;\n"
             "  if (u_alphaOnly > 0.5) {\n"
             "    o = floor(c * u_alphaScale / 256.0);\n"
             "  } else if (c == vec4(0.0)) {\n"
             "    o = u_clear;\n"
             "  } else {\n"
             "    vec4 q = c;\n"
             "    if (c.a < 255.0) {\n"
             "      float t = floor(65280.0 / c.a);\n"
             "      q.rgb = min(floor((c.rgb * t + 127.0) / 256.0), vec3(255.0));\n"
             "    }\n"
             "    vec4 res = vec4(dot(q, u_rowR), dot(q, u_rowG), dot(q, u_rowB), dot(q, u_rowA)) + u_offset;\n"
             "    o.r = res.r < 0.0 ? 0.0 : (res.r > 524287.0 ? 255.0 : floor(res.r / 2048.0));\n"
             "    o.g = res.g < 0.0 ? 0.0 : (res.g > 524287.0 ? 255.0 : floor(res.g / 2048.0));\n"
             "    o.b = res.b < 0.0 ? 0.0 : (res.b > 524287.0 ? 255.0 : floor(res.b / 2048.0));\n"
             "    o.a = res.a < 0.0 ? 0.0 : (res.a <= 522239.0 ? floor(res.a / 2048.0) : 255.0);\n"
             "    if (o.a < 255.0)\n"
             "      o = o.a == 0.0 ? vec4(0.0) : vec4(premultiplied(o.r, o.a), premultiplied(o.g, o.a),\n"
             "                                        premultiplied(o.b, o.a), o.a);\n"
             "  }\n"
             "  if (outside(p)) o = vec4(0.0);\n"
             "  gl_FragColor = o / 255.0;\n"
             "}\n";
    }
    return s;
}

bool GPURenderDevice::runsFilters(const SurfaceFilterList& filters)
{
    const FilterSurfaceList* list = surfaceList(filters);
    if (!list || list->filters().size() == 0)
        return false;
    for (size_t i = 0; i < list->filters().size(); ++i) {
        const BitmapFilter* f = list->filters().at(i);
        if (!f)
            return false;
        if (f->kind() == BitmapFilter::kBlur)
            continue;
        // The double-precision form (rows whose sums leave the fixed range)
        // rounds where the fixed one floors: left to the software filter.
        if (f->kind() == BitmapFilter::kColorMatrix) {
            auto copy = static_cast<const ColorMatrixFilter&>(*f);
            copy.prepare();
            if (copy.alphaOnly || copy.useFixed)
                continue;
        }
        return false;
    }
    return true;
}

uint32_t GPURenderDevice::runFilters(RenderFilteredPicture& picture, uint32_t source, int32_t width, int32_t height)
{
    const FilterSurfaceList* list = surfaceList(picture.filters);
    auto drop = [&](uint32_t& name) {
        if (name) {
            if (boundTexture_ == name)
                boundTexture_ = ~0u;
            gl_.DeleteTextures(1, &name);
        }
        name = 0;
    };
    if (!list || !runsFilters(picture.filters)) {
        drop(source);
        return 0;
    }
    flushSolid();
    // The object's pixels inside the buffer, as the software list finds them.
    const SurfaceFilterOutset o = picture.filters.outset(picture.scale);
    SRECT r{o.left, width - o.right, o.top, height - o.bottom};
    if (r.xmax <= r.xmin || r.ymax <= r.ymin)
        r = SRECT{0, width, 0, height};
    const FilterScale scale{picture.scale.x, picture.scale.y};
    uint32_t textures[2] = {emptyTexture(width, height), emptyTexture(width, height)};
    uint32_t framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    uint32_t input = source;
    int32_t next = 0;
    bool ok = textures[0] && textures[1] && framebuffer;
    // One pass from input into the next texture, over the whole picture.
    auto pass = [&](int32_t kind, const SRECT& in, const SRECT& out, const auto& uniforms) {
        if (!ok)
            return;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[next], 0);
        if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE || !useProgram(kind)) {
            ok = false;
            return;
        }
        GLProgram& p = *programs_[kind];
        p.setUniform1i("u_texture", 0);
        p.setUniform2f("u_size", float(width), float(height));
        const float inRect[4] = {float(in.xmin), float(in.ymin), float(in.xmax), float(in.ymax)};
        const float outRect[4] = {float(out.xmin), float(out.ymin), float(out.xmax), float(out.ymax)};
        p.setUniform4fv("u_in", inRect, 1);
        p.setUniform4fv("u_out", outRect, 1);
        uniforms(p);
        bindTexture(input);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        drawQuad(0, 0, float(width), float(height));
        ++filterPasses_;
        input = textures[next];
        next ^= 1;
    };
    // No blending, stencil or scissor inside the filter's own targets.
    setBlendState(0);
    gl_.Disable(GL_STENCIL_TEST);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.Viewport(0, 0, width, height);
    const SRECT all{0, width, 0, height};
    for (size_t i = 0; i < list->filters().size() && ok; ++i) {
        const BitmapFilter& f = *list->filters().at(i);
        const SRECT grown = f.growBounds(r, r, 1, scale);
        if (f.kind() == BitmapFilter::kBlur) {
            const auto& b = static_cast<const BlurFilter&>(f);
            const int32_t passes = filterQuality(b.quality);
            const double bx = std::max(scaledBlurSize(b.blurX, scale.x), 1.0);
            const double by = std::max(scaledBlurSize(b.blurY, scale.y), 1.0);
            // The software blur runs its lines over the output padded by the
            // reach and a pixel: their length bounds the box.
            const int32_t rx = (grown.xmax - grown.xmin - (r.xmax - r.xmin)) / 2;
            const int32_t ry = (grown.ymax - grown.ymin - (r.ymax - r.ymin)) / 2;
            BoxKernel kx, ky;
            const bool blurX = passes > 0 && !(bx <= 1.00001 && by <= 1.00001) &&
                               kx.make(grown.xmax - grown.xmin + 2 * rx + 2, bx);
            const bool blurY = passes > 0 && !(bx <= 1.00001 && by <= 1.00001) &&
                               ky.make(grown.ymax - grown.ymin + 2 * ry + 2, by);
            SRECT in = r;
            auto axis = [&](const BoxKernel& k, float sx, float sy) {
                for (int32_t n = 0; n < passes; ++n) {
                    pass(kFilterBlur, in, all, [&](GLProgram& p) {
                        p.setUniform2f("u_step", sx, sy);
                        const float kernel[4] = {float(k.g), float(k.fullWeight), float(k.edgeWeight),
                                                 float(k.fullWeight * (2 * k.g + 1) + 2 * k.edgeWeight)};
                        p.setUniform4fv("u_kernel", kernel, 1);
                    });
                    in = all;
                }
            };
            if (blurX)
                axis(kx, 1, 0);
            if (blurY)
                axis(ky, 0, 1);
            // The output is cut to the grown rectangle (a copy when no axis
            // blurs: a box of one pixel).
            pass(kFilterBlur, in, grown, [&](GLProgram& p) {
                p.setUniform2f("u_step", 1, 0);
                const float kernel[4] = {0, 1, 0, 1};
                p.setUniform4fv("u_kernel", kernel, 1);
            });
        } else {
            auto m = static_cast<const ColorMatrixFilter&>(f);
            m.prepare();
            pass(kFilterMatrix, r, grown, [&](GLProgram& p) {
                const char* rows[4] = {"u_rowR", "u_rowG", "u_rowB", "u_rowA"};
                for (int row = 0; row < 4; ++row) {
                    const float v[4] = {float(m.fixed[5 * row]), float(m.fixed[5 * row + 1]),
                                        float(m.fixed[5 * row + 2]), float(m.fixed[5 * row + 3])};
                    p.setUniform4fv(rows[row], v, 1);
                }
                const float offset[4] = {float(m.fixed[4]), float(m.fixed[9]), float(m.fixed[14]), float(m.fixed[19])};
                p.setUniform4fv("u_offset", offset, 1);
                // What a transparent pixel becomes (rounded, as the software
                // filter makes it).
                auto byte = [](float v) { return float(std::clamp<long>(std::lrint(v), 0, 255)); };
                const float a = byte(m.matrix[19]);
                float clear[4] = {byte(m.matrix[4]), byte(m.matrix[9]), byte(m.matrix[14]), 255};
                if (a < 255) {
                    for (int c = 0; c < 3; ++c) {
                        const float x = clear[c] * a;
                        clear[c] = a == 0 ? 0 : std::floor((x + std::floor((x + 127) / 256) + 128) / 256);
                    }
                    clear[3] = a;
                }
                p.setUniform4fv("u_clear", clear, 1);
                p.setUniform1f("u_alphaOnly", m.alphaOnly ? 1.0f : 0.0f);
                p.setUniform1f("u_alphaScale", float(uint32_t(m.matrix[18] * 256.0f)));
            });
        }
        r = grown;
    }
    // The device's own target and state again.
    if (framebuffer)
        gl_.DeleteFramebuffers(1, &framebuffer);
    bindDrawTarget();
    gl_.Viewport(0, 0, targetWidth_, targetHeight_);
    blend_ = -1;
    stencilState_[0] = stencilState_[1] = -1;
    applyStencil();
    applyScissor();
    uint32_t result = ok && gl_.GetError() == GL_NO_ERROR ? input : 0;
    for (uint32_t& t : textures)
        if (t != result)
            drop(t);
    if (source != result)
        drop(source);
    return result;
}

} // namespace coreplayer
