#pragma once
// A display's video window: a ring of up to eight plane sets (the frames
// decoded ahead of the one shown), the current one offered to the
// compositor, and the window's place on the stage (the region). Setting the
// window size makes or resizes every buffer of the ring; selecting a buffer
// by its handle takes its image size when that differs. The display's
// release of the GL context deletes the textures of every plane set; they
// are made again at their next prepare.
#include <cstdint>
#include <memory>

#include "platform/base/BufferRing.h"
#include "platform/base/RenderRegion.h"
#include "player/kit/ListenerList.h"
#include "render/gl/GLVideoPlaneSet.h"

namespace coreplayer {

struct GLApi;

class GLVideoWindowTarget final : public RenderRegion, public BufferRing, public LinkedListener {
public:
    static constexpr int32_t kWindowKind = 2;

    // Linked into the display's resource list when one is given.
    GLVideoWindowTarget(const GLApi& gl, std::shared_ptr<RenderRegionOwner> owner, bool powerOfTwo,
                        ListenerList* resources = nullptr);
    ~GLVideoWindowTarget() override;
    GLVideoWindowTarget(const GLVideoWindowTarget&) = delete;
    GLVideoWindowTarget& operator=(const GLVideoWindowTarget&) = delete;

    int32_t windowKind() const { return kWindowKind; }
    // Every ring buffer made or resized to the size, which the window keeps.
    void setWindowSize(int32_t width, int32_t height);
    // The buffer shown from now on; false for an index outside the ring.
    bool selectIndex(int32_t index);
    // The buffer holding the plane set shown from now on; false when no
    // slot holds it.
    bool selectHandle(Handle handle);
    // The plane set of a slot (0 to 7), made at (width, height); null when
    // the index is outside or its planes cannot be had.
    GLVideoPlaneSet* createPlaneSet(int32_t index, int32_t width, int32_t height);
    bool resizePlaneSet(int32_t index, int32_t width, int32_t height);
    void deletePlaneSet(int32_t index);
    // The current buffer's plane set; null when none is selected or its
    // slot is empty.
    GLVideoPlaneSet* currentSampleSource() const;
    GLVideoPlaneSet* planeSet(int32_t index) const;
    // Every plane set's textures go (keep: only forgotten).
    void releaseTextures(bool keep);
    // The display's resource events: release deletes the textures, restore
    // answers true (they are made again at the next prepare); no bytes held.
    void notify() override { releaseTextures(false); }
    bool agree() override { return true; }
    int32_t count() override { return 0; }
    // The ring's slot count.
    int32_t slots() const { return BufferRing::count(); }

    int32_t windowWidth() const { return width_; }
    int32_t windowHeight() const { return height_; }
    bool selectionChanged() const { return selectionChanged_; }
    void clearSelectionChanged() { selectionChanged_ = false; }

protected:
    uint32_t flags() override { return 0; }
    void onRegionChanged() override { ++regionChanges_; }
    Handle createBuffer(int32_t slot, int32_t a, int32_t b) override;
    Handle updateBuffer(int32_t slot, int32_t a, int32_t b) override;
    void destroyBuffer(int32_t slot) override;

public:
    int32_t regionChanges() const { return regionChanges_; }

private:
    void refreshRegion();

    const GLApi& gl_;
    bool powerOfTwo_;
    std::unique_ptr<GLVideoPlaneSet> sets_[kMaxBuffers];
    int32_t width_ = 0, height_ = 0;
    bool selectionChanged_ = false;
    int32_t regionChanges_ = 0;
};

} // namespace coreplayer
