#include "player/movie/EditText.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/MovieHost.h"
#include "player/movie/RenderNode.h"
#include "player/movie/RenderPass.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/StaticText.h"
#include "player/movie/GPUTextTextures.h"
#include "text/DeviceTextCache.h"
#include "text/SaffronRenderer.h"
#include "text/TextPainter.h"

namespace coreplayer {

namespace {

// Bounded reads over a character's tag bytes.
struct TagReader {
    const uint8_t* p;
    int32_t n;
    int32_t at = 0;
    bool bad = false;
    uint32_t u8() { return at < n ? p[at++] : (bad = true, 0u); }
    uint32_t u16()
    {
        uint32_t lo = u8();
        return lo | u8() << 8;
    }
    int32_t s16() { return int16_t(u16()); }
    std::string str()
    {
        std::string out;
        while (at < n && p[at])
            out += char(p[at++]);
        if (at >= n)
            bad = true;
        else
            ++at;
        return out;
    }
};

}  // namespace

TextRenderSettings& EditTextField::renderSettings(const CharacterDef* def)
{
    if (!renderRead_) {
        renderRead_ = true;
        if (def && def->kind == kCharEditText)
            render_ = readCSMTextSettings(def->kindData.text.renderSettings, def->kindData.text.renderSettingsLength,
                                          def->id, false);
        else
            render_ = readCSMTextSettings(nullptr, 0, def ? def->id : -1, true);
    }
    return render_;
}

void loadEditTextCharacter(EditTextField& field, const CharacterDef& def)
{
    RichEdit& e = field.edit;
    int version = e.getSwfVersion();
    e.setBounds(def.bounds);
    // img tags follow the rules of the field's own movie, in its initial
    // text and in what legacy script or a bound variable sets later (a
    // field made by script, of no tag, too).
    MovieHost* host = def.player ? def.player->host() : nullptr;
    MovieScriptHost* script = host ? host->scriptHost() : nullptr;
    if (script) {
        e.setImagesAllowed(script->textImagesAllowed(def.player));
        e.setImageObjects(script->textImageObjects(def.player));
    }
    // The images of legacy fields are made by the player's legacy script side.
    if (host && !def.player->isAS3() && host->makesLegacyTextImages())
        e.setImageObjects(true);
    if (!def.data || def.dataLength <= 0)
        return;
    e.setFromEditTextTag(true);
    TagReader r{def.data, def.dataLength};
    // The two flag bytes as stored: the first in the low bits.
    const uint32_t tagFlags = r.u16();
    ECharFormat format;
    format.reset("Times New Roman", -240, 0, 0xff000000u, version);
    if (tagFlags & RichEdit::kHasFont) {
        uint32_t fontId = r.u16();
        int32_t height = int32_t(r.u16());
        format.size = -std::max(height, 1);
        if (def.player)
            if (CharacterDef* font = def.player->findCharacter(uint16_t(fontId)); font && font->kind == kCharFont) {
                std::string name = embeddedFontName(*font);
                if (!name.empty())
                    format.font.setName(name, version);
                if (!(tagFlags & RichEdit::kHtml) && (font->tag == 48 || font->tag == 75)) {
                    const uint8_t fl = font->kindData.font.flags;
                    format.flags = (fl & 0x01 ? ECharFormat::kBold : 0) | (fl & 0x02 ? ECharFormat::kItalic : 0);
                }
            }
    } else if (tagFlags & RichEdit::kFontClass) {
        r.str();
        format.size = -std::max(int32_t(r.u16()), 1);
    }
    if (tagFlags & RichEdit::kHasColor) {
        uint32_t red = r.u8(), green = r.u8(), blue = r.u8(), alpha = r.u8();
        format.color = alpha << 24 | red << 16 | green << 8 | blue;
    }
    if (tagFlags & RichEdit::kHasMaxChars)
        e.setMaxChars(int32_t(r.u16()));
    EParaFormat para;
    if (tagFlags & RichEdit::kHasLayout) {
        uint32_t align = r.u8();
        if (!(tagFlags & RichEdit::kHtml))
            para.align = int32_t(align <= 3 ? align : 0);
        para.leftMargin = int32_t(r.u16());
        para.rightMargin = int32_t(r.u16());
        para.indent = r.s16();
        para.leading = r.s16();
    }
    field.variableName = r.str();
    std::string initial;
    if (tagFlags & RichEdit::kHasText)
        initial = r.str();
    e.setDefaultFormat(format, &para);
    // With embedFonts the field lays out and draws in the movie's fonts.
    field.embedded.setMovie(def.player);
    uint32_t modelFlags = tagFlags;
    if (modelFlags & RichEdit::kBorder)
        modelFlags |= RichEdit::kBackground;
    for (uint32_t bit = 1; bit <= RichEdit::kBackground; bit <<= 1)
        if (modelFlags & bit)
            e.setFlag(bit, true);
    if (tagFlags & RichEdit::kAutoSizeTag)
        e.setAutoSize(RichEdit::kAutoLeft);
    if (!initial.empty())
        e.setText(initial, (tagFlags & RichEdit::kHtml) != 0);
}

namespace {

bool drawsAdvanced(EditTextField& field, const SObject& node);
bool inAlphaGroup(const RenderPaint& paint);

// The movie whose timeline a node hangs in (script-made fields use the fonts
// of the movie they are shown in).
ScriptPlayer* movieOf(const SObject& node)
{
    int guard = 0;
    for (const SObject* o = &node; o && guard < 4096; o = o->parent, ++guard)
        if (o->thread && o->thread->movie())
            return o->thread->movie();
    return nullptr;
}

}  // namespace

EditTextField* editTextField(SObject& node)
{
    if (node.characterKind != SObject::kEditText)
        return nullptr;
    if (!node.textState) {
        const CharacterDef* def = node.character;
        int version = def && def->player ? def->player->getSWFVersion() : node.getSWFVersion();
        auto field = std::make_unique<EditTextField>(version);
        if (def)
            loadEditTextCharacter(*field, *def);
        node.textState = std::move(field);
    }
    auto* field = dynamic_cast<EditTextField*>(node.textState.get());
    if (field && !field->embedded.movie() && node.parent)
        if (ScriptPlayer* movie = movieOf(node)) {
            field->embedded.setMovie(movie);
            if (field->edit.hasFlag(RichEdit::kEmbedFonts))
                field->edit.deviceChanged();
        }
    // Text drawn through the distance field lays out in its unrounded steps.
    if (field && field->embedded.setFloatAdvances(drawsAdvanced(*field, node)) &&
        field->edit.hasFlag(RichEdit::kEmbedFonts))
        field->edit.deviceChanged();
    return field;
}

void syncEditTextBounds(SObject& node)
{
    if (EditTextField* f = editTextField(node)) {
        const SRECT& b = f->edit.bounds();
        if (std::memcmp(&node.edgeBounds, &b, sizeof(SRECT)) != 0) {
            node.edgeBounds = node.shapeBounds = b;
            node.markChanged(SObject::kChanged);
        }
    }
}

namespace {

// Glyphs of the movie's fonts: their outlines filled, or with advanced
// anti-aliasing drawn through the distance-field rasteriser (with the CSM
// table of each font and the field's thickness and sharpness), at the size
// seen. The painter places each pen in its buffer; by default the glyph
// goes there, else it is mapped by `toOutput` into another buffer, which
// lets a field seen turned or skewed have its glyphs drawn under its whole
// transform while its rectangles stay in the upright buffer.
class EmbeddedGlyphDrawer : public GlyphDrawer {
public:
    EmbeddedGlyphDrawer(EmbeddedFontDevice& device, int version, double pixelsPerTwip,
                        const TextRenderSettings* advanced)
        : device_(device), version_(version), k_(pixelsPerTwip)
    {
        if (advanced)
            advanced_ = std::make_unique<SaffronFontGlyphs>(device.movie() ? &device.movie()->textRendering : nullptr,
                                                            *advanced, version);
    }
    // Glyphs go to `output` instead, painter pixels mapped by m (a, b, c, d,
    // tx, ty) to its pixels.
    void setOutput(const double m[6], const SurfacePixels& output)
    {
        std::copy(m, m + 6, out_);
        output_ = output;
        redirected_ = true;
    }
    // The painter's clip as the output sees it (valid once a glyph was drawn).
    bool outputClip(double x[4], double y[4]) const
    {
        if (!clipKnown_)
            return false;
        std::copy(clipX_, clipX_ + 4, x);
        std::copy(clipY_, clipY_ + 4, y);
        return true;
    }
    void select(const ECharFormat& f) override { device_.selectFormat(f, version_, 1.0); }
    // A SmallText font drawn as outlines in content of SWF 7 or later starts
    // its glyphs on whole pixels of the field: the pen in whole twips, a
    // remainder of 10 twips or more rounding up. Advanced anti-aliasing
    // starts from the pen as it is.
    double penStart(double v) const override
    {
        if (!snapsToPixels())
            return v;
        const int64_t t = int64_t(std::clamp(std::trunc(v), -1e15, 1e15));
        const int64_t r = t % 20;
        return double(r < 10 ? t - r : (t + 10) / 20 * 20);
    }
    void draw(char32_t code, double x, double y, uint32_t argb, bool antialias, const SurfacePixels& t,
              const SRECT& clip) override
    {
        CharacterDef* font = device_.currentFont();
        const FontTables* layout = device_.currentLayout();
        if (!font || !layout || code > 0xffff)
            return;
        const int32_t g = embeddedGlyphIndex(*layout, char16_t(code));
        if (g < 0)
            return;
        const SurfacePixels& target = redirected_ ? output_ : t;
        SRECT outClip = clip;
        if (redirected_) {
            mapClip(clip);
            outClip = clipBox_;
            const double px = x, py = y;
            x = out_[0] * px + out_[2] * py + out_[4];
            y = out_[1] * px + out_[3] * py + out_[5];
        }
        // Such a glyph lands on whole device pixels too, where the stage
        // anti-aliases (halves up).
        if (antialias && snapsToPixels()) {
            x = std::floor(x + 0.5);
            y = std::floor(y + 0.5);
        }
        // Painter pixels per font unit, and then the output's.
        const double unit = device_.sizeTwips() / fontEmUnits(*font) * k_;
        const double m[6] = {out_[0] * unit, out_[1] * unit, out_[2] * unit, out_[3] * unit, x, y};
        if (advanced_) {
            // The distance field takes a scale on each axis and a turn.
            const double sx = std::hypot(out_[0], out_[1]), sy = std::hypot(out_[2], out_[3]);
            const bool similar = std::fabs(out_[0] * out_[2] + out_[1] * out_[3]) <= 1e-9 * sx * sy &&
                                 out_[0] * out_[3] - out_[1] * out_[2] > 0;
            const float scale = float(k_ * 20);
            const float rotation = out_[1] == 0 && out_[0] > 0 ? 0.0f : float(-std::atan2(out_[1], out_[0]));
            if (similar && filer_) {
                // For the GPU renderer, the distance field's coverage images.
                const SRECT within{std::max(outClip.xmin, 0), std::min(outClip.xmax, target.width),
                                   std::max(outClip.ymin, 0), std::min(outClip.ymax, target.height)};
                if (advanced_->file(*font, uint16_t(g), uint16_t(code), float(x), float(y), float(device_.sizeTwips()),
                                    float(scale * sx), float(scale * sy), argb, *filer_, within, rotation))
                    return;
            }
            if (similar && advanced_->draw(*font, uint16_t(g), uint16_t(code), float(x), float(y),
                                           float(device_.sizeTwips()), float(scale * sx), float(scale * sy), argb,
                                           target, outClip, rotation))
                return;
            if (similar)
                return;  // a glyph the distance field cannot draw is not drawn
        }
        if (filer_) {
            const SRECT within{std::max(outClip.xmin, 0), std::min(outClip.xmax, target.width),
                               std::max(outClip.ymin, 0), std::min(outClip.ymax, target.height)};
            if (filer_->add(*font, uint16_t(g), m, argb, antialias, within, redirected_ ? clipX_ : nullptr,
                            redirected_ ? clipY_ : nullptr))
                return;
        }
        fillFontGlyph(*font, uint16_t(g), m, argb, antialias, target, outClip);
    }
    // Outline glyphs wholly inside their clip go to filer instead.
    void setFiler(FontGlyphFiler* filer) { filer_ = filer; }

private:
    bool snapsToPixels() const
    {
        const CharacterDef* font = device_.currentFont();
        return !advanced_ && version_ >= 7 && font && (font->kindData.font.flags & 0x20);
    }
    void mapClip(const SRECT& clip)
    {
        if (clipKnown_ && std::memcmp(&clip, &clipSeen_, sizeof clip) == 0)
            return;
        clipSeen_ = clip;
        clipKnown_ = true;
        const double cx[4] = {double(clip.xmin), double(clip.xmax), double(clip.xmax), double(clip.xmin)};
        const double cy[4] = {double(clip.ymin), double(clip.ymin), double(clip.ymax), double(clip.ymax)};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < 4; ++i) {
            clipX_[i] = out_[0] * cx[i] + out_[2] * cy[i] + out_[4];
            clipY_[i] = out_[1] * cx[i] + out_[3] * cy[i] + out_[5];
            x0 = std::min(x0, clipX_[i]), x1 = std::max(x1, clipX_[i]);
            y0 = std::min(y0, clipY_[i]), y1 = std::max(y1, clipY_[i]);
        }
        auto whole = [](double v) { return int32_t(std::clamp(v, -1e9, 1e9)); };
        clipBox_ = SRECT{whole(std::floor(x0)), whole(std::ceil(x1)), whole(std::floor(y0)), whole(std::ceil(y1))};
    }

