// The property and child-list natives of DisplayObject: script values in
// pixels and degrees over the node's twips and matrix.
#include "api/display/DisplayBinding.h"
#include "api/display/DisplayObjects.h"
#include "api/display/Geom3DGlue.h"
#include "api/display/GeomGlue.h"
#include "api/display/GraphicsGlue.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/Display3D.h"
#include "player/movie/DisplayList.h"
#include "player/movie/Placement.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"
#include "render/raster/GraphicsCommands.h"

#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"

#include <cmath>
#include <deque>
#include <string_view>

using namespace skarvel;

namespace coreplayer {

namespace {

constexpr double kPi = 3.14159265358979323846;

PlayerAvmCore& playerCore(ScriptObject* o) { return *static_cast<PlayerAvmCore*>(o->core()); }

// A plain matrix in twips: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Affine of(const MATRIX& m) {
        return {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), double(m.tx), double(m.ty)};
    }
    // This one first, then `outer`.
    Affine then(const Affine& o) const {
        return {a * o.a + b * o.c,         a * o.b + b * o.d,         c * o.a + d * o.c,
                c * o.b + d * o.d,         tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
    }
    bool inverse(Affine& out) const {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return false;
        out.a = d / det;
        out.b = -b / det;
        out.c = -c / det;
        out.d = a / det;
        out.tx = -(tx * out.a + ty * out.c);
        out.ty = -(tx * out.b + ty * out.d);
        return true;
    }
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
};

bool isStageRoot(const SObject* n) { return n->displayList && n->displayList->getRoot() == n; }

// The scrollRect of the node (twips of its own space), null when none.
const SRECT* scrollRectOf(const SObject* n) {
    const RasterTarget* s = n->aux().cacheSurface;
    return s && s->hasScrollRect ? &s->scrollRect : nullptr;
}

// The node's space to its parent's: a scrollRect shows the content moved
// by the rectangle's corner, then the matrix places it (as the render
// pass draws it).
Affine toParent(const SObject* n) {
    Affine m = Affine::of(n->matrix);
    if (const SRECT* r = scrollRectOf(n)) {
        Affine shift;
        shift.tx = -double(r->xmin);
        shift.ty = -double(r->ymin);
        m = shift.then(m);
    }
    return m;
}

// The node's space to stage space (the space of the list root's children).
Affine toStage(const SObject* n) {
    Affine m;
    for (const SObject* p = n; p && !isStageRoot(p); p = p->parent)
        m = m.then(toParent(p));
    return m;
}

