#pragma once
// Player-bound objects: everything that works for a player on another thread
// registers here and is addressed by its id, so a message for an object that
// went away finds nothing and is dropped.
#include "platform/base/PlatformCriticalSection.h"

#include <cstdint>
#include <functional>

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;

class NetworkASync {
public:
    // Registers the object (a fresh id, never reused in the process).
    explicit NetworkASync(CorePlayer* player);
    virtual ~NetworkASync() = default;
    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    virtual bool isRemovable() const { return autoRemove && closed; }
    virtual void onClosed() {}
    virtual void close() {}
    virtual void waitClosed(int /*remainingMs*/, int /*totalMs*/) {}
    // The object's stream work stops (player shut down or content invalid).
    virtual void stopStream() {}

    bool autoRemove = true;
    bool closed = false;
    uint32_t id = 0;
    NetworkASync* next = nullptr;
    CorePlayer* player = nullptr;
    ScriptPlayer* movie = nullptr;
};

class ASyncManager {
public:
    // The process-wide registry.
    static ASyncManager& shared();

    void add(NetworkASync* object);
    NetworkASync* findLive(uint32_t id);
    NetworkASync* findClosed(uint32_t id);
    // Whether `id` names a live object of another player that is not removable.
    bool isLiveElsewhere(uint32_t id, const CorePlayer* player);
    // Deletes closed auto-removable objects (of `player` only when given);
    // tells the streams of shut-down or failed players to stop.
    void sweep(CorePlayer* player);
    // Shutdown: closes the player's objects, waiting up to `maxWaitMs` (60000).
    void closeAllFor(CorePlayer* player, int maxWaitMs = 60000);
    void closeAll();
    bool hasObjectsOf(const CorePlayer* player);
    // Unlinks without deleting (owners that delete their objects themselves).
    void remove(NetworkASync* object);
    uint32_t lastId() const { return lastId_; }

private:
    ASyncManager();
    void markClosed(NetworkASync* object);

    TMutex lock_;
    NetworkASync* head_ = nullptr;
    uint32_t lastId_ = 0;
};

} // namespace coreplayer
