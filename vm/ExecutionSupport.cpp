// What running code asks of the core: interrupts, stack limits, the code
// context, compatibility flags and default XML namespace of the running code,
// sampling hooks and the caches.
#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MethodEnv.h"
#include "vm/MethodFrame.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/QCache.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <pthread.h>

#include <cstdlib>

namespace skarvel {

namespace {

// The thread's toplevel, for code that runs without a core pointer. The key
// is made before main and deleted at exit.
struct ToplevelKey {
    // Null key arguments to pthread_key_create mean no destructor runs at thread exit, so a
    // thread's toplevel is only ever a borrowed pointer here.
    pthread_key_t key{};
    // Stays false when key creation fails. setCurrentToplevel then does nothing and
    // currentToplevel returns null, which makes checkStackFromThreadLocal return without testing.
    bool created = false;
    ToplevelKey() { created = pthread_key_create(&key, nullptr) == 0; }
    ~ToplevelKey() {
        if (created)
            pthread_key_delete(key);
    }
};
ToplevelKey gToplevelKey;

// The pool of a frame's method when it is script code of a loaded block.
PoolObject* nonBuiltinPool(MethodEnv* env) {
    // Both the method and its pool must be non-builtin. A null env, a method without a pool and
    // builtin code give null alike, so callers move on to the next frame.
    MethodInfo* m = env ? env->method() : nullptr;
    if (!m || m->isBuiltin())
        return nullptr;
    PoolObject* pool = m->pool();
    return pool && !pool->isBuiltin ? pool : nullptr;
}

} // namespace

// ---- Interrupts and stack limits ----------------------------------------------------

void AvmCore::checkInterrupt(MethodEnv* env) {
    if (interruptRequest.load(std::memory_order_relaxed) == 0)
        return;
    // A null env counts as script code, so the request is handled at once with a null toplevel.
    bool builtin = env && env->method() && env->method()->isBuiltin();
    handleInterruptNow(env ? env->toplevel() : nullptr, !builtin);
}

void AvmCore::checkInterruptIn(MethodInfo* method, Toplevel* toplevel) {
    int32_t reason = interruptRequest.load(std::memory_order_relaxed);
    if (reason == 0)
        return;
    bool builtin = method && method->isBuiltin();
    // A script timeout is handled even inside a builtin method; other reasons wait there, as
    // deferredInterrupt.
    handleInterruptNow(toplevel, !builtin || reason == kScriptTimeout);
}

void AvmCore::handleInterruptNow(Toplevel* toplevel, bool now) {
    // Reading and clearing in one exchange means a request is consumed once, and one posted
    // afterwards is kept for the next check. A kDropInterrupt request ends here and leaves
    // deferredInterrupt as it was.
    int32_t reason = interruptRequest.exchange(0, std::memory_order_relaxed);
    if (reason == kDropInterrupt)
        return;
    if (now) {
        deferredInterrupt = 0;
        handleInterrupt(toplevel, reason);
    } else {
        // There is one slot, so a later deferred reason replaces an earlier one.
        deferredInterrupt = reason;
    }
}

void AvmCore::setStackLimit(uintptr_t limit) {
    minStack = limit;
    // minStack takes the new value in every case, but stackLimit is left alone while a request is
    // pending, because reportStackOverflow also serves requests that surface through the limit
    // test.
    if (interruptRequest.load(std::memory_order_relaxed) == 0)
        stackLimit = limit;
}

void AvmCore::reportStackOverflow(Toplevel* toplevel) {
    if (interruptRequest.load(std::memory_order_relaxed) != 0)
        handleInterruptNow(toplevel, true);
    handleStackOverflow(toplevel);
    // An override that returns breaks the contract.
    std::abort();
}

// Does no comparison of its own: the caller must already have found the stack exhausted, and
// control does not come back normally.
void AvmCore::checkStackOverflow(MethodEnv* env) { reportStackOverflow(env ? env->toplevel() : nullptr); }

void AvmCore::setCurrentToplevel(Toplevel* toplevel) {
    if (gToplevelKey.created)
        pthread_setspecific(gToplevelKey.key, toplevel);
}

Toplevel* AvmCore::currentToplevel() {
    return gToplevelKey.created ? static_cast<Toplevel*>(pthread_getspecific(gToplevelKey.key)) : nullptr;
}

void AvmCore::checkStackFromThreadLocal() {
    Toplevel* toplevel = currentToplevel();
    if (!toplevel)
        return;
    AvmCore* core = toplevel->core();
    // The stack grows downward, so an address below the limit means the reserve has been reached.
    if (stackPointer() < core->stackLimit)
        core->reportStackOverflow(toplevel);
}

// ---- Code context, API version and default XML namespace ----------------------------

CodeContext* AvmCore::codeContext() {
    // Walks from the innermost frame outward. An explicit context on a frame wins; otherwise the
    // first script method supplies its block's context. Builtin frames are passed over, so when
    // script A calls a builtin that asks for the context, it gets A's.
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        if (f->isEmpty())
            continue;
        if (CodeContext* cc = f->cc())
            return cc;
        MethodEnv* env = f->env();
        if (nonBuiltinPool(env) && env->abcEnv())
            return env->abcEnv()->codeContext();
    }
    return nullptr;
}

