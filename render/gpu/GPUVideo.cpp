// Video pictures on the GPU: the Y, Cb, Cr (and alpha) planes a decoder kept
// are uploaded as 8-bit textures with the conversion's integer terms, and a
// full-target pass of the picture's size converts them into an RGBA texture
// that is then drawn as any bitmap is. The pass does the software kernel's
// arithmetic exactly: a channel is the clamp of the luma term plus its
// chroma terms, chroma comes from the pixel's 2 x 2 block, and alpha caps
// every channel (alpha 0: transparent), so its pixels are the ones the
// decoder's own conversion made.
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
           "uniform sampler2D u_cb;\n"
           "uniform sampler2D u_cr;\n"
           "uniform sampler2D u_a;\n"
           "uniform sampler2D u_terms;\n"
           "uniform vec2 u_lumaSize;\n"
           "uniform vec2 u_chromaSize;\n"
           "uniform float u_hasAlpha;\n"
           "float sample8(sampler2D t, vec2 p, vec2 size) {\n"
           "  return floor(texture2D(t, (p + 0.5) / size).a * 255.0 + 0.5);\n"
           "}\n"
           // Terms are stored biased by 512, low byte in red, high in green.
           "float term(float row, float v) {\n"
           "  vec4 t = texture2D(u_terms, vec2((v + 0.5) / 256.0, (row + 0.5) / 5.0));\n"
           "  return floor(t.r * 255.0 + 0.5) + 256.0 * floor(t.g * 255.0 + 0.5) - 512.0;\n"
           "}\n"
           "void main() {\n"
           "  vec2 p = floor(gl_FragCoord.xy);\n"
           "  vec2 c = floor(p * 0.5);\n"
           "  float l = term(0.0, sample8(u_y, p, u_lumaSize));\n"
           "  float cb = sample8(u_cb, c, u_chromaSize);\n"
           "  float cr = sample8(u_cr, c, u_chromaSize);\n"
           "  vec4 o = vec4(clamp(l + term(1.0, cr), 0.0, 255.0),\n"
           "                clamp(l + term(2.0, cr) + term(3.0, cb), 0.0, 255.0),\n"
           "                clamp(l + term(4.0, cb), 0.0, 255.0), 255.0);\n"
           "  if (u_hasAlpha > 0.5) {\n"
           "    float a = sample8(u_a, p, u_lumaSize);\n"
           "    o = vec4(min(o.rgb, vec3(a)), a);\n"
           "  }\n"
           "  gl_FragColor = o / 255.0;\n"
           "}\n";
}

uint32_t GPURenderDevice::convertVideoPlanes(const RenderVideoPicture& picture)
{
    const RenderVideoPlanes& v = picture.planes;
    const int32_t w = picture.width(), h = picture.height();
    if (!v.valid() || w <= 0 || h <= 0 || w > maxTexture_ || h > maxTexture_ || v.yStride < w ||
        v.cStride < (w + 1) / 2 || (v.a && v.aStride < w))
        return 0;
    const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    flushSolid();
    std::vector<uint8_t> rows;
    // One 8-bit plane as an alpha texture, rows packed (top row first).
    auto plane = [&](const uint8_t* data, int32_t stride, int32_t pw, int32_t ph) {
        rows.resize(size_t(pw) * size_t(ph));
        for (int32_t y = 0; y < ph; ++y)
            std::memcpy(rows.data() + size_t(y) * size_t(pw), data + int64_t(y) * stride, size_t(pw));
        uint32_t name = 0;
        gl_.GenTextures(1, &name);
        gl_.BindTexture(GL_TEXTURE_2D, name);
        nearestClamp();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, pw, ph, 0, GL_ALPHA, GL_UNSIGNED_BYTE, rows.data());
        return name;
    };
    uint32_t textures[5] = {};
    gl_.ActiveTexture(GL_TEXTURE1);
    textures[1] = plane(v.y, v.yStride, w, h);
    gl_.ActiveTexture(GL_TEXTURE2);
    textures[2] = plane(v.cb, v.cStride, cw, ch);
    gl_.ActiveTexture(GL_TEXTURE3);
    textures[3] = plane(v.cr, v.cStride, cw, ch);
    gl_.ActiveTexture(GL_TEXTURE4);
    // Without an alpha plane the unit samples the luma (never read).
    textures[4] = v.a ? plane(v.a, v.aStride, w, h) : 0;
    if (!v.a)
        gl_.BindTexture(GL_TEXTURE_2D, textures[1]);
    gl_.ActiveTexture(GL_TEXTURE5);
    {
        uint8_t terms[5 * 256 * 4];
        for (int32_t i = 0; i < 5 * 256; ++i) {
            const int32_t t = std::clamp<int32_t>(v.terms[i] + 512, 0, 65535);
            terms[i * 4] = uint8_t(t & 255);
            terms[i * 4 + 1] = uint8_t(t >> 8);
            terms[i * 4 + 2] = 0;
            terms[i * 4 + 3] = 255;
        }
        gl_.GenTextures(1, &textures[0]);
        gl_.BindTexture(GL_TEXTURE_2D, textures[0]);
        nearestClamp();
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 5, 0, GL_RGBA, GL_UNSIGNED_BYTE, terms);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    uint32_t result = emptyTexture(w, h);
    uint32_t framebuffer = 0;
    gl_.GenFramebuffers(1, &framebuffer);
    bool ok = result && framebuffer && textures[0] && textures[1] && textures[2] && textures[3] && (!v.a || textures[4]);
    if (ok) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, result, 0);
        ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && useProgram(kVideoYuv);
    }
    if (ok) {
        gl_.Viewport(0, 0, w, h);
        gl_.Disable(GL_BLEND);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.Disable(GL_STENCIL_TEST);
        GLProgram& p = *programs_[kVideoYuv];
        p.setUniform1i("u_y", 1);
        p.setUniform1i("u_cb", 2);
        p.setUniform1i("u_cr", 3);
        p.setUniform1i("u_a", 4);
        p.setUniform1i("u_terms", 5);
        p.setUniform2f("u_target", float(w), float(h));
        p.setUniform2f("u_lumaSize", float(w), float(h));
        p.setUniform2f("u_chromaSize", float(cw), float(ch));
        p.setUniform1f("u_hasAlpha", v.a ? 1.0f : 0.0f);
        drawQuad(0, 0, float(w), float(h));
        ++videoPlaneConversions_;
    }
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE2, GL_TEXTURE3, GL_TEXTURE4, GL_TEXTURE5}) {
        gl_.ActiveTexture(unit);
        gl_.BindTexture(GL_TEXTURE_2D, 0);
    }
    gl_.ActiveTexture(GL_TEXTURE0);
    for (uint32_t& t : textures)
        if (t)
            gl_.DeleteTextures(1, &t);
    if (framebuffer)
        gl_.DeleteFramebuffers(1, &framebuffer);
    // The device's own target and state again.
    restoreDrawState();
    if (!ok || gl_.GetError() != GL_NO_ERROR) {
        if (result) {
            if (boundTexture_ == result)
                boundTexture_ = ~0u;
            gl_.DeleteTextures(1, &result);
        }
        return 0;
    }
    return result;
}

} // namespace coreplayer
