// Script BitmapData over its native container: argument handling, the
// straight colours of script against the premultiplied store, clipping and
// the change notices that keep displays of the pixels current.
#include "api/display/BitmapNatives.h"

#include "api/display/FilterGlue.h"
#include "api/display/GeomGlue.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/JpegEncoder.h"
#include "render/bitmap/JpegXrEncoder.h"
#include "render/bitmap/PngEncoder.h"

#include "gc/GC.h"
#include "vm/AvmCore.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/builtins/ByteArrayObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

// The static cast relies on every core that runs these natives being a PlayerAvmCore.
PlayerAvmCore& playerCore(const ScriptObject* o) { return *static_cast<PlayerAvmCore*>(o->core()); }

// A point coordinate: truncated toward zero, NaN as 0, clamped.
int32_t pointCoord(double v) {
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    // The limits are compared as doubles before the cast, because converting an out-of-range
    // double to int32_t is undefined. Infinities end at the limits too.
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

// Cuts a rectangle to the bitmap's surface. One that misses the surface comes back empty rather
// than inverted: 120 to 150 across a bitmap 100 wide gives xmin 120 and xmax 100, and xmax is then
// raised to 120. Loops over it run zero times and its area is 0, but its xmin may still lie
// outside the bitmap, so no row may be addressed from it without testing for emptiness.
SRECT clipTo(const SRECT& r, const BitmapDataImpl& b) {
    SRECT c{std::max(r.xmin, 0), std::min(r.xmax, b.surfaceWidth()), std::max(r.ymin, 0),
            std::min(r.ymax, b.surfaceHeight())};
    if (c.xmax < c.xmin)
        c.xmax = c.xmin;
    if (c.ymax < c.ymin)
        c.ymax = c.ymin;
    return c;
}

// Null for a null object as well as for one of another class, so one test after the call covers
// both.
ByteArrayObject* asByteArray(ScriptObject* o) { return dynamic_cast<ByteArrayObject*>(o); }

} // namespace

namespace {

// How a displacement filter reads its map: a copy of the map bitmap's
// pixels as they are when the filter is converted.
std::shared_ptr<const DisplacementMapPixels> readFilterMap(PlayerAvmCore&, ScriptObject* object) {
    auto* map = dynamic_cast<BitmapDataObject*>(object);
    BitmapDataImpl* impl = map ? map->impl() : nullptr;
    // A map that is no BitmapData, or one with no pixels left, yields null instead of throwing.
    if (!impl)
        return nullptr;
    if (impl->sharesImage())
        impl->convertToSurface();
    return impl->isValid() ? impl->mapPixels() : nullptr;
}

} // namespace

// Any map bitmap a filter can name is made through this class, so the
// reader is in place before the first one is read.
BitmapDataClass::BitmapDataClass(VTable* cvtable) : ClassClosure(cvtable) {
    // Lets the class make an instance without running the script constructor; compare() uses this
    // to wrap pixels it already has.
    createInstanceProc = createInstanceOf<BitmapDataObject>;
    createDefaultPrototype();
    setFilterMapReader(readFilterMap);
}

// The collector is kept: the core may be gone when the object is reaped.
BitmapDataObject::BitmapDataObject(VTable* ivtable, ScriptObject* delegate)
    : ScriptObject(ivtable, delegate), gc_(core()->GetGC()) {}

// With null, setImpl skips the branch that asks for core(), and the accounting goes through the
// kept collector, so nothing here touches a core that may be gone. All bytes still reported are
// given back.
BitmapDataObject::~BitmapDataObject() { setImpl(nullptr); }

uint64_t BitmapDataObject::bytesUsed() const { return ScriptObject::bytesUsed() + (impl_ ? impl_->byteSize() : 0); }

// Takes over the caller's reference to `impl` without adding one, and releases the one held
// before. The current container must therefore not be passed in again, since it would be released
// while still in use. Null detaches the pixels.
void BitmapDataObject::setImpl(BitmapDataImpl* impl) {
    BitmapDataImpl* old = impl_;
    impl_ = impl;
    // The surface counts in the cache of the player whose script holds it.
    if (impl_) {
        auto* player = dynamic_cast<CorePlayer*>(static_cast<PlayerAvmCore*>(core())->settings().host);
        impl_->setCache(player ? player->bitmapCache() : nullptr);
    }
    // The new size is reported before the old container goes, in one step for the difference
    // between the two.
    updateAccounting();
    if (old)
        old->release();
}

