/*
 * Fills a table of GL function pointers from a caller's lookup and builds small texture, shader
 * and error helpers on it. The helpers call through the pointers without null checks, so the table
 * must be filled first. Their calls act on the GL context current on the calling thread.
 */
#include "render/gl/GLApi.h"

#include <cstdlib>
#include <cstring>

namespace coreplayer {

bool GLApi::load(void* (*lookup)(const char*, void*), void* context, std::string& missing)
{
#define QEL_GL_LOAD(name, type)                                                                                        \
    name = reinterpret_cast<type>(lookup("gl" #name, context));                                                        \
    if (!name) {                                                                                                       \
        missing = "gl" #name;                                                                                          \
        return false;                                                                                                  \
    }
    // Entries are looked up in list order and the first null ends the load: those before it stay
    // filled, and the ES 3 pair is not looked up.
    QEL_GL_FUNCTIONS(QEL_GL_LOAD)
#undef QEL_GL_LOAD
    BlitFramebuffer = reinterpret_cast<GLBlitFramebufferProc>(lookup("glBlitFramebuffer", context));
    RenderbufferStorageMultisample =
        reinterpret_cast<GLRenderbufferStorageMultisampleProc>(lookup("glRenderbufferStorageMultisample", context));
    return true;
}

bool GLApi::hasMultisampleTargets() const
{
    if (!BlitFramebuffer || !RenderbufferStorageMultisample || !GetString)
        return false;
    // "OpenGL ES N.M ...": the lookup finds the entry points on any context
    // of the library, but an ES 2 context may not call them.
    const char* v = reinterpret_cast<const char*>(GetString(GL_VERSION));
    const char* prefix = "OpenGL ES ";
    if (!v || std::strncmp(v, prefix, std::strlen(prefix)) != 0)
        return false;
    // atoi stops at the dot, so "3.2" gives 3 and passes, while "2.0" gives 2 and fails.
    return std::atoi(v + std::strlen(prefix)) >= 3;
}

GLuint makeNearestTexture(const GLApi& gl)
{
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // GL's default minifying filter reads mipmaps; a texture without them would be incomplete and
    // sample as black.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void bindSampledTexture(const GLApi& gl, int32_t unit, GLuint texture, int32_t filter, uint32_t& current)
{
    gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    gl.BindTexture(GL_TEXTURE_2D, texture);
    const GLenum wanted = filter == 2 ? GL_LINEAR : GL_NEAREST;
    // Filters are texture state, so current has to be kept per texture, not per unit.
    if (wanted != current) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(wanted));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(wanted));
        current = wanted;
    }
}

GLuint compileGLShader(const GLApi& gl, GLenum kind, const char* source, GLint length)
{
    GLuint shader = gl.CreateShader(kind);
    if (!shader)
        return 0;
    // With a null length array GL reads up to the NUL; otherwise it takes exactly length bytes,
    // and the text needs no terminator.
    gl.ShaderSource(shader, 1, &source, length < 0 ? nullptr : &length);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The info log goes with the shader, so the caller learns only that compiling failed.
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

GLErrors readGLErrors(const GLApi& gl, int limit)
{
    GLErrors found;
    for (int i = 0; i < limit; ++i) {
        const GLenum e = gl.GetError();
        if (e == GL_NO_ERROR)
            break;
        found.last = e;
        if (e == GL_OUT_OF_MEMORY)
            found.outOfMemory = true;
        else
            found.other = true;
    }
    return found;
}

} // namespace coreplayer