    EmbeddedFontDevice& device_;
    int version_;
    double k_;
    std::unique_ptr<SaffronFontGlyphs> advanced_;
    FontGlyphFiler* filer_ = nullptr;
    double out_[6] = {1, 0, 0, 1, 0, 0};
    SurfacePixels output_;
    bool redirected_ = false;
    bool clipKnown_ = false;
    SRECT clipSeen_{}, clipBox_{};
    double clipX_[4] = {}, clipY_[4] = {};
};

// Whether what is filed lies in a blend layer of mode "alpha".
bool inAlphaGroup(const RenderPaint& paint)
{
    for (int i = 0; i < paint.layers.depth; ++i)
        if (paint.layers.blendModes[i] == 11)
            return true;
    return false;
}

// Whether the field draws its glyphs through the distance-field rasteriser.
bool drawsAdvanced(EditTextField& field, const SObject& node)
{
    const RichEdit& e = field.edit;
    if (!e.hasFlag(RichEdit::kEmbedFonts))
        return false;
    ScriptPlayer* movie = field.embedded.movie();
    return effectiveAntiAliasType(field.renderSettings(node.character),
                                  movie ? movie->textRendering.antiAliasSwitch : 999, e.getSwfVersion()) == 1;
}

// Whether the node holds the keyboard focus of the list it hangs in.
bool hasKeyboardFocus(const SObject& node)
{
    const SObject* top = &node;
    while (top->parent)
        top = top->parent;
    return top->displayList && top->displayList->keyboardFocus == &node;
}

// The coverage images of device-font glyphs the GPU renderer draws from its
// glyph atlas, by face, size, pen phase and antialiasing. Each is the image
// paintGlyph blends, so the GPU frame shows the pixels the software frame
// does.
struct DeviceGlyphKey {
    FT_Face face;
    int64_t size26;
    uint32_t code;
    int32_t dx, dy;
    bool antialias;
    bool operator==(const DeviceGlyphKey&) const = default;
};
struct DeviceGlyphKeyHash {
    size_t operator()(const DeviceGlyphKey& k) const
    {
        uint64_t h = std::hash<const void*>()(k.face);
        for (uint64_t v : {uint64_t(k.size26), uint64_t(k.code), uint64_t(uint32_t(k.dx)), uint64_t(uint32_t(k.dy)),
                           uint64_t(k.antialias)})
            h = (h ^ v) * 1099511628211ull;
        return size_t(h);
    }
};
using DeviceGlyphImages = GlyphImageCache<DeviceGlyphKey, DeviceGlyphKeyHash>;

// Drawn in white into a scratch buffer wide enough for any glyph of the
// size; a glyph that reaches its border is drawn the plain way.
DeviceGlyphImages::Image makeDeviceGlyphImage(FT_Face face, double pixelSize, char32_t code, double fx, double fy,
                                              bool antialias)
{
    DeviceGlyphImages::Image out;
    const int32_t side = int32_t(std::ceil(pixelSize * 4)) + 16;
    const int32_t penX = int32_t(std::ceil(pixelSize * 1.5)) + 8, penY = int32_t(std::ceil(pixelSize * 2.5)) + 8;
    std::vector<uint32_t> scratch(size_t(side) * size_t(side), 0);
    const SurfacePixels t{scratch.data(), side, side, side * 4};
    paintGlyph(face, pixelSize, code, penX + fx, penY + fy, 0xffffffffu, antialias, t, SRECT{0, side, 0, side});
    int32_t x0 = side, y0 = side, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            if (scratch[size_t(y) * size_t(side) + size_t(x)] >> 24) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0) {
        out.usable = true; // blank
        return out;
    }
    if (x0 == 0 || y0 == 0 || x1 == side - 1 || y1 == side - 1)
        return out;
    const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<uint8_t> coverage(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            coverage[size_t(y) * size_t(w) + size_t(x)] = uint8_t(scratch[size_t(y0 + y) * size_t(side) + size_t(x0 + x)] >> 24);
    out.glyph = new RenderGlyphBitmap(w, h, std::move(coverage));
    out.glyph->retain();
    out.left = x0 - penX;
    out.top = y0 - penY;
    out.usable = true;
    return out;
}

DeviceGlyphImages& deviceGlyphImages()
{
    static DeviceGlyphImages images;
    return images;
}

// Device text for the GPU renderer: each glyph that lies wholly inside its
// clip is kept, to be filed as a glyph of its own after the field's picture
// (background, border, selection, caret); the others are blended into the
// picture as usual.
class AtlasGlyphDrawer : public GlyphDrawer {
public:
    struct Glyph {
        RenderGlyphBitmap* glyph;
        int32_t x, y; // buffer pixels
        uint32_t argb;
    };
    AtlasGlyphDrawer(DeviceFontDevice& device, int version, double unitsPerTwip)
        : device_(device), version_(version), scale_(unitsPerTwip)
    {
    }
    ~AtlasGlyphDrawer() override
    {
        for (const Glyph& g : glyphs)
            g.glyph->release();
    }
    void select(const ECharFormat& f) override { device_.selectFormat(f, version_, scale_); }
    void draw(char32_t code, double x, double y, uint32_t argb, bool antialias, const SurfacePixels& t,
              const SRECT& clip) override
    {
        FT_Face face = device_.faceFor(code);
        const double size = device_.pixelSize();
        if (face && size > 0 && size <= kMaxPixelSize && (argb >> 24)) {
            const double ix = std::floor(x), iy = std::floor(y);
            const double fx = x - ix, fy = y - iy;
            const DeviceGlyphKey key{face, std::llround(size * 64), uint32_t(code), int32_t(std::lround(fx * 64)),
                                     int32_t(std::lround(fy * 64)), antialias};
            const DeviceGlyphImages::Image& image = deviceGlyphImages().find(
                key, [&] { return makeDeviceGlyphImage(face, size, code, fx, fy, antialias); });
            if (image.usable && !image.glyph)
                return; // nothing to draw
            if (image.glyph) {
                const int32_t gx = int32_t(ix) + image.left, gy = int32_t(iy) + image.top;
                if (gx >= std::max(clip.xmin, 0) && gy >= std::max(clip.ymin, 0) &&
                    gx + image.glyph->width <= std::min(clip.xmax, t.width) &&
                    gy + image.glyph->height <= std::min(clip.ymax, t.height)) {
                    // Held until filed: the cache may let go of it before that.
                    image.glyph->retain();
                    glyphs.push_back(Glyph{image.glyph, gx, gy, argb});
                    return;
                }
            }
        }
        paintGlyph(face, size, code, x, y, argb, antialias, t, clip);
    }