struct Box {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    bool empty = true;
    void add(double x, double y) {
        if (empty) {
            xmin = xmax = x;
            ymin = ymax = y;
            empty = false;
            return;
        }
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
};

// Appends the node's space to its parent's as the player keeps it: a
// scrollRect's shift first, then the matrix (single-precision elements, the
// translation rounded as it is appended).
void appendToParent(MATRIX& m, const SObject* n) {
    if (const SRECT* r = scrollRectOf(n)) {
        MATRIX shift;
        MATRIX::setTranslation(wrapNeg(r->xmin), wrapNeg(r->ymin), shift, true);
        MATRIX::concat(m, shift, m);
    }
    MATRIX own = n->matrix;
    MATRIX::concat(m, own, m);
}

MATRIX parentMatrix(const SObject* n) {
    MATRIX m;
    MATRIX::setIdentity(m, true);
    appendToParent(m, n);
    return m;
}

// The node's space to stage space as the player gathers it walking up.
MATRIX stageMatrix(const SObject* n) {
    MATRIX m;
    MATRIX::setIdentity(m, true);
    for (const SObject* p = n; p && !isStageRoot(p); p = p->parent)
        appendToParent(m, p);
    return m;
}

// r mapped by m (whole twips, each product rounded) added to out.
void addMapped(const SRECT& r, const MATRIX& m, Box& out) {
    SRECT mapped;
    MATRIX::transformRect(m, r, mapped);
    if (SRECT::isEmpty(mapped))
        return;
    out.add(mapped.xmin, mapped.ymin);
    out.add(mapped.xmax, mapped.ymax);
}

// The subtree's bounds under m (the node's own space to the target space),
// each node's box mapped by its own matrices gathered down to it.
// Under a scrollRect only the part inside the rectangle shows. The walk keeps
// its own stack: content can nest display objects deeper than the thread's
// stack could follow.
void treeBounds(const SObject* root, const MATRIX& rootMatrix, bool strokes, Box& rootOut) {
    struct Frame {
        const SObject* node;
        MATRIX m;          // the node's space to the space of `out`
        Box* out;          // where the node's bounds go
        const SObject* next; // the next child to visit
        const SRECT* clip; // the node's scrollRect, when it has one
        Box own;           // under a scrollRect: the subtree in the node's space
    };
    // A deque keeps the frames in place as it grows: children write into
    // their parent's box through a pointer.
    std::deque<Frame> stack;
    auto enter = [&](const SObject* n, const MATRIX& m, Box* out) {
        Frame& f = stack.emplace_back();
        f.node = n;
        f.m = m;
        f.out = out;
        f.next = n->firstChild;
        f.clip = scrollRectOf(n);
        SRECT r;
        SRECT::setEmpty(r);
        n->getCharacterBounds(strokes, r);
        if (SRECT::isEmpty(r))
            return;
        if (f.clip) {
            f.own.add(r.xmin, r.ymin);
            f.own.add(r.xmax, r.ymax);
        } else {
            addMapped(r, m, *out);
        }
    };
    enter(root, rootMatrix, &rootOut);
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (const SObject* c = f.next) {
            f.next = c->nextSibling;
            MATRIX down = parentMatrix(c);
            if (!f.clip)
                MATRIX::concat(down, f.m, down);
            enter(c, down, f.clip ? &f.own : f.out);
            continue;
        }
        if (f.clip && !f.own.empty) {
            SRECT own{int32_t(std::max(f.own.xmin, double(f.clip->xmin))), int32_t(std::min(f.own.xmax, double(f.clip->xmax))),
                      int32_t(std::max(f.own.ymin, double(f.clip->ymin))), int32_t(std::min(f.own.ymax, double(f.clip->ymax)))};
            if (own.xmin <= own.xmax && own.ymin <= own.ymax)
                addMapped(own, f.m, *f.out);
        }
        stack.pop_back();
    }
}

// The subtree's bounds on the stage (twips); through 3D objects, as they
// show.
Box stageBounds(const SObject* n, bool strokes) {
    Box b;
    double x0, y0, x1, y1;
    if (!inside3D(*n) && !has3DInTree(*n))
        treeBounds(n, stageMatrix(n), strokes, b);
    else if (stageBounds3D(*n, strokes, x0, y0, x1, y1)) {
        b.add(x0, y0);
        b.add(x1, y1);
    }
    return b;
}

Box parentSpaceBounds(const SObject* n) {
    Box b;
    treeBounds(n, parentMatrix(n), true, b);
    return b;
}

// The scales and axis angles of the node's matrix.
struct Decomposed {
    double sx, sy, angleX, angleY;
};

Decomposed decompose(const SObject* n) {
    Affine m = Affine::of(n->matrix);
    Decomposed d;
    d.sx = std::sqrt(m.a * m.a + m.b * m.b);
    d.sy = std::sqrt(m.c * m.c + m.d * m.d);
    d.angleX = std::atan2(m.b, m.a);
    d.angleY = std::atan2(-m.c, m.d);
    if (m.a * m.d - m.b * m.c < 0) {
        // A mirrored matrix: the y axis carries the sign.
        d.sy = -d.sy;
        d.angleY = std::atan2(m.c, -m.d);
    }
    return d;
}

