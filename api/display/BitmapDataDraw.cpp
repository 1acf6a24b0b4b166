// BitmapData.draw: another BitmapData or a display subtree painted into the
// bitmap's pixels through the render pass, under the matrix and colour
// transform given (the drawn object's own ones are left out).
#include "api/display/BitmapNatives.h"

#include "api/display/DisplayBinding.h"
#include "api/display/GeomGlue.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SecuritySandbox.h"
#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderPass.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"

#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

double element(AvmCore* core, ScriptObject* list, uint32_t i) {
    double v = core->number(list->getUintProperty(i));
    return std::isfinite(v) ? v : 0;
}

int32_t whole(double v) { return int32_t(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0)); }

// Whether code of `caller` may read the pixels of content of `owner`. A
// loaded image's context is marked media, which scripting checks let
// through; its pixels are read here, under the rule a movie of its origin
// would meet.
bool mayReadPixels(const SecurityContext& caller, const SecurityContext& owner) {
    if (!owner.media)
        return canAccess(caller, owner);
    SecurityContext asMovie = owner;
    asMovie.media = false;
    return canAccess(caller, asMovie);
}

// SecurityError 2122 (or the id given) naming the draw, the caller and the
// refused content.
[[noreturn]] void throwUnreadable(ScriptObject* self, const std::string& callerUrl, const std::string& ownerUrl,
                                  int32_t id = 2122) {
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(self->core());
    ClassClosure* cls = DisplayBinding::of(core).findClass("SecurityError");
    if (!cls)
        self->toplevel()->throwTypeError(1034);
    auto text = [&](const std::string& url) { return core.internStringUTF8(url.empty() ? "unknown URL" : url.c_str()); };
    String* args[3] = {core.internStringUTF8("BitmapData.draw"), text(callerUrl), text(ownerUrl)};
    Atom argv[3] = {cls->toAtom(), core.formatErrorMessageArgs(id, args, 3)->toAtom(), core.intToAtom(id)};
    core.throwAtom(cls->construct(2, argv));
}

} // namespace

int contentSwfVersion(AvmCore* avm) {
    auto* core = static_cast<PlayerAvmCore*>(avm);
    // The core's setting is the block's default; the content's own version
    // is the root movie's.
    auto* player = dynamic_cast<CorePlayer*>(core->settings().host);
    return player && player->rootMovie() ? player->contentSwfVersion() : core->settings().swfVersion;
}

int runningSwfVersion(AvmCore* avm) {
    auto* core = static_cast<PlayerAvmCore*>(avm);
    // The root movie's code runs under the content's own version.
    const int32_t running = core->runningContext();
    if (running < 0 || running == core->movieContextIndex())
        return contentSwfVersion(core);
    return core->runningSecurity().identity.swfVersion;
}

int32_t pixelAccessVerdict(AvmCore* avm, const std::string& url, int32_t permission) {
    if (permission == 1 || url.empty())
        return 1;
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(avm);
    const SecurityContext& caller = core.securityAt(core.runningContext());
    SecurityContext image;
    image.identity = contentSecurityFor(url, caller.identity.swfVersion, false);
    image.media = true;
    if (mayReadPixels(caller, image))
        return 1;
    return permission == 4 ? 4 : 3;
}

namespace {

// Unless the running code may read a node's content: its movie's, or for
// a Bitmap showing a loaded image's pixels, content of the image's URL
// (granted as well when a policy file let its loader read it).
// Blend modes (codes as display objects number them) that compose through a
// layer: all but normal, layer, and shader (no shader goes with a name).
bool blendsAsLayer(int32_t blend) { return blend >= 3 && blend <= 14; }
constexpr int32_t kBlendAlpha = 11, kBlendErase = 12;
// Beside the factor: the quality named was "best", or a linear one.
constexpr int32_t kDrawBest = 0x100, kDrawLinear = 0x200;

// An opaque bitmap's painted pixels keep alpha 255.
void keepOpaque(BitmapDataImpl& target, const SRECT& clip) {
    if (target.surfaceFormat() != kBitmapDataOpaque)
        return;
    for (int32_t y = clip.ymin; y < clip.ymax; y++)
        for (int32_t x = clip.xmin; x < clip.xmax; x++)
            target.row(y)[x] |= 0xff000000u;
}

void checkReadable(ScriptObject* self, int32_t owner, const std::string& imageUrl, int32_t permission) {
    PlayerAvmCore& core = *static_cast<PlayerAvmCore*>(self->core());
    int32_t running = core.runningContext();
    const SecurityContext& caller = core.securityAt(running);
    if (!imageUrl.empty()) {
        const int32_t verdict = pixelAccessVerdict(&core, imageUrl, permission);
        if (verdict != 1)
            throwUnreadable(self, caller.identity.url, imageUrl, verdict == 4 ? 2123 : 2122);
        return;
    }
    if (owner < 0 || owner == running || mayReadPixels(caller, core.securityAt(owner)))
        return;
    throwUnreadable(self, caller.identity.url, core.securityAt(owner).identity.url);
}

} // namespace

