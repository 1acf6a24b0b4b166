/*
 * Holds a domain's name tables and its run-time side: script environments and the memory that the
 * fast memory instructions address. Domain and DomainEnv each store their whole ancestor chain
 * flattened in a trailing array, themselves at index 0, so a chain walk is a plain loop. A script
 * environment is looked up in ScriptEnvMap first; for a script of the deferred block it is created
 * at that first request and then stored there. Domain memory starts on a private scratch block and
 * follows a provider's storage while one is set. Collected pointers are marked by hand, so a new
 * one needs a line in the matching gcTrace.
 */
#include "vm/Domain.h"

#include "gc/FixedMalloc.h"
#include "gc/GCWeakRef.h"
#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/Traits.h"

#include <cstring>
#include <new>

namespace skarvel {

namespace {
constexpr int kExactFlags = QzGC::GC::kZero | QzGC::GC::kContainsPointers | QzGC::GC::kExact;
constexpr uint32_t kInitialTableCapacity = 8;
} // namespace

// ---- Domain ---------------------------------------------------------------------------

Domain* Domain::newDomain(AvmCore* core, Domain* parent) {
    // The class already declares one chain slot, so n - 1 more are allocated behind it. For a
    // parent whose own chain has 2 entries, n is 3 and room for 2 extra pointers is added.
    uint32_t n = parent ? parent->baseCount_ + 1 : 1;
    void* mem = core->gc->alloc(sizeof(Domain) + size_t(n - 1) * sizeof(Domain*), kExactFlags);
    return ::new (mem) Domain(core, parent, n);
}

Domain::Domain(AvmCore* core, Domain* parent, uint32_t baseCount) : core_(core), baseCount_(baseCount) {
    QzGC::GC* gc = core->gc;
    namedTraits_ = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, kInitialTableCapacity);
    cachedTraits_ = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, kInitialTableCapacity);
    namedScripts_ = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, kInitialTableCapacity);
    cachedScripts_ = new (gc) QualifiedNameTable(QualifiedNameTable::kObjects, kInitialTableCapacity);
    parameterizedTypes_ = WeakKeyAtomTable::create(gc);
    bases_[0] = this;
    // Shifts the parent's chain by one: the parent itself lands at index 1, the grandparent at 2.
    // Without a parent, baseCount is 1, the body does not run and the null parent is not read.
    for (uint32_t i = 1; i < baseCount; i++)
        gc->writeBarrier(this, &bases_[i], parent->bases_[i - 1]);
}

bool Domain::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(namedTraits_.value());
    gc->markExact(cachedTraits_.value());
    gc->markExact(namedScripts_.value());
    gc->markExact(cachedScripts_.value());
    gc->markExact(parameterizedTypes_.value());
    // Starts at 1 because entry 0 is this object, which is already being traced.
    for (uint32_t i = 1; i < baseCount_; i++)
        gc->markExact(bases_[i]);
    return false;
}

// The result can be the kAmbiguousBinding word instead of a real Traits, so test it with
// isAmbiguous before dereferencing.
Traits* Domain::getNamedTrait(const String* name, const Namespace* ns) const {
    return reinterpret_cast<Traits*>(namedTraits_->get(name, ns));
}

void Domain::addNamedTrait(String* name, Namespace* ns, Traits* traits) {
    namedTraits_->add(name, ns, reinterpret_cast<uintptr_t>(traits));
}

MethodInfo* Domain::getNamedScript(const String* name, const Namespace* ns) const {
    return reinterpret_cast<MethodInfo*>(namedScripts_->get(name, ns));
}

void Domain::addNamedScript(String* name, Namespace* ns, MethodInfo* script) {
    namedScripts_->add(name, ns, reinterpret_cast<uintptr_t>(script));
}

ClassClosure* Domain::getParameterizedType(ClassClosure* type) {
    if (!type)
        return nullptr;
    // A word of 7 or less is a bare tag with no pointer behind it; the test below rejects it
    // before atomPtr is used.
    Atom v = parameterizedTypes_->get(pointerToAtom(type, kObjectType));
    // Values are weak references, stored with the double tag so that they are
    // neither counted nor taken for objects.
    if (!isDouble(v) || v <= 7)
        return nullptr;
    return static_cast<ClassClosure*>(static_cast<QzGC::GCWeakRef*>(atomPtr(v))->get());
}

void Domain::addParameterizedType(ClassClosure* type, ClassClosure* vectorType) {
    if (!type || !vectorType)
        return;
    QzGC::GCWeakRef* ref = core_->gc->getWeakRef(vectorType);
    parameterizedTypes_->add(pointerToAtom(type, kObjectType), pointerToAtom(ref, kDoubleType));
}

// ---- ScriptEnvMap -------------------------------------------------------------------------

