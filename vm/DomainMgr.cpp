/*
 * Registers named types and scripts and finds them again, then maps a script to its environment.
 * Both kinds of value travel as uintptr_t through the same code, with the Table argument picking
 * the tables. A pool lookup asks the pool's cache, then the domain chain, then the pool's private
 * table, and a registration repeats that search without caching so that it adds only what is still
 * unseen. Script environments are found in a second step, which depends on addNamedScriptEnvs
 * having filled the environment maps after the scripts were named.
 */
#include "vm/DomainMgr.h"

#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/Domain.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PoolObject.h"
#include "vm/QualifiedNameTable.h"

#include <unordered_set>

namespace skarvel {

namespace {

QualifiedNameTable* cacheOf(Domain* d, DomainMgr::Table t) {
    return t == DomainMgr::kTraits ? d->cachedTraits() : d->cachedScripts();
}
QualifiedNameTable* namedOf(Domain* d, DomainMgr::Table t) {
    return t == DomainMgr::kTraits ? d->namedTraits() : d->namedScripts();
}
QualifiedNameTable* poolCacheOf(PoolObject* p, DomainMgr::Table t) {
    return t == DomainMgr::kTraits ? p->cachedTraits.value() : p->cachedScripts.value();
}
QualifiedNameTable* poolNamedOf(PoolObject* p, DomainMgr::Table t) {
    return t == DomainMgr::kTraits ? p->privateNamedTraits.value() : p->privateNamedScripts.value();
}

// Names that can be looked up statically: no runtime parts, not an
// attribute, with a name and at least one namespace.
bool isPlainName(const Multiname& mn) {
    return !mn.isAttr() && !mn.isRtns() && !mn.isRtname() && mn.getName() && mn.namespaceCount() > 0;
}

} // namespace

uintptr_t DomainMgr::findInDomain(Domain* domain, Table table, const String* name, const Namespace* ns, bool cache) {
    return findInChain(domain, table, name, ns, cache, true);
}

// With `ownNamed` false the domain's own named table is left out: the last
// table findInDomain asks, which a registration then asks in its add.
uintptr_t DomainMgr::findInChain(Domain* domain, Table table, const String* name, const Namespace* ns, bool cache,
                                 bool ownNamed) {
    if (!domain)
        return 0;
    // Base 0 is the domain itself and the highest index is the root, which the two loops below
    // rely on.
    uint32_t n = domain->getBaseCount();
    QualifiedNameTable* own = cacheOf(domain, table);
    for (uint32_t i = 0; i < n; i++) {
        uintptr_t v = cacheOf(domain->getBase(i), table)->get(name, ns);
        if (v) {
            // A hit in an ancestor's cache is copied into the domain's own cache, so the next
            // lookup of this name ends at i = 0.
            if (i > 0 && cache)
                own->add(const_cast<String*>(name), const_cast<Namespace*>(ns), v);
            return v;
        }
    }
    // Root first: a parent's definition hides the child's.
    for (uint32_t i = n; i-- > (ownNamed ? 0u : 1u);) {
        Domain* d = domain->getBase(i);
        uintptr_t v = namedOf(d, table)->get(name, ns);
        if (v) {
            // The value goes into the cache of the domain that holds it and of the domain that
            // asked; domains in between are not filled. When i is 0 both are the same cache, so
            // only the second add runs.
            if (cache) {
                if (i > 0)
                    cacheOf(d, table)->add(const_cast<String*>(name), const_cast<Namespace*>(ns), v);
                own->add(const_cast<String*>(name), const_cast<Namespace*>(ns), v);
            }
            return v;
        }
    }
    // A miss is not recorded in a cache, so a name registered later can still be found.
    return 0;
}

template <DomainMgr::Table table>
uintptr_t DomainMgr::findInPool(PoolObject* pool, const String* name, const Namespace* ns, bool cache) {
    QualifiedNameTable* pc = poolCacheOf(pool, table);
    uintptr_t v = pc->get(name, ns);
    if (v)
        return v;
    // The domain chain outranks the pool's private table, so a private entry answers only when no
    // domain binds the name. A pool without a domain gets 0 here and goes on to its private table.
    v = findInDomain(pool->domain(), table, name, ns, cache);
    if (!v)
        v = poolNamedOf(pool, table)->get(name, ns);
    if (v && cache)
        pc->add(const_cast<String*>(name), const_cast<Namespace*>(ns), v);
    return v;
}

template <DomainMgr::Table table>
uintptr_t DomainMgr::findByMultiname(PoolObject* pool, Domain* domain, const Multiname& mn) {
    // Names that need runtime parts yield 0, the same result as a name that is not bound.
    if (!isPlainName(mn))
        return 0;
    uintptr_t found = 0;
    uint32_t count = mn.namespaceCount();
    for (uint32_t i = 0; i < count; i++) {
        Namespace* ns = mn.getNamespace(i);
        if (!ns)
            continue;
        // A non-null pool selects the pool search and domain is then ignored; callers without a
        // pool pass null and search the chain alone. Both forms fill the caches.
        uintptr_t v = pool ? findInPool<table>(pool, mn.getName(), ns, true)
                           : findInDomain(domain, table, mn.getName(), ns, true);
        if (!v)
            continue;
        // Only different values clash. If two namespaces of the set both give v1 the result is v1;
        // if they give v1 and v2 the search stops with kAmbiguousBinding.
        if (found && found != v)
            return kAmbiguousBinding;
        found = v;
    }
    return found;
}

// ---- Types -----------------------------------------------------------------------------------

Traits* DomainMgr::findTraits(PoolObject* pool, const String* name, const Namespace* ns, bool cache) {
    return reinterpret_cast<Traits*>(findInPool<kTraits>(pool, name, ns, cache));
}

Traits* DomainMgr::findTraitsByMultiname(PoolObject* pool, const Multiname& mn) {
    return reinterpret_cast<Traits*>(findByMultiname<kTraits>(pool, nullptr, mn));
}

Traits* DomainMgr::findTraitsByName(PoolObject* pool, const String* name) {
    // Receives the namespace of the match, which this lookup does not need.
    Namespace* ns = nullptr;
    return reinterpret_cast<Traits*>(pool->privateNamedTraits->getFirstByName(name, ns));
}

// Registrations add only what the chain does not see yet. The table added
// to is the last one the lookup would ask, so it answers in its own add (one
// walk of its probe chain instead of a lookup and an insert).
template <DomainMgr::Table table>
void DomainMgr::addToDomain(Domain* domain, String* name, Namespace* ns, uintptr_t value) {
    // The first registration wins, since a name already visible in the chain is left as it is.
    // Without a domain nothing is registered.
    if (domain && !findInChain(domain, table, name, ns, false, false))
        namedOf(domain, table)->addIfUnbound(name, ns, value);
}

template <DomainMgr::Table table>
void DomainMgr::addToPool(PoolObject* pool, String* name, Namespace* ns, uintptr_t value) {
    // findInPool's lookups but its last.
    if (!poolCacheOf(pool, table)->get(name, ns) && !findInDomain(pool->domain(), table, name, ns, false))
        poolNamedOf(pool, table)->addIfUnbound(name, ns, value);
}

void DomainMgr::addNamedTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits) {
    // The epoch advances on each registration call, even when the name turns out to be bound
    // already and no entry is added.
    core_->definitionEpoch++;
    addToDomain<kTraits>(pool->domain(), name, ns, reinterpret_cast<uintptr_t>(traits));
}

