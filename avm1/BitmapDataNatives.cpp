// Native class 1100: BitmapData. Every method of a bitmap leaves a status
// number in its result (-1 no usable bitmap, 0 done, -2 to -6 a bad
// argument or a failed filter) unless it answers a value; none throws.

#include "avm1/BitmapDataNatives.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "avm1/FilterNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/TransformNatives.h"
#include "player/CorePlayer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "render/bitmap/BitmapCharacter.h"
#include "render/bitmap/BitmapDataImpl.h"

namespace avm1 {

using coreplayer::BitmapDataImpl;
using coreplayer::SObject;
using coreplayer::SRECT;

// Connects the script BitmapData class to BitmapDataImpl, which holds the pixels. A script object
// of the bitmap kind carries a BitmapDataHolder, which owns one reference to the pixels and
// reports their size to the collector. The dispatcher handles construction and loadBitmap apart;
// for the other operations it finds the bitmap, presets the result to -1 and calls bitmapMethod,
// which converts the arguments, runs the pixel operation and marks the area it changed. The byte
// count is then brought up to date. New bitmaps reach their script object through bind, which
// takes over a reference.
BitmapDataHolder::~BitmapDataHolder() {
    // Gives back exactly what was reported earlier, so the collector's total stays balanced even
    // if the bitmap's size has changed since.
    if (gc && reportedBytes) gc->reportExternalFree(size_t(reportedBytes), 1);
    if (impl) impl->release();
}

void BitmapDataHolder::updateMemoryAccounting() {
    // Without a player there is no collector to report to, and reportedBytes stays as it is.
    if (!gc) return;
    const uint64_t now = impl ? impl->byteSize() : 0;
    // Only the difference is reported: growing from 4000 to 6000 bytes adds 2000, and losing all
    // the pixels gives the full earlier amount back.
    if (now > reportedBytes) gc->reportExternalAlloc(size_t(now - reportedBytes), 1);
    else if (now < reportedBytes) gc->reportExternalFree(size_t(reportedBytes - now), 1);
    reportedBytes = now;
}

namespace {

// The dispatcher accepts methods by range, 1 to 24 and from 100 up, with Construct and LoadBitmap
// handled by name. A new method numbered outside those ranges would be ignored until that test is
// widened.
enum {
    Construct = 0, GetPixel = 1, SetPixel = 2, FillRect = 3, CopyPixels = 4, ApplyFilter = 5, Scroll = 6,
    Threshold = 7, Draw = 8, PixelDissolve = 9, GetPixel32 = 10, SetPixel32 = 11, FloodFill = 12,
    GetColorBoundsRect = 13, PerlinNoise = 14, ColorTransformOp = 15, HitTest = 16, PaletteMap = 17, Merge = 18,
    Noise = 19, CopyChannel = 20, Clone = 21, Dispose = 22, GenerateFilterRect = 23, Compare = 24,
    LoadBitmap = 40, GetWidth = 100, GetHeight = 102, GetRectangle = 104, GetTransparent = 106,
};

// Gives null for a null object, for an object of another kind, and for native data of another
// type, so callers need a single test.
BitmapDataHolder* holderOf(ScriptObject* o) {
    if (!o || o->kind() != ObjectKindBitmap::BitmapData) return nullptr;
    return dynamic_cast<BitmapDataHolder*>(o->nativeData.get());
}

// Binds a bitmap (whose reference the object takes over) to an object:
// its pixels count towards the player's collector, and the player learns
// that content uses bitmaps.
void bind(ScriptRuntime& rt, ScriptObject* o, BitmapDataImpl* impl) {
    o->setKind(ObjectKindBitmap::BitmapData);
    auto holder = std::make_unique<BitmapDataHolder>(impl);
    if (auto* side = dynamic_cast<PlayerScriptSide*>(rt.player)) {
        side->bitmapEffects = true;
        // The collector has to be set before the accounting call below, which does nothing without
        // one.
        if (coreplayer::CorePlayer* player = side->corePlayer()) {
            holder->gc = player->gc();
            // The surface counts in the player's own bitmap cache.
            if (impl) impl->setCache(player->bitmapCache());
        }
    }
    // Must come before the move, which leaves the local pointer empty.
    holder->updateMemoryAccounting();
    // Replaces a holder the object already had; the old one then releases its bitmap and its
    // reported bytes. newBitmapDataFor relies on this to swap bitmaps.
    o->nativeData = std::move(holder);
}

// SRECT lists both x edges before the y edges, so the fields are not in the usual corner order.
SRECT toSRECT(const GeometryRect& r) { return SRECT{r.xmin, r.xmax, r.ymin, r.ymax}; }

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. A large finite value stops at the end of the
// int32 range, so 1e12 gives 2147483647, but infinity and NaN give 0.
int32_t whole(double d) {
    if (!std::isfinite(d)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
}

// On failure x and y are left unwritten, so callers that go on must set them themselves.
bool readPoint(ScriptRuntime& rt, ScriptAtom v, int32_t& x, int32_t& y) {
    double px, py;
    if (!valueToPoint(rt, v, px, py)) return false;
    x = whole(px);
    y = whole(py);
    return true;
}

// The source bitmap, source rectangle and destination point of a
// two-bitmap operation: 0, or -2 (no bitmap), -3 (no pixels), -4 (no
// rectangle). The point is (0, 0) when it does not read.
struct BitmapArguments {
    // Borrowed from the script object's holder; no reference is added, so it must not be released.
    BitmapDataImpl* source = nullptr;
    SRECT rect{0, 0, 0, 0};
    int32_t x = 0, y = 0;
};
// The checks run in the order source, pixels, rectangle, and the first that fails decides the
// code. Callers return that code to the script as it is.
int readBitmapArguments(NativeCall& c, BitmapArguments& out) {
    // Asks for a writable bitmap though it is only read, so that a source still sharing its image
    // gets a surface of its own.
    out.source = valueToBitmapData(c.rt, c.arg(0), true);
    if (!out.source) return -2;
    if (!out.source->isValid()) return -3;
    GeometryRect r;
    if (!valueToRect(c.rt, c.arg(1), r)) return -4;
    out.rect = toSRECT(r);
    if (!readPoint(c.rt, c.arg(2), out.x, out.y)) out.x = out.y = 0;
    return 0;
}

// The cast keeps all 32 bits, so a script's -1 becomes 0xFFFFFFFF.
uint32_t u32(ScriptRuntime& rt, ScriptAtom v) { return static_cast<uint32_t>(rt.toInt32(v)); }

int32_t clampedInt(ScriptRuntime& rt, ScriptAtom v, int32_t lo, int32_t hi) {
    return std::clamp(rt.toInt32(v), lo, hi);
}

// An empty rectangle means no pixel was written, so no change is announced.
void changed(BitmapDataImpl& b, const SRECT& r) {
    if (!SRECT::isEmpty(r)) b.markChanged(r, true);
}

void changedAll(BitmapDataImpl& b) { b.markChanged(b.bounds(), true); }

// The bitmap a library symbol exports, decoded into a bitmap of its own.
BitmapDataImpl* libraryBitmap(PlayerScriptSide& side, const std::string& name) {
    // The calling clip's timeline decides whose exports are searched. Without a side clip, thread,
    // movie or name the lookup ends with null.
    SObject* clip = side.callingClip();
    coreplayer::ScriptThread* t = clip ? side.timelineOf(clip) : nullptr;
    coreplayer::ScriptPlayer* movie = t ? t->movie() : nullptr;
    coreplayer::CharacterDef* c = movie && !name.empty() ? movie->findExport(name.c_str()) : nullptr;
    if (c) c = c->resolved();
    // Decoding starts 8 bytes into the data, so anything shorter is refused here; the size
    // subtraction below would otherwise wrap to a huge value.
    if (!c || c->kind != coreplayer::kCharBitmap || !c->data || c->dataLength < 8) return nullptr;
    std::string error;
    // The JPEG tables come from the character's own player, which need not be the movie that
    // exports the name.
    coreplayer::ScriptPlayer* owner = c->player ? c->player : movie;
    bool badData = false;
    auto decoded = coreplayer::decodeBitmapCharacter(
        c->tag, c->data + 8, size_t(c->dataLength) - 8, owner->jpegTables(),
        size_t(std::max(0, owner->jpegTablesLength())), error, size_t(256) << 20, 13, &badData);
    // Data the decoder calls bad (a JPEG tag's own broken Huffman table)
    // makes the movie invalid, as the same bitmap placed by a timeline does.
    if (badData) owner->report(coreplayer::MovieError::BadTagData, "bitmap " + name + ": " + error, true);
    std::vector<uint32_t> words;
    int32_t w = 0, h = 0;
    if (!decoded || !coreplayer::bitmapWords(*decoded, words, w, h)) return nullptr;
    const bool alpha = decoded->hasAlpha();
    // The reference made here passes to the caller, which gives it to bind. An invalid bitmap is
    // released on the spot.
    auto* impl = new BitmapDataImpl(w, h, alpha, 0);
    if (!impl->isValid()) {
        impl->release();
        return nullptr;
    }
    // The decoded words are premultiplied already; an image without alpha is opaque.
    for (int32_t y = 0; y < h; ++y) {
        // The decoded words are packed w to a row, while row(y) finds the target row by itself.
        // The product is formed in size_t, so a large image cannot overflow an int32.
        const uint32_t* from = &words[size_t(y) * size_t(w)];
        uint32_t* to = impl->row(y);
        for (int32_t x = 0; x < w; ++x) to[x] = alpha ? from[x] : from[x] | 0xff000000u;
    }
    return impl;
}

void construct(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    // A plain call without construction changes nothing.
    if (!c.constructing || !self) return;
    BitmapDataImpl* impl = nullptr;
    if (c.argc() >= 2) {
        const int32_t w = rt.toInt32(c.arg(0)), h = rt.toInt32(c.arg(1));
        // Missing arguments mean a transparent bitmap and a fill of 0xFFFFFFFF.
        const bool transparent = c.argc() < 3 || rt.toBoolean(c.arg(2));
        const uint32_t fill = c.argc() < 4 ? 0xFFFFFFFFu : u32(rt, c.arg(3));
        // The size is checked before anything is allocated, and the sizes allowed depend on the
        // content version.
        if (w > 0 && h > 0 && coreplayer::isBitmapSizeAllowed(rt.contentVersion(), w, h)) {
            impl = new BitmapDataImpl(w, h, transparent,
                                      coreplayer::storedColour(transparent ? coreplayer::kBitmapDataTransparent
                                                                           : coreplayer::kBitmapDataOpaque,
                                                               fill));
            // The allocation may still fail for an allowed size. The reference is then dropped and
            // the pointer cleared, so the refusal below covers this case too.
            if (!impl->isValid()) {
                impl->release();
                impl = nullptr;
            }
        }
    }
    if (impl) bind(rt, self, impl);
    else c.thisValue = ScriptAtom::undefined(); // construction refused
}

// Runs on the class itself, so this is the constructor and its prototype member gives the new
// object its methods. The constructor is not called, and a name that finds no bitmap leaves the
// result unset.
void loadBitmap(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    ScriptObject* cls = c.thisValue.object();
    if (!side || !cls || !c.argc()) return;
    BitmapDataImpl* impl = libraryBitmap(*side, rt.toUtf8(c.arg(0)));
    if (!impl) return;
    ScriptObject* o = rt.newObject();
    o->setPrototype(rt.getMember(cls, rt.nPrototype));
    bind(rt, o, impl);
    c.result = rt.objectValue(o);
}

void copyPixels(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    BitmapArguments a;
    // A code other than 0 is both the test and the answer; the other two-bitmap operations use the
    // same pattern.
    if (int code = readBitmapArguments(c, a)) {
        c.result = rt.integer(code);
        return;
    }
    BitmapDataImpl* alpha = nullptr;
    int32_t ax = 0, ay = 0;
    bool merge = false;
    if (c.argc() >= 5) {
        BitmapDataImpl* ab = valueToBitmapData(rt, c.arg(3), false);
        // Only a transparent bitmap with a real size can supply alpha. Any other value is ignored,
        // and the copy goes on without an alpha source rather than failing.
        if (ab && ab->surfaceWidth() > 0 && ab->surfaceHeight() > 0 &&
            ab->surfaceFormat() == coreplayer::kBitmapDataTransparent)
            alpha = ab;
        if (!readPoint(rt, c.arg(4), ax, ay)) ax = ay = 0;
    }
    // The copy blends when mergeAlpha is true; without the argument it does.
    if (c.argc() >= 6) merge = rt.toBoolean(c.arg(5));
    else merge = false;
    // (The copy reads its source rectangle whole first, so a bitmap copied
    // onto itself overlapping reads what it held.)
    changed(self, self.copyPixels(*a.source, a.rect, a.x, a.y, alpha, ax, ay, merge));
    c.result = rt.integer(0);
}

void applyFilter(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    BitmapArguments a;
    if (int code = readBitmapArguments(c, a)) {
        c.result = rt.integer(code);
        return;
    }
    coreplayer::BitmapFilter* filter = filterOf(rt, c.arg(3));
    if (!filter) {
        c.result = rt.integer(-5);
        return;
    }
    coreplayer::FilterEnv env;
    // The filter is told the content version, as its result may depend on it.
    env.swfVersion = rt.contentVersion();
    SRECT touched;
    // A failed filter returns before the change is marked.
    if (self.applyFilter(*a.source, a.rect, a.x, a.y, *filter, env, touched) != BitmapDataImpl::FilterResult::kOk) {
        c.result = rt.integer(-6);
        return;
    }
    changed(self, touched);
    c.result = rt.integer(0);
}

void threshold(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    BitmapArguments a;
    if (int code = readBitmapArguments(c, a)) {
        c.result = rt.integer(code);
        return;
    }
    // The position in this table is what self.threshold receives as op, so the entries must not be
    // reordered.
    static const char* const ops[] = {"<", ">", "==", "!=", "<=", ">="};
    const std::string text = rt.toUtf8(c.arg(3));
    // Text that matches no operator leaves 0, which is "<".
    int32_t op = 0;
    for (int32_t i = 0; i < 6; ++i)
        if (text == ops[i]) {
            op = i;
            break;
        }
    const uint32_t value = u32(rt, c.arg(4));
    // Without these arguments the replacement colour is 0 and the mask keeps all bits.
    uint32_t color = 0, mask = 0xFFFFFFFFu;
    bool copySource = false;
    if (c.argc() >= 6) {
        color = u32(rt, c.arg(5));
        // From content version 9 on the colour is multiplied by its own alpha first; older content
        // has it used as given.
        if (rt.contentVersion() >= 9) color = coreplayer::premultiplyARGB(color, color >> 24);
        if (c.argc() >= 7) {
            mask = u32(rt, c.arg(6));
            if (c.argc() >= 8) copySource = rt.toBoolean(c.arg(7));
        }
    }
    const uint32_t n = self.threshold(*a.source, a.rect, a.x, a.y, value, color, mask, op, copySource);
    // The operation returns a count and not an area, so the whole destination rectangle is marked.
    changed(self, BitmapDataImpl::destRectFor(a.rect, a.x, a.y));
    // The count is unsigned and goes out as a number, since it need not fit the int32 that
    // rt.integer takes elsewhere.
    c.result = rt.number(n);
}

// The stage's anti-aliasing factor of the calling content, 1 without one.
int32_t drawFactor(ScriptRuntime& rt) {
    coreplayer::CorePlayer* p = rt.player ? rt.player->corePlayer() : nullptr;
    coreplayer::DisplayList* list = p ? p->mainDisplayList() : nullptr;
    const int32_t f = list ? list->getAntialiasFactor() : 1;
    // A factor other than 1, 2, 4, 8 or 16 counts as 1.
    return f == 1 || f == 2 || f == 4 || f == 8 || f == 16 ? f : 1;
}

// Reads the arguments, paints the source through paintInto either straight into the bitmap or into
// a separate layer, and marks the clip as changed. The source is a bitmap if the first argument is
// one, else a display object.
void draw(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    // Set first, so the early returns below that store no code of their own answer 0.
    c.result = rt.integer(0);
    BitmapDataImpl* sourceBitmap = valueToBitmapData(rt, c.arg(0), false);
    GeometryMatrix m;
    coreplayer::ColorTransform ct{0, 256, 0, 256, 0, 256, 0, 256, 0};
    SRECT clip = self.bounds();
    bool smooth = false;
    if (c.argc() >= 2 && !valueToMatrix(rt, c.arg(1), m)) {
        c.result = rt.integer(-4);
        return;
    }
    // Unlike a bad matrix, a transform, blend mode or clip that does not read does not stop the
    // draw. The blend mode then stays 1 and the clip stays the whole bitmap.
    if (c.argc() >= 3) valueToColorTransform(rt, c.arg(2), ct);
    int blend = 1;
    if (c.argc() >= 4) valueToBlendMode(rt, c.arg(3), blend);
    if (c.argc() >= 5) {
        GeometryRect r;
        if (valueToRect(rt, c.arg(4), r)) {
            const SRECT given = toSRECT(r);
            // Cut to the bitmap's own area, because the loop at the end writes pixels without
            // further checks. On a bitmap 100 wide, x from 90 to 130 becomes 90 to 100.
            clip = SRECT{std::max(given.xmin, 0), std::min(given.xmax, self.surfaceWidth()), std::max(given.ymin, 0),
                         std::min(given.ymax, self.surfaceHeight())};
        }
    }
    if (c.argc() >= 6) smooth = rt.toBoolean(c.arg(5));
    // Comes before the source checks, so an empty clip answers 0 even when the source is unusable.
    if (clip.xmax <= clip.xmin || clip.ymax <= clip.ymin) return;
    // The translation is held in twips, 20 to a pixel, so 200 becomes 10.
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.tx / 20.0, m.ty / 20.0};
    SObject* node = nullptr;
    if (sourceBitmap) {
        if (!sourceBitmap->isValid()) {
            c.result = rt.integer(-3);
            return;
        }
    } else {
        node = valueToDisplayObject(rt, c.arg(0));
        if (!node) {
            c.result = rt.integer(-2);
            return;
        }
        // Content of another domain is drawn only where a policy check granted it.
        auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
        if (side && side->clipLoads() && !side->clipLoads()->mayReadPixels(node)) {
            c.result = rt.integer(-5);
            return;
        }
    }
    const int32_t factor = drawFactor(rt);
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    coreplayer::GradRampHashTable* ramps = player ? &player->rampCache() : nullptr;
    // The given matrix in the player's form, on a display list or not.
    const bool useFloat = player ? player->useFloatMatrices() : node && node->useFloatMatrices();
    // The source painted into `into` under a blend mode (1: normal).
    auto paintInto = [&](BitmapDataImpl& into, int mode) {
        // Modes 3 to 14 go through a layer. The rest, including 0, 1 and 2, give 0, which means no
        // layer.
        const uint8_t layerBlend = mode >= 3 && mode <= 14 ? uint8_t(mode) : 0;
        if (sourceBitmap) {
            // The source was looked up without asking for a writable one, so it may still share
            // its image and have no surface to read.
            sourceBitmap->convertToSurface();
            // Read whole first: a bitmap drawn into itself reads what it held.
            const coreplayer::SurfacePixels p = sourceBitmap->surface();
            std::vector<uint32_t> copy(size_t(p.width) * size_t(p.height));
            for (int32_t y = 0; y < p.height; ++y)
                std::copy(p.row(y), p.row(y) + p.width, copy.begin() + ptrdiff_t(y) * p.width);
            // The copy has no padding between rows, hence a row step of width times 4 bytes.
            const coreplayer::SurfacePixels pixels{copy.data(), p.width, p.height, p.width * 4};
            // Copied as stored when drawn plainly at its own size, else
            // rasterised at the display list's anti-aliasing (through a
            // layer when blended).
            if (!layerBlend && coreplayer::bitmapDrawCopies(matrix, ct, clip, p.width, p.height, useFloat)) {
                const double identity[6] = {1, 0, 0, 1, 0, 0};
                into.drawBitmap(pixels, identity, ct, clip, smooth);
            } else {
                coreplayer::rasteriseBitmapDraw(into.surface(), pixels, matrix, ct, clip, smooth, factor, useFloat,
                                                rt.contentVersion(), -1, layerBlend, ramps,
                                                player ? player->telemetry() : nullptr);
            }
            return;
        }
        // Content is in twips; the node's own matrix is left out, the one
        // given is applied, and the blend given stands in for the node's own.
        coreplayer::RenderPaint paint(into.surface(), factor, &clip, ramps);
        paint.raster().setContentVersion(rt.contentVersion());
        paint.raster().telemetry = player ? player->telemetry() : nullptr;
        // The node is changed in place for the rendering only. Its matrix and blend mode are saved
        // here and put back below, so an early return added in between would leave the displayed
        // object altered.
        const coreplayer::MATRIX saved = node->matrix;
        const uint8_t ownBlend = node->aux().blendMode;
        node->matrix = coreplayer::MATRIX{coreplayer::MATRIX::kFixedOne, 0, 0, coreplayer::MATRIX::kFixedOne, 0, 0, 0};
        if (layerBlend) node->setBlendMode(layerBlend);
        const coreplayer::MATRIX toDevice = coreplayer::drawDeviceMatrix(matrix, factor, useFloat);
        coreplayer::renderSubtree(*node, toDevice, ct, paint);
        node->matrix = saved;
        node->setBlendMode(ownBlend);
        paint.finish(nullptr);
    };
    constexpr int kBlendAlpha = 11, kBlendErase = 12;
    if (blend == kBlendAlpha || blend == kBlendErase) {
        // The draw's coverage keeps or clears the pixels there; an opaque
        // bitmap's pixels cannot become transparent.
        if (self.surfaceFormat() != coreplayer::kBitmapDataTransparent) return;
        // The source is painted normally into a transparent layer of the same size, and only the
        // coverage it leaves there is applied to this bitmap.
        BitmapDataImpl* layer = new BitmapDataImpl(self.surfaceWidth(), self.surfaceHeight(), true, 0);
        if (layer->isValid()) {
            paintInto(*layer, 1);
            self.keepByCoverage(*layer, clip, blend == kBlendErase);
        }
        // Released whether or not it got its pixels; this function holds the only reference it
        // created.
        layer->release();
    } else {
        paintInto(self, blend);
        // Blending can leave other alpha values behind, so each pixel in the clip is set back to
        // full alpha, which an opaque bitmap must have.
        if (self.surfaceFormat() == coreplayer::kBitmapDataOpaque)
            for (int32_t y = clip.ymin; y < clip.ymax; ++y)
                for (int32_t x = clip.xmin; x < clip.xmax; ++x) self.row(y)[x] |= 0xff000000u;
    }
    // The earlier returns skip this mark, and none of them comes after painting has begun.
    self.markChanged(clip, true);
}

void perlinNoise(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    const double baseX = rt.toNumber(c.arg(0)), baseY = rt.toNumber(c.arg(1));
    // The limit of 30 also bounds the two offset vectors sized from it below.
    const int32_t octaves = clampedInt(rt, c.arg(2), 0, 30);
    const int32_t seed = rt.toInt32(c.arg(3));
    const bool stitch = rt.toBoolean(c.arg(4)), fractal = rt.toBoolean(c.arg(5));
    const uint32_t channels = c.argc() < 7 ? 7u : u32(rt, c.arg(6));
    const bool gray = c.argc() >= 8 && rt.toBoolean(c.arg(7));
    // One entry more than needed, so data() points at real storage even with 0 octaves. Octaves
    // without an offset keep 0.
    std::vector<double> ox(size_t(octaves) + 1, 0.0), oy(size_t(octaves) + 1, 0.0);
    if (c.argc() >= 9)
        if (ScriptObject* offsets = c.arg(8).object()) {
            ScriptAtom x = rt.getMember(offsets, "x"), y = rt.getMember(offsets, "y");
            // An object with both x and y is one offset shared by all octaves. Otherwise it is
            // read as a list with one point per octave.
            if (!x.isUndefined() && !y.isUndefined()) {
                std::fill(ox.begin(), ox.end(), rt.toNumber(x));
                std::fill(oy.begin(), oy.end(), rt.toNumber(y));
            } else {
                const int32_t n = rt.toInt32(rt.getMember(offsets, rt.nLength));
                // Stops at the number of octaves as well, so a longer list cannot write past the
                // vectors.
                for (int32_t i = 0; i < n && i < octaves; ++i) {
                    ScriptAtom e;
                    if (!offsets->getElement(i, e)) continue;
                    ScriptObject* p = e.object();
                    if (!p) continue;
                    ScriptAtom px = rt.getMember(p, "x"), py = rt.getMember(p, "y");
                    if (!px.isUndefined()) ox[size_t(i)] = rt.toNumber(px);
                    if (!py.isUndefined()) oy[size_t(i)] = rt.toNumber(py);
                }
            }
        }
    // On failure the result stays at the -1 the dispatcher set.
    if (!self.perlinNoise(baseX, baseY, octaves, seed, stitch, fractal, channels, gray, ox.data(), oy.data())) return;
    changedAll(self);
    c.result = rt.integer(0);
}

void hitTest(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    int32_t x0, y0;
    if (!readPoint(rt, c.arg(0), x0, y0)) {
        c.result = rt.integer(-2);
        return;
    }
    // Kept within one byte, the range of an alpha value.
    const uint32_t t0 = uint32_t(clampedInt(rt, c.arg(1), 0, 255));
    GeometryRect r;
    int32_t px, py;
    bool hit;
    // The value is tried as a rectangle, then as a point, then as a bitmap. The first reading that
    // works wins, so the order matters for an object that would fit more than one.
    if (valueToRect(rt, c.arg(2), r)) {
        hit = self.hitTestRect(t0, x0, y0, toSRECT(r));
    } else if (readPoint(rt, c.arg(2), px, py)) {
        hit = self.hitTestPoint(t0, x0, y0, px, py);
    } else {
        BitmapDataImpl* other = valueToBitmapData(rt, c.arg(2), true);
        if (!other || !other->isValid()) {
            c.result = rt.integer(-3);
            return;
        }
        int32_t x1 = 0, y1 = 0;
        // A missing second point means (0, 0), but one that is given and does not read is an
        // error.
        if (c.argc() >= 4 && !readPoint(rt, c.arg(3), x1, y1)) {
            c.result = rt.integer(-4);
            return;
        }
        const uint32_t t1 = c.argc() < 5 ? 1u : uint32_t(clampedInt(rt, c.arg(4), 0, 255));
        hit = self.hitTestBitmap(t0, x0, y0, *other, t1, x1, y1);
    }
    // A completed test answers a boolean, while the failures above answer negative numbers.
    c.result = ScriptAtom::boolean(hit);
}

void paletteMap(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    BitmapArguments a;
    if (int code = readBitmapArguments(c, a)) {
        c.result = rt.integer(code);
        return;
    }
    std::vector<uint32_t> tables[4];
    // A channel whose argument is not an object, or is an empty list, passes a null table.
    const uint32_t* given[4] = {nullptr, nullptr, nullptr, nullptr};
    for (int ch = 0; ch < 4; ++ch) {
        ScriptObject* list = c.arg(size_t(3 + ch)).object();
        if (!list) continue;
        const int32_t n = rt.toInt32(rt.getMember(list, rt.nLength));
        if (n <= 0) continue;
        // Always 256 entries, so each byte value has one. A list of 2 fills entries 0 and 1 and
        // leaves the others 0; entries past 255 are not read.
        tables[ch].assign(256, 0);
        for (int32_t i = 0; i < std::min(n, 256); ++i) {
            ScriptAtom e;
            if (list->getElement(i, e)) tables[ch][size_t(i)] = u32(rt, e);
        }
        // Points into tables, which must stay alive and keep its size until the call below is
        // done.
        given[ch] = tables[ch].data();
    }
    changed(self, self.paletteMap(*a.source, a.rect, a.x, a.y, given[0], given[1], given[2], given[3]));
}

void noise(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    const int32_t seed = rt.toInt32(c.arg(0));
    const int32_t low = c.argc() >= 2 ? clampedInt(rt, c.arg(1), 0, 255) : 0;
    // The lower limit is low itself, so the range cannot turn round: low 200 with high 100 gives
    // 200 for both.
    const int32_t high = c.argc() >= 3 ? clampedInt(rt, c.arg(2), low, 255) : 255;
    uint32_t channels = 7;
    bool gray = false;
    if (c.argc() >= 4) {
        channels = u32(rt, c.arg(3));
        gray = c.argc() >= 5 && rt.toBoolean(c.arg(4));
    }
    self.noise(seed, uint32_t(low), uint32_t(high), channels, gray);
    changedAll(self);
    c.result = rt.integer(0);
}

// Runs one selector on this bitmap; result starts at -1.
void bitmapMethod(NativeCall& c, BitmapDataImpl& self) {
    ScriptRuntime& rt = c.rt;
    const int32_t format = self.surfaceFormat();
    switch (c.selector) {
    case GetWidth: c.result = rt.integer(self.surfaceWidth()); break;
    case GetHeight: c.result = rt.integer(self.surfaceHeight()); break;
    case GetRectangle: c.result = newRectangle(rt, 0, 0, self.surfaceWidth(), self.surfaceHeight()); break;
    case GetTransparent: c.result = ScriptAtom::boolean(format == coreplayer::kBitmapDataTransparent); break;
    case GetPixel:
        // Drops the alpha byte, so the answer is never negative. GetPixel32 keeps it, and
        // 0xFFFFFFFF comes out as -1.
        c.result = rt.integer(int32_t(self.getPixel32(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1))) & 0xFFFFFFu));
        break;
    case GetPixel32:
        c.result = rt.integer(int32_t(self.getPixel32(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)))));
        break;
    case SetPixel:
        self.setPixel(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)), u32(rt, c.arg(2)) & 0xFFFFFFu);
        c.result = rt.integer(0);
        break;
    case SetPixel32:
        self.setPixel32(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)), u32(rt, c.arg(2)));
        c.result = rt.integer(0);
        break;
    case FillRect: {
        GeometryRect r;
        // Leaving the switch here keeps the preset -1 as the answer.
        if (!valueToRect(rt, c.arg(0), r)) break;
        const SRECT rect = toSRECT(r);
        // The colour is converted to the form this bitmap's format stores before it is written.
        self.fillRect(rect, coreplayer::storedColour(format, u32(rt, c.arg(1))));
        changed(self, rect);
        c.result = rt.integer(0);
        break;
    }
    case CopyPixels: copyPixels(c, self); break;
    case ApplyFilter: applyFilter(c, self); break;
    case Scroll:
        self.scroll(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)));
        changedAll(self);
        c.result = rt.integer(0);
        break;
    case Threshold: threshold(c, self); break;
    case Draw: draw(c, self); break;
    case PixelDissolve: {
        BitmapArguments a;
        if (int code = readBitmapArguments(c, a)) {
            c.result = rt.integer(code);
            break;
        }
        const uint32_t fill = c.argc() >= 6 ? u32(rt, c.arg(5)) : 0;
        const int32_t seed = self.pixelDissolve(*a.source, a.rect, a.x, a.y, rt.toInt32(c.arg(3)),
                                                rt.toInt32(c.arg(4)), fill);
        changed(self, BitmapDataImpl::destRectFor(a.rect, a.x, a.y));
        // The seed that the operation returns is the answer, not a status code.
        c.result = rt.integer(seed);
        break;
    }
    case FloodFill: {
        SRECT touched;
        // Starts empty so that a fill which writes nothing also marks nothing.
        SRECT::setEmpty(touched);
        const bool wrote =
            self.floodFill(rt.toInt32(c.arg(0)), rt.toInt32(c.arg(1)), coreplayer::storedColour(format, u32(rt, c.arg(2))), touched);
        const bool any = wrote && !SRECT::isEmpty(touched);
        if (any) self.markChanged(touched, true);
        // Answers 1 when pixels were written and 0 when none were, so 0 does not mean success here
        // as it does for other methods.
        c.result = rt.integer(any ? 1 : 0);
        break;
    }
    case GetColorBoundsRect: {
        const uint32_t mask = u32(rt, c.arg(0));
        uint32_t color = u32(rt, c.arg(1));
        // A transparent bitmap stores its pixels multiplied by alpha, so the colour sought must
        // take the same form to match.
        if (format == coreplayer::kBitmapDataTransparent) color = coreplayer::premultiplyARGB(color, color >> 24);
        const bool find = c.argc() < 3 || rt.toBoolean(c.arg(2));
        const SRECT b = self.getColorBoundsRect(mask, color, find);
        // Turns edges into a position and size: xmin 2 and xmax 5 give a width of 3.
        c.result = newRectangle(rt, b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin);
        break;
    }
    case PerlinNoise: perlinNoise(c, self); break;
    case ColorTransformOp: {
        GeometryRect r;
        coreplayer::ColorTransform ct;
        if (!valueToRect(rt, c.arg(0), r)) {
            c.result = rt.integer(-2);
            break;
        }
        if (!valueToColorTransform(rt, c.arg(1), ct)) {
            c.result = rt.integer(-3);
            break;
        }
        self.colorTransform(toSRECT(r), ct);
        changed(self, toSRECT(r));
        break;
    }
    case HitTest: hitTest(c, self); break;
    case PaletteMap: paletteMap(c, self); break;
    case Merge: {
        BitmapArguments a;
        if (int code = readBitmapArguments(c, a)) {
            c.result = rt.integer(code);
            break;
        }
        // Without the seventh argument the last multiplier is 256, the top of the range the other
        // three are clamped to.
        const uint32_t alpha = c.argc() >= 7 ? uint32_t(clampedInt(rt, c.arg(6), 0, 256)) : 256u;
        changed(self, self.merge(*a.source, a.rect, a.x, a.y, uint32_t(clampedInt(rt, c.arg(3), 0, 256)),
                                 uint32_t(clampedInt(rt, c.arg(4), 0, 256)),
                                 uint32_t(clampedInt(rt, c.arg(5), 0, 256)), alpha));
        break;
    }
    case Noise: noise(c, self); break;
    case CopyChannel: {
        BitmapArguments a;
        if (int code = readBitmapArguments(c, a)) {
            c.result = rt.integer(code);
            break;
        }
        changed(self, self.copyChannel(*a.source, a.rect, a.x, a.y, u32(rt, c.arg(3)), u32(rt, c.arg(4))));
        break;
    }
    case Clone: {
        BitmapDataImpl* copy = self.clone();
        if (!copy) break;
        // A copy without pixels is released at once, since no object will take its reference over.
        if (!copy->isValid()) {
            copy->release();
            break;
        }
        ScriptObject* o = rt.newObject();
        // The prototype comes from the object being cloned, so a clone of a subclass object keeps
        // that class's methods. The constructor does not run.
        o->setPrototype(rt.getMember(c.thisValue.object(), rt.nProto));
        bind(rt, o, copy);
        c.result = rt.objectValue(o);
        break;
    }
    case Dispose:
        // Marked before the pixels are given up, while the bounds still describe them.
        changedAll(self);
        self.dispose();
        break;
    case GenerateFilterRect: {
        GeometryRect r;
        if (!valueToRect(rt, c.arg(0), r)) break;
        coreplayer::BitmapFilter* filter = filterOf(rt, c.arg(1));
        if (!filter) {
            c.result = rt.integer(-2);
            break;
        }
        const SRECT out = BitmapDataImpl::filterOutputRect(*filter, self.bounds(), toSRECT(r));
        // An empty output may carry any edges, so it is answered as four zeros rather than as a
        // negative size.
        if (SRECT::isEmpty(out)) c.result = newRectangle(rt, 0, 0, 0, 0);
        else c.result = newRectangle(rt, out.xmin, out.ymin, out.xmax - out.xmin, out.ymax - out.ymin);
        break;
    }
    case Compare: {
        BitmapDataImpl* other = valueToBitmapData(rt, c.arg(0), true);
        if (!other || !other->isValid()) {
            c.result = rt.integer(-2);
            break;
        }
        // Both bitmaps must have the same size before they are compared; width and height have
        // codes of their own.
        if (other->surfaceWidth() != self.surfaceWidth()) {
            c.result = rt.integer(-3);
            break;
        }
        if (other->surfaceHeight() != self.surfaceHeight()) {
            c.result = rt.integer(-4);
            break;
        }
        BitmapDataImpl* diff = BitmapDataImpl::compare(self, *other);
        // When the comparison makes no bitmap the answer is the number 0, otherwise a new bitmap
        // object.
        if (!diff) {
            c.result = rt.integer(0);
            break;
        }
        c.result = newBitmapDataFor(rt, diff);
        diff->release(); // the new object holds its own reference
        break;
    }
    default: break;
    }
}

