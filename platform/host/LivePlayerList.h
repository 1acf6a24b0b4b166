// The process's list of live players: players join when made and leave
// when destroyed, also while the list is being walked (a player destroyed
// by a listener of the walk). Removal during a walk leaves a hole instead
// of moving entries, so the walk neither skips nor repeats a player; the
// holes are closed once no walk runs. A walk starts at the cursor and goes
// round once.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qelhost {

class LivePlayerList {
public:
    // False when the list cannot grow.
    bool add(void* player);
    void remove(void* player);
    int32_t count() const { return count_; }
    // The walk's start (a player's slot; moves with compaction).
    void setCursor(size_t index) { cursor_ = index < entries_.size() ? index : 0; }

    class Iterator {
    public:
        explicit Iterator(LivePlayerList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next live player; null at the end.
        void* next();

    private:
        LivePlayerList& list_;
        size_t index_, start_;
        bool wrapped_ = false, done_ = false;
    };

private:
    void compact();
    size_t used() const;

    std::recursive_mutex lock_;
    std::vector<void*> entries_;
    int32_t count_ = 0;
    int32_t depth_ = 0;
    bool dirty_ = false;
    size_t cursor_ = 0;
};

// The set-up count of the process's shared services: the first set-up
// makes them, the last matching teardown releases them.
class SharedServicesCount {
public:
    // True when this set-up is the first (the caller makes the services).
    bool setUp();
    // True when this teardown is the last (the caller releases them).
    bool tearDown();
    int32_t count() const { return count_; }

private:
    std::mutex lock_;
    int32_t count_ = 0;
};

// 3 (local trusted) when the path is one of the trusted paths or lies
// below one ("/" after it), else 0.
int32_t localTrustSandbox(const std::vector<std::string>& trustedPaths, const std::string& path);

} // namespace qelhost
