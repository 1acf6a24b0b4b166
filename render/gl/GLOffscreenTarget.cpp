/*
 * Draws a frame into framebuffer 0 of a small chain and then carries the result, step by step, to
 * the window or a texture. The setters store values and raise rebuild_; the GL work waits until
 * bind(), bindResultTexture(), attachWindowStorage() or copyToDestination() finds the flag set and
 * calls build(). buildChain() first plans framebuffers, stage textures and copy steps as plain
 * indexes, then sizes them, then creates or reuses the GL objects. A frame is bind(), the caller's
 * drawing, then copyToDestination(), which replays steps_. Many GL calls here bypass the display's
 * own state tracking, hence the repeated forgetFramebuffer() and markAllDirty().
 */
#include "render/gl/GLOffscreenTarget.h"

#include "render/gl/GLApi.h"
#include "render/gl/GLDevice.h"
#include "render/gl/GLDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace coreplayer {

namespace {
constexpr GLenum kReadFramebuffer = 0x8CA8, kDrawFramebuffer = 0x8CA9;
constexpr GLenum kDepthComponent = 0x1902, kStencilIndex = 0x1901;
constexpr GLenum kCoverageComponent = 0x8ED0, kCoverageAttachment = 0x8ED2;

const char* const kCopyVertex = "attribute vec2 posAttr;\nattribute vec2 texAttr;\nvarying vec2   texVary;\nvoid main() "
                                "{\n  gl_Position.xy = 2.0*posAttr - 1.0;\n  gl_Position.zw = vec2(0.0, 1.0);\n  "
                                "texVary = texAttr;\n}\n";
const char* const kCopyFragment = "precision mediump float;\nvarying vec2      texVary;\nuniform sampler2D img;\nvoid "
                                  "main() {\n  gl_FragColor = texture2D(img, texVary);\n}\n";

// v & (v - 1) clears the lowest set bit, so a power of two leaves nothing: 64 & 63 is 0, while 96
// & 95 is 64. Zero and negative values answer false.
bool powerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }
// The smallest power of two not below v: 600 gives 1024, 512 stays 512, and zero or less gives 1.
// The stop at 1 << 30 keeps the shift from overflowing a signed 32-bit value.
int32_t nextPowerOfTwo(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}
// Adding 31 and clearing the low five bits rounds up to a multiple of 32: 801 gives 832, 800 stays
// 800.
int32_t roundUp32(int32_t v) { return (v + 31) & ~31; }
} // namespace

// Makes no GL objects: rebuild_ starts out true, so the first use builds the chain. The device
// pointer may be null, which buildChain() answers with false.
GLOffscreenTarget::GLOffscreenTarget(GLDisplay& display)
    : LinkedListener(&display), display_(display), device_(display.device())
{
}

GLOffscreenTarget::~GLOffscreenTarget() { destroyGLObjects(); }

const GLApi& GLOffscreenTarget::gl() const { return device_->gl(); }

// ---- Setters ------------------------------------------------------------------

void GLOffscreenTarget::setWindowSize(int32_t width, int32_t height)
{
    // The comparison has to come before the fields are overwritten. A nonzero external_ also
    // forces a rebuild, because the caller's texture may still stand in the chain.
    if (!windowMode_ || width != width_ || height != height_ || external_)
        rebuild_ = true;
    windowMode_ = true;
    external_ = 0;
    drawExternalDirectly_ = false;
    width_ = width;
    height_ = height;
}

void GLOffscreenTarget::setTextureSize(int32_t width, int32_t height)
{
    if (windowMode_ || width != width_ || height != height_ || external_)
        rebuild_ = true;
    windowMode_ = false;
    external_ = 0;
    drawExternalDirectly_ = false;
    width_ = width;
    height_ = height;
}

void GLOffscreenTarget::setExternalTexture(uint32_t texture, int32_t width, int32_t height, bool direct)
{
    // The way the texture is used counts as much as its name: switching between direct drawing and
    // a final copy changes the planned steps, so it rebuilds even at the same size.
    if (windowMode_ || texture != external_ || direct != drawExternalDirectly_ || width != width_ || height != height_)
        rebuild_ = true;
    windowMode_ = false;
    external_ = texture;
    drawExternalDirectly_ = direct;
    width_ = width;
    height_ = height;
}

void GLOffscreenTarget::setAntialiasLevel(int32_t level)
{
    // Compared with the level of the last successful build, not the last request. Going from 0 to
    // 2 and back to 0 before a bind leaves rebuild_ raised, since a setter does not lower it.
    levelRequested_ = std::clamp(level, 0, 3);
    if (levelRequested_ != levelApplied_)
        rebuild_ = true;
}

void GLOffscreenTarget::setSingleSampled(bool on)
{
    // Single sampling overrides the antialias level: buildChain() then asks the device for level
    // 0, while levelRequested_ keeps its value for when this is turned off.
    singleRequested_ = on;
    if (on != singleApplied_)
        rebuild_ = true;
}