    std::vector<Glyph> glyphs;

private:
    // A glyph image larger than an atlas page is drawn from its own
    // picture by the GPU renderer.
    static constexpr double kMaxPixelSize = 512;
    DeviceFontDevice& device_;
    int version_;
    double scale_;
};

}  // namespace

// A field's device-text runs as textures: the cache and the textures it
// makes.
struct FieldRunTextures {
    GPUTextTextures textures;
    DeviceTextCache cache{textures};
};

namespace {

// Device text for the GPU renderer, a run at a time: each run of one format
// and colour is rendered once into a texture by the field's text cache and
// filed as one glyph image (after the field's picture) in this and later
// frames while its text, font and places stay the same.
class RunTextureDrawer : public GlyphDrawer {
public:
    struct Glyph {
        RenderGlyphBitmap* glyph;
        int32_t x, y; // buffer pixels
        uint32_t argb;
    };
    RunTextureDrawer(DeviceFontDevice& device, FieldRunTextures& runs, const SurfacePixels& scratch, int version,
                     double unitsPerTwip)
        : device_(device), runs_(runs), scratch_(scratch), version_(version), scale_(unitsPerTwip)
    {
        runs_.textures.setSink([this](RenderGlyphBitmap& g, int32_t x, int32_t y, uint32_t argb) {
            g.retain();
            glyphs.push_back(Glyph{&g, x, y, argb});
        });
    }
    ~RunTextureDrawer() override
    {
        runs_.textures.setSink(nullptr);
        runs_.cache.clearFont();
        for (const Glyph& g : glyphs)
            g.glyph->release();
    }
    bool takesRuns() const override { return true; }
    void select(const ECharFormat& f) override
    {
        device_.selectFormat(f, version_, scale_);
        int32_t ascent = 0, descent = 0, nominal = 0;
        device_.getFontMetrics(ascent, descent, nominal);
        runs_.cache.clearFont();
        runs_.cache.selectFont(DeviceTextFontKey{f.font.nameFor(version_),
                                                 f.flags & (ECharFormat::kBold | ECharFormat::kItalic), f.size,
                                                 ascent, descent});
    }
    void draw(char32_t code, double x, double y, uint32_t argb, bool antialias, const SurfacePixels& t,
              const SRECT& clip) override
    {
        drawRun(GlyphRun{&code, &x, 1, y, argb, antialias}, t, clip);
    }
    void drawRun(const GlyphRun& run, const SurfacePixels& t, const SRECT& clip) override
    {
        if (run.count <= 0 || !(run.argb >> 24))
            return;
        const double size = device_.pixelSize();
        // Runs are cut where they would grow wider than this, so that each
        // texture goes into the renderer's glyph atlas.
        const double kMaxRunWidth = 256;
        if (!(size > 0) || size > 128 || scratch_.empty()) {
            plain(run, 0, run.count, t, clip);
            return;
        }
        for (int from = 0; from < run.count;) {
            int to = from + 1;
            while (to < run.count && run.xs[to] - run.xs[from] < kMaxRunWidth)
                ++to;
            piece(run, from, to, size, t, clip);
            from = to;
        }
    }

