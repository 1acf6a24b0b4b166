// Video pictures on the GPU: the Y, Cb, Cr (and alpha) planes a decoder kept
// are staged into 8-bit textures (luma, or luma and alpha pairs; Cb and Cr
// pairs at half size) and the conversion's integer terms into a table
// texture; the bitmap fill's program, with its texture fetches turned into
// fetches of the planes, converts them where the picture is drawn. A texel
// is the software kernel's arithmetic exactly: a channel is the clamp of the
// luma term plus its chroma terms, chroma comes from the texel's 2 x 2
// block, and alpha caps every channel (alpha 0: transparent); a smoothed
// picture blends the four converted texels about the point, as a bitmap of
// the decoder's own pixels is blended. A picture source's planes and table
// are kept: a picture drawn again uploads nothing, a new one replaces each
// plane with one upload. An unsmoothed picture is converted where it is
// drawn, one texel a pixel. A smoothed one would take four conversions a
// pixel there: each new frame of it is converted once, one texel a pixel
// with the same terms, into an RGBA texture of the picture kept with its
// planes, and that texture is drawn as any bitmap (the GL's own linear
// filtering blends the four texels).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLProgram.h"
#include "render/gl/GLQuadBlitter.h"
#include "render/gpu/GPURenderDevice.h"

