#pragma once
// Device-font text for a display the GPU composites: each run of text is
// drawn once in white into a scratch surface, its coverage kept as an 8-bit
// alpha texture, and drawn as a coloured quad; later frames with the same
// run and font draw the texture again (the texture holds the inked part of
// the run's box). Entries are evicted least recently used, keeping the
// textures' total area within the scratch surface's.
#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class DeviceFontDevice;

// What the GPU renderer gives the cache.
class TextTextureDevice {
public:
    virtual ~TextTextureDevice() = default;
    // A new alpha texture of w x h holding coverage (rows of w bytes); 0
    // when none could be made.
    virtual uint32_t createAlphaTexture(int32_t w, int32_t h, const uint8_t* coverage) = 0;
    // False once the GPU discarded the texture.
    virtual bool textureValid(uint32_t texture) = 0;
    virtual void releaseTexture(uint32_t texture) = 0;
    // The texture's pixels from (u, v) on, drawn over quad in argb.
    virtual void drawQuad(uint32_t texture, const SRECT& quad, int32_t u, int32_t v, uint32_t argb) = 0;
};

// The run drawing the cache asks of the text device.
class TextRunDevice {
public:
    virtual ~TextRunDevice() = default;
    virtual double measureRun(const char16_t* chars, int count) = 0;
    virtual void metrics(int32_t& ascent, int32_t& descent) = 0;
    // Draws the run with its baseline start at (x, y) of the target.
    virtual void drawRun(const SurfacePixels& target, double x, double y, const char16_t* chars, int count,
                         uint32_t argb) = 0;
};

// A device font's runs through FreeType.
class DeviceFontRunDevice : public TextRunDevice {
public:
    explicit DeviceFontRunDevice(DeviceFontDevice& device) : device_(device) {}
    double measureRun(const char16_t* chars, int count) override;
    void metrics(int32_t& ascent, int32_t& descent) override;
    void drawRun(const SurfacePixels& target, double x, double y, const char16_t* chars, int count,
                 uint32_t argb) override;

private:
    DeviceFontDevice& device_;
};

struct DeviceTextFontKey {
    std::string name;
    int32_t style = 0;  // bold and italic bits
    int32_t size = 0;
    int32_t ascent = 0, descent = 0;
    bool operator==(const DeviceTextFontKey&) const = default;
};

class DeviceTextCache {
public:
    explicit DeviceTextCache(TextTextureDevice& gpu) : gpu_(gpu) {}
    ~DeviceTextCache();
    DeviceTextCache(const DeviceTextCache&) = delete;
    DeviceTextCache& operator=(const DeviceTextCache&) = delete;

    // The font of the runs that follow (the device's selected format);
    // without one, runs are drawn but not kept.
    void selectFont(const DeviceTextFontKey& key);
    void clearFont() { currentFont_ = nullptr; }

    // Draws one run with its baseline start at (x, y) device pixels, using
    // scratch (the field's CPU surface) to render it; clip limits the quad,
    // bounds the text box. layout is what else decides the run's pixels
    // beside its text and font (where its glyphs stand, their pen phase):
    // an entry matches only a run of the same layout. False when nothing
    // was drawn.
    bool drawText(TextRunDevice& device, const SurfacePixels& scratch, int32_t x, int32_t y, const char16_t* chars,
                  int count, uint32_t argb, int swfVersion, const SRECT& clip, const SRECT& bounds,
                  std::span<const int32_t> layout = {});

    size_t entryCount() const { return entries_.size(); }
    int64_t cachedArea() const { return cachedArea_; }
    uint32_t hits() const { return hits_; }
    uint32_t renders() const { return renders_; }

private:
    struct Entry {
        const DeviceTextFontKey* font;
        bool wide;  // the key is UTF-16 rather than 8-bit text
        std::u16string text;
        std::vector<int32_t> layout;
        bool clipped;
        int32_t clipX, clipY;
        // The pen's place in the texture, and the texture's size (the inked
        // part of the run's box; 0 x 0 with no texture for a run without ink).
        int32_t originX, originY, width, height;
        int32_t boxWidth, boxHeight; // the run's box, which a clipped run matches
        int64_t area;                // what the entry counts in the cached area
        uint32_t texture;
    };
    void release(std::list<Entry>::iterator it);

    TextTextureDevice& gpu_;
    std::list<std::unique_ptr<DeviceTextFontKey>> fonts_;
    const DeviceTextFontKey* currentFont_ = nullptr;
    std::list<Entry> entries_;  // most recently used first
    int64_t cachedArea_ = 0;
    uint32_t hits_ = 0, renders_ = 0;
};

}  // namespace coreplayer
