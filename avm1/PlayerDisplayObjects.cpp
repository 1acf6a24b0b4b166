// The side's display objects: target paths over the player's tree, the
// numbered display properties over its nodes, the names an object of a
// display object answers, the colour of clips and the cursor.

#include <algorithm>
#include <cmath>
#include <vector>

#include "avm1/DisplayProperties.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/TargetPaths.h"
#include "player/CorePlayer.h"
#include "player/InputKeys.h"
#include "player/SecuritySandbox.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

using coreplayer::ColorTransform;
using coreplayer::SObject;
using coreplayer::SRECT;
using coreplayer::ScriptThread;

namespace {

// A name stops growing at 127 characters while a path is read, and the ancestor chain built for
// writing a path is bounded by the 256.
constexpr size_t kMaxPathNames = 256, kMaxNameLength = 127;
// Largest level number a path or member name may ask for; anything above it finds no object.
constexpr int32_t kMaxLevel = 2130706428;

// A node as the path writer sees it; the chain of its ancestors is made
// up front (bounded like the writer's walk).
struct NodeView final : TargetNode {
    // Both pointers are borrowed. `up` points at another element of the same vector, so the views
    // must not be moved or copied elsewhere while a path is being written.
    const SObject* n = nullptr;
    const NodeView* up = nullptr;
    const TargetNode* parent() const override { return up; }
    // The node without a parent is the root of the whole display list. Level roots are its direct
    // children, so they answer false here.
    bool isDisplayListRoot() const override { return n->parent == nullptr; }
    bool hasCharacter() const override { return n->characterKind != SObject::kNoCharacter; }
    int characterKind() const override { return n->characterKind; }
    int32_t depth() const override { return n->depth; }
    bool locksRoot() const override { return n->has(SObject::kLockRoot); }
    // Returning false for an unnamed node keeps it distinct from a node whose name is an empty
    // string.
    bool instanceName(std::u16string& out) const override {
        if (!n->hasName) return false;
        out = utf16(n->name);
        return true;
    }
};

// Folds ASCII letters only: 'A' (65) becomes 'a' (97). Accented and non-Latin letters keep their
// case, so they must match exactly even in a comparison that ignores case.
char16_t fold(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

// The lengths are compared first, which also lets the loop index both texts with one counter.
bool sameText(std::u16string_view a, std::u16string_view b, bool caseSensitive) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (caseSensitive ? a[i] != b[i] : fold(a[i]) != fold(b[i])) return false;
    return true;
}

// A level root has exactly one ancestor, the display list root. The display list root itself has
// no parent and so is not a level root.
bool isLevelRoot(const SObject* o) { return o->parent && !o->parent->parent; }

// The root a path's "_root" and '/' reach from o: up to the level root, or
// to a clip that locks its root in content of SWF 7 and later.
SObject* rootFrom(SObject* o) {
    // The loop ends once the node's parent has no parent of its own, which is the level root. The
    // lock is tested before each step up, so a clip that locks its root is its own root. The step
    // limit bounds the walk, and a null start returns null.
    for (int steps = 0; o && o->parent && o->parent->parent && steps < 4096; ++steps) {
        if (o->has(SObject::kLockRoot) && o->getSWFVersion() >= 7) break;
        o = o->parent;
    }
    return o;
}

// Children a path can name: sprites, buttons, text fields and loaded movies.
bool nameableChild(const SObject* c) {
    switch (c->characterKind) {
    case SObject::kSprite:
    case SObject::kButton:
    case SObject::kEditText:
    case SObject::kVideo:
    case SObject::kLoadedMovie:
    case SObject::kTimelineRoot: return true;
    default: return false;
    }
}

// Searches direct children only, in sibling order, so the first of several children with the same
// name wins. A named child of a kind that paths can't name is passed over and the search goes on.
SObject* childNamed(SObject* parent, std::u16string_view name, bool caseSensitive) {
    for (SObject* c = parent->firstChild; c; c = c->nextSibling)
        if (c->hasName && nameableChild(c) && sameText(utf16(c->name), name, caseSensitive)) return c;
    return nullptr;
}

// The pointer belongs to the ScriptString and lasts only as long as its text is alive and
// unchanged. A view made from it ends at the first NUL character.
const char16_t* lookupName(const ScriptString* name) { return name->text.c_str(); }

} // namespace

