/*
 * Loads EGL and OpenGL ES 2 at run time and draws into a frame buffer object instead of a window
 * surface. loadApi fills one function table for the process; create then initialises the shared
 * display, makes a context, makes it current and builds the first frame buffer. Drawing goes
 * through resize, makeCurrent and makeProgram, and readPixels turns the result back into
 * 0xAARRGGBB words. GL calls act on the context current on the calling thread, so clear,
 * readPixels and drawPicture make theirs current first. The display is counted across contexts
 * under a lock and ends with the last of them.
 */
#include "platform/qel/app/GLDisplayContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <dlfcn.h>

#include <mutex>

namespace qelapp {

// The EGL and GL entry points, looked up once. GL functions come through
// eglGetProcAddress, which Mesa answers for core functions too.
struct GLDisplayContext::Api {
    // Has to be filled before the first lookUp, which falls back on it for names the library
    // itself does not export.
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    // May stay null in a loaded table: create then goes straight to getDisplay.
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    EGLDisplay (*getDisplay)(EGLNativeDisplayType) = nullptr;
    EGLBoolean (*initialize)(EGLDisplay, EGLint*, EGLint*) = nullptr;
    EGLBoolean (*terminate)(EGLDisplay) = nullptr;
    EGLBoolean (*bindAPI)(EGLenum) = nullptr;
    EGLBoolean (*chooseConfig)(EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) = nullptr;
    EGLContext (*createContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
    EGLBoolean (*destroyContext)(EGLDisplay, EGLContext) = nullptr;
    EGLBoolean (*makeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
    const char* (*queryString)(EGLDisplay, EGLint) = nullptr;
    EGLint (*getError)() = nullptr;

    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLVIEWPORTPROC viewport = nullptr;
    PFNGLCLEARCOLORPROC clearColor = nullptr;
    PFNGLCLEARPROC clear = nullptr;
    PFNGLREADPIXELSPROC readPixels = nullptr;
    PFNGLGETSTRINGPROC getString = nullptr;
    PFNGLFINISHPROC finish = nullptr;
    PFNGLGETINTEGERVPROC getIntegerv = nullptr;
    // Drawing a picture: one textured quad.
    PFNGLCREATESHADERPROC createShader = nullptr;
    PFNGLSHADERSOURCEPROC shaderSource = nullptr;
    PFNGLCOMPILESHADERPROC compileShader = nullptr;
    PFNGLGETSHADERIVPROC getShaderiv = nullptr;
    PFNGLDELETESHADERPROC deleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC createProgram = nullptr;
    PFNGLATTACHSHADERPROC attachShader = nullptr;
    PFNGLBINDATTRIBLOCATIONPROC bindAttribLocation = nullptr;
    PFNGLLINKPROGRAMPROC linkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC getProgramiv = nullptr;
    PFNGLDELETEPROGRAMPROC deleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC getUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC uniform1i = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC vertexAttribPointer = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC enableVertexAttribArray = nullptr;
    PFNGLGENTEXTURESPROC genTextures = nullptr;
    PFNGLDELETETEXTURESPROC deleteTextures = nullptr;
    PFNGLBINDTEXTUREPROC bindTexture = nullptr;
    PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
    PFNGLTEXPARAMETERIPROC texParameteri = nullptr;
    PFNGLTEXIMAGE2DPROC texImage2D = nullptr;
    PFNGLPIXELSTOREIPROC pixelStorei = nullptr;
    PFNGLDISABLEPROC disable = nullptr;
    PFNGLDRAWARRAYSPROC drawArrays = nullptr;
    // GL's error flag; getError above reports EGL's, which is separate.
    PFNGLGETERRORPROC getGLError = nullptr;

    // Why loading failed. It is stored beside the table because loading runs once: a later caller
    // is given the same message, not a second attempt.
    std::string error;
};

namespace {

// Takes the library's own export first and asks eglGetProcAddress only when that gives nothing, so
// a null lib still works through the fallback. F is deduced from the field passed as out, which
// gives the pointer its signature; nothing checks that the name and the field belong together, so
// a new entry must match both.
template <typename F>
bool lookUp(const GLDisplayContext::Api& api, void* lib, F& out, const char* name) {
    void* p = lib ? dlsym(lib, name) : nullptr;
    if (!p && api.getProcAddress) p = reinterpret_cast<void*>(api.getProcAddress(name));
    out = reinterpret_cast<F>(p);
    return out != nullptr;
}

} // namespace

namespace {
// Returns the shared table, or null with the stored message. Threads that arrive during the first
// call wait in call_once until the table is complete, and a failed load is final for the process.
// On success error is left untouched.
const GLDisplayContext::Api* loadApi(std::string& error) {
    static GLDisplayContext::Api api;
    static bool ok = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!egl) {
            api.error = std::string("cannot open libEGL.so.1: ") + dlerror();
            return;
        }
        api.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
        // GL functions resolve through EGL, or from libGLESv2 where EGL
        // does not answer them.
        void* gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
        // The chain stops at the first name not found and leaves the later fields null. That does
        // no harm because ok stays false and the table is then never handed out. A function added
        // to the struct needs its line here too, or create would run with a null pointer.
        bool all = api.getProcAddress && lookUp(api, egl, api.getDisplay, "eglGetDisplay") &&
                   lookUp(api, egl, api.initialize, "eglInitialize") && lookUp(api, egl, api.terminate, "eglTerminate") &&
                   lookUp(api, egl, api.bindAPI, "eglBindAPI") && lookUp(api, egl, api.chooseConfig, "eglChooseConfig") &&
                   lookUp(api, egl, api.createContext, "eglCreateContext") &&
                   lookUp(api, egl, api.destroyContext, "eglDestroyContext") &&
                   lookUp(api, egl, api.makeCurrent, "eglMakeCurrent") &&
                   lookUp(api, egl, api.queryString, "eglQueryString") && lookUp(api, egl, api.getError, "eglGetError") &&
                   lookUp(api, gles, api.genFramebuffers, "glGenFramebuffers") &&
                   lookUp(api, gles, api.deleteFramebuffers, "glDeleteFramebuffers") &&
                   lookUp(api, gles, api.bindFramebuffer, "glBindFramebuffer") &&
                   lookUp(api, gles, api.genRenderbuffers, "glGenRenderbuffers") &&
                   lookUp(api, gles, api.deleteRenderbuffers, "glDeleteRenderbuffers") &&
                   lookUp(api, gles, api.bindRenderbuffer, "glBindRenderbuffer") &&
                   lookUp(api, gles, api.renderbufferStorage, "glRenderbufferStorage") &&
                   lookUp(api, gles, api.framebufferRenderbuffer, "glFramebufferRenderbuffer") &&
                   lookUp(api, gles, api.checkFramebufferStatus, "glCheckFramebufferStatus") &&
                   lookUp(api, gles, api.viewport, "glViewport") && lookUp(api, gles, api.clearColor, "glClearColor") &&
                   lookUp(api, gles, api.clear, "glClear") && lookUp(api, gles, api.readPixels, "glReadPixels") &&
                   lookUp(api, gles, api.getString, "glGetString") && lookUp(api, gles, api.finish, "glFinish") &&
                   lookUp(api, gles, api.getIntegerv, "glGetIntegerv") &&
                   lookUp(api, gles, api.createShader, "glCreateShader") &&
                   lookUp(api, gles, api.shaderSource, "glShaderSource") &&
                   lookUp(api, gles, api.compileShader, "glCompileShader") &&
                   lookUp(api, gles, api.getShaderiv, "glGetShaderiv") &&
                   lookUp(api, gles, api.deleteShader, "glDeleteShader") &&
                   lookUp(api, gles, api.createProgram, "glCreateProgram") &&
                   lookUp(api, gles, api.attachShader, "glAttachShader") &&
                   lookUp(api, gles, api.bindAttribLocation, "glBindAttribLocation") &&
                   lookUp(api, gles, api.linkProgram, "glLinkProgram") &&
                   lookUp(api, gles, api.getProgramiv, "glGetProgramiv") &&
                   lookUp(api, gles, api.deleteProgram, "glDeleteProgram") &&
                   lookUp(api, gles, api.useProgram, "glUseProgram") &&
                   lookUp(api, gles, api.getUniformLocation, "glGetUniformLocation") &&
                   lookUp(api, gles, api.uniform1i, "glUniform1i") &&
                   lookUp(api, gles, api.vertexAttribPointer, "glVertexAttribPointer") &&
                   lookUp(api, gles, api.enableVertexAttribArray, "glEnableVertexAttribArray") &&
                   lookUp(api, gles, api.genTextures, "glGenTextures") &&
                   lookUp(api, gles, api.deleteTextures, "glDeleteTextures") &&
                   lookUp(api, gles, api.bindTexture, "glBindTexture") &&
                   lookUp(api, gles, api.activeTexture, "glActiveTexture") &&
                   lookUp(api, gles, api.texParameteri, "glTexParameteri") &&
                   lookUp(api, gles, api.texImage2D, "glTexImage2D") &&
                   lookUp(api, gles, api.pixelStorei, "glPixelStorei") && lookUp(api, gles, api.disable, "glDisable") &&
                   lookUp(api, gles, api.drawArrays, "glDrawArrays") && lookUp(api, gles, api.getGLError, "glGetError");
        if (!all) {
            api.error = "libEGL.so.1 lacks an EGL or OpenGL ES 2 function";
            return;
        }
        // Looked up outside the chain above, since this extension function is optional and its
        // absence must not fail the load.
        api.getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(api.getProcAddress("eglGetPlatformDisplayEXT"));
        ok = true;
        // The libraries stay loaded for the process: drivers keep threads
        // and state that do not survive an unload.
    });
    if (!ok) error = api.error;
    return ok ? &api : nullptr;
}

// EGL hands out one display per platform and process, and terminating it
// ends every context on it: the contexts share it, and the last one to go
// terminates it.
std::mutex displayLock;
// Contexts that hold the initialised display; read and changed only with displayLock held.
int displayUsers = 0;

// Gives back one use of the display. With two contexts alive the count goes 2 to 1 and the display
// stays, then 1 to 0 and it is terminated. The lock is held through terminate, so a create on
// another thread cannot initialise the display between the count and its end.
void releaseDisplay(const GLDisplayContext::Api* api, void* display) {
    std::lock_guard<std::mutex> g(displayLock);
    if (--displayUsers == 0) api->terminate(display);
}

} // namespace