namespace coreplayer {

std::string GPURenderDevice::videoFragmentSource()
{
    return "uniform sampler2D u_y;\n"
           "uniform sampler2D u_c;\n"
           "uniform sampler2D u_terms;\n"
           "uniform vec2 u_lumaSize;\n"
           "uniform vec2 u_chromaSize;\n"
           "uniform float u_hasAlpha;\n"
           "float byte8(float v) {\n"
           "  return floor(v * 255.0 + 0.5);\n"
           "}\n"
           // Terms are stored biased by 512, low byte first: row 0 the luma
           // term in red and green; row 1 Cr's red and green terms, row 2
           // Cb's green and blue terms, one in red and green, the other in
           // blue and alpha.
           "vec2 terms(float row, float v) {\n"
           "  vec4 t = texture2D(u_terms, vec2((v + 0.5) / 256.0, (row + 0.5) / 3.0));\n"
           "  return vec2(byte8(t.r) + 256.0 * byte8(t.g), byte8(t.b) + 256.0 * byte8(t.a)) - 512.0;\n"
           "}\n"
           // The converted texel at whole position i of the picture.
           "vec4 videoTexel(vec2 i) {\n"
           // Luma in the luminance channel, alpha (when there is one) in
           // the alpha channel; Cb in luminance and Cr in alpha.
           "  vec4 ya = texture2D(u_y, (i + 0.5) / u_lumaSize);\n"
           "  vec4 uv = texture2D(u_c, (floor(i * 0.5) + 0.5) / u_chromaSize);\n"
           "  float l = terms(0.0, byte8(ya.r)).x;\n"
           "  vec2 cr = terms(1.0, byte8(uv.a));\n"
           "  vec2 cb = terms(2.0, byte8(uv.r));\n"
           "  vec4 o = vec4(clamp(l + cr.x, 0.0, 255.0), clamp(l + cr.y + cb.x, 0.0, 255.0),\n"
           "                clamp(l + cb.y, 0.0, 255.0), 255.0);\n"
           "  if (u_hasAlpha > 0.5) {\n"
           "    float a = byte8(ya.a);\n"
           "    o = vec4(min(o.rgb, vec3(a)), a);\n"
           "  }\n"
           "  return o / 255.0;\n"
           "}\n";
}

// The picture at t (0 to 1 across it): the texel t lies in, or the four about
// it blended, clamped at the picture's edges. The smoothed lookup takes its
// four conversions unconditionally: a program whose branches all run, as on
// a software rasteriser, converts no more than four texels.
static const char* const kVideoNearest =
    "vec4 videoAt(vec2 t) {\n"
    "  return videoTexel(clamp(floor(t * u_size), vec2(0.0), u_size - 1.0));\n"
    "}\n";
static const char* const kVideoSmooth =
    "vec4 videoAt(vec2 t) {\n"
    "  vec2 c = t * u_size - 0.5;\n"
    "  vec2 i0 = floor(c);\n"
    "  vec2 f = c - i0;\n"
    "  vec2 lo = clamp(i0, vec2(0.0), u_size - 1.0);\n"
    "  vec2 hi = clamp(i0 + 1.0, vec2(0.0), u_size - 1.0);\n"
    "  vec4 a = videoTexel(lo);\n"
    "  vec4 b = videoTexel(vec2(hi.x, lo.y));\n"
    "  vec4 d = videoTexel(vec2(lo.x, hi.y));\n"
    "  vec4 e = videoTexel(hi);\n"
    "  return mix(mix(a, b, f.x), mix(d, e, f.x), f.y);\n"
    "}\n";

std::string GPURenderDevice::videoFillSource(int32_t factor, bool smooth)
{
    // The bitmap fill, reading the planes where it reads its texture. A
    // video fill is never repeated (those draw the picture's pixels), so the
    // fetches across a repeated bitmap's seam, whose branch never runs
    // here, read nothing: each would convert four texels more.
    std::string s = fragmentSource(kBitmap, factor);
    const std::string fetch = "texture2D(u_texture, ";
    bool first = true;
    for (size_t at = s.find(fetch); at != std::string::npos; at = s.find(fetch, at)) {
        if (first) {
            s.replace(at, fetch.size(), "videoAt(");
            first = false;
            continue;
        }
        size_t close = at + fetch.size();
        for (int depth = 1; close < s.size() && depth > 0; ++close)
            depth += s[close] == '(' ? 1 : s[close] == ')' ? -1 : 0;
        s.replace(at, close - at, "vec4(0.0)");
    }
    const size_t main = s.find("void main() {");
    if (main != std::string::npos)
        s.insert(main, videoFragmentSource() + (smooth ? kVideoSmooth : kVideoNearest));
    return s;
}

void GPURenderDevice::releaseVideoTexture(VideoTexture& v, bool keep)
{
    if (v.planes)
        v.planes->releaseTextures(keep);
    if (v.terms && !keep)
        deleteTexture(v.terms);
    v.terms = 0;
    if (v.rgba) {
        // Built by the pool's factory, given back to it (names only
        // forgotten when the context went).
        if (keep)
            v.rgba->forget();
        else
            pool_.factory().releaseRenderTarget(*v.rgba);
        v.rgba.reset();
    }
    v.rgbaVersion = 0;
    boundTexture_ = ~0u;
}

bool GPURenderDevice::convertVideoFrame(VideoTexture& e)
{
    const int32_t w = e.planes->width(), h = e.planes->height();
    // A picture without a source (version 0) is converted at each draw.
    const bool current = e.rgba && e.version && e.rgbaVersion == e.version && e.rgba->width() == w &&
                         e.rgba->height() == h;
    bool ok = true;
    if (!current) {
        flushSolid();
        if (!e.rgba || e.rgba->width() != w || e.rgba->height() != h) {
            if (e.rgba)
                pool_.factory().releaseRenderTarget(*e.rgba);
            else
                e.rgba = std::make_unique<GPURenderTarget>();
            ok = pool_.factory().buildRenderTarget(*e.rgba, w, h, 0, false) && e.rgba->texture();
        }
        ok = ok && useProgram(kVideoConvert);
        if (ok) {
            // The planes and the table are on units 1 to 3 (staged just now).
            gl_.BindFramebuffer(GL_FRAMEBUFFER, e.rgba->framebuffer());
            gl_.Viewport(0, 0, w, h);
            gl_.Disable(GL_BLEND);
            gl_.Disable(GL_SCISSOR_TEST);
            gl_.Disable(GL_STENCIL_TEST);
            GLProgram& p = *programs_[kVideoConvert];
            p.setUniform2f("u_target", float(w), float(h));
            videoUniforms(p, e);
            drawQuad(0, 0, float(w), float(h));
            ++videoConversions_;
            // The device's own target and state again.
            restoreDrawState();
        }
        e.rgbaVersion = ok ? e.version : 0;
    }
    if (ok) {
        bindTexture(e.rgba->texture());
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (!ok || gl_.GetError() != GL_NO_ERROR) {
        // Converted again at the next draw; the planes are drawn now.
        if (e.rgba)
            pool_.factory().releaseRenderTarget(*e.rgba);
        e.rgba.reset();
        e.rgbaVersion = 0;
        return false;
    }
    return true;
}

GPURenderDevice::VideoTexture* GPURenderDevice::stageVideoPlanes(const RenderVideoPicture& picture)
{
    // No frame to show (its planes went with a refused frame): drawn from
    // its pixels.
    const RenderVideoPicture* frame = videoCurrentFrame(&picture);
    if (!frame)
        return nullptr;
    const RenderVideoPlanes& v = frame->planes;
    const int32_t w = videoFrameWidth(frame), h = videoFrameHeight(frame);
    if (!v.valid() || w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_ || v.yStride < w ||
        v.cStride < (w + 1) / 2 || (v.a && v.aStride < w))
        return nullptr;
    // A picture without a source is staged again for each draw, into
    // planes kept for the next such picture.
    VideoTexture& e = v.key ? videoTextures_[v.key] : sourcelessVideo_;
    e.frame = frame_;
    const bool fits = e.planes && e.planes->width() == w && e.planes->height() == h &&
                      e.planes->hasAlpha() == (v.a != nullptr);
    const bool same = fits && v.key && v.version && e.version == v.version;
    bool ok = true;
    if (!same) {
        if (!fits) {
            releaseVideoTexture(e, false);
            e.planes.reset();
            const uint32_t flags = GLVideoTextureSurface::kVideoSurface | (v.a ? GLVideoTextureSurface::kAlphaChannel : 0);
            auto planes = std::make_unique<GLVideoTextureSurface>(gl_, w, h, flags, powerOfTwo_);
            if (planes->createPlanes())
                e.planes = std::move(planes);
            ok = e.planes != nullptr;
        }
        const uint8_t* const planes[4] = {v.y, v.cb, v.cr, v.a};
        ok = ok && e.planes->uploadYUVFrame(planes, 0, h, v.yStride, v.cStride, v.aStride);
        e.version = ok ? v.version : 0;
    }
    // The table, uploaded again only when the conversion changes.
    if (ok && (!e.terms || e.termValues.size() != 5 * 256 ||
               !std::equal(e.termValues.begin(), e.termValues.end(), v.terms))) {
        e.termValues.assign(v.terms, v.terms + 5 * 256);
        // Rows 0 to 4 of the conversion (luma; Cr's red and green; Cb's
        // green and blue) packed two to a texel.
        uint8_t terms[3 * 256 * 4];
        auto put = [&terms](int32_t row, int32_t value, int32_t half, int32_t term) {
            const int32_t t = std::clamp<int32_t>(value + 512, 0, 65535);
            uint8_t* out = terms + (size_t(row) * 256 + size_t(term)) * 4 + size_t(half) * 2;
            out[0] = uint8_t(t & 255);
            out[1] = uint8_t(t >> 8);
        };
        for (int32_t i = 0; i < 256; ++i) {
            put(0, v.terms[i], 0, i);
            put(0, 0, 1, i);
            put(1, v.terms[256 + i], 0, i);
            put(1, v.terms[512 + i], 1, i);
            put(2, v.terms[768 + i], 0, i);
            put(2, v.terms[1024 + i], 1, i);
        }
        gl_.ActiveTexture(GL_TEXTURE3);
        if (!e.terms)
            gl_.GenTextures(1, &e.terms);
        gl_.BindTexture(GL_TEXTURE_2D, e.terms);
        nearestClamp();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, terms);
        gl_.ActiveTexture(GL_TEXTURE0);
    }
    // Planes on units 1 and 2 (linear filtering: every fetch is at a texel's
    // centre), the table on unit 3.
    ok = ok && e.terms && e.planes->bindPlanes(1, 2);
    if (ok) {
        gl_.ActiveTexture(GL_TEXTURE3);
        gl_.BindTexture(GL_TEXTURE_2D, e.terms);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    boundTexture_ = ~0u;
    if (!ok || gl_.GetError() != GL_NO_ERROR) {
        // Staged again at the next draw.
        releaseVideoTexture(e, false);
        e.planes.reset();
        e.version = 0;
        if (v.key)
            videoTextures_.erase(v.key);
        return nullptr;
    }
    return &e;
}

void GPURenderDevice::videoUniforms(GLProgram& p, const VideoTexture& e)
{
    p.setUniform1i("u_y", 1);
    p.setUniform1i("u_c", 2);
    p.setUniform1i("u_terms", 3);
    p.setUniform2f("u_lumaSize", float(e.planes->textureWidth()), float(e.planes->textureHeight()));
    p.setUniform2f("u_chromaSize", float(e.planes->plane(1).width), float(e.planes->plane(1).height));
    p.setUniform1f("u_hasAlpha", e.planes->hasAlpha() ? 1.0f : 0.0f);
}

} // namespace coreplayer