// Null covers three cases alike: no player, a negative level, and a level that holds no movie.
SObject* PlayerScriptSide::levelRoot(int32_t level) const {
    if (!player_ || level < 0) return nullptr;
    if (coreplayer::ScriptPlayer* movie = player_->findLevel(level)) return movie->rootObject();
    return nullptr;
}

// Prefers a thread whose root object is the node itself. For a level root, the node's depth serves
// as its level number, and the movie found there counts only if its root object is this very node.
// Otherwise the node's own thread pointer is returned: it may be null, or a timeline rooted at
// another object, so callers must test for null.
ScriptThread* PlayerScriptSide::timelineOf(SObject* node) const {
    if (!node) return nullptr;
    if (node->thread && node->thread->rootObject() == node) return node->thread;
    if (player_ && isLevelRoot(node))
        if (coreplayer::ScriptPlayer* movie = player_->findLevel(node->depth); movie && movie->rootObject() == node)
            return movie;
    return node->thread;
}

SObject* PlayerScriptSide::callingClip() const {
    // The runtime holds the calling timeline as an untyped const pointer, hence the two casts.
    // With no script timeline set, level 0 stands in, and that can still be null.
    if (rt_.callingTimeline) return const_cast<SObject*>(static_cast<const SObject*>(rt_.callingTimeline));
    return levelRoot(0);
}

// Builds the chain from the node up to the root, then hands its front to the path writer. An empty
// string is the answer for a null node.
std::u16string PlayerScriptSide::targetPath(const SObject* node, char16_t separator) const {
    if (!node) return {};
    std::vector<NodeView> chain;
    chain.reserve(kMaxPathNames + 2);
    for (const SObject* o = node; o && chain.size() < kMaxPathNames + 2; o = o->parent) {
        chain.emplace_back();
        chain.back().n = o;
    }
    // Links are made only after the vector is full, since growing it could move the elements the
    // links point at. The last element keeps a null parent and so ends the chain.
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i].up = &chain[i + 1];
    return getTargetPath(&chain.front(), separator, false, nullptr);
}

// Walks the path one name at a time, moving `cur` from object to object; the first name that finds
// nothing makes the whole result null. A null start means the calling clip, while an empty path
// gives null rather than the start. In "a.b/c.d" the dot separates a from b, but the slash turns
// dots off, so the last name looked up is "c.d".
SObject* PlayerScriptSide::resolveTarget(SObject* start, std::u16string_view path) const {
    if (!start) start = callingClip();
    if (!start || path.empty()) return nullptr;
    const bool cs = rt_.caseSensitive();
    SObject* cur = start;
    size_t i = 0;
    bool dots = true, levels = true;
    // A leading slash starts at the root, turns dots off as separators and rules out level names.
    // The path "/" alone never enters the loop and yields that root.
    if (path[0] == '/') {
        cur = rootFrom(cur);
        ++i;
        dots = false;
        levels = false;
    }
    bool first = true;
    while (i < path.size()) {
        // One name: '/' ends it and turns dots off, ':' ends it (unless a
        // '/' follows), '.' ends it while dots separate, ".." is a name.
        std::u16string name;
        while (i < path.size() && path[i] == ':') ++i;
        for (; i < path.size(); ++i) {
            const char16_t c = path[i];
            if (c == '/') {
                dots = false;
                ++i;
                break;
            }
            if (c == ':' && !(i + 1 < path.size() && path[i + 1] == '/')) {
                ++i;
                break;
            }
            if (c == '.' && dots) {
                // Two dots at the start of a name are taken together as "..". The index moves once
                // here and once in the loop header, past both. After a slash, dots are ordinary
                // characters, so "../.." collects its second ".." through push_back instead.
                if (i + 1 < path.size() && path[i + 1] == '.' && name.empty()) {
                    name = u"..";
                    ++i;
                    continue;
                }
                ++i;
                break;
            }
            if (name.size() >= kMaxNameLength) break;
            name.push_back(c);
        }
        // Doubled separators give an empty name, which is skipped: "a//b" finds the same object as
        // "a/b". `first` stays as it was, because no name has been used yet.
        if (name.empty()) continue;
        int32_t level;
        // A level name counts only as the first name of a path without a leading slash. A negative
        // result from parseLevelName means the text is not a level name, so it goes on to the
        // other tests.
        if (first && levels && (level = parseLevelName(name, true, cs)) >= 0) {
            if (level > kMaxLevel) return nullptr;
            cur = levelRoot(level);
        } else if (sameText(name, u"_root", cs)) {
            cur = rootFrom(cur);
        } else if (name == u".." || sameText(name, u"_parent", cs)) {
            // The parent of a level root is the display list root, which scripts can't reach, so
            // stepping up from a level root ends the lookup with null.
            if (!cur->parent || !cur->parent->parent) return nullptr;
            cur = cur->parent;
        } else {
            cur = childNamed(cur, name, cs);
        }
        // Must come before the next round, which reads through `cur`. It catches an empty level as
        // well as a child that isn't there.
        if (!cur) return nullptr;
        first = false;
    }
    return cur;
}