// The pixels count towards the collector's budget as memory it does not see,
// so that large bitmaps let the collector run sooner.
void BitmapDataObject::updateAccounting() {
    // Only the change since the last report is passed on: with 40000 bytes reported and 10000 now
    // held, 30000 are freed. It has to run after whatever may change byteSize(), as setImpl,
    // checkValid and dispose do, or the collector's budget drifts from the memory really held.
    uint64_t now = impl_ ? impl_->byteSize() : 0;
    if (now > reported_)
        gc_->reportExternalAlloc(size_t(now - reported_), 1);
    else if (now < reported_)
        gc_->reportExternalFree(size_t(reported_ - now), 1);
    reported_ = now;
}

// The gate the pixel methods pass through: it returns a container that is present and valid, or
// throws ArgumentError 2015. With `convert`, a bitmap that still shares a loaded image first gets
// a surface of its own, which code that reads or writes rows needs. Methods that want only the
// size or the lock pass false and leave the sharing in place.
BitmapDataImpl& BitmapDataObject::checkValid(bool convert) {
    if (impl_ && convert && impl_->sharesImage()) {
        impl_->convertToSurface();
        updateAccounting();
    }
    if (!impl_ || !impl_->isValid())
        toplevel()->throwArgumentError(2015);
    return *impl_;
}

void BitmapDataObject::checkValid() { checkValid(true); }

void BitmapDataObject::markLoadedFrom(String* url, int32_t permission) {
    // A null URL records an empty origin. Without a container there is nothing to mark and the
    // call is dropped.
    if (impl_)
        impl_->setOrigin(url ? std::string(Utf8String(url).c_str()) : std::string(), permission);
}

// Without a container the answer is 1, which pixelAccessVerdict takes as readable, just as it does
// the empty URL that loadedFrom gives in that case.
int32_t BitmapDataObject::loadedPermission() const { return impl_ ? impl_->originPermission() : 1; }

std::string BitmapDataObject::loadedFrom() const { return impl_ ? impl_->originUrl() : std::string(); }

TelemetryConnection* BitmapDataObject::telemetry() const {
    auto* player = dynamic_cast<CorePlayer*>(playerCore(this).settings().host);
    return player ? player->telemetry() : nullptr;
}

void BitmapDataObject::noteMade() {
    TelemetryConnection* t = telemetry();
    if (!t)
        return;
    // An id is drawn whenever there is a telemetry connection, even if regions have not started,
    // so spans recorded later can still name this bitmap. It must be set before the region below
    // is written, which carries it.
    telemetryId_ = t->nextBitmapDataId();
    if (t->regionsStarted() && impl_)
        t->writeBitmapDataRegion(".player.bitmapdata", 0, SRECT{0, impl_->surfaceWidth(), 0, impl_->surfaceHeight()},
                                 telemetryId_);
}

// Times one operation on a bitmap, from construction to destruction, so every way out of the
// caller's scope is covered. The caller sets `region` once it knows the area. The bitmap is held
// by reference and must outlive the span.
BitmapDataSpan::BitmapDataSpan(BitmapDataObject& bitmap, const char* name)
    : telemetry_(bitmap.telemetry()), bitmap_(bitmap), name_(name) {
    if (telemetry_ && telemetry_->regionsStarted())
        start_ = telemetry_->nowMicros();
    else
        telemetry_ = nullptr;
}

BitmapDataSpan::~BitmapDataSpan() {
    if (telemetry_ && start_ != 0)
        telemetry_->writeBitmapDataRegion(name_, start_, region, bitmap_.telemetryId());
}

