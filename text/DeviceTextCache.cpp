#include "text/DeviceTextCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/DeviceFonts.h"
#include "text/TextPainter.h"

namespace coreplayer {

double DeviceFontRunDevice::measureRun(const char16_t* chars, int count) { return device_.measureRun(chars, count); }

void DeviceFontRunDevice::metrics(int32_t& ascent, int32_t& descent)
{
    int32_t nominal = 0;
    device_.getFontMetrics(ascent, descent, nominal);
}

void DeviceFontRunDevice::drawRun(const SurfacePixels& t, double x, double y, const char16_t* chars, int count,
                                  uint32_t argb)
{
    std::vector<double> advances(size_t(std::max(count, 0)));
    device_.measureAdvances(chars, count, advances.data(), 0);
    const SRECT all{0, t.width, 0, t.height};
    for (int i = 0; i < count; ++i) {
        paintGlyph(device_.faceFor(chars[i]), device_.pixelSize(), chars[i], x, y, argb, true, t, all);
        x += advances[size_t(i)];
    }
}

DeviceTextCache::~DeviceTextCache()
{
    for (Entry& e : entries_)
        if (e.texture)
            gpu_.releaseTexture(e.texture);
}

void DeviceTextCache::selectFont(const DeviceTextFontKey& key)
{
    for (const auto& f : fonts_)
        if (*f == key) {
            currentFont_ = f.get();
            return;
        }
    fonts_.push_front(std::make_unique<DeviceTextFontKey>(key));
    currentFont_ = fonts_.front().get();
}

void DeviceTextCache::release(std::list<Entry>::iterator it)
{
    if (it->texture)
        gpu_.releaseTexture(it->texture);
    cachedArea_ -= it->area;
    entries_.erase(it);
}

bool DeviceTextCache::drawText(TextRunDevice& device, const SurfacePixels& scratch, int32_t x, int32_t y,
                               const char16_t* chars, int count, uint32_t argb, int swfVersion, const SRECT& clip,
                               const SRECT& bounds, std::span<const int32_t> layout)
{
    if (scratch.empty() || !chars || count <= 0)
        return false;
    const double measured = device.measureRun(chars, count);
    int32_t ascent = 0, descent = 0;
    device.metrics(ascent, descent);
    const int64_t width = int64_t(std::clamp(measured, 0.0, 1e7));
    const int64_t slack = (int64_t(ascent) + descent) / 4;
    // The text box, within the bounds.
    int64_t x0 = std::max<int64_t>(x, bounds.xmin), x1 = std::min<int64_t>(x + width + slack, bounds.xmax);
    int64_t y0 = std::max<int64_t>(int64_t(y) - ascent, bounds.ymin), y1 = std::min<int64_t>(int64_t(y) + descent + 8, bounds.ymax);
    const bool clipped = width + slack > scratch.width || int64_t(ascent) + descent + 8 > scratch.height;
    if (clipped) {
        x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
        x1 = std::min<int64_t>(x1, x0 + scratch.width), y1 = std::min<int64_t>(y1, y0 + scratch.height);
    }
    const int64_t W = x1 - x0, H = y1 - y0;
    if (W <= 0 || H <= 0 || W > scratch.width || H > scratch.height)
        return false;
    // The key: 8-bit text for old content or plain ASCII, else UTF-16.
    // Old content's text is 8-bit unless it holds a character no byte
    // stands for: cutting that to its low byte would let another run's
    // texture stand for it.
    bool ascii = true, bytes = true;
    for (int i = 0; i < count; ++i) {
        ascii = ascii && chars[i] < 128;
        bytes = bytes && chars[i] < 256;
    }
    const bool wide = !(ascii || (swfVersion < 6 && bytes));
    const std::u16string text(chars, size_t(count));
    const int32_t clipX = clipped ? int32_t(x - x0) : 0, clipY = clipped ? int32_t(y - y0) : 0;
    if (currentFont_)
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->font != currentFont_ || it->wide != wide || it->text != text ||
                !std::equal(it->layout.begin(), it->layout.end(), layout.begin(), layout.end()))
                continue;
            const bool matches = !it->clipped || (clipped && it->clipX == clipX && it->clipY == clipY &&
                                                  it->boxWidth == W && it->boxHeight == H);
            // (A run without ink has no texture: nothing to draw.)
            if (matches && (!it->texture || gpu_.textureValid(it->texture))) {
                const SRECT quad{x - it->originX, x - it->originX + it->width, y - it->originY,
                                 y - it->originY + it->height};
                SRECT shown{std::max(quad.xmin, clip.xmin), std::min(quad.xmax, clip.xmax),
                            std::max(quad.ymin, clip.ymin), std::min(quad.ymax, clip.ymax)};
                if (it->texture && shown.xmin < shown.xmax && shown.ymin < shown.ymax)
                    gpu_.drawQuad(it->texture, shown, shown.xmin - quad.xmin, shown.ymin - quad.ymin, argb);
                entries_.splice(entries_.begin(), entries_, it);
                ++hits_;
                return true;
            }
            // Clipped differently, or discarded by the GPU: made anew.
            release(it);
            break;
        }
    // Room for the new texture: the cached area stays within the scratch's
    // (a run without a font key is not kept, so it needs none).
    const int64_t room = int64_t(scratch.width) * scratch.height;
    while (currentFont_ && !entries_.empty() && room < W * H + cachedArea_)
        release(std::prev(entries_.end()));
    // Rendered in white on cleared rows, the coverage is the green byte.
    for (int64_t r = 0; r < H; ++r)
        std::memset(scratch.row(int32_t(r)), 0, size_t(scratch.width) * 4);
    device.drawRun(scratch, double(x - x0), double(y - y0), chars, count, 0xffffffffu);
    // The texture keeps the inked part of the box (the box's margins for
    // overhangs and the rows below the descent are mostly clear).
    int64_t ix0 = W, iy0 = H, ix1 = -1, iy1 = -1;
    for (int64_t r = 0; r < H; ++r) {
        const uint32_t* row = scratch.row(int32_t(r));
        for (int64_t c = 0; c < W; ++c)
            if (row[c] >> 8 & 0xff) {
                ix0 = std::min(ix0, c), ix1 = std::max(ix1, c);
                iy0 = std::min(iy0, r), iy1 = std::max(iy1, r);
            }
    }
    ++renders_;
    uint32_t texture = 0;
    SRECT quad{int32_t(x0), int32_t(x0), int32_t(y0), int32_t(y0)};
    if (ix1 >= 0) {
        const int64_t tw = ix1 - ix0 + 1, th = iy1 - iy0 + 1;
        std::vector<uint8_t> coverage(size_t(tw * th));
        for (int64_t r = 0; r < th; ++r) {
            const uint32_t* row = scratch.row(int32_t(iy0 + r));
            for (int64_t c = 0; c < tw; ++c)
                coverage[size_t(r * tw + c)] = uint8_t(row[ix0 + c] >> 8 & 0xff);
        }
        texture = gpu_.createAlphaTexture(int32_t(tw), int32_t(th), coverage.data());
        if (!texture)
            return false;
        quad = SRECT{int32_t(x0 + ix0), int32_t(x0 + ix1 + 1), int32_t(y0 + iy0), int32_t(y0 + iy1 + 1)};
        SRECT shown{std::max(quad.xmin, clip.xmin), std::min(quad.xmax, clip.xmax), std::max(quad.ymin, clip.ymin),
                    std::min(quad.ymax, clip.ymax)};
        if (shown.xmin < shown.xmax && shown.ymin < shown.ymax)
            gpu_.drawQuad(texture, shown, shown.xmin - quad.xmin, shown.ymin - quad.ymin, argb);
    }
    if (!currentFont_) {
        if (texture)
            gpu_.releaseTexture(texture);
        return true;
    }
    // A run without ink still takes room (its box's width), so that the
    // entries stay bounded.
    const int64_t area = texture ? int64_t(quad.xmax - quad.xmin) * (quad.ymax - quad.ymin) : W;
    entries_.push_front(Entry{currentFont_, wide, std::move(text), {layout.begin(), layout.end()}, clipped, clipX,
                              clipY, int32_t(x - quad.xmin), int32_t(y - quad.ymin), quad.xmax - quad.xmin,
                              quad.ymax - quad.ymin, int32_t(W), int32_t(H), area, texture});
    cachedArea_ += area;
    return true;
}

}  // namespace coreplayer