double PlayerScriptSide::getPropertyNumber(SObject* r, int index) const {
    if (!r) return 0;
    switch (index) {
    // Positions are kept in twips, 20 to a pixel: a tx of 50 reads as 2.5.
    case 0: return r->matrix.tx / 20.0;
    case 1: return r->matrix.ty / 20.0;
    case 2: return r->xScale;
    case 3: return r->yScale;
    // The alpha multiplier is in 256ths: 256 reads as 100 and 128 as 50.
    case 6: return r->aux().colorTransform.aMul * 100.0 / 256;
    case 7: return r->has(SObject::kVisible) ? 1 : 0;
    case 8:
    case 9: {
        SRECT b;
        r->getTransformedBounds(b, false, false);
        if (SRECT::isEmpty(b)) return 0;
        // The edges are widened to double before the subtraction, so a very wide rectangle can't
        // overflow 32-bit arithmetic.
        return (index == 8 ? double(b.xmax) - b.xmin : double(b.ymax) - b.ymin) / 20.0;
    }
    case 10: {
        // fmod keeps the sign of the angle, leaving a value between -360 and 360, and one more
        // turn brings it within -180 to 180. So 270 reads as -90 and -270 as 90, while 180 and
        // -180 both stay as they are.
        double d = std::fmod(r->rotation, 360.0);
        if (d > 180) d -= 360;
        else if (d < -180) d += 360;
        return d;
    }
    case 20:
    case 21: return 0; // no pointer position on this host yet
    default: return nonPropertyNumber(index);
    }
}

// `out` is undefined whenever the result is false. A true result means the index is a known
// property, not that the value is defined.
bool PlayerScriptSide::getProperty(SObject* r, int index, ScriptAtom& out) {
    out = ScriptAtom::undefined();
    if (!r || index < 0 || index >= kClipPropertyCount) return false;
    ScriptThread* t = timelineOf(r);
    switch (index) {
    // Frames are counted from 0 inside the player and from 1 in scripts. A node without a timeline
    // reports frame 1 of 1.
    case 4: out = rt_.integer(t ? t->currentFrame() + 1 : 1); break;
    case 5: out = rt_.integer(t ? t->frameCount() : 1); break;
    case 7: out = ScriptAtom::boolean(getPropertyNumber(r, 7) != 0); break;
    case 11: out = rt_.string(targetPath(r, '/')); break;
    case 12:
        // Only a movie's main timeline can be partly loaded; its count is held between 0 and the
        // total. Timelines inside it report all their frames.
        if (t && t->isMovieTimeline() && t->movie())
            out = rt_.integer(std::min(t->frameCount(), std::max(0, t->movie()->framesLoaded())));
        else
            out = rt_.integer(t ? t->frameCount() : 1);
        break;
    // An unnamed object answers with an empty name, not undefined, and the value is an interned
    // Name atom instead of a plain string.
    case 13: out = ScriptAtom::pointer(rt_.intern(r->hasName ? utf16(r->name) : std::u16string()), AtomKind::Name); break;
    case 14: out = rt_.string(std::string_view(r->aux().dropTargetPath ? r->aux().dropTargetPath : "")); break;
    case 15: {
        coreplayer::ScriptPlayer* movie = t ? t->movie() : nullptr;
        out = rt_.string(std::string_view(movie ? movie->url() : std::string()));
        break;
    }
    case 16: out = rt_.number(highQualityValue(quality())); break;
    case 17:
        // Before SWF 6, and for a timeline root in any version, the focus rectangle is one switch
        // on the whole display list, taken as on when there is no list. Only the type differs: a
        // number up to SWF 5, a boolean afterwards.
        if (r->getSWFVersion() < 6 || r->characterKind == SObject::kTimelineRoot) {
            coreplayer::DisplayList* list = r->displayList;
            const bool on = !list || list->focusRectEnabled;
            out = r->getSWFVersion() < 6 ? rt_.integer(on ? 1 : 0) : ScriptAtom::boolean(on);
        } else {
            // A negative mode means the object has no setting of its own and reads as null.
            // setProperty stores -1 for null or undefined, so null survives a write and a read.
            const int mode = r->focusRect();
            out = mode < 0 ? ScriptAtom::null() : ScriptAtom::boolean(mode != 0);
        }
        break;
    case 18: out = rt_.integer(soundBufferTime_); break;
    case 19: {
        const char16_t* q = qualityName(quality());
        out = q ? rt_.string(std::u16string_view(q)) : ScriptAtom::undefined();
        break;
    }
    default: out = rt_.number(getPropertyNumber(r, index)); break;
    }
    // Frames and drop targets are no business of text fields and buttons.
    if ((index == 4 || index == 5 || index == 12 || index == 14) && r->characterKind != SObject::kSprite &&
        r->characterKind != SObject::kTimelineRoot && r->characterKind != SObject::kLoadedMovie)
        out = ScriptAtom::undefined();
    return true;
}

