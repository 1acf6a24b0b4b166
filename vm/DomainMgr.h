// Registration and lookup of named types and definitions in pools and domain
// chains, and of script environments in domain environment chains. A parent
// domain's entry hides a child's entry of the same name.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class DomainMgr {
public:
    explicit DomainMgr(AvmCore* core) : core_(core) {}

    // ---- Types ----------------------------------------------------------
    Traits* findTraits(PoolObject* pool, const String* name, const Namespace* ns, bool cache = true);
    // Null when not found; ambiguousValue<Traits>() when two namespaces of the
    // set give different types. Only plain names (no runtime parts, no
    // attribute, with a name and a namespace or set) are looked up.
    Traits* findTraitsByMultiname(PoolObject* pool, const Multiname& mn);
    // The pool's private type of that name in any namespace.
    Traits* findTraitsByName(PoolObject* pool, const String* name);
    // Exported type: into the pool's domain unless the chain already sees it.
    void addNamedTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);
    // A class of the pool: into the pool's private table unless the pool sees it.
    void addNamedInstanceTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits);

    // ---- Definitions (scripts, by their init method) ----------------------
    MethodInfo* findScript(PoolObject* pool, const String* name, const Namespace* ns, bool cache = true);
    MethodInfo* findScriptByMultiname(PoolObject* pool, const Multiname& mn);
    // Pool-less form: the domain chain only.
    MethodInfo* findScriptInDomainByMultiname(Domain* domain, const Multiname& mn);
    void addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script);

    // ---- Script environments ----------------------------------------------
    void addNamedScriptEnvs(AbcEnv* abcEnv, ScriptEnv* const* envs, uint32_t count);
    ScriptEnv* findScriptEnv(DomainEnv* domainEnv, MethodInfo* script);
    ScriptEnv* findScriptEnvByMultiname(PoolObject* pool, DomainEnv* domainEnv, const Multiname& mn);
    ScriptEnv* findScriptEnvByMultiname(DomainEnv* domainEnv, const Multiname& mn);
    ScriptEnv* findScriptEnvByName(PoolObject* pool, DomainEnv* domainEnv, const String* name);

    // ---- Chain lookup shared by types and definitions ------------------------
    enum Table { kTraits, kScripts };
    // The value bound to (name, ns) in the domain's chain: caches first (a
    // parent's hit is copied down), then own tables root first. 0 when none.
    static uintptr_t findInDomain(Domain* domain, Table table, const String* name, const Namespace* ns, bool cache);

private:
    static uintptr_t findInChain(Domain* domain, Table table, const String* name, const Namespace* ns, bool cache,
                                 bool ownNamed);
    template <Table table>
    void addToDomain(Domain* domain, String* name, Namespace* ns, uintptr_t value);
    template <Table table>
    void addToPool(PoolObject* pool, String* name, Namespace* ns, uintptr_t value);
    template <Table table>
    uintptr_t findInPool(PoolObject* pool, const String* name, const Namespace* ns, bool cache);
    template <Table table>
    uintptr_t findByMultiname(PoolObject* pool, Domain* domain, const Multiname& mn);

    AvmCore* core_;
};

} // namespace skarvel
