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
    bool buttonParts(const CharacterDef* def, int32_t swfVersion, std::vector<ButtonPart>& out) override;

    size_t timelineCount() const;
    // The movie goes: the timelines of its sprites that are still here
    // (nodes script holds off the list) stop now, and their nodes keep none.
    void forgetTimelinesOf(const ScriptPlayer* movie);

private:
    // The node of a timeline that goes before it no longer shows it.
    void detachTimeline(ScriptThread* t);
    void retire(std::unique_ptr<ScriptThread> t);
    std::unique_ptr<ScriptThread> takeTimelineAt(size_t i);

    MovieHost* movieHost_;
    // Before the list: the list's nodes drop their timelines as they go.
    std::vector<std::unique_ptr<ScriptThread>> timelines_;
    // Where each timeline stands in timelines_, so that dropping one costs
    // the same however many there are.
    std::unordered_map<const ScriptThread*, size_t> timelineAt_;
    // Timelines whose nodes went (or whose movie did): they play no more.
    std::vector<std::unique_ptr<ScriptThread>> retired_;
    DisplayList list_;
};

} // namespace coreplayer
