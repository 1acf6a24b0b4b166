// The player's stage and the placements the movie library asks for: tag
// handlers place, modify and remove objects through the MovieHost operations,
// which forward to the stage display; every timeline registers here so that
// the frame phases can advance them all.
#include "player/CorePlayer.h"

#include "player/LegacyScriptSide.h"
#include "player/StageLayout.h"
#include "player/movie/DisplayList.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/StageDisplay.h"

#include <algorithm>

namespace coreplayer {

void CorePlayer::createDisplayList() {
    if (!displayLists_)
        displayLists_ = std::make_unique<DisplayListManager>();
    stage_ = std::make_unique<StageDisplay>(this);
    // The stage's paints take their gradient ramps from the player's cache.
    stage_->rampCache = rampCache_.get();
    displayLists_->add(&stage_->list());
}

void CorePlayer::releaseDisplayList() {
    if (!stage_)
        return;
    DisplayList& list = stage_->list();
    // A node script holds off the list (a loaded movie's root unloaded
    // before it was shown, say) outlives it.
    if (MovieScriptHost* script = scriptHost())
        script->displayListGone(&list);
    list.clearEventLists();
    if (displayLists_)
        displayLists_->remove(&list);
    list.detach();
    stage_.reset();
}

void CorePlayer::movieCharactersGone(ScriptPlayer*, ScriptPlayer* owner) {
    if (DisplayList* list = mainDisplayList())
        ScriptPlayer::removeObjectsOf(list->getRoot(), owner);
}

DisplayList* CorePlayer::displayListOf(const SObject* object) const {
    const SObject* top = object ? object->treeTop() : nullptr;
    DisplayList* list = top ? top->displayList : nullptr;
    if (!list || !displayLists_ || !displayLists_->contains(list) || list->getRoot() != top)
        return nullptr;
    return list;
}

DisplayList* CorePlayer::mainDisplayList() const { return stage_ ? &stage_->list() : nullptr; }

void CorePlayer::clearDisplayList() {
    if (DisplayList* list = mainDisplayList()) {
        list->resetMouseState();
        list->getRoot()->destroyChildren();
        list->invalidateAll();
    }
}

SObject* CorePlayer::placeObject(SObject* parent, const PlaceRecord& record) {
    if (!stage_)
        return nullptr;
    return stage_->placeObject(parent ? parent : stage_->list().getRoot(), record);
}

SObject* CorePlayer::modifyObject(SObject* parent, const PlaceRecord& record) {
    if (!stage_)
        return nullptr;
    return stage_->modifyObject(parent ? parent : stage_->list().getRoot(), record);
}

void CorePlayer::removeObject(SObject* parent, int32_t depth) {
    if (stage_)
        stage_->removeObject(parent ? parent : stage_->list().getRoot(), depth);
}

void CorePlayer::setTabIndex(SObject* parent, int32_t depth, int32_t index) {
    if (!parent && stage_)
        parent = stage_->list().getRoot();
    for (SObject* c = parent ? parent->firstChild : nullptr; c; c = c->nextSibling) {
        if (c->depth == depth) {
            c->setTabIndex(index);
            return;
        }
    }
}

void CorePlayer::setScriptLimits(int maxRecursion, int timeoutMs) {
    maxRecursion_ = maxRecursion;
    scriptTimeoutMs_ = timeoutMs;
}

void CorePlayer::setBackgroundColor(uint32_t argb, int priority) {
    if (stage_)
        stage_->list().setBackgroundColor(argb, priority);
}

void CorePlayer::beginRewind(SObject* root) {
    if (stage_)
        stage_->beginRewind(root ? root : stage_->list().getRoot());
}

void CorePlayer::endRewind(SObject*) {
    if (stage_)
        stage_->endRewind();
}

int CorePlayer::displayedObjects() const {
    int n = 0;
    DisplayList* list = mainDisplayList();
    if (SObject* level = list ? list->getRoot()->childAtDepth(0) : nullptr)
        for (SObject* c = level->firstChild; c; c = c->nextSibling)
            n++;
    return n;
}

void CorePlayer::registerTimeline(ScriptThread* timeline) {
    if (!timelineIndex_.emplace(timeline, timelines_.size()).second)
        return;
    timelines_.push_back(timeline);
}

void CorePlayer::unregisterTimeline(ScriptThread* timeline) {
    auto it = timelineIndex_.find(timeline);
    if (it == timelineIndex_.end())
        return;
    // The slot is cleared (a walk's index stays right) and the list closed
    // up once holes are many: a quarter of a million timelines going one
    // by one cost no more than once each.
    timelines_[it->second] = nullptr;
    timelineIndex_.erase(it);
    timelineHoles_++;
    if (!walkingTimelines_ && timelineHoles_ * 2 > timelines_.size())
        compactTimelines();
}

void CorePlayer::compactTimelines() {
    timelines_.erase(std::remove(timelines_.begin(), timelines_.end(), nullptr), timelines_.end());
    timelineHoles_ = 0;
    for (size_t i = 0; i < timelines_.size(); i++)
        timelineIndex_[timelines_[i]] = i;
}

void CorePlayer::forgetTimelinesOf(ScriptPlayer* movie) {
    if (stage_)
        stage_->forgetTimelinesOf(movie);
    // The movie's own timeline leaves through its destructor.
    for (ScriptThread*& t : timelines_)
        if (t && t != movie && t->movie() == movie) {
            timelineIndex_.erase(t);
            t = nullptr;
            timelineHoles_++;
        }
    if (!walkingTimelines_)
        compactTimelines();
}

void CorePlayer::advanceTimelines() {
    walkingTimelines_ = true;
    // Newest first; timelines made during the walk wait for the next frame.
    for (size_t i = timelines_.size(); i-- > 0;) {
        if (ScriptThread* t = timelines_[i]; t && !streamSoundHolds(t))
            t->advanceFrame();
        if (contentInvalid_)
            break;
    }
    walkingTimelines_ = false;
    if (timelineHoles_)
        compactTimelines();
}

bool CorePlayer::eventFrameStep(uint32_t clipEvent, int wanted) {
    int result = 0;
    walkingTimelines_ = true;
    for (size_t i = timelines_.size(); i-- > 0;)
        if (ScriptThread* t = timelines_[i])
            result |= t->dispatchClipEvent(clipEvent);
    walkingTimelines_ = false;
    if (timelineHoles_)
        compactTimelines();
    if ((result & wanted) == 1) {
        // The tick renders: a request of the handlers is met by it.
        doPlay(1, false);
        updateAfterEvent_ = false;
    } else {
        renderAfterEvent();
    }
    return (result & 1) != 0;
}

} // namespace coreplayer

