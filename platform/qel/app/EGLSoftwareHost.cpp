#include "platform/qel/app/EGLDevice.h"

#include "render/gl/GLES1Api.h"

namespace qelapp {

namespace {
void* gles1Lookup(const char* name, void* context) {
    return static_cast<const EGLContextHandle*>(context)->procAddress(name);
}
} // namespace

std::unique_ptr<EGLSoftwareHost> EGLSoftwareHost::create(std::string& error) {
    std::unique_ptr<EGLSoftwareHost> host(new EGLSoftwareHost());
    if (!EGLContextHandle::create(1, host->context_, error)) return nullptr;
    // The entry points are the process's: looked up once.
    static coreplayer::GLES1Api gl;
    static std::string missing;
    static bool loaded = gl.load(gles1Lookup, &host->context_, missing);
    if (!loaded) {
        error = "OpenGL ES 1.1 lacks " + missing;
        return nullptr;
    }
    host->gl_ = &gl;
    return host;
}

bool EGLSoftwareHost::renderbufferStorage(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || !makeCurrent()) return false;
    gl_->RenderbufferStorageOES(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
    return gl_->GetError() == GL_NO_ERROR;
}

bool EGLSoftwareHost::presentRenderbuffer() {
    // No window to swap to: the frame is complete once GL has drawn it.
    gl_->Finish();
    presents_++;
    return true;
}

} // namespace qelapp