// Rebuilds the node's matrix from scales and angles and keeps the exact
// values script gave (the matrix itself holds fixed-point elements).
void compose(SObject* n, const Decomposed& d, double scaleX, double scaleY, double rotation) {
    // The coefficients come out in 16.16 whatever form the matrix keeps them
    // in: a turn of 90 degrees leaves exact zeros.
    auto fixed = [](double v) { return truncToInt32(v * 65536.0) / 65536.0; };
    MATRIX m = n->matrix;
    MATRIX::setValues(m, fixed(d.sx * std::cos(d.angleX)), fixed(d.sx * std::sin(d.angleX)),
                      fixed(-d.sy * std::sin(d.angleY)), fixed(d.sy * std::cos(d.angleY)), n->matrix.tx, n->matrix.ty);
    n->setMatrix(m);
    n->xScale = scaleX * 100;
    n->yScale = scaleY * 100;
    n->rotation = rotation;
    n->flags |= SObject::kScriptTransformed;
    n->markChanged(SObject::kChangeGeneral);
}

double normaliseDegrees(double r) {
    r = std::fmod(r, 360.0);
    if (r > 180)
        r -= 360;
    else if (r < -180)
        r += 360;
    return r;
}

// Pixels to whole twips, the fraction cut off; NaN is 0.
int32_t toTwips(double pixels) {
    if (std::isnan(pixels))
        return 0;
    double t = std::trunc(pixels * 20);
    if (t > 2147483647.0)
        return 2147483647;
    if (t < -2147483648.0)
        return INT32_MIN;
    return int32_t(t);
}

} // namespace

void DisplayObjectObject::drawOp(int32_t op, double a, double b, double c, double d, double e, double f) {
    graphicsDrawOp(node(), op, a, b, c, d, e, f);
}

namespace {

// SecurityError `id` naming the member, the running code's URL and the
// owner's.
[[noreturn]] void throwAccessRefused(ScriptObject* self, int32_t id, const char* member, int32_t running,
                                     int32_t owner) {
    PlayerAvmCore& core = playerCore(self);
    ClassClosure* cls = DisplayBinding::of(core).findClass("SecurityError");
    if (!cls)
        self->toplevel()->throwTypeError(1034);
    auto urlOf = [&](int32_t context) -> String* {
        const std::string& url = core.securityAt(context).identity.url;
        return url.empty() ? nullptr : core.internStringUTF8(url.c_str());
    };
    String* text[3] = {core.internStringUTF8(member), urlOf(running), urlOf(owner)};
    Atom argv[3] = {cls->toAtom(), core.formatErrorMessageArgs(id, text, 3)->toAtom(), core.intToAtom(id)};
    core.throwAtom(cls->construct(2, argv));
}

} // namespace

ScriptObject* DisplayObjectObject::get_parentUnchecked() {
    SObject* n = node();
    return n && n->parent ? DisplayBinding::of(playerCore(this)).scriptObjectFor(n->parent) : nullptr;
}

ScriptObject* DisplayObjectObject::get_topUnchecked() {
    SObject* n = node();
    if (!n)
        return this;
    SObject* top = n->treeTop();
    return top == n ? this : DisplayBinding::of(playerCore(this)).scriptObjectFor(top);
}

bool DisplayObjectObject::hasAncestor(ScriptObject* d) {
    SObject* n = node();
    SObject* target = d ? nodeOf(d) : nullptr;
    return n && target && n->parent && target->contains(n->parent);
}

ScriptObject* DisplayObjectObject::get_parent() {
    ScriptObject* parent = get_parentUnchecked();
    if (!parent)
        return nullptr;
    SObject* n = node();
    // A button holds the objects of its states but is no container: they
    // show no parent.
    if (n->parent->characterKind == SObject::kButton)
        return nullptr;
    PlayerAvmCore& core = playerCore(this);
    // The stage's root is anyone's parent; any other parent belongs to the
    // movie that holds it, and the running code must be allowed to script
    // that movie.
    if (!parent || isStageRoot(n->parent))
        return parent;
    int32_t running = core.runningContext(), owner = core.contextOfNode(n->parent);
    if (!core.canAccessContexts(running, owner))
        throwAccessRefused(this, 2047, "parent", running, owner);
    return parent;
}

