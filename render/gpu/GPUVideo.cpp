// Video pictures on the GPU: the Y, Cb, Cr (and alpha) planes a decoder kept
// are staged into 8-bit textures (luma, or luma and alpha pairs; Cb and Cr
// pairs at half size), the conversion's integer terms into a table texture,
// and a full-target pass of the picture's size converts them into an RGBA
// texture that is then drawn as any bitmap is. The pass does the software
// kernel's arithmetic exactly: a channel is the clamp of the luma term plus
// its chroma terms, chroma comes from the pixel's 2 x 2 block, and alpha
// caps every channel (alpha 0: transparent), so its pixels are the ones the
// decoder's own conversion made. A picture source's planes, table and
// converted texture are kept: a picture drawn again uploads nothing, a new
// one replaces each plane with one upload.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLProgram.h"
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
           // Terms are stored biased by 512, low byte in red, high in green.
           "float term(float row, float v) {\n"
           "  vec4 t = texture2D(u_terms, vec2((v + 0.5) / 256.0, (row + 0.5) / 5.0));\n"
           "  return byte8(t.r) + 256.0 * byte8(t.g) - 512.0;\n"
           "}\n"
           "void main() {\n"
           "  vec2 p = floor(v_pix);\n"
           "  vec2 c = floor(p * 0.5);\n"
           // Luma in the luminance channel, alpha (when there is one) in
           // the alpha channel; Cb in luminance and Cr in alpha.
           "  vec4 ya = texture2D(u_y, (p + 0.5) / u_lumaSize);\n"
           "  vec4 uv = texture2D(u_c, (c + 0.5) / u_chromaSize);\n"
           "  float l = term(0.0, byte8(ya.r));\n"
           "  float cb = byte8(uv.r);\n"
           "  float cr = byte8(uv.a);\n"
           "  vec4 o = vec4(clamp(l + term(1.0, cr), 0.0, 255.0),\n"
           "                clamp(l + term(2.0, cr) + term(3.0, cb), 0.0, 255.0),\n"
           "                clamp(l + term(4.0, cb), 0.0, 255.0), 255.0);\n"
           "  if (u_hasAlpha > 0.5) {\n"
           "    float a = byte8(ya.a);\n"
           "    o = vec4(min(o.rgb, vec3(a)), a);\n"
           "  }\n"
           "  gl_FragColor = o / 255.0;\n"
           "}\n";
}

void GPURenderDevice::releaseVideoTexture(VideoTexture& v, bool keep)
{
    if (v.planes)
        v.planes->releaseTextures(keep);
    for (uint32_t* t : {&v.rgba, &v.terms}) {
        if (*t && !keep)
            deleteTexture(*t);
        *t = 0;
    }
    boundTexture_ = ~0u;
}

uint32_t GPURenderDevice::convertVideoPlanes(const RenderVideoPicture& picture, bool& kept)
{
    kept = false;
    const RenderVideoPlanes& v = picture.planes;
    const int32_t w = picture.width(), h = picture.height();
    if (!v.valid() || w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_ || v.yStride < w ||
        v.cStride < (w + 1) / 2 || (v.a && v.aStride < w))
        return 0;
    // A picture without a source is staged for this draw alone.
    VideoTexture single;
    VideoTexture& e = v.key ? videoTextures_[v.key] : single;
    e.frame = frame_;
    const bool same = v.key && v.version && e.version == v.version && e.planes && e.planes->width() == w &&
                      e.planes->height() == h && e.planes->hasAlpha() == (v.a != nullptr);
    if (same && e.rgba) {
        kept = true;
        return e.rgba;
    }
    flushSolid();
    bool ok = true;
    if (!same) {
        if (!e.planes || e.planes->width() != w || e.planes->height() != h || e.planes->hasAlpha() != (v.a != nullptr)) {
            releaseVideoTexture(e, false);
            const uint32_t flags = GLVideoTextureSurface::kVideoSurface | (v.a ? GLVideoTextureSurface::kAlphaChannel : 0);
            e.planes = std::make_unique<GLVideoTextureSurface>(gl_, w, h, flags, powerOfTwo_);
            ok = e.planes->texturesCreated() || e.planes->createPlanes();
        }
        const uint8_t* const planes[4] = {v.y, v.cb, v.cr, v.a};
        ok = ok && e.planes->uploadYUVFrame(planes, 0, h, v.yStride, v.cStride, v.aStride);
        e.version = v.version;
    }
    // The table, uploaded again only when the conversion changes.
    if (ok && (!e.terms || e.termValues.size() != 5 * 256 ||
               !std::equal(e.termValues.begin(), e.termValues.end(), v.terms))) {
        e.termValues.assign(v.terms, v.terms + 5 * 256);
        uint8_t terms[5 * 256 * 4];
        for (int32_t i = 0; i < 5 * 256; ++i) {
            const int32_t t = std::clamp<int32_t>(v.terms[i] + 512, 0, 65535);
            terms[i * 4] = uint8_t(t & 255);
            terms[i * 4 + 1] = uint8_t(t >> 8);
            terms[i * 4 + 2] = 0;
            terms[i * 4 + 3] = 255;
        }
        gl_.ActiveTexture(GL_TEXTURE3);
        if (!e.terms)
            gl_.GenTextures(1, &e.terms);
        gl_.BindTexture(GL_TEXTURE_2D, e.terms);
        nearestClamp();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, terms);
        gl_.ActiveTexture(GL_TEXTURE0);
    }
    ok = ok && e.terms && e.planes->bindPlanes(1, 0);
    gl_.ActiveTexture(GL_TEXTURE3);
    gl_.BindTexture(GL_TEXTURE_2D, e.terms);
    gl_.ActiveTexture(GL_TEXTURE0);
    boundTexture_ = ~0u;
    if (ok && !e.rgba)
        e.rgba = emptyTexture(w, h);
    uint32_t framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    ok = ok && e.rgba && framebuffer;
    if (ok) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, e.rgba, 0);
        ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && useProgram(kVideoYuv);
    }
    if (ok) {
        gl_.Viewport(0, 0, w, h);
        gl_.Disable(GL_BLEND);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Disable(GL_STENCIL_TEST);
        GLProgram& p = *programs_[kVideoYuv];
        p.setUniform1i("u_y", 1);
        p.setUniform1i("u_c", 2);
        p.setUniform1i("u_terms", 3);
        p.setUniform2f("u_target", float(w), float(h));
        p.setUniform2f("u_lumaSize", float(e.planes->textureWidth()), float(e.planes->textureHeight()));
        p.setUniform2f("u_chromaSize", float(e.planes->plane(1).width), float(e.planes->plane(1).height));
        p.setUniform1f("u_hasAlpha", v.a ? 1.0f : 0.0f);
        drawQuad(0, 0, float(w), float(h));
        ++videoPlaneConversions_;
    }
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3}) {
        gl_.ActiveTexture(unit);
        gl_.BindTexture(GL_TEXTURE_2D, 0);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    if (framebuffer)
        gl_.DeleteFramebuffers(1, &framebuffer);
    // The device's own target and state again.
    restoreDrawState();
    if (!ok || gl_.GetError() != GL_NO_ERROR) {
        // Staged again, and converted, at the next draw.
        releaseVideoTexture(e, false);
        e.version = 0;
        if (v.key)
            videoTextures_.erase(v.key);
        return 0;
    }
    if (!v.key) {
        // The texture is this frame's; the rest goes.
        const uint32_t result = e.rgba;
        e.rgba = 0;
        releaseVideoTexture(e, false);
        return result;
    }
    kept = true;
    return e.rgba;
}

} // namespace coreplayer
