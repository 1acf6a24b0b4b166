// Native class 900: depths, coordinate conversion, bounds, frame
// navigation, masks, load progress and the later display properties of the
// objects that stand for movie clips.

#include "avm1/MovieClipNatives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "avm1/BitmapDataNatives.h"
#include "avm1/ClipCreation.h"
#include "avm1/DisplayProperties.h"
#include "avm1/DrawingNatives.h"
#include "avm1/FilterNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/MicrophoneNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/PixelSnapping.h"
#include "player/InputPointer.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "render/bitmap/BitmapDataImpl.h"

namespace avm1 {

using coreplayer::MATRIX;
using coreplayer::SObject;
using coreplayer::SPOINT;
using coreplayer::SRECT;
using coreplayer::ScriptThread;

namespace {

// Property getters are paired with a setter numbered one higher, such as GetTabIndex 200 and
// SetTabIndex 201. The installer at the end of the file derives the setter as getter plus one, so
// a new property has to keep this spacing.
enum {
    AttachMovie = 0, SwapDepths = 1, LocalToGlobal = 2, GlobalToLocal = 3, HitTest = 4, GetBounds = 5, GetBytesTotal = 6,
    GetBytesLoaded = 7, AttachAudio = 8, GetDepth = 10, SetMask = 11, Play = 12, Stop = 13, NextFrame = 14, PrevFrame = 15,
    GotoAndPlay = 16, GotoAndStop = 17, Duplicate = 18, Remove = 19, StartDrag = 20, StopDrag = 21, NextHighestDepth = 22, InstanceAtDepth = 23, SwfVersion = 24, AttachBitmap = 25, GetRect = 26,
    GetTabIndex = 200, SetTabIndex = 201, GetLockRoot = 300, SetLockRoot = 301, GetBlendMode = 500,
    SetBlendMode = 501, SetAuxFlag = 503, GetCacheAsBitmap = 401, SetCacheAsBitmap = 402,
    GetOpaqueBackground = 403, SetOpaqueBackground = 404, GetScrollRect = 405, SetScrollRect = 406,
    GetFilters = 417, SetFilters = 418,
};

PlayerScriptSide* sideOf(ScriptRuntime& rt) { return dynamic_cast<PlayerScriptSide*>(rt.player); }

// Local twips of o to the twips of its level (the display list root's space).
MATRIX toGlobal(const SObject* o) {
    // Starts from the identity and applies each matrix from the object upwards, stopping before
    // the object without a parent, whose own matrix is left out. A clip at 10 pixels inside an
    // unscaled clip at 100 pixels ends up at 200 + 2000 = 2200 twips. The step limit ends the walk
    // on an extremely deep or circular chain.
    MATRIX m;
    MATRIX::setIdentity(m, false);
    for (int steps = 0; o && o->parent && steps < 4096; o = o->parent, ++steps) {
        MATRIX step = o->matrix;
        MATRIX::concat(m, step, m);
    }
    return m;
}

SPOINT mapPoint(const MATRIX& m, double x, double y) {
    auto twips = [](double v) -> int32_t {
        const double t = std::round(v * 20);
        return std::isfinite(t) ? static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0)) : 0;
    };
    SPOINT p{twips(x), twips(y)}, out;
    MATRIX::transformPoint(m, p, out);
    return out;
}

// The "x" and "y" members of a point object, found on it or its prototypes,
// are replaced in the records where they were found.
// The record of a member on the object or the first of its prototypes
// that has one; null when none does.
ScriptVariable* memberRecord(ScriptObject* o, ScriptString* name) {
    // Returns the record itself, not a copy, so that the caller can write to it where it lives.
    // The step limit keeps a circular prototype chain from looping without end.
    for (int step = 0; o && step <= kMaxPrototypeSteps; ++step, o = o->getPrototype())
        if (ScriptVariable* v = o->findVariable(name)) return v;
    return nullptr;
}

