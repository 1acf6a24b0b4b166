#pragma once
// Static text (DefineText and DefineText2): its records walked into glyph
// runs, each glyph's outline read from the embedded font and filled under
// the transform the text is seen at, drawn through the render pass as a
// picture on the device's pixel grid.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"
#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"
#include "text/Saffron.h"
#include "text/SaffronRenderer.h"

namespace coreplayer {

struct CharacterDef;
struct GlyphOutline;
class FontGlyphFiler;

struct StaticGlyph {
    uint16_t font;
    uint16_t index;
    int32_t x, y;       // pen position, twips in text space (y: baseline)
    int32_t height;     // twips
    uint32_t color;     // ARGB
};

// The glyphs of a DefineText character in order, with the text matrix
// (a, b, c, d, tx, ty: text space to character space). False for damaged
// records (the glyphs read before stay).
bool readStaticText(const CharacterDef& def, std::vector<StaticGlyph>& out, double matrix[6]);

// The characters of a DefineText character from its fonts' code tables,
// with lineEnd between lines (a record that moves the baseline starts one);
// glyphs without a code are left out. False when nothing can be read.
bool staticTextString(CharacterDef& def, const char16_t* lineEnd, std::u16string& out);

// Fills the glyphs into target, whose pixel (0, 0) is the character-space
// point (originX, originY) twips and which has `scale` pixels per twip.
void paintStaticText(const CharacterDef& def, const SurfacePixels& target, double originX, double originY,
                     double scale, bool antialias);
// The same with character-space twips mapped to target pixels by toTarget
// (a, b, c, d, tx, ty): glyphs seen turned are drawn turned.
// With a filer, the glyphs it takes are left to it instead (see
// FontGlyphFiler::takesAll).
// shade: the colour transform the glyphs' colours go through, or null.
void paintStaticText(const CharacterDef& def, const SurfacePixels& target, const double toTarget[6], bool antialias,
                     FontGlyphFiler* filer = nullptr, const ColorTransform* shade = nullptr);

// Fills glyph `index` of a DefineFont/2/3 character, its font units mapped
// to target pixels by m (a, b, c, d, tx, ty), in argb over the target
// within clip (target pixels). Glyphs that cannot be read draw nothing.
void fillFontGlyph(const CharacterDef& font, uint16_t index, const double m[6], uint32_t argb, bool antialias,
                   const SurfacePixels& target, const SRECT& clip);
// The coverage fillFontGlyph blends, in the box (left, top, width, height
// target pixels) of the glyph within clip; false when the glyph cannot be
// read, or its box is empty or wider or taller than maxSide.
struct FontGlyphCoverage {
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
};
bool fontGlyphCoverage(const CharacterDef& font, uint16_t index, const double m[6], bool antialias, const SRECT& clip,
                       int32_t maxSide, FontGlyphCoverage& out);
// Font units per em of a font character: 20480 for DefineFont3, else 1024.
double fontEmUnits(const CharacterDef& font);
// The outline of glyph `index` (character `code`) for the distance-field
// rasteriser, in a 1024-unit em with y down; false when the glyph cannot be
// read or has fewer than two segments.
bool buildShapeGlyphOutline(const CharacterDef& font, uint16_t index, uint16_t code, GlyphOutline& out);

// Glyphs of the movie's fonts through the distance-field rasteriser: each
// font with its CSM table, at the text object's render settings (thickness,
// sharpness, grid fitting). Making one stamps the glyph caches' clock.
class FontGlyphFiler;

class SaffronFontGlyphs {
public:
    SaffronFontGlyphs(const MovieTextRendering* movie, const TextRenderSettings& settings, int swfVersion);
    // Draws glyph `index` (character `code`) of a DefineFont2/3 with its pen
    // at (x, y) target pixels, heightTwips high, xScale and yScale target
    // pixels per text pixel; false when it was not drawn (no table, no
    // outline, too large an image).
    // rotation: the glyph's turn in radians (the text's x axis is at
    // -rotation on the screen).
    bool draw(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips, float xScale,
              float yScale, uint32_t argb, const SurfacePixels& target, const SRECT& clip, float rotation = 0);
    // The same glyph's coverage given to filer as a glyph image, when it
    // lies wholly inside clip; false: the caller draws it.
    bool file(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips, float xScale,
              float yScale, uint32_t argb, FontGlyphFiler& filer, const SRECT& clip, float rotation = 0);

private:
    bool place(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips, float xScale,
               float yScale, uint32_t argb, float rotation, const SaffronImageUse& use);
    const MovieTextRendering* movie_;
    const TextRenderSettings& settings_;
    int version_;
    int32_t gridFit_;
    CharacterDef* font_ = nullptr;
    const CSMTable* table_ = nullptr;
    uint32_t fontKey_ = 0;
};

// The render settings of a static text character (its CSMTextSettings) and
// whether its glyphs go through the distance-field rasteriser.
TextRenderSettings staticTextRenderSettings(const CharacterDef& def);
bool staticTextDrawsAdvanced(const CharacterDef& def, const TextRenderSettings& settings);

// The picture the drawer last drew for a static text node (null: none).
const std::vector<uint32_t>* staticTextPicture(const SObject& node);

// The selected characters of a static text node and the colour they are
// highlighted in; generation changes with every change of either.
struct StaticTextSelection {
    uint32_t color = 0xFFFFFF00u; // ARGB: opaque yellow
    std::vector<uint8_t> flags;   // one per character: 1 selected
    size_t selectedCount = 0;
    uint32_t generation = 0;
};
// The node's selection, made when asked (null for other kinds of node).
StaticTextSelection* staticTextSelection(SObject& node, bool make);
const StaticTextSelection* staticTextSelection(const SObject& node);
void dropStaticTextSelection(SObject& node);

// Object twips to device pixels: a render context's matrix over its
// anti-aliasing factor.
struct DeviceAffine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void map(double x, double y, double& ox, double& oy) const
    {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // Neither turned, skewed nor mirrored.
    bool upright() const { return b == 0 && c == 0 && a > 0 && d > 0; }
};
DeviceAffine deviceAffine(const struct RenderNodeContext& ctx);
// Files a picture whose pixel (0, 0) lies on device pixel (left, top) and
// whose pixels are kx by ky device pixels (1 by 1: pixel for pixel, no
// resampling); with a polygon (device pixels) only its inside is drawn.
void fileDevicePicture(struct RenderNodeContext& ctx, const SurfacePixels& pixels, double left, double top, double kx,
                       double ky, const double* polygonX = nullptr, const double* polygonY = nullptr,
                       int polygonCount = 0);

// Coverage images of glyphs, by key, for a renderer that draws them
// itself (the GPU's glyph atlas). At most kMaxImages images and kMaxBytes
// coverage bytes: past either it starts again (what was filed keeps its
// images until the paint lets go of them).
template <class Key, class Hash>
class GlyphImageCache {
public:
    struct Image {
        RenderGlyphBitmap* glyph = nullptr; // null: nothing to draw, or not usable
        int32_t left = 0, top = 0;          // from the pen's whole pixel
        bool usable = false;
    };
    ~GlyphImageCache() { clear(); }
    // make() gives the Image of a key not held yet; keyBytes: what the key
    // holds besides itself (counted with the coverage).
    template <class Make>
    const Image& find(const Key& key, Make make, size_t keyBytes = 0)
    {
        auto it = images_.find(key);
        if (it != images_.end())
            return it->second;
        if (images_.size() >= kMaxImages || bytes_ > kMaxBytes)
            clear();
        const Image& image = images_.emplace(key, make()).first->second;
        bytes_ += keyBytes + (image.glyph ? image.glyph->coverage.size() : 0);
        return image;
    }

private:
    static constexpr size_t kMaxImages = 8192;
    static constexpr size_t kMaxBytes = size_t(8) << 20;
    void clear()
    {
        for (auto& i : images_)
            if (i.second.glyph)
                i.second.glyph->release();
        images_.clear();
        bytes_ = 0;
    }
    size_t bytes_ = 0;
    std::unordered_map<Key, Image, Hash> images_;
};

// Whether a node drawn in this context may file its glyphs as coverage
// images (a stage sink that draws them, not a mask, a colour transform
// that does not add to alpha), and the colour a glyph of argb is filed in
// then (one that takes from alpha goes with the glyph, see fileGlyphImage).
bool filesGlyphImages(const RenderNodeContext& ctx);
uint32_t glyphImageColour(const RenderNodeContext& ctx, uint32_t argb);
// Files a glyph image of the straight colour argb at target pixel (x, y)
// with the node's colour transform.
void fileGlyphImage(RenderNodeContext& ctx, RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb);

// A colour transform that adds to or takes from alpha goes into the
// colours text is drawn in, not onto its pixels (an offset on the pixels
// would tint the transparent rest of the text's picture, or thicken or thin
// the glyphs' edges): while the scope lives, the context's transform is
// the identity and transform() (null when the scope changed nothing) is
// the one the colours go through.
class TextColourScope {
public:
    explicit TextColourScope(RenderNodeContext& ctx);
    ~TextColourScope();
    TextColourScope(const TextColourScope&) = delete;
    TextColourScope& operator=(const TextColourScope&) = delete;
    const ColorTransform* transform() const { return active_ ? &saved_ : nullptr; }

private:
    RenderNodeContext& ctx_;
    ColorTransform saved_;
    bool active_;
};

// Embedded-font glyphs kept as coverage images, to be filed after the
// picture the rest of the text is drawn into.
class FontGlyphFiler {
public:
    FontGlyphFiler() = default;
    ~FontGlyphFiler();
    FontGlyphFiler(const FontGlyphFiler&) = delete;
    FontGlyphFiler& operator=(const FontGlyphFiler&) = delete;
    struct Glyph {
        RenderGlyphBitmap* glyph;
        int32_t x, y; // target pixels
        uint32_t argb;
    };
    // Takes glyph `index` as fillFontGlyph would fill it when it lies
    // wholly inside clip (target pixels); false: the caller fills it. A
    // quadrilateral (four corners in order, target pixels) must hold the
    // glyph's box too.
    bool add(const CharacterDef& font, uint16_t index, const double m[6], uint32_t argb, bool antialias,
             const SRECT& clip, const double* polygonX = nullptr, const double* polygonY = nullptr);
    // Files the glyphs, target pixel (0, 0) at device pixel (left, top).
    void file(RenderNodeContext& ctx, int32_t left, int32_t top) const;
    std::vector<Glyph> glyphs;
    // takesAll: a painter handing glyphs to this filer stops at the first
    // it cannot take (drawing nothing) and sets refused; its target needs
    // a size but no pixels.
    bool takesAll = false, refused = false;
};

// The drawer of static text nodes (registered with the text field drawer).
void registerStaticTextDrawer();

}  // namespace coreplayer
