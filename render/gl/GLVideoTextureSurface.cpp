/*
 * Video frames are first staged in CPU memory and reach GL only when a caller prepares or binds,
 * so the upload methods issue no GL calls of their own. Two flags drive this: one says textures
 * exist, the other that staging is newer than they are. Releasing textures keeps the staged frame,
 * from which the next prepare rebuilds them.
 */
#include "render/gl/GLVideoTextureSurface.h"

#include "render/gl/GLApi.h"

namespace coreplayer {

GLVideoTextureSurface::GLVideoTextureSurface(const GLApi& gl, int32_t width, int32_t height, uint32_t flags,
                                             bool powerOfTwo, ListenerList* resources)
    : LinkedListener(resources), flags_(flags),
      // The device reads every texel at its centre, where linear filtering
      // gives the texel itself.
      planes_(gl, width, height, (flags & kAlphaChannel) != 0, powerOfTwo, GL_LINEAR)
{
}

GLVideoTextureSurface::~GLVideoTextureSurface()
{
    releaseTextures(false);
}

void GLVideoTextureSurface::notify()
{
    releaseTextures(false);
    empty_ = true;
}

bool GLVideoTextureSurface::createPlanes()
{
    if (!planes_.allocate())
        return false;
    // Staging must exist first, because the textures are filled from it.
    if (!createTextures(0)) {
        releaseTextures(false);
        planes_.freePlanes();
        return false;
    }
    return true;
}

bool GLVideoTextureSurface::createTextures(int32_t unit)
{
    if (texturesCreated_)
        return true;
    if (!planes_.makeTextures(unit))
        return false;
    // New textures already hold the staged pixels, so no separate upload is due.
    texturesCreated_ = true;
    needsUpload_ = false;
    return true;
}

bool GLVideoTextureSurface::uploadYUVFrame(const uint8_t* const planes[4], int32_t first, int32_t count,
                                           int32_t yRowBytes, int32_t cRowBytes, int32_t aRowBytes)
{
    if (!planes_.stageYUV(planes, first, count, yRowBytes, cRowBytes, aRowBytes))
        return false;
    empty_ = false;
    hasFrame_ = true;
    needsUpload_ = true;
    return true;
}

bool GLVideoTextureSurface::uploadRGBFrame(const uint8_t* pixels, int32_t rowBytes, bool source24)
{
    if (!planes_.stageRGB(pixels, rowBytes, source24))
        return false;
    empty_ = false;
    hasFrame_ = true;
    needsUpload_ = true;
    return true;
}

bool GLVideoTextureSurface::setRGBLayout()
{
    if (layout() == kLayoutRGB)
        return true;
    // The textures must go before the layout changes, since that change drops the planes holding
    // their names.
    releaseTextures(false);
    planes_.setLayout(kLayoutRGB);
    hasFrame_ = false;
    empty_ = true;
    return createPlanes();
}

bool GLVideoTextureSurface::prepareTextures(int32_t unit)
{
    if (!hasFrame_ || !planes_.count())
        return false;
    if (!texturesCreated_)
        return createTextures(unit);
    if (needsUpload_)
        planes_.uploadTextures(unit, false);
    needsUpload_ = false;
    return true;
}

bool GLVideoTextureSurface::bindPlanes(int32_t unit, int32_t filter)
{
    if (!prepareTextures(unit))
        return false;
    planes_.bindTextures(unit);
    // Recorded after the bind, so it takes effect one call later: a first call with filter 1 still
    // samples with the constructor's GL_LINEAR, the second with GL_NEAREST.
    planes_.setFilter(filter == 2 ? GL_LINEAR : GL_NEAREST);
    return true;
}

void GLVideoTextureSurface::releaseTextures(bool keep)
{
    // Both tests are needed: when creation fails halfway the flag is still false, yet one plane
    // may already own a name.
    if (!texturesCreated_ && !planes_.hasTextures())
        return;
    planes_.deleteTextures(keep);
    needsUpload_ = true;
    texturesCreated_ = false;
}

} // namespace coreplayer