    std::vector<Glyph> glyphs;

private:
    // The glyphs from .. to of a run, drawn with their pens where the field
    // places them, relative to the piece's first pen.
    class PlacedRun : public TextRunDevice {
    public:
        PlacedRun(RunTextureDrawer& d, const GlyphRun& run, int from, int to, double dx, double dy)
            : d_(d), run_(run), from_(from), to_(to), dx_(dx), dy_(dy)
        {
        }
        double measureRun(const char16_t*, int) override
        {
            std::u16string last;
            appendUtf16(last, run_.codes[to_ - 1]);
            return dx_ + run_.xs[to_ - 1] - run_.xs[from_] + d_.device_.measureRun(last.data(), int(last.size()));
        }
        void metrics(int32_t& ascent, int32_t& descent) override
        {
            int32_t nominal = 0;
            d_.device_.getFontMetrics(ascent, descent, nominal);
        }
        void drawRun(const SurfacePixels& target, double x, double y, const char16_t*, int, uint32_t argb) override
        {
            const SRECT all{0, target.width, 0, target.height};
            for (int i = from_; i < to_; ++i)
                paintGlyph(d_.device_.faceFor(run_.codes[i]), d_.device_.pixelSize(), run_.codes[i],
                           x + dx_ + (run_.xs[i] - run_.xs[from_]), y + dy_, argb, run_.antialias, target, all);
        }

