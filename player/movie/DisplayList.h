#pragma once
// The stage of one player window: the root of the display tree, the stage
// surface with its dirty region, the view matrix, the button trackers, the
// cached pointer hit, the focus rectangle and the rewind state of timelines
// being rebuilt after a backward seek.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Matrix.h"

namespace coreplayer {

class DisplayHost;

// Identity of a tracked button, so that a button rebuilt by its timeline at
// the same place keeps its state.
struct ButtonTracker {
    SObject* object = nullptr;
    int32_t state = 1; // 1 idle, 2 over, 3 down, 4 down outside
    const SObject* parent = nullptr;
    CharacterDef* character = nullptr;
    int16_t depth = 0;
    uint16_t ratio = 0;

    bool tracks(const SObject* parentNode, const CharacterDef* def, int32_t d, uint16_t r) const
    {
        return parent && parent == parentNode && character == def && depth == static_cast<int16_t>(d) && ratio == r;
    }
    void track(SObject* o);
    void clear();
};

class DisplayList {
public:
    // aaFactor: the stage rasteriser's anti-aliasing factor.
    explicit DisplayList(DisplayHost* host, int32_t aaFactor = 2);
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    SObject* getRoot() { return &root_; }
    DisplayHost* host() const { return host_; }
    RasterTarget& stageSurface() { return *stageSurface_; }
    int32_t getAntialiasFactor() const { return stageSurface_->aaFactor; }
    // A new factor resizes the stage surface's viewport and redraws it all;
    // answers whether the factor changed.
    bool setAntialiasFactor(int32_t factor);

    void setViewMatrix(const MATRIX& m);
    const MATRIX& viewMatrix() const { return viewMatrix_; }

    void noteChanged() { changedSinceCalc = true; hitCacheValid = false; }
    // The list leaves its window: focus, trackers, the cached hit and any
    // rewind in progress are forgotten (the tree itself stays).
    void detach();
    void resetMouseState();
    // Forgets a node that leaves the list (trackers, hit cache, focus).
    void forgetObject(SObject* o);
    void invalidateAll() { stageSurface_->invalidateAll(); }
    void invalidateRect(const SRECT& r) { stageSurface_->addDirtyRect(r, true); }
    // Ignored when priority is not -1 and the stored one is at least priority.
    void setBackgroundColor(uint32_t argb, int32_t priority);
    uint32_t backgroundColor() const { return backgroundColor_; }

    // Appends to the present region: at most four rectangles, clipped to clip
    // when given.
    void addPresentRect(const SRECT& r, const SRECT* clip);
    SRECTSet presentRects;

    // ---- objects with a cacheAsBitmapMatrix --------------------------------------
    // Objects whose cached bitmaps are drawn in their cacheAsBitmapMatrix's
    // space: those due for a fresh rendering, and those rendered for the
    // device scale (deviceScaleX, deviceScaleY) of the last frame. Nodes
    // leave both when they leave the list or are destroyed.
    // Marks the object's bitmap due and lists it as pending.
    void addCacheMatrixObject(SObject* o);
    void removeCacheMatrixObject(SObject* o);
    std::vector<SObject*> cacheMatrixPending;
    std::vector<SObject*> cacheMatrixCurrent;
    double deviceScaleX = 0, deviceScaleY = 0;

    // ---- rewind --------------------------------------------------------------
    void beginRewind(SObject* timelineRoot);
    void endRewind();
    bool rewindInProgress() const { return !rewindStack_.empty(); }
    // Objects with script objects that a rewind found gone. No script runs
    // inside the rebuild, so they hang on in their parents' chains (before
    // a fresh object of the same depth) until the outermost rewind has
    // ended; the caller then takes them and removes them as the timeline
    // removes an object, events first.
    std::vector<SObject*> takeDeparted() { return std::move(departed_); }
    // True while o lies below the innermost root being rebuilt.
    bool insideRewind(const SObject* o) const;

