#pragma once
// Lists of timelines that the player walks every frame while the walks create
// and destroy timelines. Iterators register with their list, so that a
// removal or addition during a walk never leaves one on a freed node.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace coreplayer {

class ScriptThread;
class NewScriptThreadListIterator;
class ScriptThreadListIterator;

// Every timeline of the player by slot; removed ones leave a null slot until
// a compaction. Slot 0 is the root movie's and is never removed.
class NewScriptThreadList {
public:
    void add(ScriptThread* t);
    void remove(ScriptThread* t);
    void clear();
    // With no iterator registered: when 30 percent or more of the slots are
    // empty, the live timelines move down in order and are renumbered.
    void compact();

    // -1 for a timeline that is not listed.
    int32_t slotOf(const ScriptThread* t) const;
    uint32_t length() const { return static_cast<uint32_t>(entries_.size()); }
    uint32_t liveCount() const { return liveCount_; }

private:
    friend class NewScriptThreadListIterator;
    std::vector<ScriptThread*> entries_;
    std::unordered_map<const ScriptThread*, int32_t> slots_;
    NewScriptThreadListIterator* iterators_ = nullptr;
    uint32_t liveCount_ = 0;
};

// Walks from the newest slot to the oldest: timelines added meanwhile are not
// visited, removed ones are skipped.
class NewScriptThreadListIterator {
public:
    explicit NewScriptThreadListIterator(NewScriptThreadList& list);
    ~NewScriptThreadListIterator();
    NewScriptThreadListIterator(const NewScriptThreadListIterator&) = delete;
    NewScriptThreadListIterator& operator=(const NewScriptThreadListIterator&) = delete;
    ScriptThread* next();

    // The list's registration chain.
    NewScriptThreadListIterator* nextIterator_;

private:
    NewScriptThreadList& list_;
    int32_t index_;
};

// A small list of timelines waiting for one player step.
class ScriptThreadList {
public:
    ScriptThreadList() = default;
    ~ScriptThreadList();
    ScriptThreadList(const ScriptThreadList&) = delete;
    ScriptThreadList& operator=(const ScriptThreadList&) = delete;

    void push(ScriptThread* t);
    // Unlinks the first element of the timeline.
    void remove(ScriptThread* t);
    bool empty() const { return head_ == nullptr; }

private:
    friend class ScriptThreadListIterator;
    struct STElement {
        ScriptThread* timeline;
        STElement* next;
    };
    void freeNode(STElement* e);
    STElement* head_ = nullptr;
    ScriptThreadListIterator* iterators_ = nullptr;
};

// Walks from the head: elements pushed meanwhile are not visited; removing
// the current element moves the iterator on.
class ScriptThreadListIterator {
public:
    explicit ScriptThreadListIterator(ScriptThreadList& list);
    ~ScriptThreadListIterator();
    ScriptThreadListIterator(const ScriptThreadListIterator&) = delete;
    ScriptThreadListIterator& operator=(const ScriptThreadListIterator&) = delete;
    ScriptThread* next();

    // The list's registration chain.
    ScriptThreadListIterator* nextIterator_;

private:
    friend class ScriptThreadList;
    ScriptThreadList& list_;
    ScriptThreadList::STElement* current_;
};

} // namespace coreplayer
