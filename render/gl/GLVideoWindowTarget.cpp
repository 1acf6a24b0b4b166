/*
 * Each ring slot owns at most one plane set, and the handle given to the ring is that set's
 * address. The ring works through the create, update and destroy overrides, which forward to the
 * plane set methods here. Window size and region follow either an explicit resize or the image
 * size of a buffer selected by handle.
 */
#include "render/gl/GLVideoWindowTarget.h"

namespace coreplayer {

GLVideoWindowTarget::GLVideoWindowTarget(const GLApi& gl, std::shared_ptr<RenderRegionOwner> owner, bool powerOfTwo,
                                         ListenerList* resources)
    : RenderRegion(std::move(owner)), LinkedListener(resources), gl_(gl), powerOfTwo_(powerOfTwo)
{
}

GLVideoWindowTarget::~GLVideoWindowTarget()
{
    for (int32_t i = 0; i < kMaxBuffers; ++i)
        deletePlaneSet(i);
}

void GLVideoWindowTarget::refreshRegion()
{
    setPictureSize(width_, height_);
    refresh(true, false);
}

void GLVideoWindowTarget::setWindowSize(int32_t width, int32_t height)
{
    rebuildAll(width, height);
    width_ = width;
    height_ = height;
    refreshRegion();
}

bool GLVideoWindowTarget::selectIndex(int32_t index)
{
    // Bounded by the ring's current slot count, which may be below kMaxBuffers.
    if (index < 0 || index >= slots() || !select(index))
        return false;
    selectionChanged_ = true;
    return true;
}

bool GLVideoWindowTarget::selectHandle(Handle handle)
{
    // The handle must be matched to a slot before the cast below, as a stale address would
    // otherwise be dereferenced.
    if (!handle || !selectBuffer(handle))
        return false;
    selectionChanged_ = true;
    const auto* set = reinterpret_cast<const GLVideoPlaneSet*>(handle);
    // Only the window's size and region follow the picture; the other buffers keep their sizes.
    if (set->imageWidth() != width_ || set->imageHeight() != height_) {
        width_ = set->imageWidth();
        height_ = set->imageHeight();
        refreshRegion();
    }
    return true;
}

GLVideoPlaneSet* GLVideoWindowTarget::createPlaneSet(int32_t index, int32_t width, int32_t height)
{
    if (index < 0 || index >= kMaxBuffers)
        return nullptr;
    auto set = std::make_unique<GLVideoPlaneSet>(gl_, width, height, powerOfTwo_);
    if (!set->allocatePlanes())
        return nullptr;
    // Stored only after allocation succeeds, so a failure leaves the slot's previous set in place.
    // Success destroys that set, and its old handle must no longer be used.
    sets_[index] = std::move(set);
    return sets_[index].get();
}

bool GLVideoWindowTarget::resizePlaneSet(int32_t index, int32_t width, int32_t height)
{
    GLVideoPlaneSet* set = planeSet(index);
    return set && set->resize(width, height);
}

void GLVideoWindowTarget::deletePlaneSet(int32_t index)
{
    if (index >= 0 && index < kMaxBuffers)
        sets_[index].reset();
}

GLVideoPlaneSet* GLVideoWindowTarget::planeSet(int32_t index) const
{
    return index >= 0 && index < kMaxBuffers ? sets_[index].get() : nullptr;
}

GLVideoPlaneSet* GLVideoWindowTarget::currentSampleSource() const
{
    // A negative current index passes this test but planeSet turns it into null.
    return current() < slots() ? planeSet(current()) : nullptr;
}

void GLVideoWindowTarget::releaseTextures(bool keep)
{
    for (auto& set : sets_)
        if (set)
            set->releaseTextures(keep);
}

BufferRing::Handle GLVideoWindowTarget::createBuffer(int32_t slot, int32_t a, int32_t b)
{
    return reinterpret_cast<Handle>(createPlaneSet(slot, a, b));
}

BufferRing::Handle GLVideoWindowTarget::updateBuffer(int32_t slot, int32_t a, int32_t b)
{
    if (!planeSet(slot))
        return createBuffer(slot, a, b);
    // Resizing works on the same object, so the handle stays the same; 0 reports failure.
    return resizePlaneSet(slot, a, b) ? reinterpret_cast<Handle>(planeSet(slot)) : 0;
}

void GLVideoWindowTarget::destroyBuffer(int32_t slot)
{
    deletePlaneSet(slot);
}

} // namespace coreplayer
