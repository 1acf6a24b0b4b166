#include "render/stage3d/Context3DBackend.h"
#include "render/stage3d/VGALProgramBuilder.h"

#include <algorithm>
#include <malloc.h>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "render/gl/GLProgram.h"
#include "render/gl/GLSLEmitter.h"
#include "render/stage3d/S3TCEncoder.h"
#include "render/stage3d/VGALTranslator.h"

namespace coreplayer {

namespace {

const GLenum kBlend[10] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_SRC_ALPHA,           GL_ONE_MINUS_SRC_ALPHA,
                           GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_ONE_MINUS_DST_COLOR};
const GLenum kCompare[8] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_LEQUAL, GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
const GLenum kStencilAction[8] = {GL_KEEP, GL_ZERO, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_REPLACE};

GLenum mapped(const GLenum* table, int32_t n, int32_t code) { return code >= 0 && code < n ? table[code] : table[0]; }

// ---------------------------------------------------------------- resources

// The GL side of a texture or cube texture: RGBA storage of the BGRA data.
template <typename Base>
class GLTextureOf final : public Base {
public:
    template <typename... A>
    GLTextureOf(Context3DBackend& b, A... args) : Base(&b, args...), backend_(&b)
    {
        if (!b.enter())
            return;
        b.gl().GenTextures(1, &name_);
        if (this->isCube()) {
            // Cube textures always clamp.
            const GLApi& gl = b.gl();
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_CUBE_MAP, name_);
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }
    ~GLTextureOf() override { detachGL(); }
    // Every texture of the device can take a framebuffer: optimising for
    // render to texture is only a hint, and what may not be drawn into
    // (streaming and compressed textures) is refused by the draw checks.
    bool canBeRenderTarget() const override { return true; }
    void detach() override
    {
        detachGL();
        Base::detach();
    }
    uint32_t name() const { return name_; }
    GLenum target() const { return this->isCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    bool uploadLevel(int32_t level, const uint8_t* bgra, int32_t rowBytes, int32_t w, int32_t h, int32_t face) override
    {
        const int32_t lw = std::max(1, this->width_ >> level), lh = std::max(1, this->height_ >> level);
        if (!bgra || !backend_ || !name_ || w != lw || h != lh || face < 0 || face > (this->isCube() ? 5 : 0) || !backend_->enter())
            return false;
        // Pixels into a compressed texture on a device with S3TC: encoded
        // as DXT1 ("compressed") or DXT5 ("compressedAlpha").
        const uint32_t s3tc = uint32_t(backend_->backendCapabilities());
        const bool dxt1 = this->format() == kFormatCompressed && (s3tc & 0x01);
        const bool dxt5 = this->format() == kFormatCompressedAlpha && (s3tc & 0x10);
        if (dxt1 || dxt5) {
            std::unique_ptr<uint8_t[]> blocks;
            size_t bytes = 0;
            if (!encodeS3TC(bgra, w, h, rowBytes, dxt5 ? 5 : 1, &blocks, &bytes, backend_->workerPool()))
                return false;
            return uploadBlocks(level, blocks.get(), bytes, w, h, face, dxt5 ? 36 : 32);
        }
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
        for (int32_t y = 0; y < h; y++) {
            const uint8_t* s = bgra + size_t(y) * size_t(rowBytes);
            uint8_t* d = rgba.data() + size_t(y) * size_t(w) * 4;
            for (int32_t x = 0; x < w; x++, s += 4, d += 4)
                d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3];
        }
        return store(level, face, GL_RGBA, [&](const GLApi& gl, GLenum image, int32_t glLevel) {
            gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
            gl.TexImage2D(image, glLevel, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        });
    }
    bool uploadBlocks(int32_t level, const uint8_t* data, size_t bytes, int32_t w, int32_t h, int32_t face, uint32_t kind) override
    {
        GLenum internal;
        switch (kind) {
        case 32: internal = 0x83F0; break; // DXT1, RGB
        case 36: internal = 0x83F3; break; // DXT5
        case 25: internal = this->format() == kFormatCompressedAlpha ? 0x8C02 : 0x8C00; break; // PVRTC 4 bpp
        case 54: internal = 0x8D64; break; // ETC1
        default: return false;
        }
        if (!data || !backend_ || !name_ || w < 1 || h < 1 || face < 0 || face > (this->isCube() ? 5 : 0) || !backend_->enter())
            return false;
        return store(level, face, internal, [&](const GLApi&, GLenum image, int32_t glLevel) {
            backend_->extras().CompressedTexImage2D(image, glLevel, internal, w, h, 0, GLsizei(bytes), data);
        });
    }
    // Binds the texture, lets write fill the level's image (of the face) and
    // records the level as there.
    // A streaming texture also writes the level into the coarse textures
    // that hold it (coarse texture j has the levels from j).
    template <typename Write>
    bool store(int32_t level, int32_t face, GLenum internal, Write write)
    {
        const GLApi& gl = backend_->gl();
        const GLenum image = this->isCube() ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(target(), name_);
        write(gl, image, level);
        if (this->streamingLevels() > 0 && makeCoarse(internal))
            for (int32_t j = 1; j <= level && j <= int32_t(coarse_.size()); j++) {
                gl.BindTexture(target(), coarse_[size_t(j - 1)]);
                write(gl, image, level - j);
            }
        sampler_ = -1;
        mipsStale_ = false; // what was uploaded is what is sampled
        if (level == 0 && !this->isCube())
            allocated_ = true;
        this->markLevelUploaded(level, face);
        this->renumber();
        const bool ok = gl.GetError() == GL_NO_ERROR;
        if (this->streamingState() == 0)
            dropCoarse(); // every level is there: the full texture is sampled
        return ok;
    }
    // The GL texture a sampler reads: while levels are missing, a streaming
    // texture sampled through its levels reads the coarse texture from the
    // lowest level on which every level is there.
    uint32_t sampledName(bool throughLevels) const
    {
        const int32_t k = this->streamingState();
        if (!throughLevels || k <= 0 || k > int32_t(coarse_.size()))
            return name_;
        return coarse_[size_t(k - 1)];
    }
    int32_t sampler_ = -1; // the sampler bytes 6-7 last applied
    // Drawn into since its mip levels were last made: the first draw that
    // samples it through its levels makes them again from level 0.
    bool mipsStale_ = false;
    uint32_t lastSampled_ = 0;
    // Level 0 storage for drawing into before anything was uploaded.
    bool ensureStorage()
    {
        if (allocated_)
            return true;
        if (!backend_ || !name_)
            return false;
        const GLApi& gl = backend_->gl();
        if (this->isCube()) {
            // Faces without a level 0 get storage; the others keep theirs.
            gl.ActiveTexture(GL_TEXTURE0);
            gl.BindTexture(GL_TEXTURE_CUBE_MAP, name_);
            for (int face = 0; face < 6; face++)
                if (this->faces_[face] & 1)
                    gl.TexImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, this->width_, this->width_, 0,
                                  GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            sampler_ = -1;
            allocated_ = true;
            return true;
        }
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, name_);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, this->width_, this->height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        sampler_ = -1;
        allocated_ = true;
        return true;
    }
    bool allocated_ = false;

private:
    void detachGL()
    {
        dropCoarse();
        if (backend_ && name_ && backend_->enter())
            backend_->gl().DeleteTextures(1, &name_);
        name_ = 0;
        backend_ = nullptr;
    }
    // The coarse textures of the streaming levels, every level (and face)
    // defined at the first upload, in its format, so that each chain is
    // complete however the levels arrive.
    bool makeCoarse(GLenum internal)
    {
        if (!coarse_.empty() || this->streamingState() == 0)
            return !coarse_.empty();
        const GLApi& gl = backend_->gl();
        const int32_t n = this->streamingLevels();
        coarse_.resize(size_t(n));
        gl.GenTextures(GLsizei(n), coarse_.data());
        std::vector<uint8_t> zeros;
        for (int32_t j = 1; j <= n; j++) {
            gl.BindTexture(target(), coarse_[size_t(j - 1)]);
            if (this->isCube()) {
                gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            }
            for (int32_t level = j; (this->width_ >> level) || (this->height_ >> level); level++) {
                const int32_t w = std::max(1, this->width_ >> level), h = std::max(1, this->height_ >> level);
                for (int face = 0; face < (this->isCube() ? 6 : 1); face++) {
                    const GLenum image = this->isCube() ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
                    if (internal == GL_RGBA) {
                        gl.TexImage2D(image, level - j, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                        continue;
                    }
                    const size_t bytes = compressedBytes(internal, w, h);
                    zeros.resize(std::max(zeros.size(), bytes));
                    backend_->extras().CompressedTexImage2D(image, level - j, internal, w, h, 0, GLsizei(bytes), zeros.data());
                }
            }
        }
        return true;
    }
    void dropCoarse()
    {
        if (!coarse_.empty() && backend_ && backend_->enter())
            backend_->gl().DeleteTextures(GLsizei(coarse_.size()), coarse_.data());
        coarse_.clear();
    }
    // The bytes of one level of blocks: 4x4 blocks of 8 (DXT1, ETC1) or 16
    // (DXT5) bytes; PVRTC at 4 bits a pixel of at least 8x8.
    static size_t compressedBytes(GLenum internal, int32_t w, int32_t h)
    {
        if (internal == 0x8C00 || internal == 0x8C02)
            return size_t(std::max(w, 8)) * size_t(std::max(h, 8)) / 2;
        return size_t((w + 3) / 4) * size_t((h + 3) / 4) * (internal == 0x83F3 ? 16 : 8);
    }
    std::vector<uint32_t> coarse_;
    Context3DBackend* backend_;
    uint32_t name_ = 0;
};
using GLTexture3D = GLTextureOf<TextureResource>;
using GLCubeTexture3D = GLTextureOf<CubeTextureResource>;

// Both kinds answer the same questions of the draw.
struct TextureGL {
    uint32_t name;
    GLenum target;
    int32_t* sampler;
    bool* mipsStale;
    uint32_t* lastSampled; // the GL name the sampler state was set on
};
// throughLevels: the sampler reads mip levels (a streaming texture then
// reads its coarse texture until every level is there).
TextureGL textureGL(TextureResource* t, bool throughLevels)
{
    if (auto* c = dynamic_cast<GLCubeTexture3D*>(t))
        return {c->sampledName(throughLevels), c->target(), &c->sampler_, &c->mipsStale_, &c->lastSampled_};
    auto* p = static_cast<GLTexture3D*>(t);
    return {p->sampledName(throughLevels), p->target(), &p->sampler_, &p->mipsStale_, &p->lastSampled_};
}

// A shadow copy of the data. The first draw specifies the GL buffer whole;
// after that, the bytes changed since the last draw go to it in one call
// (the whole buffer again only when every byte changed).
class GLBufferData {
public:
    void create(Context3DBackend& b, size_t bytes)
    {
        backend_ = &b;
        shadow_.assign(bytes, 0);
        if (b.enter())
            b.gl().GenBuffers(1, &name_);
    }
    void destroy()
    {
        if (backend_ && name_ && backend_->enter())
            backend_->gl().DeleteBuffers(1, &name_);
        name_ = 0;
        backend_ = nullptr;
    }
    uint8_t* data() { return shadow_.data(); }
    void changed(size_t start, size_t end)
    {
        if (start >= end)
            return;
        if (dirtyStart_ >= dirtyEnd_)
            dirtyStart_ = start, dirtyEnd_ = end;
        else
            dirtyStart_ = std::min(dirtyStart_, start), dirtyEnd_ = std::max(dirtyEnd_, end);
    }
    bool bind(GLenum target)
    {
        if (!backend_ || !name_)
            return false;
        const GLApi& gl = backend_->gl();
        gl.BindBuffer(target, name_);
        if (!specified_ || (dirtyStart_ == 0 && dirtyEnd_ >= shadow_.size())) {
            gl.BufferData(target, GLsizeiptr(shadow_.size()), shadow_.data(), GL_STATIC_DRAW);
            specified_ = true;
        } else if (dirtyStart_ < dirtyEnd_)
            gl.BufferSubData(target, GLintptr(dirtyStart_), GLsizeiptr(dirtyEnd_ - dirtyStart_), shadow_.data() + dirtyStart_);
        dirtyStart_ = dirtyEnd_ = 0;
        return true;
    }

private:
    Context3DBackend* backend_ = nullptr;
    uint32_t name_ = 0;
    std::vector<uint8_t> shadow_;
    bool specified_ = false;
    size_t dirtyStart_ = 0, dirtyEnd_ = 0;
};

class GLIndexBuffer3D final : public IndexBufferResource {
public:
    GLIndexBuffer3D(Context3DBackend& b, uint32_t count) : IndexBufferResource(&b, count) { data_.create(b, size_t(count) * 2); }
    ~GLIndexBuffer3D() override { data_.destroy(); }
    void detach() override
    {
        data_.destroy();
        IndexBufferResource::detach();
    }
    void store(const uint16_t* indices, uint32_t start, uint32_t count) override
    {
        std::memcpy(reinterpret_cast<uint16_t*>(data_.data()) + start, indices, size_t(count) * 2);
        data_.changed(size_t(start) * 2, (size_t(start) + count) * 2);
    }
    GLBufferData& data() { return data_; }

private:
    GLBufferData data_;
};

class GLVertexBuffer3D final : public VertexBufferResource {
public:
    GLVertexBuffer3D(Context3DBackend& b, uint32_t vertices, uint32_t words) : VertexBufferResource(&b, vertices, words)
    {
        data_.create(b, size_t(vertices) * words * 4);
    }
    ~GLVertexBuffer3D() override { data_.destroy(); }
    void detach() override
    {
        data_.destroy();
        VertexBufferResource::detach();
    }
    void store(const void* data, uint32_t startVertex, uint32_t count) override
    {
        std::memcpy(data_.data() + size_t(startVertex) * words_ * 4, data, size_t(count) * words_ * 4);
        data_.changed(size_t(startVertex) * words_ * 4, (size_t(startVertex) + count) * words_ * 4);
    }
    GLBufferData& data() { return data_; }

private:
    GLBufferData data_;
};

class GLProgram3D final : public ProgramResource {
public:
    explicit GLProgram3D(Context3DBackend& b) : ProgramResource(&b), backend_(&b) {}
    ~GLProgram3D() override { releaseGL(); }
    void detach() override
    {
        releaseGL();
        backend_ = nullptr;
        ProgramResource::detach();
    }
    bool isValid() const override { return linked_ != nullptr; }
    bool backendUpload(const uint8_t* vertex, int32_t vertexLength, const uint8_t* fragment, int32_t fragmentLength,
                       ShaderErrorReport& report) override
    {
        releaseGL();
        if (!backend_ || !backend_->enter())
            return false;
        if (!checkProgramPair(fragment, fragmentLength, vertex, vertexLength, report))
            return false;
        // The constrained profile's device class: both programs must fit its
        // native shader limits. The other profiles are not measured: their
        // builder temporaries start at 8, which puts the position in the
        // thirteenth temporary of every vertex program, over their own limit
        // of 12.
        if (backend_->profile() == 1 && (!programFitsProfile(0, vertex, vertexLength, true, report) ||
                                         !programFitsProfile(1, fragment, fragmentLength, true, report)))
            return false;
        GLSLEmitter emitter(backend_->gl());
        const char* vendor = backend_->vendor().c_str();
        const char* renderer = backend_->renderer().c_str();
        if (translateVGAL(emitter, 0, vertex, vertexLength, vertex_, vendor, renderer, false) &&
            translateVGAL(emitter, 1, fragment, fragmentLength, fragment_, vendor, renderer, false))
            linked_ = emitter.buildProgram();
        if (!linked_) {
            report.reportErrorObject(3614, emitter.diagnostic());
            return false;
        }
        renumber();
        return true;
    }
    GLProgram* linked() const { return linked_.get(); }

