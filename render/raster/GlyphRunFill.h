#pragma once
// Glyph runs: the pre-rendered glyph images of a run of text as one fill
// colour (kind 3 for sub-pixel text, kind 4 for grey text) over one
// rectangle of edges. While the rasteriser paints, each span of the colour
// composites the glyph images that overlap it with the text colour straight
// into the span's wide pixels; the glyphs touching a row are found through a
// per-row active list built from the glyphs sorted by their top row.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "render/raster/ColorTransform.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class RRasterizer;
struct RColor;

// A glyph's coverage. Rows count from the glyph's bottom row (row 0) up:
// row r starts at bottomRow + r * rowStep bytes (rowStep is negative for an
// image stored top row first). Grey images hold one coverage byte per pixel;
// sub-pixel images one word per pixel with the blue coverage in bits 0-7,
// green 8-15 and red 16-23, a non-zero top byte k on an empty pixel marking
// k more empty pixels after it.
struct GlyphRunImage {
    uint16_t width = 0, height = 0;
    bool lcd = false;
    const uint8_t* bottomRow = nullptr;
    int32_t rowStep = 0;
    const uint8_t* row(int32_t r) const { return bottomRow + intptr_t(r) * rowStep; }
};

struct GlyphRunItem {
    int32_t x = 0;        // left pixel column
    int32_t xEnd = 0;     // column after the image (one more with a sub-pixel shift)
    int32_t top = 0;      // first pixel row
    int32_t bottom = 0;   // last pixel row
    uint32_t colour = 0;  // premultiplied ARGB of the text
    const GlyphRunImage* image = nullptr;
    uint32_t key[8] = {}; // what the glyph cache needs to make the image, copied unchanged
    uint16_t key16 = 0;
    int16_t settingsIndex = 0;
    uint8_t state = 0;    // 1: the image is not to be fetched
    uint8_t lcdShift = 0; // 0, 1 or 2 sub-pixels
    uint8_t gamma = 0;    // composite in gamma space
    uint8_t contrast = 0; // 1..7 (textContrastClass); 0: none, the coverage as it is
};

// Anti-aliasing settings of the glyphs (seven 32-bit values).
struct GlyphAASettings {
    float values[7] = {16.0f, 0.0f, 0.5f, -0.56f, 1.0f, 0.0f, 0.0f};
    bool operator==(const GlyphAASettings& o) const;
};

// Makes and takes back the images of glyphs that have none yet.
class GlyphRunImageCache {
public:
    virtual ~GlyphRunImageCache() = default;
    virtual const GlyphRunImage* fetch(const GlyphRunItem& item) = 0;
    virtual void release(const GlyphRunImage* image) = 0;
};

// A straight ARGB text colour through the colour transform (null: none),
// premultiplied as the rasteriser's solid colours are: the item colour of
// a glyph of that text.
uint32_t glyphRunColour(uint32_t argb, const ColorTransform* transform);

// 1..7 by the luminance 3 red + 6 green + blue of an ARGB word: 1 darkest.
int textContrastClass(uint32_t argb);

// The tables the gamma-space compositing reads.
struct GlyphRunTables {
    uint8_t gammaToLinear[256];
    uint8_t linearToGamma[256];
    uint8_t contrastCurves[7][256];
    static const GlyphRunTables& get();
};

class GlyphRunFill {
public:
    struct Entry {
        int32_t key;
        GlyphRunItem* item;
    };
    static constexpr int32_t kMaxItems = 1 << 26;

    GlyphRunFill();
    ~GlyphRunFill();
    GlyphRunFill(const GlyphRunFill&) = delete;
    GlyphRunFill& operator=(const GlyphRunFill&) = delete;

    // Room for n items; false (nothing changed) past kMaxItems.
    bool reserve(int32_t n);
    bool reserveMore(int32_t extra) { return reserve(count_ + extra); }
    void addGlyph(const GlyphRunItem& item, const GlyphAASettings& settings);
    void appendItem(const GlyphRunItem& item, int16_t settingsIndex);
    // A grey glyph whose image is made already: width x height coverage
    // bytes, top row first, held by holder while the run is; its top-left
    // pixel at (x, top), in the premultiplied colour, gamma composited. box
    // grows by the glyph's pixels.
    void addCoverageGlyph(std::shared_ptr<const void> holder, const uint8_t* coverage, int32_t width, int32_t height,
                          int32_t x, int32_t top, uint32_t colour, SRECT& box);
    // Gives every fetched image back to the glyph cache and empties the list.
    void releaseGlyphs();
    // Once per paint before the colour is scanned: the index sorted by top
    // row, the row trackers reset.
    void prepare();
    bool prepared() const { return inUse_; }
    void activateRow(int32_t y);

    // Composite the glyphs over [x0, x1) of colour->owner's current row into
    // the wide pixels dest (dest[0] is column x0).
    void compositeGrey(RColor* colour, int32_t x0, int32_t x1, WideColor* dest);
    void compositeLcd(RColor* colour, int32_t x0, int32_t x1, WideColor* dest);

    // Makes this record band rasteriser band's copy of source: items, index
    // and settings shared, an active list of its own.
    void initBandCopy(RRasterizer* band, GlyphRunFill& source);
    bool isBandCopy() const { return owner_ != nullptr; }

    int32_t count() const { return source()->count_; }
    const GlyphRunItem& item(int32_t i) const { return source()->items_[size_t(i)]; }
    int32_t activeCount() const { return activeCount_; }
    const Entry& active(int32_t i) const { return active_[size_t(i)]; }
    int32_t settingsCount() const { return int32_t(settings_.size()); }

    // Guards the glyph cache (shared with other renderers); may be null.
    std::mutex* display = nullptr;
    GlyphRunImageCache* glyphCache = nullptr;
    // What the items' images live in, kept while the run is.
    std::vector<std::shared_ptr<const void>> holds;
    std::deque<GlyphRunImage> ownImages; // the images addCoverageGlyph made

private:
    const GlyphRunFill* source() const { return shared_ ? shared_ : this; }
    GlyphRunFill* source() { return shared_ ? shared_ : this; }
    template <bool Lcd>
    void composite(RColor* colour, int32_t x0, int32_t x1, WideColor* dest);

    RRasterizer* owner_ = nullptr;  // the band of a band copy
    GlyphRunFill* shared_ = nullptr; // a band copy's source
    int32_t firstCandidate_ = 0;
    bool inUse_ = false;
    int32_t count_ = 0;
    std::vector<GlyphRunItem> items_;
    std::vector<Entry> index_;
    int32_t currentY_ = 0x7fff;
    int32_t validFrom_ = -0x7fff, validTo_ = -0x7fff;
    int32_t activeCursor_ = 0, lastX_ = 0;
    int32_t activeCount_ = 0;
    std::vector<Entry> active_;
    std::vector<GlyphAASettings> settings_;
};

// The span and pixel procedures of glyph-run colours.
void glyphGreySpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void glyphLcdSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work);
void glyphSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque);
void glyphGreyPixel(RColor* c, int32_t x);
void glyphLcdPixel(RColor* c, int32_t x);

} // namespace coreplayer