void BitmapDataObject::ctor(int32_t width, int32_t height, bool transparent, uint32_t fillColor) {
    // A library subclass shows its bitmap character; the arguments are not
    // used.
    if (CharacterDef* c = libraryBitmapOfClass(this)) {
        BitmapDataImpl* impl = bitmapDataOfCharacter(*c);
        // Without pixels for the character, an empty 0 by 0 container is attached before the error
        // is thrown. An object that script still reaches then fails checkValid with the same 2015.
        setImpl(impl ? impl : new BitmapDataImpl(0, 0, transparent, 0));
        noteMade();
        if (!impl)
            toplevel()->throwArgumentError(2015);
        return;
    }
    int version = contentSwfVersion(core());
    BitmapDataImpl* impl;
    // The sign is tested first, so the size check sees positive values only. The limit depends on
    // the content's own SWF version, so the same size may pass for one movie and be refused for
    // another.
    if (width <= 0 || height <= 0 || !isBitmapSizeAllowed(version, width, height))
        impl = new BitmapDataImpl(0, 0, transparent, 0);
    else
        impl = new BitmapDataImpl(width, height, transparent,
                                  storedColour(transparent ? kBitmapDataTransparent : kBitmapDataOpaque, fillColor));
    // The object owns the container from here on; the local pointer stays good for the test below
    // because impl_ holds it.
    setImpl(impl);
    noteMade();
    if (!impl->isValid())
        toplevel()->throwArgumentError(2015);
}

int32_t BitmapDataObject::get_width() { return checkValid(false).surfaceWidth(); }
int32_t BitmapDataObject::get_height() { return checkValid(false).surfaceHeight(); }

bool BitmapDataObject::get_transparent() {
    BitmapDataImpl& b = checkValid(false);
    // While the image is shared, the image itself says whether it has alpha. Asking it avoids
    // making a surface just to answer this.
    return b.sharesImage() ? b.imageHasAlpha() : b.surfaceFormat() == kBitmapDataTransparent;
}

// Copies the pixels into a new object of the plain BitmapData class, even when this one is of a
// subclass. The object is constructed at 1 by 1 so that its constructor succeeds, and setImpl then
// swaps in the copy and releases that first surface.
BitmapDataObject* BitmapDataObject::clone() {
    BitmapDataImpl& b = checkValid(true);
    PlayerAvmCore& core = playerCore(this);
    auto* cls = static_cast<ClassClosure*>(
        AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8("tevix.display.BitmapData"), true)));
    Atom argv[3] = {cls->toAtom(), core.intToAtom(1), core.intToAtom(1)};
    auto* made = static_cast<BitmapDataObject*>(AvmCore::atomToScriptObject(cls->construct(2, argv)));
    BitmapDataImpl* copy = b.clone();
    if (!copy || !copy->isValid()) {
        // The copy has no owner yet, so it is released here before the throw.
        if (copy)
            copy->release();
        toplevel()->throwArgumentError(2015);
    }
    made->setImpl(copy);
    return made;
}

// The mask drops alpha: a pixel read as 0x80FF0000 gives 0x00FF0000.
uint32_t BitmapDataObject::getPixel(int32_t x, int32_t y) { return checkValid(true).getPixel32(x, y) & 0xffffff; }
uint32_t BitmapDataObject::getPixel32(int32_t x, int32_t y) { return checkValid(true).getPixel32(x, y); }
void BitmapDataObject::setPixel(int32_t x, int32_t y, uint32_t color) { checkValid(true).setPixel(x, y, color); }
void BitmapDataObject::setPixel32(int32_t x, int32_t y, uint32_t color) { checkValid(true).setPixel32(x, y, color); }

namespace {
// Reads a required Rectangle argument, throwing the null-argument error under `name` when it is
// missing. The result is not clipped: methods that walk rows of one bitmap put it through clipTo,
// while those that copy from a source hand it on as given together with the destination point.
SRECT rectArg(ScriptObject* self, ScriptObject* rect, const char* name) {
    if (!rect)
        self->toplevel()->throwNullArgumentError(name);
    SRECT r{0, 0, 0, 0};
    rectangleObjectToSRECT(playerCore(self), rect, r);
    return r;
}
} // namespace

void BitmapDataObject::fillRect(ScriptObject* rect, uint32_t color) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rect"), b);
    // The colour is converted for this bitmap's format, as an opaque and a transparent surface
    // store the same script colour differently.
    b.fillRect(r, storedColour(b.surfaceFormat(), color));
    b.markChanged(r, true);
}