ScriptEnvMap* ScriptEnvMap::create(QzGC::GC* gc) {
    return new (gc, QzGC::GC::kContainsPointers | QzGC::GC::kExact) ScriptEnvMap();
}

ScriptEnvMap::~ScriptEnvMap() {
    entries_ = nullptr;
    capacity_ = size_ = 0;
}

bool ScriptEnvMap::gcTrace(QzGC::GC* gc, size_t) {
    if (!entries_)
        return false;
    // The entry block holds no pointers of its own: it is traced from here.
    gc->markExact(entries_);
    // Keys and values are both marked, so a stored script and its environment live as long as the
    // map does.
    for (uint32_t i = 0; i < capacity_; i++) {
        if (entries_[i].key) {
            gc->markExact(entries_[i].key);
            gc->markExact(entries_[i].value);
        }
    }
    return false;
}

namespace {
// The shift drops the low three bits, which carry no information for 8-byte aligned objects. The
// mask must be a power of two minus one: address 0x1238 becomes 0x247, and with mask 7 lands in
// slot 7.
uint32_t hashPointer(const void* p, uint32_t mask) {
    uintptr_t v = reinterpret_cast<uintptr_t>(p) >> 3;
    return uint32_t(v ^ (v >> 17)) & mask;
}
} // namespace

ScriptEnv* ScriptEnvMap::get(const MethodInfo* script) const {
    if (!entries_ || !script)
        return nullptr;
    uint32_t mask = capacity_ - 1;
    // The step grows by one per probe, which visits every slot of a power-of-two table: from slot
    // 5 of 8 the order is 5, 6, 0, 3, 7, 4, 2, 1. Entries are never removed, so the first empty
    // slot proves the key absent.
    for (uint32_t i = hashPointer(script, mask), step = 1;; i = (i + step++) & mask) {
        if (!entries_[i].key)
            return nullptr;
        if (entries_[i].key == script)
            return entries_[i].value;
    }
}

// Needs a table with a free slot, or the probe would not end; add sees to that. An existing key
// has its value replaced and is not counted again.
void ScriptEnvMap::put(MethodInfo* key, ScriptEnv* value) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    uint32_t mask = capacity_ - 1;
    for (uint32_t i = hashPointer(key, mask), step = 1;; i = (i + step++) & mask) {
        Entry& e = entries_[i];
        if (!e.key || e.key == key) {
            if (!e.key)
                size_++;
            gc->writeBarrier(this, &e.key, key);
            gc->writeBarrier(this, &e.value, value);
            return;
        }
    }
}

void ScriptEnvMap::grow() {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    uint32_t oldCapacity = capacity_;
    Entry* old = entries_;
    uint32_t capacity = oldCapacity ? oldCapacity * 2 : 8;
    auto* fresh = static_cast<Entry*>(gc->alloc(size_t(capacity) * sizeof(Entry), QzGC::GC::kZero));
    // The old block stays in entries_ until the allocation has returned, so its entries remain
    // traced if that triggers a collection. The new block and capacity must be in place before the
    // loop, because put writes through them, and put also recounts size_ from zero.
    gc->writeBarrier(this, &entries_, fresh);
    capacity_ = capacity;
    size_ = 0;
    for (uint32_t i = 0; i < oldCapacity; i++)
        if (old[i].key)
            put(old[i].key, old[i].value);
    if (old)
        QzGC::GC::Free(old);
}

// An empty map has capacity 0, so the first add grows it to 8 before put computes its mask. With 8
// slots and 5 entries, 6 * 4 reaches 8 * 3 and the table doubles to 16.
void ScriptEnvMap::add(MethodInfo* script, ScriptEnv* env) {
    if (!script)
        return;
    // Load factor below 3/4 keeps every probe sequence short and finite.
    if (uint64_t(size_ + 1) * 4 >= uint64_t(capacity_) * 3)
        grow();
    put(script, env);
}

// ---- DomainEnv -----------------------------------------------------------------------------

DomainEnv* DomainEnv::newDomainEnv(AvmCore* core, Domain* domain, DomainEnv* parent) {
    // Sized like Domain's chain, but with kFinalize added: the destructor has to run to give back
    // the scratch block, which the collector does not own.
    uint32_t n = parent ? parent->baseCount_ + 1 : 1;
    void* mem = core->gc->alloc(sizeof(DomainEnv) + size_t(n - 1) * sizeof(DomainEnv*),
                                kExactFlags | QzGC::GC::kFinalize);
    DomainEnv* env = ::new (mem) DomainEnv(core, domain, parent, n);
    core->addDomainEnv(env);
    return env;
}

