// The appearance and input natives of DisplayObject that keep their state
// on the node: its own surface's settings (filters, bitmap caching, opaque
// background, scrollRect), its pointer flags, tab index and focus-rectangle
// mode; and the stage's layout word, which the player owns.
#include "api/display/BitmapNatives.h"
#include "api/display/DisplayObjects.h"
#include "api/display/FilterGlue.h"
#include "api/display/GeomGlue.h"
#include "api/display/ShaderGlue.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawTransformState.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/Scale9Mapping.h"
#include "player/movie/SObject.h"
#include "render/bitmap/ShaderBlend.h"

#include "vm/MethodEnv.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace skarvel;

namespace coreplayer {

namespace {

PlayerAvmCore& playerCore(ScriptObject* o) { return *static_cast<PlayerAvmCore*>(o->core()); }

// Null stands both for an unbound object and for a node without a surface, so the getters below
// need one test for the two cases.
const RasterTarget* surfaceOf(const SObject* n) { return n ? n->aux().cacheSurface : nullptr; }

} // namespace

// An unbound object gives null, while a bound one without filters gives an empty Array, because
// displayObjectFilters converts an empty list.
Atom DisplayObjectObject::readFilters() {
    SObject* n = node();
    return n ? displayObjectFilters(playerCore(this), *n) : nullObjectAtom;
}

int32_t DisplayObjectObject::writeFilters(Atom value) {
    SObject* n = node();
    if (!n)
        return 0;
    switch (setDisplayObjectFilters(playerCore(this), *n, value)) {
    case FilterListStatus::kOk:
        return 0;
    case FilterListStatus::kNotAFilter:
        return 1;
    case FilterListStatus::kShaderFilter:
        return 2;
    }
    return 1;
}

bool DisplayObjectObject::get_cacheAsBitmap() {
    const RasterTarget* s = surfaceOf(node());
    // Either of the two mode bits makes the answer true, so code that tests just one of them can
    // disagree with this getter.
    return s && ((s->mode & 0x02u) || (s->mode & 0x10u));
}

void DisplayObjectObject::set_cacheAsBitmap(bool value) {
    if (SObject* n = node())
        setRenderCacheAsBitmap(*n, value);
}

double DisplayObjectObject::get_backgroundCode() {
    const RasterTarget* s = surfaceOf(node());
    // -1 keeps "no background" apart from black, which is 0; the mask drops anything above the 24
    // colour bits.
    return s && (s->mode & 0x04u) ? double(s->opaqueBackground & 0xffffff) : -1;
}

void DisplayObjectObject::set_backgroundCode(double value) {
    SObject* n = node();
    if (!n)
        return;
    // Negative and NaN both clear the background, so the -1 that get_backgroundCode gives can be
    // written back unchanged.
    if (value < 0 || std::isnan(value))
        setRenderOpaqueBackground(*n, false, 0);
    else
        setRenderOpaqueBackground(*n, true, uint32_t(value) & 0xffffff);
}

// A Rectangle of twips edges in whole pixels (integer division).
ScriptObject* DisplayObjectObject::wholePixelRectangle(const SRECT& r) {
    // The size is the divided difference, not the difference of the divided edges: xmin 15 and
    // xmax 45 give x 0 and width 30 / 20 = 1, although 45 / 20 is 2. Negative edges truncate
    // towards zero.
    return constructRectangle(playerCore(this), r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20,
                              (r.ymax - r.ymin) / 20);
}

ScriptObject* DisplayObjectObject::readScrollRect() {
    const RasterTarget* s = surfaceOf(node());
    if (!s || !s->hasScrollRect)
        return nullptr;
    // Whole pixels, truncated (they were stored whole).
    return wholePixelRectangle(s->scrollRect);
}

void DisplayObjectObject::writeScrollRect(bool on, double x, double y, double width, double height) {
    SObject* n = node();
    if (!n)
        return;
    if (!on) {
        setRenderScrollRect(*n, nullptr);
        return;
    }
    SRECT px = rectangleToSRECT(x, y, width, height);
    // The subtraction runs in 64 bits so that far-apart edges cannot overflow, and a negative size
    // collapses to 0 instead of turning the rectangle inside out.
    int64_t w = std::max<int64_t>(0, int64_t(px.xmax) - px.xmin);
    int64_t h = std::max<int64_t>(0, int64_t(px.ymax) - px.ymin);
    // Twips stay within 32 bits: far edges are clamped rather than wrapped.
    auto twips = [](int64_t v) { return int32_t(std::clamp<int64_t>(v * 20, INT32_MIN / 2, INT32_MAX / 2)); };
    // Clamping to half the 32-bit range also keeps the size representable: the widest case,
    // 1073741823 - (-1073741824), is 2147483647, so the xmax - xmin in wholePixelRectangle still
    // fits.
    SRECT r{twips(px.xmin), twips(px.xmin + w), twips(px.ymin), twips(px.ymin + h)};
    setRenderScrollRect(*n, &r);
}

ScriptObject* DisplayObjectObject::readScale9Grid() {
    SObject* n = node();
    if (!n || SRECT::isEmpty(n->aux().scale9Grid))
        return nullptr;
    return wholePixelRectangle(n->aux().scale9Grid);
}

bool DisplayObjectObject::writeScale9Grid(bool on, double x, double y, double width, double height) {
    SObject* n = node();
    if (!n)
        return true;
    // These edges are the empty grid, which is what gets stored when on is false; readScale9Grid
    // then answers null.
    SRECT r{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    if (on) {
        // Twips, each edge to the nearest; far edges clamp instead of wrapping.
        auto twips = [](double v) {
            // Rounds to the nearest twip: 10.03 pixels is 200.6, stored as 201, and readScale9Grid
            // gives 201 / 20 = 10. NaN becomes 0 below because clamp would let it through to the
            // integer cast.
            v = std::nearbyint(v * 20);
            return std::isnan(v) ? 0 : int32_t(std::clamp(v, double(INT32_MIN / 2), double(INT32_MAX / 2)));
        };
        r = SRECT{twips(x), twips(x + width), twips(y), twips(y + height)};
    }
    n->setScale9Grid(r);
    n->markChanged(SObject::kChangeGeneral);
    // A grid that cannot slice the object as it stands is refused, though kept.
    return !on || scale9GridFits(n, r);
}

namespace {

// The blend shaders of script objects (the node only points at one); a
// script object's goes with it.
std::unordered_map<const DisplayObjectObject*, std::unique_ptr<RBlendShader>>& blendShaders() {
    // This map owns the shaders and the nodes hold bare pointers into it. The key is an object's
    // address, so an entry must go when its object does, before another object can take the same
    // address.
    static std::unordered_map<const DisplayObjectObject*, std::unique_ptr<RBlendShader>> shaders;
    return shaders;
}

} // namespace

bool DisplayObjectObject::attachBlendShader(Atom shaderAtom) {
    ScriptObject* shader = AvmCore::atomToScriptObject(shaderAtom);
    SObject* n = node();
    if (!shader) {
        // The node lets go of its pointer before erase destroys the shader it points at.
        if (n)
            n->setBlendShader(nullptr);
        blendShaders().erase(this);
        return true;
    }
    if (!n)
        return true;
    PreparedShader prepared;
    // Nothing has been touched up to here, so a refusal leaves the previous blend shader and blend
    // mode in force.
    if (prepareShader(playerCore(this), shader, prepared, 1) != 0 || !prepared.program)
        return false;
    auto blend = std::make_unique<ShaderBlend>(prepared.program);
    // The node gets the new pointer first; the assignment to the map then destroys the object's
    // previous shader. The other way round, the node would briefly point at a destroyed one.
    n->setBlendShader(blend.get());
    blendShaders()[this] = std::move(blend);
    set_blendCode(15);
    return true;
}

void releaseBlendShader(const DisplayObjectObject* object) {
    auto& all = blendShaders();
    // An object that never had a blend shader has no entry, and erasing it does nothing.
    if (!all.empty())
        all.erase(object);
}

int32_t DisplayObjectObject::get_inputBits() {
    SObject* n = node();
    return n ? n->inputFlags : SObject::kMouseEnabled | SObject::kMouseChildren | SObject::kUseHandCursor;
}

void DisplayObjectObject::set_inputBits(int32_t value) {
    SObject* n = node();
    // Only the low 16 bits are kept and compared. Writing the same flags again ends here, without
    // disturbing the list's pointer state.
    if (!n || n->inputFlags == uint16_t(value))
        return;
    // The XOR leaves the bits that differ. A change of mouseEnabled or mouseChildren counts; a
    // change of the hand cursor flag alone is stored without a reset.
    bool mouseChanged = ((n->inputFlags ^ uint16_t(value)) & (SObject::kMouseEnabled | SObject::kMouseChildren)) != 0;
    n->inputFlags = uint16_t(value);
    if (mouseChanged && n->displayList)
        n->displayList->resetMouseState();
}

int32_t DisplayObjectObject::get_tabSlot() {
    SObject* n = node();
    // A node without an aux record of its own reports -1, the same as an unbound object.
    return n && n->hasPrivateAux() ? n->aux().tabIndex : -1;
}

void DisplayObjectObject::set_tabSlot(int32_t value) {
    if (SObject* n = node())
        n->setTabIndex(value);
}

int32_t DisplayObjectObject::get_focusMode() {
    SObject* n = node();
    return n ? n->focusRect() : -1;
}

void DisplayObjectObject::set_focusMode(int32_t value) {
    if (SObject* n = node())
        n->setFocusRect(value);
}

namespace {

// 8.8 fixed point, saturated; NaN gives 0.
int16_t fixed88(double v) {
    if (std::isnan(v))
        return 0;
    // Truncates, then saturates before the cast, since converting an out-of-range double is
    // undefined: 0.3 gives 76 (read back as 0.296875) and 200 gives 32767 rather than a wrapped
    // value.
    double t = std::trunc(v * 256);
    return int16_t(std::clamp(t, -32768.0, 32767.0));
}

int16_t offset16(double v) {
    if (std::isnan(v))
        return 0;
    return int16_t(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

int32_t twipsOf(double pixels) {
    if (std::isnan(pixels))
        return 0;
    // Part twips are dropped: 1.99 pixels is 39.8, stored as 39 and read back as 1.95.
    return int32_t(std::clamp(std::trunc(pixels * 20), -2147483648.0, 2147483647.0));
}

} // namespace

double DisplayObjectObject::matrixPart(bool concatenated, int32_t index) {
    SObject* n = node();
    if (index < 0 || index > 5)
        return 0;
    MATRIX m;
    // The identity stands in for an unbound object.
    MATRIX::setValues(m, 1, 0, 0, 1, 0, 0);
    if (n) {
        if (concatenated)
            n->getConcatenatedMatrix(m, true);
        else
            m = n->matrix;
    }
    switch (index) {
    case 0:
        return MATRIX::getA(m);
    case 1:
        return MATRIX::getB(m);
    case 2:
        return MATRIX::getC(m);
    case 3:
        return MATRIX::getD(m);
    case 4:
        return m.tx / 20.0;
    case 5:
        return m.ty / 20.0;
    }
    return 0;
}

void DisplayObjectObject::setMatrixParts(double a, double b, double c, double d, double tx, double ty) {
    SObject* n = node();
    if (!n)
        return;
    auto finite = [](double v) { return std::isnan(v) ? 0.0 : v; };
    // Starts from the node's own matrix so that its storage form carries over; toFloat has to come
    // before setValues, which fills in the coefficients.
    MATRIX m = n->matrix;
    // Content of SWF 9 and later keeps the coefficients as floats, not 16.16.
    if (contentSwfVersion(core()) >= 9)
        MATRIX::toFloat(m);
    MATRIX::setValues(m, finite(a), finite(b), finite(c), finite(d), twipsOf(tx), twipsOf(ty));
    n->setMatrix(m);
    n->flags |= SObject::kScriptTransformed;
    n->markChanged(SObject::kChangeGeneral);
}

double DisplayObjectObject::colorPart(bool concatenated, int32_t index) {
    SObject* n = node();
    // The identity transform: a multiplier of 256 is 1.0 in 8.8 fixed point, and the offsets are
    // 0.
    ColorTransform ct{0, 256, 0, 256, 0, 256, 0, 256, 0};
    if (n) {
        if (concatenated)
            n->getConcatenatedColorTransform(ct);
        else
            ct = n->aux().colorTransform;
    }
    const int16_t parts[8] = {ct.rMul, ct.gMul, ct.bMul, ct.aMul, ct.rAdd, ct.gAdd, ct.bAdd, ct.aAdd};
    if (index < 0 || index > 7)
        return 0;
    // Multipliers are scaled back (128 gives 0.5) while offsets are plain numbers.
    return index < 4 ? parts[index] / 256.0 : double(parts[index]);
}

void DisplayObjectObject::setColorParts(double rm, double gm, double bm, double am, double ro, double go, double bo,
                                        double ao) {
    SObject* n = node();
    if (!n)
        return;
    ColorTransform ct = n->aux().colorTransform;
    ct.rMul = fixed88(rm);
    ct.gMul = fixed88(gm);
    ct.bMul = fixed88(bm);
    ct.aMul = fixed88(am);
    ct.rAdd = offset16(ro);
    ct.gAdd = offset16(go);
    ct.bAdd = offset16(bo);
    ct.aAdd = offset16(ao);
    // The flags depend on the values, so this follows all eight assignments.
    ct.updateFlags();
    if (n->setColorTransform(ct)) {
        n->flags |= SObject::kScriptTransformed;
        n->markChanged(SObject::kChangeGeneral);
    }
}

ScriptObject* DisplayObjectObject::pixelRect() {
    SObject* n = node();
    SRECT r{0, 0, 0, 0};
    double x0, y0, x1, y1;
    // The 3D path rounds outwards: edges at 30 and 50 twips become pixels 1 and 3, so partly
    // covered pixels count. If no bounds come back, r stays the zero rectangle.
    if (n && n->displayList && (inside3D(*n) || has3DInTree(*n))) {
        // Through 3D: the whole stage pixels the projected subtree covers.
        if (stageBounds3D(*n, true, x0, y0, x1, y1))
            r = SRECT{int32_t(std::floor(x0 / 20)), int32_t(std::ceil(x1 / 20)), int32_t(std::floor(y0 / 20)),
                      int32_t(std::ceil(y1 / 20))};
    } else if (n) {
        n->getPixelBounds(r);
    }
    // Empty or inverted bounds become a zero rectangle, so script never sees the kEmpty marker or
    // a negative size.
    if (r.xmin == SRECT::kEmpty || r.xmax < r.xmin || r.ymax < r.ymin)
        r = SRECT{0, 0, 0, 0};
    return constructRectangle(playerCore(this), r.xmin, r.ymin, double(r.xmax) - r.xmin, double(r.ymax) - r.ymin);
}

} // namespace coreplayer

int32_t player_stageLayout(MethodEnv* env, int32_t flags) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    // A missing host, or one that is not a CorePlayer, gives null here and so the answer -1.
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(core->settings().host);
    if (!player)
        return -1;
    // Only the low byte is replaced: a word of 0x1234 with flags 0x56 becomes 0x1256. Negative
    // flags just read the word.
    if (flags >= 0)
        player->setStageLayoutFlags((player->stageLayoutFlags() & ~0xff) | (flags & 0xff));
    return player->stageLayoutFlags();
}