// The point's "x" and "y" records, wherever on its prototype chain they
// were found, receive the converted coordinates.
void convertPoint(ScriptRuntime& rt, ScriptObject* point, const MATRIX& m) {
    // Both records are found and checked before either is written, so a point with a missing or
    // non-numeric coordinate is left wholly unchanged.
    ScriptVariable* x = memberRecord(point, rt.intern("x"));
    ScriptVariable* y = memberRecord(point, rt.intern("y"));
    if (!x || !y || !x->value.isNumber() || !y->value.isNumber()) return;
    // The conversion passes through whole twips, so results are multiples of 0.05 pixels even
    // under the identity matrix.
    const SPOINT p = mapPoint(m, x->value.numberValue(), y->value.numberValue());
    ScriptObject::assignCounted(x->value, rt.number(p.x / 20.0));
    ScriptObject::assignCounted(y->value, rt.number(p.y / 20.0));
}

ScriptAtom boundsObject(ScriptRuntime& rt, const SRECT& r) {
    ScriptObject* o = rt.newObject();
    // An empty rectangle has no usable edges, so all four members get the same large value,
    // 134217727 / 20 = 6710886.35, instead of the raw fields.
    const bool empty = SRECT::isEmpty(r);
    const double e = 0x7ffffff / 20.0;
    rt.setMember(o, "xMin", rt.number(empty ? e : r.xmin / 20.0));
    rt.setMember(o, "xMax", rt.number(empty ? e : r.xmax / 20.0));
    rt.setMember(o, "yMin", rt.number(empty ? e : r.ymin / 20.0));
    rt.setMember(o, "yMax", rt.number(empty ? e : r.ymax / 20.0));
    return rt.objectValue(o);
}

// The receiver's bounds in its own space, mapped into the space of target.
SRECT boundsIn(SObject* r, SObject* target, int variant) {
    // The object's matrix is replaced by the identity for a moment so that the bounds come out in
    // its own space. It must be put back before toGlobal(r) below, which reads it again. The
    // variant 1, used by getRect, is handed on to the bounds calculation.
    const MATRIX saved = r->matrix;
    MATRIX::setIdentity(r->matrix, saved.isFloat());
    SRECT b;
    r->getTransformedBounds(b, false, variant == 1);
    r->matrix = saved;
    // An empty rectangle is returned without being transformed, so callers can still recognise it
    // as empty; an object measured in its own space needs no mapping.
    if (SRECT::isEmpty(b) || target == r) return b;
    MATRIX toG = toGlobal(r), fromG, inv;
    fromG = toGlobal(target);
    // Mapping goes from the object up to its level and then, by the inverse of the target's
    // matrix, down into the target.
    MATRIX::invert(fromG, inv, fromG.isFloat());
    MATRIX m = toG;
    MATRIX::concat(m, inv, m);
    SRECT out;
    MATRIX::transformRect(m, b, out);
    return out;
}

// A frame argument: a decimal number n is frame n - 1; other text a label.
int32_t frameOf(ScriptRuntime& rt, ScriptThread* t, ScriptAtom v) {
    if (v.isNumber()) {
        const double d = v.numberValue();
        // Fractions are cut off: 5 and 5.9 both give frame 4, counted from 0. NaN and infinities
        // give -1. The lower clamp stops one short of the smallest integer so that subtracting 1
        // cannot overflow.
        return std::isfinite(d) ? static_cast<int32_t>(std::clamp(std::trunc(d), -2147483647.0, 2147483647.0)) - 1 : -1;
    }
    const std::u16string text = rt.toString16(v);
    int32_t n;
    // Digit text counts as a frame number up to nine digits, whose largest value, 999999999, fits
    // the integer. Longer digit text, and text such as "-3" or "3.5", is looked up as a label
    // instead.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= '0' && c <= '9'; }) &&
        text.size() < 10) {
        n = 0;
        for (char16_t c : text) n = n * 10 + (c - '0');
        return n - 1;
    }
    const std::string label = utf8(text);
    // Callers take a negative answer as no such frame, the same as for frame number 0, which
    // becomes -1 above.
    return t->findLabeledFrame(label.c_str(), 0, rt.caseSensitive());
}

