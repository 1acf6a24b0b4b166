/*
 * Turns the script drawing calls into entries of a node's command list. Each native resolves the
 * owner to its node, converts and bounds the script values, and hands them to the list with a
 * short-lived NodeGraphicsOwner. Through that owner the list reports changes, which free the
 * node's built edges and mark it for redraw. Script arrays are copied into native buffers first,
 * so the list works on plain numbers. A missing node makes a call draw nothing, though bad
 * arguments may still throw before that.
 */
#include "api/display/GraphicsGlue.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayObjects.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/RColor.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

// The node as the owner of its command list: a change marks it and drops
// its built edges.
class NodeGraphicsOwner : public GraphicsOwner {
public:
    explicit NodeGraphicsOwner(SObject* n) : n_(n) {}
    int graphicsVersion() const override { return n_->getSWFVersion(); }
    void graphicsChanged() override {
        n_->freeEdges();
        n_->markChanged(SObject::kChangeGeneral);
    }
    std::shared_ptr<RFillBitmap> copyBitmap(const std::shared_ptr<RFillBitmap>& bitmap) override;

private:
    // Not owned: the node must outlive the owner. The natives keep theirs on the stack for one
    // call.
    SObject* n_;
};

// Pixels to whole twips, saturated; NaN draws at 0.
int32_t drawTwips(double pixels) {
    if (std::isnan(pixels))
        return 0;
    // For example, 1.03 pixels are 20.6 twips and become 21. The range checks below come before
    // the cast because converting an out-of-range double is undefined.
    double t = std::nearbyint(pixels * 20);
    if (t >= 2147483647.0)
        return INT32_MAX;
    if (t <= -2147483648.0)
        return INT32_MIN;
    return int32_t(t);
}

// A script alpha as the list's percentage; NaN gives 0.
double percent(double alpha) { return std::isnan(alpha) ? 0 : alpha * 100; }

// Toward zero, saturated; NaN gives 0.
int32_t truncated(double v) {
    if (std::isnan(v))
        return 0;
    // NaN has to be gone by now, since clamp would pass it through to the cast.
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A copied drawing's bitmap fills tell this node of their changes.
std::shared_ptr<RFillBitmap> NodeGraphicsOwner::copyBitmap(const std::shared_ptr<RFillBitmap>& bitmap) {
    return bitmapDataFillFor(bitmap, n_);
}

// Values a call may hand the list at once; more is refused as an invalid
// parameter rather than grown without bound.
constexpr uint32_t kMaxValues = uint32_t(1) << 26;

// A null object counts as empty, so callers can test the length alone. The limit is 67108864
// values; it is checked before buffers are sized and also keeps the callers' casts to int32_t in
// range.
uint32_t lengthOf(MethodEnv* env, ScriptObject* o) {
    if (!o)
        return 0;
    uint32_t n = o->getLengthProperty();
    if (n > kMaxValues)
        env->toplevel()->throwArgumentError(2004);
    return n;
}

// The object must not be null unless n is 0, since elements are read without a check.
void readNumbers(MethodEnv* env, ScriptObject* o, uint32_t n, std::vector<double>& out) {
    AvmCore* core = env->core();
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = core->number(o->getUintProperty(i));
}

void readInts(MethodEnv* env, ScriptObject* o, uint32_t n, std::vector<int32_t>& out) {
    AvmCore* core = env->core();
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        out[i] = core->integer(o->getUintProperty(i));
}

// The fill matrix: script elements (tx, ty in pixels) scaled by `scale`
// twips a unit, in the node's matrix mode.
MATRIX fillMatrix(SObject* n, bool has, double a, double b, double c, double d, double tx, double ty,
                  double scale, double fallback) {
    MATRIX m;
    // Sets the matrix mode before any element is written, and leaves the translation at zero for
    // the case without a matrix.
    MATRIX::setIdentity(m, n->useFloatMatrices());
    if (!has) {
        MATRIX::setA(m, fallback);
        MATRIX::setB(m, 0);
        MATRIX::setC(m, 0);
        MATRIX::setD(m, fallback);
        return m;
    }
    // NaN and infinite elements become 0. The translation goes through truncated instead, where
    // NaN also gives 0 but an infinity saturates.
    auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    MATRIX::setA(m, finite(a) * scale);
    MATRIX::setB(m, finite(b) * scale);
    MATRIX::setC(m, finite(c) * scale);
    MATRIX::setD(m, finite(d) * scale);
    // Cut toward zero, unlike drawTwips: 1.99 pixels are 39.8 twips and give 39 here, where a
    // coordinate would give 40.
    m.tx = truncated(tx * 20);
    m.ty = truncated(ty * 20);
    return m;
}

// Null for a null owner, so that callers need only one test.
SObject* nodeOf(DisplayObjectObject* owner) { return owner ? owner->node() : nullptr; }

} // namespace

