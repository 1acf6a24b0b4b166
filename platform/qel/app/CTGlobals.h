// What all players of the process share: the list of live players, the
// counted set-up of the shared services (each player holds one), the
// process's activity mode, the memory-status listener, the built-in HTML
// entity table, the shared table registered once, and the local-trust
// question for paths. One object, made by the host program before its
// players and gone after them; players made without it (tests) share
// nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "gc/GCHeap.h"
#include "platform/host/LivePlayerList.h"

namespace coreplayer {
class BackgroundThreadManager;
}

namespace qelapp {

class CTPlayer;

class CTGlobals : public QzGC::HeapStatusListener {
public:
    CTGlobals();
    ~CTGlobals() override;
    CTGlobals(const CTGlobals&) = delete;
    CTGlobals& operator=(const CTGlobals&) = delete;

    // The process's globals, or null outside the host program.
    static CTGlobals* current();

    // Counted: the first set-up registers the memory listener with the
    // heap, the last teardown removes it again.
    void setUp();
    void tearDown();
    int32_t setUpCount() const { return setUps_; }

    // Each player joins when made and leaves when it goes (with its set-up).
    void registerPlayer(CTPlayer* player);
    void unregisterPlayer(CTPlayer* player);
    int32_t livePlayers() const { return players_.count(); }

    // 1 when a live player is playing in the foreground, else 2 when one
    // runs a background task, else 0 (what the platform would be told of
    // the process's activity; this one keeps it for its log).
    int32_t updateActivityMode();
    int32_t activityMode() const { return activityMode_; }

    // The heap's status: its abort sets the memory-abort flag; the soft
    // limit lets the heap answer while it still stands at the soft limit.
    void memoryStatusChange(QzGC::MemoryStatus oldStatus, QzGC::MemoryStatus newStatus) override;
    bool memoryAborted() const { return memoryAborted_.load(); }

    // The built-in HTML entities: six records of one character, its
    // entity's name and a zero byte ("&amp", "\"quot", "'apos", "<lt",
    // ">gt", then byte 0xA0 and "nbsp").
    static const char* entityTable();

    // A table and its lock that callers share, made on the first
    // registration and kept by the two cells given; later registrations
    // change nothing. Released at the last teardown.
    struct SharedTable {
        std::unordered_map<std::string, void*> entries;
    };
    void registerSharedTable(SharedTable** table, std::recursive_mutex** lock);

    // 3 (local trusted) when the path is an administrator's trusted path or
    // below one, or, when user trust is allowed, a user's; else 0.
    void setTrustedPaths(std::vector<std::string> administrator, std::vector<std::string> user, bool allowUser);
    int32_t localTrustSandbox(const std::string& path);
    bool trustFilesLoaded() const { return trustFilesLoaded_; }

    // The process's CPU worker pool (one worker per processor), made on
    // first use so that a process that never splits work starts none, and
    // kept until the globals go.
    coreplayer::BackgroundThreadManager& workerPool();
    // The configuration's "DisableMulticoreRenderer": a pool made after
    // this holds no workers (disabled), so all split work runs on the
    // caller's thread.
    void setMulticoreDisabled(bool disabled) { multicoreDisabled_ = disabled; }

private:
    void releaseSharedTable();

    std::mutex lock_;
    int32_t setUps_ = 0;
    qelhost::LivePlayerList players_;
    int32_t activityMode_ = 0;
    std::atomic<bool> memoryAborted_{false};
    bool listening_ = false;
    std::unique_ptr<SharedTable> sharedTable_;
    std::unique_ptr<std::recursive_mutex> sharedTableLock_;
    SharedTable** sharedTableCell_ = nullptr;
    std::recursive_mutex** sharedLockCell_ = nullptr;
    std::vector<std::string> administratorPaths_, userPaths_;
    bool allowUserTrust_ = true;
    bool trustFilesLoaded_ = false;
    bool multicoreDisabled_ = false;
    std::unique_ptr<coreplayer::BackgroundThreadManager> workerPool_;
};

} // namespace qelapp