// The shapes under o (visible or not) hold the point, given in the
// pixels of the root of o's display list.
bool shapeHit(SObject& o, double x, double y) {
    // The source and the tester are made on the first call and shared by all later ones.
    static coreplayer::ShapeCharacterHitSource source;
    static coreplayer::HitTester tester(source);
    const SObject* top = &o;
    for (int steps = 0; top->parent && steps < 4096; ++steps) top = top->parent;
    // The point arrives in pixels of the root, while the tester wants device coordinates, so the
    // root's device matrix is applied. An object outside any display list is tested with the
    // identity instead.
    MATRIX m;
    if (top->displayList)
        coreplayer::HitTester::deviceMatrix(*top->displayList->getRoot(), m);
    else
        MATRIX::setIdentity(m, false);
    const SPOINT device = mapPoint(m, x, y);
    return tester.hitTestPoint(o, device, true);
}

// A new object's name: a non-empty name value, else nothing.
bool nameArgument(ScriptRuntime& rt, ScriptAtom v, std::string& out) {
    // On failure the output string is left as it was, so callers must test the return value before
    // using it.
    ScriptString* name = rt.toName(v);
    if (!name) return false;
    out = utf8(name->text);
    return true;
}

// A script depth argument as a stored depth, kept inside 32 bits.
int32_t storedDepth(ScriptRuntime& rt, ScriptAtom v) {
    // The sum is made in 64 bits because a script depth near the top of the 32-bit range would
    // overflow once the offset is added; such a depth ends at INT32_MAX.
    return static_cast<int32_t>(std::min<int64_t>(int64_t(rt.toInt32(v)) + kDepthOffset, INT32_MAX));
}

// The answer for a new clip: its object from SWF 6 on.
void answerNewClip(NativeCall& c, PlayerScriptSide& side, SObject* o) {
    // Leaves the result untouched when no clip was made, so script cannot tell a failure from the
    // silent success in content older than version 6.
    if (o && c.rt.contentVersion() >= 6)
        if (ScriptObject* obj = side.objectFor(o)) c.result = c.rt.objectValue(obj);
}

struct ClipStreamAudioHandler {
    uint8_t kind = 0;
    // Null until setClipStreamAudio is called, and tested before each use. One registration serves
    // all runtimes.
    ClipStreamAudio handler = nullptr;
};
ClipStreamAudioHandler& clipStreamAudio() {
    static ClipStreamAudioHandler h;
    return h;
}

