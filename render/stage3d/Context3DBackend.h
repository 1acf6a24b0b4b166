#pragma once

#include <array>
// The OpenGL ES 2 back end of a Context3D. It turns one command of the core
// (a clear or a draw with the whole render state) into GL calls and owns the
// GL side of the resources: textures (BGRA data swizzled to RGBA), index and
// vertex buffers (a shadow copy sent to a GL buffer before the draw that
// needs it), programs (validated, translated to GLSL and linked).
//
// The back buffer is a framebuffer of the back end's own, so drawing is
// flipped (row 0 is the script's top row): read-back needs no row flip, and
// the window target shows the buffer's texture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/gl/GLApi.h"
#include "render/stage3d/Context3DCore.h"

namespace coreplayer {

class GLProgram;

// The GL entry points the back end needs beyond the display's table.
struct Stage3DGLExtras {
    PFNGLCLEARDEPTHFPROC ClearDepthf = nullptr;
    PFNGLCLEARSTENCILPROC ClearStencil = nullptr;
    PFNGLSTENCILFUNCSEPARATEPROC StencilFuncSeparate = nullptr;
    PFNGLSTENCILOPSEPARATEPROC StencilOpSeparate = nullptr;
    PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
    PFNGLVERTEXATTRIB4FPROC VertexAttrib4f = nullptr;
    PFNGLGETFLOATVPROC GetFloatv = nullptr;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC CompressedTexImage2D = nullptr;
};

// What the back end draws through: the GL context of the window (or of a
// test), made current on enter, and where a presented frame goes.
class Stage3DTarget {
public:
    virtual ~Stage3DTarget() = default;
    virtual const GLApi& gl() const = 0;
    virtual void* entryPoint(const char* name) = 0;
    // Makes the context current; false: no GL work may run (the context is
    // lost).
    virtual bool enter() = 0;
    // The back buffer's frame is done: show its texture (width x height of
    // a texture of textureWidth x textureHeight, row 0 the top).
    virtual void present(uint32_t texture, int32_t width, int32_t height) = 0;
    // Another GL user ran since the back end's last call (its cached state
    // is gone).
    virtual bool stateDisturbed() { return false; }
    // The window's display samples this context's textures (the two share
    // their objects): a present keeps its frame in a texture of its own for
    // the display, with no copy through memory.
    virtual bool sharesTexturesWithDisplay() const { return false; }
};

class Context3DBackend final : public Context3DCore {
public:
    Context3DBackend(Stage3DTarget& target, int32_t profile);
    ~Context3DBackend() override;

    bool backendInitialise() override;
    void backendPresent() override;
    bool backendExecute() override;
    TextureResource* backendCreateTexture(int32_t width, int32_t height, int32_t format, bool renderTarget,
                                          int32_t streamingLevels) override;
    TextureResource* backendCreateCubeTexture(int32_t size, int32_t format, bool renderTarget, int32_t streamingLevels) override;
    ProgramResource* backendCreateProgram() override;
    IndexBufferResource* backendCreateIndexBuffer(uint32_t count) override;
    VertexBufferResource* backendCreateVertexBuffer(uint32_t vertices, uint32_t words) override;
    bool backendDrawToBitmap(uint32_t* pixels, int32_t width, int32_t height, int32_t rowWords) override;
    uint32_t backendPresentedTexture(int32_t& width, int32_t& height) const override;
    int32_t backendRenderModeCode() const override { return 2; }
    std::string backendDriverText() const override;
    bool backendDeviceLost() const override { return lost_; }
    int32_t backendMaxTextureSize() const override { return maxTextureSize_; }
    int32_t backendCapabilities() const override { return int32_t(compressedFormats_); }

    const GLApi& gl() const { return target_.gl(); }
    const Stage3DGLExtras& extras() const { return extras_; }
    Stage3DTarget& target() const { return target_; }
    bool enter();
    const std::string& vendor() const { return vendor_; }
    const std::string& renderer() const { return renderer_; }
    uint32_t backBufferTexture() const { return colour_; }

private:
    bool bindBackBuffer();
    bool bindTextureTarget(const RenderState3D& s);
    void releaseBackBuffer();
    void applySamplers(const RenderState3D& s, const ProgramResource& program);
    bool applyVertexAttributes(const RenderState3D& s);
    void applyState(const RenderState3D& s);
    void markResourcesInUse(const RenderState3D& s, bool on);

    Stage3DTarget& target_;
    Stage3DGLExtras extras_;
    std::string vendor_, renderer_;
    int32_t maxTextureSize_ = 2048;
    uint32_t compressedFormats_ = 0;
    bool lost_ = false, initialised_ = false;
    bool packedDepthStencil_ = false, depth24_ = false;
    // Depth and stencil of a framebuffer being made: one packed renderbuffer,
    // else separate depth and stencil ones, else depth alone when the device
    // takes no separate stencil (stencil is then 0). True: packed (depth
    // names the one renderbuffer of both).
    bool attachDepthStencil(int32_t width, int32_t height, uint32_t& depth, uint32_t& stencil);
    uint32_t framebuffer_ = 0, colour_ = 0, depthStencil_ = 0, stencil_ = 0;
    // The last presented frame for a display sharing the context's objects
    // (opaque RGB of the back buffer's size; 0: none presented).
    uint32_t presented_ = 0;
    int32_t presentedWidth_ = 0, presentedHeight_ = 0;
    bool presentedFresh_ = false; // the last present filled it
    bool copyToPresented();
    int32_t fbWidth_ = 0, fbHeight_ = 0;
    uint32_t textureFramebuffer_ = 0, targetDepth_ = 0, targetStencil_ = 0;
    int32_t targetDepthWidth_ = 0, targetDepthHeight_ = 0;
    bool targetPacked_ = false;
    bool fbDepth_ = false;
    int32_t enabledAttributes_ = 0; // arrays 0 .. n - 1 are on (the last draw's)
    // The fixed-function state the last draw set (blend, culling, depth,
    // stencil, colour mask, scissor) as its applyState inputs; a clear or a
    // present forgets it, and a draw with the same inputs sends none of it.
    std::array<int32_t, 24> appliedState_{};
    bool stateKnown_ = false;
};

} // namespace coreplayer
