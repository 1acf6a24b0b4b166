/*
 * Works out which part of a picture is shown and where on the display it lands. refresh() runs
 * computeRegion(), which starts from the viewport, fits it to the full-screen area where that
 * applies, derives the source rectangle from zoom, pan and insets, then clips, flips and shifts
 * the destination. The result is stored and onRegionChanged() called only when something differs
 * from the last run or the caller forces it.
 */
#include "platform/base/RenderRegion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Zoom shows 1/zoom of the picture, between all of it and an eighth.
float zoomScale(float zoom) {
    if (!(zoom >= 1)) return 1; // below 1, and not a number
    return zoom > 8 ? 1.0f / 8 : 1.0f / zoom;
}

float panOffset(float pan) {
    if (std::isnan(pan)) return -1;
    return pan < -1 ? -1 : (pan > 1 ? 1 : pan);
}

// Toward zero, within the int32 range.
int32_t toInt(float v) {
    if (std::isnan(v)) return 0;
    // The float constant rounds up to 2^31, so this test also catches the first value whose cast
    // would overflow.
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

int32_t clamp32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// a + b * c / d in 64 bits, truncating; a when d is 0.
int32_t scaled(int64_t a, int64_t b, int64_t c, int64_t d) { return clamp32(d == 0 ? a : a + b * c / d); }

} // namespace

RenderRegion::RenderRegion(std::shared_ptr<RenderRegionOwner> owner) : owner_(std::move(owner)) {}

void RenderRegion::setZoomAndPan(double zoomX, double zoomY, double panX, double panY) {
    // Only stored here; the next refresh() works the values into the source rectangle.
    zoomX_ = static_cast<float>(zoomX);
    zoomY_ = static_cast<float>(zoomY);
    panX_ = static_cast<float>(panX);
    panY_ = static_cast<float>(panY);
}

void RenderRegion::setColorConversion(const uint32_t* coefficients, float parameter, int32_t format) {
    if (coefficients) std::memcpy(conversion_, coefficients, sizeof conversion_);
    else std::memset(conversion_, 0, sizeof conversion_);
    parameter_ = parameter;
    format_ = format;
}

bool RenderRegion::formatCode(int32_t kind, int32_t& code) {
    if (kind < 0 || kind > 7) return false;
    // The low bit moves to bit 4 and the other two move down: kind 5 gives 2 | 16 = 18.
    code = (kind >> 1) | ((kind & 1) << 4);
    return true;
}

void RenderRegion::refresh(bool force, bool scaleSize) {
    RegionRect destination, source;
    // Runs even when nothing changed, and may update clip_ as a side effect.
    bool visible = computeRegion(destination, source, scaleSize);
    if (!force && destination == destination_ && source == source_ && visible == visible_ && stamp_ == appliedStamp_)
        return;
    destination_ = destination;
    source_ = source;
    visible_ = visible;
    appliedStamp_ = stamp_;
    onRegionChanged();
}

bool RenderRegion::fitFullScreenSource(const RegionRect& area, RegionRect& out) {
    if (!owner_ || !owner_->isFullScreen()) return false;
    RegionRect f = owner_->fullScreenSource();
    if (f.empty() || f.width() <= 0 || f.height() <= 0) return false;
    const int32_t aw = area.width(), ah = area.height();
    const double rw = double(aw) / f.width(), rh = double(ah) / f.height();
    // The smaller ratio fills its axis and the other axis is centred: a 200x100 source in a
    // 1000x1000 area has ratios 5 and 10, so h is 500, m is 250 and out covers y 250 to 750.
    if (rw < rh) {
        int32_t h = static_cast<int32_t>(std::lround(static_cast<float>(f.height() * rw)));
        int32_t m = (area.ymax - h - area.ymin) / 2;
        out = {0, aw, m, h + m};
    } else {
        int32_t w = static_cast<int32_t>(std::lround(static_cast<float>(f.width() * rh)));
        int32_t l = (aw - w) / 2;
        out = {l, w + l, 0, ah};
    }
    return true;
}

