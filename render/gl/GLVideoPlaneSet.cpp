/*
 * Frames are only copied into staging memory when they arrive; the GL work waits for
 * prepareTextures, which makes the textures or refreshes them. Staging refuses a frame that does
 * not fit the current layout, so setRGBLayout has to come before the first RGB frame. New staging,
 * after a resize or a layout change, makes the set empty until another frame is accepted.
 */
#include "render/gl/GLVideoPlaneSet.h"

#include <algorithm>

#include "render/gl/GLApi.h"

namespace coreplayer {

GLVideoPlaneSet::GLVideoPlaneSet(const GLApi& gl, int32_t width, int32_t height, bool powerOfTwo)
    : planes_(gl, width, height, false, powerOfTwo, GL_LINEAR)
{
}

GLVideoPlaneSet::~GLVideoPlaneSet()
{
    // Deleting textures needs their context to be current at this point.
    releaseTextures(false);
}

bool GLVideoPlaneSet::allocatePlanes()
{
    return planes_.allocate();
}

bool GLVideoPlaneSet::resize(int32_t width, int32_t height)
{
    // The plane count is checked too, so a set without staging still tries to allocate it at an
    // unchanged size.
    if (std::max(0, width) == planes_.width() && std::max(0, height) == planes_.height() && planes_.count())
        return true;
    // The old texture names stay in the planes, and makeTextures deletes each one before replacing
    // it.
    planes_.setSize(width, height);
    empty_ = true;
    // The textures are made again, at the new size, by the next prepare.
    texturesCreated_ = false;
    return planes_.allocate();
}

bool GLVideoPlaneSet::uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count,
                                     int32_t yRowBytes, int32_t cRowBytes, int32_t aRowBytes)
{
    // Its luma carries no alpha: the alpha plane is not read.
    const uint8_t* const frame[4] = {planes[0], planes[1], planes[2], nullptr};
    if (!planes_.stageYUV(frame, first, count, yRowBytes, cRowBytes, aRowBytes))
        return false;
    empty_ = false;
    needsUpload_ = true;
    return true;
}

bool GLVideoPlaneSet::uploadRGBFrame(const uint8_t* pixels, int32_t rowBytes, bool source24)
{
    if (!planes_.stageRGB(pixels, rowBytes, source24))
        return false;
    empty_ = false;
    needsUpload_ = true;
    return true;
}

bool GLVideoPlaneSet::setRGBLayout()
{
    if (layout() == GLVideoPlanes::kLayoutRGB)
        return true;
    // The RGB layout has one plane, and makeTextures visits only the planes in use. Without this
    // release the old chroma texture would linger.
    releaseTextures(false);
    planes_.setLayout(GLVideoPlanes::kLayoutRGB);
    empty_ = true;
    texturesCreated_ = false;
    return planes_.allocate();
}

bool GLVideoPlaneSet::prepareTextures()
{
    if (!planes_.count())
        return false;
    if (!texturesCreated_) {
        if (!planes_.makeTextures(0))
            return false;
        texturesCreated_ = true;
        return true;
    }
    // Every prepare uploads while frames arrive (the flag is set by each).
    if (needsUpload_)
        planes_.uploadTextures(0, true);
    return true;
}

void GLVideoPlaneSet::unbindPlanes()
{
    planes_.unbindTextures(0);
}

void GLVideoPlaneSet::releaseTextures(bool keep)
{
    planes_.deleteTextures(keep);
    texturesCreated_ = false;
    needsUpload_ = true;
}

} // namespace coreplayer
