#include "player/movie/StageDisplay.h"

#include "player/movie/ActionList.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ClipActions.h"
#include "player/movie/MovieHost.h"
#include "player/movie/PlaceRecord.h"
#include "player/movie/Placement.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/SWFStream.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

StageDisplay::StageDisplay(MovieHost* movieHost, int32_t aaFactor) : movieHost_(movieHost), list_(this, aaFactor) {}

bool StageDisplay::useFloatMatrices() const { return movieHost_ && movieHost_->useFloatMatrices(); }

bool StageDisplay::stagePixelSize(double& width, double& height) const
{
    return movieHost_ && movieHost_->stagePixelSize(width, height);
}

StageDisplay::~StageDisplay()
{
    // The tree goes first: its sprites' timelines are dropped with them.
    list_.getRoot()->destroyChildren();
    // What is left are the timelines of nodes script still holds off the
    // list (every node that goes takes its timeline with it, so these
    // nodes live): they lose their timelines now. A timeline that nodes
    // still name is left to them.
    for (const std::unique_ptr<ScriptThread>& t : timelines_) {
        detachTimeline(t.get());
        t->retire();
    }
    for (TimelineSlots* list : {&timelines_, &retired_}) {
        for (std::unique_ptr<ScriptThread>& t : *list) {
            if (t->nodeUsers() > 0) {
                t->orphan();
                t.release();
            }
        }
    }
    timelineAt_.clear();
    retiredAt_.clear();
}

void StageDisplay::detachTimeline(ScriptThread* t)
{
    if (SObject* root = t->rootObject(); root && root->timelineOwner == this) {
        root->timelineOwner = nullptr;
        if (root->thread == t)
            root->dropThread();
    }
}

void StageDisplay::forgetTimelinesOf(const ScriptPlayer* movie)
{
    // A sprite's timeline reads its movie's tags and dictionary: it no
    // longer plays once the movie goes, though its node may live on, held
    // by script.
    for (size_t i = 0; i < timelines_.size();) {
        ScriptThread* t = timelines_[i].get();
        if (t->movie() != movie) {
            i++;
            continue;
        }
        detachTimeline(t);
        retire(takeTimelineAt(i));
    }
}

std::unique_ptr<ScriptThread> StageDisplay::takeAt(TimelineSlots& list, TimelineIndex& index, size_t i)
{
    index.erase(list[i].get());
    std::unique_ptr<ScriptThread> gone = std::move(list[i]);
    if (i + 1 != list.size()) {
        list[i] = std::move(list.back());
        index[list[i].get()] = i;
    }
    list.pop_back();
    return gone;
}

std::unique_ptr<ScriptThread> StageDisplay::takeTimelineAt(size_t i) { return takeAt(timelines_, timelineAt_, i); }

SObject* StageDisplay::placeObject(SObject* parent, const PlaceRecord& record)
{
    return Placement::placeObject(list_, parent, record);
}

SObject* StageDisplay::modifyObject(SObject* parent, const PlaceRecord& record)
{
    return Placement::modifyObject(list_, parent, record);
}

void StageDisplay::removeObject(SObject* parent, int32_t depth)
{
    if (SObject* o = parent ? parent->childAtDepth(depth) : nullptr; o && o->scriptObject) {
        if (MovieScriptHost* script = movieHost_ ? movieHost_->scriptHost() : nullptr)
            script->timelineObjectRemoving(o);
    }
    Placement::removeObjectAtDepth(list_, parent, depth, nullptr);
}