void BitmapDataObject::floodFill(int32_t x, int32_t y, uint32_t color) {
    BitmapDataImpl& b = checkValid(true);
    SRECT changed;
    SRECT::setEmpty(changed);
    // `changed` starts empty and is marked only when the fill reports success, so a fill that does
    // nothing causes no notice.
    if (b.floodFill(x, y, storedColour(b.surfaceFormat(), color), changed))
        b.markChanged(changed, true);
}

void BitmapDataObject::scroll(int32_t x, int32_t y) {
    BitmapDataImpl& b = checkValid(true);
    b.scroll(x, y);
    b.markChanged(b.bounds(), true);
}

// The size-only check is enough, so locking does not force a shared image into a surface.
void BitmapDataObject::lock() { checkValid(false).setLocked(true); }

void BitmapDataObject::unlock(ScriptObject* changeRect) {
    BitmapDataImpl& b = checkValid(false);
    b.setLocked(false);
    // The whole bitmap is marked unless script names a rectangle, which is passed on without
    // clipping. The lock is cleared before the notice is given.
    SRECT r = b.bounds();
    if (changeRect)
        rectangleObjectToSRECT(playerCore(this), changeRect, r);
    b.markChanged(r, false);
}

void BitmapDataObject::dispose() {
    // Only an object that never had a container throws here. impl_ stays set after disposal, so a
    // second dispose does not throw at this test, while the other methods fail in checkValid once
    // the container is no longer valid.
    if (!impl_)
        toplevel()->throwArgumentError(2015);
    // Bounds are taken and marked while the pixels are still there; the accounting follows the
    // disposal so that it sees the smaller size.
    SRECT whole = impl_->bounds();
    impl_->markChanged(whole, true);
    impl_->dispose();
    updateAccounting();
}

int32_t BitmapDataObject::clippedArea(ScriptObject* rect) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rect"), b);
    // For a bitmap of 100 by 50 and a rectangle at (90, 40) of 20 by 20, the clip leaves 10 by 10
    // and the result is 100. A rectangle wholly outside gives 0.
    return (r.xmax - r.xmin) * (r.ymax - r.ymin);
}

void BitmapDataObject::copyPixelsToByteArray(ScriptObject* rect, ScriptObject* data) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rect"), b);
    if (!data)
        toplevel()->throwNullArgumentError("data");
    ByteArrayObject* bytes = asByteArray(data);
    if (!bytes)
        toplevel()->throwArgumentError(2015);
    // Script's unsigned-int writes give A, R, G, B (big-endian) or B, G, R, A.
    for (int32_t y = r.ymin; y < r.ymax; y++)
        for (int32_t x = r.xmin; x < r.xmax; x++)
            bytes->writeUnsignedInt(b.getPixel32(x, y));
}

void BitmapDataObject::setPixels(ScriptObject* rect, ScriptObject* input) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rect"), b);
    if (!input)
        toplevel()->throwNullArgumentError("inputByteArray");
    ByteArrayObject* bytes = asByteArray(input);
    if (!bytes)
        toplevel()->throwArgumentError(2015);
    // The rectangle is marked even when the data runs out part-way: the
    // rows already written stay.
    struct Mark {
        BitmapDataImpl& b;
        SRECT r;
        // Being a destructor, it also runs when readUnsignedInt throws at the end of the data.
        ~Mark() { b.markChanged(r, true); }
    } mark{b, r};
    int32_t format = b.surfaceFormat();
    for (int32_t y = r.ymin; y < r.ymax; y++) {
        uint32_t* row = b.row(y);
        // Only pixels inside the clip consume data: for x from 8 to 12 on a bitmap 10 wide, each
        // row reads two values, 8 bytes, not four. The input must therefore be laid out for the
        // clipped rectangle.
        for (int32_t x = r.xmin; x < r.xmax; x++)
            row[x] = storedColour(format, bytes->readUnsignedInt());
    }
}

