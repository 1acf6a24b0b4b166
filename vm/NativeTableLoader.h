// Loading a built-in block with its native tables, and the per-toplevel table
// of its class objects by class id.
#pragma once

#include "gc/GCObject.h"
#include "vm/NativeTables.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// Lives on the stack for one block load. The tables are indexed by id so the
// parser finds a method's or class's record without searching.
class NativeTableLoader {
public:
    // Counts of 2^30 or more abort as oversized. A non-null URI list (ended by
    // a null pointer) is registered with the core as versioned URIs.
    NativeTableLoader(AvmCore* core, const char* const* uris, const uint8_t* abcBytes, uint32_t abcLength,
                      uint32_t methodCount, uint32_t classCount);
    ~NativeTableLoader();
    NativeTableLoader(const NativeTableLoader&) = delete;
    NativeTableLoader& operator=(const NativeTableLoader&) = delete;

    // Built-in blocks (loaded with native tables) build each class's
    // bindings when it is first used; set, they are built and checked while
    // the block loads, as every other block's are.
    static bool eagerBuiltinBindings;

    void indexClasses(const NativeClassInfo* classTable);
    void indexMethods(const NativeMethodInfo* methodTable);
    // Parses the block into `domain` with these tables and API version 24 and
    // prepares its scripts; the entry script's environment, or null when the
    // core has no toplevel yet to prepare them in (the built-in block).
    ScriptEnv* loadBlock(Domain* domain);
    // The parsed pool of the last loadBlock.
    PoolObject* pool() const { return pool_; }

    // Null for an id without a record (or out of range).
    const NativeMethodInfo* getNativeInfo(uint32_t methodId) const {
        return methodId < methodCount ? methods[methodId] : nullptr;
    }
    const NativeClassInfo* getNativeClassInfo(uint32_t classId) const {
        return classId < classCount ? classes[classId] : nullptr;
    }

    AvmCore* const core;
    const char* const* const uris;
    const uint8_t* const abcBytes;
    const uint32_t abcLength;
    const NativeMethodInfo** methods;
    const NativeClassInfo** classes;
    const uint32_t methodCount;
    const uint32_t classCount;

private:
    PoolObject* pool_ = nullptr;
};

// The class objects of one built-in block for one toplevel, by class id,
// resolved on first use.
class ClassManifest : public QzGC::GCFinalizedObject {
public:
    static ClassManifest* create(AvmCore* core, uint32_t count, ScriptEnv* env);
    ~ClassManifest() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Aborts through the heap when the block does not define the class.
    ClassClosure* getClassById(uint32_t id);
    // Keeps the first class object of an id.
    void registerClass(uint32_t id, ClassClosure* cls);
    // The entry as it stands (null until resolved or registered).
    ClassClosure* peekClass(uint32_t id) const { return id < count_ ? classes()[id] : nullptr; }
    uint32_t count() const { return count_; }
    ScriptEnv* env() const { return env_; }

private:
    ClassManifest(uint32_t count, ScriptEnv* env);
    ClassClosure** classes() { return reinterpret_cast<ClassClosure**>(this + 1); }
    ClassClosure* const* classes() const { return reinterpret_cast<ClassClosure* const*>(this + 1); }
    ClassClosure* lookupClass(uint32_t id);

    uint32_t count_;
    ScriptEnv* env_;
};

} // namespace skarvel
