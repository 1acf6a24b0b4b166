#pragma once
// The clip event actions of a placed legacy clip: the action blocks of its
// PlaceObject2/PlaceObject3 clip-action records and the events that trigger
// them. A clip event queues the matching blocks on the player's action
// lists; the union of the events decides whether the clip acts as a button.
#include <cstdint>
#include <vector>

namespace coreplayer {

class ActionList;
class MovieHost;
class ScriptThread;

class ClipActions {
public:
    // Clip event flags (the index of each is its bit number).
    enum Event : uint32_t {
        kLoad = 0x1, kEnterFrame = 0x2, kUnload = 0x4, kMouseMove = 0x8, kMouseDown = 0x10, kMouseUp = 0x20,
        kKeyDown = 0x40, kKeyUp = 0x80, kData = 0x100, kInitialize = 0x200, kPress = 0x400, kRelease = 0x800,
        kReleaseOutside = 0x1000, kRollOver = 0x2000, kRollOut = 0x4000, kDragOver = 0x8000, kDragOut = 0x10000,
        kKeyPress = 0x20000, kConstruct = 0x40000,
    };
    // The button events: press, release, release outside, roll over and
    // out, drag over and out, key press.
    static constexpr uint32_t kButtonEvents = 0x3fc00;
    // Events a clip without handlers has enabled (load, enter frame,
    // unload, data, initialize, construct).
    static constexpr uint32_t kObjectEvents = 0x40307;

    // One block: the records of one clip-actions field.
    struct Block {
        const uint8_t* data = nullptr; // the first clip-action record
        int32_t length = 0;            // bytes from data to the end of the field
        uint32_t events = 0;           // the field's all-events flags
    };

    ClipActions() = default;
    ClipActions(const ClipActions&) = delete;
    ClipActions& operator=(const ClipActions&) = delete;

    void setOwner(ScriptThread* owner) { owner_ = owner; }
    ScriptThread* owner() const { return owner_; }
    // Drops the owner and the context.
    void clear();

    // Takes a clip-actions field (the reserved word, the all-events flags,
    // then the records; length: the bytes left in the tag) as a new block.
    // The flag words are 16 bits wide before SWF 6, 32 from 6 on; context:
    // what the actions run under (null: the owner movie's). False without
    // an owner or when the field is cut short before its records.
    bool parse(const uint8_t* data, int32_t length, int swfVersion, const void* context);

    // Queues every record matching eventMask (a key-press record only for
    // its key code when the mask is exactly key press) on list, or with none
    // on the player's list for the event: the first for initialize, the
    // fourth in phase 1, else the third. A record length that runs past
    // its block marks the content invalid and ends the block. Answers
    // whether any record matched.
    bool queueEventActions(uint32_t eventMask, int keyCode, int phase, ActionList* list, MovieHost* host);

    // kind -1: whether a load or unload record starts its actions at
    // address; any other kind: whether it is 0 or 2.
    bool hasActionsAt(const uint8_t* address, int kind) const;

    // The union of the blocks' event flags.
    uint32_t allEvents() const;
    const std::vector<Block>& blocks() const { return blocks_; }
    const void* securityContext() const { return context_; }
    int swfVersion() const { return swfVersion_; }

    // 0 to 21 for a single flag of the table, else -1.
    static int eventIndex(uint32_t flag);
    // Whether an object's mask enables an event: the load, enter frame,
    // unload, data, initialize and construct events when the mask has them;
    // mouse, key, button and drag events never.
    static bool eventEnabled(uint32_t objectMask, uint32_t event);
    static void addEvents(uint32_t& objectMask, uint32_t events) { objectMask |= events; }

private:
    ScriptThread* owner_ = nullptr;
    const void* context_ = nullptr;
    int swfVersion_ = 0;
    std::vector<Block> blocks_;
};

} // namespace coreplayer
