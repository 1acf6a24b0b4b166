/*
 * Holds a paint's colour or fill and picks the span and pixel procedures that draw it. setKind
 * creates the fill data for a kind, buildCache chooses the procedures and prepares ramps or bitmap
 * state, and freeCache undoes that before the kind changes. For painting in bands, instanceFor
 * gives a band its own light copy, which takes over the built procedures and points back to its
 * source. The source alone owns the cache, so it has to be built before copies are made, and
 * freeing it makes it forget them.
 */
#include "render/raster/RColor.h"

#include <atomic>

#include "player/kit/GradRampHashTable.h"
#include "render/raster/BitmapFillProcs.h"
#include "render/raster/GlyphRunFill.h"
#include "render/raster/GradientFill.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/RasterTables.h"
#include "render/raster/ShaderFillSpan.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

uint64_t RPixelsKey::next() {
    // Relaxed order is enough, as only uniqueness matters here. Counting starts at 1, so 0 is not
    // the first key.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
std::atomic<RBitmapFillProcs*> bitmapProcs{nullptr};
} // namespace

void RBitmapFillProcs::install(RBitmapFillProcs* procs) { bitmapProcs.store(procs); }
// Falls back to the standard procedures, so the result is not null and install(nullptr) brings the
// default back.
RBitmapFillProcs* RBitmapFillProcs::installed() {
    RBitmapFillProcs* p = bitmapProcs.load();
    return p ? p : &BitmapFillProcs::standard();
}

RColor::RColor(RRasterizer* owner)
    : owner(owner), paintSolid(emptySolidSpan), paintBlend(emptyBlendSpan),
      instances_(new RColor* [RRasterizer::kBandSlots] {}) {}

RColor::RColor(RRasterizer* owner, InstanceTag) : owner(owner), paintSolid(emptySolidSpan), paintBlend(emptyBlendSpan) {}

RColor::~RColor() {
    if (!source_) freeCache();
}

void RColor::setKind(uint8_t k) {
    const bool glyphs = k == kGlyphLcd || k == kGlyphGrey;
    if (k == kind && (bitmap_ || gradient_ || shaderFill_ || glyphRun_ ||
                      (k != kBitmap && k != kGradient && k != kShader && !glyphs)))
        return;
    // Runs while kind and the fill data still describe the old fill, because freeCache needs both
    // to give back a ramp, bitmap or glyphs.
    freeCache();
    bitmap_.reset();
    gradient_.reset();
    shaderFill_.reset();
    glyphRun_.reset();
    bounds_.reset();
    if (k == kBitmap) bitmap_ = std::make_unique<RBitmapFill>();
    if (k == kGradient) gradient_ = std::make_unique<RGradientFill>();
    if (k == kShader) shaderFill_ = std::make_unique<RShaderFill>();
    if (glyphs) glyphRun_ = std::make_unique<GlyphRunFill>();
    // Setting kClear twice returns early above, so savedKind keeps the kind from before the clear.
    if (k == kClear) savedKind = kind;
    kind = k;
}

void RColor::setSolid(const ColorTransform* transform, int red, int green, int blue, int alpha) {
    WideColor c{static_cast<uint16_t>(blue & 255), static_cast<uint16_t>(green & 255),
                static_cast<uint16_t>(red & 255), static_cast<uint16_t>(alpha & 255)};
    if (transform && transform->flags) ColorTransform::applyToWideColors(*transform, &c, 1);
    if (c.alpha > 254) {
        blendMode = 0;
    } else {
        // Blended colours are stored premultiplied, using alpha + 1 so that a shift can stand in
        // for a division by 255: red 200 at alpha 127 becomes 200 * 128 >> 8 = 100. This follows
        // the transform, which works on the unmultiplied channels.
        c.red = static_cast<uint16_t>(c.red * (c.alpha + 1) >> 8);
        c.green = static_cast<uint16_t>(c.green * (c.alpha + 1) >> 8);
        c.blue = static_cast<uint16_t>(c.blue * (c.alpha + 1) >> 8);
        blendMode = 1;
    }
    colour = c;
}

