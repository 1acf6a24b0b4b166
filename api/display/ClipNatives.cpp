/*
 * Reads and writes sprite state that lives outside the script object: the hit-area lookup for the
 * pointer, the sound mix and the cached-bitmap matrix. The natives take the script object as an
 * atom and find its node or timeline from it. A sound mix has two possible homes, and reader and
 * writer choose between them with the same ownTimeline test, so they agree. Matrix translations
 * are pixels in script and twips on the node, 20 to a pixel.
 */
#include "api/display/ClipNatives.h"

#include "api/display/DisplayObjects.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"

#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"

#include <cmath>

using namespace skarvel;

namespace coreplayer {
namespace {

// The node the sprite's hitArea names, for the pointer walk.
SObject* scriptSpriteHitArea(const SObject& sprite)
{
    auto* o = static_cast<DisplayObjectObject*>(boundScriptObject(&sprite));
    if (!o)
        return nullptr;
    ScriptObject* area = o->m_slots_DisplayObjectObject.m_m_hitArea;
    return area ? nodeOf(area) : nullptr;
}

// The timeline a sprite owns (not the one of the movie it sits in).
ScriptThread* ownTimeline(MethodEnv* env, Atom sprite)
{
    // A node's thread can be that of the movie around it, so it counts only when this node is its
    // root. Otherwise a mix set on one sprite would change the whole movie's sound.
    SObject* n = nodeOf(sprite);
    if (n && n->thread && n->thread->rootObject() == n)
        return n->thread;
    // The document's node is the main timeline's (also while it is built).
    return static_cast<PlayerAvmCore*>(env->core())->timelineOf(sprite);
}

// NaN and out-of-range values are handled before the cast, since converting them to int32_t is
// undefined in C++. For example 1.29 pixels gives 25.8 and is stored as 25, and -1.29 gives -25.
int32_t twips(double pixels)
{
    double v = pixels * 20;
    if (std::isnan(v))
        return 0;
    // Truncated toward zero, within the range a translation holds.
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return int32_t(v);
}

float element(double v) { return std::isnan(v) ? 0.0f : float(v); }

} // namespace
} // namespace coreplayer

using namespace coreplayer;

void player_hitAreaChanged(MethodEnv*, Atom sprite)
{
    // Passed with each change, so the lookup is in place once any sprite has had its hit area set.
    setSpriteHitArea(&scriptSpriteHitArea);
    SObject* n = nodeOf(sprite);
    if (n && n->displayList)
        n->displayList->resetMouseState();
}

int32_t player_soundMixPart(MethodEnv* env, Atom sprite, int32_t part)
{
    // A sprite made by script has no timeline: its node keeps the mix.
    ScriptThread* t = ownTimeline(env, sprite);
    SObject* n = t ? nullptr : nodeOf(sprite);
    // Read when the atom has neither a timeline nor a node.
    static const TimelineSoundMix kIdentity;
    const TimelineSoundMix& m = t ? t->soundState()->mix : n ? n->scriptSoundMix() : kIdentity;
    switch (part) {
    case 0:
        return m.volume;
    case 1:
        return m.ll;
    case 2: // leftToRight: the left input's share of the right output
        return m.rl;
    case 3:
        return m.rr;
    case 4: // rightToLeft
        return m.lr;
    default:
        return -1;
    }
}

void player_setSoundMix(MethodEnv* env, Atom sprite, int32_t volume, int32_t leftToLeft, int32_t leftToRight,
                        int32_t rightToRight, int32_t rightToLeft)
{
    TimelineSoundMix m;
    m.volume = volume;
    m.ll = leftToLeft;
    // The field names put the output first: leftToRight goes to `rl`, which player_soundMixPart
    // reads back as part 2.
    m.rl = leftToRight;
    m.rr = rightToRight;
    m.lr = rightToLeft;
    if (ScriptThread* t = ownTimeline(env, sprite))
        t->soundState()->mix = m;
    else if (SObject* n = nodeOf(sprite))
        n->setScriptSoundMix(m);
}

ScriptObject* player_cacheMatrix(MethodEnv* env, Atom object)
{
    SObject* n = nodeOf(object);
    if (!n || !n->hasPrivateAux() || !n->aux().cacheAsBitmapMatrix)
        return nullptr;
    const MATRIX& m = n->aux().cacheAsBitmapMatrix->matrix;
    ScriptObject* out = env->toplevel()->newArray(0);
    AvmCore* core = env->core();
    const double parts[6] = {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), m.tx / 20.0,
                             m.ty / 20.0};
    for (uint32_t i = 0; i < 6; i++)
        out->setUintProperty(i, core->doubleToAtom(parts[i]));
    return out;
}

bool player_setCacheMatrix(MethodEnv*, Atom object, bool on, double a, double b, double c, double d, double tx,
                           double ty)
{
    SObject* n = nodeOf(object);
    if (!n)
        return true;
    // Clearing reports success, as does an object without a node; false is left to mean a matrix
    // with no inverse.
    if (!on) {
        n->setCacheAsBitmapMatrix(nullptr);
        return true;
    }
    MATRIX m;
    MATRIX::setIdentity(m, true);
    m.setFloatElements(element(a), element(b), element(c), element(d));
    m.tx = twips(tx);
    m.ty = twips(ty);
    MATRIX inverse;
    // Only the test matters, the inverse itself is dropped. It runs on the converted values: a =
    // NaN with b = c = 0 and d = 1 becomes a = 0, the determinant is 0, and any earlier matrix is
    // cleared too.
    if (!MATRIX::invert(m, inverse, true)) {
        n->setCacheAsBitmapMatrix(nullptr);
        return false;
    }
    n->setCacheAsBitmapMatrix(&m);
    return true;
}