void StageDisplay::endRewind()
{
    list_.endRewind();
    if (list_.rewindInProgress())
        return;
    std::vector<SObject*> gone = list_.takeDeparted();
    if (gone.empty())
        return;
    auto unlink = [this](SObject* o) {
        SObject* parent = o->parent;
        if (!parent || o->has(SObject::kInitRunning))
            return;
        for (SObject** slot = &parent->firstChild; *slot; slot = &(*slot)->nextSibling) {
            if (*slot != o)
                continue;
            o->flags |= SObject::kInitRunning;
            if (!Placement::unlinkChild(parent->displayList ? parent->displayList : &list_, slot))
                o->flags &= ~SObject::kInitRunning;
            return;
        }
    };
    if (MovieScriptHost* script = movieHost_ ? movieHost_->scriptHost() : nullptr)
        script->timelineObjectsLeaving(gone, unlink);
    else
        for (SObject* o : gone)
            unlink(o);
}

bool StageDisplay::describeCharacter(const CharacterDef* def, CharacterFacts& out)
{
    // A chain of aliases ends (a cycle resolves to nothing).
    def = def ? const_cast<CharacterDef*>(def)->resolved() : nullptr;
    if (!def)
        return false;
    out.kind = def->kind;
    out.swfVersion = def->player ? def->player->getSWFVersion() : 17;
    out.scriptMovie = def->player && def->player->isAS3();
    out.shapeBounds = def->bounds;
    out.edgeBounds = def->edgeBounds;
    out.ownedByObject = (def->flags & 1) != 0;
    if (def->kind == kCharShape && def->tag == 83)
        out.strokeFlags = def->kindData.shape.flags & 3;
    // DefineScalingGrid: its splitter becomes the placed object's grid.
    if (def->gridData && def->gridLength > 0) {
        SWFStream grid;
        grid.attach(def->gridData, 0, def->gridLength);
        SRECT r;
        grid.readRect(r);
        if (!grid.error())
            out.scalingGrid = r;
    }
    return true;
}

ScriptThread* StageDisplay::createTimeline(SObject* object, const PlaceRecord& record)
{
    const CharacterDef* def = record.character;
    if (!def || def->kind != kCharSprite || !def->player)
        return nullptr;
    auto t = std::make_unique<ScriptThread>(movieHost_, def->player);
    t->countNodes();
    t->bindSprite(const_cast<CharacterDef*>(def), object);
    // The clip's event actions, read in the placing movie's version.
    if ((record.flags & PlaceRecord::kHasClipActions) && record.clipActions) {
        const ScriptPlayer* placer = object->parent && object->parent->thread ? object->parent->thread->movie() : nullptr;
        const int version = placer ? placer->getSWFVersion() : def->player->getSWFVersion();
        if (t->makeClipActions().parse(record.clipActions, record.clipActionsLength, version, record.clipActionsContext)) {
            // Initialize, then load (which a sprite of tags, or any of SWF 5
            // and below, hears at once).
            t->dispatchClipEvent(ClipActions::kInitialize);
            if (t->frameCount() > 0 || version <= 5)
                t->dispatchClipEvent(ClipActions::kLoad);
        }
    }
    ScriptThread* raw = t.get();
    timelineAt_[raw] = timelines_.size();
    timelines_.push_back(std::move(t));
    return raw;
}

void StageDisplay::runClipInit(SObject* object)
{
    // A new sprite shows its first frame at once.
    if (object->thread && object->characterKind == SObject::kSprite && object->thread->rootObject() == object) {
        object->thread->seekFrame(0, true);
        // Then the class its symbol is registered to, in legacy content.
        const ScriptPlayer* movie = object->thread->movie();
        if (movieHost_ && movie && !movie->isAS3() && movie->getSWFVersion() >= 6)
            movieHost_->attachLegacyClass(object);
    }
    // Script content: the object's script side is built in the frame's
    // construction phase (a movie's root is built as its document).
    if (object->has(SObject::kScriptTimeline) && object->characterKind != SObject::kTimelineRoot &&
        !object->scriptObject) {
        if (MovieScriptHost* script = movieHost_ ? movieHost_->scriptHost() : nullptr)
            script->constructTimelineObject(object);
    }
}

