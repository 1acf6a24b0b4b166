#include "player/kit/TMutexLocker.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "gc/GCHeap.h"

using coreplayer::TMutexLocker;

namespace {

TEST(TMutexLocker, HoldsForTheScopeOnEveryPath) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    TMutex mutex;
    PlatformCriticalSection& section = mutex.section();
    {
        TMutexLocker hold(mutex);
        EXPECT_TRUE(section.isHeldByCurrentThread());
        {
            TMutexLocker again(&section); // recursive
            EXPECT_TRUE(section.isHeldByCurrentThread());
        }
        EXPECT_TRUE(section.isHeldByCurrentThread());
    }
    EXPECT_FALSE(section.isHeldByCurrentThread());
    try {
        TMutexLocker hold(&section);
        throw std::runtime_error("leave by exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(section.isHeldByCurrentThread());
    TMutexLocker none(static_cast<PlatformCriticalSection*>(nullptr)); // no lock: nothing to do
}

} // namespace