// Builds the object step by step and lets its destructor undo a failure: on an early return the
// unique_ptr releases just the parts whose fields were set by then. Each field must therefore be
// stored as soon as its resource exists.
std::unique_ptr<GLDisplayContext> GLDisplayContext::create(int32_t width, int32_t height, std::string& error) {
    // Refused before EGL is loaded. The driver's own limit, which may be lower, is checked in
    // makeFramebuffer once a context can be asked.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) {
        error = "a display context of " + std::to_string(width) + "x" + std::to_string(height) + " pixels cannot be made";
        return nullptr;
    }
    const Api* api = loadApi(error);
    if (!api) return nullptr;
    std::unique_ptr<GLDisplayContext> c(new GLDisplayContext());
    c->api_ = api;
    // No window system: the surfaceless platform where EGL offers it, else
    // the default display.
    EGLDisplay display = EGL_NO_DISPLAY;
    if (api->getPlatformDisplay) display = api->getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = api->getDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    {
        // Initialising and counting are one step under the lock. Otherwise the last other context
        // could terminate the display after it was initialised here and before it was counted.
        // Initialising a display that is already initialised is allowed and keeps its contexts.
        std::lock_guard<std::mutex> g(displayLock);
        if (display == EGL_NO_DISPLAY || !api->initialize(display, &major, &minor)) {
            error = "EGL has no display to draw on";
            return nullptr;
        }
        ++displayUsers;
    }
    // Stored only after the count went up: the destructor gives a use back exactly when display_
    // is set, so the failures above leave the count alone and those below lower it.
    c->display_ = display;
    const char* extensions = api->queryString(display, EGL_EXTENSIONS);
    // makeCurrent passes no surface for drawing or reading, which EGL accepts only with this
    // extension.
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
    // The bound API is state of the calling thread and decides what kind of context createContext
    // makes. chooseConfig can succeed with no match, so the number of configurations is tested as
    // well.
    bool chosen = api->bindAPI(EGL_OPENGL_ES_API) && api->chooseConfig(display, configAttributes, &config, 1, &configs) &&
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
    // No context to share with: textures, programs and buffers belong to this one alone.
    EGLContext context = api->createContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "EGL cannot make an OpenGL ES 2 context";
        return nullptr;
    }
    c->context_ = context;
    if (!c->makeCurrent()) {
        error = "the OpenGL ES 2 context cannot be made current";
        return nullptr;
    }
    // The name can be asked only while the context is current. GL owns the returned text, so it is
    // copied into renderer_.
    const GLubyte* name = api->getString(GL_RENDERER);
    c->renderer_ = name ? reinterpret_cast<const char*>(name) : "unknown";
    if (!c->makeFramebuffer(width, height, error)) return nullptr;
    return c;
}