void dispatchMovieClip(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // A receiver that no longer stands for a display object makes any method a silent no-op with
    // c.result untouched. The timeline fetched below may be null as well, so the cases that use it
    // test it first.
    SObject* r = displayObjectNode(c.thisValue);
    PlayerScriptSide* side = sideOf(rt);
    if (!r || !side) return;
    ScriptThread* t = side->timelineOf(r);
    switch (c.selector) {
    case AttachMovie: {
        if (c.argc() < 3) return;
        const std::string id = rt.toUtf8(c.arg(0));
        std::string name;
        if (id.empty() || !nameArgument(rt, c.arg(1), name)) return;
        const int32_t depth = storedDepth(rt, c.arg(2));
        // Below the script range only for content of SWF 5 and older.
        if (depth < 0 && rt.contentVersion() > 5) return;
        ScriptObject* init = c.argc() >= 4 ? rt.toScriptObject(c.arg(3)) : nullptr;
        // Rooted because making the clip can run other code and allocate objects before the
        // members of the init object are copied onto the new clip.
        ScriptRoot keepInit(rt, rt.objectValue(init));
        SObject* o = attachSymbol(*side, r, id, name, depth);
        if (o && init) applyInitObject(rt, side->objectFor(o), init);
        answerNewClip(c, *side, o);
        break;
    }
    case AttachAudio: {
        // A stream's or a microphone's sound plays through the clip (under
        // its sound transform), in place of the one it played; a value that
        // is no object takes the source off it. Another object, or the
        // source already attached, changes nothing.
        if (!c.argc()) return;
        ScriptObject* clip = c.thisValue.object();
        ScriptObject* source = c.arg(0).object();
        const ClipStreamAudioHandler& streams = clipStreamAudio();
        // A source counts as a stream when a handler is registered and the object has the kind
        // registered with it; otherwise it is tried as a microphone.
        const bool stream = source && streams.handler && source->kind() == streams.kind;
        if (source && !stream) {
            const int32_t microphone = legacyMicrophoneHandle(c.arg(0));
            // The microphone is attached before the stream is told to let go, so a refused source,
            // or a microphone the clip already plays, leaves the current sound running. A handle
            // of 0 marks an object that is no microphone.
            if (!microphone || !attachClipMicrophone(rt, clip, microphone)) return;
            if (streams.handler) streams.handler(rt, clip, nullptr);
            break;
        }
        // A stream, or no object: the microphone lets go.
        detachClipMicrophone(rt, clip);
        // The source is a stream or null here; null tells the handler to take the current stream
        // off the clip.
        if (streams.handler) streams.handler(rt, clip, source);
        break;
    }
    case AttachBitmap: {
        if (c.argc() < 2) return;
        coreplayer::BitmapDataImpl* bitmap = valueToBitmapData(rt, c.arg(0), false);
        // A bitmap is accepted if it has pixels of its own or shares an image; with neither there
        // is nothing to draw.
        if (!bitmap || (!bitmap->surface().pixels && !bitmap->sharesImage())) return;
        const int32_t depth = storedDepth(rt, c.arg(1));
        // Unlike attachMovie, a depth below the range is refused whatever the content version.
        if (depth < 0 || !side->callingClip()) return;
        // Snapping: "never" 0, "always" 1, "auto" (and any other text, and
        // the default) 2.
        int8_t snapping = 2;
        if (c.argc() >= 3) {
            std::string mode = rt.toUtf8(c.arg(2));
            // Only the letters A to Z are lowered, so "ALWAYS" and "Always" both match below.
            for (char& ch : mode) ch = char(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
            if (mode == "never") snapping = 0;
            else if (mode == "always") snapping = 1;
        }
        const bool smoothing = c.argc() >= 4 && rt.toBoolean(c.arg(3));
        // The bitmap shows through a script-made child whose drawing is the
        // bitmap, unrepeated, from its origin: its area for bounds and hits,
        // and what is drawn where the Bitmap drawer is not linked (then
        // moved to whole pixels as it snaps, before each frame is drawn).
        SObject* o = createEmptyClip(*side, r, std::string(), depth);
        if (!o || !drawBitmapRectangle(*o, bitmap, smoothing)) return;
        ScriptObject* child = side->objectFor(o);
        if (auto* d = child ? dynamic_cast<DisplayObjectData*>(child->nativeData.get()) : nullptr) {
            // The new reference is taken before the old one is released. If both are the same
            // bitmap, releasing first could free it while it is still needed.
            bitmap->addRef();
            if (d->bitmap) d->bitmap->release();
            d->bitmap = bitmap;
            d->pixelSnapping = snapping;
            d->bitmapSmoothing = smoothing;
        }
        // Where the display library is linked the picture is drawn as a
        // Bitmap, snapped where each draw puts it.
        if (AttachedPictureState make = attachedPictureState()) o->bitmapState = make(*o, bitmap, snapping, smoothing);
        side->snapAttachedBitmaps();
        break;
    }
    case Duplicate: {
        std::string name;
        if (!c.argc() || !nameArgument(rt, c.arg(0), name)) return;
        // Without a depth argument the copy goes to script depth 0, which is stored as
        // kDepthOffset.
        const int32_t depth = c.argc() >= 2 ? storedDepth(rt, c.arg(1)) : kDepthOffset;
        ScriptObject* init = c.argc() >= 3 ? rt.toScriptObject(c.arg(2)) : nullptr;
        ScriptRoot keepInit(rt, rt.objectValue(init));
        SObject* o = duplicateClip(*side, r, name, depth);
        if (o && init) applyInitObject(rt, side->objectFor(o), init);
        answerNewClip(c, *side, o);
        break;
    }
    case Remove: {
        // Removal is limited to depths from kDepthOffset up to, but not including, this limit,
        // which is higher for newer content. A clip outside that range, such as one below the
        // script depths, stays in place and script gets no error.
        const int32_t limit = rt.contentVersion() >= 9 ? 0x7efffff0 : 0x104000;
        if (r->depth >= kDepthOffset && r->depth < limit) removeScriptChild(*side, r);
        break; // r is gone now
    }
    case StartDrag: {
        coreplayer::PointerInput* pointer = side->pointerInput();
        if (!pointer) return;
        const bool lockCenter = c.argc() >= 1 && rt.toBoolean(c.arg(0));
        // Dragging is confined when a second argument is given and is not undefined; edges missing
        // after it count as 0.
        if (c.argc() >= 2 && !c.arg(1).isUndefined()) {
            // The multiplication by 20 is done in 64 bits and then clamped, since a large pixel
            // value would overflow 32 bits.
            auto twips = [&](size_t i) {
                return static_cast<int32_t>(std::clamp<int64_t>(int64_t(c.argc() > i ? rt.toInt32(c.arg(i)) : 0) * 20,
                                                                INT32_MIN, INT32_MAX));
            };
            // Script passes left, top, right, bottom, but the rectangle is filled as left, right,
            // top, bottom, hence the order 1, 3, 2, 4. For startDrag(false, 0, 10, 200, 50) the
            // fields are 0, 4000, 200 and 1000 twips.
            const SRECT bounds{twips(1), twips(3), twips(2), twips(4)};
            pointer->startDrag(r, lockCenter, &bounds);
        } else {
            pointer->startDrag(r, lockCenter, nullptr);
        }
        break;
    }
    case StopDrag:
        if (coreplayer::PointerInput* pointer = side->pointerInput()) pointer->stopDrag();
        break;
    case SwapDepths: {
        // A clip without a parent, such as a level's root, has no siblings to trade places with.
        if (!c.argc() || !r->parent) return;
        int32_t depth;
        if (c.arg(0).isNumber()) {
            depth = rt.toInt32(c.arg(0)) + kDepthOffset;
        } else {
            SObject* other = displayObjectNode(c.arg(0));
            // Text is resolved from the parent, so a plain name finds a sibling. An object found
            // elsewhere in the tree is refused below, because depths have meaning among the
            // children of one parent.
            if (!other) other = side->resolveTarget(r->parent, rt.toString16(c.arg(0)));
            if (!other || other->parent != r->parent) return;
            depth = other->depth;
        }
        // Both depths must lie below the reserved range, or nothing moves.
        if (r->depth < kReservedDepth && depth < kReservedDepth) SObject::exchangeDepths(r->parent, r->depth, r->parent, depth);
        break;
    }
    case LocalToGlobal:
    case GlobalToLocal: {
        // These two methods want exactly one argument, an object; with more or fewer they do
        // nothing.
        ScriptObject* point = c.argc() == 1 ? c.arg(0).object() : nullptr;
        if (!point) return;
        MATRIX m = toGlobal(r);
        if (c.selector == GlobalToLocal) {
            MATRIX inv;
            MATRIX::invert(m, inv, m.isFloat());
            m = inv;
        }
        convertPoint(rt, point, m);
        break;
    }
    case HitTest: {
        // Set first, so each early return below answers false: an empty receiver, an unresolved
        // target and an empty target all count as no hit.
        c.result = ScriptAtom::boolean(false);
        SRECT mine = boundsIn(r, r, 0);
        if (SRECT::isEmpty(mine)) return;
        // Bounds are moved into the space of the level so that they can be compared with the point
        // or the other clip. The copy is there because the same variable is both source and
        // destination.
        MATRIX::transformRect(toGlobal(r), SRECT(mine), mine);
        // With a true third argument the drawn shapes are tested instead of the box, though a clip
        // with empty bounds has already answered false.
        if (c.argc() >= 3 && rt.toBoolean(c.arg(2))) {
            c.result = ScriptAtom::boolean(shapeHit(*r, rt.toNumber(c.arg(0)), rt.toNumber(c.arg(1))));
        } else if (c.argc() >= 2) {
            // The identity matrix here makes mapPoint a plain conversion from pixels to twips,
            // with its usual rounding and clamping.
            const SPOINT p = mapPoint(MATRIX{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0},
                                      rt.toNumber(c.arg(0)), rt.toNumber(c.arg(1)));
            c.result = ScriptAtom::boolean(p.x >= mine.xmin && p.x <= mine.xmax && p.y >= mine.ymin && p.y <= mine.ymax);
        } else if (c.argc() == 1) {
            SObject* other = displayObjectNode(c.arg(0));
            if (!other) other = side->resolveTarget(nullptr, rt.toString16(c.arg(0)));
            if (!other) return;
            SRECT theirs = boundsIn(other, other, 0);
            if (SRECT::isEmpty(theirs)) return;
            MATRIX::transformRect(toGlobal(other), SRECT(theirs), theirs);
            // Edges belong to both boxes, so clips that merely touch count as a hit: x ranges of 0
            // to 100 and 100 to 200 twips overlap at 100.
            c.result = ScriptAtom::boolean(mine.xmin <= theirs.xmax && theirs.xmin <= mine.xmax && mine.ymin <= theirs.ymax &&
                                           theirs.ymin <= mine.ymax);
        }
        break;
    }
    case GetBounds:
    case GetRect: {
        // Without an argument the clip is measured in its own space. A given target that cannot be
        // resolved ends the call with no result, not with the clip's own bounds.
        SObject* space = r;
        if (c.argc()) {
            space = displayObjectNode(c.arg(0));
            if (!space) space = side->resolveTarget(nullptr, rt.toString16(c.arg(0)));
        }
        if (!space) return;
        c.result = boundsObject(rt, boundsIn(r, space, c.selector == GetRect ? 1 : 0));
        break;
    }
    case GetBytesTotal:
    case GetBytesLoaded: {
        double loaded, total;
        if (!loadProgress(t, loaded, total)) return;
        c.result = rt.number(c.selector == GetBytesTotal ? total : loaded);
        break;
    }
    // Takes off the offset that storedDepth adds, so script reads back the depth it gave.
    case GetDepth: c.result = rt.integer(r->depth - kDepthOffset); break;
    case SetMask: {
        if (!c.argc()) return;
        // Null or undefined goes on as a null mask, which takes the present one off. A target that
        // cannot be found answers false before setMask is reached, so the present mask stays.
        SObject* mask = nullptr;
        if (!c.arg(0).isUndefinedOrNull()) {
            mask = displayObjectNode(c.arg(0));
            if (!mask) mask = side->resolveTarget(side->levelRoot(0), rt.toString16(c.arg(0)));
            if (!mask) {
                c.result = ScriptAtom::boolean(false);
                return;
            }
        }
        c.result = ScriptAtom::boolean(r->setMask(mask));
        break;
    }
    case Play:
        if (t) t->play(true);
        break;
    case Stop:
        if (t) t->stop();
        break;
    case NextFrame:
    case PrevFrame:
        if (t) t->gotoFrame(t->currentFrame() + (c.selector == NextFrame ? 1 : -1));
        break;
    case GotoAndPlay:
    case GotoAndStop: {
        if (!t || !c.argc()) return;
        const int32_t frame = frameOf(rt, t, c.arg(0));
        // An unknown label, frame 0 or a negative number neither moves the timeline nor starts it,
        // even for gotoAndPlay.
        if (frame < 0) return;
        t->gotoFrame(frame);
        if (c.selector == GotoAndPlay) t->play(true);
        break;
    }
    case NextHighestDepth: {
        // Starting from -1 makes an empty clip answer 0, and so does one whose children all lie
        // below script depth 0. Children at script depths 3 and 7 give 8. Children in the reserved
        // range are left out, or they would push the answer beyond what swapDepths accepts.
        int32_t highest = -1;
        for (SObject* ch = r->firstChild; ch; ch = ch->nextSibling)
            if (ch->depth < kReservedDepth) highest = std::max(highest, ch->depth - kDepthOffset);
        c.result = rt.integer(std::max(highest + 1, 0));
        break;
    }
    case InstanceAtDepth: {
        if (!c.argc() || c.arg(0).isUndefined()) return;
        // Added in 64 bits, so a huge depth is caught by the range test instead of wrapping round
        // to some child's depth.
        const int64_t d = int64_t(rt.toInt32(c.arg(0))) + kDepthOffset;
        if (d > kReservedDepth - 1) return;
        for (SObject* ch = r->firstChild; ch; ch = ch->nextSibling)
            if (ch->depth == d) {
                if (ScriptObject* o = side->objectFor(ch)) c.result = rt.objectValue(o);
                break;
            }
        break;
    }
    case SwfVersion: {
        coreplayer::ScriptPlayer* movie = t ? t->movie() : nullptr;
        // Content that is not a SWF, or an object without a timeline, answers -1.
        c.result = rt.integer(movie && movie->contentKind() == coreplayer::ScriptPlayer::kSwf ? movie->getSWFVersion() : -1);
        break;
    }
    case GetTabIndex: {
        const int32_t i = r->aux().tabIndex;
        // The stored value -1 stands for no tab index, and script then gets no value instead of
        // the number.
        if (i != -1) c.result = rt.integer(i);
        break;
    }
    case SetTabIndex:
        if (c.argc()) {
            // Undefined, null, NaN and infinities all store -1, which clears the index. Other
            // numbers lose their fraction, so 2.9 becomes 2.
            const double d = c.arg(0).isUndefinedOrNull() ? -1 : rt.toNumber(c.arg(0));
            r->setTabIndex(std::isfinite(d) ? static_cast<int32_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)) : -1);
        }
        break;
    case GetLockRoot: c.result = ScriptAtom::boolean(r->has(SObject::kLockRoot)); break;
    case SetLockRoot:
        if (c.argc()) r->setFlag(SObject::kLockRoot, rt.toBoolean(c.arg(0)));
        break;
    case GetBlendMode:
        if (const char* name = legacyBlendModeName(*r)) c.result = rt.string(std::string_view(name));
        break;
    case SetBlendMode:
        // A value that names no blend mode leaves the current one in place.
        if (int mode; c.argc() && valueToBlendMode(rt, c.arg(0), mode)) setLegacyBlendMode(*r, mode);
        break;
    case SetAuxFlag:
        if (c.argc()) r->setAuxFlag3(rt.toBoolean(c.arg(0)));
        break;
    case GetCacheAsBitmap: runSurfaceProperty(c, *r, SurfaceProperty::GetCacheAsBitmap); break;
    case SetCacheAsBitmap: runSurfaceProperty(c, *r, SurfaceProperty::SetCacheAsBitmap); break;
    case GetOpaqueBackground: runSurfaceProperty(c, *r, SurfaceProperty::GetOpaqueBackground); break;
    case SetOpaqueBackground: runSurfaceProperty(c, *r, SurfaceProperty::SetOpaqueBackground); break;
    case GetScrollRect: runSurfaceProperty(c, *r, SurfaceProperty::GetScrollRect); break;
    case SetScrollRect: runSurfaceProperty(c, *r, SurfaceProperty::SetScrollRect); break;
    case GetFilters: runSurfaceProperty(c, *r, SurfaceProperty::GetFilters); break;
    case SetFilters: runSurfaceProperty(c, *r, SurfaceProperty::SetFilters); break;
    default: break;
    }
}

} // namespace

