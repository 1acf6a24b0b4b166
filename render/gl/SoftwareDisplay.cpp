/*
 * Shows a stage drawn by the CPU through OpenGL ES 1.1, calling GL by a table that
 * GLES1Api::load() fills by name. The display's constructor makes the framebuffer, renderbuffer
 * and texture; initialise() then checks for them and allocates the stage's pixels. For a frame,
 * surfaceDrawn() has the stage upload the touched rows, and presentFrame() draws the texture and
 * hands the renderbuffer to the host. The display makes the host's context current before its GL
 * calls, and object names of zero mean there is nothing to draw with.
 */
#include "render/gl/SoftwareDisplay.h"

#include "render/gl/GLES1Api.h"

#include <algorithm>
#include <new>

namespace coreplayer {

// Stops at the first required function the lookup can't supply and leaves its full name in
// missing. The discard function is optional: it may stay null, and presentFrame() tests it.
bool GLES1Api::load(void* (*lookup)(const char*, void*), void* context, std::string& missing)
{
#define QEL_GLES1_LOAD(name, type)                                                                                     \
    name = reinterpret_cast<std::add_pointer_t<type>>(lookup("gl" #name, context));                                                        \
    if (!name) {                                                                                                       \
        missing = "gl" #name;                                                                                          \
        return false;                                                                                                  \
    }
    QEL_GLES1_FUNCTIONS(QEL_GLES1_LOAD)
#undef QEL_GLES1_LOAD
    DiscardFramebufferEXT =
        reinterpret_cast<void (*)(GLenum, GLsizei, const GLenum*)>(lookup("glDiscardFramebufferEXT", context));
    return true;
}

// ---- The stage surface ------------------------------------------------------

CGUploadSurface::CGUploadSurface(const GLES1Api& gl, int32_t width, int32_t height, int32_t format, uint32_t flags)
    : gl_(gl), width_(width), height_(height), format_(format), flags_(flags)
{
}

bool CGUploadSurface::createContext()
{
    // Format 0 is 16 bits a pixel (5 bits a component, the format index
    // stays 0); 1 and 2 are 32. The stage is drawn in 32-bit words either
    // way: only the 32-bit layout is allocated here.
    bitsPerComponent_ = format_ == 0 ? 5 : 8;
    if (width_ <= 0 || height_ <= 0)
        return false;
    const int64_t rowBytes = int64_t(width_) * 4;
    // 16-byte aligned for the renderer's blitters.
    if (!raw_.allocate(size_t(rowBytes * height_)))
        return false;
    surface_ = SurfacePixels{raw_.words(), width_, height_, int32_t(rowBytes)};
    return true;
}

// Needs the context current and the target texture bound; surfaceDrawn() sees to both.
void CGUploadSurface::onUnlock(int32_t ymin, int32_t ymax, bool discard)
{
    if (discard || !(flags_ & 0x800) || surface_.empty())
        return;
    // On a 480-row stage a band of -3..500 becomes 0..480, and one wholly outside ends with ymin
    // >= ymax and is dropped.
    ymin = std::max(ymin, 0);
    ymax = std::min(ymax, height_);
    if (ymin >= ymax)
        return;
    // The display's texture stays bound: whole rows, in the words' B G R A
    // byte order.
    gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, ymin, width_, ymax - ymin, GL_BGRA_EXT, GL_UNSIGNED_BYTE, surface_.row(ymin));
}

// ---- The display ------------------------------------------------------------

int32_t SoftwareDisplay::textureSide(int32_t side)
{
    // Doubles from 1: 320 gives 512, and 512 stays 512. The bound at 2^30 stops p before another
    // doubling would overflow.
    int32_t p = 1;
    while (p < side && p < (1 << 30))
        p *= 2;
    return p;
}

SoftwareDisplay::SoftwareDisplay(View& view, SoftwareDisplayHost& host, int32_t width, int32_t height, int32_t format)
    : DisplayContext(view), host_(host), frameWidth_(width), frameHeight_(height),
      stage_(std::make_unique<CGUploadSurface>(host.gl(), width, height, format, CGUploadSurface::kDisplayFlags))
{
    // A failure isn't reported here: it leaves the object names at zero, which initialise() turns
    // into false.
    createGLObjects(width, height);
}

SoftwareDisplay::~SoftwareDisplay()
{
    stage_.reset();
    deleteGLObjects();
    if (host_.isCurrent())
        host_.releaseCurrent();
}

bool SoftwareDisplay::initialise() { return framebuffer_ && texture_ && stage_->createContext(); }

bool SoftwareDisplay::createGLObjects(int32_t width, int32_t height)
{
    if (!host_.makeCurrent())
        return false;
    const GLES1Api& gl = host_.gl();
    gl.GenFramebuffersOES(1, &framebuffer_);
    gl.GenRenderbuffersOES(1, &colorbuffer_);
    // Both have to be bound first: the host gives storage to the bound renderbuffer, and the size
    // queries read that same binding.
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colorbuffer_);
    if (!host_.renderbufferStorage(width, height)) {
        deleteGLObjects();
        return false;
    }
    gl.FramebufferRenderbufferOES(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, colorbuffer_);
    frameWidth_ = width;
    frameHeight_ = height;
    // The size the window really gave. The viewport and readWindow() go by it, while the texture
    // follows the size asked for.
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &backingWidth_);
    gl.GetRenderbufferParameterivOES(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &backingHeight_);
    gl.Disable(GL_BLEND);
    gl.GenTextures(1, &texture_);
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    // Only level 0 is defined, and GL's default minifying filter wants mipmaps: without this the
    // texture would be incomplete.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The BGRA extension wants the same internal format as the data's.
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, textureSide(width), textureSide(height), 0, GL_BGRA_EXT,
                  GL_UNSIGNED_BYTE, nullptr);
    gl.Viewport(0, 0, backingWidth_, backingHeight_);
    // GetError() also tells of errors recorded by the calls above, so this one test covers the
    // whole setup.
    if (gl.CheckFramebufferStatusOES(GL_FRAMEBUFFER_OES) != GL_FRAMEBUFFER_COMPLETE_OES || gl.GetError() != GL_NO_ERROR) {
        deleteGLObjects();
        return false;
    }
    return true;
}