String* DisplayObjectObject::get_name() {
    SObject* n = node();
    if (!n || !n->hasName)
        return nullptr;
    return core()->internStringUTF8(n->name.c_str());
}

bool DisplayObjectObject::storeName(String* value) {
    SObject* n = node();
    if (!n || !value)
        return true;
    // The root movie's timeline root (under the stage) takes a name.
    if (!n->has(SObject::kCreatedByScript) && n->parent && !isStageRoot(n) && !isStageRoot(n->parent))
        return false;
    Utf8String u(value);
    n->setName(u.c_str());
    n->flags &= ~SObject::kAutoNamed;
    return true;
}

double DisplayObjectObject::get_x() {
    SObject* n = node();
    if (n && n->is3D())
        return get3D(0);
    return n ? n->matrix.tx / 20.0 : 0;
}

void DisplayObjectObject::set_x(double value) {
    SObject* n = node();
    if (n && n->is3D())
        return set3D(0, value);
    if (!n)
        return;
    n->matrix.tx = toTwips(value);
    n->flags |= SObject::kScriptTransformed;
    n->markChanged(SObject::kChangePosition);
}

double DisplayObjectObject::get_y() {
    SObject* n = node();
    if (n && n->is3D())
        return get3D(1);
    return n ? n->matrix.ty / 20.0 : 0;
}

void DisplayObjectObject::set_y(double value) {
    SObject* n = node();
    if (n && n->is3D())
        return set3D(1, value);
    if (!n)
        return;
    n->matrix.ty = toTwips(value);
    n->flags |= SObject::kScriptTransformed;
    n->markChanged(SObject::kChangePosition);
}

double DisplayObjectObject::get_scaleX() {
    SObject* n = node();
    if (n && n->is3D())
        return get3D(2);
    return n ? n->xScale / 100 : 1;
}

void DisplayObjectObject::set_scaleX(double value) {
    SObject* n = node();
    if (n && n->is3D())
        return set3D(2, value);
    if (!n || std::isnan(value))
        return;
    Decomposed d = decompose(n);
    d.sx = value;
    compose(n, d, value, n->yScale / 100, n->rotation);
}

double DisplayObjectObject::get_scaleY() {
    SObject* n = node();
    if (n && n->is3D())
        return get3D(3);
    return n ? n->yScale / 100 : 1;
}

void DisplayObjectObject::set_scaleY(double value) {
    SObject* n = node();
    if (n && n->is3D())
        return set3D(3, value);
    if (!n || std::isnan(value))
        return;
    Decomposed d = decompose(n);
    d.sy = value;
    compose(n, d, n->xScale / 100, value, n->rotation);
}

double DisplayObjectObject::get_rotation() {
    SObject* n = node();
    if (n && n->is3D())
        return get3D(10);
    return n ? normaliseDegrees(n->rotation) : 0;
}

void DisplayObjectObject::set_rotation(double value) {
    SObject* n = node();
    if (n && n->is3D())
        return set3D(10, value);
    if (!n || std::isinf(value))
        return;
    if (std::isnan(value))
        value = 0;
    value = normaliseDegrees(value);
    Decomposed d = decompose(n);
    // Both axes turn by the same amount, so a skew stays.
    double delta = value * kPi / 180 - d.angleX;
    d.angleX += delta;
    d.angleY += delta;
    d.sx = n->xScale / 100;
    if (d.sy >= 0)
        d.sy = std::fabs(n->yScale / 100);
    compose(n, d, n->xScale / 100, n->yScale / 100, value);
}

