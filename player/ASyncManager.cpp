/*
 * Keeps a process-wide linked list of objects that work for players, and closes and deletes them
 * as players end. Construction registers an object under a new id, and lookups by that id tell
 * live objects from closed ones. Closing only marks an object; sweep() later unlinks and deletes
 * those that report themselves removable. One lock guards the list and the id counter.
 */
#include "player/ASyncManager.h"

#include "player/CorePlayer.h"
#include "player/MessageQueue.h"

#include <chrono>
#include <thread>

namespace coreplayer {

// add() sets `autoRemove`, so a derived class that wants it off must clear it after this
// constructor has run.
NetworkASync::NetworkASync(CorePlayer* owner) : player(owner) { ASyncManager::shared().add(this); }

ASyncManager::ASyncManager() = default;

ASyncManager& ASyncManager::shared() {
    static ASyncManager manager;
    return manager;
}

void ASyncManager::add(NetworkASync* object) {
    ScopedLock<TMutex> g(lock_);
    object->id = ++lastId_;
    object->autoRemove = true;
    object->closed = false;
    object->next = head_;
    head_ = object;
}

// An object that is not in the list is left untouched.
void ASyncManager::remove(NetworkASync* object) {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync** p = &head_; *p; p = &(*p)->next) {
        if (*p == object) {
            *p = object->next;
            object->next = nullptr;
            return;
        }
    }
}

// Ids are unique, so the first match settles the answer: a closed object gives null without
// searching further.
NetworkASync* ASyncManager::findLive(uint32_t id) {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync* o = head_; o; o = o->next)
        if (o->id == id)
            return o->closed ? nullptr : o;
    return nullptr;
}

NetworkASync* ASyncManager::findClosed(uint32_t id) {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync* o = head_; o; o = o->next)
        if (o->id == id && o->closed)
            return o;
    return nullptr;
}

bool ASyncManager::isLiveElsewhere(uint32_t id, const CorePlayer* player) {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync* o = head_; o; o = o->next)
        if (o->id == id)
            return o->player != player && !o->isRemovable();
    return false;
}

bool ASyncManager::hasObjectsOf(const CorePlayer* player) {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync* o = head_; o; o = o->next)
        if (o->player == player)
            return true;
    return false;
}

// With a player given, objects of other players stay, but removable ones with no player are
// deleted too.
void ASyncManager::sweep(CorePlayer* player) {
    ScopedLock<TMutex> g(lock_);
    NetworkASync** link = &head_;
    while (NetworkASync* o = *link) {
        if (o->isRemovable() && !(player && o->player && o->player != player)) {
            *link = o->next;
            delete o;
            // `link` stays put, since it already leads to the successor of the deleted object.
            continue;
        }
        if (o->player && (o->player->isShutDown() || o->player->contentInvalid()))
            o->stopStream();
        link = &o->next;
    }
}

void ASyncManager::markClosed(NetworkASync* o) {
    o->stopStream();
    o->closed = true;
    o->onClosed();
}

void ASyncManager::closeAllFor(CorePlayer* player, int maxWaitMs) {
    bool anyClosed = false;
    {
        ScopedLock<TMutex> g(lock_);
        for (NetworkASync* o = head_; o; o = o->next)
            if (o->player == player && !o->autoRemove) {
                // Objects with `autoRemove` off are asked to close first and waited for below. If
                // there are none, the rest are just marked and swept at once.
                o->close();
                anyClosed = true;
            }
    }
    player->messages().dropForShutdown();
    if (!anyClosed) {
        ScopedLock<TMutex> g(lock_);
        for (NetworkASync* o = head_; o; o = o->next)
            if (o->player == player && !o->closed)
                markClosed(o);
    } else {
        double start = player->currentTimeMs();
        // A virtual clock does not move while we sleep: bound the wait by the
        // host's clock as well.
        auto realStart = std::chrono::steady_clock::now();
        for (;;) {
            // With a limit of 60000 and 10000 ms gone on the player's clock, 50000 remain for
            // waitClosed().
            double remaining = start + maxWaitMs - player->currentTimeMs();
            double realElapsed =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - realStart).count();
            if (remaining <= 0 || realElapsed >= maxWaitMs)
                break;
            bool waited = false;
            {
                ScopedLock<TMutex> g(lock_);
                for (NetworkASync* o = head_; o; o = o->next) {
                    if (o->player != player)
                        continue;
                    if (!o->closed) {
                        markClosed(o);
                        // Later passes skip the object, and sweep() sees it as ownerless.
                        o->player = nullptr;
                    }
                    if (!o->autoRemove) {
                        o->waitClosed(int(remaining), maxWaitMs);
                        waited = true;
                    }
                }
            }
            if (!waited)
                break;
            // Sleeps outside the lock, so other threads can use the registry meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    sweep(player);
}

// Marks and notifies only; the objects stay listed until a sweep or a remove().
void ASyncManager::closeAll() {
    ScopedLock<TMutex> g(lock_);
    for (NetworkASync* o = head_; o; o = o->next) {
        o->closed = true;
        o->onClosed();
    }
}

} // namespace coreplayer
