#include "player/movie/Placement.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/movie/DisplayGeometry.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"
#include "render/bitmap/FilterSurfaceList.h"

namespace coreplayer {

namespace {

bool hasTimelineKind(int32_t kind)
{
    return kind == SObject::kButton || kind == SObject::kEditText || kind == SObject::kVideo ||
           kind == SObject::kSprite || kind == SObject::kLoadedMovie;
}

RasterTarget* drawingSurfaceOf(SObject* parent)
{
    RasterTarget* cs = parent->aux().cacheSurface;
    return cs ? cs : parent->surface;
}

void setSurface(SObject* o, RasterTarget* s)
{
    if (s)
        s->retain();
    if (o->surface)
        o->surface->release();
    o->surface = s;
    o->noteSurfacesDoubtful();
}

// The object's own surface, made on first use (cacheAsBitmap, background,
// filters all live on it).
RasterTarget* ensureCacheSurface(DisplayList& list, SObject* o)
{
    if (!o->aux().cacheSurface) {
        auto* s = new RasterTarget(&list, list.getAntialiasFactor());
        o->setCacheSurface(s);
        s->release();
    }
    return o->aux().cacheSurface;
}

// Surface settings shared by placeObject and modifyObject. filterVersion is
// the first SWF version whose filter flag adds 0x10 instead of setting the
// mode word to exactly 0x10.
void applySurfaceSettings(DisplayList& list, SObject* o, const PlaceRecord& r, int version, int filterVersion,
                          bool removeMissingFilters)
{
    if (r.flags & PlaceRecord::kHasCacheAsBitmap) {
        RasterTarget* s = ensureCacheSurface(list, o);
        s->mode = r.cacheAsBitmap ? (s->mode | 0x02) : (s->mode & ~0x02u);
    }
    if ((r.flags & PlaceRecord::kHasOpaqueBackground) && version >= 11) {
        RasterTarget* s = ensureCacheSurface(list, o);
        const bool on = (r.opaqueBackground >> 24) != 0;
        s->mode = on ? (s->mode | 0x04) : (s->mode & ~0x04u);
        // The colour is kept with the switch: drawing and script read it.
        if (on)
            s->opaqueBackground = r.opaqueBackground & 0xffffff;
    }
    if (r.flags & PlaceRecord::kHasFilterList) {
        if (r.filters) {
            RasterTarget* s = ensureCacheSurface(list, o);
            s->mode = version < filterVersion ? 0x10u : (s->mode | 0x10u);
            s->filters = std::make_shared<FilterSurfaceList>(*r.filters);
            s->contentChanged = true;
        } else if (removeMissingFilters && o->aux().cacheSurface) {
            o->aux().cacheSurface->mode &= ~0x10u;
        }
    }
    if ((r.flags & PlaceRecord::kHasVisible) && version >= 11) {
        o->setFlag(SObject::kVisible, r.visible != 0);
        o->flags |= SObject::kVisibilityPlaced;
    }
}

// The list lets go of a subtree that leaves it alive: its focus, trackers
// and hit cache no longer point into it, and it belongs to no list.
void forgetSubtree(DisplayList* list, SObject* p)
{
    if (list) {
        if (list->focusHighlight && p->contains(list->focusHighlight)) {
            list->invalidateRect(list->focusRect);
            SRECT::setEmpty(list->focusRect);
            list->focusHighlight = nullptr;
        }
        for (ButtonTracker& t : list->trackers) {
            if (t.object && p->contains(t.object))
                t.clear();
        }
        if (list->keyboardFocus && p->contains(list->keyboardFocus))
            list->keyboardFocus = nullptr;
        if (list->hitCacheObject && p->contains(list->hitCacheObject))
            list->resetMouseState();
        list->noteChanged();
    }
    p->attachTreeTo(nullptr);
}

bool isSpriteLike(int32_t kind) { return kind == SObject::kSprite || kind == SObject::kLoadedMovie; }

// First frames being run for new sprites, innermost last (main thread only).
thread_local int clipInitNesting = 0;
// Timeline objects placed by first frames since the outermost one began.
thread_local int32_t nestedPlacements = 0;

// A first frame placing a sprite whose first frame places another nests one
// level deeper on the stack each time; deeper than this, such a placement is
// ignored. And first frames that place several sprites each can make a tree
// that doubles with every level: past this many timeline objects placed from
// first frames in one cascade, more are ignored too.
constexpr int kMaxClipInitNesting = 256;
constexpr int32_t kMaxNestedPlacements = 20000;
// Timelines that place more objects frame after frame (a ring of sprites
// each placing two of the other doubles every frame) stop growing here:
// past this many live display objects, timeline placements are ignored.
constexpr int64_t kMaxLiveObjectsForTimelines = Placement::kMaxLiveObjects;

// Content that reaches one of the limits above is told once, on standard
// error, which limit made the player ignore what its timelines place.
void noteIgnoredPlacements(const char* why)
{
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr, "warning: placements ignored: %s\n", why);
}

// Where a placement at this depth goes: the link to put the new object in,
// or null when the depth is taken or the chain is out of order.
SObject** depthSlot(SObject* parent, int32_t depth)
{
    SObject** slot = &parent->firstChild;
    int32_t prev = INT32_MIN;
    for (SObject* c = *slot; c; slot = &c->nextSibling, c = *slot) {
        if (c->depth >= 1 && prev > c->depth)
            return nullptr; // the chain is out of order
        if (c->depth >= depth) {
            if (c->depth == depth && c->swfVersion >= 6)
                return nullptr; // the depth is taken
            break;
        }
        prev = c->depth;
    }
    return slot;
}

// The same from the parent's depth-ordered child list, by binary search;
// `index` is where the new object goes in that list.
SObject** depthSlotIndexed(SObject* parent, ChildOrder& byDepth, int32_t depth, size_t& index)
{
    // Timelines place mostly at rising depths: past the deepest child the
    // slot is the end, with no search through nodes that are cold in cache.
    if (!byDepth.empty() && byDepth.back()->depth < depth) {
        index = byDepth.size();
        return &byDepth.back()->nextSibling;
    }
    const size_t at = byDepth.lowerBoundDepth(depth);
    if (at < byDepth.size() && byDepth.at(at)->depth == depth && byDepth.at(at)->swfVersion >= 6)
        return nullptr;
    index = at;
    return parent->childSlotAt(at);
}

} // namespace

