/*
 * Keeps the state of one stage: its root object and surface, pointers to focused, tracked and hit
 * objects, weak listener lists, the background colour, and the rebuilding of a timeline around a
 * seek. beginRewind sets a timeline's children aside and leaves it empty; the seek fills it
 * afresh, and endRewind then merges the two chains by depth, keeping old objects that match.
 * Listener lookups go through an index that is checked against the list itself. At the end, a
 * manager holds the set of display lists and stops running iterators when add or remove changes
 * that set.
 */
#include "player/movie/DisplayList.h"

#include <algorithm>
#include <unordered_map>

#include "player/movie/DisplayHost.h"
#include "player/movie/Placement.h"

#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "vm/List.h"

namespace coreplayer {

void ButtonTracker::track(SObject* o)
{
    // A null object leaves the tracker in the same state as clear().
    object = o;
    parent = o ? o->parent : nullptr;
    character = o ? o->character : nullptr;
    depth = o ? static_cast<int16_t>(o->depth) : 0;
    ratio = o ? o->aux().ratio : 0;
}

void ButtonTracker::clear()
{
    object = nullptr;
    parent = nullptr;
    character = nullptr;
    depth = 0;
    ratio = 0;
}

bool DisplayList::setAntialiasFactor(int32_t factor)
{
    // False means nothing was changed, either because the factor is below 1 or because it is
    // already in effect.
    if (factor < 1 || factor == stageSurface_->aaFactor)
        return false;
    stageSurface_->aaFactor = factor;
    stageSurface_->resetViewport();
    stageSurface_->invalidateAll();
    root_.markChanged(SObject::kChangeGeneral);
    return true;
}

DisplayList::DisplayList(DisplayHost* host, int32_t aaFactor)
    : host_(host), stageSurface_(new RasterTarget(this, aaFactor))
{
    MATRIX::setIdentity(viewMatrix_, false);
    MATRIX::setIdentity(root_.matrix, false);
    root_.flags = SObject::kVisible;
    root_.displayList = this;
    // This reference is given back by the release() at the end of the destructor.
    stageSurface_->retain();
    root_.surface = stageSurface_;
    rewindStack_.reserve(8);
}

// The five lists live in collected storage that this root traces; the
// entries are weak references, so the lists keep no object alive.
class DisplayList::EventLists : public QzGC::GCRoot {
public:
    explicit EventLists(QzGC::GC* gc)
        : QzGC::GCRoot(gc, this, sizeof(EventLists), QzGC::GCRoot::kExactRoot),
          lists{{gc, 4}, {gc, 4}, {gc, 4}, {gc, 4}, {gc, 4}}
    {
    }
    bool traceRefs(QzGC::GC* gc, size_t) override
    {
        // Only the storage of the lists is traced, not the objects in it, which is what keeps the
        // entries weak.
        for (auto& l : lists)
            l.gcTraceStorage(gc);
        return false;
    }
    // The place of an object in a list, or -1: found through an index of
    // the list (remade after the list is compacted), so that registering and
    // removing many thousands of listeners is not quadratic. An entry whose
    // object went reads null and is no match.
    int32_t find(int32_t list, void* object)
    {
        auto& l = lists[list];
        auto& where = places[list];
        if (!placesValid[list]) {
            where.clear();
            for (uint32_t i = 0; i < l.length(); ++i) {
                if (void* o = l.get(i))
                    where[o] = i;
            }
            placesValid[list] = true;
        }
        auto it = where.find(object);
        if (it == where.end())
            return -1;
        // The index is keyed by address and may be out of date: an object can be collected and a
        // new one created at the same address. The old slot then reads null, so the entry is
        // dropped and the new object counts as not registered.
        if (it->second >= l.length() || l.get(it->second) != object) {
            where.erase(it);
            return -1;
        }
        return int32_t(it->second);
    }
    void append(int32_t list, void* object)
    {
        lists[list].add(object);
        // An invalid index is left alone, since find() rebuilds it from the whole list.
        if (placesValid[list])
            places[list][object] = lists[list].length() - 1;
    }
    // Leaves an empty entry in its place (the next prune drops it), so that
    // the places of the others hold.
    void clearAt(int32_t list, uint32_t i)
    {
        // The object is read before the slot is emptied, because its address is the key to erase.
        if (void* o = lists[list].get(i))
            places[list].erase(o);
        lists[list].set(i, nullptr);
    }
    // Drops the entries whose objects went; the render counts follow.
    void prune(int32_t list)
    {
        auto& l = lists[list];
        // Compacting shifts positions, so the next find() has to build the index again.
        placesValid[list] = false;
        if (list != kRenderList) {
            l.removeCollected();
            return;
        }
        // Entries and counts move down together to stay parallel: [A, null, C] with counts [2, 0,
        // 1] becomes [A, C] with [2, 1]. The write position never passes the read position, so
        // this works in place.
        uint32_t w = 0;
        for (uint32_t i = 0; i < l.length(); ++i) {
            void* o = l.get(i);
            if (!o)
                continue;
            l.set(w, o);
            renderCounts[w++] = renderCounts[i];
        }
        l.setLength(w);
        renderCounts.resize(w);
    }
    void removeAt(int32_t list, uint32_t i)
    {
        placesValid[list] = false;
        lists[list].removeAt(i);
        if (list == kRenderList)
            renderCounts.erase(renderCounts.begin() + i);
    }

