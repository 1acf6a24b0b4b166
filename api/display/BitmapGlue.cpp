// Bitmap display objects: the node state that shows a BitmapData, the
// drawer the render pass calls for it, and the script glue.
#include "api/display/BitmapNatives.h"

#include "api/display/DisplayBinding.h"
#include "avm1/PixelSnapping.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/RenderNode.h"
#include "player/movie/RenderPass.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapCharacter.h"
#include "render/raster/BitmapSampler.h"
#include "render/bitmap/BitmapDataImpl.h"

#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

using namespace skarvel;

namespace coreplayer {

namespace {

// What the node shows: a counted container it listens to, so changed pixels
// mark the node for redrawing.
struct BitmapNodeState : SObjectBitmapState, BitmapDataUser {
    explicit BitmapNodeState(SObject* n) : node(n) { SRECT::setEmpty(dirty); }
    ~BitmapNodeState() override { show(nullptr); }

    void show(BitmapDataImpl* next) {
        if (next)
            next->addRef(this);
        if (impl)
            impl->release(this);
        impl = next;
        SRECT::setEmpty(dirty);
    }

    void bitmapDataChanged(const SRECT& rect) override {
        // Grown by a pixel: smoothing reads the neighbours.
        SRECT grown{rect.xmin - 1, rect.xmax + 1, rect.ymin - 1, rect.ymax + 1};
        if (SRECT::isEmpty(dirty))
            dirty = grown;
        else
            dirty = SRECT{std::min(dirty.xmin, grown.xmin), std::max(dirty.xmax, grown.xmax),
                          std::min(dirty.ymin, grown.ymin), std::max(dirty.ymax, grown.ymax)};
        node->markChanged(SObject::kChangeBitmap);
    }

    SObject* node;
    BitmapDataImpl* impl = nullptr;
    int32_t snapping = 2; // 0 never, 1 always, 2 auto
    bool smoothing = false;
    SRECT dirty;
};

using avm1::pictureOneToOne;
using avm1::snapPictureToPixels;

// An opaque bitmap shown one to one at a whole pixel, with no colour transform, nine-slice grid or mask around it, is
// copied into the target: the same pixels as filing it, and an edge drawn
// over it later composes over those pixels.
bool copyUnitPixels(const BitmapDataImpl& impl, const SurfacePixels& pixels, const MATRIX& device,
                    RenderNodeContext& ctx) {
    const ColorTransform& t = ctx.colorTransform;
    if (!ctx.paint || ctx.clipLayer || ctx.scale9 || impl.surfaceFormat() != 1 || t.aMul != 256 || t.rMul != 256 ||
        t.gMul != 256 || t.bMul != 256 || t.aAdd || t.rAdd || t.gAdd || t.bAdd)
        return false;
    const int32_t aa = std::max(1, ctx.aaFactor);
    if (!pictureOneToOne(device, aa) || device.tx % aa || device.ty % aa)
        return false;
    return ctx.paint->copyOpaquePicture(pixels, device.tx / aa, device.ty / aa);
}

BitmapNodeState* stateOf(const SObject* node) {
    return node ? static_cast<BitmapNodeState*>(node->bitmapState.get()) : nullptr;
}

// Pixels to object twips: 20 twips a pixel.
void setBoundsFromSize(SObject& node, int32_t width, int32_t height) {
    int64_t w = int64_t(width) * 20, h = int64_t(height) * 20;
    SRECT r{int32_t(std::min<int64_t>(0, w)), int32_t(std::max<int64_t>(0, w)), int32_t(std::min<int64_t>(0, h)),
            int32_t(std::max<int64_t>(0, h))};
    node.shapeBounds = r;
    node.edgeBounds = r;
}

// The bitmap characters of the movies, for bitmap fills and for bitmaps the
// timeline places. Entries are keyed by the tag's bytes (where they are, how
// long, their checksum), so a record freed and another made at the same
// place never shows the old image. Their decoded pixels are items of the
// shared bitmap cache: purged when unused for a while or when memory runs
// short, decoded again from the tag when next drawn, and bounded by the
// cache's limit (past it an image that cannot make room draws nothing).
class LibraryBitmaps : public RenderFillBitmaps {
public:
    RFillBitmap* find(const CharacterDef& shape, uint16_t id) override {
        ScriptPlayer* movie = shape.player;
        CharacterDef* c = movie ? movie->findCharacter(id) : nullptr;
        return c ? bitmapOf(*c) : nullptr;
    }