void dispatchBitmapData(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        construct(c);
        return;
    }
    if (c.selector == LoadBitmap) {
        loadBitmap(c);
        return;
    }
    if (!((c.selector >= 1 && c.selector <= 24) || c.selector >= 100)) return;
    // Set before the bitmap is looked up, so the early returns below and methods that store
    // nothing answer -1.
    c.result = rt.integer(-1);
    // These selectors do not touch pixel values, so a bitmap that shares its image is not given a
    // surface just for them.
    const bool readOnly = c.selector == Dispose || c.selector == GenerateFilterRect || c.selector == GetWidth ||
                          c.selector == GetHeight || c.selector == GetRectangle;
    BitmapDataImpl* self = valueToBitmapData(rt, c.thisValue, !readOnly);
    if (!self) return;
    // The size getters and dispose still see a bitmap that lost its pixels.
    if (!readOnly && !self->surface().pixels && !self->sharesImage()) return;
    bitmapMethod(c, *self);
    // A method may have given the bitmap pixels of its own or freed them.
    if (BitmapDataHolder* h = holderOf(c.thisValue.object())) h->updateMemoryAccounting();
}

} // namespace

// The pointer is borrowed from the object's holder. It can be a bitmap without pixels, so callers
// that need pixels test for them.
BitmapDataImpl* valueToBitmapData(ScriptRuntime&, ScriptAtom v, bool forWriting) {
    BitmapDataHolder* h = holderOf(v.object());
    BitmapDataImpl* impl = h ? h->impl : nullptr;
    // Writing needs a surface of the bitmap's own, so the shared image is converted first. A
    // caller that only reads passes false and avoids that cost.
    if (impl && forWriting && impl->sharesImage()) impl->convertToSurface();
    return impl;
}