    private:
        RunTextureDrawer& d_;
        const GlyphRun& run_;
        int from_, to_;
        double dx_, dy_;
    };

    static void appendUtf16(std::u16string& out, char32_t c)
    {
        if (c > 0xffff) {
            out.push_back(char16_t(0xd800 + ((c - 0x10000) >> 10)));
            out.push_back(char16_t(0xdc00 + ((c - 0x10000) & 0x3ff)));
        } else {
            out.push_back(char16_t(c));
        }
    }

    void plain(const GlyphRun& run, int from, int to, const SurfacePixels& t, const SRECT& clip)
    {
        for (int i = from; i < to; ++i)
            paintGlyph(device_.faceFor(run.codes[i]), device_.pixelSize(), run.codes[i], run.xs[i], run.y, run.argb,
                       run.antialias, t, clip);
    }

    void piece(const GlyphRun& run, int from, int to, double size, const SurfacePixels& t, const SRECT& clip)
    {
        const double x = run.xs[from], y = run.y;
        if (!(std::fabs(x) < 1e8 && std::fabs(y) < 1e8)) {
            plain(run, from, to, t, clip);
            return;
        }
        // The texture starts a little left of the first pen, for glyphs
        // whose ink reaches back past it.
        const int32_t pad = int32_t(std::ceil(size / 4)) + 1;
        const double ix = std::floor(x) - pad, iy = std::floor(y);
        const double dx = x - ix, dy = y - iy;
        layout_.clear();
        layout_.push_back(int32_t(std::llround(size * 64)));
        layout_.push_back(int32_t(std::lround(dx * 64)));
        layout_.push_back(int32_t(std::lround(dy * 64)));
        layout_.push_back(run.antialias);
        text_.clear();
        for (int i = from; i < to; ++i) {
            layout_.push_back(int32_t(std::llround((run.xs[i] - x) * 64)));
            appendUtf16(text_, run.codes[i]);
        }
        PlacedRun placed(*this, run, from, to, dx, dy);
        if (!runs_.cache.drawText(placed, scratch_, int32_t(ix), int32_t(iy), text_.data(), int(text_.size()),
                                  run.argb, version_, clip, SRECT{0, t.width, 0, t.height}, layout_))
            plain(run, from, to, t, clip);
    }