    // The constants the linked program's uniforms hold (a program keeps its
    // uniforms while others are used): only registers that differ are sent.
    struct Uniforms {
        bool known = false;
        float vertex[128][4];
        float fragment[28][4];
    };
    Uniforms& uniforms() { return uniforms_; }

private:
    void releaseGL()
    {
        if (linked_ && backend_)
            backend_->enter();
        linked_.reset();
        uniforms_.known = false;
    }
    Uniforms uniforms_;
    Context3DBackend* backend_;
    std::unique_ptr<GLProgram> linked_;
};

} // namespace

// ---------------------------------------------------------------- back end

Context3DBackend::Context3DBackend(Stage3DTarget& target, int32_t profile) : Context3DCore(profile), target_(target) {}

Context3DBackend::~Context3DBackend()
{
    shutDown(); // the resources delete their GL objects while the table lives
    releaseBackBuffer();
    if (presented_ && enter())
        target_.gl().DeleteTextures(1, &presented_);
}

bool Context3DBackend::enter()
{
    if (lost_)
        return false;
    if (!target_.enter()) {
        lost_ = true;
        return false;
    }
    return true;
}

bool Context3DBackend::backendInitialise()
{
    if (!enter())
        return false;
    // The software GL of this host (llvmpipe) allocates and frees a block of
    // tens of megabytes at draws that change program or texture; with the
    // allocator's default trim threshold each free hands the pages back and
    // the next draw faults them in again (1,000 such draws: 35-50 ms a frame
    // against about 20 with the pages kept). Keep up to 64 MB free at the
    // heap's top in a process that draws with Stage3D.
    static const bool kept = mallopt(M_TRIM_THRESHOLD, 64 << 20) == 1;
    (void)kept;
    const GLApi& gl = target_.gl();
    auto look = [&](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(target_.entryPoint(name));
        return f != nullptr;
    };
    if (!look(extras_.ClearDepthf, "glClearDepthf") || !look(extras_.ClearStencil, "glClearStencil") ||
        !look(extras_.StencilFuncSeparate, "glStencilFuncSeparate") || !look(extras_.StencilOpSeparate, "glStencilOpSeparate") ||
        !look(extras_.GenerateMipmap, "glGenerateMipmap") || !look(extras_.VertexAttrib4f, "glVertexAttrib4f") ||
        !look(extras_.GetFloatv, "glGetFloatv") || !look(extras_.CompressedTexImage2D, "glCompressedTexImage2D"))
        return false;
    GLint v = 0, cube = 0, rb = 0, dims[2] = {0, 0};
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    gl.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &cube);
    gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    uint32_t size = 16384;
    for (GLint x : {v, rb, dims[0], dims[1]})
        size = std::min(size, uint32_t(x));
    if (v < 2048 || cube < 1024 || size < 2048)
        return false;
    maxTextureSize_ = int32_t(size);
    auto text = [&](GLenum e) {
        const GLubyte* s = gl.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    vendor_ = text(GL_VENDOR);
    renderer_ = text(GL_RENDERER);
    const std::string ext = " " + text(GL_EXTENSIONS) + " ";
    auto has = [&](const char* n) { return ext.find(std::string(" ") + n + " ") != std::string::npos; };
    compressedFormats_ = 0;
    if (has("GL_IMG_texture_compression_pvrtc"))
        compressedFormats_ |= 0x44;
    if (has("GL_EXT_texture_compression_s3tc"))
        compressedFormats_ |= 0x11;
    if (has("GL_EXT_texture_compression_dxt1"))
        compressedFormats_ |= 0x01;
    if (compressedFormats_ & 0x10)
        compressedFormats_ &= ~0x40u;
    packedDepthStencil_ = has("GL_OES_packed_depth_stencil");
    depth24_ = has("GL_OES_depth24");
    initialised_ = true;
    return true;
}

std::string Context3DBackend::backendDriverText() const
{
    return lost_ ? "OpenGL (Context Failed)" : "OpenGL";
}

void Context3DBackend::releaseBackBuffer()
{
    if ((framebuffer_ || colour_ || depthStencil_ || stencil_) && enter()) {
        const GLApi& gl = target_.gl();
        gl.DeleteFramebuffers(1, &framebuffer_);
        gl.DeleteTextures(1, &colour_);
        gl.DeleteRenderbuffers(1, &depthStencil_);
        gl.DeleteRenderbuffers(1, &stencil_);
    }
    if ((textureFramebuffer_ || targetDepth_ || targetStencil_) && enter()) {
        target_.gl().DeleteFramebuffers(1, &textureFramebuffer_);
        target_.gl().DeleteRenderbuffers(1, &targetDepth_);
        target_.gl().DeleteRenderbuffers(1, &targetStencil_);
    }
    framebuffer_ = colour_ = depthStencil_ = stencil_ = 0;
    textureFramebuffer_ = targetDepth_ = targetStencil_ = 0;
    targetDepthWidth_ = targetDepthHeight_ = 0;
    fbWidth_ = fbHeight_ = 0;
}

// The back buffer of the configured size, made or remade when that changed.
bool Context3DBackend::bindBackBuffer()
{
    const RenderState3D& s = state();
    const GLApi& gl = target_.gl();
    if (framebuffer_ && (fbWidth_ != s.bbWidth || fbHeight_ != s.bbHeight || fbDepth_ != s.bbDepthStencil))
        releaseBackBuffer();
    if (!framebuffer_) {
        gl.GenFramebuffers(1, &framebuffer_);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.ActiveTexture(GL_TEXTURE0);
        colour_ = makeNearestTexture(gl);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.bbWidth, s.bbHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        if (s.bbDepthStencil)
            attachDepthStencil(s.bbWidth, s.bbHeight, depthStencil_, stencil_);
        fbWidth_ = s.bbWidth, fbHeight_ = s.bbHeight, fbDepth_ = s.bbDepthStencil;
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            releaseBackBuffer();
            return false;
        }
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.Viewport(0, 0, s.bbWidth, s.bbHeight);
    return true;
}

bool Context3DBackend::attachDepthStencil(int32_t width, int32_t height, uint32_t& depth, uint32_t& stencil)
{
    const GLApi& gl = target_.gl();
    for (int i = 0; i < 8 && gl.GetError() != GL_NO_ERROR; i++) {
    }
    depth = stencil = 0;
    if (packedDepthStencil_) {
        gl.GenRenderbuffers(1, &depth);
        gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (gl.GetError() == GL_NO_ERROR)
            return true;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.DeleteRenderbuffers(1, &depth);
        depth = 0;
    }
    gl.GenRenderbuffers(1, &depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depth);
    bool stored = false;
    if (depth24_) {
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24_OES, width, height);
        stored = gl.GetError() == GL_NO_ERROR;
    }
    if (!stored)
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    gl.GenRenderbuffers(1, &stencil);
    gl.BindRenderbuffer(GL_RENDERBUFFER, stencil);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Many devices take no depth and stencil renderbuffers side by side.
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.DeleteRenderbuffers(1, &stencil);
        stencil = 0;
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    }
    return false;
}

