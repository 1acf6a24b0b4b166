#pragma once
// Queued AVM1 work: DoAction and DoInitAction blocks, button actions and
// clip events wait as entries of the player's four action lists until the
// action phase of the frame. Between phases the lists order, move and cancel
// entries (imports move them away and back, unloading cancels them).
#include <cstdint>
#include <functional>

namespace coreplayer {

class ScriptPlayer;
class ScriptThread;

struct ActionListEntry {
    ScriptThread* target = nullptr;        // null for a cancelled entry
    const void* securityContext = nullptr; // the context the actions run under
    ActionListEntry* next = nullptr;
    ScriptPlayer* sourceMovie = nullptr;   // set for init actions of imported movies
    int32_t startOffset = 0;
    int32_t currentOffset = 0;
    const uint8_t* actions = nullptr;      // null for event and cancelled entries
    const char* sourceUrl = nullptr;       // not owned
    int32_t progress = 0;
    int32_t eventIndex = -1;               // -1: an action block; else the clip event's index
    int32_t length = 0;                    // 0x7fffffff for event entries
    bool derivedContext = false;
};

class ActionList {
public:
    static constexpr int32_t kEventLength = 0x7fffffff;

    ActionList() = default;
    ~ActionList();
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    // Drops every entry.
    void clear();
    // Appends an entry; false when the list refused it (closed, an event for
    // an SWF 5 or older timeline, no security context).
    bool queueActions(const uint8_t* actions, int32_t offset, ScriptThread* target, int32_t eventIndex,
                      const void* context, ScriptPlayer* sourceMovie, int32_t length, const char* sourceUrl);
    // Other's entries go in front of this list's; other becomes empty.
    void prependList(ActionList& other);
    // Entries of the timeline move, in order, to the end of destination;
    // with keepFirst the first entry is never examined.
    void moveThreadActions(ScriptThread* timeline, ActionList& destination, bool keepFirst);
    // Entries of the timeline become dead entries (no target, no actions)
    // that stay in place, except those spare() keeps.
    void cancelThreadActions(ScriptThread* timeline, const std::function<bool(const ActionListEntry&)>& spare = {});

    ActionListEntry* head = nullptr;
    ActionListEntry* tail = nullptr;
    bool closed = false;

private:
    void appendEntry(ActionListEntry* e);
};

// The player's four lists, in their order: init actions, clip
// initialisation, frame actions, deferred clip events.
struct PlayerActionLists {
    enum : int { kInit = 0, kClipInit = 1, kFrame = 2, kDeferred = 3 };
    ActionList lists[4];

    // Cancels the timeline's entries in the frame, deferred, init and clip
    // initialisation lists, with no sparing.
    void cancelActionsFor(ScriptThread* timeline);
    // The deferred clip events run first at the next frame phase.
    void promoteDeferred() { lists[kFrame].prependList(lists[kDeferred]); }
    void clearAll();
};

} // namespace coreplayer