void StageDisplay::objectDestroyed(SObject* object)
{
    // Shapes, bitmaps and the like root no timeline.
    const int32_t kind = object->characterKind;
    if (kind != SObject::kSprite && kind != SObject::kButton && kind != SObject::kEditText &&
        kind != SObject::kVideo && kind != SObject::kLoadedMovie)
        return;
    // The object's timeline pointer is only a key here: it is read through
    // once it is found among the timelines this display holds. Should the
    // pointer have moved on, the list is searched.
    auto at = timelineAt_.find(object->thread);
    if (at == timelineAt_.end() || at->second >= timelines_.size() ||
        timelines_[at->second].get() != object->thread || timelines_[at->second]->rootObject() != object) {
        at = timelineAt_.end();
        for (size_t j = 0; j < timelines_.size(); j++)
            if (timelines_[j]->rootObject() == object) {
                at = timelineAt_.find(timelines_[j].get());
                break;
            }
        if (at == timelineAt_.end())
            return;
    }
    retire(takeTimelineAt(at->second));
}

void StageDisplay::retire(std::unique_ptr<ScriptThread> t)
{
    // Nodes it placed that script took elsewhere still name it as their
    // timeline: it stays, frozen and off the player's list, until the last
    // of them no longer does.
    t->retire();
    if (t->nodeUsers() == 0) {
        unused_.push_back(std::move(t));
        return;
    }
    t->setKeeper(this);
    retiredAt_[t.get()] = retired_.size();
    retired_.push_back(std::move(t));
}

void StageDisplay::timelineUnused(ScriptThread* timeline)
{
    auto at = retiredAt_.find(timeline);
    if (at == retiredAt_.end())
        return;
    unused_.push_back(takeAt(retired_, retiredAt_, at->second));
}

void StageDisplay::freeUnusedTimelines()
{
    // Swapped out first: a timeline's destructor reaches nothing here.
    TimelineSlots gone;
    gone.swap(unused_);
}

bool StageDisplay::buttonParts(const CharacterDef* def, int32_t swfVersion, std::vector<ButtonPart>& out)
{
    def = def ? const_cast<CharacterDef*>(def)->resolved() : nullptr;
    if (!def || def->kind != kCharButton || !def->player)
        return false;
    std::vector<ButtonRecord> records;
    // Damaged data keeps the records read before it.
    readButtonRecords(*def, swfVersion, records);
    for (const ButtonRecord& r : records) {
        ButtonPart part;
        part.character = def->player->findCharacter(r.characterId);
        if (!part.character || part.character == def || !describeCharacter(part.character, part.facts))
            continue;
        part.states = r.flags & 0x0f;
        part.depth = r.depth;
        part.matrix = r.matrix;
        out.push_back(part);
    }
    return true;
}

namespace {

// The legacy timeline the clip roots, or null.
ScriptThread* ownLegacyTimeline(const SObject* o)
{
    ScriptThread* t = o ? o->thread : nullptr;
    if (!t || t->rootObject() != o || !t->movie() || t->movie()->isAS3())
        return nullptr;
    return t;
}

// An entry of the timeline's own load or unload handlers.
bool ownHandlerBlock(const ScriptThread* t, const ActionListEntry& e)
{
    const ClipActions* actions = t->clipActions();
    return actions && e.actions && actions->hasActionsAt(e.actions, -1);
}

bool isClip(const SObject* o) { return o->characterKind == SObject::kSprite || o->characterKind == SObject::kLoadedMovie; }

} // namespace

bool StageDisplay::unloading(const SObject* object) const
{
    const ScriptThread* t = ownLegacyTimeline(object);
    return t && t->unloaded();
}

bool StageDisplay::queueUnload(SObject* object)
{
    ScriptThread* t = ownLegacyTimeline(object);
    if (!t)
        return false;
    bool work = unloadChildren(object);
    bool queued = false;
    t->dispatchClipEvent(ClipActions::kUnload, false, 0, &queued);
    work = work || queued;
    t->setFlags(ScriptThread::kUnloaded);
    // What it had queued for the frame goes; with unload work waiting, the
    // blocks of its own load and unload handlers stay.
    if (PlayerActionLists* lists = movieHost_ ? movieHost_->actionLists() : nullptr) {
        auto spare = [work, t](const ActionListEntry& e) { return work && ownHandlerBlock(t, e); };
        lists->lists[PlayerActionLists::kFrame].cancelThreadActions(t, spare);
        lists->lists[PlayerActionLists::kDeferred].cancelThreadActions(t, spare);
    }
    return work;
}