void GLOffscreenTarget::setDepthAndStencil(bool on)
{
    // Decisive just for a single-sampled target; buildChain() gives the others depth and stencil
    // storage whatever this says.
    depthRequested_ = on;
    if (on != depthApplied_)
        rebuild_ = true;
}

bool GLOffscreenTarget::setCopyRectangle(const SRECT& rect)
{
    // Stored without touching GL. The next successful bind() uses it up, so it must be set again
    // for each frame that needs it.
    copyPending_ = true;
    copyRect_ = rect;
    return true;
}

// ---- Building the chain -------------------------------------------------------

void GLOffscreenTarget::addStep(int32_t kind, int32_t source, int32_t destination, int32_t texture)
{
    // buildChain() plans two steps at most: a resolve and a program copy. The bound protects the
    // four-entry array.
    if (stepCount_ < 4)
        steps_[stepCount_++] = Step{kind, source, destination, texture};
}

bool GLOffscreenTarget::build()
{
    // The applied values are recorded after success alone. On failure everything is destroyed,
    // which leaves rebuild_ true, so the next use tries again from nothing.
    display_.markAllDirty();
    if (!buildChain()) {
        destroyGLObjects();
        return false;
    }
    rebuild_ = false;
    levelApplied_ = levelRequested_;
    singleApplied_ = singleRequested_;
    depthApplied_ = depthRequested_;
    return true;
}