double DisplayObjectObject::get_alpha() {
    SObject* n = node();
    return n ? n->aux().colorTransform.aMul / 256.0 : 1;
}

void DisplayObjectObject::set_alpha(double value) {
    SObject* n = node();
    if (!n)
        return;
    ColorTransform ct = n->aux().colorTransform;
    // Percent to the 8.8 multiplier; NaN is 0.
    double v = std::isnan(value) ? 0 : std::trunc(value * 100 * 2.56);
    ct.aMul = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    ct.updateFlags();
    if (n->setColorTransform(ct)) {
        n->flags |= SObject::kScriptTransformed;
        n->markChanged(SObject::kChangeGeneral);
    }
}

bool DisplayObjectObject::get_visible() {
    SObject* n = node();
    return n ? n->has(SObject::kVisible) : true;
}

void DisplayObjectObject::set_visible(bool value) {
    SObject* n = node();
    if (!n || n->has(SObject::kVisible) == value)
        return;
    n->setFlag(SObject::kVisible, value);
    n->markChanged(SObject::kChangeGeneral);
}

// A 2D object's width or height is set by the player: both scales from the
// bounds at unit scale under the object's rotation (a size of nothing gives
// scale 0). A 3D object scales the one axis by the size it has.
void DisplayObjectObject::setSize(SObject* n, int index, double value) {
    if (n->is3D()) {
        const bool wide = index == SObject::kPropWidth;
        double now = wide ? get_width() : get_height();
        if (now <= 0)
            return;
        if (wide)
            set_scaleX(get_scaleX() * value / now);
        else
            set_scaleY(get_scaleY() * value / now);
        return;
    }
    n->setTransformProperty(index, value);
    n->flags |= SObject::kScriptTransformed;
}

double DisplayObjectObject::get_width() {
    SObject* n = node();
    if (!n)
        return 0;
    Box b = parentSpaceBounds(n);
    return b.empty ? 0 : (b.xmax - b.xmin) / 20;
}

void DisplayObjectObject::set_width(double value) {
    SObject* n = node();
    // A negative size is ignored; NaN is 0.
    if (!n || std::isinf(value) || value < 0)
        return;
    if (std::isnan(value))
        value = 0;
    setSize(n, SObject::kPropWidth, value);
}

double DisplayObjectObject::get_height() {
    SObject* n = node();
    if (!n)
        return 0;
    Box b = parentSpaceBounds(n);
    return b.empty ? 0 : (b.ymax - b.ymin) / 20;
}

void DisplayObjectObject::set_height(double value) {
    SObject* n = node();
    // A negative size is ignored; NaN is 0.
    if (!n || std::isinf(value) || value < 0)
        return;
    if (std::isnan(value))
        value = 0;
    setSize(n, SObject::kPropHeight, value);
}

ScriptObject* DisplayObjectObject::get_mask() {
    SObject* n = node();
    if (!n || n->has(SObject::kIsMask) || !n->aux().maskPartner)
        return nullptr;
    return scriptObjectOf(playerCore(this), n->aux().maskPartner);
}

void DisplayObjectObject::set_mask(DisplayObjectObject* value) {
    SObject* n = node();
    if (!n)
        return;
    SObject* m = value ? value->node() : nullptr;
    if (m == n)
        m = nullptr;
    n->setMask(m);
}

int32_t DisplayObjectObject::get_blendCode() {
    SObject* n = node();
    return n ? n->aux().blendMode : 1;
}

void DisplayObjectObject::set_blendCode(int32_t value) {
    SObject* n = node();
    if (!n || value < 0 || value > 15 || n->aux().blendMode == value)
        return;
    n->setBlendMode(uint8_t(value));
    n->markChanged(SObject::kChangeGeneral);
}

