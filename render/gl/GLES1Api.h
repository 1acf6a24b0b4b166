/*
 * One macro list drives the whole table: each row gives an entry point's name and signature, and
 * expanding the list with a different X produces different code from the same rows. Here it is
 * expanded once, inside the struct, to declare one function pointer per row. The pointers start
 * out null, so a table has to be filled through load before GL is called through it. The discard
 * entry point is kept out of the list and declared by hand, because it may be absent.
 */
#pragma once
// The OpenGL ES 1.1 fixed-function entry points the software display calls
// (framebuffer objects through the OES extension), as one table that the
// host fills from its ES 1 library. Kept apart from the ES 2 table: the two
// APIs' headers do not mix in one file.
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <string>
#include <type_traits>

namespace coreplayer {

// Names are written without their gl prefix, so the row Clear stands for glClear. The second
// argument is a bare function type rather than a pointer; the commas inside its parentheses do not
// split it, so X still receives exactly two arguments. Every row but the last needs its trailing
// backslash, and a // comment inside the list would swallow the rows after it, since lines are
// joined before comments are removed.
#define QEL_GLES1_FUNCTIONS(X)                                                                                         \
    X(BindFramebufferOES, void(GLenum, GLuint))                                                                    \
    X(BindRenderbufferOES, void(GLenum, GLuint))                                                                   \
    X(BindTexture, void(GLenum, GLuint))                                                                           \
    X(CheckFramebufferStatusOES, GLenum(GLenum))                                                                   \
    X(Clear, void(GLbitfield))                                                                                     \
    X(ClearColor, void(GLfloat, GLfloat, GLfloat, GLfloat))                                                        \
    X(DeleteFramebuffersOES, void(GLsizei, const GLuint*))                                                         \
    X(DeleteRenderbuffersOES, void(GLsizei, const GLuint*))                                                        \
    X(DeleteTextures, void(GLsizei, const GLuint*))                                                                \
    X(Disable, void(GLenum))                                                                                       \
    X(DisableClientState, void(GLenum))                                                                            \
    X(DrawArrays, void(GLenum, GLint, GLsizei))                                                                    \
    X(Enable, void(GLenum))                                                                                        \
    X(EnableClientState, void(GLenum))                                                                             \
    X(Finish, void())                                                                                              \
    X(FramebufferRenderbufferOES, void(GLenum, GLenum, GLenum, GLuint))                                            \
    X(GenFramebuffersOES, void(GLsizei, GLuint*))                                                                  \
    X(GenRenderbuffersOES, void(GLsizei, GLuint*))                                                                 \
    X(GenTextures, void(GLsizei, GLuint*))                                                                         \
    X(GetError, GLenum())                                                                                          \
    X(GetRenderbufferParameterivOES, void(GLenum, GLenum, GLint*))                                                 \
    X(GetString, const GLubyte*(GLenum))                                                                           \
    X(LoadIdentity, void())                                                                                        \
    X(MatrixMode, void(GLenum))                                                                                    \
    X(PixelStorei, void(GLenum, GLint))                                                                            \
    X(ReadPixels, void(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                                     \
    X(RenderbufferStorageOES, void(GLenum, GLenum, GLsizei, GLsizei))                                              \
    X(TexCoordPointer, void(GLint, GLenum, GLsizei, const void*))                                                  \
    X(TexImage2D, void(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))               \
    X(TexParameteri, void(GLenum, GLenum, GLint))                                                                  \
    X(TexSubImage2D, void(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*))            \
    X(VertexPointer, void(GLint, GLenum, GLsizei, const void*))                                                    \
    X(Viewport, void(GLint, GLint, GLsizei, GLsizei))

// Holds nothing but pointers, so a copy of the table calls the same functions and there is nothing
// to free.
struct GLES1Api {
// A function type cannot be a data member with an initialiser, so the pointer is added here: the
// Clear row becomes std::add_pointer_t<void(GLbitfield)> Clear = nullptr.
#define QEL_GLES1_FIELD(name, type) std::add_pointer_t<type> name = nullptr;
    // A new row in the list becomes a field here without further edits. Code that expands the list
    // does not reach DiscardFramebufferEXT, which needs its own handling and a null test before
    // each call.
    QEL_GLES1_FUNCTIONS(QEL_GLES1_FIELD)
#undef QEL_GLES1_FIELD
    // Optional: discards the depth attachment before a present.
    void (*DiscardFramebufferEXT)(GLenum, GLsizei, const GLenum*) = nullptr;

    // lookup is a plain function pointer and cannot carry captured state, so whatever it needs,
    // such as a library handle, has to travel through context.
    bool load(void* (*lookup)(const char* name, void* context), void* context, std::string& missing);
};

} // namespace coreplayer
