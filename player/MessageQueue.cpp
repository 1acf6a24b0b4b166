/*
 * Keeps messages for network objects in a linked list guarded by lock_, which post() fills and
 * deliver() empties in order. The queue owns a message once it is posted and destroys it after
 * delivery, or undelivered when its target is gone. The lock is released while a message runs, so
 * its handler can post again, and delivering_ keeps a second pass from starting meanwhile. A pass
 * that uses up its budget wakes the main thread if the player still has network objects, so the
 * rest is taken up later.
 */
#include "player/MessageQueue.h"

#include "player/ASyncManager.h"
#include "player/CorePlayer.h"

namespace coreplayer {

MessageQueue::MessageQueue(CorePlayer* player) : player_(player) { lock_.init(); }

MessageQueue::~MessageQueue() {
    // Messages still queued when the player goes are not delivered.
    while (NetworkASyncMessageImpl* m = head_) {
        head_ = m->next;
        m->destroy();
    }
}

void MessageQueue::postToPlayer(NetworkASync* target, NetworkASyncMessageImpl* message, CorePlayer* player) {
    if (target->closed) {
        message->destroy();
        return;
    }
    message->next = nullptr;
    // The message carries the target's id, not its pointer, so the target may go away while the
    // message waits; deliver() looks the id up again.
    message->targetId = target->id;
    if (!player)
        player = target->player;
    if (!player) {
        message->destroy();
        return;
    }
    player->messages().post(message);
}

void MessageQueue::post(NetworkASyncMessageImpl* message) {
    message->next = nullptr;
    lock_.lock();
    if (head_) {
        tail_->next = message;
        tail_ = message;
        lock_.unlock();
        return;
    }
    head_ = tail_ = message;
    // Copied under the lock: once it is released, a running pass may deliver and destroy the
    // message. Only a post into an empty queue gets here, as later ones are covered by the same
    // wake.
    uint32_t id = message->targetId;
    lock_.unlock();
    if (ASyncManager::shared().findLive(id))
        player_->wakeMainThread(player_->frameTimerRunning());
}

void MessageQueue::deliverIfIdle(double budgetMs) {
    if (player_->doPlayDepth() <= 0)
        deliver(budgetMs);
}

bool MessageQueue::deliver(double budgetMs) {
    double start = player_->currentTimeMs();
    double elapsed = 0;
    bool first = true;
    for (;;) {
        lock_.lock();
        // Only the first round tests the flag, since in later rounds it is this pass's own. A call
        // made from inside a message's handler returns here at once.
        if (first && delivering_) {
            lock_.unlock();
            return true;
        }
        delivering_ = true;
        if (!head_) {
            delivering_ = false;
            lock_.unlock();
            return true;
        }
        // Checked between messages, never within one. With a budget of 10 and messages of 6 ms
        // each, two are delivered (6, then 12) and the third waits; a budget of 0 still lets one
        // through.
        if (elapsed > budgetMs) {
            bool again = ASyncManager::shared().hasObjectsOf(player_);
            delivering_ = false;
            lock_.unlock();
            if (again)
                player_->wakeMainThread(player_->frameTimerRunning());
            return true;
        }
        NetworkASyncMessageImpl* m = head_;
        head_ = m->next;
        if (!head_)
            tail_ = nullptr;
        lock_.unlock();

        if (NetworkASync* target = ASyncManager::shared().findLive(m->targetId)) {
            CorePlayer* player = player_;
            if (player->shouldAbort()) {
                m->destroy();
                player->abortPlayer();
                return false;
            }
            // The flag must be cleared even when the entry is refused or aborts.
            bool done = player->enter([&] { m->deliver(target); });
            if (!done) {
                // Refused or aborted: the loop stops. The message is freed
                // all the same (nothing else owns it any more).
                m->destroy();
                lock_.lock();
                delivering_ = false;
                lock_.unlock();
                return true;
            }
        }
        m->destroy();
        elapsed = player_->currentTimeMs() - start;
        first = false;
    }
}

void MessageQueue::dropForShutdown() {
    lock_.lock();
    bool wasDelivering = delivering_;
    // Holds off new delivery passes while the detached list is sorted without the lock.
    delivering_ = true;
    NetworkASyncMessageImpl* list = head_;
    head_ = tail_ = nullptr;
    lock_.unlock();
    NetworkASyncMessageImpl* keepHead = nullptr;
    NetworkASyncMessageImpl* keepTail = nullptr;
    while (NetworkASyncMessageImpl* m = list) {
        list = m->next;
        m->next = nullptr;
        if (ASyncManager::shared().isLiveElsewhere(m->targetId, player_)) {
            if (keepTail)
                keepTail->next = m;
            else
                keepHead = m;
            keepTail = m;
        } else {
            m->destroy();
        }
    }
    lock_.lock();
    if (keepHead) {
        // Messages posted during the sorting are newer, so the kept ones go in front: kept A and C
        // with a new D give A, C, D.
        keepTail->next = head_;
        head_ = keepHead;
        if (!tail_)
            tail_ = keepTail;
    }
    delivering_ = wasDelivering;
    lock_.unlock();
}

bool MessageQueue::empty() {
    lock_.lock();
    bool e = head_ == nullptr;
    lock_.unlock();
    return e;
}

int MessageQueue::size() {
    lock_.lock();
    int n = 0;
    for (NetworkASyncMessageImpl* m = head_; m; m = m->next)
        n++;
    lock_.unlock();
    return n;
}

} // namespace coreplayer
