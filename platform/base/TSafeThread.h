// The runtime's one thread type. Bodies run inside their own enter frame,
// poll isStopRequested() and call suspendIfMarked() at their safe points.
#pragma once

#include "platform/base/PlatformCriticalSection.h"

#include <cstdint>
#include <pthread.h>

class ThreadList;

using TSafeThreadBody = void (*)(void* userData);

// Start modes: kStartRaisedPriority asks for a higher scheduling precedence
// for the new thread (capture threads); the others change nothing here.
inline constexpr int32_t kStartNormal = 0;
inline constexpr int32_t kStartStreaming = 1;
inline constexpr int32_t kStartRaisedPriority = 2;

class TSafeThread {
public:
    explicit TSafeThread(int32_t kind);
    // Asks the thread to stop and waits up to 2000 ms for it; a thread still
    // running then is cancelled and waited for.
    ~TSafeThread();
    TSafeThread(const TSafeThread&) = delete;
    TSafeThread& operator=(const TSafeThread&) = delete;

    // Starts the body on a new thread, listed in `list` when one is given.
    // Fails (isRunning() stays false, nothing listed) while an earlier stop
    // request is pending or when no thread can be made.
    void start(TSafeThreadBody body, void* userData, int32_t mode, ThreadList* list);

    // Asks the thread to stop and polls every 20 ms until it has ended;
    // false when the time-out passed first (the request stays pending).
    bool join(int32_t timeoutMs);

    // Cancels the running thread at its next cancellation point; its enter
    // frame, list entry and running state are cleaned up on the way out.
    void cancel();

    bool isRunning();
    bool isStopRequested();

    // A suspend point: parks the calling (own) thread while it is marked.
    void suspendIfMarked();
    void markForSuspending();
    void resume();

    int32_t kind() const { return kind_; }
    bool isMarkedForSuspending();
    const char* name() const { return name_; }
    void setName(const char* name) { name_ = name; }

private:
    static void* threadEntry(void* arg);
    bool isCurrentThread();
    void runBody();
    void threadEnded();

    int32_t kind_;
    bool stopRequested_ = false;
    TMutex lock_;
    bool running_ = false;
    TSafeThreadBody body_ = nullptr;
    void* userData_ = nullptr;
    pthread_t handle_{};
    pthread_mutex_t suspendMutex_;
    pthread_cond_t suspendCond_;
    int32_t suspendMark_ = 0;
    ThreadList* list_ = nullptr;
    const char* name_ = nullptr;
    bool raisePriority_ = false;
};