const CompatibilityFlags* AvmCore::currentCompatibilityFlags() {
    CodeContext* cc = codeContext();
    const CompatibilityFlags* flags = cc ? cc->compatibilityFlags() : nullptr;
    return flags ? flags : defaultCompatibility;
}

int32_t AvmCore::currentApiVersion() {
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        if (f->isEmpty())
            continue;
        if (CodeContext* cc = f->cc()) {
            int32_t api = cc->apiVersion();
            // A negative version means the context has no opinion, and the search goes on with the
            // next frame out without looking at this frame's method.
            if (api >= 0)
                return api;
            continue;
        }
        if (PoolObject* pool = nonBuiltinPool(f->env()))
            return pool->getAPI();
    }
    return defaultApiVersion();
}

Namespace* AvmCore::currentDefaultXmlNamespace() {
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        // Tested before isEmpty, so a namespace set on an otherwise empty frame still counts.
        if (f->hasDxns())
            return f->getDxns();
        if (f->isEmpty() || f->cc())
            continue;
        // Unlike codeContext, this accepts builtin methods too: the nearest one with a scope
        // decides.
        if (MethodEnv* env = f->env(); env && env->scope())
            return env->scope()->getDefaultNamespace();
    }
    return publicNamespace;
}

void AvmCore::setDxns(MethodFrame* frame, String* uri) {
    // The version comes from the running code found by the frame walk, not from the frame that
    // receives the namespace.
    int32_t api = currentApiVersion();
    frame->setDxns(newNamespaceWithApi(uri, Namespace::kPublic, apiIndexOfValue(api)));
}

void AvmCore::setDxnsLate(MethodFrame* frame, Atom uri) { setDxns(frame, internAtom(uri)); }

// ---- Sampling hooks -------------------------------------------------------------------

void AvmCore::setSampleHook(SampleHook* hook) {
    sampleHook = hook;
    samplingEnabled = hook != nullptr;
    // Runs on every change of hook, so a sample left pending under the previous hook is not
    // carried over to the new one.
    clearSamplePending();
}

bool AvmCore::noScriptOnStack() {
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        MethodEnv* env = f->isEmpty() ? nullptr : f->env();
        // Builtin methods count as well; only frames without a method are ignored.
        if (env && env->method())
            return false;
    }
    return true;
}

int32_t AvmCore::collectStackMethods(MethodInfo** methods, int32_t capacity) {
    int32_t n = 0;
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        MethodEnv* env = f->isEmpty() ? nullptr : f->env();
        if (!env || !env->method())
            continue;
        // capacity + 1 signals truncation, not the real depth: with capacity 2 and five methods,
        // the two innermost are stored and 3 is returned.
        if (n == capacity)
            return capacity + 1;
        methods[n++] = env->method();
    }
    return n;
}