    DeviceFontDevice& device_;
    FieldRunTextures& runs_;
    const SurfacePixels& scratch_;
    int version_;
    double scale_;
    std::vector<int32_t> layout_;
    std::u16string text_;
};

class EditTextDrawer : public RenderNodeDrawer {
public:
    void draw(SObject& node, RenderNodeContext& ctx) override
    {
        EditTextField* field = editTextField(node);
        if (!field)
            return;
        RichEdit& e = field->edit;
        field->pixels.clear();
        field->glyphPixels.clear();
        const DeviceAffine D = deviceAffine(ctx);
        const bool embedded = e.hasFlag(RichEdit::kEmbedFonts);
        // Device text is drawn upright only: seen turned, skewed or
        // mirrored, the field draws nothing.
        if (!embedded && !D.upright())
            return;
        double s = std::sqrt(std::fabs(D.a * D.d - D.b * D.c));
        if (!(s > 0) || !std::isfinite(s))
            return;
        const SRECT& bounds = e.bounds();
        double w = (bounds.xmax - bounds.xmin) * s, h = (bounds.ymax - bounds.ymin) * s;
        // Very large views draw at a bounded resolution.
        const double kMaxSide = 4096;
        if (w > kMaxSide || h > kMaxSide)
            s *= kMaxSide / std::max(w, h);
        e.setDeviceScale(s);
        const TextColourScope colours(ctx);
        TextPaintOptions options;
        options.colorTransform = colours.transform();
        // Outlines are aliased where the stage samples each pixel once.
        options.antialias = !embedded || ctx.aaFactor > 1;
        // The focused field shows its selection (an unfocused one too when it
        // always shows it), and an editable one its caret.
        const bool focused = hasKeyboardFocus(node);
        if (focused || e.alwaysShowSelection())
            options.showSelection = e.isSelectable();
        if (focused)
            options.showCaret = e.isEditable();
        const bool advanced = drawsAdvanced(*field, node);
        EmbeddedGlyphDrawer glyphs(field->embedded, e.getSwfVersion(), e.deviceScale(),
                                   advanced ? &field->renderSettings(node.character) : nullptr);
        auto paint = [&](const SurfacePixels& target) {
            if (embedded)
                paintRichEdit(e, glyphs, target, options);
            else
                paintRichEdit(e, field->device, target, options);
        };
        auto buffer = [](std::vector<uint32_t>& pixels, int32_t pw, int32_t ph) {
            pixels.assign(size_t(pw) * size_t(ph), 0);
            return SurfacePixels{pixels.data(), pw, ph, pw * 4};
        };
        if (D.upright() && (!embedded || std::fabs(D.a - D.d) <= 1e-9 * D.a)) {
            // Upright at one scale: the whole field in one buffer on the
            // device's pixel grid (device text may stretch it on one axis).
            const double kx = D.a / s, ky = D.d / s;  // device pixels per buffer pixel
            const double left = std::floor(std::clamp(D.tx + D.a * bounds.xmin, -1e9, 1e9));
            const double top = std::floor(std::clamp(D.ty + D.d * bounds.ymin, -1e9, 1e9));
            options.originX = (left - D.tx) / kx;
            options.originY = (top - D.ty) / ky;
            const int32_t pw = int32_t(std::ceil(bounds.xmax * s - options.originX)) + 1;
            const int32_t ph = int32_t(std::ceil(bounds.ymax * s - options.originY)) + 1;
            if (pw <= 0 || ph <= 0)
                return;
            const SurfacePixels target = buffer(field->pixels, pw, ph);
            // Drawn by the GPU renderer: the glyphs go through its glyph
            // atlas, stretched as the picture is where the field is seen
            // stretched on one axis.
            const bool stretched = kx != 1 || ky != 1;
            if ((!stretched || (!embedded && !(ctx.colorTransform.flags && ctx.colorTransform.aAdd != 0))) &&
                filesGlyphImages(ctx)) {
                // Inside a group of blend mode "alpha" the field's picture is
                // filed even when it holds no pixel: its clear pixels clear
                // what lies below them in the group over the whole field, as
                // where the picture holds the glyphs too.
                const bool alphaGroup = inAlphaGroup(*ctx.paint);
                auto anyPixel = [&] {
                    return alphaGroup ||
                           std::any_of(field->pixels.begin(), field->pixels.end(), [](uint32_t p) { return p != 0; });
                };
                if (embedded) {
                    FontGlyphFiler filer;
                    glyphs.setFiler(&filer);
                    paint(target);
                    glyphs.setFiler(nullptr);
                    if (anyPixel())
                        fileDevicePicture(ctx, target, left, top, kx, ky);
                    filer.file(ctx, int32_t(left), int32_t(top));
                    return;
                }
                if (!stretched) {
                    if (!field->runTextures)
                        field->runTextures = std::make_shared<FieldRunTextures>();
                    // The scratch surface runs are rendered in, of the field's
                    // size (one buffer serves every field: the cache clears
                    // the rows it uses).
                    thread_local std::vector<uint32_t> scratchPixels;
                    if (scratchPixels.size() < size_t(pw) * size_t(ph))
                        scratchPixels.resize(size_t(pw) * size_t(ph));
                    const SurfacePixels scratch{scratchPixels.data(), pw, ph, pw * 4};
                    RunTextureDrawer runs(field->device, *field->runTextures, scratch, e.getSwfVersion(),
                                          e.deviceScale());
                    paintRichEdit(e, runs, target, options);
                    if (anyPixel())
                        fileDevicePicture(ctx, target, left, top, kx, ky);
                    for (const RunTextureDrawer::Glyph& g : runs.glyphs)
                        fileGlyphImage(ctx, *g.glyph, int32_t(left) + g.x, int32_t(top) + g.y, g.argb);
                    return;
                }
                AtlasGlyphDrawer atlas(field->device, e.getSwfVersion(), e.deviceScale());
                paintRichEdit(e, atlas, target, options);
                if (anyPixel())
                    fileDevicePicture(ctx, target, left, top, kx, ky);
                for (const AtlasGlyphDrawer::Glyph& g : atlas.glyphs) {
                    if (stretched)
                        ctx.paint->fileStretchedGlyph(*g.glyph, left + kx * g.x, top + ky * g.y, kx, ky,
                                                      glyphImageColour(ctx, g.argb));
                    else
                        fileGlyphImage(ctx, *g.glyph, int32_t(left) + g.x, int32_t(top) + g.y, g.argb);
                }
                return;
            }
            paint(target);
            fileDevicePicture(ctx, target, left, top, kx, ky);
            return;
        }
        // Turned, skewed, mirrored or stretched: the rectangles upright at
        // the field's scale, the glyphs under the whole transform into a
        // buffer on the device grid that covers the field (within the
        // target).
        const int32_t ox = int32_t(std::floor(bounds.xmin * s)), oy = int32_t(std::floor(bounds.ymin * s));
        const int32_t pw = int32_t(std::ceil(bounds.xmax * s)) - ox + 1, ph = int32_t(std::ceil(bounds.ymax * s)) - oy + 1;
        if (pw <= 0 || ph <= 0)
            return;
        options.originX = ox;
        options.originY = oy;
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < 4; ++i) {
            double x, y;
            D.map(i & 1 ? bounds.xmax : bounds.xmin, i & 2 ? bounds.ymax : bounds.ymin, x, y);
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        if (ctx.paint) {
            const SurfacePixels& t = ctx.paint->target();
            x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
            x1 = std::min(x1, double(t.width)), y1 = std::min(y1, double(t.height));
        }
        const double gx = std::floor(std::clamp(x0, -1e9, 1e9)), gy = std::floor(std::clamp(y0, -1e9, 1e9));
        const double gw = std::ceil(std::clamp(x1, -1e9, 1e9)) - gx + 1, gh = std::ceil(std::clamp(y1, -1e9, 1e9)) - gy + 1;
        const bool glyphsShown = gw > 0 && gh > 0 && gw <= kMaxSide && gh <= kMaxSide;
        SurfacePixels output;
        if (glyphsShown) {
            output = buffer(field->glyphPixels, int32_t(gw), int32_t(gh));
            // Buffer pixels to object twips (over s, from the origin), to
            // device pixels, to the glyph buffer's pixels.
            const double m[6] = {D.a / s, D.b / s, D.c / s, D.d / s, D.tx + (D.a * ox + D.c * oy) / s - gx,
                                 D.ty + (D.b * ox + D.d * oy) / s - gy};
            glyphs.setOutput(m, output);
        } else {
            const double none[6] = {0, 0, 0, 0, -1e9, -1e9};
            glyphs.setOutput(none, output);
        }
        const SurfacePixels target = buffer(field->pixels, pw, ph);
        // For a sink that draws glyph images, the outline glyphs inside the
        // text area go to it after the pictures.
        FontGlyphFiler filer;
        const bool filing = glyphsShown && filesGlyphImages(ctx);
        if (filing)
            glyphs.setFiler(&filer);
        paint(target);
        glyphs.setFiler(nullptr);
        if (std::any_of(field->pixels.begin(), field->pixels.end(), [](uint32_t p) { return p != 0; })) {
            MATRIX toObject;
            MATRIX::setValues(toObject, 1 / s, 0, 0, 1 / s, int32_t(std::lround(ox / s)), int32_t(std::lround(oy / s)));
            ctx.addPicture(target, toObject, true);
        }
        if (!glyphsShown)
            return;
        // The glyphs are clipped to the text area as the device sees it.
        double cx[4], cy[4];
        if (glyphs.outputClip(cx, cy)) {
            for (int i = 0; i < 4; ++i)
                cx[i] += gx, cy[i] += gy;
            if (!filing || std::any_of(field->glyphPixels.begin(), field->glyphPixels.end(),
                                       [](uint32_t p) { return p != 0; }))
                fileDevicePicture(ctx, output, gx, gy, 1, 1, cx, cy, 4);
        }
        if (filing)
            filer.file(ctx, int32_t(gx), int32_t(gy));
    }