// Tears down in reverse order of creation. The GL objects go while their context is current, then
// the context, and the display last, because terminating it would invalidate what is still on it.
GLDisplayContext::~GLDisplayContext() {
    if (!api_) return;
    if (context_) {
        makeCurrent();
        if (texture_) api_->deleteTextures(1, &texture_);
        if (program_) api_->deleteProgram(program_);
        dropFramebuffer();
        // EGL puts off destroying a context that is current, so it is released first. The calling
        // thread is left with no current context.
        api_->makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        api_->destroyContext(display_, context_);
    }
    if (display_) releaseDisplay(api_, display_);
}

// Binds the context to the calling thread; EGL refuses while it is current on another one. False
// as well before create has stored a context.
bool GLDisplayContext::makeCurrent() {
    return context_ && api_->makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
}

void GLDisplayContext::dropFramebuffer() {
    if (framebuffer_) api_->deleteFramebuffers(1, &framebuffer_);
    if (colorbuffer_) api_->deleteRenderbuffers(1, &colorbuffer_);
    // Zeroed so that a second call, such as the destructor's after a failed replacement, deletes
    // nothing twice.
    framebuffer_ = colorbuffer_ = 0;
}

// Builds the new pair of objects completely before touching the old one, so a failure leaves the
// previous buffer, its pixels and width_ and height_ as they were. The context must be current.
// The new buffer's pixels are undefined until something is drawn.
bool GLDisplayContext::makeFramebuffer(int32_t width, int32_t height, std::string& error) {
    // Starts at 0, so if the query writes nothing, any size is refused.
    GLint maxSize = 0;
    api_->getIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width > maxSize || height > maxSize) {
        error = "the GL frame buffer is limited to " + std::to_string(maxSize) + " pixels a side";
        return false;
    }
    GLuint fb = 0, rb = 0;
    api_->genFramebuffers(1, &fb);
    api_->genRenderbuffers(1, &rb);
    api_->bindRenderbuffer(GL_RENDERBUFFER, rb);
    api_->renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    api_->bindFramebuffer(GL_FRAMEBUFFER, fb);
    api_->framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    if (api_->checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        api_->deleteFramebuffers(1, &fb);
        api_->deleteRenderbuffers(1, &rb);
        // Deleting the bound frame buffer drops the binding to 0, so the previous one is bound
        // again; on the first call framebuffer_ is itself 0.
        api_->bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        error = "the GL frame buffer of " + std::to_string(width) + "x" + std::to_string(height) + " is not complete";
        return false;
    }
    // The new frame buffer is bound by now, so deleting the old one does not disturb the binding.
    dropFramebuffer();
    framebuffer_ = fb;
    colorbuffer_ = rb;
    width_ = width;
    height_ = height;
    // The viewport does not follow the attachment's size; left alone, drawing would still be
    // scaled to the old one.
    api_->viewport(0, 0, width, height);
    return true;
}