    CachedBitmapCharacter* bitmapOf(CharacterDef& def) {
        CharacterDef* c = def.resolved();
        // A bitmap placed as an image stands in a bitmap-shape record.
        if (c && c->kind == kCharBitmapShape && c->aliasOf)
            c = c->aliasOf->resolved();
        if (!c || c->kind != kCharBitmap || !c->data || c->dataLength < 8)
            return nullptr;
        CachedBitmapCharacter::Source source;
        source.tagCode = c->tag;
        source.body = c->data + 8;
        source.length = size_t(c->dataLength) - 8;
        source.tables = c->player ? c->player->jpegTables() : nullptr;
        source.tablesLength = c->player ? size_t(std::max(0, c->player->jpegTablesLength())) : 0;
        if (auto* player = c->player ? dynamic_cast<CorePlayer*>(c->player->host()) : nullptr)
            source.swfVersion = player->contentSwfVersion();
        uint32_t crc = uint32_t(crc32(0, source.body, uInt(std::min<size_t>(source.length, 0xffffffffu))));
        Key key{source.body, source.length, crc, c->tag};
        // The image belongs to the cache of the movie's player.
        BitmapCache* owner = c->player && c->player->host() ? c->player->host()->bitmapCache() : nullptr;
        auto it = entries_.find(key);
        // An entry left by a player that went (its cache forgotten) is made
        // again for the player that now shows the same bytes there.
        if (it != entries_.end() && owner && !it->second->cache()) {
            entries_.erase(it);
            it = entries_.end();
        }
        if (it == entries_.end()) {
            auto made = std::make_unique<CachedBitmapCharacter>(owner ? *owner : BitmapCache::shared(), source);
            // Read now: a tag that cannot be decoded is known at once.
            made->prepare();
            it = entries_.emplace(key, std::move(made)).first;
        }
        CachedBitmapCharacter* bitmap = it->second.get();
        // The live bytes of the tag: a purged image is rebuilt from them.
        bitmap->setSource(source);
        return bitmap->failed() ? nullptr : bitmap;
    }

private:
    using Key = std::tuple<const uint8_t*, size_t, uint32_t, uint16_t>;
    std::map<Key, std::unique_ptr<CachedBitmapCharacter>> entries_;
};

LibraryBitmaps& libraryBitmaps() {
    static LibraryBitmaps bitmaps;
    return bitmaps;
}

class BitmapDrawer : public RenderNodeDrawer {
public:
    void draw(SObject& node, RenderNodeContext& ctx) override {
        BitmapNodeState* s = stateOf(&node);
        if (!s && node.character) {
            drawPlaced(node, ctx);
            return;
        }
        if (!s || !s->impl)
            return;
        if (s->impl->sharesImage())
            s->impl->convertToSurface();
        SurfacePixels pixels = s->impl->surface();
        if (pixels.empty())
            return;
        s->impl->tellHalfSizeChanges();
        if (ctx.paint && ctx.paint->readsTarget(pixels)) {
            // Drawn into its own BitmapData: it shows what that held before
            // the draw, not rows the draw has written already.
            auto words = std::make_unique<std::vector<uint32_t>>(size_t(pixels.width) * size_t(pixels.height));
            for (int32_t y = 0; y < pixels.height; ++y)
                std::copy(pixels.row(y), pixels.row(y) + pixels.width, words->data() + size_t(y) * size_t(pixels.width));
            pixels = SurfacePixels{words->data(), pixels.width, pixels.height, pixels.width * 4};
            ctx.paint->keep(std::move(words));
        }
        MATRIX toObject{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0};
        MATRIX device;
        MATRIX::concat(toObject, ctx.matrix, device);
        const MATRIX given = device;
        const bool snapped = snapPictureToPixels(device, s->snapping, ctx.aaFactor);
        if (copyUnitPixels(*s->impl, pixels, device, ctx))
            return;
        if (!snapped) {
            ctx.addPicture(pixels, toObject, s->smoothing, s->impl->pixelsIdentity());
            return;
        }
        if (ctx.paint && (MATRIX::getA(device) != MATRIX::getA(given) || MATRIX::getD(device) != MATRIX::getD(given))) {
            // Drawn one to one, its pixels at exactly their size; its corners
            // stay where the given scale (at the snapped place) puts them.
            const double k = std::max(1, ctx.aaFactor), w = pixels.width, h = pixels.height;
            const double a = MATRIX::getA(given), d = MATRIX::getD(given);
            const double x[4] = {device.tx / k, (a * w + device.tx) / k, (a * w + device.tx) / k, device.tx / k};
            const double y[4] = {device.ty / k, device.ty / k, (d * h + device.ty) / k, (d * h + device.ty) / k};
            ctx.paint->filePicture(pixels, device, s->smoothing, ctx.colorTransform, x, y, 4, s->impl->pixelsIdentity());
            return;
        }
        // The snapped pixels-to-device matrix stands in for the whole chain.
        MATRIX saved = ctx.matrix;
        ctx.matrix = device;
        ctx.addPicture(pixels, MATRIX{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0}, s->smoothing,
                       s->impl->pixelsIdentity());
        ctx.matrix = saved;
    }
    // A bitmap the timeline placed: the character's pixels, kept by the
    // paint until it ends.
    void drawPlaced(SObject& node, RenderNodeContext& ctx) {
        RFillBitmap* bitmap = libraryBitmaps().bitmapOf(*node.character);
        if (!bitmap || !ctx.paint)
            return;
        auto words = std::make_unique<std::vector<uint32_t>>();
        int32_t w = 0, h = 0;
        if (!bitmapWords(*bitmap, *words, w, h))
            return;
        SurfacePixels pixels{words->data(), w, h, w * 4};
        ctx.paint->keep(std::move(words));
        MATRIX toObject{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0};
        // The words are the character's pixels: a copy of them may be kept.
        ctx.addPicture(pixels, toObject, false, bitmap->pixelsIdentity());
    }

