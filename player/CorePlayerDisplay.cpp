// The player's stage and the placements the movie library asks for: tag
// handlers place, modify and remove objects through the MovieHost operations,
// which forward to the stage display; every timeline registers here so that
// the frame phases can advance them all.
#include "player/CorePlayer.h"

#include "player/LegacyScriptSide.h"
#include "player/PlayerDebuggerAgent.h"
#include "player/StageLayout.h"
#include "player/View.h"
#include "player/movie/DisplayList.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"
#include "player/movie/StageDisplay.h"

#include <algorithm>
#include <cmath>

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
    // Its queued actions become dead entries: nothing runs for it again.
    if (actionListsHoldEntries())
        actionLists_.cancelActionsFor(timeline);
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

void CorePlayer::loadCompleted(ScriptPlayer* movie, bool ok) {
    if (PlayerDebuggerAgent* agent = debuggerAgent(); agent && ok)
        agent->movieLoaded(movie);
}

void CorePlayer::movieDestroyed(ScriptPlayer* movie) {
    // An importer that goes waits for no permission.
    importPermissions_.erase(std::remove_if(importPermissions_.begin(), importPermissions_.end(),
                                            [movie](const ImportPermission& p) { return p.importer == movie; }),
                             importPermissions_.end());
    if (PlayerDebuggerAgent* agent = debuggerAgent())
        agent->movieDestroyed(movie);
}

bool CorePlayer::actionListsHoldEntries() const {
    for (const ActionList& l : actionLists_.lists)
        if (l.head)
            return true;
    return false;
}

void CorePlayer::forgetTimelinesOf(ScriptPlayer* movie) {
    if (actionListsHoldEntries())
        for (ActionList& l : actionLists_.lists)
            for (ActionListEntry* e = l.head; e; e = e->next)
                if (e->target && e->target->movie() == movie) {
                    e->target = nullptr;
                    e->actions = nullptr;
                    e->eventIndex = -1;
                }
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

void CorePlayer::attachLegacyClass(SObject* clip) {
    if (legacyScript_)
        legacyScript_->attachClipClass(clip);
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

SRECT CorePlayer::layoutFrameRect() const {
    SRECT movie{0, 0, 0, 0};
    if (ScriptPlayer* sp = rootMovie_ ? rootMovie_->scriptPlayer() : nullptr)
        movie = sp->frameRect();
    else if (rootMovie_)
        movie = SRECT{0, rootMovie_->stageWidth() * 20, 0, rootMovie_->stageHeight() * 20};
    if (movie.xmax <= movie.xmin || movie.ymax <= movie.ymin)
        movie = SRECT{0, viewWidth_ * 20, 0, viewHeight_ * 20};
    return movie;
}

bool CorePlayer::layoutStageView(int32_t width, int32_t height) {
    DisplayList* list = mainDisplayList();
    if (!list)
        return false;
    viewWidth_ = width;
    viewHeight_ = height;
    const SRECT movie = layoutFrameRect();
    // The host's zoom shows its rectangle in place of the frame, except in
    // "noScale" (the stage size keeps following the frame).
    const bool zoomed = !SRECT::isEmpty(zoomRect_) && (stageLayoutFlags_ & StageLayoutFlags::kScaleModeMask) !=
                                                          StageLayoutFlags::kNoScale;
    // The quality level sets the samples a side of the stage's
    // anti-aliasing: low 1, medium 2, high and best 4, 8x8 8, 16x16 16.
    const int shift = std::clamp(stageQuality_ & 7, 0, 4);
    bool changed = list->setAntialiasFactor(1 << shift);
    if (changed && windowHost())
        windowHost()->markContextForRedraw();
    changed = applyViewMatrix(*list, zoomed ? zoomRect_ : movie, SRECT{0, width, 0, height}, shift,
                              stageLayoutFlags_, list->getRoot()->useFloatMatrices()) ||
              changed;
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

// ---- The host's view operations ------------------------------------------------------------

namespace {

// Level in bits 0-2, automatic bit 3, best bit 4, linear bit 5.
const struct {
    const char* name;
    int32_t bits;
} kQualityNames[] = {{"LOW", 0x00},       {"MEDIUM", 0x01},    {"HIGH", 0x02},  {"AUTOLOW", 0x08},
                     {"AUTOMEDIUM", 0x09}, {"AUTOHIGH", 0x0a},  {"BEST", 0x12},  {"8X8", 0x13},
                     {"16X16", 0x14},     {"8X8LINEAR", 0x33}, {"16X16LINEAR", 0x34}};

bool sameLetters(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; i++) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 32) : a[i];
        if (x != b[i])
            return false;
    }
    return i == a.size() && !b[i];
}

} // namespace

bool CorePlayer::setQualityByName(const std::string& name) {
    for (const auto& q : kQualityNames)
        if (sameLetters(name, q.name)) {
            setStageQuality(q.bits);
            return true;
        }
    return false;
}