bool GLDisplayContext::resize(int32_t width, int32_t height) {
    // An unchanged size makes no GL call and does not make the context current, so a caller about
    // to draw must do that itself, as drawPicture does.
    if (width == width_ && height == height_) return true;
    std::string error;
    return width > 0 && height > 0 && makeCurrent() && makeFramebuffer(width, height, error);
}

void GLDisplayContext::clear(uint32_t argb) {
    if (!makeCurrent()) return;
    // Turns one byte of the word into 0 to 1. For 0xFF336699 red is 0x33, 51 / 255 = 0.2, green
    // 0.4, blue 0.6 and alpha 1.
    auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; };
    api_->clearColor(channel(16), channel(8), channel(0), channel(24));
    api_->clear(GL_COLOR_BUFFER_BIT);
}

// Reads the frame buffer that is bound, which makeFramebuffer and drawPicture leave as this
// object's own. When the context cannot be made current, out is not touched.
bool GLDisplayContext::readPixels(std::vector<uint32_t>& out) {
    if (!makeCurrent()) return false;
    api_->finish();
    // The product is taken in size_t: 32768 x 16384 pixels of 4 bytes are 2^31, one more than
    // int32_t holds.
    std::vector<uint8_t> rgba(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4);
    api_->readPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    out.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
    // GL's rows run bottom up.
    for (int32_t y = 0; y < height_; ++y) {
        // In a buffer 2 wide and 3 high, output row 0 comes from GL row 2, at byte 2 * 2 * 4 = 16.
        // The bytes 33 66 99 FF there become the word 0xFF336699.
        const uint8_t* row = rgba.data() + static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(width_) * 4;
        for (int32_t x = 0; x < width_; ++x) {
            const uint8_t* p = row + x * 4;
            out[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
                uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return true;
}

namespace {

// The picture's words are B, G, R, A bytes in memory: uploaded as RGBA,
// the shader puts the channels back. Texel row 0, the picture's top row,
// goes to the top of the frame buffer.
const char* const kVertexShader = R"(
attribute vec2 position;
varying vec2 texel;
void main() {
    texel = vec2(position.x * 0.5 + 0.5, 0.5 - position.y * 0.5);
    gl_Position = vec4(position, 0.0, 1.0);
}
)";
// For the word 0xFF336699 memory holds 99 66 33 FF, so the sampler sees red 0.6, green 0.4 and
// blue 0.2; the swizzle gives 0.2, 0.4, 0.6 with alpha unchanged.
const char* const kFragmentShader = R"(
precision mediump float;
uniform sampler2D picture;
varying vec2 texel;
void main() {
    gl_FragColor = texture2D(picture, texel).bgra;
}
)";

} // namespace

// Builds the program at the first picture and keeps it for later ones. After a failure program_
// stays 0, so the next picture tries again. The context must be current.
bool GLDisplayContext::makeProgram() {
    if (program_) return true;
    auto compile = [this](GLenum kind, const char* source) -> GLuint {
        GLuint shader = api_->createShader(kind);
        api_->shaderSource(shader, 1, &source, nullptr);
        api_->compileShader(shader);
        GLint ok = 0;
        api_->getShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            api_->deleteShader(shader);
            return 0;
        }
        return shader;
    };
    GLuint vs = compile(GL_VERTEX_SHADER, kVertexShader), fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    GLuint program = vs && fs ? api_->createProgram() : 0;
    if (program) {
        api_->attachShader(program, vs);
        api_->attachShader(program, fs);
        // Takes effect only at linking, so it comes before linkProgram. drawPicture relies on it
        // by using index 0 directly.
        api_->bindAttribLocation(program, 0, "position");
        api_->linkProgram(program);
        GLint linked = 0;
        api_->getProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked) {
            api_->deleteProgram(program);
            program = 0;
        }
    }
    // The program keeps what it needs of them.
    if (vs) api_->deleteShader(vs);
    // Deleting an attached shader only marks it: it goes with the program. When one of the two
    // failed to compile, this frees the other.
    if (fs) api_->deleteShader(fs);
    program_ = program;
    return program_ != 0;
}