    void bounds(const SObject& node, SRECT& out) override {
        BitmapNodeState* s = stateOf(&node);
        if (!s) {
            // A placed bitmap: its pixel size (known without its pixels).
            CachedBitmapCharacter* bitmap = node.character ? libraryBitmaps().bitmapOf(*node.character) : nullptr;
            if (bitmap && bitmap->pixelWidth() > 0 && bitmap->pixelHeight() > 0)
                out = SRECT{0, bitmap->pixelWidth() * 20, 0, bitmap->pixelHeight() * 20};
            else
                SRECT::setEmpty(out);
            return;
        }
        if (!s || !s->impl || s->impl->surfaceWidth() <= 0 || s->impl->surfaceHeight() <= 0) {
            SRECT::setEmpty(out);
            return;
        }
        out = SRECT{0, s->impl->surfaceWidth() * 20, 0, s->impl->surfaceHeight() * 20};
    }
    uint64_t pixelsVersion(const SObject& node) override {
        BitmapNodeState* s = stateOf(&node);
        if (!s || !s->impl)
            return 0;
        const RPixelsIdentity id = s->impl->pixelsIdentity();
        return id.key * 0x9E3779B97F4A7C15ull ^ id.version;
    }
    bool takeChangedArea(SObject& node, SRECT& out) override {
        BitmapNodeState* s = stateOf(&node);
        if (!s || SRECT::isEmpty(s->dirty))
            return false;
        out = SRECT{s->dirty.xmin * 20, s->dirty.xmax * 20, s->dirty.ymin * 20, s->dirty.ymax * 20};
        SRECT::setEmpty(s->dirty);
        return true;
    }
};

BitmapDrawer& bitmapDrawer() {
    static BitmapDrawer drawer;
    return drawer;
}

// Images and Bitmaps, and bitmaps a timeline placed by id (their node keeps
// the bitmap character's kind): all shown by the one drawer from the frame
// they are placed, whether or not script has asked for them.
void setBitmapDrawers() {
    setRenderDrawer(SObject::kBitmapImage, &bitmapDrawer());
    setRenderDrawer(SObject::kBitmap, &bitmapDrawer());
}

// Set before any movie draws where the glue is linked (the native tables of
// the player block link it); installBitmapDrawing() sets the same.
const bool kRegistered = [] {
    installBitmapDrawing();
    return true;
}();

SObject* makeBitmapNode(PlayerAvmCore&, DisplayObjectObject*) {
    auto* node = new SObject();
    node->flags |= SObject::kVisible;
    node->characterKind = SObject::kBitmapImage;
    node->bitmapState = std::make_unique<BitmapNodeState>(node);
    setBoundsFromSize(*node, 0, 0);
    return node;
}

// The state of a Bitmap's node, made when a node of another maker (a
// timeline's) came without one.
BitmapNodeState* ensureState(SObject* node) {
    if (!node)
        return nullptr;
    if (!node->bitmapState)
        node->bitmapState = std::make_unique<BitmapNodeState>(node);
    return stateOf(node);
}

} // namespace

// Throws InvalidSWFError 2136 (naming the movie) for a class bound to a
// character of another kind.
CharacterDef* libraryBitmapOfClass(ScriptObject* object) {
    // Only subclasses can be bound: a plain BitmapData or Bitmap is not
    // looked up.
    Traits* t = object->traits();
    if (!t || !t->getBase() || !t->getBase()->getBase())
        return nullptr;
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(object->core());
    CharacterDef* c = core.characterOfClass(t);
    if (!c)
        return nullptr;
    CharacterDef* r = c->resolved();
    if (!r || r->kind != kCharBitmap)
        throwInvalidSwf(core, object, c->player ? c->player->url() : std::string());
    return r;
}

BitmapDataImpl* bitmapDataOfCharacter(CharacterDef& def) {
    CachedBitmapCharacter* bitmap = libraryBitmaps().bitmapOf(def);
    std::vector<uint32_t> words;
    int32_t w = 0, h = 0;
    if (!bitmap || !bitmapWords(*bitmap, words, w, h))
        return nullptr;
    bool alpha = bitmap->hasAlpha();
    auto* impl = new BitmapDataImpl(w, h, alpha, 0);
    if (!impl->isValid()) {
        impl->release();
        return nullptr;
    }
    // The image's words as they stand: already premultiplied; an image
    // without alpha is drawn opaque.
    for (int32_t y = 0; y < h; y++) {
        const uint32_t* from = &words[size_t(y) * size_t(w)];
        uint32_t* to = impl->row(y);
        for (int32_t x = 0; x < w; x++)
            to[x] = alpha ? from[x] : from[x] | 0xff000000u;
    }
    return impl;
}

namespace {

// A legacy movie's attached picture, drawn by the Bitmap drawer.
std::unique_ptr<SObjectBitmapState> attachedPicture(SObject& node, BitmapDataImpl* picture, int32_t snapping,
                                                    bool smoothing) {
    auto s = std::make_unique<BitmapNodeState>(&node);
    s->show(picture);
    s->snapping = std::clamp(snapping, 0, 2);
    s->smoothing = smoothing;
    return s;
}

} // namespace

void installBitmapDrawing() {
    setBitmapDrawers();
    avm1::setAttachedPictureState(attachedPicture);
    setRenderFillBitmaps(&libraryBitmaps());
}

std::string pixelOriginOfNode(const SObject* node, int32_t* permission) {
    BitmapNodeState* s = stateOf(node);
    if (permission)
        *permission = s && s->impl ? s->impl->originPermission() : 1;
    return s && s->impl ? s->impl->originUrl() : std::string();
}

BitmapClass::BitmapClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<BitmapObject>;
    createDefaultPrototype();
    // Registered before the first instance is made; both calls only
    // replace what they set before.
    (void)kRegistered;
    setBitmapDrawers();
    registerScriptNodeMaker("tevix.display.Bitmap", makeBitmapNode);
}

