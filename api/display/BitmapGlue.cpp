// Bitmap display objects: the node state that shows a BitmapData, the
// drawer the render pass calls for it, and the script glue.
#include "api/display/BitmapNatives.h"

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
#include "vm/Toplevel.h"

#include <zlib.h>

#include <algorithm>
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

// The decoded bitmap characters of the movies, for bitmap fills and for
// bitmaps the timeline places. Entries are keyed by the tag's bytes (where
// they are, how long, their checksum), so a record freed and another made at
// the same place never shows the old image. Decoded pixels are bounded: past
// the budget a bitmap is not kept and draws nothing.
class LibraryBitmaps : public RenderFillBitmaps {
public:
    static constexpr size_t kBudgetBytes = size_t(512) << 20;

    RFillBitmap* find(const CharacterDef& shape, uint16_t id) override {
        ScriptPlayer* movie = shape.player;
        CharacterDef* c = movie ? movie->findCharacter(id) : nullptr;
        return c ? bitmapOf(*c) : nullptr;
    }

    RFillBitmap* bitmapOf(CharacterDef& def) {
        CharacterDef* c = def.resolved();
        // A bitmap placed as an image stands in a bitmap-shape record.
        if (c && c->kind == kCharBitmapShape && c->aliasOf)
            c = c->aliasOf->resolved();
        if (!c || c->kind != kCharBitmap || !c->data || c->dataLength < 8)
            return nullptr;
        const uint8_t* body = c->data + 8;
        size_t length = size_t(c->dataLength) - 8;
        uint32_t crc = uint32_t(crc32(0, body, uInt(std::min<size_t>(length, 0xffffffffu))));
        Key key{body, length, crc, c->tag};
        auto it = entries_.find(key);
        if (it != entries_.end())
            return it->second.get();
        const uint8_t* tables = c->player ? c->player->jpegTables() : nullptr;
        size_t tablesLength = c->player ? size_t(std::max(0, c->player->jpegTablesLength())) : 0;
        size_t room = kBudgetBytes > used_ ? kBudgetBytes - used_ : 0;
        std::string error;
        std::unique_ptr<RFillBitmap> bitmap = decodeBitmapCharacter(c->tag, body, length, tables, tablesLength, error, room);
        if (!bitmap)
            return nullptr;
        const SamplerBitmap* p = bitmap->lockPixels();
        size_t bytes = p ? size_t(p->rowBytes) * size_t(std::max(0, p->height)) : 0;
        bitmap->unlockPixels();
        if (bytes > room)
            return nullptr;
        used_ += bytes;
        return (entries_[key] = std::move(bitmap)).get();
    }

private:
    using Key = std::tuple<const uint8_t*, size_t, uint32_t, uint16_t>;
    std::map<Key, std::unique_ptr<RFillBitmap>> entries_;
    size_t used_ = 0;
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
        MATRIX toObject{20 * MATRIX::kFixedOne, 0, 0, 20 * MATRIX::kFixedOne, 0, 0, 0};
        ctx.addPicture(pixels, toObject, s->smoothing);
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
        ctx.addPicture(pixels, toObject, false);
    }

    void bounds(const SObject& node, SRECT& out) override {
        BitmapNodeState* s = stateOf(&node);
        if (!s) {
            // A placed bitmap: its pixel size.
            RFillBitmap* bitmap = node.character ? libraryBitmaps().bitmapOf(*node.character) : nullptr;
            const SamplerBitmap* p = bitmap ? bitmap->lockPixels() : nullptr;
            if (p)
                out = SRECT{0, p->width * 20, 0, p->height * 20};
            else
                SRECT::setEmpty(out);
            if (bitmap)
                bitmap->unlockPixels();
            return;
        }
        if (!s || !s->impl || s->impl->surfaceWidth() <= 0 || s->impl->surfaceHeight() <= 0) {
            SRECT::setEmpty(out);
            return;
        }
        out = SRECT{0, s->impl->surfaceWidth() * 20, 0, s->impl->surfaceHeight() * 20};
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

// Set before any movie draws: the glue's objects are linked with the native
// tables of the player block.
const bool kRegistered = [] {
    setRenderDrawer(SObject::kBitmapImage, &bitmapDrawer());
    setRenderFillBitmaps(&libraryBitmaps());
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

BitmapClass::BitmapClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<BitmapObject>;
    createDefaultPrototype();
    // Registered before the first instance is made; both calls only
    // replace what they set before.
    (void)kRegistered;
    setRenderDrawer(SObject::kBitmapImage, &bitmapDrawer());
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
