// The host's GL device: an OpenGL ES 2 context over EGL without a window
// system (Mesa's surfaceless platform, which renders on the CPU when there
// is no GPU). The window's colour storage is a frame buffer of the window's
// size that the device owns; what a window would show is read back from it.
// The EGL library is opened at the first device, so runs of software
// content never map it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qel/app/EGLContext.h"
#include "render/gl/GLDevice.h"
#include "render/gl/SoftwareDisplay.h"

namespace qelapp {

class EGLDevice final : public coreplayer::GLDevice {
public:
    // A device with its context current on the calling thread; null with a
    // message when EGL or the context cannot be made. With shareWith its
    // context shares that device's GL objects where EGL can.
    static std::unique_ptr<EGLDevice> create(std::string& error, const EGLDevice* shareWith = nullptr);
    ~EGLDevice() override;

    // The device of the window's display, while it lives (null: none). A
    // Stage3D context shares its objects, so the display samples the
    // context's presented frame where it is, with no copy through memory.
    static EGLDevice* window();
    void becomeWindow();
    // Whether this device's context shares the objects of the window's
    // device of now.
    bool sharesWithWindow() const;

    const coreplayer::GLConfig* configurations(int32_t kind, int32_t& count) override;
    bool chooseConfiguration(int32_t kind, int32_t index) override;
    bool createColorStorage() override;
    void releaseColorStorage() override;
    bool makeCurrent() override;
    bool present() override;
    bool drawableSize(int32_t& width, int32_t& height) override;
    bool contentsRetained(bool& out) override
    {
        out = true; // a frame buffer keeps its pixels
        return true;
    }
    bool attachToWindow() override { return true; }
    bool applyPlatformQuirks() override;
    void* entryPoint(const char* name) override;
    uint32_t windowFramebuffer() const override { return framebuffer_; }
    // The display draws the window through an offscreen target and copies
    // it over at frame end (off: straight into the window).
    bool wantsOffscreenTarget() const override { return offscreen_; }
    void setWantsOffscreenTarget(bool on) { offscreen_ = on; }

    // The GL renderer's name (for the host's event log).
    const std::string& rendererName() const { return renderer_; }
    int32_t presents() const { return presents_; }

private:
    EGLDevice(std::unique_ptr<EGLContextHandle> context, const coreplayer::GLApi& gl)
        : GLDevice(gl), context_(std::move(context)) {}

    std::unique_ptr<EGLContextHandle> context_;
    // The window device whose objects this one shares (its serial; 0: none).
    uint64_t serial_ = 0, sharedSerial_ = 0;
    uint32_t framebuffer_ = 0, colorbuffer_ = 0, depthbuffer_ = 0;
    int32_t storageWidth_ = 0, storageHeight_ = 0;
    int32_t chosen_ = 0;
    int32_t presents_ = 0;
    bool offscreen_ = false;
    std::string renderer_;
};

// The window of the cpu-mode display: an OpenGL ES 1.1 context whose colour
// renderbuffer gets storage of the window's size; what a window would show
// is read back from it.
class EGLSoftwareHost final : public coreplayer::SoftwareDisplayHost {
public:
    static std::unique_ptr<EGLSoftwareHost> create(std::string& error);
    const coreplayer::GLES1Api& gl() const override { return *gl_; }
    bool makeCurrent() override { return context_.makeCurrent(); }
    bool isCurrent() const override { return context_.isCurrent(); }
    void releaseCurrent() override { context_.releaseCurrent(); }
    bool renderbufferStorage(int32_t width, int32_t height) override;
    bool presentRenderbuffer() override;
    int32_t presents() const { return presents_; }

private:
    EGLSoftwareHost() = default;
    EGLContextHandle context_;
    const coreplayer::GLES1Api* gl_ = nullptr;
    int32_t presents_ = 0;
};

} // namespace qelapp
