#include "platform/qel/app/EGLDevice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>

#include <mutex>

namespace qelapp {

struct EGLDevice::Egl {
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    EGLDisplay (*getDisplay)(EGLNativeDisplayType) = nullptr;
    EGLBoolean (*initialize)(EGLDisplay, EGLint*, EGLint*) = nullptr;
    EGLBoolean (*terminate)(EGLDisplay) = nullptr;
    EGLBoolean (*bindAPI)(EGLenum) = nullptr;
    EGLBoolean (*chooseConfig)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) = nullptr;
    EGLContext (*createContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
    EGLBoolean (*destroyContext)(EGLDisplay, EGLContext) = nullptr;
    EGLBoolean (*makeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
    EGLContext (*getCurrentContext)() = nullptr;
    const char* (*queryString)(EGLDisplay, EGLint) = nullptr;
    void* gles = nullptr;
    coreplayer::GLApi gl;
    std::string error;
};

namespace {

template <typename F>
bool lookUp(void* lib, F& out, const char* name) {
    out = reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
    return out != nullptr;
}

// GL functions resolve from libGLESv2, or through EGL where the library
// does not answer them.
void* glLookup(const char* name, void* context) {
    auto* egl = static_cast<EGLDevice::Egl*>(context);
    void* p = egl->gles ? dlsym(egl->gles, name) : nullptr;
    if (!p && egl->getProcAddress) p = reinterpret_cast<void*>(egl->getProcAddress(name));
    return p;
}

const EGLDevice::Egl* loadEgl(std::string& error) {
    static EGLDevice::Egl egl;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            egl.error = std::string("cannot open libEGL.so.1: ") + dlerror();
            return;
        }
        egl.gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        bool all = lookUp(lib, egl.getProcAddress, "eglGetProcAddress") && lookUp(lib, egl.getDisplay, "eglGetDisplay") &&
                   lookUp(lib, egl.initialize, "eglInitialize") && lookUp(lib, egl.terminate, "eglTerminate") &&
                   lookUp(lib, egl.bindAPI, "eglBindAPI") && lookUp(lib, egl.chooseConfig, "eglChooseConfig") &&
                   lookUp(lib, egl.createContext, "eglCreateContext") &&
                   lookUp(lib, egl.destroyContext, "eglDestroyContext") &&
                   lookUp(lib, egl.makeCurrent, "eglMakeCurrent") &&
                   lookUp(lib, egl.getCurrentContext, "eglGetCurrentContext") &&
                   lookUp(lib, egl.queryString, "eglQueryString");
        if (!all) {
            egl.error = "libEGL.so.1 lacks an EGL function";
            return;
        }
        std::string missing;
        if (!egl.gl.load(glLookup, &egl, missing)) {
            egl.error = "OpenGL ES 2 lacks " + missing;
            return;
        }
        egl.getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.getProcAddress("eglGetPlatformDisplayEXT"));
        ok = true;
        // The libraries stay loaded for the process: drivers keep threads
        // and state that do not survive an unload.
    });
    if (!ok) error = egl.error;
    return ok ? &egl : nullptr;
}

// EGL hands out one display per platform and process, and terminating it
// ends every context on it: the devices share it, and the last one to go
// terminates it.
std::mutex displayLock;
int displayUsers = 0;

// The window's configurations: colour alone, or with depth and stencil;
// nothing multisampled, nothing retained (the frame buffer keeps its pixels
// whatever the configuration says).
const coreplayer::GLConfig kConfigs[] = {
    {8, 8, 8, 8, 32, 0, 0, 0, 0, false, 0},
    {8, 8, 8, 8, 32, 24, 8, 0, 0, false, 1},
};

} // namespace

std::unique_ptr<EGLDevice> EGLDevice::create(std::string& error) {
    const Egl* egl = loadEgl(error);
    if (!egl) return nullptr;
    std::unique_ptr<EGLDevice> d(new EGLDevice(*egl, egl->gl));
    // No window system: the surfaceless platform where EGL offers it, else
    // the default display.
    EGLDisplay display = EGL_NO_DISPLAY;
    if (egl->getPlatformDisplay) display = egl->getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = egl->getDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    {
        std::lock_guard<std::mutex> g(displayLock);
        if (display == EGL_NO_DISPLAY || !egl->initialize(display, &major, &minor)) {
            error = "EGL has no display to draw on";
            return nullptr;
        }
        ++displayUsers;
    }
    d->display_ = display;
    const char* extensions = egl->queryString(display, EGL_EXTENSIONS);
    if (!extensions || std::string(extensions).find("EGL_KHR_surfaceless_context") == std::string::npos) {
        error = "EGL cannot make a context current without a surface";
        return nullptr;
    }
    // Nothing is drawn to an EGL surface, so any surface type does (the
    // default asks for windows, which a surfaceless display has none of);
    // without a matching configuration, a context without one.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    bool chosen = egl->bindAPI(EGL_OPENGL_ES_API) && egl->chooseConfig(display, configAttributes, &config, 1, &configs) &&
                  configs > 0;
    if (!chosen && std::string(extensions).find("EGL_KHR_no_config_context") != std::string::npos) {
        config = EGL_NO_CONFIG_KHR;
        chosen = true;
    }
    if (!chosen) {
        error = "EGL offers no OpenGL ES 2 configuration";
        return nullptr;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = egl->createContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "EGL cannot make an OpenGL ES 2 context";
        return nullptr;
    }
    d->context_ = context;
    if (!d->makeCurrent()) {
        error = "the OpenGL ES 2 context cannot be made current";
        return nullptr;
    }
    const GLubyte* name = egl->gl.GetString(GL_RENDERER);
    d->renderer_ = name ? reinterpret_cast<const char*>(name) : "unknown";
    return d;
}

EGLDevice::~EGLDevice() {
    if (context_) {
        if (makeCurrent()) releaseColorStorage();
        // A device that goes while current leaves no context current.
        egl_.makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl_.destroyContext(display_, context_);
    }
    if (display_) {
        std::lock_guard<std::mutex> g(displayLock);
        if (--displayUsers == 0) egl_.terminate(display_);
    }
}

bool EGLDevice::makeCurrent() {
    if (!context_) return false;
    if (egl_.getCurrentContext() == context_) return true;
    return egl_.makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

const coreplayer::GLConfig* EGLDevice::configurations(int32_t, int32_t& count) {
    count = int32_t(sizeof kConfigs / sizeof kConfigs[0]);
    return kConfigs;
}

bool EGLDevice::chooseConfiguration(int32_t, int32_t index) {
    if (index < 0 || index >= int32_t(sizeof kConfigs / sizeof kConfigs[0])) return false;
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

void* EGLDevice::entryPoint(const char* name) { return glLookup(name, const_cast<Egl*>(&egl_)); }

bool EGLDevice::createColorStorage() {
    const coreplayer::GLApi& g = gl();
    const int32_t w = settings().width, h = settings().height;
    if (w <= 0 || h <= 0 || w > maxSurfaceSize() || h > maxSurfaceSize()) return false;
    if (!makeCurrent()) return false;
    if (framebuffer_ && w == storageWidth_ && h == storageHeight_) {
        clearChangeFlags();
        return true;
    }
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
        g.BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        return false;
    }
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
    if (!context_ || !makeCurrent()) {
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