// Read-only properties are ignored, those that aren't numbers are handled in their own case, and
// the rest are converted once and passed to setPropertyNumber.
void PlayerScriptSide::setProperty(SObject* r, int index, ScriptAtom value) {
    if (!r) return;
    switch (index) {
    case 11:
    case 14:
    case 15:
    case 4:
    case 5:
    case 12:
    case 20:
    case 21: return; // read-only
    case 13: {
        const std::string name = rt_.toUtf8(value);
        r->setName(name.c_str());
        return;
    }
    case 17:
        if (r->getSWFVersion() >= 6 && r->characterKind != SObject::kTimelineRoot) {
            r->setFocusRect(value.isUndefinedOrNull() ? -1 : rt_.toBoolean(value) ? 1 : 0);
            return;
        }
        // Leaves the switch, so that older content and timeline roots set the list-wide flag
        // through the number path below.
        break;
    case 19: {
        QualityState q = quality();
        // The state is a copy, stored only if the name is recognised; an unknown quality name
        // changes nothing.
        if (setQualityByName(rt_.toString16(value), q)) setQuality(q);
        return;
    }
    default: break;
    }
    const double x = rt_.toNumber(value, true);
    // A value that isn't a number leaves the property alone. The NaN checks in setPropertyNumber
    // therefore matter only to its direct callers.
    if (std::isnan(x)) return;
    setPropertyNumber(r, index, x);
}

