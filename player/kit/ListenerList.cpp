/*
 * Links and unlinks nodes of a doubly linked list and walks it for the three broadcasts. A node's
 * owner_ names the list that holds it; add() and remove() test it first, so a repeated add, or a
 * remove from the wrong list, changes nothing.
 */
#include "player/kit/ListenerList.h"

namespace coreplayer {

LinkedListener::LinkedListener(ListenerList* list)
{
    if (list)
        list->add(this);
}

LinkedListener::~LinkedListener()
{
    if (owner_)
        owner_->remove(this);
}

ListenerList::~ListenerList()
{
    // remove() moves head_ on to the next node, so the loop ends, and clears owner_, so a node
    // destroyed later does not reach back into this list.
    while (head_)
        remove(head_);
}

void ListenerList::add(LinkedListener* node)
{
    if (!node || node->owner_ == this)
        return;
    // A node is in one list at a time; linking it elsewhere would leave the
    // other list pointing through it.
    if (node->owner_)
        node->owner_->remove(node);
    node->next_ = head_;
    node->prev_ = nullptr;
    if (head_)
        head_->prev_ = node;
    else
        tail_ = node;
    head_ = node;
    node->owner_ = this;
}

void ListenerList::remove(LinkedListener* node)
{
    if (!node || node->owner_ != this)
        return;
    if (node->prev_)
        node->prev_->next_ = node->next_;
    else
        head_ = node->next_;
    if (node->next_)
        node->next_->prev_ = node->prev_;
    else
        tail_ = node->prev_;
    node->next_ = nullptr;
    node->prev_ = nullptr;
    node->owner_ = nullptr;
}

void ListenerList::notifyAll()
{
    for (LinkedListener* n = head_; n;) {
        LinkedListener* following = n->next_;
        n->notify();
        n = following;
    }
}

bool ListenerList::allAgree()
{
    for (LinkedListener* n = head_; n;) {
        LinkedListener* following = n->next_;
        if (!n->agree())
            return false;
        n = following;
    }
    return true;
}

int32_t ListenerList::sum()
{
    // 64 bits wide, so that adding 32-bit counts does not wrap before the clamp at the end.
    int64_t total = 0;
    for (LinkedListener* n = head_; n;) {
        LinkedListener* following = n->next_;
        total += n->count();
        n = following;
    }
    // Byte counts of many resources can pass 2^31: held at the largest value.
    return total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : static_cast<int32_t>(total);
}

} // namespace coreplayer