// The point goes over in whole twips, each coordinate's fraction cut off
// (NaN is 0), and comes back in whole twips: mapped by the gathered matrix
// (or its inverse; a singular one leaves the point as it is), each product
// rounded to nearest with ties to even.
ScriptObject* DisplayObjectObject::mapPoint(double x, double y, bool toGlobal) {
    SObject* n = node();
    SPOINT p{toTwips(x), toTwips(y)};
    if (n) {
        MATRIX m = stageMatrix(n);
        MATRIX use;
        if (toGlobal)
            MATRIX::transformPoint(m, p, p);
        else if (MATRIX::invert(m, use, true))
            MATRIX::transformPoint(use, p, p);
    }
    return constructPoint(playerCore(this), double(p.x) / 20, double(p.y) / 20);
}

ScriptObject* DisplayObjectObject::boundsIn(DisplayObjectObject* target, bool strokes) {
    SObject* n = node();
    SObject* t = target ? target->node() : nullptr;
    Box b;
    if (n) {
        const bool other = t && t != n;
        // Seen through 3D from a space that is flat: the projected box.
        Affine back;
        if (other && !inside3D(*t) && (inside3D(*n) || has3DInTree(*n)) && toStage(t).inverse(back)) {
            Box s = stageBounds(n, strokes);
            if (!s.empty)
                for (double x : {s.xmin, s.xmax})
                    for (double y : {s.ymin, s.ymax}) {
                        double px, py;
                        back.map(x, y, px, py);
                        b.add(px, py);
                    }
        } else if (other && !inside3D(*t) && !inside3D(*n) && !has3DInTree(*n)) {
            // The box in the object's own space; its corners go to the stage
            // and on into the target's space as points do, in whole twips.
            Box own;
            MATRIX unit;
            MATRIX::setIdentity(unit, true);
            treeBounds(n, unit, strokes, own);
            if (!own.empty) {
                MATRIX up = stageMatrix(n), down;
                const bool back = MATRIX::invert(stageMatrix(t), down, true) != 0;
                for (double x : {own.xmin, own.xmax})
                    for (double y : {own.ymin, own.ymax}) {
                        SPOINT p{roundToInt32(x), roundToInt32(y)};
                        MATRIX::transformPoint(up, p, p);
                        if (back)
                            MATRIX::transformPoint(down, p, p);
                        b.add(p.x, p.y);
                    }
            }
        } else {
            MATRIX m, down;
            MATRIX::setIdentity(m, true);
            if (other && MATRIX::invert(stageMatrix(t), down, true)) {
                m = stageMatrix(n);
                MATRIX::concat(m, down, m);
            }
            treeBounds(n, m, strokes, b);
        }
    }
    if (b.empty)
        return constructRectangle(playerCore(this), 0, 0, 0, 0);
    return constructRectangle(playerCore(this), b.xmin / 20, b.ymin / 20, (b.xmax - b.xmin) / 20,
                              (b.ymax - b.ymin) / 20);
}

bool DisplayObjectObject::hitPoint(double x, double y, bool shapeFlag) {
    SObject* n = node();
    if (!n)
        return false;
    if (is3DObject(true))
        return hitTestPoint3D(*n, x, y, shapeFlag);
    if (shapeFlag && displayHitTests().shapeHitTestPoint)
        return displayHitTests().shapeHitTestPoint(n, x, y);
    Box b;
    treeBounds(n, stageMatrix(n), true, b);
    double px = x * 20, py = y * 20;
    return !b.empty && px >= b.xmin && px <= b.xmax && py >= b.ymin && py <= b.ymax;
}