void CorePlayer::zoomTo(int32_t width, int32_t height, int32_t centerX, int32_t centerY) {
    if ((stageLayoutFlags_ & StageLayoutFlags::kScaleModeMask) == StageLayoutFlags::kNoScale)
        stageLayoutFlags_ = (stageLayoutFlags_ & ~StageLayoutFlags::kScaleModeMask) | StageLayoutFlags::kShowAll;
    const SRECT frame = layoutFrameRect();
    // Never smaller than the view (at most twenty view pixels a twip).
    const int64_t w = std::max<int64_t>(width, viewWidth_), h = std::max<int64_t>(height, viewHeight_);
    int64_t x0 = int64_t(centerX) - w / 2, y0 = int64_t(centerY) - h / 2;
    // Inside the frame: against the left and top edges first, then the
    // right and bottom ones; what still sticks out is cut off.
    x0 = std::max<int64_t>(x0, frame.xmin);
    y0 = std::max<int64_t>(y0, frame.ymin);
    x0 = std::min<int64_t>(x0, int64_t(frame.xmax) - w);
    y0 = std::min<int64_t>(y0, int64_t(frame.ymax) - h);
    SRECT r{int32_t(std::max<int64_t>(x0, frame.xmin)), int32_t(std::min<int64_t>(x0 + w, frame.xmax)),
            int32_t(std::max<int64_t>(y0, frame.ymin)), int32_t(std::min<int64_t>(y0 + h, frame.ymax))};
    const bool whole = r.xmin <= frame.xmin && r.xmax >= frame.xmax && r.ymin <= frame.ymin && r.ymax >= frame.ymax;
    if (r.xmax <= r.xmin || r.ymax <= r.ymin || whole)
        SRECT::setEmpty(zoomRect_);
    else
        zoomRect_ = r;
    if (viewWidth_ > 0 && viewHeight_ > 0)
        layoutStageView(viewWidth_, viewHeight_);
}

void CorePlayer::zoomBy(int32_t factor) {
    DisplayList* list = mainDisplayList();
    if (!list || shutDown_ || viewWidth_ <= 0 || viewHeight_ <= 0)
        return;
    // The part of the movie the view shows now, in twips.
    double x0, y0, x1, y1;
    if (!pixelsToStage(*list, 0, 0, x0, y0) || !pixelsToStage(*list, viewWidth_, viewHeight_, x1, y1))
        return;
    auto clampTwips = [](double v) { return std::clamp(v, -1.0e9, 1.0e9); };
    x0 = clampTwips(x0), y0 = clampTwips(y0), x1 = clampTwips(x1), y1 = clampTwips(y1);
    const double f = double(factor) / 65536.0;
    const double w = std::round(std::fabs(x1 - x0) * f), h = std::round(std::fabs(y1 - y0) * f);
    zoomTo(int32_t(std::min(w, 2.0e9)), int32_t(std::min(h, 2.0e9)), int32_t(std::lround((x0 + x1) / 2)),
           int32_t(std::lround((y0 + y1) / 2)));
}

void CorePlayer::zoom100() {
    if (shutDown_)
        return;
    SRECT::setEmpty(zoomRect_);
    stageLayoutFlags_ = (stageLayoutFlags_ & ~StageLayoutFlags::kScaleModeMask) | StageLayoutFlags::kNoScale;
    if (viewWidth_ > 0 && viewHeight_ > 0)
        layoutStageView(viewWidth_, viewHeight_);
}

void CorePlayer::homeView() {
    if (shutDown_)
        return;
    SRECT::setEmpty(zoomRect_);
    if ((stageLayoutFlags_ & StageLayoutFlags::kScaleModeMask) == StageLayoutFlags::kNoScale)
        stageLayoutFlags_ = (stageLayoutFlags_ & ~StageLayoutFlags::kScaleModeMask) | StageLayoutFlags::kShowAll;
    if (viewWidth_ > 0 && viewHeight_ > 0)
        layoutStageView(viewWidth_, viewHeight_);
}

ScriptThread* CorePlayer::rootTimeline() const {
    return rootMovie_ ? rootMovie_->scriptPlayer() : nullptr;
}

void CorePlayer::gotoFrame(int32_t frame) {
    ScriptThread* root = rootTimeline();
    if (!root || contentInvalid_)
        return;
    const int32_t last = std::max(root->frameCount(), 1) - 1;
    root->gotoFrame(std::clamp(frame, 0, last));
    // Held inside script, the frame's actions wait for the next frame pass.
    if (halted_)
        return;
    if (scriptHost_)
        scriptHost_->runQueuedActionsNow();
    if (DisplayList* list = mainDisplayList())
        list->invalidateAll();
}

bool CorePlayer::stagePixelSize(double& width, double& height) const
{
    if (stageWidth_ > 0 && stageHeight_ > 0) {
        width = stageWidth_;
        height = stageHeight_;
        return true;
    }
    if (!rootMovie_ || rootMovie_->stageWidth() <= 0 || rootMovie_->stageHeight() <= 0)
        return false;
    width = rootMovie_->stageWidth();
    height = rootMovie_->stageHeight();
    return true;
}

} // namespace coreplayer