void BitmapDataObject::copyPixelsImpl(BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                      BitmapDataObject* alpha, double ax, double ay, bool mergeAlpha) {
    BitmapDataImpl& b = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    BitmapDataImpl* a = nullptr;
    // The alpha bitmap is optional and is tested directly instead of through checkValid: one that
    // is disposed or opaque counts as not given, where a disposed source or destination throws.
    if (alpha && alpha->impl_) {
        if (alpha->impl_->sharesImage())
            alpha->checkValid(true);
        if (alpha->impl_->isValid() && alpha->impl_->surfaceFormat() == kBitmapDataTransparent)
            a = alpha->impl_;
    }
    BitmapDataSpan span(*this, ".rend.bitmapdata.copypixels");
    SRECT changed = b.copyPixels(s, sr, pointCoord(px), pointCoord(py), a, pointCoord(ax), pointCoord(ay), mergeAlpha);
    // An empty result neither notifies displays nor sets the span's region.
    if (changed.xmax > changed.xmin && changed.ymax > changed.ymin) {
        b.markChanged(changed, true);
        span.region = changed;
    }
}

void BitmapDataObject::channelOp(int32_t op, BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                 uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    BitmapDataImpl& dest = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    int32_t x = pointCoord(px), y = pointCoord(py);
    // Operation 0 copies a single channel and uses only `a` and `b`; any other value merges with
    // all four as the factors.
    if (op == 0)
        dest.copyChannel(s, sr, x, y, a, b);
    else
        dest.merge(s, sr, x, y, a, b, c, d);
    SRECT changed = BitmapDataImpl::destRectFor(sr, x, y);
    // An inverted source rectangle can give an inverted destination. The edges are put in order
    // before marking, so 10 to 4 becomes 4 to 10.
    if (changed.xmin > changed.xmax)
        std::swap(changed.xmin, changed.xmax);
    if (changed.ymin > changed.ymax)
        std::swap(changed.ymin, changed.ymax);
    dest.markChanged(changed, true);
}

void BitmapDataObject::paletteMapImpl(BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                      ScriptObject* red, ScriptObject* green, ScriptObject* blue, ScriptObject* alpha) {
    BitmapDataImpl& dest = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    // Four rows of 256 entries in one block: entry 5 of the blue table is at 2 * 256 + 5 = 517.
    // The vector is never resized afterwards, so the row pointers stay valid for the call below.
    std::vector<uint32_t> table(4 * 256, 0);
    const uint32_t* rows[4] = {nullptr, nullptr, nullptr, nullptr};
    ScriptObject* arrays[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; i++) {
        // A missing array leaves its row pointer null, which is distinct from a table of zeros.
        if (!arrays[i])
            continue;
        // Entries past 256 are ignored, and a shorter array leaves the rest of its row at 0.
        uint32_t n = std::min<uint32_t>(arrays[i]->getLengthProperty(), 256);
        for (uint32_t k = 0; k < n; k++)
            table[size_t(i) * 256 + k] = core()->toUInt32(arrays[i]->getUintProperty(k));
        rows[i] = &table[size_t(i) * 256];
    }
    int32_t x = pointCoord(px), y = pointCoord(py);
    SRECT changed = dest.paletteMap(s, sr, x, y, rows[0], rows[1], rows[2], rows[3]);
    dest.markChanged(changed, true);
}

uint32_t BitmapDataObject::thresholdImpl(BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                         int32_t op, uint32_t threshold, uint32_t color, uint32_t mask,
                                         bool copySource) {
    BitmapDataImpl& dest = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    int32_t x = pointCoord(px), y = pointCoord(py);
    // The colour goes in premultiplied whatever the destination's format.
    uint32_t stored = storedColour(kBitmapDataTransparent, color);
    uint32_t n = dest.threshold(s, sr, x, y, threshold, stored, mask, op, copySource);
    // The whole destination rectangle is marked whatever the count, even when no pixel passed the
    // test.
    dest.markChanged(BitmapDataImpl::destRectFor(sr, x, y), true);
    return n;
}

int32_t BitmapDataObject::pixelDissolveImpl(BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                            int32_t seed, int32_t numPixels, uint32_t color) {
    BitmapDataImpl& dest = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    int32_t x = pointCoord(px), y = pointCoord(py);
    // Content below version 10 has its colour used just as given, without premultiplying, so a
    // translucent colour comes out differently there.
    if (contentSwfVersion(core()) >= 10)
        color = storedColour(kBitmapDataTransparent, color);
    int32_t next = dest.pixelDissolve(s, sr, x, y, seed, numPixels, color);
    dest.markChanged(BitmapDataImpl::destRectFor(sr, x, y), true);
    return next;
}