// A texture as the target: the back end's second framebuffer with the
// texture's level 0 and, when asked, depth and stencil of its size.
bool Context3DBackend::bindTextureTarget(const RenderState3D& s)
{
    uint32_t name;
    GLenum image = GL_TEXTURE_2D;
    if (auto* cube = dynamic_cast<GLCubeTexture3D*>(s.renderTarget.get())) {
        if (s.targetFace < 0 || s.targetFace > 5 || !cube->ensureStorage())
            return false;
        name = cube->name();
        cube->mipsStale_ = true;
        image = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + s.targetFace);
    } else {
        auto* texture = static_cast<GLTexture3D*>(s.renderTarget.get());
        if (!texture->ensureStorage())
            return false;
        name = texture->name();
        texture->mipsStale_ = true;
    }
    const GLApi& gl = target_.gl();
    if (!textureFramebuffer_)
        gl.GenFramebuffers(1, &textureFramebuffer_);
    gl.BindFramebuffer(GL_FRAMEBUFFER, textureFramebuffer_);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image, name, 0);
    if (s.targetDepthStencil && (targetDepthWidth_ != s.targetWidth || targetDepthHeight_ != s.targetHeight)) {
        gl.DeleteRenderbuffers(1, &targetDepth_);
        gl.DeleteRenderbuffers(1, &targetStencil_);
        targetDepth_ = targetStencil_ = 0;
        targetPacked_ = attachDepthStencil(s.targetWidth, s.targetHeight, targetDepth_, targetStencil_);
        targetDepthWidth_ = s.targetWidth, targetDepthHeight_ = s.targetHeight;
    }
    const bool depth = s.targetDepthStencil && targetDepth_;
    const uint32_t stencil = !depth ? 0 : targetPacked_ ? targetDepth_ : targetStencil_;
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth ? targetDepth_ : 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    gl.Viewport(0, 0, s.targetWidth, s.targetHeight);
    return true;
}

