/*
 * One macro list drives both the fields of the function table and the code that fills them, so the
 * two cannot drift apart. A host calls load once with its lookup, and then passes the table by
 * const reference to the helpers declared below, which make their GL calls through it. Two ES 3
 * entry points stand outside the list because a context may lack them; hasMultisampleTargets tells
 * whether they may be called. The helpers keep no state of their own: texture and shader names go
 * back to the caller, who has to delete them, and the last filter of a texture lives in a variable
 * the caller supplies.
 */
#pragma once
// The OpenGL ES 2 entry points the GL displays call, as one table of function
// pointers. The host fills it from its GL library (through the platform's
// lookup); tests fill it with recorders. Nothing in this folder calls GL any
// other way, so one table can stand for one GL implementation.
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <string>

namespace coreplayer {

// Each X(name, type) line is expanded twice: once into a field of GLApi and once into a lookup in
// load. X(Clear, PFNGLCLEARPROC), for example, becomes the field Clear of type PFNGLCLEARPROC,
// filled from lookup("glClear"). The name must therefore be the GL name without its "gl", and the
// type must be the one belonging to that function, since load casts the pointer and the compiler
// cannot notice a mismatch. An entry added here becomes required: load fails on a library that
// does not have it. An optional function belongs beside the ES 3 pair instead, with a null check
// before use. The backslash has to end each line but the last.
#define QEL_GL_FUNCTIONS(X)                                                                                            \
    X(ActiveTexture, PFNGLACTIVETEXTUREPROC)                                                                           \
    X(AttachShader, PFNGLATTACHSHADERPROC)                                                                             \
    X(BindAttribLocation, PFNGLBINDATTRIBLOCATIONPROC)                                                                 \
    X(BindBuffer, PFNGLBINDBUFFERPROC)                                                                                 \
    X(BindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                                                       \
    X(BindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                                                     \
    X(BindTexture, PFNGLBINDTEXTUREPROC)                                                                               \
    X(BlendEquationSeparate, PFNGLBLENDEQUATIONSEPARATEPROC)                                                           \
    X(BlendFunc, PFNGLBLENDFUNCPROC)                                                                                   \
    X(BlendFuncSeparate, PFNGLBLENDFUNCSEPARATEPROC)                                                                   \
    X(BufferData, PFNGLBUFFERDATAPROC)                                                                                 \
    X(BufferSubData, PFNGLBUFFERSUBDATAPROC)                                                                           \
    X(CheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                                                         \
    X(Clear, PFNGLCLEARPROC)                                                                                           \
    X(ClearColor, PFNGLCLEARCOLORPROC)                                                                                 \
    X(ClearStencil, PFNGLCLEARSTENCILPROC)                                                                             \
    X(ColorMask, PFNGLCOLORMASKPROC)                                                                                   \
    X(CompileShader, PFNGLCOMPILESHADERPROC)                                                                           \
    X(CopyTexSubImage2D, PFNGLCOPYTEXSUBIMAGE2DPROC)                                                                   \
    X(CreateProgram, PFNGLCREATEPROGRAMPROC)                                                                           \
    X(CreateShader, PFNGLCREATESHADERPROC)                                                                             \
    X(CullFace, PFNGLCULLFACEPROC)                                                                                     \
    X(DeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                                           \
    X(DeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                                                 \
    X(DeleteProgram, PFNGLDELETEPROGRAMPROC)                                                                           \
    X(DeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                                               \
    X(DeleteShader, PFNGLDELETESHADERPROC)                                                                             \
    X(DeleteTextures, PFNGLDELETETEXTURESPROC)                                                                         \
    X(DetachShader, PFNGLDETACHSHADERPROC)                                                                             \
    X(DepthFunc, PFNGLDEPTHFUNCPROC)                                                                                   \
    X(DepthMask, PFNGLDEPTHMASKPROC)                                                                                   \
    X(Disable, PFNGLDISABLEPROC)                                                                                       \
    X(DisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                                                     \
    X(DrawArrays, PFNGLDRAWARRAYSPROC)                                                                                 \
    X(DrawElements, PFNGLDRAWELEMENTSPROC)                                                                             \
    X(Enable, PFNGLENABLEPROC)                                                                                         \
    X(EnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                                                       \
    X(Finish, PFNGLFINISHPROC)                                                                                         \
    X(Flush, PFNGLFLUSHPROC)                                                                                           \
    X(FramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                                                       \
    X(FramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                                                             \
    X(GenBuffers, PFNGLGENBUFFERSPROC)                                                                                 \
    X(GenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                                                       \
    X(GenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                                                     \
    X(GenTextures, PFNGLGENTEXTURESPROC)                                                                               \
    X(GetAttribLocation, PFNGLGETATTRIBLOCATIONPROC)                                                                   \
    X(GetError, PFNGLGETERRORPROC)                                                                                     \
    X(GetFloatv, PFNGLGETFLOATVPROC)                                                                                   \
    X(GetIntegerv, PFNGLGETINTEGERVPROC)                                                                               \
    X(GetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                                                   \
    X(GetProgramiv, PFNGLGETPROGRAMIVPROC)                                                                             \
    X(GetRenderbufferParameteriv, PFNGLGETRENDERBUFFERPARAMETERIVPROC)                                                 \
    X(GetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                                                     \
    X(GetShaderiv, PFNGLGETSHADERIVPROC)                                                                               \
    X(GetString, PFNGLGETSTRINGPROC)                                                                                   \
    X(GetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                                                 \
    X(LineWidth, PFNGLLINEWIDTHPROC)                                                                                   \
    X(LinkProgram, PFNGLLINKPROGRAMPROC)                                                                               \
    X(PixelStorei, PFNGLPIXELSTOREIPROC)                                                                               \
    X(ReadPixels, PFNGLREADPIXELSPROC)                                                                                 \
    X(RenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                                               \
    X(Scissor, PFNGLSCISSORPROC)                                                                                       \
    X(ShaderSource, PFNGLSHADERSOURCEPROC)                                                                             \
    X(StencilFunc, PFNGLSTENCILFUNCPROC)                                                                               \
    X(StencilMask, PFNGLSTENCILMASKPROC)                                                                               \
    X(StencilOp, PFNGLSTENCILOPPROC)                                                                                   \
    X(TexImage2D, PFNGLTEXIMAGE2DPROC)                                                                                 \
    X(TexParameteri, PFNGLTEXPARAMETERIPROC)                                                                           \
    X(TexSubImage2D, PFNGLTEXSUBIMAGE2DPROC)                                                                           \
    X(Uniform1f, PFNGLUNIFORM1FPROC)                                                                                   \
    X(Uniform1fv, PFNGLUNIFORM1FVPROC)                                                                                 \
    X(Uniform1i, PFNGLUNIFORM1IPROC)                                                                                   \
    X(Uniform2f, PFNGLUNIFORM2FPROC)                                                                                   \
    X(Uniform2fv, PFNGLUNIFORM2FVPROC)                                                                                 \
    X(Uniform3f, PFNGLUNIFORM3FPROC)                                                                                   \
    X(Uniform3fv, PFNGLUNIFORM3FVPROC)                                                                                 \
    X(Uniform4fv, PFNGLUNIFORM4FVPROC)                                                                                 \
    X(Uniform4f, PFNGLUNIFORM4FPROC)                                                                                   \
    X(UniformMatrix3fv, PFNGLUNIFORMMATRIX3FVPROC)                                                                     \
    X(UniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                                                     \
    X(UseProgram, PFNGLUSEPROGRAMPROC)                                                                                 \
    X(VertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                                               \
    X(Viewport, PFNGLVIEWPORTPROC)

// Entry points of OpenGL ES 3 that the displays use when the context has
// them (multisampled targets and their resolve); null on an ES 2 context.
using GLBlitFramebufferProc = void(GL_APIENTRYP)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                                 GLenum);
using GLRenderbufferStorageMultisampleProc = void(GL_APIENTRYP)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
// The ES 2 header has no unsuffixed names for these ES 3 values, so they are spelled out here. A
// blit copies from the framebuffer bound to the read target into the one bound to the draw target,
// which is how a multisampled target is resolved into a plain one. Binding GL_FRAMEBUFFER on ES 3
// sets both targets at once, so the two have to be bound separately before a resolve.
// kGLMaxSamples is a query for GetIntegerv, and its answer bounds the sample count a renderbuffer
// may ask for.
constexpr GLenum kGLReadFramebuffer = 0x8CA8, kGLDrawFramebuffer = 0x8CA9, kGLMaxSamples = 0x8D57;
// Sized formats, as multisampled renderbuffer storage takes no unsized ones such as GL_RGBA. The
// first holds eight bits for each of four colour channels; the second packs 24 bits of depth and 8
// of stencil into one buffer, which can then serve both attachments. In ES 3 a resolve also needs
// the colour formats of its two framebuffers to match, so changing kGLRGBA8 affects the targets
// that are resolved into as well.
constexpr GLenum kGLRGBA8 = 0x8058, kGLDepth24Stencil8 = 0x88F0;

// A plain struct of pointers that owns nothing: copying it copies the pointers, and destroying it
// releases no GL object. The fields are public, so a table can also be filled by hand, entry by
// entry, without load. Such a table needs at least the entries that the code under test calls,
// because the helpers do not check for null.
struct GLApi {
// Null until filled, so an entry that was never set can be told apart from a real one; load and
// hasMultisampleTargets both rely on that test.
#define QEL_GL_FIELD(name, type) type name = nullptr;
    // The fields follow the order of the list, which is also the order of the lookups. When
    // several entry points are absent, missing therefore names the one that stands earliest in the
    // list.
    QEL_GL_FUNCTIONS(QEL_GL_FIELD)
#undef QEL_GL_FIELD
    GLBlitFramebufferProc BlitFramebuffer = nullptr;
    // A non-null pointer here does not yet permit a call, since a library can export the function
    // while the current context is ES 2. Ask hasMultisampleTargets first, with the context
    // current, because it reads that context's version string. It keeps no result and asks GL
    // again on each call, so a caller that needs the answer often may store it, for as long as it
    // stays with the same context.
    GLRenderbufferStorageMultisampleProc RenderbufferStorageMultisample = nullptr;
    // True when the context is OpenGL ES 3 or later and both entry points
    // above were found.
    bool hasMultisampleTargets() const;

    // Fills every entry through lookup ("gl" + name); false names the first
    // one missing. The ES 3 entry points are looked up too, and may stay null.
    bool load(void* (*lookup)(const char* name, void* context), void* context, std::string& missing);
};

// A compiled shader of the given kind from source text (length -1: up to
// its NUL); 0 when it cannot be created or does not compile (then deleted).
GLuint compileGLShader(const GLApi& gl, GLenum kind, const char* source, GLint length = -1);

// A new texture bound to GL_TEXTURE_2D of the active unit, sampled nearest
// and clamped to its edges.
GLuint makeNearestTexture(const GLApi& gl);

// Binds texture to unit for sampling, linear for filter 2, else nearest;
// the filter parameters are set only when they differ from current (the
// texture's last, updated).
void bindSampledTexture(const GLApi& gl, int32_t unit, GLuint texture, int32_t filter, uint32_t& current);

// What reading the GL's queued errors found: read until none is left, at
// most limit of them (a lost context may answer an error forever).
struct GLErrors {
    // Kept apart from the other errors because after GL_OUT_OF_MEMORY the state of the GL is
    // undefined, whereas other errors usually mean that the offending command was ignored.
    bool outOfMemory = false; // one of them was GL_OUT_OF_MEMORY
    // Both flags can be set by one read: GL_INVALID_ENUM followed by GL_OUT_OF_MEMORY sets other,
    // then outOfMemory, and leaves last at GL_OUT_OF_MEMORY.
    bool other = false;       // one of them was another error
    // The error read last, not the first or the gravest. It stays GL_NO_ERROR exactly when both
    // flags are false, so either test tells whether anything was found.
    GLenum last = GL_NO_ERROR;
};
// Reading an error clears it, so a second call reports only what came up since, unless the limit
// stopped the first one early. GL does not say which command raised an error; to pin errors on one
// group of calls, read once before the group to empty the queue and once after it. A limit of zero
// or less reads nothing and reports no error.
GLErrors readGLErrors(const GLApi& gl, int limit = 64);

} // namespace coreplayer