bool GLOffscreenTarget::buildChain()
{
    if (!device_ || width_ <= 0 || height_ <= 0)
        return false;
    const GLApi& g = gl();
    // The plan is written from zero on each build, while the GL names in fb_, rb_ and tex_ are
    // kept so that they can be reused further down.
    stepCount_ = fbCount_ = texCount_ = 0;
    for (bool& n : needed_)
        n = false;
    const GLMultisampleMode& cell = device_->modeCell(windowMode_ ? 1 : 0, singleRequested_ ? 0 : levelRequested_);
    drawIntoTextures_ = device_->caps.drawIntoTextures;
    // With exact set, reused storage must match the working size; otherwise anything at least that
    // large will do.
    const bool exact = (!singleRequested_ && device_->framebufferObjectIndex() == 0) || (windowMode_ && windowStorage());
    const bool super = cell.supersampling >= 2;
    // Besides real multisampling, a step is needed when the caller's texture is to be drawn into
    // directly but is, say, 300x200 on a device that requires powers of two. Drawing then goes to
    // a padded stage and is copied into that texture.
    const bool resolve = cell.colorSamples >= 2 || cell.coverageSamples >= 2 ||
                         (external_ && drawExternalDirectly_ && device_->powerOfTwoRequired() && !super &&
                          (!powerOfTwo(width_) || !powerOfTwo(height_)));

    // The first framebuffer: a stage texture (or the window storage), or a
    // multisampled colour renderbuffer that a later step resolves.
    fbCount_ = 1;
    // A renderbuffer is also chosen, even without multisampling, when there is no caller's texture
    // and the device cannot draw into textures. The test for resolved below catches that case and
    // adds the step that gets the pixels out.
    if (((cell.colorSamples < 2 && cell.coverageSamples < 2) || cell.coverageMode) && (external_ || drawIntoTextures_)) {
        if (windowMode_ && windowStorage())
            fbColor_[0] = -1, needed_[kWindowColor] = true;
        else
            fbColor_[0] = texCount_++;
    } else {
        fbColor_[0] = -1, needed_[kMultisampleColor] = true;
    }
    // Takes the next framebuffer index and gives it either the window storage (-1, no stage
    // texture) or the next stage texture. It raises fbCount_ and perhaps texCount_, so callers
    // save the index of their source before calling it.
    auto newFramebuffer = [&](bool window) {
        const int32_t i = fbCount_++;
        if (window)
            fbColor_[i] = -1, needed_[kWindowColor] = true;
        else
            fbColor_[i] = texCount_++;
        return i;
    };
    const int32_t blitIndex = device_->framebufferBlitIndex();
    const bool apple = device_->multisampleIndex() == 6;
    const bool resolved = resolve || (fbColor_[0] < 0 && needed_[kMultisampleColor]);
    // With a blit, one step both resolves and filters down. The APPLE path resolves first and
    // scales with the copy program. Without either, the pixels are copied into a texture, which
    // the program then draws.
    if (blitIndex) {
        if (resolved || super) {
            const int32_t from = fbCount_ - 1;
            addStep(kBlit, from, newFramebuffer(false), -1);
        }
    } else if (apple) {
        if (resolved) {
            const int32_t from = fbCount_ - 1;
            addStep(kResolve, from, newFramebuffer(windowMode_ && windowStorage()), -1);
        }
        if (super) {
            const int32_t texture = texCount_ - 1;
            addStep(kCopyProgram, -1, newFramebuffer(false), texture);
        }
    } else {
        if (resolved) {
            const int32_t from = fbCount_ - 1;
            addStep(kCopyTexture, from, -1, texCount_++);
        }
        // Example: a multisampled window without storage of its own gets step one, framebuffer 0
        // copied into texture 0, and step two, texture 0 drawn by the program into framebuffer 1.
        if (super || windowMode_) {
            const int32_t texture = texCount_ - 1;
            addStep(kCopyProgram, -1, newFramebuffer(false), texture);
        }
    }
    // A window without storage of its own in the chain is reached only by a
    // copy step: where the device's copy steps made none (a blit or an APPLE
    // device without multisampling), the copy program draws the stage there.
    if (windowMode_ && !windowStorage() && stepCount_ == 0 && fbColor_[0] >= 0) {
        const int32_t texture = texCount_ - 1;
        addStep(kCopyProgram, -1, newFramebuffer(false), texture);
    }
    // In window mode the window takes the place of the last framebuffer and
    // its stage texture, unless the window storage is attached to it.
    if (windowMode_ && fbCount_ > 1 && !windowStorage()) {
        // The step keeps its destination index, which now equals fbCount_; copyToDestination()
        // reads such an index as the window. In the example above fbCount_ drops from 2 to 1, so
        // destination 1 means the window, and texture 1 is not made.
        fbCount_--;
        if (fbColor_[fbCount_] >= 0)
            texCount_--;
    }
    // Matches the three-entry arrays for framebuffers and textures.
    if (fbCount_ > 3 || texCount_ > 3)
        return false;

    // Packed storage is one renderbuffer serving both attachments; without it depth and stencil
    // get one each.
    if (!singleRequested_ || depthRequested_) {
        if (device_->packedDepthStencil())
            needed_[kDepthStencil] = true;
        else
            needed_[kDepth] = needed_[kStencil] = true;
    }
    if (cell.coverageMode)
        needed_[kCoverage] = true;

    // The working size.
    scale_ = 1;
    workWidth_ = width_, workHeight_ = height_;
    if (super) {
        const int32_t larger = std::max(width_, height_);
        // When twice the size does not fit, the integer quotient is 0 or 1, so the scale falls
        // back to 1: with a limit of 2048 and a side of 1500, 2048 / 1500 is 1. A side of 800
        // keeps the scale of 2.
        scale_ = 2;
        if (device_->maxSurfaceSize() < 2 * larger)
            scale_ = float(std::max(1, device_->maxSurfaceSize() / larger));
        workWidth_ = int32_t(scale_ * float(width_));
        workHeight_ = int32_t(scale_ * float(height_));
    }
    if (windowMode_ && windowStorage()) {
        // The window storage has its own size, which replaces the computed one without rounding.
        // If the device gives no usable size, the computed one stands.
        int32_t w = 0, h = 0;
        if (device_->drawableSize(w, h) && w > 0 && h > 0)
            workWidth_ = w, workHeight_ = h;
    } else {
        // In texture mode 300x200 becomes 512x256 where powers of two are required, and 320x224
        // otherwise. Rounding to 32 comes second and alters just the powers below 32, so larger
        // ones stay powers of two.
        if (!windowMode_ && device_->powerOfTwoRequired()) {
            workWidth_ = nextPowerOfTwo(workWidth_);
            workHeight_ = nextPowerOfTwo(workHeight_);
        }
        workWidth_ = roundUp32(workWidth_);
        workHeight_ = roundUp32(workHeight_);
    }
    // Tested after the rounding, which can push a size over the limit that was within it before.
    if (workWidth_ > device_->maxSurfaceSize() || workHeight_ > device_->maxSurfaceSize())
        return false;

    // Framebuffers: the ones needed, the others deleted.
    for (int32_t i = 0; i < 3; i++) {
        if (i < fbCount_ && !fb_[i])
            g.GenFramebuffers(1, &fb_[i]);
        else if (i >= fbCount_ && fb_[i]) {
            // The display must drop the name before it is deleted, since GL may hand the same name
            // out again for a new framebuffer.
            display_.forgetFramebuffer(fb_[i]);
            g.DeleteFramebuffers(1, &fb_[i]);
            fb_[i] = 0;
        }
        if (i < fbCount_ && !fb_[i])
            return false;
    }
    // The window's colour renderbuffer is the device's: a reference is
    // forgotten here and attached again by the window storage.
    rb_[kWindowColor] = RB{};
    // With the window reference just cleared, windowStorage() is now true only during a build
    // started by attachWindowStorage(). Choices that depend on it therefore belong above this
    // point.
    for (int32_t kind = 0; kind < kRenderbufferKinds; kind++) {
        if (kind == kWindowColor)
            continue;
        if (!needed_[kind]) {
            if (rb_[kind].name)
                g.DeleteRenderbuffers(1, &rb_[kind].name);
            rb_[kind] = RB{};
            continue;
        }
        // Depth and stencil must have the same sample counts as a multisampled colour buffer, or
        // GL reports the framebuffer as incomplete.
        const bool multisampled = kind == kMultisampleColor || kind == kCoverage ||
                                  ((kind == kDepth || kind == kStencil || kind == kDepthStencil) &&
                                   needed_[kMultisampleColor]);
        // Reusing a larger renderbuffer can raise workWidth_ and workHeight_, so the stage
        // textures must be sized after this loop.
        if (!allocateRenderbuffer(kind, multisampled ? cell.colorSamples : 0, multisampled ? cell.coverageSamples : 0,
                                  exact))
            return false;
    }
    // Stage textures: the ones needed, the others deleted.
    for (int32_t i = texCount_; i < 3; i++) {
        // The caller's texture is dropped from the slot but not deleted; only names generated here
        // are.
        if (tex_[i] && tex_[i] != borrowed_)
            g.DeleteTextures(1, &tex_[i]);
        if (tex_[i] && tex_[i] == borrowed_)
            borrowed_ = 0;
        tex_[i] = 0;
        texWidth_[i] = texHeight_[i] = 0;
    }
    for (int32_t i = 0; i < texCount_; i++) {
        const bool last = i == texCount_ - 1;
        if (last && external_ && drawExternalDirectly_) {
            // A texture of our own left in this slot by an earlier build is freed before the
            // caller's name replaces it, or its name would be lost.
            if (tex_[i] && tex_[i] != borrowed_)
                g.DeleteTextures(1, &tex_[i]);
            tex_[i] = borrowed_ = external_;
            texWidth_[i] = width_, texHeight_[i] = height_;
            continue;
        }
        // The requested size goes just to the last of several textures in plain texture mode. With
        // a blit, a 400x300 target at scale 2 draws into an 800x608 texture and filters down into
        // one of 400x300.
        const bool working = i == 0 || !last || windowMode_ || external_;
        if (!makeStageTexture(i, working ? workWidth_ : width_, working ? workHeight_ : height_, i == 0 && exact))
            return false;
    }

    // Attachments of the first framebuffer, then the colour of the others.
    g.BindFramebuffer(GL_FRAMEBUFFER, fb_[0]);
    // Depth and stencil go to framebuffer 0 alone, where the drawing happens. For kinds that are
    // not needed the name is 0, and attaching 0 removes what a reused framebuffer still held from
    // an earlier build.
    if (needed_[kDepthStencil]) {
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[kDepthStencil].name);
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[kDepthStencil].name);
    } else {
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb_[kDepth].name);
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb_[kStencil].name);
    }
    if (device_->coverageSampleIndex())
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, kCoverageAttachment, GL_RENDERBUFFER, rb_[kCoverage].name);
    for (int32_t i = 0; i < fbCount_; i++) {
        if (i > 0)
            g.BindFramebuffer(GL_FRAMEBUFFER, fb_[i]);
        // A framebuffer that gets its colour here is checked for completeness at once. The one
        // waiting for the window storage is skipped, as it has no colour yet;
        // attachWindowStorage() checks it.
        if (fbColor_[i] >= 0)
            g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex_[fbColor_[i]], 0);
        else if (i == 0 && needed_[kMultisampleColor])
            g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                      rb_[kMultisampleColor].name);
        else
            continue; // the window storage comes with attachWindowStorage
        if (g.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;
    }
    // The loop above leaves this framebuffer bound by a direct GL call the display did not see.
    display_.forgetFramebuffer(fb_[fbCount_ - 1]);
    display_.markAllDirty();
    if (display_.drainGLErrors() == GL_OUT_OF_MEMORY)
        return false;

    // The result: the last stage, at the requested size once filtered down.
    if (texCount_ > 0)
        resultWidth_ = texWidth_[texCount_ - 1], resultHeight_ = texHeight_[texCount_ - 1];
    else
        resultWidth_ = workWidth_, resultHeight_ = workHeight_;
    // Tells whether the final step already wrote the filtered picture into the last texture. If
    // the last step goes to the window instead, the last texture is still at the large size and
    // the result is reported divided: 800x608 at scale 2 gives 400x304.
    const bool endsInLast = stepCount_ > 0 && steps_[stepCount_ - 1].destination >= 0 &&
                            steps_[stepCount_ - 1].destination < fbCount_ &&
                            fbColor_[steps_[stepCount_ - 1].destination] == texCount_ - 1;
    if (super && !endsInLast) {
        resultWidth_ = int32_t(float(resultWidth_) / scale_);
        resultHeight_ = int32_t(float(resultHeight_) / scale_);
    }
    return true;
}