BitmapObject::BitmapObject(VTable* ivtable, ScriptObject* delegate) : DisplayObjectObject(ivtable, delegate) {}

void BitmapObject::showData(BitmapDataObject* value) {
    BitmapDataImpl* impl = nullptr;
    if (value) {
        if (!value->impl() || !value->impl()->isValid())
            toplevel()->throwArgumentError(2015);
        impl = value->impl();
    }
    SObject* n = node();
    BitmapNodeState* s = ensureState(n);
    if (!s)
        return;
    n->markChanged(SObject::kChangeGeneral);
    n->freeRenderData();
    s->show(impl);
    setBoundsFromSize(*n, impl ? impl->surfaceWidth() : 0, impl ? impl->surfaceHeight() : 0);
}

BitmapDataObject* BitmapObject::libraryData() {
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(this->core());
    DisplayBinding& binding = DisplayBinding::of(core);
    // A node a timeline placed: its character decides, and only a bitmap
    // can stand behind a Bitmap.
    if (SObject* n = node(); n && n->character) {
        if (n->characterKind != SObject::kBitmapImage && n->characterKind != SObject::kBitmap)
            toplevel()->throwTypeError(2079);
        // A BitmapData class bound to the bitmap makes the data (a bitmap
        // placed as an image stands in a bitmap-shape record).
        CharacterDef* c = n->character->resolved();
        if (c && c->kind == kCharBitmapShape && c->aliasOf)
            c = c->aliasOf->resolved();
        if (!c)
            return nullptr;
        const char* name = c->player ? core.symbolClassName(c->player, c->id) : nullptr;
        ClassClosure* bound = name ? core.findClassOf(c->player, name) : nullptr;
        if (bound && !binding.isDisplayClass(bound)) {
            Atom argv[3] = {bound->toAtom(), core.intToAtom(1), core.intToAtom(1)};
            Atom made = bound->construct(2, argv);
            auto* data = dynamic_cast<BitmapDataObject*>(isObject(made) ? AvmCore::atomToScriptObject(made) : nullptr);
            if (!data)
                toplevel()->throwTypeError(1034);
            return data;
        }
        return newData(bitmapDataOfCharacter(*c));
    }
    CharacterDef* c = libraryBitmapOfClass(this);
    return c ? newData(bitmapDataOfCharacter(*c)) : nullptr;
}