SRECT* RColor::getBoundsCache() {
    if (!bounds_) {
        bounds_ = std::make_unique<SRECT[]>(2);
        SRECT::setEmpty(bounds_[0]);
        SRECT::setEmpty(bounds_[1]);
    }
    return bounds_.get();
}

void RColor::buildCache() {
    if (isBuilt()) return;
    // Without a surface the built flag stays clear, so a later call tries again.
    if (!owner || !owner->surface) {
        paintSolid = emptySolidSpan;
        paintBlend = emptyBlendSpan;
        return;
    }
    pixel = nullptr;
    switch (kind) {
    case kSolid:
        paintSolid = owner->pixelFormat == 0 ? solidSpanDirect555 : solidSpanDirect32;
        paintBlend = solidBlendSpan;
        solidWord = uint32_t(colour.alpha & 255) << 24 | uint32_t(colour.red & 255) << 16 |
                    uint32_t(colour.green & 255) << 8 | uint32_t(colour.blue & 255);
        break;
    case kGradient: {
        RGradientFill* g = gradient_.get();
        paintSolid = gradientSpanDirect;
        paintBlend = blendMode ? gradientSpan : gradientSample;
        pixel = GradientFill::pixel; // the paint driver picks the quality per factor
        int mode = g->flags & 3;
        g->rampCache = owner->rampCache;
        if (g->rampCache) {
            GradientRampKey key{g->gradient, g->flags};
            g->rampEntry = g->rampCache->acquireRamp(key);
            if (g->rampEntry) g->ramp = g->rampEntry->ramp;
        }
        // Reached when there is no ramp cache or it yields no ramp; the fill then owns a private
        // one.
        if (!g->ramp) {
            g->ownRamp.reset(new uint32_t[257]);
            buildGradientRamp(g->gradient, g->ownRamp.get(), mode);
            g->ramp = g->ownRamp.get();
        }
        if (owner->aaFactor >= 5) {
            g->rampFloat.reset(new float[257 * 4]);
            buildGradientRampFloat(g->gradient, g->rampFloat.get(), mode);
        }
        break;
    }
    case kBitmap: {
        RBitmapFillProcs* procs = RBitmapFillProcs::installed();
        if (!procs || !bitmap_ || !bitmap_->bitmap || !procs->build(this)) {
            // Nothing can sample it yet: a transparent solid that paints nothing.
            setKind(kSolid);
            colour = WideColor{0, 0, 0, 0};
            blendMode = 1;
            // setKind has discarded the bitmap fill, and this second call takes the solid branch,
            // so the recursion stops after one level.
            buildCache();
            return;
        }
        break;
    }
    case kShader:
        paintSolid = shaderFillSpanDirect;
        paintBlend = shaderFillSpan;
        pixel = shaderFillPixel;
        break;
    case kGlyphLcd:
    case kGlyphGrey:
        // Glyphs composite over what lies below them.
        if (blendMode == 0) blendMode = 1;
        paintBlend = kind == kGlyphLcd ? glyphLcdSpan : glyphGreySpan;
        paintSolid = glyphSpanDirect;
        pixel = kind == kGlyphLcd ? glyphLcdPixel : glyphGreyPixel;
        break;
    case kTarget:
        blendMode = 0;
        paintSolid = emptySolidSpan;
        paintBlend = targetSpan;
        pixel = targetPixel;
        break;
    case kClear:
        paintSolid = clearSpanDirect;
        paintBlend = clearSpan;
        pixel = clearPixel;
        break;
    default: // clip layers paint nothing; other kinds have no procedures here
        paintSolid = emptySolidSpan;
        paintBlend = emptyBlendSpan;
        break;
    }
    flags |= kCacheBuilt;
    cachedPixelKey = kNoPixel;
}

