// The placement of a picture the display list does not draw (a video plane,
// a 3D back buffer) on the stage: from the rectangle content asked for, the
// picture's size, the content's zoom and pan, the display's bounds and the
// player's full-screen source rectangle it works out where the picture goes
// on screen and which part of it shows, and tells its owner when either
// changed. The video and 3D targets derive from it.
#pragma once

#include <cstdint>
#include <memory>

// Pixels, {xmin, xmax, ymin, ymax}; an empty rectangle has kEmpty in xmin.
struct RegionRect {
    static constexpr int32_t kEmpty = 0x7ffffff;
    int32_t xmin = kEmpty, xmax = kEmpty, ymin = kEmpty, ymax = kEmpty;
    bool empty() const { return xmin == kEmpty; }
    int32_t width() const { return xmax - xmin; }
    int32_t height() const { return ymax - ymin; }
    bool operator==(const RegionRect&) const = default;
};

// What a region asks of the view that shows its picture.
class RenderRegionOwner {
public:
    virtual ~RenderRegionOwner() = default;
    // The display's origin on screen.
    virtual void displayOrigin(int32_t& x, int32_t& y) = 0;
    // The display's visible area.
    virtual RegionRect displayBounds() = 0;
    virtual bool isFullScreen() = 0;
    // The player's full-screen source rectangle; empty when none is set.
    virtual RegionRect fullScreenSource() = 0;
    // Whether the display list draws with GPU compositing.
    virtual bool gpuCompositing() = 0;
};

class RenderRegion {
public:
    // Keep the clip rectangle (do not ask the display), clip the destination
    // and trim the source in proportion, flip the destination vertically.
    static constexpr uint32_t kKeepClip = 1, kClipToDisplay = 2, kFlipVertically = 4;

    explicit RenderRegion(std::shared_ptr<RenderRegionOwner> owner);
    virtual ~RenderRegion() = default;

    RenderRegionOwner* owner() const { return owner_.get(); }
    // The owner is gone: nothing is shown any more.
    void detachOwner() { owner_.reset(); }

    void setViewport(const RegionRect& r) { viewport_ = r; }
    void setSourceRect(const RegionRect& r) { source_ = r; }
    void setPictureSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    void setZoomAndPan(double zoomX, double zoomY, double panX, double panY);
    // Nine coefficients (null: zeros), their parameter and the format code.
    void setColorConversion(const uint32_t* coefficients, float parameter, int32_t format);
    // -1 detaches the region (nothing is shown).
    void setStamp(int32_t stamp) { stamp_ = stamp; }
    void setClipRect(const RegionRect& r) { clip_ = r; }

    // Computes the placement and applies it when it changed (always with
    // force, and the first time); scaleSize scales the destination's size
    // into a letterboxed full screen too, not only its origin.
    void refresh(bool force, bool scaleSize);
    // Where the picture goes and what part of it shows; false when nothing of
    // it is visible.
    bool computeRegion(RegionRect& destination, RegionRect& source, bool scaleSize);
    // The full-screen source fitted into the area, centred, keeping its
    // aspect (relative to the area's top-left). False outside full screen or
    // without a source rectangle.
    bool fitFullScreenSource(const RegionRect& area, RegionRect& out);
    // A video kind 0-7 as its format code; false for any other kind.
    static bool formatCode(int32_t kind, int32_t& code);

    bool visible() const { return visible_; }
    const RegionRect& sourceRect() const { return source_; }
    const RegionRect& destinationRect() const { return destination_; }
    const RegionRect& clipRect() const { return clip_; }
    int32_t format() const { return format_; }
    float conversionParameter() const { return parameter_; }
    const uint32_t* colorConversion() const { return conversion_; }

protected:
    virtual uint32_t flags() = 0;
    virtual void onRegionChanged() = 0;
    // The picture's edge insets {left, right, top, bottom}; false: none.
    virtual bool edgeInsets(int32_t insets[4]) {
        (void)insets;
        return false;
    }

private:
    std::shared_ptr<RenderRegionOwner> owner_;
    int32_t width_ = 0, height_ = 0;
    bool visible_ = false;
    RegionRect source_, destination_;
    uint32_t conversion_[9] = {};
    int32_t format_ = 5;
    float parameter_ = 0;
    RegionRect viewport_, clip_;
    float zoomX_ = 1, zoomY_ = 1, panX_ = 0, panY_ = 0;
    int32_t stamp_ = 0, appliedStamp_ = -1;
};