bool GLOffscreenTarget::allocateRenderbuffer(int32_t kind, int32_t samples, int32_t coverage, bool exact)
{
    const GLApi& g = gl();
    RB& rb = rb_[kind];
    // Reuse needs equal sample counts as well as a fitting size. A larger buffer raises the
    // working size to its own, so a 512x320 buffer kept for a 320x224 request makes later
    // allocations 512x320 too.
    if (rb.name && rb.samples == samples && rb.coverage == coverage &&
        (exact ? rb.width == workWidth_ && rb.height == workHeight_
               : rb.width >= workWidth_ && rb.height >= workHeight_)) {
        if (!exact)
            workWidth_ = rb.width, workHeight_ = rb.height;
        return true;
    }
    if (rb.name)
        g.DeleteRenderbuffers(1, &rb.name);
    rb = RB{};
    g.GenRenderbuffers(1, &rb.name);
    if (!rb.name)
        return false;
    g.BindRenderbuffer(GL_RENDERBUFFER, rb.name);
    GLenum formats[3] = {0, 0, 0};
    switch (kind) {
    case kMultisampleColor:
    case kResolveColor:
        // The preferred depth comes first and the other serves as the fallback when the driver
        // refuses it.
        if (device_->caps.offscreen16)
            formats[0] = GL_RGBA4, formats[1] = GL_RGBA8_OES;
        else
            formats[0] = GL_RGBA8_OES, formats[1] = GL_RGBA4;
        formats[2] = GL_RGBA;
        break;
    case kDepth: formats[0] = GL_DEPTH_COMPONENT16, formats[1] = kDepthComponent; break;
    case kStencil: formats[0] = GL_STENCIL_INDEX8, formats[1] = kStencilIndex; break;
    case kDepthStencil: formats[0] = GL_DEPTH24_STENCIL8_OES; break;
    case kCoverage: formats[0] = kCoverageComponent; break;
    default: return false;
    }
    // Old errors are cleared first, so that an error seen below belongs to the storage call just
    // made.
    display_.drainGLErrors();
    // Formats are tried in order until one raises no error; a zero entry ends the list. A
    // multisample call that could not be issued counts as a refusal too.
    for (GLenum f : formats) {
        if (!f)
            break;
        bool issued = true;
        if (samples > 1 || coverage > 1)
            issued = device_->renderbufferStorageMultisample(samples, coverage, f, workWidth_, workHeight_);
        else
            g.RenderbufferStorage(GL_RENDERBUFFER, f, workWidth_, workHeight_);
        if (issued && display_.drainGLErrors() == 0) {
            rb.format = f;
            rb.width = workWidth_, rb.height = workHeight_;
            rb.samples = samples, rb.coverage = coverage;
            g.BindRenderbuffer(GL_RENDERBUFFER, 0);
            return true;
        }
    }
    // The name stays in rb without recorded storage; build() reacts to the failure by destroying
    // everything, this name included.
    g.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return false;
}