namespace coreplayer {

void CorePlayer::setStageLayoutFlags(int32_t flags) {
    if (flags == stageLayoutFlags_)
        return;
    stageLayoutFlags_ = flags;
    if (viewWidth_ > 0 && viewHeight_ > 0)
        layoutStageView(viewWidth_, viewHeight_);
}

bool CorePlayer::layoutStageView(int32_t width, int32_t height) {
    DisplayList* list = mainDisplayList();
    if (!list)
        return false;
    viewWidth_ = width;
    viewHeight_ = height;
    SRECT movie{0, 0, 0, 0};
    if (ScriptPlayer* sp = rootMovie_ ? rootMovie_->scriptPlayer() : nullptr)
        movie = sp->frameRect();
    else if (rootMovie_)
        movie = SRECT{0, rootMovie_->stageWidth() * 20, 0, rootMovie_->stageHeight() * 20};
    if (movie.xmax <= movie.xmin || movie.ymax <= movie.ymin)
        movie = SRECT{0, width * 20, 0, height * 20};
    int shift = 0;
    while ((1 << shift) < list->getAntialiasFactor() && shift < 4)
        ++shift;
    const bool changed = applyViewMatrix(*list, movie, SRECT{0, width, 0, height}, shift, stageLayoutFlags_,
                                         list->getRoot()->useFloatMatrices());
    int32_t w = 0, h = 0;
    const bool follows = stageSizeFor(stageLayoutFlags_, contentSwfVersion(), movie, width, height, 1.0, w, h);
    const bool known = stageWidth_ != 0 && stageHeight_ != 0;
    const bool resized = w != stageWidth_ || h != stageHeight_;
    stageWidth_ = w;
    stageHeight_ = h;
    if (follows && (resized || !known) && rootMovie_) {
        if (scriptHost_)
            scriptHost_->stageResized();
        if (legacyScript_)
            legacyScript_->stageResized();
    }
    return changed;
}

} // namespace coreplayer