bool Placement::scriptMayMakeObject()
{
    if (SObject::liveCount() < kMaxLiveObjects)
        return true;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr, "warning: display objects refused: script makes past 250,000 live display objects\n");
    return false;
}

SObject* Placement::placeObject(DisplayList& list, SObject* parent, const PlaceRecord& r)
{
    DisplayHost* host = list.host();
    SObject** slot = nullptr;
    // With the parent's child list current and ordered, a depth is found in
    // logarithmic time and the list is kept current; else the chain is walked.
    ChildOrder* byDepth = nullptr;
    size_t byDepthAt = 0;
    if (parent) {
        if (!parent->childrenByDepth() && parent->firstChild && parent->firstChild->nextSibling)
            parent->rebuildChildList();
        byDepth = parent->childrenByDepth();
        slot = byDepth ? depthSlotIndexed(parent, *byDepth, r.depth, byDepthAt) : depthSlot(parent, r.depth);
#ifndef NDEBUG
        if (byDepth && depthSlot(parent, r.depth) != slot)
            abort(); // the indexed lookup must agree with the walk
#endif
        if (!slot)
            return nullptr;
    }
    CharacterFacts facts;
    if (!r.character || !host || !host->describeCharacter(r.character, facts)) {
        if (host)
            host->setContentInvalid();
        return nullptr;
    }
    // A first frame that places its own sprite (or one of the sprites around
    // it) would build instances inside instances until the stack runs out,
    // each one's first frame placing the next: such a placement is ignored.
    if (clipInitNesting > 0 && isSpriteLike(facts.kind) && !(r.flags & PlaceRecord::kCreatedByScript)) {
        for (const SObject* a = parent; a; a = a->parent) {
            if (a->character == r.character)
                return nullptr;
        }
    }
    if (clipInitNesting > 0 && hasTimelineKind(facts.kind) && !(r.flags & PlaceRecord::kCreatedByScript) &&
        (clipInitNesting >= kMaxClipInitNesting || ++nestedPlacements > kMaxNestedPlacements)) {
        noteIgnoredPlacements(clipInitNesting >= kMaxClipInitNesting ? "first frames nest deeper than 256 levels"
                                                                     : "one cascade of first frames places over 20,000 objects");
        return nullptr;
    }
    if (!(r.flags & PlaceRecord::kCreatedByScript) && SObject::liveCount() >= kMaxLiveObjectsForTimelines) {
        noteIgnoredPlacements("timelines place past 250,000 live display objects");
        return nullptr;
    }

    auto* o = new SObject();
    o->setParent(parent);
    if (parent) {
        o->nextSibling = *slot;
        *slot = o;
        if (byDepth) {
            o->depth = r.depth;
            parent->insertIntoChildList(byDepthAt, o);
        } else {
            parent->invalidateChildList();
        }
        setSurface(o, drawingSurfaceOf(parent));
        o->displayList = parent->displayList;
    } else {
        o->flags |= SObject::kRemoved;
        o->displayList = &list;
    }
    o->swfVersion = facts.swfVersion;
    o->shapeBounds = facts.shapeBounds;
    o->edgeBounds = facts.edgeBounds;
    o->strokeFlags = facts.strokeFlags;
    o->setCharacter(r.character, facts.kind);
    // A bitmap's definition gives it no rectangle: placed, it measures its
    // pixels (20 twips each) from the first frame, as its drawing does.
    if ((facts.kind == SObject::kBitmap || facts.kind == SObject::kBitmapImage) && SRECT::isEmpty(o->shapeBounds))
        if (RenderNodeDrawer* d = renderDrawer(facts.kind)) {
            SRECT pixels;
            SRECT::setEmpty(pixels);
            d->bounds(*o, pixels);
            if (!SRECT::isEmpty(pixels))
                o->shapeBounds = o->edgeBounds = pixels;
        }
    o->setMatrix(r.matrix);
    o->updateTransformCache();
    o->depth = r.depth;
    o->setRatio(r.ratio);

    uint32_t f = SObject::kVisible;
    if (r.flags & PlaceRecord::kCreatedByScript)
        f |= SObject::kCreatedByScript;
    if (r.scriptTransformedFlag)
        f |= SObject::kScriptTransformed;
    if (r.lockRootFlag)
        f |= SObject::kLockRoot;
    if (facts.ownedByObject)
        f |= SObject::kOwnsCharacter;
    if (facts.kind == SObject::kLoadedMovie)
        f |= SObject::kLoadedMovieRoot;
    o->flags |= f;
    o->scriptObject = r.scriptObject;
    if (!SRECT::isEmpty(facts.scalingGrid))
        o->setScale9Grid(facts.scalingGrid);
    o->setBlendMode(r.blendMode);
    applySurfaceSettings(list, o, r, facts.swfVersion, 11, false);
    if (r.flags & PlaceRecord::kHasColorTransform)
        o->setColorTransform(r.colorTransform);

    if (r.name) {
        o->setName(r.name);
    } else if (facts.scriptMovie || facts.kind == SObject::kButton || isSpriteLike(facts.kind) ||
               (facts.kind == SObject::kEditText && facts.swfVersion >= 6)) {
        o->setName(("instance" + std::to_string(++host->instanceCounter)).c_str());
        o->flags |= SObject::kAutoNamed;
    }
    o->setThread(parent ? parent->thread : nullptr, facts.scriptMovie);
    o->setClipDepth((r.flags & PlaceRecord::kHasClipDepth) ? static_cast<uint16_t>(r.clipDepth) : 0);
    o->flags &= ~SObject::kChildListStale;
    o->markChanged(SObject::kChangeGeneral);

    const bool rewinding = list.rewindInProgress();
    switch (facts.kind) {
    case SObject::kShape:
    case SObject::kStaticText:
    case SObject::kMorphShape:
    case SObject::kBitmapImage:
        if (facts.scriptMovie)
            runClipInit(list, o);
        return o;
    case SObject::kButton: {
        int state = 1;
        for (ButtonTracker& t : list.trackers) {
            if (t.tracks(parent, r.character, r.depth, r.ratio)) {
                t.object = o;
                state = t.state;
                break;
            }
        }
        o->setButtonState(state);
        if (host->contentInvalid) {
            // The object stays linked; the content is unloaded at the next check.
            return nullptr;
        }
        break;
    }
    case SObject::kEditText:
        if (rewinding && list.insideRewind(o))
            list.rewindTextPending = true;
        break;
    case SObject::kVideo:
        o->setLastVideoFrame(0xffff);
        break;
    default:
        break;
    }
    if (hasTimelineKind(facts.kind) && (facts.kind != SObject::kButton || facts.swfVersion >= 6) &&
        (facts.kind != SObject::kEditText || facts.swfVersion >= 6)) {
        if (ScriptThread* t = host->createTimeline(o, r)) {
            o->setThread(t, facts.scriptMovie);
            o->timelineOwner = host;
        }
    }
    if (hasTimelineKind(facts.kind) && !rewinding)
        runClipInit(list, o);
    return o;
}

