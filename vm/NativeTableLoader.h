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
    // The build's index of the block's method bodies (three words each: the
    // method, bit 31 set when it has exception handlers; the offset of the
    // body; the offset of its activation traits' count). With it the parser
    // places the bodies without walking them; without (or when its count
    // differs from the block's), the bodies are walked as any block's.
    void indexBodies(const uint32_t* bodyIndex, uint32_t bodyCount) {
        bodies = bodyIndex;
        this->bodyCount = bodyIndex ? bodyCount : 0;
    }
    // The build's index of the block's method infos (two words each: the
    // offset of the info; its flags byte with its name's string index above
    // it; then the offset of the section's end). With it the parser makes
    // the methods without reading each info; without (or when its count
    // differs from the block's), the infos are read as any block's. The
    // pool keeps reading it for the methods it makes at first use, so it is
    // the build's constant data, never a temporary.
    void indexMethodInfos(const uint32_t* index, uint32_t count) {
        methodInfos = index;
        methodInfoCount = index ? count : 0;
    }
    // The build's index of the block's strings and of its multinames: the
    // offset of each entry from index 1, then the offset of the section's
    // end; the counts are the block's. Used as the two above.
    void indexConstants(const uint32_t* strings, uint32_t stringCount, const uint32_t* multinames,
                        uint32_t multinameCount) {
        stringIndex = strings;
        stringIndexCount = strings ? stringCount : 0;
        multinameIndex = multinames;
        multinameIndexCount = multinames ? multinameCount : 0;
    }
    // The build's index of the block's instance and class trait lists and of
    // what the lists and bodies give each method: the class count and the
    // method count; where each class's instance list and class list end;
    // then four words a method: what an instance or class list sets on it
    // (bits 0-4: getter, setter, final, override, sets the default XML
    // namespace; from bit 8: 0, or its declaring type, 2i+1 the instance and
    // 2i+2 the class of class i); its name's entry (the negated multiname of
    // the trait that binds it, else its info's string index); its body's
    // offset (0 without; bit 31 set when the body has exception handlers,
    // bit 30 when it declares activation traits); the offset of its body's
    // activation list. "0" when the build made none. With it (and with the
    // methods made at first use) the parser skips those lists and the
    // bodies of waiting methods; the bindings read the lists when a class is
    // first used, and a method's activation traits are made with it.
    void indexTraits(const uint32_t* index) { traitsIndex = index && index[0] ? index : nullptr; }
    // The class and method counts the traits index was made for (0 without).
    uint32_t traitsClassCount() const { return traitsIndex ? traitsIndex[0] : 0; }
    uint32_t traitsMethodCount() const { return traitsIndex ? traitsIndex[1] : 0; }
    // Cleared, the build's indexes are ignored (the tests compare both ways).
    static bool useBuildIndex;
    // With the index, a built-in block's methods are made at first use;
    // cleared, all of them while the block loads (the tests compare both).
    static bool lazyBuiltinMethods;
    // With the traits index, the instance and class lists are skipped while
    // the block loads; cleared, they are read then (the tests compare both).
    static bool lazyBuiltinTraits;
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
    const uint32_t* bodies = nullptr;
    uint32_t bodyCount = 0;
    const uint32_t* methodInfos = nullptr;
    uint32_t methodInfoCount = 0;
    const uint32_t* stringIndex = nullptr;
    uint32_t stringIndexCount = 0;
    const uint32_t* multinameIndex = nullptr;
    uint32_t multinameIndexCount = 0;
    const uint32_t* traitsIndex = nullptr;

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