    skarvel::WeakRefList<void> lists[kEventListCount];
    // Registrations of each render entry, parallel to its list.
    std::vector<int32_t> renderCounts;
    std::unordered_map<void*, uint32_t> places[kEventListCount];
    // False until the first find() of a list, and again after prune() or removeAt().
    bool placesValid[kEventListCount] = {};
};

DisplayList::~DisplayList()
{
    // Without a heap (torn down by an abort) the collector storage is gone
    // already: nothing may touch it.
    if (eventLists_ && !QzGC::GCHeap::getHeap())
        (void)eventLists_.release();
    // The lists go before the children; from here on removeEventObject() finds no lists and
    // returns at once.
    eventLists_.reset();
    rewindStack_.clear();
    root_.destroyChildren();
    root_.displayList = nullptr;
    // The surface is counted and may live on after the release, so its pointer back to this list
    // is cleared first.
    stageSurface_->displayList = nullptr;
    stageSurface_->release();
}

void DisplayList::setViewMatrix(const MATRIX& m)
{
    viewMatrix_ = m;
    noteChanged();
}

void DisplayList::resetMouseState()
{
    hitCacheValid = false;
    hitCacheMode = false;
    hitCacheX = hitCacheY = 0;
    hitCacheObject = nullptr;
}

void DisplayList::detach()
{
    keyboardFocus = nullptr;
    focusHighlight = nullptr;
    rewindStack_.clear();
    departed_.clear();
    rewinding = false;
    for (ButtonTracker& t : trackers)
        t.clear();
    resetMouseState();
}

void DisplayList::forgetObject(SObject* o)
{
    // Unlike detach(), this drops only what names o; other trackers and the focus on other objects
    // stay.
    for (ButtonTracker& t : trackers) {
        if (t.object == o)
            t.clear();
    }
    if (hitCacheObject == o)
        resetMouseState();
    if (keyboardFocus == o)
        keyboardFocus = nullptr;
    if (focusHighlight == o)
        focusHighlight = nullptr;
    removeCacheMatrixObject(o);
}

void DisplayList::addCacheMatrixObject(SObject* o)
{
    CacheAsBitmapMatrix* c = o ? o->aux().cacheAsBitmapMatrix : nullptr;
    if (!c)
        return;
    // An object is in at most one of the two lists: it leaves the current list and enters the
    // pending one once, however often it is added.
    c->flags |= CacheAsBitmapMatrix::kDue;
    std::erase(cacheMatrixCurrent, o);
    if (std::find(cacheMatrixPending.begin(), cacheMatrixPending.end(), o) == cacheMatrixPending.end())
        cacheMatrixPending.push_back(o);
}

void DisplayList::removeCacheMatrixObject(SObject* o)
{
    std::erase(cacheMatrixPending, o);
    std::erase(cacheMatrixCurrent, o);
}

void DisplayList::setBackgroundColor(uint32_t argb, int32_t priority)
{
    // A priority must be higher than the stored one to win: after 2, a call with 2 is ignored and
    // one with 3 is taken. Priority -1 sets the colour in any case and leaves the stored priority
    // as it was.
    if (priority != -1 && backgroundPriority >= priority)
        return;
    if (argb != backgroundColor_) {
        invalidateAll();
        backgroundColor_ = argb;
    }
    if (priority != -1)
        backgroundPriority = priority;
}

// ---- listener lists --------------------------------------------------------------

void DisplayList::addEventObject(int32_t list, void* object, bool counted)
{
    if (list < 0 || list >= kEventListCount || !object)
        return;
    // The lists are made on the first registration, with the collector found from that object.
    if (!eventLists_)
        eventLists_ = std::make_unique<EventLists>(QzGC::GC::GetGC(object));
    EventLists& e = *eventLists_;
    int32_t at = e.find(list, object);
    if (at >= 0) {
        // Only the render list counts registrations. Elsewhere a repeated add does nothing, so a
        // single remove ends it.
        if (list == kRenderList && counted)
            e.renderCounts[at]++;
        return;
    }
    e.append(list, object);
    if (list == kRenderList)
        e.renderCounts.push_back(1);
}

void DisplayList::removeEventObject(int32_t list, void* object)
{
    if (!eventLists_ || list < 0 || list >= kEventListCount || !object)
        return;
    EventLists& e = *eventLists_;
    int32_t at = e.find(list, object);
    if (at < 0)
        return;
    // A render entry added twice with counted set survives the first remove (2 to 1) and goes at
    // the second (1 to 0).
    if (list == kRenderList && --e.renderCounts[at] > 0)
        return;
    e.clearAt(list, uint32_t(at));
}

void DisplayList::collectEventObjects(int32_t list, std::vector<void*>& out)
{
    out.clear();
    if (!eventLists_ || list < 0 || list >= kEventListCount)
        return;
    // Pruning first drops the emptied slots. The caller gets a copy, so the lists may change while
    // it walks out.
    eventLists_->prune(list);
    auto& l = eventLists_->lists[list];
    out.reserve(l.length());
    for (uint32_t i = 0; i < l.length(); ++i) {
        if (void* o = l.get(i))
            out.push_back(o);
    }
}

bool DisplayList::hasEventObject(int32_t list, const void* object) const
{
    if (!eventLists_ || list < 0 || list >= kEventListCount || !object)
        return false;
    return eventLists_->find(list, const_cast<void*>(object)) >= 0;
}

void DisplayList::removeFromEventLists(const void* object)
{
    removeFromEventLists([object](void* o) { return o == object; });
}

void DisplayList::removeFromEventLists(const std::function<bool(void*)>& doomed)
{
    if (!eventLists_)
        return;
    // The render list is not among these four, so its entries and their counts stay.
    for (int32_t list : {kEnterFrameList, kFrameConstructedList, kExitFrameList, kFrameLabelList}) {
        auto& l = eventLists_->lists[list];
        // From the end, so that the walk's positions stay right.
        for (uint32_t i = l.length(); i-- > 0;) {
            void* o = l.get(i);
            if (!o || doomed(o))
                eventLists_->removeAt(list, i);
        }
    }
}

void DisplayList::clearEventLists() { eventLists_.reset(); }

void DisplayList::addPresentRect(const SRECT& r, const SRECT* clip)
{
    // There is room for four rectangles. A fifth has them merged first, and is dropped if that
    // frees no place.
    if (presentRects.count == 4)
        mergeDirtyRects(true, presentRects);
    if (presentRects.count > 3)
        return;
    SRECT c = r;
    if (clip)
        rectIntersect(c, r, *clip);
    if (SRECT::isEmpty(c))
        return;
    presentRects.rects[presentRects.count] = c;
    presentRects.areas[presentRects.count] = rectArea(c);
    ++presentRects.count;
}

// ---- rewind ---------------------------------------------------------------------

void DisplayList::beginRewind(SObject* timelineRoot)
{
    // The old chain is stored in the frame before the root lets go of it; endRewind() needs it to
    // match old children with new ones.
    rewindStack_.push_back(RewindFrame{timelineRoot, timelineRoot->firstChild});
    timelineRoot->firstChild = nullptr;
    timelineRoot->invalidateChildList();
    rewindTextPending = false;
}

bool DisplayList::insideRewind(const SObject* o) const
{
    // Only the innermost rewind counts, and its root is not inside itself.
    return !rewindStack_.empty() && o && o != rewindStack_.back().root && rewindStack_.back().root->contains(o);
}

namespace {

// Kinds whose object keeps its identity when the seek finds it again.
bool keepsIdentity(const SObject* o)
{
    int32_t k = o->characterKind;
    if (k == SObject::kSprite)
        return true;
    // A button from a version 5 movie does not qualify, while one from version 6 does.
    return (k == SObject::kButton || k == SObject::kEditText || k == SObject::kVideo) && o->swfVersion >= 6;
}

bool spriteOrMovie(const SObject* o)
{
    return o->characterKind == SObject::kSprite || o->characterKind == SObject::kLoadedMovie;
}

void linkAt(SObject**& cursor, SObject* o, SObject* parent)
{
    // Inserts o at the cursor and moves the cursor past it: with A, C and the cursor after A,
    // adding B gives A, B, C with the cursor after B. This overwrites o's nextSibling, so a caller
    // walking the old chain must read it beforehand.
    o->nextSibling = *cursor;
    *cursor = o;
    o->setParent(parent);
    o->flags &= ~SObject::kRemoved;
    cursor = &o->nextSibling;
    parent->invalidateChildList();
}

// A kept object takes the transform the seek arrived at.
void takeTransform(SObject* o, const SObject* n)
{
    // An object that script has moved keeps its own transform and visibility.
    if (o->has(SObject::kScriptTransformed))
        return;
    // Visibility is compared only where the placement set it; otherwise the old object's state
    // stands.
    bool visibleDiffers = n->has(SObject::kVisibilityPlaced) && o->has(SObject::kVisible) != n->has(SObject::kVisible);
    if (Placement::transformsEqual(o, n) && !visibleDiffers)
        return;
    o->setMatrix(n->matrix);
    o->updateTransformCache();
    o->setColorTransform(n->aux().colorTransform);
    if (visibleDiffers)
        o->setFlag(SObject::kVisible, n->has(SObject::kVisible));
    o->markChanged(SObject::kChangeGeneral);
}

} // namespace

void DisplayList::endRewind()
{
    if (rewindStack_.empty())
        return;
    rewinding = true;
    // Root and chain are copied out of the frame, so they hold even if clip initialisation pushes
    // another frame and the stack moves.
    SObject* T = rewindStack_.back().root;
    SObject* saved = rewindStack_.back().saved;
    // L points at the link to the next fresh child, so linking and unlinking work the same at the
    // head of the chain as further on.
    SObject** L = &T->firstChild;
    std::vector<SObject*> heard;
    // Legacy clips with unload work (or still waiting for it) wait at
    // their unload depths, put back once the rebuild is over.
    std::vector<SObject*> waiting;
    // A saved object the seek did not find again goes; one with a script
    // object first hears of it, once the rebuild is over.
    auto depart = [&](SObject* o) {
        if (host_ && spriteOrMovie(o) && !host_->suppressUnload) {
            if (host_->unloading(o)) {
                waiting.push_back(o);
                return;
            }
            if (host_->queueUnload(o)) {
                // The complement gives a negative depth: 5 becomes -6. In a later rewind the clip
                // then sorts below a fresh child at depth 1 and reaches this function again, where
                // unloading() sends it back to waiting.
                o->depth = ~o->depth;
                host_->unloadPending = true;
                waiting.push_back(o);
                return;
            }
        }
        if (o->scriptObject)
            heard.push_back(o);
        else
            Placement::destroyDetached(this, o);
    };
    // Both chains are walked in depth order. With saved depths 1, 3 and fresh depths 1, 2, the
    // pair at 1 is matched, the fresh 2 is initialised and passed, and the saved 3, with no fresh
    // child left, departs.
    while (saved) {
        SObject* o = saved;
        SObject* n = *L;
        if (o->depth == SObject::kScriptDepth) {
            saved = o->nextSibling;
            linkAt(L, o, T);
            continue;
        }
        if (n && o->depth > n->depth) {
            // A fresh object with no saved counterpart yet.
            Placement::runClipInit(*this, n);
            L = &n->nextSibling;
            continue;
        }
        if (!n || o->depth < n->depth) {
            // The next saved object is read before this one is relinked or departs, since
            // departing may destroy it.
            saved = o->nextSibling;
            o->nextSibling = nullptr;
            // Depths above the timeline's range are not the seek's to fill, so a missing
            // counterpart there does not remove the object.
            if (o->depth > SObject::kMaxTimelineDepth)
                linkAt(L, o, T);
            else
                depart(o);
            continue;
        }
        // Same depth.
        bool sameShape = o->aux().ratio == n->aux().ratio &&
                         o->has(SObject::kCreatedByScript) == n->has(SObject::kCreatedByScript);
        bool keep = false;
        if (sameShape && o->character == n->character && o->aux().clipDepth == n->aux().clipDepth) {
            if (keepsIdentity(o)) {
                keep = true;
                takeTransform(o, n);
                // Trackers that picked up the fresh duplicate during the seek are moved to the
                // kept object, as the duplicate is about to go.
                for (ButtonTracker& t : trackers) {
                    if (t.object == n)
                        t.object = o;
                }
            } else {
                // Other kinds, such as plain shapes, are kept only if their transform is
                // unchanged; otherwise the fresh one replaces them.
                keep = Placement::transformsEqual(o, n);
            }
        } else if (sameShape && spriteOrMovie(o) && spriteOrMovie(n)) {
            // Two sprites or loaded movies match even when character or clip depth differs; the
            // old object stays and takes the new transform.
            keep = true;
            takeTransform(o, n);
        }
        saved = o->nextSibling;
        o->nextSibling = nullptr;
        if (!keep) {
            Placement::runClipInit(*this, n);
            depart(o);
            L = &n->nextSibling;
            continue;
        }
        // From version 9 on, an object that script has transformed keeps its blend mode too.
        if (!(o->has(SObject::kScriptTransformed) && o->swfVersion >= 9) && o->aux().blendMode != n->aux().blendMode) {
            o->setBlendMode(n->aux().blendMode);
            o->markChanged(SObject::kChangeGeneral);
        }
        // The fresh duplicate goes without unload work; the kept object takes its place.
        bool suppress = host_ ? host_->suppressUnload : false;
        // The earlier value is put back afterwards instead of false, as the flag may have been set
        // already.
        if (host_)
            host_->suppressUnload = true;
        Placement::unlinkChild(this, L);
        if (host_)
            host_->suppressUnload = suppress;
        linkAt(L, o, T);
    }
    // The saved chain has run out; the fresh children after it have no counterpart and still need
    // their initialisation.
    for (SObject* n = *L; n; n = n->nextSibling)
        Placement::runClipInit(*this, n);
    // Put back only now, so that these depths never took part in the merge. Each goes before the
    // first child whose depth is not lower, which keeps the chain sorted: -6 lands ahead of 1.
    for (SObject* o : waiting) {
        SObject** slot = &T->firstChild;
        while (*slot && (*slot)->depth < o->depth)
            slot = &(*slot)->nextSibling;
        linkAt(slot, o, T);
    }
    for (SObject* o : heard) {
        SObject** slot = &T->firstChild;
        while (*slot && (*slot)->depth < o->depth)
            slot = &(*slot)->nextSibling;
        linkAt(slot, o, T);
        // The object stays linked for now; departed_ records that it still has to leave.
        departed_.push_back(o);
    }
    rewindStack_.pop_back();
    rewinding = false;
}

// ---- DisplayListManager ----------------------------------------------------

DisplayListManager::Iterator::Iterator(DisplayListManager& manager) : manager_(&manager)
{
    // Every iterator is known to the manager, so none outlives a change of
    // the set it walks.
    manager.iterators_.push_back(this);
}

DisplayListManager::Iterator::~Iterator()
{
    // Null when the manager was destroyed first; there is then no set to leave.
    if (manager_) {
        auto& all = manager_->iterators_;
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
    }
}

DisplayList* DisplayListManager::Iterator::next()
{
    if (!manager_ || ended_ || next_ >= manager_->lists_.size())
        return nullptr;
    return manager_->lists_[next_++];
}

void DisplayListManager::Iterator::reset()
{
    // Also revives an iterator that a change of the set had ended, starting again from the first
    // list.
    next_ = 0;
    ended_ = false;
}

DisplayListManager::~DisplayListManager()
{
    for (Iterator* it : iterators_)
        it->manager_ = nullptr;
}

void DisplayListManager::endIterations()
{
    // Iterators hold an index, which a change would shift: at index 1 of [A, B], putting C in
    // front gives [C, A, B] and A would come up twice.
    for (Iterator* it : iterators_)
        it->ended_ = true;
}

void DisplayListManager::add(DisplayList* list)
{
    if (!list || contains(list))
        return;
    endIterations();
    // The newest list goes to the front, so iterators meet it first.
    lists_.insert(lists_.begin(), list);
}

void DisplayListManager::remove(DisplayList* list)
{
    auto it = std::find(lists_.begin(), lists_.end(), list);
    // Removing an unknown list returns here, before any running iteration is ended.
    if (it == lists_.end())
        return;
    endIterations();
    lists_.erase(it);
}

bool DisplayListManager::contains(const DisplayList* list) const
{
    return std::find(lists_.begin(), lists_.end(), list) != lists_.end();
}

} // namespace coreplayer