// The caller owns the result and must drop it before the node goes.
std::unique_ptr<GraphicsOwner> nodeGraphicsOwner(SObject* node) { return std::make_unique<NodeGraphicsOwner>(node); }

// The meaning of a to f depends on op, and values an op doesn't use are ignored. An unknown op
// changes nothing in the list.
void graphicsDrawOp(SObject* n, int32_t op, double a, double b, double c, double d, double e, double f) {
    if (!n)
        return;
    NodeGraphicsOwner owner(n);
    GraphicsCommands* g = n->getGraphics();
    switch (op) {
    case 0:
        g->clear(&owner);
        // Also set by graphics_copyFrom, the other call that discards what the node drew.
        n->characterCleared = true;
        break;
    case 1: {
        uint32_t rgb = uint32_t(a);
        // 0xFFFFFFFF lies outside the 24-bit colours and serves as a marker: the list then gets
        // white together with a true last argument. An ordinary colour such as 0xFF0000 passes
        // unchanged with false.
        g->beginFill(&owner, rgb == 0xFFFFFFFFu ? 0xFFFFFF : rgb, percent(b), rgb == 0xFFFFFFFFu);
        break;
    }
    case 2:
        g->endFill(&owner);
        break;
    case 3: {
        // a thickness, b colour, c alpha, d flags, e miter value.
        bool none = std::isnan(a);
        // Halves round away from zero, then the range is limited: 0.5 gives 1, 300 gives 256 and
        // -5 gives -1. A NaN thickness means no line; it is caught first because it could not be
        // cast to an integer.
        double width = none ? 0 : std::clamp(std::round(a), -1.0, 256.0);
        // The flags go through int32_t, and the list receives their low 16 bits.
        g->lineStyle(&owner, int32_t(width), uint32_t(b), float(percent(c)), none, uint16_t(int32_t(d)),
                     truncated(e));
        break;
    }
    case 4:
        g->moveTo(&owner, drawTwips(a), drawTwips(b));
        break;
    case 5:
        g->lineTo(&owner, drawTwips(a), drawTwips(b));
        break;
    case 6:
        g->curveTo(&owner, drawTwips(a), drawTwips(b), drawTwips(c), drawTwips(d));
        break;
    case 7:
        g->cubicCurveTo(&owner, drawTwips(a), drawTwips(b), drawTwips(c), drawTwips(d), drawTwips(e), drawTwips(f));
        break;
    default:
        break;
    }
}

} // namespace coreplayer

using namespace coreplayer;

// Null colors draw nothing, while alphas and ratios are optional: without them the stops are
// opaque and evenly spread. The number of stops follows colors alone, and the other arrays are
// read at the same indices.
void graphics_gradient(MethodEnv* env, DisplayObjectObject* owner, bool line, int32_t kind, ScriptObject* colors,
                       ScriptObject* alphas, ScriptObject* ratios, bool hasMatrix, double a, double b, double c,
                       double d, double tx, double ty, int32_t flags) {
    SObject* n = nodeOf(owner);
    if (!n || !colors)
        return;
    AvmCore* core = env->core();
    const uint32_t total = colors->getLengthProperty();
    // The arrays below have a fixed size, so stops past kMaxStops are ignored rather than written
    // beyond the end.
    const int count = int(std::min<uint32_t>(total, GradientRecord::kMaxStops));
    uint32_t rgb[GradientRecord::kMaxStops];
    float alpha[GradientRecord::kMaxStops];
    uint32_t ratio[GradientRecord::kMaxStops];
    for (int i = 0; i < count; ++i) {
        rgb[i] = uint32_t(core->integer(colors->getUintProperty(uint32_t(i))));
        alpha[i] = alphas ? float(percent(core->number(alphas->getUintProperty(uint32_t(i))))) : 100.0f;
        // Three stops without ratios get 0, 127 and 255. The max keeps a single stop from dividing
        // by zero and puts it at 0.
        ratio[i] = ratios ? uint32_t(core->integer(ratios->getUintProperty(uint32_t(i))))
                          : uint32_t(i * 255 / std::max(count - 1, 1));
    }
    // The gradient square is 32768 twips wide; without a matrix it spans
    // 100 x 100 pixels around the origin.
    MATRIX m = fillMatrix(n, hasMatrix, a, b, c, d, tx, ty, 1.0, 0.1220703125);
    NodeGraphicsOwner o(n);
    n->getGraphics()->beginGradientFill(&o, kind, count, rgb, alpha, ratio, m, false, uint32_t(flags), line);
}

