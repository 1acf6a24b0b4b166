/*
 * Keeps queued AVM1 work in singly linked lists whose head and tail are both null when a list is
 * empty. queueActions adds entries at the end, prependList and moveThreadActions relink existing
 * entries without copying them, and cancelThreadActions blanks entries in place. A list owns its
 * entries: clear, which the destructor also runs, deletes whatever is still linked.
 */
#include "player/movie/ActionList.h"

#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

ActionList::~ActionList() { clear(); }

void ActionList::clear()
{
    for (ActionListEntry* e = head; e;) {
        ActionListEntry* next = e->next;
        delete e;
        e = next;
    }
    head = tail = nullptr;
}

void ActionList::appendEntry(ActionListEntry* e)
{
    e->next = nullptr;
    if (tail)
        tail->next = e;
    else
        head = e;
    tail = e;
}

bool ActionList::queueActions(const uint8_t* actions, int32_t offset, ScriptThread* target, int32_t eventIndex,
                              const void* context, ScriptPlayer* sourceMovie, int32_t length, const char* sourceUrl)
{
    if (closed)
        return false;
    // Clip events are refused for timelines of SWF 5 or older; a block with index -1 passes
    // whatever the version.
    if (target && eventIndex != -1 && target->movie() && target->movie()->getSWFVersion() <= 5)
        return false;
    // The timeline's own context stands in once AVM1 objects carry one; with
    // none there is nothing to run the actions under.
    if (!context)
        return false;
    auto* e = new ActionListEntry();
    e->target = target;
    e->securityContext = context;
    e->sourceMovie = sourceMovie;
    e->startOffset = e->currentOffset = offset;
    e->actions = actions;
    e->sourceUrl = sourceUrl;
    e->eventIndex = eventIndex;
    e->length = length;
    appendEntry(e);
    return true;
}

void ActionList::prependList(ActionList& other)
{
    if (!other.head)
        return;
    // The splice writes through other.tail, so the empty test has to come first.
    other.tail->next = head;
    if (!tail)
        tail = other.tail;
    head = other.head;
    other.head = other.tail = nullptr;
}

void ActionList::moveThreadActions(ScriptThread* timeline, ActionList& destination, bool keepFirst)
{
    ActionListEntry** link = &head;
    ActionListEntry* prev = nullptr;
    if (keepFirst && head) {
        prev = head;
        link = &head->next;
    }
    // link points at the pointer leading to e, so the head and inner entries unlink alike; prev
    // only serves to repair tail. The unlinking reads e->next before appendEntry resets it.
    while (*link) {
        ActionListEntry* e = *link;
        if (e->target != timeline) {
            prev = e;
            link = &e->next;
            continue;
        }
        *link = e->next;
        if (tail == e)
            tail = prev;
        destination.appendEntry(e);
    }
}

void ActionList::cancelThreadActions(ScriptThread* timeline, const std::function<bool(const ActionListEntry&)>& spare)
{
    // Nothing is unlinked or freed here, so pointers to entries held elsewhere stay valid.
    for (ActionListEntry* e = head; e; e = e->next) {
        if (e->target != timeline)
            continue;
        if (spare && spare(*e))
            continue;
        e->actions = nullptr;
        e->target = nullptr;
        e->eventIndex = -1;
    }
}

void PlayerActionLists::cancelActionsFor(ScriptThread* timeline)
{
    for (int i : {kFrame, kDeferred, kInit, kClipInit})
        lists[i].cancelThreadActions(timeline);
}

void PlayerActionLists::clearAll()
{
    for (ActionList& l : lists)
        l.clear();
}

} // namespace coreplayer