String* AvmCore::methodName(MethodInfo* info) { return info ? info->getMethodName() : nullptr; }

// ---- Caches -------------------------------------------------------------------------

void AvmCore::setCacheSize(const CacheSizes& sizes) {
    if (isVerbose(VB_traits)) {
        console_.write("setCacheSize: bindings ").writeInt(sizes.bindings);
        console_.write(" metadata ").writeInt(sizes.metadata).write("\n");
    }
    // The three caches must exist by now; flushCaches, by contrast, accepts null ones.
    bindingCache->resize(sizes.bindings);
    metadataCache->resize(sizes.metadata);
    thirdCache->resize(sizes.third);
}

void AvmCore::flushCaches() {
    for (QCache* c : {bindingCache, metadataCache, thirdCache}) {
        if (c)
            c->flush();
    }
}

namespace {
void clearEntry(RegExpCacheEntry& e) {
    // The counts must be dropped before the reset below overwrites the pointers.
    QzGC::decrementRefOf(e.source);
    QzGC::decrementRefOf(e.flags);
    QzGC::decrementRefOf(e.holder);
    e = RegExpCacheEntry();
}
} // namespace

void AvmCore::clearRegExpCache() {
    for (RegExpCacheEntry& e : regexpCache)
        clearEntry(e);
    regexpLookups = regexpSingleUseEvictions = regexpExtraUses = 0;
    regexpCacheOff = false;
}

RegExpCacheEntry* AvmCore::regexpCacheLookup(String* source, String* flags, bool& found) {
    found = false;
    // Once the cache is off, slot 0 is returned for every pattern with found false, its key and
    // counters untouched.
    if (regexpCacheOff)
        return &regexpCache[0];
    for (RegExpCacheEntry& e : regexpCache) {
        // Keys match by pointer, so equal text in two String objects misses. The source test keeps
        // unused entries from matching a null key.
        if (e.source == source && e.flags == flags && source) {
            e.stamp = ++regexpLookups;
            e.useCount++;
            found = true;
            return &e;
        }
    }
    RegExpCacheEntry* victim = &regexpCache[0];
    for (RegExpCacheEntry& e : regexpCache) {
        // regexpLookups serves as the clock, so the smallest stamp is the least recently used
        // entry; ties go to the lowest index.
        if (e.stamp < victim->stamp)
            victim = &e;
    }
    // Tallies whether caching paid off: an entry evicted after one use was wasted, while one with
    // useCount 4 adds 3 extra uses.
    if (victim->useCount == 1)
        regexpSingleUseEvictions++;
    else if (victim->useCount >= 2)
        regexpExtraUses += victim->useCount - 1;
    // With 150 single-use evictions, 14 extra uses switch the cache off (150 > 140) but 15 do not.
    // This call still fills its entry; the switch takes effect at the next lookup and lasts until
    // clearRegExpCache.
    if (regexpLookups > 1000 && regexpSingleUseEvictions > 10 * regexpExtraUses)
        regexpCacheOff = true;
    clearEntry(*victim);
    victim->stamp = ++regexpLookups;
    victim->useCount = 1;
    // The entry names its key; the caller fills in the compiled pattern.
    QzGC::incrementRefOf(source);
    QzGC::incrementRefOf(flags);
    victim->source = source;
    victim->flags = flags;
    return victim;
}

// Leaves stamps and use counts alone, so asking does not affect which entry is evicted.
bool AvmCore::regexpCacheContains(String* source, String* flags) const {
    if (regexpCacheOff)
        return false;
    for (const RegExpCacheEntry& e : regexpCache) {
        if (e.source == source && e.flags == flags && source)
            return true;
    }
    return false;
}

ScriptObject* AvmCore::newRegExp(ClassClosure* regexpClass, String* source, String* flags) {
    // argv[0] is the receiver and is not counted, hence the argument count of 2 for three atoms.
    Atom argv[3] = {regexpClass->toAtom(), source->toAtom(), flags->toAtom()};
    return atomToScriptObject(regexpClass->construct(2, argv));
}

} // namespace skarvel