static void uploadConstants(const GLApi& gl, const RenderState3D& s, GLProgram3D& program);

bool Context3DBackend::backendExecute()
{
    const RenderState3D* sp = executing();
    if (!sp || !initialised_)
        return false;
    const RenderState3D& s = *sp;
    if (s.command == RenderState3D::kDraw && !validateDraw(nullptr))
        return false;
    if (commandHasNoEffect(s))
        return true;
    if (!enter())
        return false;
    if (!s.bbWidth || !s.bbHeight || !(s.renderTarget ? bindTextureTarget(s) : bindBackBuffer()))
        return false;
    const GLApi& gl = target_.gl();
    if (s.command == RenderState3D::kClear) {
        GLbitfield mask = 0;
        if ((s.clearMask & 2) && s.fbDepthStencil) {
            extras_.ClearDepthf(s.clearDepth);
            gl.DepthMask(GL_TRUE);
            mask |= GL_DEPTH_BUFFER_BIT;
        }
        if ((s.clearMask & 4) && s.fbDepthStencil) {
            extras_.ClearStencil(s.clearStencil);
            gl.StencilMask(0xFF);
            mask |= GL_STENCIL_BUFFER_BIT;
        }
        if (s.clearMask & 1) {
            gl.ClearColor(s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]);
            gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            mask |= GL_COLOR_BUFFER_BIT;
        }
        gl.UseProgram(0);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Clear(mask);
        stateKnown_ = false;
        markCleared();
        return true;
    }
    auto* program = static_cast<GLProgram3D*>(s.program.get());
    GLProgram* linked = program->linked();
    markResourcesInUse(s, true);
    linked->use();
    uploadConstants(gl, s, *program);
    applySamplers(s, *program);
    applyState(s);
    bool ok = applyVertexAttributes(s);
    auto* ib = static_cast<GLIndexBuffer3D*>(s.indexBuffer.get());
    if (ok && ib->data().bind(GL_ELEMENT_ARRAY_BUFFER))
        gl.DrawElements(GL_TRIANGLES, GLsizei(s.triangles) * 3, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(uintptr_t(s.firstIndex) * 2));
    else
        ok = false;
    // The attribute arrays and buffer bindings stay for the next draw, which
    // sets every array it reads and turns off the others before drawing:
    // switching them off and on around every draw made the driver rebuild
    // its vertex fetch each time.
    markResourcesInUse(s, false);
    return ok;
}

