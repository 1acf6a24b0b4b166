/*
 * Keeps each clip-action field as a view into the tag's bytes and decodes its records only when an
 * event is queued or an address is looked up. setOwner must come before parse, which puts each
 * accepted field at the front, so the newest is searched first. queueEventActions and hasActionsAt
 * both walk a field until zero flags, a bad length or its end. All fields are read with one flag
 * width, taken from the swfVersion of the latest parse.
 */
#include "player/movie/ClipActions.h"

#include "player/movie/ActionList.h"
#include "player/movie/MovieHost.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

namespace {

// Builds a little-endian number from the highest byte down: bytes 01 02 give 0x0201. The caller
// must have checked that the bytes exist.
uint32_t readLE(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

void ClipActions::clear()
{
    owner_ = nullptr;
    context_ = nullptr;
}

bool ClipActions::parse(const uint8_t* data, int32_t length, int swfVersion, const void* context)
{
    if (!owner_ || !data || length < 0)
        return false;
    swfVersion_ = swfVersion;
    context_ = context ? context : static_cast<const void*>(owner_->movie());
    const int flagBytes = swfVersion >= 6 ? 4 : 2;
    // A reserved word, then the all-events flags.
    if (length < 2 + flagBytes)
        return false;
    Block b;
    b.events = readLE(data + 2, flagBytes);
    // Points into data without copying, so those bytes must outlive the block.
    b.data = data + 2 + flagBytes;
    b.length = length - 2 - flagBytes;
    blocks_.insert(blocks_.begin(), b);
    return true;
}

bool ClipActions::queueEventActions(uint32_t eventMask, int keyCode, int phase, ActionList* list, MovieHost* host)
{
    const int flagBytes = swfVersion_ >= 6 ? 4 : 2;
    ScriptPlayer* movie = owner_ ? owner_->movie() : nullptr;
    bool matched = false;
    for (const Block& b : blocks_) {
        if (!(b.events & eventMask))
            continue;
        int32_t at = 0;
        while (at + flagBytes <= b.length) {
            const uint32_t flags = readLE(b.data + at, flagBytes);
            at += flagBytes;
            if (flags == 0)
                break;
            // With fewer than 4 bytes left, the all-ones value has its top bit set, so the length
            // test below rejects the record.
            const uint32_t length = at + 4 <= b.length ? readLE(b.data + at, 4) : 0xffffffffu;
            at += 4;
            const bool keyPress = (flags & kKeyPress) != 0;
            if ((length & 0x80000000u) || at > b.length || int64_t(length) > int64_t(b.length - at) ||
                (keyPress && length < 1)) {
                if (host)
                    host->setContentInvalid();
                break;
            }
            const uint8_t* actions = b.data + at;
            int32_t actionLength = static_cast<int32_t>(length);
            at += actionLength;
            // A key-press record counts its key code in the length, ahead of the actions: length
            // 10 means 9 bytes of actions.
            if (keyPress) {
                const int code = actions[0];
                ++actions;
                --actionLength;
                if (eventMask == kKeyPress && code != keyCode)
                    continue;
            }
            if (!(flags & eventMask))
                continue;
            // Set before a list is found, so a match counts even when there is no host to queue it
            // on.
            matched = true;
            ActionList* target = list;
            if (!target) {
                PlayerActionLists* lists = host ? host->actionLists() : nullptr;
                if (!lists)
                    continue;
                const int which = eventMask == kInitialize ? PlayerActionLists::kInit
                                  : phase == 1             ? PlayerActionLists::kDeferred
                                                           : PlayerActionLists::kFrame;
                target = &lists->lists[which];
            }
            const int32_t offset = movie && movie->data() ? static_cast<int32_t>(actions - movie->data()) : 0;
            target->queueActions(actions, offset, owner_, -1, context_, nullptr, actionLength,
                                 movie ? movie->url().c_str() : nullptr);
        }
    }
    return matched;
}

bool ClipActions::hasActionsAt(const uint8_t* address, int kind) const
{
    if (kind != -1)
        return kind == 0 || kind == 2;
    const int flagBytes = swfVersion_ >= 6 ? 4 : 2;
    for (const Block& b : blocks_) {
        int32_t at = 0;
        while (at + flagBytes + 4 <= b.length) {
            const uint32_t flags = readLE(b.data + at, flagBytes);
            if (flags == 0)
                break;
            const uint32_t length = readLE(b.data + at + flagBytes, 4);
            at += flagBytes + 4;
            if ((length & 0x80000000u) || int64_t(length) > int64_t(b.length - at))
                break;
            // Steps over the key code, so the address compared is the one queueEventActions hands
            // to queueActions.
            const int32_t skip = (flags & kKeyPress) && length >= 1 ? 1 : 0;
            if ((flags & (kLoad | kUnload)) && b.data + at + skip == address)
                return true;
            at += static_cast<int32_t>(length);
        }
    }
    return false;
}

uint32_t ClipActions::allEvents() const
{
    uint32_t all = 0;
    for (const Block& b : blocks_)
        all |= b.events;
    return all;
}

int ClipActions::eventIndex(uint32_t flag)
{
    // Zero and values with several bits fail here. 0x200 passes and gives 9; 1 << 22 passes too,
    // but runs out of the loop and gives -1.
    if (flag == 0 || (flag & (flag - 1)) != 0)
        return -1;
    for (int i = 0; i <= 21; ++i)
        if (flag == (1u << i))
            return i;
    return -1;
}

bool ClipActions::eventEnabled(uint32_t objectMask, uint32_t event)
{
    if (event & kObjectEvents)
        return (objectMask & event) != 0;
    return false;
}

} // namespace coreplayer