void PlayerScriptSide::setPropertyNumber(SObject* r, int index, double x) {
    if (!r) return;
    // Pixels become twips by cutting toward zero: 1.99 gives 39.8 and then 39. Values beyond the
    // 32-bit range stop at its ends, and NaN is tested first because casting it to an integer is
    // undefined.
    auto toTwips = [](double v) -> int32_t {
        if (std::isnan(v)) return 0;
        const double t = std::trunc(v * 20);
        return t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(t);
    };
    switch (index) {
    case 0:
    case 1: {
        int32_t& slot = index == 0 ? r->matrix.tx : r->matrix.ty;
        const int32_t t = toTwips(x);
        // A redraw is requested only when the value differs, but the node is flagged as moved by
        // script even if the position stays the same.
        if (t != slot) {
            slot = t;
            r->markChanged(SObject::kChangePosition);
        }
        r->flags |= SObject::kScriptTransformed;
        break;
    }
    case 2:
    case 3:
    case 10: {
        const double cached = index == 2 ? r->xScale : index == 3 ? r->yScale : r->rotation;
        // NaN differs from every cached value, so the isfinite test is what keeps it, and
        // infinities, out of the transform.
        if (cached != x && std::isfinite(x)) {
            r->setTransformProperty(index, x);
            r->markChanged(SObject::kChangeGeneral);
        }
        r->flags |= SObject::kScriptTransformed;
        break;
    }
    case 8:
    case 9:
        // A negative or infinite size is refused before the script flag is set, unlike a bad scale
        // or rotation, which still sets it.
        if (x < 0 || !std::isfinite(x)) return;
        r->setTransformProperty(index, x);
        r->markChanged(SObject::kChangeGeneral);
        r->flags |= SObject::kScriptTransformed;
        break;
    case 6: {
        // 50 percent becomes 128 and 100 becomes 256. The fraction is dropped, so 33 is stored as
        // 84 and reads back as 32.8125. The result is held within 16 bits before the cast.
        const double m = std::isnan(x) ? 0 : std::trunc(x * 2.56);
        const int16_t mul = static_cast<int16_t>(m >= 32767 ? 32767 : m <= -32768 ? -32768 : m);
        ColorTransform ct = r->aux().colorTransform;
        if (ct.aMul != mul) {
            ct.aMul = mul;
            // The flags are derived from the multipliers and offsets, so they are refreshed after
            // the change and before the transform is stored.
            ct.updateFlags();
            r->setColorTransform(ct);
            r->markChanged(SObject::kChangeGeneral);
        }
        r->flags |= SObject::kScriptTransformed;
        break;
    }
    case 7: {
        const bool on = x != 0;
        if (r->has(SObject::kVisible) == on) return;
        r->setFlag(SObject::kVisible, on);
        r->flags |= SObject::kSurfaceChanged;
        // Hiding an object takes keyboard focus and the focus highlight away from whatever it
        // contains, so neither stays on something that can't be seen. Showing it again does not
        // bring them back.
        if (!on && r->displayList) {
            coreplayer::DisplayList* list = r->displayList;
            if (list->keyboardFocus && r->contains(list->keyboardFocus)) list->keyboardFocus = nullptr;
            if (list->focusHighlight && r->contains(list->focusHighlight)) list->focusHighlight = nullptr;
        }
        r->markChanged(SObject::kChangeGeneral);
        break;
    }
    case 16: {
        QualityState q = quality();
        setHighQuality(x, q);
        setQuality(q);
        break;
    }
    case 17:
        if (r->displayList) r->displayList->focusRectEnabled = x != 0;
        break;
    case 18:
        // The limits are applied before the cast, keeping it in range; NaN and infinities store 0.
        soundBufferTime_ = std::isfinite(x) ? static_cast<int32_t>(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(x)))) : 0;
        break;
    default: break;
    }
}

// The order of lookup decides which meaning wins: the reserved underscore names, then levels, then
// child objects, then the numbered properties. A child named "_x" therefore hides the property,
// but one named "_root" can't hide the root.
bool PlayerScriptSide::displayObjectMember(ScriptObject* object, ScriptString* name, ScriptAtom& out) {
    SObject* node = displayObjectNode(object);
    if (!node || !name || name->text.empty()) return false;
    const std::u16string_view n = lookupName(name);
    const bool cs = rt_.caseSensitive();
    if (n[0] == '_') {
        // In content before version 6 this name isn't reserved and goes on to the child and
        // property lookups.
        if (sameText(n, u"_global", cs) && rt_.contentVersion() >= 6) {
            out = rt_.objectValue(rt_.global);
            return true;
        }
        if (sameText(n, u"_parent", cs)) {
            // On a level root there is no parent to show, yet the name is still answered with
            // true, so the search stops here.
            SObject* p = node->parent && node->parent->parent && !isLevelRoot(node) ? node->parent : nullptr;
            out = rt_.objectValue(objectFor(p));
            return true;
        }
        if (sameText(n, u"_root", cs)) {
            out = rt_.objectValue(objectFor(rootFrom(node)));
            return true;
        }
        const int32_t level = parseLevelName(n, true, cs);
        if (level >= 0) {
            ScriptObject* o = level <= kMaxLevel ? objectFor(levelRoot(level)) : nullptr;
            // A level that holds nothing ends the search; the name is not tried as a child or a
            // property.
            if (!o) return false;
            out = rt_.objectValue(o);
            return true;
        }
    }
    if (SObject* child = childNamed(node, n, cs)) {
        ScriptObject* o = objectFor(child);
        if (!o) return false;
        out = rt_.objectValue(o);
        return true;
    }
    const int index = propertyIndexOf(n);
    return index >= 0 && getProperty(node, index, out);
}