bool StageDisplay::unloadChildren(SObject* object)
{
    PlayerActionLists* lists = movieHost_ ? movieHost_->actionLists() : nullptr;
    bool keep = false;
    bool removed = false;
    SObject** slot = &object->firstChild;
    while (SObject* c = *slot) {
        const bool inner = unloadChildren(c);
        if (c->has(SObject::kDrawn) && c->surface) {
            c->surface->addDirtyRect(c->bounds, true);
            c->surface->contentChanged = true;
        }
        list_.forgetObject(c);
        bool stays;
        ScriptThread* t = isClip(c) ? ownLegacyTimeline(c) : nullptr;
        if (t && t->unloaded()) {
            stays = true;
            keep = true;
        } else if (t) {
            bool queued = false;
            t->dispatchClipEvent(ClipActions::kUnload, false, 0, &queued);
            // Its queued frame actions go, but not the unload block it
            // just queued.
            if (lists)
                lists->lists[PlayerActionLists::kFrame].cancelThreadActions(
                    t, [t](const ActionListEntry& e) { return ownHandlerBlock(t, e); });
            t->setFlags(ScriptThread::kUnloaded);
            stays = keep || inner || queued;
            keep = stays;
        } else if (!keep && !inner) {
            stays = false;
        } else {
            keep = true;
            stays = c->characterKind == SObject::kEditText && inner;
        }
        if (stays) {
            slot = &c->nextSibling;
            continue;
        }
        *slot = c->nextSibling;
        c->nextSibling = nullptr;
        c->setParent(nullptr);
        removed = true;
        delete c;
    }
    object->invalidateChildList();
    if (removed) {
        object->markChanged(SObject::kChangeGeneral);
        object->propagateChildChanged();
        list_.noteChanged();
    }
    return keep;
}

void StageDisplay::sweepUnloaded()
{
    if (!unloadPending)
        return;
    unloadPending = false;
    // The waiting clips: below their parents at negative depths, their
    // timelines unloaded (nothing inside one waits on its own).
    std::vector<SObject*> waiting;
    walkSubtree(list_.getRoot(), [&waiting](SObject* o) {
        if (o->depth < 0 && o->parent && isClip(o) && ownLegacyTimeline(o) && o->thread->unloaded()) {
            waiting.push_back(o);
            return false;
        }
        return true;
    });
    PlayerActionLists* lists = movieHost_ ? movieHost_->actionLists() : nullptr;
    auto stillQueued = [lists](const ScriptThread* t) {
        if (lists)
            for (const ActionList& l : lists->lists)
                for (const ActionListEntry* e = l.head; e; e = e->next)
                    if (e->target == t)
                        return true;
        return false;
    };
    for (SObject* o : waiting) {
        if (stillQueued(o->thread) || !SObject::canUnloadNow(o)) {
            unloadPending = true;
            continue;
        }
        SObject* parent = o->parent;
        for (SObject** slot = &parent->firstChild; *slot; slot = &(*slot)->nextSibling) {
            if (*slot != o)
                continue;
            // Its unload work is done: it goes as any removed object.
            const bool was = suppressUnload;
            suppressUnload = true;
            Placement::unlinkChild(parent->displayList ? parent->displayList : &list_, slot);
            suppressUnload = was;
            break;
        }
    }
}

size_t StageDisplay::timelineCount() const { return timelines_.size(); }

void StageDisplay::playerWarning(int number, const std::string& first, const std::string& second)
{
    if (movieHost_)
        movieHost_->warning(number, first, second);
}

} // namespace coreplayer