void RColor::freeCache() {
    if (!isBuilt() || source_) return;
    flags &= static_cast<uint8_t>(~kCacheBuilt);
    if (kind == kGradient && gradient_) {
        RGradientFill* g = gradient_.get();
        if (g->rampEntry && g->rampCache) g->rampCache->releaseRamp(g->rampEntry);
        g->rampEntry = nullptr;
        g->rampCache = nullptr;
        g->ownRamp.reset();
        // Has to be cleared along with its owner: buildCache makes a private ramp only when this
        // is null, and would otherwise keep using the freed one.
        g->ramp = nullptr;
        g->rampFloat.reset();
    }
    if (kind == kBitmap) {
        if (RBitmapFillProcs* procs = RBitmapFillProcs::installed()) procs->release(this);
    }
    if (glyphRun_ && (kind == kGlyphLcd || kind == kGlyphGrey)) glyphRun_->releaseGlyphs();
    layerStack = nullptr;
    clearInstances();
}

// Keeps a private copy, so layerStack stays valid when the caller's stack changes or goes away.
// Clearing it drops the pointer but keeps the storage for reuse.
void RColor::setLayerStack(const LayerStack* stack) {
    if (!stack || stack->depth == 0) {
        layerStack = nullptr;
        return;
    }
    if (!ownStack_) ownStack_ = std::make_unique<LayerStack>();
    *ownStack_ = *stack;
    layerStack = ownStack_.get();
}

RColor* RColor::instanceFor(RRasterizer* r) {
    // An instance, or a rasterizer whose index is outside the band slots, gets this object itself.
    // Otherwise the band's copy is made on first use and reused until clearInstances, so later
    // changes to the source do not reach it.
    if (source_ || r->bandIndex < 0 || r->bandIndex >= RRasterizer::kBandSlots) return this;
    RColor*& slot = instances_[r->bandIndex];
    if (!slot) {
        slot = r->newInstance();
        slot->initInstance(r, this);
    }
    return slot;
}

void RColor::clearInstances() {
    if (!instances_) return;
    // The pointers are forgotten, not deleted: the instances came from the rasterizer's
    // newInstance.
    for (int i = 0; i < RRasterizer::kBandSlots; ++i) instances_[i] = nullptr;
}

void RColor::initInstance(RRasterizer* r, RColor* src) {
    source_ = src;
    owner = r;
    stackNext = stackPrev = stackHint = nullptr;
    shapeNext = nullptr;
    inside = 0;
    cachedPixelKey = kNoPixel;
    clipParent = src->clipParent;
    // A clip parent needs the copy belonging to the same band, found recursively; clipEnd() is
    // compared by address and kept as it is.
    if (clipParent && clipParent != clipEnd()) clipParent = clipParent->instanceFor(r);
    blendMode = src->blendMode;
    setLayerStack(src->layerStack);
    shader = src->shader;
    // A colour worked out per pixel is written into the source by the thread
    // painting with it while bands start: it is not read here (the instance
    // works out its own before use, its cached pixel being none), only the
    // colour of kinds that keep one for the whole paint.
    const bool perPixel = src->kind != kSolid && (src->kind == kGradient || src->pixel);
    colour = perPixel ? WideColor{} : src->colour;
    solidWord = src->solidWord;
    // Brings the built state along, so buildCache returns at once on the instance, while source_
    // keeps freeCache from releasing what the instance borrows.
    flags = src->flags;
    kind = src->kind;
    savedKind = src->savedKind;
    order = src->order;
    paintSolid = src->paintSolid;
    paintBlend = src->paintBlend;
    pixel = src->pixel;
    if ((kind == kGlyphLcd || kind == kGlyphGrey) && src->glyphRun_) {
        if (!glyphRun_) glyphRun_ = std::make_unique<GlyphRunFill>();
        glyphRun_->initBandCopy(r, *src->glyphRun_);
    }
}

void RColor::destroyList(RColor* head) {
    while (head) {
        RColor* next = head->shapeNext;
        delete head;
        head = next;
    }
}

} // namespace coreplayer