SObject* Placement::modifyObject(DisplayList& list, SObject* parent, const PlaceRecord& r)
{
    if (!parent)
        return nullptr;
    SObject* o = parent->childAtDepth(r.depth);
    if (!o || o->has(SObject::kScriptTransformed))
        return nullptr;
    o->markChanged(SObject::kChangeGeneral);
    if ((r.flags & PlaceRecord::kHasCharacter) && r.character) {
        CharacterFacts facts;
        if (list.host() && list.host()->describeCharacter(r.character, facts)) {
            auto fixedKind = [](int32_t k) {
                return k == SObject::kSprite || k == SObject::kButton || k == SObject::kEditText ||
                       k == SObject::kTextLine;
            };
            if (facts.kind == o->characterKind || (!fixedKind(facts.kind) && !fixedKind(o->characterKind))) {
                o->setCharacter(r.character, facts.kind);
                o->shapeBounds = facts.shapeBounds;
                o->edgeBounds = facts.edgeBounds;
                o->strokeFlags = facts.strokeFlags;
                o->setFlag(SObject::kOwnsCharacter, facts.ownedByObject);
            }
        }
    }
    if (r.flags & PlaceRecord::kHasMatrix) {
        o->setMatrix(r.matrix);
        o->updateTransformCache();
    }
    if (r.flags & PlaceRecord::kHasColorTransform)
        o->setColorTransform(r.colorTransform);
    if (r.flags & PlaceRecord::kHasRatio)
        o->setRatio(r.ratio);
    if (r.flags & PlaceRecord::kHasBlendMode)
        o->setBlendMode(r.blendMode);
    applySurfaceSettings(list, o, r, o->swfVersion, 12, true);
    return o;
}

