#pragma once
// A GL table whose every entry counts its call before passing it on: the
// GL calls a frame takes, for the caching rules.
#include <cstdint>

#include "render/gl/GLApi.h"

namespace gputest {

inline int64_t glCalls = 0;

template <typename Tag, typename F>
struct CountedGLCall;
template <typename Tag, typename R, typename... A>
struct CountedGLCall<Tag, R (*)(A...)> {
    static inline R (*real)(A...) = nullptr;
    static R call(A... a)
    {
        ++glCalls;
        return real(a...);
    }
};

// The same GL with every entry counted in glCalls.
inline coreplayer::GLApi countingGL(const coreplayer::GLApi& real)
{
    coreplayer::GLApi out;
#define QEL_COUNTED(name, type)                                                                                       \
    struct Tag##name {};                                                                                               \
    CountedGLCall<Tag##name, type>::real = real.name;                                                                  \
    out.name = &CountedGLCall<Tag##name, type>::call;
    QEL_GL_FUNCTIONS(QEL_COUNTED)
    // The OpenGL ES 3 entries stay null where the context has none, so the
    // table offers multisampled targets exactly when the real one does.
    if (real.BlitFramebuffer) {
        QEL_COUNTED(BlitFramebuffer, coreplayer::GLBlitFramebufferProc)
    }
    if (real.RenderbufferStorageMultisample) {
        QEL_COUNTED(RenderbufferStorageMultisample, coreplayer::GLRenderbufferStorageMultisampleProc)
    }
#undef QEL_COUNTED
    return out;
}

} // namespace gputest