// What a draw reads stays alive until the draw is done, even when script
// releases it meanwhile.
void Context3DBackend::markResourcesInUse(const RenderState3D& s, bool on)
{
    auto mark = [on](Resource3D* r) {
        if (r)
            on ? r->markInUse() : r->markNotInUse();
    };
    for (int i = 0; i < 8; i++) {
        mark(s.textures[i].get());
        mark(s.streams[i].buffer.get());
    }
    mark(s.indexBuffer.get());
    mark(s.program.get());
}

static void uploadConstants(const GLApi& gl, const RenderState3D& s, GLProgram3D& program)
{
    const int32_t* t = program.linked()->vgalTable();
    if (!t)
        return;
    // Uniform calls that change nothing still make the driver revalidate
    // and upload the program's constants at the next draw.
    GLProgram3D::Uniforms& held = program.uniforms();
    const bool known = held.known;
    auto send = [&](int32_t location, float (*into)[4], const float (*from)[4], int count) {
        if (known && std::memcmp(into, from, size_t(count) * 16) == 0)
            return;
        gl.Uniform4fv(location, count, from[0]);
        std::memcpy(into, from, size_t(count) * 16);
    };
    if (t[0] >= 0)
        send(t[0], held.vertex, s.vertexConstants, 128);
    else
        for (int i = 0; i <= t[30] && i < 128; i++)
            if (t[31 + i] >= 0)
                send(t[31 + i], held.vertex + i, s.vertexConstants + i, 1);
    for (int i = 0; i <= t[1] && i < 28; i++)
        if (t[2 + i] >= 0)
            send(t[2 + i], held.fragment + i, s.fragmentConstants + i, 1);
    if (t[159] >= 0 && !known)
        gl.Uniform1f(t[159], -1.0f); // drawn flipped into the back end's framebuffer
    held.known = true;
}