Atom BitmapDataObject::compare(BitmapDataObject* other) {
    if (!other)
        toplevel()->throwNullArgumentError("otherBitmapData");
    BitmapDataImpl& a = checkValid(true);
    BitmapDataImpl& b = other->checkValid(true);
    AvmCore* c = core();
    // The checks run in a fixed order and the first difference decides: 10 by 10 against 20 by 20
    // gives -3 for the width, and the height is not looked at. Equal pixels give 0, and otherwise
    // the result is a BitmapData of the differences.
    if (b.surfaceFormat() == kBitmapDataNone)
        return c->intToAtom(-2);
    if (a.surfaceWidth() != b.surfaceWidth())
        return c->intToAtom(-3);
    if (a.surfaceHeight() != b.surfaceHeight())
        return c->intToAtom(-4);
    BitmapDataImpl* diff = BitmapDataImpl::compare(a, b);
    if (!diff)
        return c->intToAtom(0);
    PlayerAvmCore& core = playerCore(this);
    auto* cls = static_cast<ClassClosure*>(
        AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8("tevix.display.BitmapData"), true)));
    // Made without the script constructor, so no first surface is allocated only to be replaced;
    // setImpl takes over the reference to `diff`.
    auto* made = static_cast<BitmapDataObject*>(cls->createInstanceProc(cls));
    made->setImpl(diff);
    return made->toAtom();
}

void BitmapDataObject::colorTransformImpl(ScriptObject* rect, double rm, double gm, double bm, double am, double ro,
                                          double go, double bo, double ao) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rect"), b);
    // Multipliers become fixed point with 256 as one: 0.5 gives 128, and 128.0 would give 32768
    // and is held at 32767. NaN is caught first, since clamp would let it through to the integer
    // cast.
    auto mul = [](double v) { return int16_t(std::isnan(v) ? 0 : std::clamp(std::trunc(v * 256), -32768.0, 32767.0)); };
    auto add = [](double v) { return int16_t(std::isnan(v) ? 0 : std::clamp(std::trunc(v), -32768.0, 32767.0)); };
    ColorTransform ct{};
    ct.rMul = mul(rm), ct.gMul = mul(gm), ct.bMul = mul(bm), ct.aMul = mul(am);
    ct.rAdd = add(ro), ct.gAdd = add(go), ct.bAdd = add(bo), ct.aAdd = add(ao);
    // Has to follow the assignments above, as the flags are worked out from the fields.
    ct.updateFlags();
    b.colorTransform(r, ct);
    b.markChanged(r, true);
}

void BitmapDataObject::noiseImpl(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale) {
    BitmapDataImpl& b = checkValid(true);
    b.noise(seed, low, high, channels, grayScale);
    b.markChanged(b.bounds(), true);
}

void BitmapDataObject::perlinNoiseImpl(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch,
                                       bool fractal, uint32_t channels, bool grayScale, ScriptObject* xs,
                                       ScriptObject* ys) {
    BitmapDataImpl& b = checkValid(true);
    // One entry more than the octaves keeps both arrays non-empty when there are none. Offsets are
    // read only if both lists are given; with either missing, all stay 0 on both axes.
    std::vector<double> ox(octaves + 1, 0.0), oy(octaves + 1, 0.0);
    for (uint32_t i = 0; i < octaves && xs && ys; i++) {
        ox[i] = core()->number(xs->getUintProperty(i));
        oy[i] = core()->number(ys->getUintProperty(i));
        // A non-finite offset would leave the lattice; it counts as none.
        if (!std::isfinite(ox[i]))
            ox[i] = 0;
        if (!std::isfinite(oy[i]))
            oy[i] = 0;
    }
    if (b.perlinNoise(baseX, baseY, int32_t(octaves), seed, stitch, fractal, channels, grayScale, ox.data(), oy.data()))
        b.markChanged(b.bounds(), true);
}

ScriptObject* BitmapDataObject::histogramCounts(ScriptObject* rect) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = b.bounds();
    if (rect) {
        rectangleObjectToSRECT(playerCore(this), rect, r);
        r = clipTo(r, b);
    }
    std::vector<double> counts[4];
    b.histogram(r, counts);
    ScriptObject* out = toplevel()->newArray(0);
    // Four runs of 256 counts in one flat array: value 3 of the second run is at 1 * 256 + 3 =
    // 259.
    for (uint32_t c = 0; c < 4; c++)
        for (uint32_t i = 0; i < 256; i++)
            out->setUintProperty(c * 256 + i, core()->doubleToAtom(counts[c][i]));
    return out;
}