// A BitmapData over the pixels given (Error 1000 when there are none), made
// without running its constructor.
BitmapDataObject* BitmapObject::newData(BitmapDataImpl* impl) {
    if (!impl)
        toplevel()->throwError(1000);
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(this->core());
    ClassClosure* cls = DisplayBinding::of(core).findClass("tevix.display.BitmapData");
    if (!cls) {
        impl->release();
        toplevel()->throwTypeError(1034);
    }
    auto* made = static_cast<BitmapDataObject*>(cls->createInstanceProc(cls));
    made->setImpl(impl);
    return made;
}

String* BitmapObject::get_pixelSnapping() {
    BitmapNodeState* s = stateOf(node());
    if (!s)
        return nullptr;
    static const char* const kNames[3] = {"never", "always", "auto"};
    return core()->internStringUTF8(kNames[std::clamp(s->snapping, 0, 2)]);
}

void BitmapObject::setSnapping(int32_t code) {
    BitmapNodeState* s = ensureState(node());
    if (!s || s->snapping == code)
        return;
    s->snapping = code;
    node()->markChanged(SObject::kChangeGeneral);
}

bool BitmapObject::get_smoothing() {
    BitmapNodeState* s = stateOf(node());
    return s && s->smoothing;
}

void BitmapObject::set_smoothing(bool value) {
    BitmapNodeState* s = ensureState(node());
    if (!s || s->smoothing == value)
        return;
    s->smoothing = value;
    node()->markChanged(SObject::kChangeGeneral);
}

} // namespace coreplayer
