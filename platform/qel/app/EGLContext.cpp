#include "platform/qel/app/EGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include <mutex>

namespace qelapp {

namespace {

struct Egl {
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
    void* gles1 = nullptr;
    void* gles2 = nullptr;
    std::string error;
};

template <typename F>
bool lookUp(void* lib, F& out, const char* name) {
    out = reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
    return out != nullptr;
}

const Egl* loadEgl(std::string& error) {
    static Egl egl;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            egl.error = std::string("cannot open libEGL.so.1: ") + dlerror();
            return;
        }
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
        egl.gles1 = dlopen("libGLESv1_CM.so.1", RTLD_NOW | RTLD_LOCAL);
        egl.gles2 = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        egl.getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(egl.getProcAddress("eglGetPlatformDisplayEXT"));
        ok = true;
        // The libraries stay loaded for the process: drivers keep threads
        // and state that do not survive an unload.
    });
    if (!ok) error = egl.error;
    return ok ? &egl : nullptr;
}

// GL drivers (llvmpipe among them) keep a texture's store in a malloc block
// of its full size, often above glibc's first mmap threshold. Freeing such a
// mapped block raises the threshold to its size, after which every store of
// that size comes from the heaps, which fragment under textures made and
// dropped each frame and are never given back: a movie making a 512x512
// bitmap a frame grew past 1 GB. Fixing the threshold at glibc's own first
// value keeps large blocks mapped, so a freed store goes back to the system.
// A threshold the user set in the environment is left as it is.
constexpr int kLargeBlockBytes = 128 * 1024;

void keepLargeBlocksMapped() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        if (std::getenv("MALLOC_MMAP_THRESHOLD_") || (tunables && std::strstr(tunables, "mmap_threshold"))) return;
        mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    });
#endif
}

// The contexts share the display; the last one to go terminates it.
std::mutex displayLock;
int displayUsers = 0;

} // namespace

bool EGLContextHandle::create(int clientVersion, EGLContextHandle& out, std::string& error,
                              const EGLContextHandle* shareWith) {
    const Egl* egl = loadEgl(error);
    if (!egl) return false;
    keepLargeBlocksMapped();
    if (clientVersion == 1 && !egl->gles1) {
        error = "cannot open libGLESv1_CM.so.1";
        return false;
    }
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
            return false;
        }
        ++displayUsers;
    }
    out.display_ = display;
    out.version_ = clientVersion;
    const char* extensions = egl->queryString(display, EGL_EXTENSIONS);
    if (!extensions || std::string(extensions).find("EGL_KHR_surfaceless_context") == std::string::npos) {
        error = "EGL cannot make a context current without a surface";
        return false;
    }
    // Nothing is drawn to an EGL surface, so any surface type does (the
    // default asks for windows, which a surfaceless display has none of);
    // without a matching configuration, a context without one.
    const EGLint renderable = clientVersion == 1 ? EGL_OPENGL_ES_BIT : EGL_OPENGL_ES2_BIT;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    bool chosen = egl->bindAPI(EGL_OPENGL_ES_API) && egl->chooseConfig(display, configAttributes, &config, 1, &configs) &&
                  configs > 0;
    if (!chosen && std::string(extensions).find("EGL_KHR_no_config_context") != std::string::npos) {
        config = EGL_NO_CONFIG_KHR;
        chosen = true;
    }
    if (!chosen) {
        error = "EGL offers no OpenGL ES " + std::to_string(clientVersion) + " configuration";
        return false;
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, clientVersion, EGL_NONE};
    EGLContext share = EGL_NO_CONTEXT;
    if (shareWith && shareWith->context_ && shareWith->display_ == display && shareWith->version_ == clientVersion)
        share = shareWith->context_;
    EGLContext context = egl->createContext(display, config, share, contextAttributes);
    // A driver that cannot share gives a context of its own (its users copy
    // their pictures across through memory).
    if (context == EGL_NO_CONTEXT && share != EGL_NO_CONTEXT) {
        share = EGL_NO_CONTEXT;
        context = egl->createContext(display, config, share, contextAttributes);
    }
    if (context == EGL_NO_CONTEXT) {
        error = "EGL cannot make an OpenGL ES " + std::to_string(clientVersion) + " context";
        return false;
    }
    out.context_ = context;
    out.sharing_ = share != EGL_NO_CONTEXT;
    if (!out.makeCurrent()) {
        error = "the OpenGL ES context cannot be made current";
        return false;
    }
    return true;
}

EGLContextHandle::~EGLContextHandle() {
    std::string ignored;
    const Egl* egl = display_ ? loadEgl(ignored) : nullptr;
    if (!egl) return;
    if (context_) {
        // A context that goes while current leaves no context current.
        if (isCurrent()) egl->makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        egl->destroyContext(display_, context_);
    }
    std::lock_guard<std::mutex> g(displayLock);
    if (--displayUsers == 0) egl->terminate(display_);
}

bool EGLContextHandle::makeCurrent() const {
    std::string ignored;
    const Egl* egl = loadEgl(ignored);
    if (!egl || !context_) return false;
    if (egl->getCurrentContext() == context_) return true;
    return egl->makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

bool EGLContextHandle::isCurrent() const {
    std::string ignored;
    const Egl* egl = loadEgl(ignored);
    return egl && context_ && egl->getCurrentContext() == context_;
}

void EGLContextHandle::releaseCurrent() const {
    std::string ignored;
    if (const Egl* egl = loadEgl(ignored)) egl->makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void* EGLContextHandle::procAddress(const char* name) const {
    std::string ignored;
    const Egl* egl = loadEgl(ignored);
    if (!egl) return nullptr;
    void* lib = version_ == 1 ? egl->gles1 : egl->gles2;
    void* p = lib ? dlsym(lib, name) : nullptr;
    if (!p) p = reinterpret_cast<void*>(egl->getProcAddress(name));
    return p;
}

} // namespace qelapp