void Context3DBackend::applySamplers(const RenderState3D& s, const ProgramResource& program)
{
    const GLApi& gl = target_.gl();
    for (int i = 0; i < 8; i++) {
        if (!s.textures[i])
            continue;
        const vgal::Source& f = program.samplerField(i);
        const TextureGL tex = textureGL(s.textures[i].get(), f.mipmap() != 0);
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + i));
        gl.BindTexture(tex.target, tex.name);
        if (*tex.lastSampled != tex.name) {
            *tex.lastSampled = tex.name; // another GL texture: its filters are not set yet
            *tex.sampler = -1;
        }
        // A texture drawn into has only its level 0 up to date: its other
        // levels are made when a sampler reads them (a cube's at once).
        if (*tex.mipsStale && (tex.target == GL_TEXTURE_CUBE_MAP || f.mipmap() || f.lodBias())) {
            extras_.GenerateMipmap(tex.target);
            *tex.mipsStale = false;
        }
        const int32_t key = f.b[6] << 8 | f.b[7];
        if (*tex.sampler == key)
            continue;
        *tex.sampler = key;
        static const GLenum minNearest[3] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR};
        static const GLenum minLinear[3] = {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
        const int mip = f.mipmap() < 3 ? f.mipmap() : 0;
        gl.TexParameteri(tex.target, GL_TEXTURE_MIN_FILTER, GLint(f.filter() ? minLinear[mip] : minNearest[mip]));
        gl.TexParameteri(tex.target, GL_TEXTURE_MAG_FILTER, f.filter() ? GL_LINEAR : GL_NEAREST);
        if (tex.target == GL_TEXTURE_2D) {
            const GLint wrap = f.wrapping() == 1 ? GL_REPEAT : GL_CLAMP_TO_EDGE;
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        }
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

bool Context3DBackend::applyVertexAttributes(const RenderState3D& s)
{
    const GLApi& gl = target_.gl();
    int32_t n = 0;
    bool ok = true;
    for (int i = 0; i < 8 && ok; i++) {
        const VertexStream& st = s.streams[i];
        if (!st.buffer || !st.format)
            continue;
        auto* vb = static_cast<GLVertexBuffer3D*>(st.buffer.get());
        if (!vb->data().bind(GL_ARRAY_BUFFER)) {
            ok = false;
            break;
        }
        const bool bytes = st.format == 65;
        if (n >= enabledAttributes_)
            gl.EnableVertexAttribArray(GLuint(n));
        gl.VertexAttribPointer(GLuint(n), bytes ? 4 : st.format / 16, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT, bytes ? GL_TRUE : GL_FALSE,
                               GLsizei(vb->wordsPerVertex() * 4), reinterpret_cast<const void*>(uintptr_t(st.offset)));
        n++;
    }
    // Arrays an earlier draw left on past this draw's.
    for (int i = n; i < enabledAttributes_; i++)
        gl.DisableVertexAttribArray(GLuint(i));
    enabledAttributes_ = n;
    return ok;
}

void Context3DBackend::applyState(const RenderState3D& s)
{
    const GLApi& gl = target_.gl();
    const int32_t mode = stencilMode(s);
    int32_t scissorBits;
    // The back buffer may be drawn at the display's scale; a render target is in its own texels.
    const float scissorScale = s.renderTarget ? 1.0f : s.bbScale;
    std::memcpy(&scissorBits, &scissorScale, 4);
    const std::array<int32_t, 24> inputs = {s.blendSource, s.blendDestination, s.culling, s.writeMask, s.depthCompare,
                                            s.fbDepthStencil ? 1 : 0, mode, int32_t(s.stencilWriteMask),
                                            int32_t(s.stencilReference), int32_t(s.stencilReadMask), s.frontFace.compare,
                                            s.frontFace.bothPass, s.frontFace.depthFail, s.frontFace.depthPassStencilFail,
                                            s.backFace.compare, s.backFace.bothPass, s.backFace.depthFail,
                                            s.backFace.depthPassStencilFail, s.scissor[0], s.scissor[1],
                                            s.scissor[2], s.scissor[3], scissorBits,
                                            s.fbWidth << 16 ^ s.fbHeight};
    if (stateKnown_ && inputs == appliedState_)
        return;
    appliedState_ = inputs;
    stateKnown_ = true;
    if (s.blendSource == 1 && s.blendDestination == 0)
        gl.Disable(GL_BLEND);
    else {
        gl.Enable(GL_BLEND);
        gl.BlendFunc(mapped(kBlend, 10, s.blendSource), mapped(kBlend, 10, s.blendDestination));
    }
    // Flipped drawing reverses the winding: the script's front faces are GL's.
    if (s.culling == 0)
        gl.Disable(GL_CULL_FACE);
    else {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(s.culling == 1 ? GL_FRONT : s.culling == 2 ? GL_BACK : GL_FRONT_AND_BACK);
    }
    const bool depthWrite = (s.writeMask & 0x10) != 0;
    if (!s.fbDepthStencil || (s.depthCompare == 0 && !depthWrite))
        gl.Disable(GL_DEPTH_TEST);
    else {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(mapped(kCompare, 8, s.depthCompare));
        gl.DepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    }
    if (mode == 0)
        gl.Disable(GL_STENCIL_TEST);
    else {
        gl.Enable(GL_STENCIL_TEST);
        gl.StencilMask(s.stencilWriteMask);
        auto face = [&](GLenum glFace, const StencilSet& set) {
            extras_.StencilFuncSeparate(glFace, mapped(kCompare, 8, set.compare), GLint(s.stencilReference), s.stencilReadMask);
            extras_.StencilOpSeparate(glFace, mapped(kStencilAction, 8, set.depthPassStencilFail), mapped(kStencilAction, 8, set.depthFail),
                                      mapped(kStencilAction, 8, set.bothPass));
        };
        if (mode == 3) {
            face(GL_FRONT, s.frontFace);
            face(GL_BACK, s.backFace);
        } else
            face(GL_FRONT_AND_BACK, mode == 1 ? s.backFace : s.frontFace);
    }
    gl.ColorMask(s.writeMask & 1 ? GL_TRUE : GL_FALSE, s.writeMask & 2 ? GL_TRUE : GL_FALSE, s.writeMask & 4 ? GL_TRUE : GL_FALSE,
                 s.writeMask & 8 ? GL_TRUE : GL_FALSE);
    if (s.scissor[2] < 1 || s.scissor[3] < 1)
        gl.Disable(GL_SCISSOR_TEST);
    else {
        const float k = scissorScale;
        const int32_t left = std::max(0, int32_t(std::nearbyint(s.scissor[0] * k)));
        const int32_t top = std::max(0, int32_t(std::nearbyint(s.scissor[1] * k)));
        const int32_t right = std::min(s.fbWidth, int32_t(std::nearbyint((s.scissor[0] + s.scissor[2]) * k)));
        const int32_t bottom = std::min(s.fbHeight, int32_t(std::nearbyint((s.scissor[1] + s.scissor[3]) * k)));
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(left, top, std::max(0, right - left), std::max(0, bottom - top)); // flipped: row 0 is the top
    }
}

void Context3DBackend::backendPresent()
{
    const RenderState3D& s = state();
    stateKnown_ = false;
    presentedFresh_ = false;
    if (!colour_)
        return;
    if (target_.sharesTexturesWithDisplay() && copyToPresented()) {
        presentedFresh_ = true;
        target_.present(presented_, presentedWidth_, presentedHeight_);
    } else
        target_.present(colour_, s.bbWidth, s.bbHeight);
}

// The back buffer copied on the GPU into the presented texture: the next
// frame's drawing goes on in the back buffer while the display shows this
// one. The texture has no alpha, so the display samples it opaque.
bool Context3DBackend::copyToPresented()
{
    const RenderState3D& s = state();
    if (!framebuffer_ || !enter())
        return false;
    const GLApi& gl = target_.gl();
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl.ActiveTexture(GL_TEXTURE0);
    if (!presented_) {
        presented_ = makeNearestTexture(gl);
        presentedWidth_ = presentedHeight_ = 0;
    } else
        gl.BindTexture(GL_TEXTURE_2D, presented_);
    if (presentedWidth_ != s.bbWidth || presentedHeight_ != s.bbHeight) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, s.bbWidth, s.bbHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        presentedWidth_ = s.bbWidth, presentedHeight_ = s.bbHeight;
    }
    gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, s.bbWidth, s.bbHeight);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    // The display's context samples the texture next: what another context
    // sees of a shared object is only sure once its commands are complete.
    gl.Finish();
    return true;
}