bool GLOffscreenTarget::makeStageTexture(int32_t i, int32_t width, int32_t height, bool exact)
{
    const GLApi& g = gl();
    // The caller's texture is excluded from reuse, so a stage of our own gets a new name instead
    // of drawing over it.
    if (tex_[i] && tex_[i] != borrowed_ &&
        (exact ? texWidth_[i] == width && texHeight_[i] == height : texWidth_[i] >= width && texHeight_[i] >= height))
        return true;
    if (tex_[i] && tex_[i] != borrowed_)
        g.DeleteTextures(1, &tex_[i]);
    if (tex_[i] == borrowed_)
        borrowed_ = 0;
    tex_[i] = 0;
    g.GenTextures(1, &tex_[i]);
    if (!tex_[i])
        return false;
    // Linear filtering matters when a larger stage is shrunk; at scale 1 pixels map one to one and
    // nearest keeps them exact.
    const GLenum filter = scale_ != 1 ? GL_LINEAR : GL_NEAREST;
    g.BindTexture(GL_TEXTURE_2D, tex_[i]);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA,
                 device_->caps.offscreen16 ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE, nullptr);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
    // OpenGL ES 2 without extensions can sample a texture whose sides are not powers of two only
    // with edge clamping and no mipmap filter.
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g.BindTexture(GL_TEXTURE_2D, 0);
    filter_ = filter;
    if (display_.drainGLErrors() != 0)
        return false;
    texWidth_[i] = width, texHeight_[i] = height;
    return true;
}

// ---- Binding ------------------------------------------------------------------