void BitmapDataObject::drawImpl(Atom source, ScriptObject* m, ScriptObject* c, int32_t blend, ScriptObject* clipRect,
                                bool smoothing, int32_t factor) {
    BitmapDataImpl& target = checkValid(true);
    AvmCore* core = this->core();
    double a = element(core, m, 0), b = element(core, m, 1), cc = element(core, m, 2), d = element(core, m, 3);
    double tx = element(core, m, 4), ty = element(core, m, 5);
    ColorTransform ct{};
    auto mul = [&](uint32_t i) { return int16_t(std::clamp(std::trunc(element(core, c, i) * 256), -32768.0, 32767.0)); };
    auto add = [&](uint32_t i) { return int16_t(std::clamp(std::trunc(element(core, c, i)), -32768.0, 32767.0)); };
    ct.rMul = mul(0), ct.gMul = mul(1), ct.bMul = mul(2), ct.aMul = mul(3);
    ct.rAdd = add(4), ct.gAdd = add(5), ct.bAdd = add(6), ct.aAdd = add(7);
    ct.updateFlags();
    SRECT clip = target.bounds();
    BitmapDataSpan span(*this, ".rend.bitmapdata.draw");
    span.region = clip;
    // The clip as given decides whether a bitmap is copied; what is drawn
    // stays inside this bitmap.
    SRECT givenClip = clip;
    if (clipRect) {
        rectangleObjectToSRECT(*static_cast<PlayerAvmCore*>(core), clipRect, clip);
        givenClip = clip;
        clip = SRECT{std::max(clip.xmin, 0), std::min(clip.xmax, target.surfaceWidth()), std::max(clip.ymin, 0),
                     std::min(clip.ymax, target.surfaceHeight())};
        if (clip.xmax <= clip.xmin || clip.ymax <= clip.ymin)
            return;
        span.region = clip;
    }
    ScriptObject* object = isObject(source) ? AvmCore::atomToScriptObject(source) : nullptr;
    auto* sourceBitmap = dynamic_cast<BitmapDataObject*>(object);
    SObject* node = sourceBitmap ? nullptr : nodeOf(source);
    if (!sourceBitmap && !node)
        return;
    auto* player = dynamic_cast<CorePlayer*>(static_cast<PlayerAvmCore*>(core)->settings().host);
    // No quality named: the stage's, as its display list anti-aliases. A
    // named one also picks how bitmaps in the content are sampled: none at
    // "low", smoothed (averaging shrunk ones) when smoothing is asked or at
    // "best", else as they ask.
    const bool best = (factor & kDrawBest) != 0, linear = (factor & kDrawLinear) != 0;
    factor &= ~(kDrawBest | kDrawLinear);
    const bool named = factor != 0;
    uint32_t bitmapQuality = 1;
    if (!named) {
        DisplayList* list = node && node->displayList ? node->displayList : player ? player->mainDisplayList() : nullptr;
        factor = list ? list->getAntialiasFactor() : 4;
    } else {
        bitmapQuality = factor == 1 ? 0 : smoothing || best ? 5 : 1;
    }
    if (factor != 1 && factor != 2 && factor != 4 && factor != 8 && factor != 16)
        factor = 1;
    // Every object of the subtree must be readable by the caller, before
    // anything is drawn.
    if (sourceBitmap) {
        checkReadable(this, -1, sourceBitmap->loadedFrom(), sourceBitmap->loadedPermission());
    } else {
        // Each node's movie is its parent's unless it is a movie's root: the
        // walk carries it down rather than climbing for it at every node.
        auto ownerBelow = [](const SObject* n, int32_t parentOwner) {
            ScriptPlayer* movie = n->thread && n->thread->rootObject() == n ? n->thread->movie() : nullptr;
            return movie ? movie->scriptContext() : parentOwner;
        };
        PlayerAvmCore& player = *static_cast<PlayerAvmCore*>(core);
        std::vector<std::pair<SObject*, int32_t>> todo{{node, player.contextOfNode(node)}};
        while (!todo.empty()) {
            auto [n, owner] = todo.back();
            todo.pop_back();
            int32_t permission = 1;
            const std::string origin = pixelOriginOfNode(n, &permission);
            checkReadable(this, owner, origin, permission);
            for (SObject* k = n->firstChild; k; k = k->nextSibling)
                todo.emplace_back(k, ownerBelow(k, owner));
        }
    }
    GradRampHashTable* ramps = player ? &player->rampCache() : nullptr;
    // The given matrix in the player's form, whether or not the source is
    // on a display list.
    const bool useFloat = player ? player->useFloatMatrices() : node && node->useFloatMatrices();
    // The source painted into `into` under the blend mode (1: normal).
    auto paintInto = [&](BitmapDataImpl& into, int32_t mode) {
        if (sourceBitmap) {
            // The source is read whole first, so a bitmap drawn into itself
            // reads what it held.
            BitmapDataImpl& s = sourceBitmap->checkValid(true);
            SurfacePixels p = s.surface();
            std::vector<uint32_t> copy(size_t(p.width) * size_t(p.height));
            for (int32_t y = 0; y < p.height; y++)
                std::copy(p.row(y), p.row(y) + p.width, copy.begin() + ptrdiff_t(y) * p.width);
            // The translation in whole twips, as a matrix given to the
            // player holds it.
            const double matrix[6] = {a, b, cc, d, whole(tx * 20) / 20.0, whole(ty * 20) / 20.0};
            const SurfacePixels pixels{copy.data(), p.width, p.height, p.width * 4};
            // Copied as it stands when that is all the draw asks (a normal
            // one: even "layer" composes), at every quality; otherwise rasterised at the factor, the stage's or the
            // quality's ("best" smooths, averaging a source shown shrunk),
            // through a layer when blended. Linear light is for display
            // objects: a bitmap's one fill has nothing to average but its
            // coverage of what is there.
            if (mode == 1 && bitmapDrawCopies(matrix, ct, givenClip, p.width, p.height, useFloat)) {
                // At the origin, as far as this bitmap reaches.
                const double identity[6] = {1, 0, 0, 1, 0, 0};
                const SurfacePixels reach{copy.data(), clip.xmax, clip.ymax, p.width * 4};
                into.drawBitmap(reach, identity, ct, clip, smoothing);
                return;
            }
            rasteriseBitmapDraw(into.surface(), pixels, matrix, ct, clip, smoothing || best, factor, useFloat,
                                contentSwfVersion(core), named ? int32_t(bitmapQuality) : -1,
                                blendsAsLayer(mode) ? uint8_t(mode) : 0, ramps, player ? player->telemetry() : nullptr);
            return;
        }
        // Content is in twips: 20 to a pixel. The node's own matrix, colour
        // transform (its alpha too) and blend mode are not applied: the
        // matrix and colour transform given are, and a blend mode given that
        // composes through a layer stands in for the object's own while it
        // draws, which is normal otherwise.
        RenderPaint paint(into.surface(), factor, &clip, ramps);
        paint.raster().setContentVersion(contentSwfVersion(core));
        paint.raster().qualityFlags = bitmapQuality;
        paint.raster().averageInLinearLight = linear;
        // The draw shows in the profiler's samples as the activity "[render]".
        paint.raster().paintSampler = player ? player->paintSampler() : nullptr;
        paint.raster().telemetry = player ? player->telemetry() : nullptr;
        MATRIX saved = node->matrix;
        node->matrix = MATRIX{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0};
        // Its own 3D matrix is not applied either; 3D objects inside are
        // projected with the projection in effect where the node is, or
        // off the stage with one over the clip.
        DrawRoot3DScope drawRoot(node, double(clip.xmax - clip.xmin), double(clip.ymax - clip.ymin));
        const uint8_t ownBlend = node->aux().blendMode;
        node->setBlendMode(blendsAsLayer(mode) ? uint8_t(mode) : uint8_t(1));
        const ColorTransform ownColour = node->aux().colorTransform;
        ColorTransform plain;
        ColorTransform::setIdentity(plain);
        node->setColorTransform(plain);
        const double given[6] = {a, b, cc, d, tx, ty};
        const MATRIX toDevice = drawDeviceMatrix(given, factor, useFloat);
        renderSubtree(*node, toDevice, ct, paint, true);
        paint.finish(nullptr);
        node->matrix = saved;
        node->setBlendMode(ownBlend);
        node->setColorTransform(ownColour);
    };
    if (blend == kBlendAlpha || blend == kBlendErase) {
        // The source's coverage keeps (alpha) or clears (erase) the pixels
        // there; an opaque bitmap's pixels cannot become transparent.
        if (target.surfaceFormat() != kBitmapDataTransparent)
            return;
        BitmapDataImpl* layer = new BitmapDataImpl(target.surfaceWidth(), target.surfaceHeight(), true, 0);
        if (layer->isValid()) {
            paintInto(*layer, 1);
            target.keepByCoverage(*layer, clip, blend == kBlendErase);
        }
        layer->release();
    } else {
        paintInto(target, blend);
        keepOpaque(target, clip);
    }
    target.markChanged(clip, true);
}

} // namespace coreplayer