// Claims every name that is a numbered property, including read-only ones: the assignment is then
// swallowed by setProperty and true is still returned. Child names are not looked at here.
bool PlayerScriptSide::setDisplayObjectMember(ScriptObject* object, ScriptString* name, ScriptAtom value) {
    SObject* node = displayObjectNode(object);
    if (!node || !name) return false;
    const int index = propertyIndexOf(lookupName(name));
    if (index < 0) return false;
    setProperty(node, index, value);
    return true;
}

bool PlayerScriptSide::displayObjectText(ScriptObject* object, std::u16string& out) {
    SObject* node = displayObjectNode(object);
    if (!node) return false;
    out = targetPath(node, '.');
    return true;
}

// The target is a path resolved from the calling clip on each call, so it follows whatever object
// has that path now. On false, `out` is left untouched.
bool PlayerScriptSide::readClipColor(const std::u16string& target, ColorTransformRecord& out) {
    SObject* node = resolveTarget(nullptr, target);
    if (!node) return false;
    const ColorTransform& ct = node->aux().colorTransform;
    out.alphaMul = ct.aMul;
    out.alphaAdd = ct.aAdd;
    out.redMul = ct.rMul;
    out.redAdd = ct.rAdd;
    out.greenMul = ct.gMul;
    out.greenAdd = ct.gAdd;
    out.blueMul = ct.bMul;
    out.blueAdd = ct.bAdd;
    return true;
}

void PlayerScriptSide::writeClipColor(const std::u16string& target, const ColorTransformRecord& in) {
    SObject* node = resolveTarget(nullptr, target);
    if (!node) return;
    // The order is flags, then multiplier and offset for alpha, red, green and blue. The flags
    // start at 0 and updateFlags derives them, so it has to run before the transform is stored.
    ColorTransform ct{0, in.alphaMul, in.alphaAdd, in.redMul, in.redAdd, in.greenMul, in.greenAdd, in.blueMul, in.blueAdd};
    ct.updateFlags();
    node->setColorTransform(ct);
    node->markChanged(SObject::kChangeGeneral);
    node->flags |= SObject::kScriptTransformed;
}

bool PlayerScriptSide::setCursorVisible(bool visible) {
    return player_ ? player_->setMouseVisible(visible) : true;
}

// Keeps the key in two forms, the raw code with its special mark and the translated code for
// scripts, where a negative translation is stored as 0.
void PlayerScriptSide::keyDown(const coreplayer::TevixKey& key) {
    coreplayer::TevixKey k = key;
    lastKeyCode_ = k.code;
    lastKeySpecial_ = k.special;
    lastKeyScriptCode_ = std::max(coreplayer::TevixKey::translate(k), 0);
    // Cleared first, so that a key pressed with no level 0 movie leaves no receiver from an
    // earlier key behind.
    lastKeyReceiver_.reset();
    if (coreplayer::ScriptPlayer* root = player_ ? player_->findLevel(0) : nullptr)
        lastKeyReceiver_ = securityOf(*root).identity;
}

// Decides whether the calling content may see the last key. With no receiver recorded it may.
// Otherwise its movie, or level 0 if it has none, must share the receiver's URL or pass canAccess.
bool PlayerScriptSide::lastKeyVisible() {
    if (!lastKeyReceiver_) return true;
    coreplayer::ScriptThread* timeline = timelineOf(callingClip());
    coreplayer::ScriptPlayer* movie = timeline ? timeline->movie() : nullptr;
    if (!movie && player_) movie = player_->findLevel(0);
    if (!movie) return false;
    const coreplayer::SecurityContext caller = securityOf(*movie);
    return caller.identity.url == lastKeyReceiver_->url || coreplayer::canAccess(caller, securityOf(*lastKeyReceiver_));
}

int PlayerScriptSide::lastKeyStored(bool& isIdentifier) {
    isIdentifier = lastKeySpecial_;
    return lastKeyCode_;
}

int PlayerScriptSide::lastKeyCode() { return lastKeyScriptCode_; }