void DomainMgr::addNamedInstanceTraits(PoolObject* pool, String* name, Namespace* ns, Traits* traits) {
    core_->definitionEpoch++;
    addToPool<kTraits>(pool, name, ns, reinterpret_cast<uintptr_t>(traits));
}

// ---- Definitions ----------------------------------------------------------------------------

MethodInfo* DomainMgr::findScript(PoolObject* pool, const String* name, const Namespace* ns, bool cache) {
    return reinterpret_cast<MethodInfo*>(findInPool<kScripts>(pool, name, ns, cache));
}

MethodInfo* DomainMgr::findScriptByMultiname(PoolObject* pool, const Multiname& mn) {
    return reinterpret_cast<MethodInfo*>(findByMultiname<kScripts>(pool, nullptr, mn));
}

MethodInfo* DomainMgr::findScriptInDomainByMultiname(Domain* domain, const Multiname& mn) {
    return reinterpret_cast<MethodInfo*>(findByMultiname<kScripts>(nullptr, domain, mn));
}

void DomainMgr::addNamedScript(PoolObject* pool, String* name, Namespace* ns, MethodInfo* script) {
    core_->definitionEpoch++;
    // Scripts in a private namespace, or with no namespace, stay in the pool's own table. The
    // others go to the domain, where lookups from its child domains can see them too.
    if (ns && ns->getKind() != Namespace::kPrivate)
        addToDomain<kScripts>(pool->domain(), name, ns, reinterpret_cast<uintptr_t>(script));
    else
        addToPool<kScripts>(pool, name, ns, reinterpret_cast<uintptr_t>(script));
}