bool GLOffscreenTarget::bind(const SRECT* viewport, bool setViewport)
{
    if (rebuild_ && !build())
        return false;
    const GLApi& g = gl();
    // A retained window redraws only part of a frame: the rest comes from
    // the window into the chain first.
    if (windowMode_ && copyPending_ && stepCount_ > 0 && fbColor_[0] >= 0 && scale_ == 1 &&
        !SRECT::isEmpty(copyRect_)) {
        // Reached only when stage 0 is a texture at scale 1, because the copy writes into a
        // texture pixel for pixel and cannot enlarge. The pixels inside the rectangle are the ones
        // copied.
        const SRECT& r = copyRect_;
        g.BindFramebuffer(GL_FRAMEBUFFER, device_->windowFramebuffer());
        g.ActiveTexture(GL_TEXTURE0);
        g.BindTexture(GL_TEXTURE_2D, tex_[fbColor_[0]]);
        // The rectangle counts rows from the top, GL from the bottom. At height 480, rows 100 to
        // 180 give y = 300 and 80 rows.
        const int32_t y = height_ - r.ymax;
        g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, r.xmin, y, r.xmin, y, r.xmax - r.xmin, r.ymax - r.ymin);
        g.BindTexture(GL_TEXTURE_2D, 0);
        display_.markAllDirty();
    }
    // Cleared even when the conditions above prevented the copy, so an old rectangle does not
    // reach a later frame.
    copyPending_ = false;
    // The build and the copy above bind framebuffers directly, so the display's record is dropped
    // before it is asked to bind.
    display_.forgetFramebuffer(fb_[0]);
    display_.markAllDirty();
    display_.bindFramebuffer(fb_[0]);
    if (setViewport) {
        if (viewport)
            display_.setViewport(*viewport, 1);
        else
            display_.setViewportSize(workWidth_, workHeight_, scale_);
    }
    return true;
}

bool GLOffscreenTarget::bindResultTexture(int32_t unit, int32_t filter)
{
    if (rebuild_ && !build())
        return false;
    // A chain drawing straight into the window storage can have no stage texture, hence no result
    // to sample.
    if (texCount_ <= 0)
        return false;
    bindSampledTexture(gl(), unit, tex_[texCount_ - 1], filter, filter_);
    return true;
}

bool GLOffscreenTarget::attachWindowStorage(uint32_t renderbuffer, bool force)
{
    if (rebuild_) {
        // The flag makes windowStorage() true while the renderbuffer is not yet recorded, so the
        // plan reserves a colour slot for it instead of a stage texture.
        windowPending_ = true;
        const bool ok = build();
        windowPending_ = false;
        if (!ok)
            return false;
    }
    // Name 0 does not take this shortcut: it goes on and removes the present attachment.
    if (!force && renderbuffer && renderbuffer == rb_[kWindowColor].name)
        return true;
    const GLApi& g = gl();
    display_.forgetFramebuffer(fb_[fbCount_ - 1]);
    display_.bindFramebuffer(fb_[fbCount_ - 1]);
    display_.drainGLErrors();
    g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    if (display_.drainGLErrors() != 0 || g.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        // Forgetting the name makes windowStorage() false, so the next build plans a chain without
        // window storage.
        rb_[kWindowColor] = RB{};
        return false;
    }
    rb_[kWindowColor].name = renderbuffer;
    return true;
}

void GLOffscreenTarget::detachExternalTexture()
{
    // A texture that is merely copied into at the end is not attached to a framebuffer of the
    // chain, so there is nothing to undo.
    if (!external_ || !drawExternalDirectly_ || texCount_ <= 0)
        return;
    const GLApi& g = gl();
    for (int32_t i = 0; i < fbCount_; i++) {
        if (fbColor_[i] != texCount_ - 1)
            continue;
        display_.forgetFramebuffer(fb_[i]);
        display_.bindFramebuffer(fb_[i]);
        if (drawIntoTextures_)
            g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        else
            g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    }
    // The slot is emptied without deleting, as the texture is the caller's. external_ keeps its
    // value, so the next build attaches the same texture again unless a setter changes the target
    // first.
    tex_[texCount_ - 1] = 0;
    borrowed_ = 0;
    rebuild_ = true;
}

// ---- Copying to the destination -----------------------------------------------

bool GLOffscreenTarget::copyProgram()
{
    if (program_)
        return true;
    if (copyFailed_)
        return false;
    const GLApi& g = gl();
    vertexShader_ = compileGLShader(g, GL_VERTEX_SHADER, kCopyVertex);
    fragmentShader_ = compileGLShader(g, GL_FRAGMENT_SHADER, kCopyFragment);
    // linked stays 0 when a shader or the program is missing, so every kind of failure ends in the
    // single cleanup below.
    program_ = vertexShader_ && fragmentShader_ ? g.CreateProgram() : 0;
    GLint linked = 0;
    if (program_) {
        g.AttachShader(program_, vertexShader_);
        g.AttachShader(program_, fragmentShader_);
        g.LinkProgram(program_);
        g.GetProgramiv(program_, GL_LINK_STATUS, &linked);
    }
    if (!linked) {
        // Deleted, so nothing leaks, and not tried again every frame: the
        // next try comes with the chain's objects made anew.
        if (program_)
            g.DeleteProgram(program_);
        if (vertexShader_)
            g.DeleteShader(vertexShader_);
        if (fragmentShader_)
            g.DeleteShader(fragmentShader_);
        program_ = vertexShader_ = fragmentShader_ = 0;
        copyFailed_ = true;
        return false;
    }
    posAttr_ = g.GetAttribLocation(program_, "posAttr");
    texAttr_ = g.GetAttribLocation(program_, "texAttr");
    img_ = g.GetUniformLocation(program_, "img");
    return true;
}