SObject* valueToDisplayObject(ScriptRuntime& rt, ScriptAtom v) {
    // An object is asked for its display node directly. Text is resolved as a target path, which
    // needs a player side, and other values give null.
    if (ScriptObject* o = v.object()) return displayObjectNode(o);
    if (!v.isText()) return nullptr;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    return side ? side->resolveTarget(nullptr, rt.toString16(v)) : nullptr;
}

ScriptAtom newBitmapDataFor(ScriptRuntime& rt, BitmapDataImpl* impl) {
    // Looked up at each call, so the new object comes from the class the name holds at that
    // moment; without one the answer is undefined.
    ScriptObject* cls = classByDottedName(rt, "tevix.display.BitmapData");
    if (!impl || !cls) return ScriptAtom::undefined();
    const ScriptAtom args[2] = {rt.integer(1), rt.integer(1)};
    ScriptAtom made = rt.construct(rt.objectValue(cls), args);
    ScriptObject* o = made.object();
    if (!o) return ScriptAtom::undefined();
    // The 1 x 1 bitmap the constructor made gives way to the given one.
    impl->addRef();
    bind(rt, o, impl);
    return made;
}

bool valueToBlendMode(ScriptRuntime& rt, ScriptAtom v, int& mode) {
    // No value means normal blending and counts as success. Wherever the answer is false, mode is
    // left unwritten, so callers set a default first.
    if (v.isUndefinedOrNull()) {
        mode = 1;
        return true;
    }
    if (v.isNumber()) {
        const double d = std::trunc(v.numberValue());
        // The fraction is cut off before the test: 1.9 gives 1, while 0.5 becomes 0 and is
        // refused. Written as a negated range so that NaN is refused too.
        if (!(d >= 1 && d <= 15)) return false;
        mode = static_cast<int>(d);
        return true;
    }
    if (!v.isText()) return false;
    const std::string text = rt.toUtf8(v);
    // This text is the only way to get mode 0, as numbers start at 1.
    if (text == "opaque") {
        mode = 0;
        return true;
    }
    // Names cover modes 1 to 14, so 15 can be given only as a number. The name pointer is tested
    // first because a mode may have none.
    for (int m = 1; m <= 14; ++m)
        if (const char* name = coreplayer::blendModeName(m); name && text == name) {
            mode = m;
            return true;
        }
    return false;
}