bool RenderRegion::computeRegion(RegionRect& d, RegionRect& s, bool scaleSize) {
    d = viewport_;
    s = RegionRect();
    if (stamp_ == -1 || !owner_) return false;

    int32_t ox = 0, oy = 0;
    owner_->displayOrigin(ox, oy);
    const uint32_t f = flags();
    const bool fullScreen = owner_->isFullScreen();
    if (!(f & kKeepClip)) {
        clip_ = owner_->displayBounds();
        if (!fullScreen) {
            ox = oy = 0;
        } else if (!clip_.empty()) {
            // Clipping then works from 0,0; the old corner is taken out of ox and oy, which are
            // added to the destination at the end.
            ox -= clip_.xmin;
            oy -= clip_.ymin;
            clip_ = {0, clip_.xmax - clip_.xmin, 0, clip_.ymax - clip_.ymin};
        }
    }

    RegionRect fs = owner_->fullScreenSource();
    RegionRect lb;
    if (!fs.empty() && fullScreen && !owner_->gpuCompositing() && fitFullScreenSource(clip_, lb)) {
        const int64_t fw = fs.width(), fh = fs.height();
        const int32_t xmin = scaled(lb.xmin, d.xmin, lb.width(), fw);
        const int32_t ymin = scaled(lb.ymin, d.ymin, lb.height(), fh);
        if (scaleSize) {
            d.xmax = scaled(lb.xmin, d.xmax, lb.width(), fw);
            d.ymax = scaled(lb.ymin, d.ymax, lb.height(), fh);
        } else {
            d.xmax = clamp32(int64_t(xmin) + fw);
            d.ymax = clamp32(int64_t(ymin) + fh);
        }
        d.xmin = xmin;
        d.ymin = ymin;
    }

    int32_t insets[4] = {0, 0, 0, 0};
    if (!edgeInsets(insets)) insets[0] = insets[1] = insets[2] = insets[3] = 0;
    const float L = float(insets[0]), R = float(width_ - insets[1]), T = float(insets[2]), B = float(height_ - insets[3]);
    const float cx = (L + R) / 2, cy = (T + B) / 2, hw = (R - L) / 2, hh = (B - T) / 2;
    const float sx = zoomScale(zoomX_), sy = zoomScale(zoomY_);
    const float px = panOffset(panX_), py = panOffset(panY_);
    // Zoom shrinks the span about the centre and pan shifts it by the share left over. With no
    // insets, width 200, zoom 2 and pan 1, xmin is -50 + 50 + 100 = 100 and xmax is 50 + 50 + 100
    // = 200, the right half.
    s.xmin = toInt((L - cx) * sx + px * (1 - sx) * hw + cx);
    s.xmax = toInt((R - cx) * sx + px * (1 - sx) * hw + cx);
    s.ymin = toInt((T - cy) * sy + py * (1 - sy) * hh + cy);
    s.ymax = toInt((B - cy) * sy + py * (1 - sy) * hh + cy);

    // On this return d and s hold what was computed so far, without trimming, flip or shift.
    if (!(s.xmin < s.xmax && s.ymin < s.ymax && clip_.xmin < d.xmax && d.ymax > 0 && d.xmin <= clip_.xmax &&
          d.ymin <= clip_.ymax))
        return false;

    if (f & kClipToDisplay) {
        // Measured before any edge moves, so both sides are trimmed at the same scale.
        const int64_t dw = int64_t(d.xmax) - d.xmin, dh = int64_t(d.ymax) - d.ymin;
        const int64_t sw = int64_t(s.xmax) - s.xmin, sh = int64_t(s.ymax) - s.ymin;
        // A destination of no width or height has nothing to trim in proportion.
        if (d.xmin < clip_.xmin) {
            if (dw > 0) s.xmin = scaled(s.xmin, int64_t(clip_.xmin) - d.xmin, sw, dw);
            d.xmin = 0;
        }
        if (d.ymin < clip_.ymin) {
            if (dh > 0) s.ymin = scaled(s.ymin, int64_t(clip_.ymin) - d.ymin, sh, dh);
            d.ymin = 0;
        }
        if (clip_.xmax <= d.xmax) {
            // A destination of 100 to 300 cut at 200, with a source of 0 to 100, gives 100 + (200
            // - 300) * 100 / 200 = 50, so half the source remains.
            if (dw > 0) s.xmax = scaled(s.xmax, int64_t(clip_.xmax) - d.xmax, sw, dw);
            d.xmax = clip_.xmax;
        }
        if (clip_.ymax <= d.ymax) {
            if (dh > 0) s.ymax = scaled(s.ymax, int64_t(clip_.ymax) - d.ymax, sh, dh);
            d.ymax = clip_.ymax;
        }
    }
    if (f & kFlipVertically) {
        // Both edges are computed before either is stored, as each needs the other's old value:
        // with clip_.ymax 600, 100 to 250 becomes 350 to 500.
        const int32_t ymin = clamp32(int64_t(clip_.ymax) - d.ymax), ymax = clamp32(int64_t(clip_.ymax) - d.ymin);
        d.ymin = ymin;
        d.ymax = ymax;
    }
    // A kEmpty marker is left unshifted so that it still compares equal to kEmpty.
    if (d.xmin != RegionRect::kEmpty) {
        d.xmin = clamp32(int64_t(d.xmin) + ox);
        d.xmax = clamp32(int64_t(d.xmax) + ox);
        d.ymin = clamp32(int64_t(d.ymin) + oy);
        d.ymax = clamp32(int64_t(d.ymax) + oy);
    }
    return true;
}
