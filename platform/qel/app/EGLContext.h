// One OpenGL ES context over EGL without a window system (Mesa's
// surfaceless platform, which renders on the CPU when there is no GPU), of
// client version 1 or 2. The EGL library is opened at the first context, so
// runs of software content never map it; the display is shared by every
// context and terminated with the last.
#pragma once

#include <string>

namespace qelapp {

class EGLContextHandle {
public:
    // A context of the client version, current on the calling thread; null
    // with a message when EGL or the context cannot be made. With shareWith
    // the context shares that one's textures, buffers and programs (both of
    // the one display and configuration).
    static bool create(int clientVersion, EGLContextHandle& out, std::string& error,
                       const EGLContextHandle* shareWith = nullptr);
    EGLContextHandle() = default;
    ~EGLContextHandle();
    EGLContextHandle(const EGLContextHandle&) = delete;
    EGLContextHandle& operator=(const EGLContextHandle&) = delete;

    bool valid() const { return context_ != nullptr; }
    // Whether the context was made sharing another's objects.
    bool sharesObjects() const { return sharing_; }
    bool makeCurrent() const;
    bool isCurrent() const;
    void releaseCurrent() const;
    // A GL function of the context's client version: from its library, or
    // through EGL where the library does not answer it.
    void* procAddress(const char* name) const;

private:
    void* display_ = nullptr;
    void* context_ = nullptr;
    int version_ = 2;
    bool sharing_ = false;
};

} // namespace qelapp
