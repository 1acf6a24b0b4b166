/*
 * Builds the per-block tables that running code looks things up in, and tells the collector what
 * they refer to. Both types keep their array directly behind the object, in the same allocation,
 * so the count passed to the constructor must match the size that create allocated. AbcEnv links
 * its pool, code context, domain environment and a new FinddefTable through write barriers; later
 * stores of objects go through barriers as well. Reads and writes with an index out of range are
 * ignored or give null.
 */
#include "vm/AbcEnv.h"

#include "gc/GCHeap.h"
#include "vm/AvmCore.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/PoolObject.h"

#include <new>

namespace skarvel {

namespace {
constexpr int kExactFlags = QzGC::GC::kZero | QzGC::GC::kContainsPointers | QzGC::GC::kExact;
} // namespace

// ---- FinddefTable -------------------------------------------------------------------

FinddefTable* FinddefTable::create(QzGC::GC* gc, uint32_t count) {
    if (count > kMaxCount)
        QzGC::GCHeap::getHeap()->abortObjectTooLarge();
    void* mem = gc->alloc(sizeof(FinddefTable) + size_t(count) * sizeof(ScriptObject*), kExactFlags);
    return ::new (mem) FinddefTable(count);
}

// Marks one chunk per call and returns true while more remain. With 1200 entries, cursor 2 covers
// 1000 to 1199 and returns false. The 64-bit arithmetic keeps start + kTraceChunk from wrapping.
bool FinddefTable::gcTrace(QzGC::GC* gc, size_t cursor) {
    uint64_t start = uint64_t(cursor) * kTraceChunk;
    if (start >= count_)
        return false;
    uint64_t end = start + kTraceChunk < count_ ? start + kTraceChunk : count_;
    for (uint64_t i = start; i < end; i++)
        gc->markExact(entries()[i]);
    return end < count_;
}

// An index out of range is dropped silently, to match get, which returns null for it.
void FinddefTable::set(uint32_t i, ScriptObject* obj) {
    if (i < count_)
        QzGC::GC::GetGC(this)->writeBarrier(this, &entries()[i], obj);
}

void FinddefTable::clear() {
    for (uint32_t i = 0; i < count_; i++)
        entries()[i] = nullptr;
}

// ---- AbcEnv -------------------------------------------------------------------------

AbcEnv* AbcEnv::create(AvmCore* core, PoolObject* pool, CodeContext* codeContext) {
    uint32_t methods = pool->methodCount();
    // A pool without methods still gets one slot, and methodCount_ is then 1, so getMethod(0)
    // reads a real, null slot.
    uint32_t slots = methods ? methods : 1;
    void* mem = core->gc->alloc(sizeof(AbcEnv) + size_t(slots) * sizeof(MethodEnv*), kExactFlags | QzGC::GC::kFinalize);
    return ::new (mem) AbcEnv(core, pool, codeContext, slots);
}

AbcEnv::AbcEnv(AvmCore* core, PoolObject* pool, CodeContext* codeContext, uint32_t methodCount)
    : core_(core), methodCount_(methodCount) {
    QzGC::GC* gc = core->gc;
    gc->writeBarrier(this, &pool_, pool);
    gc->writeBarrier(this, &codeContext_, codeContext);
    gc->writeBarrier(this, &domainEnv_, codeContext ? codeContext->domainEnv() : nullptr);
    gc->writeBarrier(this, &finddefTable_, FinddefTable::create(gc, pool->constantMnCount()));
    if (core->debugger) {
        uint32_t n = pool->methodCount();
        if (n > kMaxCounterMethods)
            QzGC::GCHeap::getHeap()->abortObjectTooLarge();
        // The block holds plain numbers, so it is allocated without the pointer flag and its
        // contents are not scanned.
        gc->writeBarrier(this, &invocationCounts_, gc->alloc(size_t(n ? n : 1) * sizeof(uint64_t), QzGC::GC::kZero));
    }
}

AbcEnv::~AbcEnv() {
    if (finddefTable_)
        finddefTable_->clear();
    finddefTable_ = nullptr;
    invocationCounts_ = nullptr;
    pool_ = nullptr;
    domainEnv_ = nullptr;
    codeContext_ = nullptr;
}

// Everything is marked in one call, whatever the cursor, hence the false result. core_ is not
// marked here.
bool AbcEnv::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(pool_);
    gc->markExact(domainEnv_);
    gc->markExact(codeContext_);
    gc->markExact(invocationCounts_);
    gc->markExact(finddefTable_);
    for (uint32_t i = 0; i < methodCount_; i++)
        gc->markExact(methods()[i]);
    return false;
}

Toplevel* AbcEnv::toplevel() const { return domainEnv_ ? domainEnv_->toplevel() : nullptr; }

// Later registrations for the same id are ignored, so an environment handed out by getMethod stays
// the registered one.
void AbcEnv::setMethod(uint32_t methodId, MethodEnv* env) {
    if (methodId < methodCount_ && !methods()[methodId])
        core_->gc->writeBarrier(this, &methods()[methodId], env);
}

} // namespace skarvel
