#include "render/gl/GLApi.h"

namespace coreplayer {

bool GLApi::load(void* (*lookup)(const char*, void*), void* context, std::string& missing)
{
#define QEL_GL_LOAD(name, type)                                                                                        \
    name = reinterpret_cast<type>(lookup("gl" #name, context));                                                        \
    if (!name) {                                                                                                       \
        missing = "gl" #name;                                                                                          \
        return false;                                                                                                  \
    }
    QEL_GL_FUNCTIONS(QEL_GL_LOAD)
#undef QEL_GL_LOAD
    return true;
}

GLuint makeNearestTexture(const GLApi& gl)
{
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

GLuint compileGLShader(const GLApi& gl, GLenum kind, const char* source, GLint length)
{
    GLuint shader = gl.CreateShader(kind);
    if (!shader)
        return 0;
    gl.ShaderSource(shader, 1, &source, length < 0 ? nullptr : &length);
    gl.CompileShader(shader);
    GLint ok = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        gl.DeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace coreplayer