ScriptObject* BitmapDataObject::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) {
    BitmapDataImpl& b = checkValid(true);
    // The colour is matched against stored pixels, so for a transparent bitmap it is premultiplied
    // first. The mask is used as given.
    if (b.surfaceFormat() == kBitmapDataTransparent)
        color = storedColour(kBitmapDataTransparent, color);
    SRECT r = b.getColorBoundsRect(mask, color, findColor);
    return constructRectangle(playerCore(this), r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin);
}

bool BitmapDataObject::hitTestImpl(int32_t kind, double x, double y, uint32_t threshold, Atom other, double ox,
                                   double oy, uint32_t otherThreshold) {
    BitmapDataImpl& b = checkValid(true);
    int32_t x0 = pointCoord(x), y0 = pointCoord(y);
    // Kind 0 tests a rectangle, 1 a point, and anything else another bitmap. For kind 0 the caller
    // must already have made sure that `other` is a Rectangle object, as it is not checked here.
    if (kind == 0) {
        SRECT r{0, 0, 0, 0};
        rectangleObjectToSRECT(playerCore(this), AvmCore::atomToScriptObject(other), r);
        return b.hitTestRect(threshold, x0, y0, r);
    }
    if (kind == 1)
        return b.hitTestPoint(threshold, x0, y0, pointCoord(ox), pointCoord(oy));
    auto* o = dynamic_cast<BitmapDataObject*>(isObject(other) ? AvmCore::atomToScriptObject(other) : nullptr);
    if (!o)
        toplevel()->throwArgumentError(2005, "0");
    BitmapDataImpl& ob = o->checkValid(true);
    return b.hitTestBitmap(threshold, x0, y0, ob, otherThreshold, pointCoord(ox), pointCoord(oy));
}

int32_t BitmapDataObject::applyFilterImpl(BitmapDataObject* source, ScriptObject* sourceRect, double px, double py,
                                          Atom filterAtom) {
    ScriptObject* filter = isObject(filterAtom) ? AvmCore::atomToScriptObject(filterAtom) : nullptr;
    BitmapDataImpl& b = checkValid(true);
    BitmapDataImpl& s = source->checkValid(true);
    PlayerAvmCore& core = playerCore(this);
    FilterListStatus status;
    // The filter is converted before the rectangle is read, so a filter that cannot be used is
    // reported ahead of a null rectangle. The codes returned are 0 for done, 1 for a refused size,
    // 2 for a failure or a shader filter, and 3 for any other filter that does not convert.
    std::unique_ptr<BitmapFilter> native = scriptFilterToNative(core, filter, &status);
    if (!native)
        return status == FilterListStatus::kShaderFilter ? 2 : 3;
    SRECT sr = rectArg(this, sourceRect, "sourceRect");
    FilterEnv env;
    env.swfVersion = contentSwfVersion(&core);
    SRECT changed;
    switch (b.applyFilter(s, sr, pointCoord(px), pointCoord(py), *native, env, changed)) {
    case BitmapDataImpl::FilterResult::kSizeRefused:
        return 1;
    case BitmapDataImpl::FilterResult::kFailed:
        return 2;
    case BitmapDataImpl::FilterResult::kOk:
        break;
    }
    if (!SRECT::isEmpty(changed) && changed.xmax > changed.xmin && changed.ymax > changed.ymin)
        b.markChanged(changed, true);
    return 0;
}