DomainEnv::DomainEnv(AvmCore* core, Domain* domain, DomainEnv* parent, uint32_t baseCount)
    : core_(core), baseCount_(baseCount) {
    QzGC::GC* gc = core->gc;
    scriptEnvMap_ = ScriptEnvMap::create(gc);
    domain_ = domain;
    scratch_ = static_cast<uint8_t*>(QzGC::fixedPoolAlloc(kScratchSize));
    std::memset(scratch_, 0, kScratchSize);
    memoryBase_ = scratch_;
    memorySize_ = kScratchSize;
    bases_[0] = this;
    for (uint32_t i = 1; i < baseCount; i++)
        gc->writeBarrier(this, &bases_[i], parent->bases_[i - 1]);
}

DomainEnv::~DomainEnv() {
    // A subscribed byte array holds its subscribers weakly; nothing to undo
    // there (it may be finalized in this same sweep).
    provider_ = nullptr;
    providerObject_ = nullptr;
    toplevel_ = nullptr;
    memoryBase_ = nullptr;
    memorySize_ = 0;
    if (scratch_)
        QzGC::fixedPoolFree(scratch_);
    scratch_ = nullptr;
    scriptEnvMap_.clear();
    domain_.clear();
}

bool DomainEnv::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(scriptEnvMap_.value());
    gc->markExact(domain_.value());
    gc->markExact(toplevel_);
    gc->markExact(deferredAbcEnv_);
    gc->markExact(deferredToplevel_);
    gc->markExact(deferredDxns_);
    // This mark keeps the provider's storage owner alive; provider_ is a plain interface pointer
    // and is not traced.
    gc->markExact(providerObject_);
    for (uint32_t i = 1; i < baseCount_; i++)
        gc->markExact(bases_[i]);
    return false;
}

Toplevel* DomainEnv::toplevel() const {
    for (uint32_t i = 0; i < baseCount_; i++)
        if (bases_[i]->toplevel_)
            return bases_[i]->toplevel_;
    return nullptr;
}

bool DomainEnv::deferScriptEnvs(AbcEnv* abcEnv, Toplevel* toplevel, Namespace* dxns) {
    if (deferredAbcEnv_)
        return false;
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    gc->writeBarrier(this, &deferredAbcEnv_, abcEnv);
    gc->writeBarrier(this, &deferredToplevel_, toplevel);
    gc->writeBarrier(this, &deferredDxns_, dxns);
    return true;
}

ScriptEnv* DomainEnv::ownScriptEnv(MethodInfo* script) {
    if (ScriptEnv* env = scriptEnvMap_->get(script))
        return env;
    // A script from another pool is not created here, and parents are not consulted.
    if (!deferredAbcEnv_ || script->pool() != deferredAbcEnv_->pool())
        return nullptr;
    PoolObject* pool = deferredAbcEnv_->pool();
    for (uint32_t i = 0; i < pool->scriptCount(); i++) {
        Traits* t = pool->getScriptTraits(i);
        if (t && t->getInit() == script) {
            // Uses the toplevel and default namespace captured by deferScriptEnvs, not the current
            // ones. Adding the result to the map makes later lookups return this same environment.
            ScriptEnv* env = core_->initScript(deferredToplevel_, deferredAbcEnv_, t, deferredDxns_);
            scriptEnvMap_->add(script, env);
            return env;
        }
    }
    return nullptr;
}

void DomainEnv::setToplevel(Toplevel* toplevel) { QzGC::GC::GetGC(this)->writeBarrier(this, &toplevel_, toplevel); }

bool DomainEnv::setDomainMemory(GlobalMemoryProvider* memory) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    if (memory) {
        // Checked before anything is touched, so a refusal leaves the current memory in place:
        // 1023 bytes are refused, 1024 accepted.
        if (memory->globalMemorySize() < kScratchSize)
            return false;
        // Setting the same provider again skips the subscription but still refreshes base and size
        // below.
        if (memory != provider_) {
            if (provider_)
                provider_->removeSubscriber(this);
            memory->addSubscriber(this);
            provider_ = memory;
            gc->writeBarrier(this, &providerObject_, memory->globalMemoryObject());
        }
        notifyGlobalMemoryChanged(memory->globalMemoryBase(), memory->globalMemorySize());
        return true;
    }
    if (provider_)
        provider_->removeSubscriber(this);
    provider_ = nullptr;
    providerObject_ = nullptr;
    // The scratch block is zeroed once, at construction, so bytes written to it earlier are still
    // there on return.
    memoryBase_ = scratch_;
    memorySize_ = kScratchSize;
    return true;
}

void DomainEnv::notifyGlobalMemoryChanged(uint8_t* newBase, uint64_t newSize) {
    memoryBase_ = newBase;
    // Clamps before narrowing to 32 bits: a size of 0x100000000 would otherwise turn into 0, and
    // is reported as 0x7FFFFFFF instead.
    memorySize_ = uint32_t(newSize > kMaxReportedSize ? kMaxReportedSize : newSize);
}

} // namespace skarvel
