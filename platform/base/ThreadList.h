// The threads of one player, suspended and resumed with it.
#pragma once

#include "platform/base/PlatformCriticalSection.h"

#include <cstdint>

class TSafeThread;

class ThreadList {
public:
    static constexpr uint32_t kMaxThreads = 32;

    // Beyond kMaxThreads an addition is ignored: the thread runs, but it is
    // not suspended or resumed with its player.
    void add(TSafeThread* thread);
    // Keeps the order of the others; an unlisted thread changes nothing.
    void remove(TSafeThread* thread);

    void markAllForSuspending();
    void resumeAll();

    uint32_t count();
    bool contains(TSafeThread* thread);
    TSafeThread* at(uint32_t index);

private:
    TSafeThread* threads_[kMaxThreads] = {};
    uint32_t count_ = 0;
    TMutex lock_;
};
