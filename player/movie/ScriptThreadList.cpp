/*
 * Keeps two kinds of timeline list walkable while their contents change. Each iterator links
 * itself into its list's chain when built and unlinks when destroyed, and the lists consult that
 * chain before they move or free anything. The slot list blanks entries and puts off renumbering
 * until no walk is open; the linked list instead pushes its iterators past a node that is about to
 * go.
 */
#include "player/movie/ScriptThreadList.h"

#include <cstddef>

namespace coreplayer {

namespace {

// Takes an iterator out of a registration chain; one not found changes nothing.
template <typename It>
void unregister(It*& head, It* it)
{
    // Walks that are nested end in reverse order and hit this case; the loop below serves an
    // iterator that ends while a newer one is still registered.
    if (head == it) {
        head = it->nextIterator_;
        return;
    }
    for (It* i = head; i; i = i->nextIterator_) {
        if (i->nextIterator_ == it) {
            i->nextIterator_ = it->nextIterator_;
            return;
        }
    }
}

} // namespace

void NewScriptThreadList::add(ScriptThread* t)
{
    slots_[t] = static_cast<int32_t>(entries_.size());
    entries_.push_back(t);
    ++liveCount_;
}

void NewScriptThreadList::remove(ScriptThread* t)
{
    if (entries_.empty())
        return;
    auto it = slots_.find(t);
    if (it == slots_.end())
        return;
    int32_t slot = it->second;
    // The entry must still hold t, so a slot number that no longer matches cannot blank another
    // timeline's place.
    if (slot == 0 || slot >= static_cast<int32_t>(entries_.size()) || entries_[slot] != t)
        return;
    entries_[slot] = nullptr;
    slots_.erase(it);
    --liveCount_;
}

void NewScriptThreadList::clear()
{
    entries_.clear();
    slots_.clear();
    liveCount_ = 0;
}

void NewScriptThreadList::compact()
{
    if (iterators_ || entries_.empty())
        return;
    const uint64_t len = entries_.size();
    // Integer division sets the threshold: 3 empty of 10 gives 3 and compacts, 29 empty of 100
    // gives 2 and does not.
    if ((len - liveCount_) * 10 / len < 3)
        return;
    std::size_t to = 0;
    for (ScriptThread* t : entries_) {
        if (!t)
            continue;
        slots_[t] = static_cast<int32_t>(to);
        entries_[to++] = t;
    }
    entries_.resize(to);
}

int32_t NewScriptThreadList::slotOf(const ScriptThread* t) const
{
    auto it = slots_.find(t);
    return it == slots_.end() ? -1 : it->second;
}

NewScriptThreadListIterator::NewScriptThreadListIterator(NewScriptThreadList& list)
    : nextIterator_(list.iterators_), list_(list), index_(static_cast<int32_t>(list.entries_.size()) - 1)
{
    list.iterators_ = this;
}

NewScriptThreadListIterator::~NewScriptThreadListIterator()
{
    // Unregistering comes first because compact() does nothing while an iterator is in the chain;
    // the last walk to end thus does the compaction that was held back.
    unregister(list_.iterators_, this);
    list_.compact();
}

ScriptThread* NewScriptThreadListIterator::next()
{
    // Slots above the length are gone after a clear.
    if (index_ >= static_cast<int32_t>(list_.entries_.size()))
        index_ = static_cast<int32_t>(list_.entries_.size()) - 1;
    while (index_ >= 0) {
        ScriptThread* t = list_.entries_[index_--];
        if (t)
            return t;
    }
    return nullptr;
}

ScriptThreadList::~ScriptThreadList()
{
    while (head_)
        freeNode(head_);
}

void ScriptThreadList::push(ScriptThread* t) { head_ = new STElement{t, head_}; }

void ScriptThreadList::remove(ScriptThread* t)
{
    for (STElement* e = head_; e; e = e->next) {
        if (e->timeline == t) {
            freeNode(e);
            return;
        }
    }
}

void ScriptThreadList::freeNode(STElement* e)
{
    for (ScriptThreadListIterator* i = iterators_; i; i = i->nextIterator_) {
        if (i->current_ == e)
            i->current_ = e->next;
    }
    STElement** link = &head_;
    while (*link && *link != e)
        link = &(*link)->next;
    if (*link)
        *link = e->next;
    delete e;
}

ScriptThreadListIterator::ScriptThreadListIterator(ScriptThreadList& list)
    : nextIterator_(list.iterators_), list_(list), current_(list.head_)
{
    list.iterators_ = this;
}

ScriptThreadListIterator::~ScriptThreadListIterator() { unregister(list_.iterators_, this); }

ScriptThread* ScriptThreadListIterator::next()
{
    if (!current_)
        return nullptr;
    ScriptThread* t = current_->timeline;
    // Stepping on before returning lets the caller remove the returned timeline.
    current_ = current_->next;
    return t;
}

} // namespace coreplayer