// ---- Script environments -----------------------------------------------------------------------

void DomainMgr::addNamedScriptEnvs(AbcEnv* abcEnv, ScriptEnv* const* envs, uint32_t count) {
    core_->definitionEpoch++;
    PoolObject* pool = abcEnv->pool();
    // Methods that some name is bound to. Collecting them once makes the check for each
    // environment a hash lookup instead of a table scan.
    std::unordered_set<const MethodInfo*> named;
    auto gather = [&](const QualifiedNameTable* t) {
        if (!t)
            return;
        // Positions from next are one-based and 0 ends the walk, hence entryAt(i - 1).
        for (uint32_t i = t->next(0); i; i = t->next(i))
            named.insert(reinterpret_cast<const MethodInfo*>(t->entryAt(i - 1).value));
    };
    gather(pool->privateNamedScripts.value());
    if (pool->domain())
        gather(pool->domain()->namedScripts());
    ScriptEnvMap* map = abcEnv->domainEnv()->scriptEnvMap();
    for (uint32_t i = 0; i < count; i++) {
        ScriptEnv* env = envs[i];
        // Null slots are skipped, and so is a script with no entry in the pool's private table or
        // its domain's own table, for instance one whose names were all hidden by a parent domain.
        if (env && named.count(env->method()))
            map->add(env->method(), env);
    }
}

ScriptEnv* DomainMgr::findScriptEnv(DomainEnv* domainEnv, MethodInfo* script) {
    if (!script)
        return nullptr;
    // The ambiguous marker is not a real method, so it must be translated before anything reads
    // through script.
    if (isAmbiguous(script))
        return ambiguousValue<ScriptEnv>();
    ScriptEnv* env = domainEnv->ownScriptEnv(script);
    if (env)
        return env;
    // The script's environment is sought in the domain that its pool belongs to. Base 0 was asked
    // above, so the walk starts at 1.
    Domain* home = script->pool() ? script->pool()->domain() : nullptr;
    for (uint32_t i = 1; i < domainEnv->getBaseCount(); i++) {
        DomainEnv* de = domainEnv->getBase(i);
        if (de->domain() != home)
            continue;
        env = de->ownScriptEnv(script);
        // A hit is copied into the starting environment's map, so the next call returns early. The
        // walk ends at the first matching domain, hit or miss.
        if (env)
            domainEnv->scriptEnvMap()->add(script, env);
        return env;
    }
    return nullptr;
}

ScriptEnv* DomainMgr::findScriptEnvByMultiname(PoolObject* pool, DomainEnv* domainEnv, const Multiname& mn) {
    return findScriptEnv(domainEnv, findScriptByMultiname(pool, mn));
}

ScriptEnv* DomainMgr::findScriptEnvByMultiname(DomainEnv* domainEnv, const Multiname& mn) {
    return findScriptEnv(domainEnv, findScriptInDomainByMultiname(domainEnv->domain(), mn));
}

ScriptEnv* DomainMgr::findScriptEnvByName(PoolObject* pool, DomainEnv* domainEnv, const String* name) {
    Namespace* ns = nullptr;
    uintptr_t v = pool->cachedScripts->getFirstByName(name, ns);
    Domain* domain = pool->domain();
    // Root first, as in findInChain. The loop is skipped if the pool's cache answered and stops at
    // the first hit, so matches in several namespaces are not reported as ambiguous.
    for (uint32_t i = domain ? domain->getBaseCount() : 0; !v && i-- > 0;)
        v = domain->getBase(i)->namedScripts()->getFirstByName(name, ns);
    if (!v)
        v = pool->privateNamedScripts->getFirstByName(name, ns);
    return findScriptEnv(domainEnv, reinterpret_cast<MethodInfo*>(v));
}

} // namespace skarvel