    // A digest of what the field draws: its characters and their formats,
    // scroll, selection, bounds, flags and colours.
    uint64_t contentVersion(const SObject& node) override
    {
        auto* field = editTextField(const_cast<SObject&>(node));
        if (!field)
            return 0;
        const RichEdit& e = field->edit;
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        for (int32_t l = 0; l < e.lineCount(); ++l) {
            mix(0xffff0000u | uint32_t(l));
            for (const EChar& c : e.line(l).chars)
                mix(uint64_t(c.code) << 32 | uint64_t(c.charFormat) << 16 | c.paraFormat);
        }
        for (int i = 0; const ECharFormat* f = e.getCharFormat(i); ++i)
            mix(uint64_t(f->color) << 32 ^ uint32_t(f->size) ^ uint64_t(uint32_t(f->flags)) << 8);
        mix(uint64_t(uint32_t(e.scrollV())) << 32 | uint32_t(e.scrollH()));
        mix(uint64_t(uint32_t(e.selectionBegin())) << 32 | uint32_t(e.selectionEnd()));
        const SRECT& b = e.bounds();
        mix(uint64_t(uint32_t(b.xmin)) << 32 | uint32_t(b.xmax));
        mix(uint64_t(uint32_t(b.ymin)) << 32 | uint32_t(b.ymax));
        mix(uint64_t(e.flags()) << 32 | e.borderColor());
        mix(e.backgroundColor());
        mix(hasKeyboardFocus(node) ? 1 : e.alwaysShowSelection() ? 3 : 2);
        // The glyph renderer settings and the movie's tables.
        const TextRenderSettings& rs = field->renderSettings(node.character);
        mix(uint64_t(uint32_t(rs.antiAliasType)) << 32 | uint32_t(rs.gridFitType));
        mix(uint64_t(std::bit_cast<uint32_t>(rs.thickness)) << 32 | std::bit_cast<uint32_t>(rs.sharpness));
        if (ScriptPlayer* movie = field->embedded.movie())
            mix(uint64_t(movie->textRendering.generation) << 32 | uint32_t(movie->textRendering.antiAliasSwitch));
        return h;
    }

    void bounds(const SObject& node, SRECT& out) override
    {
        if (auto* field = editTextField(const_cast<SObject&>(node)))
            out = field->edit.bounds();
        else
            RenderNodeDrawer::bounds(node, out);
    }
};

}  // namespace

void registerStaticTextDrawer();

void registerTextDrawers()
{
    static EditTextDrawer editText;
    setRenderDrawer(SObject::kEditText, &editText);
    registerStaticTextDrawer();
}

}  // namespace coreplayer

// The host program names this symbol to its linker so that the drawers are
// registered before the first paint.
extern "C" {
int qel_text_drawers_registered = (coreplayer::registerTextDrawers(), 1);
}
