// A heap and one collector per test, plus small collected test types.
#pragma once

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "gc/GCRoot.h"
#include "tests/support/ClearStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace QzGCTest {

using namespace QzGC;

inline GCHeapConfig collectorHeapConfig() {
    GCHeapConfig c;
    c.initialSize = 256;
    c.heapLimit = GCHeapConfig::kNoLimit;
    c.heapSoftLimit = 0;
    return c;
}

// A config whose budget never runs out during a test, so that only the test
// itself drives collection work.
inline GCConfig manualConfig(int mode = GCConfig::kIncremental, bool drc = true) {
    GCConfig c;
    c.initialSize = 1u << 20; // 4 GB of allocation before any automatic work
    c.mode = mode;
    c.drc = drc;
    return c;
}

// Counts destructions per object id.
struct DeathLog {
    std::vector<int> deaths;
    void reset(size_t n) { deaths.assign(n, 0); }
    int& operator[](size_t id) {
        if (id >= deaths.size())
            deaths.resize(id + 1, 0);
        return deaths[id];
    }
};
inline DeathLog& deathLog() {
    static DeathLog log;
    return log;
}

class CollectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        deathLog().reset(0);
        startHeap(collectorHeapConfig());
    }
    void TearDown() override {
        stopCollector();
        GCHeap::destroy();
    }
    void startHeap(const GCHeapConfig& hc) {
        ASSERT_EQ(GCHeap::getHeap(), nullptr) << "a previous test leaked the heap";
        GCHeap::init(hc);
        heap = GCHeap::getHeap();
    }
    void startCollector(const GCConfig& c = manualConfig()) {
        stopCollector();
        gc = new GC(heap, c);
    }
    void stopCollector() {
        delete gc;
        gc = nullptr;
    }

    GCHeap* heap = nullptr;
    GC* gc = nullptr;
};

// A finalized, conservatively scanned object.
struct Finalized : public GCFinalizedObject {
    explicit Finalized(int i) : id(i) {}
    ~Finalized() override { deathLog()[size_t(id)]++; }
    int id;
    void* ref = nullptr;
    uintptr_t words[4] = {};
};

// An exactly traced, finalized node with two children.
struct ExactNode : public GCFinalizedObject {
    static void* operator new(size_t size, GC* gc) {
        return gc->alloc(size, GC::kContainsPointers | GC::kFinalize | GC::kExact);
    }
    explicit ExactNode(int i) : id(i) {}
    ~ExactNode() override { deathLog()[size_t(id)]++; }
    bool gcTrace(GC* gc, size_t) override {
        gc->markExact(left);
        gc->markExact(right);
        return false;
    }
    int id;
    GCMember<ExactNode> left;
    GCMember<ExactNode> right;
};

// A counted object that records its destruction.
struct Counted : public RCObject {
    explicit Counted(int i) : id(i) {}
    ~Counted() override { deathLog()[size_t(id)]++; }
    int id;
    GCMember<Counted> child;
};

// Holds counted references; allocated conservatively.
struct Holder : public GCFinalizedObject {
    GCMember<Counted> slot;
    GCMember<Counted> slots[4];
};

// A conservative root over an array of words in non-collected memory.
struct RootArray {
    RootArray(GC* gc, size_t n) : words(n, 0), root(gc, words.data(), n * sizeof(uintptr_t)) {}
    template <typename T>
    void set(size_t i, T* p) {
        words[i] = reinterpret_cast<uintptr_t>(p);
    }
    template <typename T>
    T* get(size_t i) const {
        return reinterpret_cast<T*>(words[i]);
    }
    std::vector<uintptr_t> words;
    GCRoot root;
};

using qeltest::clearStack;

} // namespace QzGCTest