void SoftwareDisplay::deleteGLObjects()
{
    // Without the context no GL call can be made, so the names are only forgotten.
    if (!host_.makeCurrent()) {
        texture_ = framebuffer_ = colorbuffer_ = 0;
        return;
    }
    const GLES1Api& gl = host_.gl();
    if (texture_) {
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.DeleteTextures(1, &texture_);
    }
    if (framebuffer_) {
        gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
        gl.DeleteFramebuffersOES(1, &framebuffer_);
    }
    if (colorbuffer_) {
        gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
        gl.DeleteRenderbuffersOES(1, &colorbuffer_);
    }
    // With the names at zero a repeated call deletes nothing, and the drawing methods return
    // early.
    texture_ = framebuffer_ = colorbuffer_ = 0;
}

bool SoftwareDisplay::resize(int32_t width, int32_t height)
{
    // Read before the old stage is destroyed below. A pointer got earlier from stageSurface() dies
    // with that stage and has to be fetched again.
    const int32_t format = stage_->format();
    stage_ = std::make_unique<CGUploadSurface>(host_.gl(), width, height, format, CGUploadSurface::kDisplayFlags);
    deleteGLObjects();
    if (!createGLObjects(width, height))
        return false;
    return stage_->createContext();
}

void SoftwareDisplay::surfaceDrawn(const SRECT* rects, int count)
{
    if (!texture_ || !host_.makeCurrent())
        return;
    // onUnlock() uploads into whatever texture is bound. A rectangle's x range doesn't count: y
    // 10..20 sends rows 10 to 19 at full width.
    host_.gl().BindTexture(GL_TEXTURE_2D, texture_);
    for (int i = 0; i < count; i++)
        if (!SRECT::isEmpty(rects[i]))
            stage_->onUnlock(rects[i].ymin, rects[i].ymax, false);
}

void SoftwareDisplay::presentFrame(int32_t)
{
    if (!framebuffer_ || !host_.makeCurrent())
        return;
    const GLES1Api& gl = host_.gl();
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The frame fills one corner of the texture: 320 by 480 in 512 by 512 gives u 0.625 and v
    // 0.9375, which keeps the unused rest off the screen.
    const float u = float(frameWidth_) / float(textureSide(frameWidth_));
    const float v = float(frameHeight_) / float(textureSide(frameHeight_));
    // Corners of -1 to 1 cover the viewport only under identity matrices. The projection isn't set
    // here, so it has to be identity already.
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Enable(GL_TEXTURE_2D);
    // Texture row 0 at the top of the screen.
    static const float kVertices[12] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, 1, -1, 0};
    const float coords[8] = {0, 0, u, 0, 0, v, u, v};
    gl.BindTexture(GL_TEXTURE_2D, texture_);
    gl.VertexPointer(3, GL_FLOAT, 0, kVertices);
    gl.TexCoordPointer(2, GL_FLOAT, 0, coords);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    gl.DisableClientState(GL_VERTEX_ARRAY);
    gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    if (gl.DiscardFramebufferEXT) {
        const GLenum depth = GL_DEPTH_ATTACHMENT_OES;
        gl.DiscardFramebufferEXT(GL_FRAMEBUFFER_OES, 1, &depth);
    }
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, colorbuffer_);
    host_.presentRenderbuffer();
    gl.BindRenderbufferOES(GL_RENDERBUFFER_OES, 0);
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
}

bool SoftwareDisplay::readWindow(std::vector<uint32_t>& out)
{
    if (!framebuffer_ || !host_.makeCurrent())
        return false;
    const GLES1Api& gl = host_.gl();
    const int32_t w = backingWidth_, h = backingHeight_;
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, framebuffer_);
    // Rows of four-byte pixels always meet GL's default pack alignment of 4, so they come without
    // padding.
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    gl.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    gl.BindFramebufferOES(GL_FRAMEBUFFER_OES, 0);
    if (gl.GetError() != GL_NO_ERROR)
        return false;
    out.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; y++) {
        // GL returns the bottom row first: with h 480, output row 0 comes from row 479.
        const uint8_t* s = rgba.data() + size_t(h - 1 - y) * size_t(w) * 4;
        // The bytes 10 20 30 FF (hex, in R G B A order) become the word 0xFF102030.
        for (int32_t x = 0; x < w; x++, s += 4)
            out[size_t(y) * w + x] = uint32_t(s[3]) << 24 | uint32_t(s[0]) << 16 | uint32_t(s[1]) << 8 | s[2];
    }
    return true;
}

} // namespace coreplayer