// Replaces the whole frame buffer with the picture. The frame buffer is resized first, so after a
// failure further on it may already have the picture's size.
bool GLDisplayContext::drawPicture(const uint32_t* argb, int32_t width, int32_t height) {
    if (!argb || width <= 0 || height <= 0 || !resize(width, height) || !makeCurrent() || !makeProgram()) return false;
    if (!texture_) {
        api_->genTextures(1, &texture_);
        api_->bindTexture(GL_TEXTURE_2D, texture_);
        // One texel per pixel, sampled at its centre: nearest keeps it exact.
        api_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        // The filters also matter for completeness: there is a single level and no mipmaps, and ES
        // 2 requires clamped edges for sizes that are not powers of two. Without these settings
        // sampling would give black.
        api_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        api_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        api_->texParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    api_->getGLError(); // start from a clean error state
    api_->activeTexture(GL_TEXTURE0);
    api_->bindTexture(GL_TEXTURE_2D, texture_);
    api_->pixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Defines the texture's storage anew with each picture, so its size follows the picture's and
    // no old texels remain.
    api_->texImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, argb);
    api_->bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    api_->viewport(0, 0, width, height);
    // With blending off the picture's alpha is stored as it is and not mixed with the previous
    // frame.
    api_->disable(GL_BLEND);
    api_->useProgram(program_);
    api_->uniform1i(api_->getUniformLocation(program_, "picture"), 0);
    // Corners in strip order: bottom left, bottom right, top left, top right, two triangles that
    // cover the viewport. No vertex buffer is bound in this class, so GL reads this array from
    // memory during drawArrays.
    static const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    api_->vertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    api_->enableVertexAttribArray(0);
    api_->drawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Covers the upload as well as the draw: a picture beyond the driver's texture limit is
    // reported here as false.
    return api_->getGLError() == GL_NO_ERROR;
}

} // namespace qelapp
