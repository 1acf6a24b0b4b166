#pragma once
// Placing, modifying, removing and re-ordering display objects by depth: what
// the timeline tags, AVM1 attach and duplicate and script construction call
// (the player's placeObject and modifyObject forward here).
#include <cstddef>
#include <cstdint>

namespace coreplayer {

class DisplayList;
class SObject;
class ScriptThread;
struct PlaceRecord;

class Placement {
public:
    // The new object, or null when nothing was placed (out-of-order child
    // list, occupied depth in SWF 6 or later, missing or unknown character).
    static SObject* placeObject(DisplayList& list, SObject* parent, const PlaceRecord& record);
    // The object at record.depth after applying the record, or null (none
    // there, or moved by script).
    static SObject* modifyObject(DisplayList& list, SObject* parent, const PlaceRecord& record);
    // True when an object at exactly depth (or run by timeline) was destroyed.
    static bool removeObjectAtDepth(DisplayList& list, SObject* parent, int32_t depth, ScriptThread* timeline);
    // Takes the child at *slot out of its chain; true when it was destroyed,
    // false when it waits at its unload depth or lives on for script.
    // `index` is the child's place in the parent's current child list, when
    // the caller found it there (the list then stays current).
    static bool unlinkChild(DisplayList* list, SObject** slot, size_t index = static_cast<size_t>(-1));
    // Destroys an object that is in no chain (its area becomes dirty); one
    // with a script object, or waiting for its construction, is kept off
    // the list instead (false).
    static bool destroyDetached(DisplayList* list, SObject* o);
    static void runClipInit(DisplayList& list, SObject* o);

    // Script removal; returns 0, or error id 2094 for a nested removal of the
    // same object.
    static int removeChild(SObject* o);
    // Script insertion at a child index; false when o's recorded parent does
    // not hold it (the content is then invalid).
    static bool addChildAt(SObject* o, SObject* newParent, int32_t index);

    static bool transformsEqual(const SObject* a, const SObject* b);

    // Live display objects past which timelines place nothing more and
    // script makes no new display object (content that doubles its objects
    // every frame stops there, within memory).
    static constexpr int64_t kMaxLiveObjects = 250000;
    // False once that many live: the caller refuses the new object (script
    // gets Error 1000); the first refusal says so on standard error.
    static bool scriptMayMakeObject();
};

} // namespace coreplayer