    // ---- listener lists --------------------------------------------------------
    // The objects that hear the events the player broadcasts to every
    // listener rather than along the tree. Entries are collected objects
    // (script display objects, frame labels) held weakly: an object that only
    // these lists reach is collected and drops out of them.
    enum EventList : int32_t {
        kEnterFrameList,
        kFrameConstructedList,
        kExitFrameList,
        kFrameLabelList,
        kRenderList,
        kEventListCount
    };
    // Appends the object once. On the render list a repeated registration
    // is counted when `counted` (content of version 10 and later), and it
    // then takes as many removals to leave.
    void addEventObject(int32_t list, void* object, bool counted = false);
    void removeEventObject(int32_t list, void* object);
    // The live entries in list order (a snapshot: the broadcast walks it, so
    // handlers that add or remove listeners change only later broadcasts);
    // entries whose objects were collected are dropped on the way.
    void collectEventObjects(int32_t list, std::vector<void*>& out);
    bool hasEventObject(int32_t list, const void* object) const;
    // Takes the object out of the enterFrame, frameConstructed, exitFrame
    // and frame-label lists (the render list keeps its registrations).
    void removeFromEventLists(const void* object);
    // Takes out of the same four lists every object `doomed` answers true for
    // (the objects of a movie that goes).
    void removeFromEventLists(const std::function<bool(void*)>& doomed);
    // Empties the five lists and lets go of their collector storage; call
    // it while the collector still runs (the player's teardown does).
    void clearEventLists();
    // Objects with touch and gesture listeners: the pointer code skips that
    // dispatch while they are 0.
    int32_t touchListenerCount = 0;
    int32_t gestureListenerCount = 0;

    ButtonTracker trackers[2];
    SRECT focusRect{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    bool focusRectEnabled = true;
    SObject* focusHighlight = nullptr;
    SObject* keyboardFocus = nullptr;
    bool changedSinceCalc = false;
    bool hitCacheValid = false;
    bool hitCacheMode = false;
    SObject* hitCacheObject = nullptr;
    int32_t hitCacheX = 0, hitCacheY = 0;
    bool rewinding = false;
    bool rewindTextPending = false;
    int32_t backgroundPriority = 0;
    // Stage scale of the layout (1.0 unless the stage is scaled for the device).
    float stageScaleFactor = 1.0f;

private:
    struct RewindFrame {
        SObject* root;
        SObject* saved; // the chain set aside
    };

    class EventLists;

    DisplayHost* host_;
    // Made with the collector of the first object registered.
    std::unique_ptr<EventLists> eventLists_;
    SObject root_;
    RasterTarget* stageSurface_;
    MATRIX viewMatrix_;
    uint32_t backgroundColor_ = 0xffffffff;
    std::vector<RewindFrame> rewindStack_;
    std::vector<SObject*> departed_;
};

// The display lists of one player (its main list and one per native
// window), newest first. Adding or removing a list ends every iteration
// running over them: an iteration never sees a list go under it.
class DisplayListManager {
public:
    class Iterator {
    public:
        explicit Iterator(DisplayListManager& manager);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next list, null at the end (or once the set changed).
        DisplayList* next();
        // From the newest list again.
        void reset();

    private:
        friend class DisplayListManager;
        DisplayListManager* manager_;
        size_t next_ = 0;
        bool ended_ = false;
    };

    DisplayListManager() = default;
    ~DisplayListManager();
    DisplayListManager(const DisplayListManager&) = delete;
    DisplayListManager& operator=(const DisplayListManager&) = delete;

    // A list already held is not added twice.
    void add(DisplayList* list);
    void remove(DisplayList* list);
    bool contains(const DisplayList* list) const;
    size_t size() const { return lists_.size(); }

private:
    void endIterations();

    std::vector<DisplayList*> lists_; // newest first
    std::vector<Iterator*> iterators_;
};

} // namespace coreplayer
