// The run-time side of one parsed block in one domain environment: its code
// context, the first method environment made for each method id, and the
// find-definition cache of the interpreter.
#pragma once

#include "gc/GCObject.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

// One entry per multiname index: null or the global object found for it.
// Traced in chunks of 500 entries per marking step.
class FinddefTable : public QzGC::GCTraceableObject {
public:
    static constexpr uint32_t kMaxCount = 0x40000000;
    static constexpr size_t kTraceChunk = 500;

    // Aborts as oversized above kMaxCount.
    static FinddefTable* create(QzGC::GC* gc, uint32_t count);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    uint32_t length() const { return count_; }
    ScriptObject* get(uint32_t i) const { return i < count_ ? entries()[i] : nullptr; }
    void set(uint32_t i, ScriptObject* obj);
    void clear();

private:
    explicit FinddefTable(uint32_t count) : count_(count) {}
    ScriptObject** entries() { return reinterpret_cast<ScriptObject**>(this + 1); }
    ScriptObject* const* entries() const { return reinterpret_cast<ScriptObject* const*>(this + 1); }

    uint32_t count_;
};

class AbcEnv : public QzGC::GCFinalizedObject {
public:
    static constexpr uint32_t kMaxCounterMethods = 0x20000000;

    // Room for max(pool method count, 1) method environments.
    static AbcEnv* create(AvmCore* core, PoolObject* pool, CodeContext* codeContext);
    ~AbcEnv() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    PoolObject* pool() const { return pool_; }
    DomainEnv* domainEnv() const { return domainEnv_; }
    CodeContext* codeContext() const { return codeContext_; }
    AvmCore* core() const { return core_; }
    Toplevel* toplevel() const;
    FinddefTable* finddefTable() const { return finddefTable_; }
    // One counter per method id; null unless a debugger existed at creation.
    uint64_t* invocationCounts() const { return invocationCounts_; }

    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* getMethod(uint32_t methodId) const { return methodId < methodCount_ ? methods()[methodId] : nullptr; }
    // Keeps the first environment registered for an id.
    void setMethod(uint32_t methodId, MethodEnv* env);

private:
    AbcEnv(AvmCore* core, PoolObject* pool, CodeContext* codeContext, uint32_t methodCount);
    MethodEnv** methods() { return reinterpret_cast<MethodEnv**>(this + 1); }
    MethodEnv* const* methods() const { return reinterpret_cast<MethodEnv* const*>(this + 1); }

    PoolObject* pool_;
    DomainEnv* domainEnv_;
    CodeContext* codeContext_;
    uint64_t* invocationCounts_ = nullptr; // collected block without pointers
    AvmCore* core_;
    FinddefTable* finddefTable_ = nullptr;
    uint32_t methodCount_;
};

} // namespace skarvel