// MovieClipLoader's getProgress uses this too. It returns false, leaving both outputs unset, when
// there is no timeline or movie, so callers must test the result before reading them.
bool loadProgress(coreplayer::ScriptThread* t, double& loaded, double& total) {
    using coreplayer::ScriptPlayer;
    ScriptPlayer* movie = t ? t->movie() : nullptr;
    if (!movie) return false;
    // A negative count from the movie is reported as 0.
    auto count = [](int64_t n) { return double(std::max<int64_t>(n, 0)); };
    const int32_t kind = movie->contentKind();
    if (kind == ScriptPlayer::kJpeg || kind == ScriptPlayer::kPng || kind == ScriptPlayer::kGif ||
        kind == ScriptPlayer::kJpegXr) {
        // For a loaded image the expected size comes from bytesTotal, whereas a movie's main
        // timeline below uses fileLength.
        loaded = count(movie->bytesReceived());
        total = count(movie->bytesTotal());
    } else if (t->isMovieTimeline()) {
        loaded = count(movie->bytesReceived());
        total = count(movie->fileLength());
    } else {
        // A clip counts its own definition, which is all there once the
        // clip exists; a clip that script made has none.
        const SObject* node = t->rootObject();
        const coreplayer::CharacterDef* ch = node ? node->character : nullptr;
        // Both numbers are equal, so such a clip reads as fully loaded: a definition of 1200 bytes
        // gives 1200 and 1200, and a clip without one gives 0 and 0.
        loaded = total = ch && ch->data ? count(ch->dataLength) : 0;
    }
    return true;
}