void installBitmapDataNatives(ScriptRuntime& rt) {
    ScriptObject* display = packageObject(rt, {"tevix", "display"});
    const NativeMethod methods[] = {
        {"getPixel", GetPixel},     {"setPixel", SetPixel},
        {"fillRect", FillRect},     {"copyPixels", CopyPixels},
        {"applyFilter", ApplyFilter}, {"scroll", Scroll},
        {"threshold", Threshold},   {"draw", Draw},
        {"pixelDissolve", PixelDissolve}, {"getPixel32", GetPixel32},
        {"setPixel32", SetPixel32}, {"floodFill", FloodFill},
        {"getColorBoundsRect", GetColorBoundsRect}, {"perlinNoise", PerlinNoise},
        {"colorTransform", ColorTransformOp}, {"hitTest", HitTest},
        {"paletteMap", PaletteMap}, {"merge", Merge},
        {"noise", Noise},           {"copyChannel", CopyChannel},
        {"clone", Clone},           {"dispose", Dispose},
        {"generateFilterRect", GenerateFilterRect}, {"compare", Compare},
    };
    ScriptObject* ctor = nullptr;
    ScriptObject* proto =
        installNativeClass(rt, kBitmapDataNatives, dispatchBitmapData, Construct, "BitmapData", methods, &ctor);
    // These are properties backed by native getters, whose selectors start at 100.
    addAccessors(rt, proto, kBitmapDataNatives,
                 {{"width", GetWidth}, {"height", GetHeight}, {"rectangle", GetRectangle},
                  {"transparent", GetTransparent}});
    // Set on the constructor and not on the prototype, since it makes a bitmap and does not work
    // on one.
    rt.setMember(ctor, "loadBitmap", rt.objectValue(rt.newNativeFunction(kBitmapDataNatives, LoadBitmap)),
                 VarFlags::DontEnum);
    // The class is reached through its package instead of a global name, and newBitmapDataFor
    // looks it up there by its dotted name.
    rt.global->deleteMember(rt.intern("BitmapData"));
    rt.setMember(display, "BitmapData", rt.objectValue(ctor), VarFlags::DontEnum);
}

} // namespace avm1
