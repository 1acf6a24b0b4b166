#pragma once
// A chain of framebuffer objects a GL display (or a render-to-texture
// surface) draws into, with the copy steps that bring the result to its
// destination: the window (window mode) or a texture (texture mode). It
// hides multisampling (a multisampled renderbuffer resolved by a blit or by
// a copy), supersampling (drawing at a larger size and filtering down with
// a small copy program), depth and stencil storage, power-of-two rules and
// partial updates of a retained window.
//
// The target links itself into its display's resource list: a release
// deletes its GL objects, a restore answers true (the chain is built again
// at the next bind).
#include <cstdint>

#include "player/kit/ListenerList.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class GLDevice;
class GLDisplay;
struct GLApi;

class GLOffscreenTarget final : public LinkedListener {
public:
    // Copy step kinds.
    enum StepKind : int32_t { kBlit = 0, kResolve = 1, kCopyTexture = 2, kCopyProgram = 3 };
    // Renderbuffer kinds.
    enum Renderbuffer : int32_t {
        kMultisampleColor = 0,
        kWindowColor = 1,
        kDepth = 2,
        kStencil = 3,
        kDepthStencil = 4,
        kCoverage = 5,
        kResolveColor = 6,
        kRenderbufferKinds = 7
    };
    struct Step {
        int32_t kind = -1, source = -1, destination = -1, texture = -1;
    };

    explicit GLOffscreenTarget(GLDisplay& display);
    ~GLOffscreenTarget() override;

    void setWindowSize(int32_t width, int32_t height);
    void setTextureSize(int32_t width, int32_t height);
    // Texture mode into the caller's texture: drawn into directly, or
    // copied into at the end.
    void setExternalTexture(uint32_t texture, int32_t width, int32_t height, bool direct);
    void setAntialiasLevel(int32_t level);
    void setSingleSampled(bool on);
    void setDepthAndStencil(bool on);
    // The part of a retained window redrawn this frame: what lies outside
    // it is copied from the window into the chain at the next bind.
    bool setCopyRectangle(const SRECT& rect);

    // Builds the chain when a setter changed something, binds its first
    // framebuffer and, with setViewport, sets the viewport (the rectangle,
    // or the working size at the supersampling scale).
    bool bind(const SRECT* viewport, bool setViewport);
    // Binds the final stage texture; filter 2 is linear, others nearest.
    bool bindResultTexture(int32_t unit, int32_t filter);
    // Makes the given renderbuffer the window storage of the last
    // framebuffer; false (and forgotten) when it cannot be attached.
    bool attachWindowStorage(uint32_t renderbuffer, bool force);
    void detachExternalTexture();
    // Runs the copy steps (the whole target when rect is null).
    bool copyToDestination(const SRECT* rect);
    // Every GL object goes; the target stays usable.
    void destroyGLObjects();

    void notify() override { destroyGLObjects(); }
    bool agree() override { return true; }

    // What the last build made.
    bool windowMode() const { return windowMode_; }
    bool singleSampledApplied() const { return singleApplied_; }
    // What the setters asked for (applied at the next bind).
    int32_t antialiasLevelRequested() const { return levelRequested_; }
    bool singleSampledRequested() const { return singleRequested_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t workingWidth() const { return workWidth_; }
    int32_t workingHeight() const { return workHeight_; }
    int32_t resultWidth() const { return resultWidth_; }
    int32_t resultHeight() const { return resultHeight_; }
    float scale() const { return scale_; }
    int32_t framebufferCount() const { return fbCount_; }
    int32_t stageTextureCount() const { return texCount_; }
    int32_t stepCount() const { return stepCount_; }
    const Step& step(int32_t i) const { return steps_[i]; }
    uint32_t framebuffer(int32_t i) const { return fb_[i]; }
    uint32_t stageTexture(int32_t i) const { return tex_[i]; }
    uint32_t renderbuffer(int32_t kind) const { return rb_[kind].name; }
    uint32_t renderbufferFormat(int32_t kind) const { return rb_[kind].format; }
    bool needsRebuild() const { return rebuild_; }

private:
    struct RB {
        uint32_t name = 0, format = 0;
        int32_t width = 0, height = 0, samples = 0, coverage = 0;
    };
    bool build();
    bool buildChain();
    bool allocateRenderbuffer(int32_t kind, int32_t samples, int32_t coverage, bool exact);
    bool makeStageTexture(int32_t index, int32_t width, int32_t height, bool exact);
    bool attachFinalStage();
    void addStep(int32_t kind, int32_t source, int32_t destination, int32_t texture);
    bool copyProgram();
    void drawCopy(const SRECT& rect, const SRECT& region, int32_t texture);
    bool windowStorage() const { return rb_[kWindowColor].name != 0 || windowPending_; }
    const GLApi& gl() const;

    GLDisplay& display_;
    GLDevice* device_;
    bool rebuild_ = true;
    bool windowMode_ = false, drawExternalDirectly_ = false, drawIntoTextures_ = false;
    uint32_t external_ = 0;
    uint32_t borrowed_ = 0; // the caller's texture while it stands in the chain (not ours to delete)
    int32_t width_ = 0, height_ = 0;
    int32_t resultWidth_ = 0, resultHeight_ = 0;
    int32_t workWidth_ = 0, workHeight_ = 0;
    float scale_ = 1;
    int32_t levelRequested_ = 0, levelApplied_ = 0;
    bool singleRequested_ = true, singleApplied_ = true;
    bool depthRequested_ = false, depthApplied_ = false;
    bool copyPending_ = false;
    SRECT copyRect_{0, 0, 0, 0};
    int32_t fbCount_ = 0, texCount_ = 0;
    int32_t fbColor_[3] = {-1, -1, -1};
    uint32_t fb_[3] = {};
    uint32_t tex_[3] = {};
    int32_t texWidth_[3] = {}, texHeight_[3] = {};
    RB rb_[kRenderbufferKinds];
    bool needed_[kRenderbufferKinds] = {};
    int32_t stepCount_ = 0;
    Step steps_[4];
    uint32_t filter_ = 0;
    uint32_t program_ = 0, vertexShader_ = 0, fragmentShader_ = 0;
    int32_t posAttr_ = -1, texAttr_ = -1, img_ = -1;
    bool copyFailed_ = false;
    bool windowPending_ = false;
};

} // namespace coreplayer