// A second call replaces the first registration; attachAudio reads the pair at each call, so the
// change takes effect at once.
void setClipStreamAudio(uint8_t streamKind, ClipStreamAudio handler) {
    clipStreamAudio().kind = streamKind;
    clipStreamAudio().handler = handler;
}

void installMovieClipNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {
        {"swapDepths", SwapDepths},     {"localToGlobal", LocalToGlobal}, {"globalToLocal", GlobalToLocal},
        {"hitTest", HitTest},           {"getBounds", GetBounds},         {"getBytesTotal", GetBytesTotal},
        {"getBytesLoaded", GetBytesLoaded}, {"getDepth", GetDepth},       {"setMask", SetMask},
        {"play", Play},                 {"stop", Stop},                   {"nextFrame", NextFrame},
        {"prevFrame", PrevFrame},       {"gotoAndPlay", GotoAndPlay},     {"gotoAndStop", GotoAndStop},
        {"getNextHighestDepth", NextHighestDepth}, {"getInstanceAtDepth", InstanceAtDepth},
        {"getSWFVersion", SwfVersion},  {"getRect", GetRect},             {"attachMovie", AttachMovie},
        {"duplicateMovieClip", Duplicate}, {"removeMovieClip", Remove},   {"startDrag", StartDrag},
        {"stopDrag", StopDrag}, {"attachBitmap", AttachBitmap}, {"attachAudio", AttachAudio}};
    // The -1 stands where a constructor's selector would go. No case of the dispatcher uses it, so
    // it would fall through to the default and do nothing.
    ScriptObject* proto = installNativeClass(rt, kMovieClipNatives, dispatchMovieClip, -1, "MovieClip", methods);
    // Each name is listed with its getter; the loop below adds 1 for the setter, which is why this
    // table holds no second number. Listing a getter whose next number is no matching setter would
    // bind the wrong action.
    const struct { const char* name; int get; } props[] = {
        {"tabIndex", GetTabIndex}, {"_lockroot", GetLockRoot}, {"blendMode", GetBlendMode},
        {"cacheAsBitmap", GetCacheAsBitmap}, {"opaqueBackground", GetOpaqueBackground},
        {"scrollRect", GetScrollRect}, {"filters", GetFilters}};
    for (const auto& p : props)
        proto->addProperty(rt.intern(p.name), rt.objectValue(rt.newNativeFunction(kMovieClipNatives, p.get)),
                           rt.objectValue(rt.newNativeFunction(kMovieClipNatives, p.get + 1)), VarFlags::DontEnum);
}

} // namespace avm1
