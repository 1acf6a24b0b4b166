// An application domain's named types and definitions with its parent chain,
// and its run-time side in one toplevel (script environments, domain memory).
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "vm/AtomTables.h"
#include "vm/QualifiedNameTable.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

// Every value of the tables below may be this word: a name bound to two
// different things in one namespace set.
constexpr uintptr_t kAmbiguousBinding = ~uintptr_t(0);
template <class T>
inline T* ambiguousValue() { return reinterpret_cast<T*>(kAmbiguousBinding); }
inline bool isAmbiguous(const void* p) { return reinterpret_cast<uintptr_t>(p) == kAmbiguousBinding; }

// Chain entry 0 is the domain itself, then its parent's chain up to the root.
class Domain : public QzGC::GCTraceableObject {
public:
    static Domain* newDomain(AvmCore* core, Domain* parent);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    AvmCore* core() const { return core_; }
    Domain* parent() const { return baseCount_ > 1 ? bases_[1] : nullptr; }
    uint32_t getBaseCount() const { return baseCount_; }
    Domain* getBase(uint32_t i) const { return bases_[i]; }

    // The domain's own tables (no chain walk; DomainMgr does the lookups).
    Traits* getNamedTrait(const String* name, const Namespace* ns) const;
    void addNamedTrait(String* name, Namespace* ns, Traits* traits);
    MethodInfo* getNamedScript(const String* name, const Namespace* ns) const;
    void addNamedScript(String* name, Namespace* ns, MethodInfo* script);

    QualifiedNameTable* namedTraits() const { return namedTraits_; }
    QualifiedNameTable* cachedTraits() const { return cachedTraits_; }
    QualifiedNameTable* namedScripts() const { return namedScripts_; }
    QualifiedNameTable* cachedScripts() const { return cachedScripts_; }

    // The applied Vector class made for a class object; null for a missing or
    // collected entry and for null arguments (which store nothing).
    ClassClosure* getParameterizedType(ClassClosure* type);
    void addParameterizedType(ClassClosure* type, ClassClosure* vectorType);

private:
    Domain(AvmCore* core, Domain* parent, uint32_t baseCount);

    AvmCore* core_;
    QzGC::GCMember<QualifiedNameTable> namedTraits_;
    QzGC::GCMember<QualifiedNameTable> cachedTraits_;
    QzGC::GCMember<QualifiedNameTable> namedScripts_;
    QzGC::GCMember<QualifiedNameTable> cachedScripts_;
    QzGC::GCMember<WeakKeyAtomTable> parameterizedTypes_;
    uint32_t baseCount_;
    Domain* bases_[1]; // baseCount_ entries, allocated inline
};

// Script -> script environment, for one domain environment. Open addressing
// over pointer keys; exactly traced.
class ScriptEnvMap : public QzGC::GCFinalizedObject {
public:
    static ScriptEnvMap* create(QzGC::GC* gc);
    ~ScriptEnvMap() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    ScriptEnv* get(const MethodInfo* script) const;
    void add(MethodInfo* script, ScriptEnv* env);
    uint32_t size() const { return size_; }

private:
    struct Entry {
        MethodInfo* key;
        ScriptEnv* value;
    };
    ScriptEnvMap() = default;
    void grow();
    void put(MethodInfo* key, ScriptEnv* value);

    Entry* entries_ = nullptr; // collected block, traced here
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
};

// Anything that hears of a byte array's storage moving or resizing (the
// byte array side calls this on every change of its buffer or length).
class GlobalMemorySubscriber {
public:
    virtual void notifyGlobalMemoryChanged(uint8_t* newBase, uint64_t newSize) = 0;

protected:
    ~GlobalMemorySubscriber() = default;
};

// What a byte array must offer to serve as domain memory. The byte array
// owner implements it; the domain environment sees only this.
class GlobalMemoryProvider {
public:
    virtual uint8_t* globalMemoryBase() = 0;
    virtual uint64_t globalMemorySize() = 0;
    virtual bool addSubscriber(GlobalMemorySubscriber* subscriber) = 0;
    virtual bool removeSubscriber(GlobalMemorySubscriber* subscriber) = 0;
    // The collected object to keep alive while subscribed (the ByteArray).
    virtual ScriptObject* globalMemoryObject() = 0;

protected:
    ~GlobalMemoryProvider() = default;
};

class DomainEnv : public QzGC::GCFinalizedObject, public GlobalMemorySubscriber {
public:
    static constexpr uint32_t kScratchSize = 1024;
    static constexpr uint64_t kMaxReportedSize = 0x7FFFFFFF;

    static DomainEnv* newDomainEnv(AvmCore* core, Domain* domain, DomainEnv* parent);
    ~DomainEnv() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    AvmCore* core() const { return core_; }
    Domain* domain() const { return domain_; }
    // Its own toplevel, else the nearest parent's; null when none has one.
    Toplevel* toplevel() const;
    void setToplevel(Toplevel* toplevel);
    DomainEnv* parent() const { return baseCount_ > 1 ? bases_[1] : nullptr; }
    uint32_t getBaseCount() const { return baseCount_; }
    DomainEnv* getBase(uint32_t i) const { return bases_[i]; }
    ScriptEnvMap* scriptEnvMap() const { return scriptEnvMap_; }
    // A built-in block's script environments are made at their first lookup
    // (a run uses few of its scripts): the block's environment, toplevel and
    // default XML namespace as they were when it was prepared. One block per
    // domain environment; false (nothing kept) when one is kept already.
    bool deferScriptEnvs(AbcEnv* abcEnv, Toplevel* toplevel, Namespace* dxns);
    // The environment of a script of this domain environment: from the map,
    // else made now when it belongs to the deferred block; null otherwise.
    ScriptEnv* ownScriptEnv(MethodInfo* script);

    // The memory the fast memory instructions address.
    uint8_t* globalMemoryBase() const { return memoryBase_; }
    uint32_t globalMemorySize() const { return memorySize_; }
    GlobalMemoryProvider* globalMemoryProvider() const { return provider_; }
    // False (nothing changes) for storage shorter than 1024 bytes; null
    // returns to the private scratch block.
    bool setDomainMemory(GlobalMemoryProvider* memory);
    void notifyGlobalMemoryChanged(uint8_t* newBase, uint64_t newSize) override;

private:
    DomainEnv(AvmCore* core, Domain* domain, DomainEnv* parent, uint32_t baseCount);

    QzGC::GCMember<ScriptEnvMap> scriptEnvMap_;
    QzGC::GCMember<Domain> domain_;
    Toplevel* toplevel_ = nullptr; // traced
    AbcEnv* deferredAbcEnv_ = nullptr;     // traced
    Toplevel* deferredToplevel_ = nullptr; // traced
    Namespace* deferredDxns_ = nullptr;    // traced
    AvmCore* core_;
    uint8_t* scratch_;             // fixed memory of kScratchSize zero bytes
    uint8_t* memoryBase_;
    uint32_t memorySize_;
    GlobalMemoryProvider* provider_ = nullptr;
    ScriptObject* providerObject_ = nullptr; // traced, keeps the byte array alive
    uint32_t baseCount_;
    DomainEnv* bases_[1]; // baseCount_ entries, allocated inline
};

} // namespace skarvel