// The bitmap is checked before the node, so a null or invalid one throws even when the owner has
// no node to draw on.
void graphics_bitmap(MethodEnv* env, DisplayObjectObject* owner, bool line, BitmapDataObject* bitmap, bool hasMatrix,
                     double a, double b, double c, double d, double tx, double ty, bool repeat, bool smooth) {
    if (!bitmap)
        env->toplevel()->throwNullArgumentError("bitmap");
    BitmapDataImpl* impl = bitmap->impl();
    if (!impl || !impl->isValid())
        env->toplevel()->throwArgumentError(2015);
    SObject* n = nodeOf(owner);
    if (!n)
        return;
    // Scaled by 20 so that one bitmap pixel covers one stage pixel at identity. An element of 2
    // becomes 40 twips a pixel; without a matrix the diagonal is 20.
    MATRIX m = fillMatrix(n, hasMatrix, a, b, c, d, tx, ty, 20.0, 20.0);
    NodeGraphicsOwner o(n);
    // The list takes the opposite sense of repeat, hence the negation.
    n->getGraphics()->bitmapFill(&o, bitmapDataFill(impl, n), m, !repeat, smooth, line);
}

void graphics_path(MethodEnv* env, DisplayObjectObject* owner, Atom commandsAtom, Atom dataAtom, int32_t winding) {
    ScriptObject* commands = AvmCore::atomToScriptObject(commandsAtom);
    ScriptObject* data = AvmCore::atomToScriptObject(dataAtom);
    SObject* n = nodeOf(owner);
    // Lengths are taken before the node is tested, so an oversized vector throws even without a
    // node. Null and empty vectors both end the call quietly.
    uint32_t nc = lengthOf(env, commands), nd = lengthOf(env, data);
    if (!n || nc == 0 || nd == 0)
        return;
    std::vector<int32_t> c;
    std::vector<double> v;
    readInts(env, commands, nc, c);
    readNumbers(env, data, nd, v);
    // A coordinate that is not a number draws at 0.
    for (double& x : v)
        if (!std::isfinite(x))
            x = std::isnan(x) ? 0 : std::clamp(x, -1e8, 1e8);
    NodeGraphicsOwner o(n);
    // The coordinates are handed over unscaled, unlike those of graphicsDrawOp, which are already
    // twips.
    n->getGraphics()->drawPath(&o, c.data(), int32_t(nc), v.data(), int32_t(nd), winding);
}

// Vertices are required; indices and uvt may be null and are then passed on as null pointers with
// length 0.
void graphics_triangles(MethodEnv* env, DisplayObjectObject* owner, Atom verticesAtom, Atom indicesAtom,
                        Atom uvtAtom, int32_t culling) {
    ScriptObject* vertices = AvmCore::atomToScriptObject(verticesAtom);
    ScriptObject* indices = AvmCore::atomToScriptObject(indicesAtom);
    ScriptObject* uvt = AvmCore::atomToScriptObject(uvtAtom);
    SObject* n = nodeOf(owner);
    uint32_t nv = lengthOf(env, vertices), ni = lengthOf(env, indices), nu = lengthOf(env, uvt);
    if (!n || nv == 0)
        return;
    std::vector<double> v, u;
    std::vector<int32_t> idx;
    readNumbers(env, vertices, nv, v);
    // Only values that are not finite change: NaN becomes 0 and an infinity becomes 1e8 with its
    // sign. The uvt values are passed on as read.
    for (double& x : v)
        if (!std::isfinite(x))
            x = std::isnan(x) ? 0 : std::clamp(x, -1e8, 1e8);
    if (indices)
        readInts(env, indices, ni, idx);
    if (uvt)
        readNumbers(env, uvt, nu, u);
    NodeGraphicsOwner o(n);
    n->getGraphics()->drawTriangles(&o, v.data(), int32_t(nv), indices ? idx.data() : nullptr, int32_t(ni),
                                    uvt ? u.data() : nullptr, int32_t(nu), float(culling));
}

// Replaces the target's drawing with a copy of the source's. A source without a node or a list
// leaves the target with an empty drawing.
void graphics_copyFrom(MethodEnv*, DisplayObjectObject* owner, DisplayObjectObject* source) {
    SObject* n = nodeOf(owner);
    if (!n)
        return;
    // The owner stands for the target, so bitmap fills in the copy are bound to the target and not
    // to the source.
    NodeGraphicsOwner o(n);
    // The copy is made before the old list goes, so copying from itself
    // keeps the drawing.
    SObject* from = nodeOf(source);
    std::unique_ptr<GraphicsCommands> copy;
    if (from && from->aux().graphics)
        copy = from->aux().graphics->clone(&o);
    if (n->aux().graphics) {
        // Must happen while the old list is still attached, as the next line takes it off the
        // node.
        n->aux().graphics->gpuCacheValid = 0;
        n->setGraphics(nullptr);
    }
    // release gives up the copy's ownership to the node; keeping it in the unique_ptr would delete
    // the list at return.
    if (copy)
        n->setGraphics(copy.release());
    n->characterCleared = true; // what it drew is replaced
    // Called for its effect only, since the result is dropped.
    n->getGraphics();
    // The list was exchanged directly, without a drawing call that would report it, so the change
    // is reported by hand. Without this the node would keep the edges built from the old drawing.
    o.graphicsChanged();
}