uint32_t Context3DBackend::backendPresentedTexture(int32_t& width, int32_t& height) const
{
    if (!presentedFresh_ || !presented_ || !target_.sharesTexturesWithDisplay()) {
        width = height = 0;
        return 0;
    }
    width = presentedWidth_, height = presentedHeight_;
    return presented_;
}

bool Context3DBackend::backendDrawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowWords)
{
    const RenderState3D& s = state();
    if (!pixels || !framebuffer_ || !enter())
        return false;
    const int32_t w = std::min(width, s.bbWidth), h = std::min(height, s.bbHeight);
    const GLApi& gl = target_.gl();
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    std::vector<uint8_t> rgba(size_t(s.bbWidth) * size_t(s.bbHeight) * 4);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(0, 0, s.bbWidth, s.bbHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) {
            const uint8_t* p = rgba.data() + (size_t(y) * size_t(s.bbWidth) + size_t(x)) * 4;
            pixels[size_t(y) * size_t(rowWords) + size_t(x)] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return true;
}

TextureResource* Context3DBackend::backendCreateTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                                        int32_t streamingLevels)
{
    return new GLTexture3D(*this, width, height, format, renderTarget, streamingLevels);
}

TextureResource* Context3DBackend::backendCreateCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels)
{
    return new GLCubeTexture3D(*this, size, format, renderTarget, streamingLevels);
}

ProgramResource* Context3DBackend::backendCreateProgram() { return new GLProgram3D(*this); }
IndexBufferResource* Context3DBackend::backendCreateIndexBuffer(uint32_t count) { return new GLIndexBuffer3D(*this, count); }
VertexBufferResource* Context3DBackend::backendCreateVertexBuffer(uint32_t vertices, uint32_t words)
{
    return new GLVertexBuffer3D(*this, vertices, words);
}

} // namespace coreplayer