bool Placement::removeObjectAtDepth(DisplayList& list, SObject* parent, int32_t depth, ScriptThread* timeline)
{
    if (!parent)
        return false;
    SObject** slot = &parent->firstChild;
    // With the child list current and ordered by depth, the child is found
    // by binary search and leaves the list current: many removals in one
    // frame, in any order of depths, do not walk the chain each.
    ChildOrder* byDepth = timeline ? nullptr : parent->childrenByDepth();
    size_t at = ChildOrder::npos;
    if (byDepth) {
        at = byDepth->lowerBoundDepth(depth);
        if (at >= byDepth->size())
            return false;
        slot = parent->childSlotAt(at);
    } else {
        for (; *slot; slot = &(*slot)->nextSibling) {
            SObject* c = *slot;
            if (timeline ? c->thread == timeline : c->depth >= depth)
                break;
        }
    }
    SObject* c = *slot;
    if (!c || c->depth != depth || c->has(SObject::kInitRunning))
        return false;
    c->flags |= SObject::kInitRunning;
    if (unlinkChild(parent->displayList ? parent->displayList : &list, slot, at))
        return true;
    c->flags &= ~SObject::kInitRunning;
    return false;
}

bool Placement::unlinkChild(DisplayList* list, SObject** slot, size_t index)
{
    SObject* p = *slot;
    SObject* parent = p->parent;
    DisplayHost* host = list ? list->host() : nullptr;
    if (host && isSpriteLike(p->characterKind) && !host->suppressUnload && host->unloading(p))
        return false;
    if (host && isSpriteLike(p->characterKind) && !host->suppressUnload && host->queueUnload(p)) {
        *slot = p->nextSibling;
        p->nextSibling = nullptr;
        if (parent)
            SObject::moveToUnloadDepth(parent, p);
        host->unloadPending = true;
        return false;
    }
    *slot = p->nextSibling;
    p->nextSibling = nullptr;
    if (parent) {
        // A current list that knows where the child was stays current.
        if (index != ChildOrder::npos && parent->currentChildList() && parent->scriptChildren->at(index) == p)
            parent->eraseFromChildList(index);
        else
            parent->invalidateChildList();
    }
    return destroyDetached(list, p);
}

bool Placement::destroyDetached(DisplayList* list, SObject* p)
{
    if (p->has(SObject::kDrawn) && p->surface) {
        p->surface->addDirtyRect(p->bounds, true);
        p->surface->contentChanged = true;
    }
    p->propagateChildChanged();
    if (list) {
        list->noteChanged();
        list->forgetObject(p);
    }
    if (p->parent && !p->parent->has(SObject::kChildChanged))
        p->parent->propagateChildChanged();
    p->setParent(nullptr);
    if (p->scriptObject || p->has(SObject::kConstructionPending)) {
        // Script holds it, or will once its construction comes: it lives on
        // off the list, its script object's to keep.
        p->flags |= SObject::kRemoved;
        setSurface(p, p->aux().cacheSurface);
        forgetSubtree(list, p);
        return false;
    }
    delete p;
    return true;
}

