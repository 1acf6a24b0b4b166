/*
 * Provides a GL device that draws into an offscreen frame buffer. create() makes the ES 2 context
 * and loads the GL entry points, chooseConfiguration() picks the buffer layout, and
 * createColorStorage() builds the storage whose size drawableSize() reports. One device at a time
 * is registered as the window; serial numbers tell whether another device shares its GL objects.
 * Building or releasing storage first makes the device's own context current.
 */
#include "platform/qel/app/EGLDevice.h"

#include "platform/qel/app/EGLContext.h"

namespace qelapp {

namespace {

void* glLookup(const char* name, void* context) {
    return static_cast<const EGLContextHandle*>(context)->procAddress(name);
}

// The window's configurations: colour alone, or with depth and stencil;
// nothing multisampled, nothing retained (the frame buffer keeps its pixels
// whatever the configuration says).
const coreplayer::GLConfig kConfigs[] = {
    {8, 8, 8, 8, 32, 0, 0, 0, 0, false, 0},
    {8, 8, 8, 8, 32, 24, 8, 0, 0, false, 1},
};

// The window's device (main thread only, as the displays are).
EGLDevice* g_window = nullptr;
// create() increments before use, so serials start at 1 and 0 can stand for no sharing.
uint64_t g_serials = 0;

} // namespace

EGLDevice* EGLDevice::window() { return g_window; }

void EGLDevice::becomeWindow() { g_window = this; }

// Compares serials and not pointers, since a new device may get the address of a destroyed one. A
// device made sharing with serial 2 answers false once serial 4 is the window.
bool EGLDevice::sharesWithWindow() const { return sharedSerial_ && g_window && g_window->serial_ == sharedSerial_; }

std::unique_ptr<EGLDevice> EGLDevice::create(std::string& error, const EGLDevice* shareWith) {
    auto handle = std::make_unique<EGLContextHandle>();
    if (!EGLContextHandle::create(2, *handle, error, shareWith ? shareWith->context_.get() : nullptr)) return nullptr;
    // The entry points are the process's: looked up once.
    static coreplayer::GLApi gl;
    static std::string missing;
    // Static initialisation runs this once, with the context just created; later devices reuse the
    // table, and a failed load makes later calls fail with the same missing name.
    static bool loaded = gl.load(glLookup, handle.get(), missing);
    if (!loaded) {
        error = "OpenGL ES 2 lacks " + missing;
        return nullptr;
    }
    std::unique_ptr<EGLDevice> d(new EGLDevice(std::move(handle), gl));
    d->serial_ = ++g_serials;
    // Sharing is a request the driver may turn down, so the context is asked whether it took
    // effect.
    if (shareWith && d->context_->sharesObjects()) d->sharedSerial_ = shareWith->serial_;
    const GLubyte* name = gl.GetString(GL_RENDERER);
    d->renderer_ = name ? reinterpret_cast<const char*>(name) : "unknown";
    return d;
}

EGLDevice::~EGLDevice() {
    if (g_window == this) g_window = nullptr;
    if (makeCurrent()) releaseColorStorage();
}

bool EGLDevice::makeCurrent() { return context_->makeCurrent(); }

const coreplayer::GLConfig* EGLDevice::configurations(int32_t, int32_t& count) {
    count = int32_t(sizeof kConfigs / sizeof kConfigs[0]);
    return kConfigs;
}

bool EGLDevice::chooseConfiguration(int32_t, int32_t index) {
    if (index < 0 || index >= int32_t(sizeof kConfigs / sizeof kConfigs[0])) return false;
    // Zero sizes defeat the same-size shortcut in createColorStorage(), so the next call builds
    // new storage even at an unchanged width and height.
    if (index != chosen_) storageWidth_ = storageHeight_ = 0; // made again with the new depth
    chosen_ = index;
    return true;
}

bool EGLDevice::applyPlatformQuirks() {
    // llvmpipe and the GPUs Mesa drives take any texture size.
    setPowerOfTwoRequired(false);
    setRetainedAllowed(false);
    setMaxAntialiasLevel(0);
    caps.windowMultisample = caps.windowCoverage = false;
    return true;
}

void* EGLDevice::entryPoint(const char* name) { return context_->procAddress(name); }

bool EGLDevice::createColorStorage() {
    const coreplayer::GLApi& g = gl();
    const int32_t w = settings().width, h = settings().height;
    if (w <= 0 || h <= 0 || w > maxSurfaceSize() || h > maxSurfaceSize()) return false;
    if (!makeCurrent()) return false;
    if (framebuffer_ && w == storageWidth_ && h == storageHeight_) {
        clearChangeFlags();
        return true;
    }
    // Drains errors left by earlier calls, so that the check below sees those of this allocation.
    // The limit of 64 keeps a context that reports errors without end from hanging the loop.
    for (int i = 0; i < 64 && g.GetError() != GL_NO_ERROR; i++) {
    }
    GLuint fb = 0, rb = 0, db = 0;
    g.GenFramebuffers(1, &fb);
    g.GenRenderbuffers(1, &rb);
    g.BindRenderbuffer(GL_RENDERBUFFER, rb);
    g.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    g.BindFramebuffer(GL_FRAMEBUFFER, fb);
    g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    if (kConfigs[chosen_].depth) {
        g.GenRenderbuffers(1, &db);
        g.BindRenderbuffer(GL_RENDERBUFFER, db);
        g.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, w, h);
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, db);
        g.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, db);
    }
    const GLenum error = g.GetError();
    const bool complete = g.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && error == GL_NO_ERROR;
    g.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (!complete) {
        g.DeleteFramebuffers(1, &fb);
        g.DeleteRenderbuffers(1, &rb);
        if (db) g.DeleteRenderbuffers(1, &db);
        if (error == GL_OUT_OF_MEMORY) setPendingError();
        // Deleting the bound frame buffer reset the binding to 0; the old storage is still whole,
        // so it is bound again.
        g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return false;
    }
    // The old storage goes once the new one is known to be complete. This call zeroes the member
    // names, so it has to come before the assignments.
    releaseColorStorage();
    framebuffer_ = fb;
    colorbuffer_ = rb;
    depthbuffer_ = db;
    storageWidth_ = w;
    storageHeight_ = h;
    // The display's cached binding names the old frame buffer: the new one
    // is bound now, and the display binds it again after a reconfiguration.
    g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    clearChangeFlags();
    return true;
}

void EGLDevice::releaseColorStorage() {
    if (!makeCurrent()) {
        // The names cannot be deleted without the context current, so they are just forgotten.
        framebuffer_ = colorbuffer_ = depthbuffer_ = 0;
        return;
    }
    const coreplayer::GLApi& g = gl();
    if (framebuffer_) g.DeleteFramebuffers(1, &framebuffer_);
    if (colorbuffer_) g.DeleteRenderbuffers(1, &colorbuffer_);
    if (depthbuffer_) g.DeleteRenderbuffers(1, &depthbuffer_);
    framebuffer_ = colorbuffer_ = depthbuffer_ = 0;
    storageWidth_ = storageHeight_ = 0;
}

bool EGLDevice::present() {
    // No window to swap to: the frame is complete once GL has drawn it.
    gl().Flush();
    // Flush() submits the queued commands without waiting for them to finish, and acts on
    // whichever context is current, so this device's context has to be current on entry.
    presents_++;
    return true;
}

bool EGLDevice::drawableSize(int32_t& width, int32_t& height) {
    if (!framebuffer_) return false;
    width = storageWidth_;
    height = storageHeight_;
    return true;
}

} // namespace qelapp
