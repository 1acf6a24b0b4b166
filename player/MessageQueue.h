#pragma once
// Asynchronous messages: worker threads hand results to the main thread only
// as messages addressed to a player-bound object by its registry id. Delivery
// runs on the main thread, one message per guarded entry, within a time
// budget, so that script and rendering keep their share of the frame.
#include "platform/base/PlatformCriticalSection.h"

#include <cstdint>

namespace coreplayer {

class CorePlayer;
class NetworkASync;

class NetworkASyncMessageImpl {
public:
    virtual ~NetworkASyncMessageImpl() = default;
    // The message's effect on its target, on the main thread.
    virtual void deliver(NetworkASync* target) = 0;
    // Releases and frees the message.
    virtual void destroy() { delete this; }

    NetworkASyncMessageImpl* next = nullptr;
    uint32_t targetId = 0;
};

class MessageQueue {
public:
    explicit MessageQueue(CorePlayer* player);
    ~MessageQueue();

    // Appends a message (any thread). The first message into an empty queue
    // wakes the main thread when its target is still registered.
    void post(NetworkASyncMessageImpl* message);
    // Addresses a message to a bound object; a closed object drops it at once.
    static void postToPlayer(NetworkASync* target, NetworkASyncMessageImpl* message, CorePlayer* player = nullptr);
    // Delivers unless a tick is under way (its own enter-frame work delivers).
    void deliverIfIdle(double budgetMs);
    // The delivery loop; false when the player was destroyed by an abort.
    bool deliver(double budgetMs);
    // Destroys every queued message whose target is not alive in another
    // player (shutdown).
    void dropForShutdown();
    bool empty();
    int size();

private:
    CorePlayer* player_;
    OwningCriticalSection lock_;
    NetworkASyncMessageImpl* head_ = nullptr;
    NetworkASyncMessageImpl* tail_ = nullptr;
    bool delivering_ = false;
};

} // namespace coreplayer
