#pragma once
// The display half of a player's movie host: the stage's display list, the
// character facts it reads from the dictionary, and the timelines of placed
// sprites. The player's MovieHost placement, removal and rewind calls forward
// here; the player owns one per window.
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"

namespace coreplayer {

class MovieHost;
class ScriptPlayer;
class ScriptThread;

class StageDisplay : public DisplayHost {
public:
    // movieHost: what new sprite timelines report to (the player).
    explicit StageDisplay(MovieHost* movieHost, int32_t aaFactor = 2);
    ~StageDisplay() override;

    DisplayList& list() { return list_; }

    // The MovieHost calls, forwarded.
    SObject* placeObject(SObject* parent, const PlaceRecord& record);
    SObject* modifyObject(SObject* parent, const PlaceRecord& record);
    void removeObject(SObject* parent, int32_t depth);
    void beginRewind(SObject* root) { list_.beginRewind(root); }
    // Once the outermost rewind is over, the objects it took away that
    // have script objects hear it and go.
    void endRewind();

    // DisplayHost.
    bool describeCharacter(const CharacterDef* def, CharacterFacts& out) override;
    ScriptThread* createTimeline(SObject* object, const PlaceRecord& record) override;
    void runClipInit(SObject* object) override;
    void objectDestroyed(SObject* object) override;
    void timelineUnused(ScriptThread* timeline) override;
    bool buttonParts(const CharacterDef* def, int32_t swfVersion, std::vector<ButtonPart>& out) override;
    bool useFloatMatrices() const override;
    bool stagePixelSize(double& width, double& height) const override;
    void playerWarning(int number, const std::string& first, const std::string& second) override;
    // A removed legacy clip hears its unload event (its sprites' too); with
    // unload work queued it waits at its unload depth.
    bool queueUnload(SObject* object) override;
    bool unloading(const SObject* object) const override;

    // After an action phase: the clips waiting at their unload depths whose
    // unload work ran (no entry of their timelines is left on the player's
    // lists) go now; the others wait for the next phase.
    void sweepUnloaded();

    size_t timelineCount() const;
    // Retired timelines still named by nodes script took elsewhere.
    size_t retiredCount() const { return retired_.size(); }
    // Frees the retired timelines no node names any more. Only where no
    // timeline's code runs (between frames): one that just went may still
    // be on the stack.
    void freeUnusedTimelines();
    // The movie goes: the timelines of its sprites that are still here
    // (nodes script holds off the list) stop now, and their nodes keep none.
    void forgetTimelinesOf(const ScriptPlayer* movie);

private:
    // Unloads the children of a clip that unloads: the sprites among them
    // hear their unload event; what need not stay for unload work goes.
    // Answers whether any child stays.
    bool unloadChildren(SObject* object);
    // The node of a timeline that goes before it no longer shows it.
    void detachTimeline(ScriptThread* t);
    void retire(std::unique_ptr<ScriptThread> t);
    using TimelineSlots = std::vector<std::unique_ptr<ScriptThread>>;
    using TimelineIndex = std::unordered_map<const ScriptThread*, size_t>;
    // Takes slot i out of a list, the last one moving into its place.
    static std::unique_ptr<ScriptThread> takeAt(TimelineSlots& list, TimelineIndex& index, size_t i);
    std::unique_ptr<ScriptThread> takeTimelineAt(size_t i);

    MovieHost* movieHost_;
    // Before the list: the list's nodes drop their timelines as they go.
    TimelineSlots timelines_;
    // Where each timeline stands in timelines_, so that dropping one costs
    // the same however many there are.
    TimelineIndex timelineAt_;
    // Timelines whose nodes went (or whose movie did): they play no more,
    // and stay while a node names them.
    TimelineSlots retired_;
    TimelineIndex retiredAt_;
    // Retired timelines that no node names, waiting for freeUnusedTimelines.
    TimelineSlots unused_;
    DisplayList list_;
};

} // namespace coreplayer
