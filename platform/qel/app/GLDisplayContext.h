// The GPU display context of the stage view: an OpenGL ES 2 context over
// EGL with a frame buffer of the stage's size to draw into. There is no
// window surface: the context is made current without one (headless runs
// use Mesa's surfaceless platform, which renders on the CPU when there is no
// GPU), and the finished frame is read back from the frame buffer. The EGL
// library is opened at the first context, so runs of software content never
// map it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelapp {

class GLDisplayContext {
public:
    // A context with a frame buffer of width x height pixels, current on the
    // calling thread; null with a message when EGL, the context or the frame
    // buffer cannot be made.
    static std::unique_ptr<GLDisplayContext> create(int32_t width, int32_t height, std::string& error);
    // The frame buffer, the context and the display go, in that order.
    ~GLDisplayContext();
    GLDisplayContext(const GLDisplayContext&) = delete;
    GLDisplayContext& operator=(const GLDisplayContext&) = delete;

    // A new frame buffer size (the stage view was resized); false when the
    // buffer cannot be made at that size, which leaves the old one.
    bool resize(int32_t width, int32_t height);
    bool makeCurrent();
    // Fills the frame buffer with one colour (0xAARRGGBB).
    void clear(uint32_t argb);
    // Draws a picture (0xAARRGGBB, top row first) into the frame buffer,
    // which takes its size: the software stage shown through the context.
    // False when the picture cannot be drawn.
    bool drawPicture(const uint32_t* argb, int32_t width, int32_t height);
    // The frame buffer's pixels, top row first, as 0xAARRGGBB.
    bool readPixels(std::vector<uint32_t>& out);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // The GL renderer's name (for the host's event log).
    const std::string& rendererName() const { return renderer_; }

    // The EGL and GL entry points (GLDisplayContext.cpp).
    struct Api;

private:
    GLDisplayContext() = default;
    bool makeFramebuffer(int32_t width, int32_t height, std::string& error);
    void dropFramebuffer();
    bool makeProgram();

    const Api* api_ = nullptr;
    void* display_ = nullptr;
    void* context_ = nullptr;
    uint32_t framebuffer_ = 0, colorbuffer_ = 0;
    uint32_t program_ = 0, texture_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::string renderer_;
};

} // namespace qelapp