void GLOffscreenTarget::drawCopy(const SRECT& rect, const SRECT& region, int32_t texture)
{
    if (!copyProgram() || posAttr_ < 0 || texAttr_ < 0)
        return;
    const GLApi& g = gl();
    // The viewport spans the whole target, so positions are fractions of it; the scissor confines
    // the writing to rect.
    g.Viewport(0, 0, width_, height_);
    g.Enable(GL_SCISSOR_TEST);
    g.Scissor(rect.xmin, rect.ymin, rect.xmax - rect.xmin, rect.ymax - rect.ymin);
    const float w = float(width_), h = float(height_);
    const float tw = float(texWidth_[texture]), th = float(texHeight_[texture]);
    // For a 400 wide target, x from 100 to 200 gives 0.25 to 0.5. At scale 2 the region is 200 to
    // 400 of an 800 wide texture, again 0.25 to 0.5. Dividing by the real texture size keeps
    // padding out: 600 used rows of 608 end at about 0.987.
    const float pos[8] = {rect.xmin / w, rect.ymin / h, rect.xmax / w, rect.ymin / h,
                          rect.xmin / w, rect.ymax / h, rect.xmax / w, rect.ymax / h};
    const float tex[8] = {region.xmin / tw, region.ymin / th, region.xmax / tw, region.ymin / th,
                          region.xmin / tw, region.ymax / th, region.xmax / tw, region.ymax / th};
    // The vertices lie in client memory. With a buffer bound, GL would take the pointers below as
    // offsets into it.
    g.BindBuffer(GL_ARRAY_BUFFER, 0);
    g.UseProgram(program_);
    g.Uniform1i(img_, 0);
    g.Disable(GL_BLEND);
    g.Disable(GL_DEPTH_TEST);
    g.Disable(GL_STENCIL_TEST);
    g.VertexAttribPointer(GLuint(posAttr_), 2, GL_FLOAT, GL_FALSE, 0, pos);
    g.VertexAttribPointer(GLuint(texAttr_), 2, GL_FLOAT, GL_FALSE, 0, tex);
    g.EnableVertexAttribArray(GLuint(posAttr_));
    g.EnableVertexAttribArray(GLuint(texAttr_));
    g.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // pos and tex live on this stack frame, so the arrays must not stay enabled with pointers to
    // them after the return.
    g.DisableVertexAttribArray(GLuint(posAttr_));
    g.DisableVertexAttribArray(GLuint(texAttr_));
    g.Disable(GL_SCISSOR_TEST);
}

