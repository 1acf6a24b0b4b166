/*
 * Keeps shared objects in insertion order in a list linked through their own nextShared, and walks
 * it with an iterator.
 */
#include "player/SharedObjectList.h"

namespace coreplayer {

void SharedObjectList::add(PlayerSharedObject* object) {
    // Adding a listed object again would clear its link and drop those behind it.
    if (!object || contains(object))
        return;
    object->nextShared = nullptr;
    PlayerSharedObject** at = &first_;
    while (*at)
        at = &(*at)->nextShared;
    *at = object;
}

void SharedObjectList::remove(PlayerSharedObject* object) {
    // `at` points to the link itself, so the first object needs no special case.
    for (PlayerSharedObject** at = &first_; *at; at = &(*at)->nextShared) {
        if (*at == object) {
            *at = object->nextShared;
            object->nextShared = nullptr;
            return;
        }
    }
}

bool SharedObjectList::contains(const PlayerSharedObject* object) const {
    for (PlayerSharedObject* o = first_; o; o = o->nextShared)
        if (o == object)
            return true;
    return false;
}

void SharedObjectList::Iterator::begin(const SharedObjectList* list) {
    current_ = list ? list->first() : nullptr;
    cache();
    first_ = true;
}

void SharedObjectList::Iterator::cache() {
    name_ = current_ ? current_->name() : nullptr;
    dataObject_ = current_ ? current_->dataObject() : nullptr;
}

PlayerSharedObject* SharedObjectList::Iterator::next() {
    if (first_) {
        first_ = false;
        return current_;
    }
    // Removing the current object mid-walk clears its link, which ends the walk here.
    current_ = current_ ? current_->nextShared : nullptr;
    cache();
    return current_;
}

} // namespace coreplayer
