/*
 * Runs the life of a display tree node: its teardown, its rarely used settings, its change marks,
 * its mask relation and its place among its siblings. Children form a chain linked through
 * firstChild and nextSibling, and script sees a second, separately ordered list that is rebuilt
 * from the chain when it has gone stale. Settings that many nodes leave alone sit in an auxiliary
 * record, which a node shares until its first real write. A change marks the node and then its
 * ancestors, so a later walk can find it from the top. Moving a node takes three steps in order:
 * unlink it, set its depth and link it again, followed by attachTreeTo when the display list
 * differs.
 */
#include "player/movie/SObject.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/DrawCommandList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObjectGraphics.h"
#include "player/movie/ScriptThread.h"
#include "render/raster/GraphicsCommands.h"

namespace coreplayer {

// The record owns the matrix and the drawing outright, but holds only a counted reference to the
// cache surface, which others may still use.
SObjectAuxiliaryData::~SObjectAuxiliaryData()
{
    delete cacheAsBitmapMatrix;
    delete graphics;
    if (cacheSurface)
        cacheSurface->release();
}

const SObjectAuxiliaryData& SObjectAuxiliaryData::sharedDefault()
{
    // One record serves every node that has none of its own, so it is const and must not be
    // written through; writableAux gives a node its own record first.
    static const SObjectAuxiliaryData record;
    return record;
}

// The low bit of auxWord_ is a tag: set, the word points to the shared record; clear, it points to
// a record this node owns and must delete. Record addresses are aligned, which leaves that bit
// free.
SObject::SObject() : auxWord_(reinterpret_cast<uintptr_t>(&SObjectAuxiliaryData::sharedDefault()) | 1u)
{
    liveCount_.fetch_add(1, std::memory_order_relaxed);
}

void (*SObject::scriptUnbindHook)(SObject*) = nullptr;
void (*SObject::legacyUnbindHook)(SObject*) = nullptr;

// The order matters: the unbind hooks and the children go first, while this node still has its
// list, auxiliary record and surface. The record is deleted late because the mask, pixel source
// and cache steps still read it.
SObject::~SObject()
{
    liveCount_.fetch_sub(1, std::memory_order_relaxed);
    if ((scriptObject || has(kConstructionPending) || has(kScriptWatched)) && scriptUnbindHook)
        scriptUnbindHook(this);
    if (legacyUnbindHook)
        legacyUnbindHook(this);
    destroyChildren();
    // Mask relation: the partner no longer has a mask (or is no longer one).
    if (SObject* partner = aux().maskPartner) {
        // The partner is written only if it has a record of its own; otherwise writableAux would
        // allocate one just to store the null it already reads.
        if (partner->hasPrivateAux())
            partner->writableAux().maskPartner = nullptr;
        partner->flags &= ~kIsMask;
        if (partner->displayList)
            partner->markChanged(kChangeGeneral);
        setMaskPartner(nullptr);
    }
    if (aux().pixelSource)
        setPixelSource(nullptr);
    freeRenderData();
    // Remembers which host has been told, so that a timelineOwner that is the same host does not
    // hear of this node twice.
    DisplayHost* told = nullptr;
    if (DisplayList* list = displayList) {
        if (list->getRoot() != this) {
            if (list->keyboardFocus == this)
                list->keyboardFocus = nullptr;
            if (list->focusHighlight == this) {
                // The highlight's area is made dirty before the rectangle is emptied; the other
                // way round, the place to repaint would be lost.
                list->invalidateRect(list->focusRect);
                SRECT::setEmpty(list->focusRect);
                list->focusHighlight = nullptr;
            }
            list->forgetObject(this);
        }
        if ((told = list->host()))
            told->objectDestroyed(this);
    }
    // Off the list (taken away by script, or made from the library), the
    // node still takes its timeline with it.
    if (timelineOwner && timelineOwner != told)
        timelineOwner->objectDestroyed(this);
    timelineOwner = nullptr;
    dropThread();
    character = nullptr;
    characterKind = kNoCharacter;
    if (hasPrivateAux())
        delete reinterpret_cast<SObjectAuxiliaryData*>(auxWord_);
    // Points back at the shared record, so that aux() still finds valid memory after the delete.
    auxWord_ = reinterpret_cast<uintptr_t>(&SObjectAuxiliaryData::sharedDefault()) | 1u;
    if (surface)
        surface->release();
    surface = nullptr;
    parent = nextSibling = firstChild = nullptr;
}

// Leaves out untouched when the node has neither a character nor a drawing, so callers must set it
// beforehand. Movies below version 8 get the bounds with strokes even when the caller asks for
// them without.
void SObject::getCharacterBounds(bool withStrokes, SRECT& out) const
{
    GraphicsCommands* g = aux().graphics;
    if (g && (characterKind == kShape || characterKind == kSprite || characterKind == kLoadedMovie ||
              characterKind == kTimelineRoot || characterKind == kNoCharacter)) {
        // The drawing's bounds are brought up to date first, since both rectangles are read from
        // it right after.
        updateExactBounds(*g, *this);
        out = (withStrokes || getSWFVersion() < 8) ? g->bounds : g->edgeBounds;
        // Until script clears it, a timeline shape's own drawing is part of it.
        if (characterKind == kShape && character && !characterCleared) {
            const SRECT& own = (withStrokes || (thread && swfVersion < 8)) ? shapeBounds : edgeBounds;
            if (!SRECT::isEmpty(own))
                rectUnion(out, out, own);
        }
        return;
    }
    if (characterKind == kNoCharacter)
        return;
    bool stroked = withStrokes || (thread && swfVersion < 8);
    out = stroked ? shapeBounds : edgeBounds;
    // A morph's bounds move with its ratio, from its start bounds to its end bounds.
    if (characterKind == kMorphShape && character && character->kind == kCharMorphShape) {
        const SRECT& end = stroked ? character->kindData.morph.endBounds : character->kindData.morph.endEdgeBounds;
        // Ratio 0 gives the start bounds and 65535 the end bounds. With a start edge of 0, an end
        // edge of 200 and a ratio of 32768, t is just over 0.5 and the edge rounds to 100. The
        // subtraction is done in double, as the difference of two int32 values may not fit in one.
        double t = aux().ratio / 65535.0;
        auto mix = [t](int32_t a, int32_t b) { return int32_t(std::lround(a + (double(b) - a) * t)); };
        out = SRECT{mix(out.xmin, end.xmin), mix(out.xmax, end.xmax), mix(out.ymin, end.ymin), mix(out.ymax, end.ymax)};
    }
}

// Returns the script-side list, copying the sibling chain into it only when it is marked stale or
// its size no longer agrees with scriptChildCount. A list that is still current keeps the order
// script gave it.
const ChildOrder& SObject::rebuildChildList()
{
    if (!scriptChildren)
        scriptChildren = std::make_unique<ChildOrder>();
    if (has(kChildListStale) || scriptChildCount != static_cast<int32_t>(scriptChildren->size())) {
        // Native overlays and stage video planes are not marked yet: every
        // child is listed.
        std::vector<SObject*> chain;
        // Assumed true until a child lies below its predecessor; equal depths still count as
        // ordered, and so does an empty chain. This is where the flag becomes true again after
        // insertIntoChildList has cleared it.
        scriptChildrenByDepth = true;
        for (SObject* c = firstChild; c; c = c->nextSibling) {
            if (c->nextSibling && c->nextSibling->depth < c->depth)
                scriptChildrenByDepth = false;
            chain.push_back(c);
        }
        scriptChildren->assign(chain);
        scriptChildCount = static_cast<int32_t>(scriptChildren->size());
        flags &= ~kChildListStale;
    }
    return *scriptChildren;
}

// Being const, it never rebuilds: null means there is no current list, and the caller must either
// call rebuildChildList or walk the chain.
ChildOrder* SObject::currentChildList() const
{
    if (!scriptChildren || has(kChildListStale) || scriptChildCount != static_cast<int32_t>(scriptChildren->size()))
        return nullptr;
    return scriptChildren.get();
}

// Needs scriptChildren to exist already. An index past the end appends.
void SObject::insertIntoChildList(size_t i, SObject* child)
{
    ChildOrder& list = *scriptChildren;
    if (i > list.size())
        i = list.size();
    // Only the two neighbours need checking, as the rest was ordered before. With depths 1 and 5,
    // a child of depth 3 put at index 1 keeps the order; put at index 2 it follows the 5 and the
    // flag is cleared.
    if (scriptChildrenByDepth && ((i > 0 && list.at(i - 1)->depth > child->depth) ||
                                  (i < list.size() && list.at(i)->depth < child->depth)))
        scriptChildrenByDepth = false;
    list.insert(i, child);
    // The count follows the list's size, or the next lookup would take the list for stale and
    // rebuild it, losing the order script chose.
    scriptChildCount = static_cast<int32_t>(list.size());
}

void SObject::eraseFromChildList(size_t i)
{
    // What stays keeps its order: a list ordered by depth stays ordered.
    scriptChildren->erase(i);
    scriptChildCount = static_cast<int32_t>(scriptChildren->size());
}

// Null also when the list is current but out of depth order, because a search by depth would then
// miss children.
ChildOrder* SObject::childrenByDepth() const
{
    if (!scriptChildrenByDepth)
        return nullptr;
    return currentChildList();
}

void SObject::setCharacter(CharacterDef* def, int32_t kind)
{
    character = def;
    // Without a definition the kind passed in is ignored, so a null character always goes with
    // kNoCharacter.
    characterKind = def ? kind : kNoCharacter;
}

void SObject::setName(const char* text)
{
    // Null and an empty text leave the same name; hasName is what tells an unnamed node from one
    // named with an empty text.
    hasName = text != nullptr;
    name = text ? text : "";
}

void SObject::setThread(ScriptThread* t, bool scriptMovie)
{
    if (t != thread) {
        linksChanging();
        // The new one first: the old one may go with its last node.
        const bool counted = t && t->countsNodes();
        if (counted)
            t->nodeNamesIt();
        dropThread();
        thread = t;
        threadCounted = counted;
    }
    // Outside the test above, so calling again with the same thread can still switch this flag.
    setFlag(kScriptTimeline, t != nullptr && scriptMovie);
}

// The fields are cleared before the thread is told, because that call may end the thread and
// nothing may then reach it through this node.
void SObject::dropThread()
{
    ScriptThread* old = thread;
    const bool counted = threadCounted;
    if (old)
        linksChanging();
    thread = nullptr;
    threadCounted = false;
    if (counted)
        old->nodeForgetsIt();
}

// ---- auxiliary record -----------------------------------------------------------

const SObjectAuxiliaryData& SObject::aux() const
{
    // Covers a word of zero, with or without the tag bit, so that a caller gets a readable record
    // in that case too.
    if (auxWord_ <= 1)
        return SObjectAuxiliaryData::sharedDefault();
    return *reinterpret_cast<const SObjectAuxiliaryData*>(auxWord_ & ~uintptr_t(1));
}

// The first call moves the node to a record of its own. A reference taken from aux() before that
// still refers to the shared record and will not show what is written here.
SObjectAuxiliaryData& SObject::writableAux()
{
    if (!hasPrivateAux()) {
        // A fresh record with the defaults, not a copy of the shared one.
        auxWord_ = reinterpret_cast<uintptr_t>(new SObjectAuxiliaryData());
    }
    return *reinterpret_cast<SObjectAuxiliaryData*>(auxWord_);
}

void SObject::setScriptSoundMix(const TimelineSoundMix& m)
{
    // Compared first, so that setting the values a node already has, such as the defaults, does
    // not allocate a record. The setters below follow the same rule.
    const TimelineSoundMix& o = aux().soundMix;
    if (o.volume == m.volume && o.ll == m.ll && o.lr == m.lr && o.rl == m.rl && o.rr == m.rr)
        return;
    writableAux().soundMix = m;
}

#define QEL_AUX_SETTER(fn, type, field)                                                                      \
    void SObject::fn(type v)                                                                                 \
    {                                                                                                        \
        if (aux().field == v)                                                                                \
            return;                                                                                          \
        writableAux().field = v;                                                                             \
    }

// Pointer fields are compared and stored as plain addresses: these setters free nothing, and
// setMaskPartner changes only this side of the relation, leaving the other side to its caller.
QEL_AUX_SETTER(setChildMarker, SObject*, childMarker)
QEL_AUX_SETTER(setMaskPartner, SObject*, maskPartner)
QEL_AUX_SETTER(setDropTargetPath, char*, dropTargetPath)
QEL_AUX_SETTER(setLastVideoFrame, uint16_t, lastVideoFrame)
QEL_AUX_SETTER(setClipDepth, uint16_t, clipDepth)
QEL_AUX_SETTER(setBlendMode, uint8_t, blendMode)
QEL_AUX_SETTER(setRatio, uint16_t, ratio)
QEL_AUX_SETTER(setTabIndex, int32_t, tabIndex)
#undef QEL_AUX_SETTER

void SObject::setGraphics(GraphicsCommands* g)
{
    // The node takes ownership of g. Passing the drawing it already holds must stop here, or that
    // drawing would be deleted and then stored again.
    if (aux().graphics == g)
        return;
    SObjectAuxiliaryData& a = writableAux();
    delete a.graphics;
    a.graphics = g;
}

// Creates the drawing on first use, so the result is never null; the node keeps ownership.
GraphicsCommands* SObject::getGraphics()
{
    if (!aux().graphics)
        setGraphics(new GraphicsCommands());
    return aux().graphics;
}

// The marks ask for a redraw, and the dropped edges and colours keep the next one from using those
// of the old drawing.
void SObjectGraphicsOwner::graphicsChanged()
{
    object->markChanged(SObject::kChangeGeneral);
    object->freeRenderData();
}

void SObject::setCacheSurface(RasterTarget* s)
{
    if (aux().cacheSurface == s)
        return;
    SObjectAuxiliaryData& a = writableAux();
    // The new surface is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (s)
        s->retain();
    if (a.cacheSurface)
        a.cacheSurface->release();
    a.cacheSurface = s;
    // Marks the path up to the top, so that the next attachTreeTo walk looks at this node's
    // children again.
    noteSurfacesDoubtful();
}

void SObject::setCacheAsBitmapMatrix(const MATRIX* m)
{
    // Taking away a matrix that was never set must not allocate a record.
    if (!m && !aux().cacheAsBitmapMatrix)
        return;
    SObjectAuxiliaryData& a = writableAux();
    if (m) {
        MATRIX f = *m;
        MATRIX::toFloat(f);
        // Only the linear part decides the cached bitmap.
        if (a.cacheAsBitmapMatrix && a.cacheAsBitmapMatrix->matrix.a == f.a && a.cacheAsBitmapMatrix->matrix.b == f.b &&
            a.cacheAsBitmapMatrix->matrix.c == f.c && a.cacheAsBitmapMatrix->matrix.d == f.d) {
            // With a, b, c and d unchanged, only the translation can differ: it is stored, and the
            // cached picture is kept without a redraw.
            a.cacheAsBitmapMatrix->matrix = f;
            return;
        }
        if (!a.cacheAsBitmapMatrix)
            a.cacheAsBitmapMatrix = new CacheAsBitmapMatrix{f, 0};
        else
            a.cacheAsBitmapMatrix->matrix = f;
    } else {
        // Taken off the list's register before the delete, while the record still exists.
        if (displayList)
            displayList->removeCacheMatrixObject(this);
        delete a.cacheAsBitmapMatrix;
        a.cacheAsBitmapMatrix = nullptr;
    }
    // Reached when the linear part changed or the matrix was set or removed, so a picture made
    // with the former state has to be drawn again.
    if (a.cacheSurface) {
        markChanged(kChangeGeneral);
        a.cacheSurface->contentChanged = true;
    }
    if (a.cacheAsBitmapMatrix && !(a.cacheAsBitmapMatrix->flags & CacheAsBitmapMatrix::kNoRegister) && displayList)
        displayList->addCacheMatrixObject(this);
}

// A matrix alone is not enough: there must also be a cache surface with mode bit 0x02, and the
// node must be neither a mask nor 3D. Null otherwise, even though the matrix stays stored.
CacheAsBitmapMatrix* SObject::getCachedBitmap() const
{
    const SObjectAuxiliaryData& a = aux();
    if (!a.cacheAsBitmapMatrix || !a.cacheSurface || !(a.cacheSurface->mode & 0x02) || has(kIsMask) || is3D())
        return nullptr;
    return a.cacheAsBitmapMatrix;
}

const MATRIX* SObject::getCacheAsBitmapMatrix() const
{
    const CacheAsBitmapMatrix* r = getCachedBitmap();
    return r ? &r->matrix : nullptr;
}

void SObject::setFocusRect(int mode)
{
    int32_t cur = aux().focusFlags;
    // The setting has three states in the low two bits: 2 for a negative mode, 1 for on, 0 for
    // off. The other bits are kept: flags of 5 with mode -1 become 6, which focusRect reads back
    // as -1.
    int32_t bits = mode < 0 ? 2 : (mode ? 1 : 0);
    int32_t v = (cur & ~3) | bits;
    if (v == cur)
        return;
    writableAux().focusFlags = v;
}

int SObject::focusRect() const
{
    int32_t f = aux().focusFlags;
    if (f & 2)
        return -1;
    return f & 1;
}

void SObject::setScale9Grid(const SRECT& r)
{
    const SRECT& cur = aux().scale9Grid;
    if (cur.xmin == r.xmin && cur.xmax == r.xmax && cur.ymin == r.ymin && cur.ymax == r.ymax)
        return;
    writableAux().scale9Grid = r;
}

// Says whether the value changed. It marks nothing itself, so marking the node is left to the
// caller.
bool SObject::setColorTransform(const ColorTransform& ct)
{
    if (sameColorTransform(aux().colorTransform, ct))
        return false;
    writableAux().colorTransform = ct;
    return true;
}

// ---- changes --------------------------------------------------------------------

uint32_t SObject::markChanged(uint32_t changeBits)
{
    if (displayList)
        displayList->noteChanged();
    if (surface)
        surface->contentChanged = true;
    flags |= changeBits;
    propagateChildChanged();
    flags |= changeBits;
    return flags;
}

// Marks the ancestors, not the starting node, and stops at the first one already marked. This
// relies on a rule: whoever clears kChildChanged on a node must not leave it set on a node below,
// or later changes there would no longer reach the top.
void SObject::propagateChildChanged()
{
    SObject* node = this;
    bool start = true;
    while (node) {
        if (!start) {
            if (node->has(kChildChanged))
                return;
            node->flags |= kChildChanged;
        }
        start = false;
        // A change in a mask, or below one, also alters the cached picture of the node it masks.
        // That node may sit in another branch, so it gets its own mark and its own climb.
        if (node->has(kIsMask)) {
            SObject* partner = node->aux().maskPartner;
            RasterTarget* cs = partner ? partner->aux().cacheSurface : nullptr;
            if (cs && (cs->mode & 0x3e) != 0 && partner->aux().clipDepth == 0) {
                partner->flags |= kChanged;
                partner->propagateChildChanged();
            }
        }
        node = node->parent;
    }
}

// Both nodes name each other in maskPartner, and kIsMask on one side tells which of them is the
// mask. Null takes the mask away; a node cannot mask itself, and setting the present partner again
// changes nothing.
bool SObject::setMask(SObject* m)
{
    if (m == this)
        return false;
    SObject* old = aux().maskPartner;
    if (old == m)
        return true;
    if (old) {
        old->setMaskPartner(nullptr);
        old->flags &= ~kIsMask;
        old->markChanged(kChangeMask);
    }
    setMaskPartner(m);
    if (m) {
        // A mask serves one node at a time: its former partner is released and marked, since it
        // now has to be drawn without it.
        if (SObject* prev = m->aux().maskPartner; prev && prev != this) {
            prev->setMaskPartner(nullptr);
            prev->markChanged(kChangeMask);
        }
        m->setMaskPartner(this);
        m->flags |= kIsMask;
        m->markChanged(kChangeMask);
    }
    flags &= ~kIsMask;
    markChanged(kChangeMask);
    return true;
}

// ---- render data ----------------------------------------------------------------

// Edges and colours are built by the drawing pass, which owns their
// allocators; a node only drops its references here.
void SObject::freeEdges()
{
    edges = nullptr;
    colors = nullptr;
}

void SObject::freeExtraEdges()
{
    extraEdges = nullptr;
    extraColor = nullptr;
}

void SObject::freeRenderData()
{
    freeEdges();
    freeExtraEdges();
}

void SObject::freeRenderDataTree()
{
    walkSubtree(this, [](SObject* o) {
        o->freeRenderData();
        return true;
    });
}

// ---- children -------------------------------------------------------------------

void SObject::destroyChildren()
{
    // Destroying a child destroys its children first, so a deep tree would
    // nest as deep as it is. Past a depth the detached children wait, and
    // the outermost call destroys them once the deeper calls have returned.
    constexpr int kDeepest = 64;
    // Kept for each thread, so teardowns on different threads neither share a depth nor a waiting
    // list. In a single chain, the outermost call runs at nesting 1, and the children met at
    // nesting 65 are the first to wait.
    static thread_local int nesting = 0;
    static thread_local std::vector<SObject*>* waiting = nullptr;
    std::vector<SObject*> later;
    const bool outermost = nesting == 0;
    if (outermost)
        waiting = &later;
    ++nesting;
    SObject* c = firstChild;
    // Detached before any child is deleted, so code that runs during a child's teardown finds no
    // half-destroyed chain here.
    firstChild = nullptr;
    while (c) {
        SObject* next = c->nextSibling;
        // With no parent, the child's own teardown cannot climb into this node, which may be gone
        // by the time a waiting child is deleted.
        c->setParent(nullptr);
        c->nextSibling = nullptr;
        if (nesting > kDeepest)
            waiting->push_back(c);
        else
            delete c;
        c = next;
    }
    invalidateChildList();
    if (outermost) {
        while (!later.empty()) {
            // Taken off the vector before the delete, because deleting it can append more waiting
            // children to the same vector.
            SObject* o = later.back();
            later.pop_back();
            delete o;
        }
        // The vector it points to ends with this call, so the pointer must not outlive it.
        waiting = nullptr;
    }
    --nesting;
}

// The first child not below d decides. With depths 1, 4 and 9, asking for 4 finds the child, while
// asking for 5 arrives at 9 and gives null. The chain walk stops just as early and so depends on
// rising depths.
SObject* SObject::childAtDepth(int32_t d) const
{
    if (const ChildOrder* byDepth = childrenByDepth()) {
        const size_t at = byDepth->lowerBoundDepth(d);
        SObject* c = at < byDepth->size() ? byDepth->at(at) : nullptr;
        return c && c->depth == d ? c : nullptr;
    }
    for (SObject* c = firstChild; c; c = c->nextSibling) {
        if (c->depth >= d)
            return c->depth == d ? c : nullptr;
    }
    return nullptr;
}

namespace {

// Climbs from a node to the first one whose cached answer holds or that
// answers itself (`own` sets the answer and says true), then has every
// node climbed through remember the answer.
template <typename Holds, typename Own, typename Remember>
const SObject* climbCached(const SObject* from, Holds holds, Own own, Remember remember)
{
    // The own test must say true at a node without a parent, as both callers' tests do, or the
    // climb would run off the top.
    const SObject* n = from;
    const SObject* answer = nullptr;
    for (;; n = n->parent) {
        if (holds(n, answer) || own(n, answer))
            break;
    }
    // A second climb over the same nodes stores the answer, the stopping node included, so the
    // next question from any of them ends at once.
    for (const SObject* m = from;; m = m->parent) {
        remember(m, answer);
        if (m == n)
            break;
    }
    return answer;
}

} // namespace

SObject* SObject::treeTop() const
{
    const uint64_t g = treeGeneration_;
    return const_cast<SObject*>(climbCached(
        this,
        [g](const SObject* n, const SObject*& top) {
            // The generation is compared first, so the pointer of an entry from an earlier
            // generation is never followed. The parent and the cached top are then checked as
            // well.
            if (n->topGeneration_ != g || n->topParent_ != n->parent || !n->topCache_ || n->topCache_->parent)
                return false;
            top = n->topCache_;
            return true;
        },
        [](const SObject* n, const SObject*& top) {
            if (n->parent)
                return false;
            top = n;
            return true;
        },
        [g](const SObject* m, const SObject* top) {
            m->topCache_ = const_cast<SObject*>(top);
            m->topParent_ = m->parent;
            m->topGeneration_ = g;
        }));
}

bool SObject::isMovieRoot() const { return thread && thread->rootObject() == this; }

// Finds the nearest node, starting with this one, that is the root object of its own thread. Null
// when there is none, and that answer is cached too.
const SObject* SObject::movieRoot() const
{
    const uint64_t g = treeGeneration_;
    return climbCached(
        this,
        [g](const SObject* n, const SObject*& root) {
            if (n->rootGeneration_ != g || n->rootParent_ != n->parent || (n->rootCache_ && !n->rootCache_->isMovieRoot()))
                return false;
            root = n->rootCache_;
            return true;
        },
        [](const SObject* n, const SObject*& root) {
            root = n->isMovieRoot() ? n : nullptr;
            return root || !n->parent;
        },
        [g](const SObject* m, const SObject* root) {
            m->rootCache_ = root;
            m->rootParent_ = m->parent;
            m->rootGeneration_ = g;
        });
}

// A node contains itself. The climb starts from o, so the cost is o's depth and not the size of
// this subtree; null is contained in nothing.
bool SObject::contains(const SObject* o) const
{
    // An object without children holds nothing but itself.
    if (!firstChild)
        return o == this;
    for (; o; o = o->parent) {
        if (o == this)
            return true;
    }
    return false;
}

void SObject::noteSurfacesDoubtful()
{
    // Stops at the first node already marked: its ancestors are.
    for (SObject* n = this; n && !n->surfacesDoubtful_; n = n->parent)
        n->surfacesDoubtful_ = true;
}

void SObject::attachTreeTo(DisplayList* list)
{
    // Parents before children (a child takes its parent's surface), with a
    // stack of its own: a tree of any depth. Below a node that keeps its
    // list and surface, and whose subtree nothing marked since the last
    // walk, every node would keep its own: that subtree is not entered.
    std::vector<SObject*> todo;
    SObject* n = this;
    for (;;) {
        // Run before the mark is looked at, so each node reached is attached even if its children
        // are then skipped.
        const bool changed = n->attachNodeTo(list);
        if (changed || n->surfacesDoubtful_) {
            n->surfacesDoubtful_ = false;
            for (SObject* c = n->firstChild; c; c = c->nextSibling)
                todo.push_back(c);
        }
        if (todo.empty())
            break;
        n = todo.back();
        todo.pop_back();
    }
}

// Returns true when the node's list or surface changed, which is what makes attachTreeTo go on to
// its children. A node without a parent keeps the surface it has.
bool SObject::attachNodeTo(DisplayList* list)
{
    bool changed = false;
    if (list != displayList) {
        // The old list lets go of the object's cached bitmap; the new one
        // renders it afresh before its first draw there.
        if (CacheAsBitmapMatrix* c = aux().cacheAsBitmapMatrix) {
            if (displayList)
                displayList->removeCacheMatrixObject(this);
            if (list && !(c->flags & CacheAsBitmapMatrix::kNoRegister))
                list->addCacheMatrixObject(this);
        }
        // So does its cached picture, whatever made it.
        if (hasPrivateAux() && aux().cacheSurface)
            aux().cacheSurface->releaseCachePixels();
        displayList = list;
        changed = true;
    }
    if (parent && parent->surface != surface) {
        RasterTarget* s = parent->aux().cacheSurface ? parent->aux().cacheSurface : parent->surface;
        if (s != surface) {
            if (s)
                s->retain();
            if (surface)
                surface->release();
            surface = s;
            changed = true;
        }
    }
    return changed;
}

namespace {

// Links o into parent's chain before the first child whose depth is not
// below o's.
void insertByDepth(SObject* parent, SObject* o)
{
    // Holding the address of the link rather than the node makes the head of the chain no special
    // case. Among equal depths the new node goes first. It must be out of its former chain
    // already, since its nextSibling is overwritten.
    SObject** slot = &parent->firstChild;
    while (*slot && (*slot)->depth < o->depth)
        slot = &(*slot)->nextSibling;
    o->nextSibling = *slot;
    *slot = o;
    o->setParent(parent);
    o->flags &= ~SObject::kRemoved;
    parent->invalidateChildList();
}

// Takes o out of the chain only: its parent field and the parent's script list stay as they were,
// and the caller has to deal with both. False when o is not a child here.
bool unlinkFrom(SObject* parent, SObject* o)
{
    for (SObject** slot = &parent->firstChild; *slot; slot = &(*slot)->nextSibling) {
        if (*slot == o) {
            *slot = o->nextSibling;
            o->nextSibling = nullptr;
            return true;
        }
    }
    return false;
}

} // namespace

void SObject::moveToUnloadDepth(SObject* parent, SObject* o)
{
    // The complement turns 0 into -1 and 5 into -6, so these nodes sort ahead of all those at
    // depths of 0 or more, and a second complement restores the depth. It is set before linking
    // because the place is found by it.
    o->depth = ~o->depth;
    insertByDepth(parent, o);
}

// A single node with construction pending anywhere in the subtree, o included, holds the unload
// back.
bool SObject::canUnloadNow(const SObject* o)
{
    bool can = true;
    walkSubtree(const_cast<SObject*>(o), [&can](SObject* n) {
        if (n->has(kConstructionPending))
            can = false;
        return can;
    });
    return can;
}

void SObject::invalidateTree(SObject* o)
{
    walkSubtree(o, [](SObject* n) {
        // Only nodes that were drawn have left something on the surface to repaint.
        if (n->has(kDrawn) && n->surface)
            n->surface->addDirtyRect(n->bounds, true);
        return true;
    });
}

// Moves the child at depth a of A to depth b of B, and whatever was there to depth a of A. An
// empty source depth changes nothing; an empty target makes it a plain move. A and B may be the
// same node.
SObject* SObject::exchangeDepths(SObject* A, int32_t a, SObject* B, int32_t b)
{
    if (!A || !B || a == b)
        return B;
    SObject* R = A->childAtDepth(a);
    SObject* S = B->childAtDepth(b);
    if (!R)
        return B;
    constexpr uint32_t kMarks = kScriptTransformed | kSurfaceChanged;
    // Unlinked before its depth changes, so the chains stay sorted. The parent field still names A
    // during markChanged, so the marks go up through the place the node leaves.
    unlinkFrom(A, R);
    R->markChanged(kChangeGeneral);
    R->flags |= kMarks;
    if (S) {
        unlinkFrom(B, S);
        S->markChanged(kChangeGeneral);
        S->flags |= kMarks;
        S->depth = a;
        insertByDepth(A, S);
    }
    R->depth = b;
    insertByDepth(B, R);
    if (R->displayList != B->displayList)
        R->attachTreeTo(B->displayList);
    if (S && S->displayList != A->displayList)
        S->attachTreeTo(A->displayList);
    // Needed for A when S is null: R was then only unlinked from it, which leaves its script list
    // untouched.
    A->invalidateChildList();
    B->invalidateChildList();
    return B;
}

} // namespace coreplayer