bool DisplayObjectObject::hitObject(DisplayObjectObject* other) {
    SObject* n = node();
    SObject* o = other ? other->node() : nullptr;
    if (!n || !o)
        return false;
    Box a = stageBounds(n, true), b = stageBounds(o, true);
    return !a.empty && !b.empty && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

ScriptObject* DisplayObjectObject::objectsUnder(double x, double y) {
    ScriptObject* out = toplevel()->newArray(0);
    SObject* n = node();
    std::vector<SObject*> under;
    if (n && displayHitTests().objectsUnderPoint)
        displayHitTests().objectsUnderPoint(n, x, y, under);
    uint32_t at = 0;
    for (SObject* o : under)
        if (ScriptObject* s = scriptObjectOf(playerCore(this), o))
            out->setUintProperty(at++, s->toAtom());
    return out;
}

int32_t DisplayObjectObject::movieContext() {
    SObject* n = node();
    if (const SObject* root = n ? n->movieRoot() : nullptr)
        return playerCore(this).contextOfNode(root);
    return -2;
}

int32_t DisplayObjectObject::childCount() {
    SObject* n = node();
    if (!n)
        return 0;
    return int32_t(n->rebuildChildList().size());
}

ScriptObject* DisplayObjectObject::childAt(int32_t index) {
    SObject* n = node();
    if (!n)
        return nullptr;
    const ChildOrder& list = n->rebuildChildList();
    if (index < 0 || size_t(index) >= list.size())
        return nullptr;
    return scriptObjectOf(playerCore(this), list.at(size_t(index)));
}

ScriptObject* DisplayObjectObject::childNamed(String* name) {
    SObject* n = node();
    if (!n || !name)
        return nullptr;
    Utf8String text(name);
    const std::string_view wanted(text.c_str());
    const ChildOrder& list = n->rebuildChildList();
    for (size_t i = 0; i < list.size(); i++) {
        SObject* c = list.at(i);
        if (!c->hasName || c->name != wanted)
            continue;
        if (ScriptObject* s = scriptObjectOf(playerCore(this), c))
            return s;
    }
    return nullptr;
}

int32_t DisplayObjectObject::childIndex(DisplayObjectObject* child) {
    SObject* n = node();
    SObject* c = child ? child->node() : nullptr;
    if (!n || !c)
        return -1;
    if (c->parent != n)
        return -1;
    const size_t at = n->rebuildChildList().indexOf(c);
    return at == ChildOrder::npos ? -1 : int32_t(at);
}

void DisplayObjectObject::insertChild(DisplayObjectObject* child, int32_t index) {
    SObject* n = node();
    SObject* c = child ? child->node() : nullptr;
    if (!n || !c || c == n || c->contains(n))
        return;
    // Moving within the list counts the index without the child.
    if (c->parent == n) {
        if (Placement::removeChild(c) != 0)
            return;
    }
    if (!Placement::addChildAt(c, n, index))
        return;
    DisplayBinding::of(playerCore(this)).linkChanged(this, child);
}

void DisplayObjectObject::unlinkChild(DisplayObjectObject* child) {
    SObject* n = node();
    SObject* c = child ? child->node() : nullptr;
    if (!n || !c || c->parent != n)
        return;
    if (int error = Placement::removeChild(c))
        toplevel()->throwArgumentError(error);
    DisplayBinding& binding = DisplayBinding::of(playerCore(this));
    // Built before the construction pass reached it, it heard its removal
    // (and hears its next addition) from script: the pass tells it nothing.
    binding.forgetQueued(c);
    binding.linkChanged(this, child);
}

void DisplayObjectObject::swapChildNodes(int32_t index1, int32_t index2) {
    SObject* n = node();
    if (!n || index1 == index2)
        return;
    const ChildOrder& list = n->rebuildChildList();
    if (index1 < 0 || index2 < 0 || size_t(index1) >= list.size() || size_t(index2) >= list.size())
        return;
    int32_t lo = std::min(index1, index2), hi = std::max(index1, index2);
    SObject* a = list.at(size_t(lo));
    SObject* b = list.at(size_t(hi));
    // b to a's place, then a to b's.
    Placement::removeChild(b);
    Placement::addChildAt(b, n, lo);
    Placement::removeChild(a);
    Placement::addChildAt(a, n, hi);
}

} // namespace coreplayer