// Refreshes the shared `stage_` record on each call and returns a pointer to it, so a later call
// overwrites what an earlier caller is looking at. Without a root movie the last known size
// remains.
StageState* PlayerScriptSide::stage() {
    if (!player_) return nullptr;
    // The layout bits are the player's; the size is the root movie's stage.
    stage_.flags = static_cast<uint32_t>(player_->stageLayoutFlags());
    if (coreplayer::PlayerMovie* root = player_->rootMovie()) {
        stage_.width = root->stageWidth();
        stage_.height = root->stageHeight();
    }
    stage_.hasView = player_->windowHost() != nullptr;
    // The aspect ratio is the platform's (its descriptor, or what content
    // asked of the stage); one stage pixel is one device pixel here.
    stage_.aspectRatio = player_->stageAspectRatio();
    return &stage_;
}

// Sends back only the flags. They must be edited in the record stage() returned, with no further
// stage() call before this one, since that would reload them from the player.
void PlayerScriptSide::stageLayoutChanged() {
    if (player_) player_->setStageLayoutFlags(static_cast<int32_t>(stage_.flags));
}

void PlayerScriptSide::hostCommand(const std::string& command, const std::string& argument) {
    // With no argument the command goes out alone, without a trailing space.
    if (player_) player_->hostCommand(argument.empty() ? command : command + " " + argument);
}

// Full screen through the window's view, or the host window itself before
// it has one.
bool PlayerScriptSide::isFullScreen() {
    if (!player_) return false;
    if (coreplayer::View* view = player_->windowHost()) return view->isFullScreen();
    return player_->hostFullScreen();
}

// The player's permission, and the configuration's switch for the content.
bool PlayerScriptSide::fullScreenAllowed() {
    if (!player_ || !player_->allowsFullScreen()) return false;
    const coreplayer::UrlRequester who = coreplayer::urlRequesterFor(coreplayer::rootContentSecurity(*player_));
    return !player_->isFullScreenDisabled(&who, false);
}

void PlayerScriptSide::setFullScreen(bool on) {
    if (!player_) return;
    if (coreplayer::View* view = player_->windowHost()) view->setFullScreen(on, false);
    else player_->requestHostFullScreen(on);
}

// The player keeps the source rectangle in pixels, empty as its xmin says.
GeometryRect PlayerScriptSide::fullScreenSourceRect() {
    GeometryRect r;
    if (!player_) return r;
    const coreplayer::SRECT& s = player_->fullScreenSourceRect();
    if (s.xmin == coreplayer::SRECT::kEmpty) return r;
    r.xmin = s.xmin;
    r.xmax = s.xmax;
    r.ymin = s.ymin;
    r.ymax = s.ymax;
    return r;
}

void PlayerScriptSide::setFullScreenSourceRect(const GeometryRect& r) {
    if (!player_) return;
    using coreplayer::SRECT;
    // All four edges are marked empty, so an empty rectangle given here reads back as empty from
    // fullScreenSourceRect, which tests xmin.
    SRECT s{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    if (!r.empty()) s = SRECT{r.xmin, r.xmax, r.ymin, r.ymax};
    player_->setFullScreenSourceRect(s);
}

// Both sizes are 0 when there is no player or no view.
void PlayerScriptSide::stageViewPixelSize(int& w, int& h) {
    int32_t vw = 0, vh = 0;
    if (coreplayer::View* view = player_ ? player_->windowHost() : nullptr) view->viewPixels(vw, vh);
    w = vw;
    h = vh;
}

// The player's stage quality word: level in bits 0-2, automatic bit 3,
// best bit 4, linear bit 5.
QualityState PlayerScriptSide::quality() const {
    // Without a player the state lives in `quality_`; with one, the player's word is the only
    // source. A word of 0x1A reads as level 2 with automatic and best on.
    if (!player_) return quality_;
    const int32_t word = player_->stageQuality();
    QualityState q;
    q.level = word & 7;
    q.autoQuality = (word & 0x08) != 0;
    q.best = (word & 0x10) != 0;
    q.linear = (word & 0x20) != 0;
    return q;
}

void PlayerScriptSide::setQuality(const QualityState& q) {
    if (!player_) {
        quality_ = q;
        return;
    }
    // The player lays its view out again when the word changes.
    player_->setStageQuality((q.level & 7) | (q.autoQuality ? 0x08 : 0) | (q.best ? 0x10 : 0) | (q.linear ? 0x20 : 0));
}

} // namespace avm1