void Placement::runClipInit(DisplayList& list, SObject* o)
{
    if (!o->has(SObject::kInitialised)) {
        o->flags |= SObject::kInitialised;
        if (list.host()) {
            if (clipInitNesting == 0)
                nestedPlacements = 0;
            ++clipInitNesting;
            struct Leave {
                ~Leave() { --clipInitNesting; }
            } leave;
            list.host()->runClipInit(o);
        }
    }
}

int Placement::removeChild(SObject* p)
{
    if (!p || !p->parent)
        return 0;
    if (p->has(SObject::kRemoving))
        return 2094;
    p->flags |= SObject::kRemoving;
    SObject* parent = p->parent;
    DisplayList* list = p->displayList;
    // The child's place comes from the parent's child list (made current
    // once if it is not), which stays current: removals one after another
    // neither walk the chain nor rebuild the list each.
    const ChildOrder& listed = parent->rebuildChildList();
    const size_t at = listed.indexOf(p);
    SObject** found = at == ChildOrder::npos ? nullptr : parent->childSlotAt(at);
    for (SObject** slot = found ? found : &parent->firstChild; *slot; slot = &(*slot)->nextSibling) {
        if (*slot != p)
            continue;
        p->markChanged(SObject::kChangeGeneral);
        p->depth = SObject::kScriptDepth;
        p->flags |= SObject::kScriptTransformed;
        *slot = p->nextSibling;
        if (slot == found)
            parent->eraseFromChildList(at);
        else
            parent->invalidateChildList();
        SObject::invalidateTree(p);
        p->setParent(nullptr);
        p->nextSibling = nullptr;
        p->flags |= SObject::kRemoved;
        setSurface(p, p->aux().cacheSurface);
        forgetSubtree(list, p);
        p->attachTreeTo(nullptr);
        break;
    }
    p->flags &= ~SObject::kRemoving;
    return 0;
}

bool Placement::addChildAt(SObject* p, SObject* newParent, int32_t index)
{
    if (!p || !newParent)
        return true;
    if (SObject* old = p->parent) {
        bool found = false;
        ChildOrder* oldListed = old->currentChildList();
        const size_t oldAt = oldListed ? oldListed->indexOf(p) : ChildOrder::npos;
        if (oldAt != ChildOrder::npos) {
            *old->childSlotAt(oldAt) = p->nextSibling;
            old->eraseFromChildList(oldAt);
            found = true;
        } else {
            for (SObject** slot = &old->firstChild; *slot; slot = &(*slot)->nextSibling) {
                if (*slot == p) {
                    *slot = p->nextSibling;
                    found = true;
                    break;
                }
            }
            if (found)
                old->invalidateChildList();
        }
        if (!found) {
            if (DisplayList* l = p->displayList ? p->displayList : newParent->displayList; l && l->host())
                l->host()->setContentInvalid();
            return false;
        }
        SObject::invalidateTree(p);
    }
    // With the parent's script child list current, the slot is found from
    // it and the new child joins it at its place: a script adding, moving
    // or swapping children one after another neither walks the chain nor
    // rebuilds the list each time.
    ChildOrder* listed = newParent->currentChildList();
    SObject** slot = &newParent->firstChild;
    size_t listedAt = 0;
    if (listed) {
        listedAt = index > 0 ? std::min<size_t>(size_t(index), listed->size()) : 0;
        slot = newParent->childSlotAt(listedAt);
    } else {
        for (int32_t i = 0; i < index && *slot; ++i)
            slot = &(*slot)->nextSibling;
    }
    p->nextSibling = *slot;
    *slot = p;
    p->setParent(newParent);
    p->flags &= ~SObject::kRemoved;
    p->depth = SObject::kScriptDepth;
    p->attachTreeTo(newParent->displayList);
    p->markChanged(SObject::kChangeGeneral);
    p->flags |= SObject::kSurfaceChanged | SObject::kScriptTransformed;
    if (listed)
        newParent->insertIntoChildList(listedAt, p);
    else
        newParent->invalidateChildList();
    newParent->propagateChildChanged();
    newParent->flags |= SObject::kChildChanged;
    return true;
}

bool Placement::transformsEqual(const SObject* a, const SObject* b)
{
    return coreplayer::transformsEqual(a->matrix, b->matrix, a->aux().colorTransform, b->aux().colorTransform);
}

} // namespace coreplayer
