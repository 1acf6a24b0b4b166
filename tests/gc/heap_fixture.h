// A fresh process heap for each test; the heap is a singleton.
#pragma once

#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace QzGCTest {

using QzGC::GCHeap;
using QzGC::GCHeapConfig;
using QzGC::MemoryStatus;

// A config independent of the environment the tests run in.
inline GCHeapConfig testConfig(uint32_t initialPages = 64) {
    GCHeapConfig c;
    c.initialSize = initialPages;
    c.heapLimit = GCHeapConfig::kNoLimit;
    c.heapSoftLimit = 0;
    return c;
}

class HeapFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GCHeap::getHeap(), nullptr) << "a previous test leaked the heap"; }
    void TearDown() override { GCHeap::destroy(); }

    GCHeap* start(const GCHeapConfig& c) {
        GCHeap::init(c);
        return GCHeap::getHeap();
    }
};

// Records every status call; optionally frees pages it was given on a request.
class RecordingListener : public QzGC::HeapStatusListener {
public:
    void memoryStatusChange(MemoryStatus oldStatus, MemoryStatus newStatus) override {
        calls.emplace_back(int(oldStatus), int(newStatus));
        if (newStatus == QzGC::kMemFreeRequest && heap && armed) {
            for (void* p : releasable)
                heap->free(p);
            releasable.clear();
        }
    }
    int count(int oldStatus, int newStatus) const {
        int n = 0;
        for (auto& c : calls)
            n += c.first == oldStatus && c.second == newStatus;
        return n;
    }
    std::vector<std::pair<int, int>> calls;
    std::vector<void*> releasable;
    GCHeap* heap = nullptr;
    bool armed = false;
};

} // namespace QzGCTest