ScriptObject* BitmapDataObject::generateFilterRectImpl(ScriptObject* sourceRect, Atom filterAtom) {
    ScriptObject* filter = isObject(filterAtom) ? AvmCore::atomToScriptObject(filterAtom) : nullptr;
    // Only the size matters here, so a shared image is left shared.
    BitmapDataImpl& b = checkValid(false);
    SRECT r = clipTo(rectArg(this, sourceRect, "sourceRect"), b);
    PlayerAvmCore& core = playerCore(this);
    FilterListStatus status;
    std::unique_ptr<BitmapFilter> native = scriptFilterToNative(core, filter, &status);
    if (!native && status != FilterListStatus::kShaderFilter)
        toplevel()->throwArgumentError(2005, "1");
    // A shader filter does not run here; it would cover its source.
    SRECT o = native ? BitmapDataImpl::filterOutputRect(*native, b.bounds(), r) : r;
    if (SRECT::isEmpty(o))
        o = SRECT{0, 0, 0, 0};
    // The subtraction is done in double because a filter's output may span more than an int32_t
    // holds: from -2000000000 to 2000000000 is 4000000000.
    return constructRectangle(core, o.xmin, o.ymin, double(o.xmax) - o.xmin, double(o.ymax) - o.ymin);
}

bool BitmapDataObject::sharedBytes(ScriptObject* bytes) {
    ByteArrayObject* b = asByteArray(bytes);
    return b && b->getByteArray().isShared();
}

namespace {

// The encoders' views of a BitmapData's surface and of a ByteArray.
class SurfaceForPng : public PngSurface {
public:
    explicit SurfaceForPng(BitmapDataImpl& b) : b_(b) {}
    bool lockBits() override { return b_.surface().pixels != nullptr; }
    void unlockBits() override {}
    int32_t format() const override { return b_.surfaceFormat(); }
    // Rows are arrays of 32-bit pixels, so `x` advances by four bytes each, before the address is
    // handed on as bytes.
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override {
        return reinterpret_cast<const uint8_t*>(b_.row(y) + x);
    }
    int32_t rowBytes() const override { return b_.surface().rowBytes; }

private:
    BitmapDataImpl& b_;
};

class ByteArraySink : public PngByteSink {
public:
    // The array's position at this point becomes offset 0 for the encoder, so the image lands
    // after whatever script wrote before. Starting at 100, a seek to 8 goes to 108, and position()
    // then answers 8.
    explicit ByteArraySink(ByteArrayObject& out) : out_(out.getByteArray()), start_(out_.getPosition()) {}
    bool begin(PngSurface&) override { return true; }
    bool write(const uint8_t* bytes, size_t length) override {
        if (length > 0xFFFFE000u - out_.getPosition())
            return false;
        out_.write(bytes, uint32_t(length));
        return true;
    }
    int64_t position() override { return int64_t(out_.getPosition()) - start_; }
    void seek(int64_t position) override { out_.setPosition(uint32_t(start_ + position)); }
    int32_t finish() override { return 1; }

private:
    ByteArray& out_;
    int64_t start_;
};

} // namespace

bool BitmapDataObject::encodeImpl(ScriptObject* rect, int32_t codec, uint32_t option, ScriptObject* out) {
    BitmapDataImpl& b = checkValid(true);
    SRECT r = clipTo(rectArg(this, rect, "rectangle"), b);
    ByteArrayObject* bytes = asByteArray(out);
    // An empty clip or an output that is no ByteArray gives false with nothing written.
    if (!bytes || r.xmax <= r.xmin || r.ymax <= r.ymin)
        return false;
    if (codec == 0) {
        SurfaceForPng surface(b);
        ByteArraySink sink(*bytes);
        // PNG is written straight into the array as it is encoded. The other codecs fill a buffer
        // first, so a failure there leaves the array as it was.
        return encodePNG(surface, r, sink, option != 0) != 0;
    }
    std::vector<uint8_t> jpeg;
    if (codec == 2) {
        JpegXrOptions xr;
        // The options are packed a byte each, lowest first: 0x010214 gives quantization 20, colour
        // format 2 and 1 trimmed flex bit.
        xr.quantization = int32_t(option & 0xff);
        xr.colorFormat = int32_t(option >> 8 & 0xff);
        xr.trimFlexBits = int32_t(option >> 16 & 0xff);
        if (!encodeJPEGXR(b.surface(), b.surfaceFormat() == kBitmapDataTransparent, r, xr, jpeg))
            return false;
    } else if (!encodeJPEG(b.surface(), r, int32_t(option), jpeg)) {
        return false;
    }
    if (jpeg.size() > 0xFFFFE000u - bytes->getByteArray().getPosition())
        return false;
    bytes->getByteArray().write(jpeg.data(), uint32_t(jpeg.size()));
    return true;
}

} // namespace coreplayer