bool GLOffscreenTarget::copyToDestination(const SRECT* rectIn)
{
    if (rebuild_ && !build())
        return false;
    const GLApi& g = gl();
    // SRECT takes both x values first, then both y values. Unlike in bind(), y is handed to GL as
    // it stands, without a flip.
    const SRECT rect = rectIn ? *rectIn : SRECT{0, width_, 0, height_};
    const SRECT region{int32_t(float(rect.xmin) * scale_), int32_t(float(rect.xmax) * scale_),
                       int32_t(float(rect.ymin) * scale_), int32_t(float(rect.ymax) * scale_)};
    // An index at or past fbCount_ is the framebuffer buildChain() replaced by the window.
    auto name = [&](int32_t index) -> GLuint {
        return index >= fbCount_ ? device_->windowFramebuffer() : fb_[index];
    };
    char entry[64];
    // Order matters: a later step reads what the one before it wrote.
    for (int32_t i = 0; i < stepCount_; i++) {
        const Step& s = steps_[i];
        // A step with both ends needs separate read and draw bindings. With a source alone the
        // framebuffer is read into a texture; with a destination alone a texture is drawn into it.
        if (s.source >= 0 && s.destination >= 0) {
            g.BindFramebuffer(kReadFramebuffer, name(s.source));
            g.BindFramebuffer(kDrawFramebuffer, name(s.destination));
        } else if (s.source >= 0) {
            g.BindFramebuffer(GL_FRAMEBUFFER, name(s.source));
        } else {
            g.BindFramebuffer(GL_FRAMEBUFFER, name(s.destination));
        }
        if (s.texture >= 0) {
            g.ActiveTexture(GL_TEXTURE0);
            g.BindTexture(GL_TEXTURE_2D, tex_[s.texture]);
        }
        switch (s.kind) {
        case kBlit: {
            using Blit = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
            std::snprintf(entry, sizeof entry, "glBlitFramebuffer%s", GLDevice::suffix(device_->framebufferBlitIndex()));
            if (auto blit = reinterpret_cast<Blit>(device_->entryPoint(entry)))
                blit(region.xmin, region.ymin, region.xmax, region.ymax, rect.xmin, rect.ymin, rect.xmax, rect.ymax,
                     GL_COLOR_BUFFER_BIT, scale_ != 1 ? GL_LINEAR : GL_NEAREST);
            break;
        }
        case kResolve: {
            using Resolve = void (*)();
            // The APPLE resolve takes no rectangle; the scissor is what limits it to the region.
            g.Enable(GL_SCISSOR_TEST);
            g.Scissor(region.xmin, region.ymin, region.xmax - region.xmin, region.ymax - region.ymin);
            if (auto r = reinterpret_cast<Resolve>(device_->entryPoint("glResolveMultisampleFramebufferAPPLE")))
                r();
            g.Disable(GL_SCISSOR_TEST);
            break;
        }
        case kCopyTexture:
            g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, region.xmin, region.ymin, region.xmin, region.ymin,
                                region.xmax - region.xmin, region.ymax - region.ymin);
            break;
        case kCopyProgram: drawCopy(rect, region, s.texture); break;
        default: break;
        }
        // Once a step has read its source in window mode, the source's contents are no longer
        // needed, and discarding them spares a tile-based GPU from writing them back to memory.
        if (windowMode_ && s.source >= 0 && device_->discardIndex()) {
            using Discard = void (*)(GLenum, GLsizei, const GLenum*);
            std::snprintf(entry, sizeof entry, "glDiscardFramebuffer%s", GLDevice::suffix(device_->discardIndex()));
            if (auto discard = reinterpret_cast<Discard>(device_->entryPoint(entry))) {
                GLenum what[3];
                GLsizei n = 0;
                if (rb_[kDepthStencil].name || rb_[kDepth].name)
                    what[n++] = GL_DEPTH_ATTACHMENT;
                if (rb_[kDepthStencil].name || rb_[kStencil].name)
                    what[n++] = GL_STENCIL_ATTACHMENT;
                if (rb_[kMultisampleColor].name)
                    what[n++] = GL_COLOR_ATTACHMENT0;
                // After a step with two bindings the source sits on the read target; after a copy
                // into a texture it is on the common one.
                if (n)
                    discard(s.destination >= 0 ? kReadFramebuffer : GL_FRAMEBUFFER, n, what);
            }
        }
        display_.markAllDirty();
    }
    // A caller's texture that is not drawn into directly gets the result.
    if (external_ && !drawExternalDirectly_) {
        // The last framebuffer now holds the finished picture at the requested scale, so the copy
        // uses rect and not region.
        g.BindFramebuffer(GL_FRAMEBUFFER, fb_[fbCount_ - 1]);
        g.ActiveTexture(GL_TEXTURE0);
        g.BindTexture(GL_TEXTURE_2D, external_);
        g.CopyTexSubImage2D(GL_TEXTURE_2D, 0, rect.xmin, rect.ymin, rect.xmin, rect.ymin, rect.xmax - rect.xmin,
                            rect.ymax - rect.ymin);
        g.BindTexture(GL_TEXTURE_2D, 0);
    }
    // A stage texture left bound could be sampled while the next frame draws into it, which GL
    // leaves undefined.
    if (stepCount_ > 0 && steps_[stepCount_ - 1].texture >= 0)
        g.BindTexture(GL_TEXTURE_2D, 0);
    display_.markAllDirty();
    return true;
}

// ---- Release ------------------------------------------------------------------

void GLOffscreenTarget::destroyGLObjects()
{
    // makeCurrent() is tried last, just when a device exists and no shutdown is running. If any
    // part fails, no GL call is made and the names are simply forgotten.
    const bool live = device_ && !(display_.events() && display_.events()->shuttingDown()) && device_->makeCurrent();
    for (uint32_t& f : fb_) {
        if (!f)
            continue;
        display_.forgetFramebuffer(f);
        if (live)
            gl().DeleteFramebuffers(1, &f);
        f = 0;
    }
    // This renderbuffer belongs to the device, so its name is cleared before the loop that deletes
    // the others.
    rb_[kWindowColor] = RB{};
    for (RB& rb : rb_) {
        if (rb.name && live)
            gl().DeleteRenderbuffers(1, &rb.name);
        rb = RB{};
    }
    for (int32_t i = 0; i < 3; i++) {
        if (tex_[i] && tex_[i] != borrowed_ && live)
            gl().DeleteTextures(1, &tex_[i]);
        tex_[i] = 0;
        texWidth_[i] = texHeight_[i] = 0;
    }
    borrowed_ = 0;
    if (live) {
        if (program_)
            gl().DeleteProgram(program_);
        if (vertexShader_)
            gl().DeleteShader(vertexShader_);
        if (fragmentShader_)
            gl().DeleteShader(fragmentShader_);
    }
    program_ = vertexShader_ = fragmentShader_ = 0;
    posAttr_ = texAttr_ = img_ = -1;
    // Allows copyProgram() to compile again after an earlier failure.
    copyFailed_ = false;
    fbCount_ = texCount_ = stepCount_ = 0;
    filter_ = 0;
    // The requested size, mode and levels are left alone, so the next use builds an equivalent
    // chain from them.
    rebuild_ = true;
}

} // namespace coreplayer
