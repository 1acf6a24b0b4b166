#include "vm/AvmCore.h"

#include "gc/FixedMalloc.h"
#include "gc/GCWeakRef.h"
#include "vm/BuiltinLibrary.h"
#include "vm/CallStackEntry.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Domain.h"
#include "vm/ExecutionManager.h"
#include "vm/FunctionObject.h"
#include "vm/MathUtils.h"
#include "vm/MethodEnv.h"
#include "vm/MethodFrame.h"
#include "vm/MethodInfo.h"
#include "vm/NamespaceSet.h"
#include "vm/PoolObject.h"
#include "vm/QCache.h"
#include "vm/Sampler.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace skarvel {

using QzGC::GC;

// Keeps a pool's weak reference alive and tells the pre-sweep which pools
// still lend their bytes to constant strings.
struct AvmCore::LivePoolNode : public QzGC::GCRoot {
    LivePoolNode(GC* gc, QzGC::GCWeakRef* ref, LivePoolNode* nextNode)
        : GCRoot(gc, &pool, sizeof(pool)), pool(ref), next(nextNode) {}
    QzGC::GCWeakRef* pool;
    LivePoolNode* next;
};

namespace {

// The built-in strings in the order they are interned, with the field each
// goes to. The one-character strings and "" are handled by the constructor.
struct BuiltinName {
    String* AvmCore::*field;
    const char* text;
};

const BuiltinName kBuiltinNamesBeforeNaN[] = {
    {&AvmCore::kconstructor, "constructor"},
    {&AvmCore::kundefined, "undefined"},
    {&AvmCore::knull, "null"},
    {&AvmCore::ktrue, "true"},
    {&AvmCore::kfalse, "false"},
    {&AvmCore::ktoString, "toString"},
    {&AvmCore::ktoLocaleString, "toLocaleString"},
    {&AvmCore::kvalueOf, "valueOf"},
    {&AvmCore::kvalue, "value"},
    {&AvmCore::klength, "length"},
    {&AvmCore::kobject, "object"},
    {&AvmCore::kboolean, "boolean"},
    {&AvmCore::kvoid, "void"},
    {&AvmCore::knumber, "number"},
    {&AvmCore::kstring, "string"},
    {&AvmCore::kxml, "xml"},
    {&AvmCore::kfunction, "function"},
    {&AvmCore::kglobal, "global"},
    {&AvmCore::kcallee, "callee"},
    {&AvmCore::kuri, "uri"},
    {&AvmCore::kprefix, "prefix"},
};

const BuiltinName kBuiltinNamesAfterNaN[] = {
    {&AvmCore::kNeedsDxns, "NeedsDxns"},
    {&AvmCore::kVersion, "Version"},
    {&AvmCore::kanonymousFunc, nullptr}, // "<anonymous>", not interned
    {&AvmCore::klittleEndian, "littleEndian"},
    {&AvmCore::kbigEndian, "bigEndian"},
    {&AvmCore::kparent, "parent"},
    {&AvmCore::kattribute, "attribute"},
    {&AvmCore::kcomment, "comment"},
    {&AvmCore::kprocessing_instruction, "processing-instruction"},
    {&AvmCore::kelement, "element"},
    {&AvmCore::ktext, "text"},
    {&AvmCore::kattributeAdded, "attributeAdded"},
    {&AvmCore::kattributeRemoved, "attributeRemoved"},
    {&AvmCore::kattributeChanged, "attributeChanged"},
    {&AvmCore::knodeAdded, "nodeAdded"},
    {&AvmCore::knodeRemoved, "nodeRemoved"},
    {&AvmCore::knodeChanged, "nodeChanged"},
    {&AvmCore::knamespaceAdded, "namespaceAdded"},
    {&AvmCore::knamespaceRemoved, "namespaceRemoved"},
    {&AvmCore::knamespaceSet, "namespaceSet"},
    {&AvmCore::knameSet, "nameSet"},
    {&AvmCore::ktextSet, "textSet"},
    {&AvmCore::klocalName, "localName"},
    {&AvmCore::kindex, "index"},
    {&AvmCore::kinput, "input"},
    {&AvmCore::kemptyCtor, "emptyCtor"},
    {&AvmCore::kMath, "Math"},
    {&AvmCore::kNumber, "Number"},
    {&AvmCore::kAsterisk, "*"},
    {&AvmCore::kColon, ":"},
    {&AvmCore::kUnderscore, "_"},
    {&AvmCore::kXML1998NS, "http://www.w3.org/XML/1998/namespace"},
    {&AvmCore::kzero, "0"},
    {&AvmCore::kClassS, "Class$"},
    {&AvmCore::kVectorNumber, "Vector.<Number>"},
    {&AvmCore::kVectorint, "Vector.<int>"},
    {&AvmCore::kVectoruint, "Vector.<uint>"},
    {&AvmCore::kVectorAny, "Vector.<*>"},
    {&AvmCore::kExecPolicy, "ExecPolicy"},
    {&AvmCore::kOSR, "OSR"},
};

const BuiltinName kBuiltinNamesAfterChars[] = {
    {&AvmCore::knone, "none"},
    {&AvmCore::knew, "new"},
    {&AvmCore::kstarting, "starting"},
    {&AvmCore::krunning, "running"},
    {&AvmCore::kfinishing, "finishing"},
    {&AvmCore::kterminated, "terminated"},
    {&AvmCore::kfailed, "failed"},
    {&AvmCore::kaborted, "aborted"},
    {&AvmCore::kexception, "exception"},
};

template <size_t N>
void releaseNames(AvmCore* core, const BuiltinName (&names)[N]) {
    for (size_t i = N; i-- > 0;) {
        String*& slot = core->*names[i].field;
        QzGC::decrementRefOf(slot);
        slot = nullptr;
    }
}

void holdString(String*& slot, String* s) {
    QzGC::incrementRefOf(s);
    slot = s;
}

} // namespace

void* AvmCore::operator new(size_t size) { return QzGC::fixedPoolAlloc(size); }
void AvmCore::operator delete(void* p) { QzGC::fixedPoolFree(p); }

AvmCore::AvmCore(GC* collector, int32_t series)
    : GCRoot(collector),
      StringFactory(collector),
      apiSeries(series),
      apiSeriesBit(series >= 0 && series < 32 ? 1u << series : 0),
      gc(collector),
      observer(collector, this),
      interns(collector, *this, series) {
    bindingCache = QCache::create(gc, CacheSizes::kDefaultBindings);
    metadataCache = QCache::create(gc, CacheSizes::kDefaultMetadata);
    thirdCache = QCache::create(gc, CacheSizes::kDefaultThird);
    emptySupertypes_ = static_cast<Traits**>(gc->alloc(sizeof(Traits*), GC::kContainsPointers | GC::kZero));

    coreCell = static_cast<AvmCore**>(gc->alloc(sizeof(AvmCore*), GC::kZero));
    *coreCell = this;
    gc->setCore(this);

    for (const BuiltinName& n : kBuiltinNamesBeforeNaN)
        holdString(this->*n.field, internConstantStringLatin1(n.text));
    kNaN = allocDoubleAtom(gc, std::numeric_limits<double>::quiet_NaN());
    for (const BuiltinName& n : kBuiltinNamesAfterNaN)
        holdString(this->*n.field,
                   n.text ? internConstantStringLatin1(n.text) : newConstantStringLatin1("<anonymous>"));
    for (uint32_t c = 0; c < 128; c++)
        holdString(cachedChars[c], internString(cachedChar(c)));
    for (const BuiltinName& n : kBuiltinNamesAfterChars)
        holdString(this->*n.field, internConstantStringLatin1(n.text));
    holdString(booleanStrings[0], kfalse);
    holdString(booleanStrings[1], ktrue);
    holdString(kEmptyString, internString(emptyString()));

    publicNamespace = internNamespace(newNamespaceWithApi(kEmptyString, Namespace::kPublic, 0));
    publicNamespace->incrementRef();
    Namespace* publics[kApiCount];
    for (int32_t i = 0; i < kApiCount; i++) {
        publics[i] = internNamespace(newNamespaceWithApi(kEmptyString, Namespace::kPublic, i));
        publics[i]->incrementRef();
    }
    publicNamespaces = NamespaceSet::create(gc, publics, kApiCount);
    builtinsInterned = true;
}

AvmCore::~AvmCore() {
    delete sampler;
    sampler = nullptr;
    // Collected: the final sweep finalizes it.
    debugger = nullptr;
    flushCaches();
    delete execMgr;
    execMgr = nullptr;
    GC::Free(coreCell);
    coreCell = nullptr;
    gc->setCore(nullptr);
    delete secondaryHook;
    secondaryHook = nullptr;
    while (livePools) {
        LivePoolNode* n = livePools;
        livePools = n->next;
        delete n;
    }
    while (callStack)
        callStack->exit();
    releaseBuiltins();
    clearRegExpCache();
    if (workerState)
        BuiltinLibrary::get().releaseWorkerState(workerState);
    workerState = nullptr;
    GC::Free(domainEnvs_);
    domainEnvs_ = nullptr;
    domainEnvCount_ = domainEnvCapacity_ = 0;
}

void AvmCore::releaseBuiltins() {
    if (!builtinsInterned)
        return;
    for (int32_t i = kApiCount; i-- > 0;)
        QzGC::decrementRefOf(publicNamespaces->nsAt(uint32_t(i)));
    publicNamespaces = nullptr;
    QzGC::decrementRefOf(publicNamespace);
    publicNamespace = nullptr;
    QzGC::decrementRefOf(kEmptyString);
    kEmptyString = nullptr;
    for (String*& s : booleanStrings) {
        QzGC::decrementRefOf(s);
        s = nullptr;
    }
    releaseNames(this, kBuiltinNamesAfterChars);
    for (uint32_t c = 128; c-- > 0;) {
        QzGC::decrementRefOf(cachedChars[c]);
        cachedChars[c] = nullptr;
    }
    releaseNames(this, kBuiltinNamesAfterNaN);
    kNaN = 0;
    releaseNames(this, kBuiltinNamesBeforeNaN);
    builtinsInterned = false;
}

// ---- Virtual operations ----------------------------------------------------------

Sampler* AvmCore::createSampler() { return new Sampler(this); }

void AvmCore::sampleCheck() {
    if (sampler)
        sampler->sample();
    if (sampleHook)
        sampleHook->sample();
    if (!sampler && !sampleHook)
        clearSamplePending();
}

void AvmCore::presweep() {
    purgeLivePools();
    // The intern tables purge their unmarked entries in their own pre-sweep
    // notification; the order against this one does not matter (both only
    // act on unmarked objects).
    clearRegExpCache();
    if (sampler)
        sampler->presweep();
}

void AvmCore::prereap() {
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        MethodEnv* env = f->env();
        FunctionObject* fn = env ? env->getFunctionObject() : nullptr;
        if (!fn)
            continue;
        // As a stack word pointing at it would: the reap keeps it queued.
        uint32_t* word = QzGC::RCObject::compositeAt(fn);
        if (*word != 0)
            *word |= QzGC::RCObject::kPinned;
    }
}

void AvmCore::postreap() {
    if (gc->zct().freedWithReaped() > 0)
        definitionEpoch++;
}

void AvmCore::postsweep() {
    if (sampler)
        sampler->postsweep();
}

const char* AvmCore::domainName(Domain* domain) {
    return domain && domain == builtinDomain ? "builtin" : nullptr;
}

CompatibilityFlags* AvmCore::newCompatibilityFlags(int32_t level) { return new (gc) CompatibilityFlags(level); }

int32_t AvmCore::getLanguageIndex() {
    if (languageIndex < 0)
        languageIndex = 0;
    return languageIndex;
}

int32_t AvmCore::workerQueryA() { return 0; }
void* AvmCore::workerQueryB() { return workerState; }

// ---- Live pools and domain environments -------------------------------------------

void AvmCore::addLivePool(PoolObject* pool) {
    livePools = new LivePoolNode(gc, gc->getWeakRef(pool), livePools);
}

void AvmCore::purgeLivePools() {
    LivePoolNode** link = &livePools;
    while (LivePoolNode* n = *link) {
        auto* pool = static_cast<PoolObject*>(n->pool->peek());
        if (pool && GC::IsMarked(pool)) {
            link = &n->next;
            continue;
        }
        // A pool about to be swept first gives its borrowed strings their
        // own characters; a node whose pool is already gone is useless.
        if (pool)
            pool->dynamicizeStrings();
        *link = n->next;
        delete n;
    }
}

void AvmCore::addDomainEnv(DomainEnv* env) {
    if (domainEnvCount_ == domainEnvCapacity_) {
        int32_t cap = domainEnvCapacity_ ? domainEnvCapacity_ * 2 : 1;
        auto* grown = static_cast<QzGC::GCWeakRef**>(
            gc->alloc(sizeof(QzGC::GCWeakRef*) * size_t(cap), GC::kContainsPointers | GC::kZero));
        for (int32_t i = 0; i < domainEnvCount_; i++)
            gc->writeBarrier(grown, &grown[i], domainEnvs_[i]);
        GC::Free(domainEnvs_);
        domainEnvs_ = grown;
        domainEnvCapacity_ = cap;
    }
    gc->writeBarrier(domainEnvs_, &domainEnvs_[domainEnvCount_++], gc->getWeakRef(env));
}

DomainEnv* AvmCore::domainEnvAt(int32_t index) const {
    if (index < 0 || index >= domainEnvCount_)
        return nullptr;
    return static_cast<DomainEnv*>(domainEnvs_[index]->get());
}

// ---- Strings ------------------------------------------------------------------------

String* AvmCore::newStringLatin1(const char* bytes, int32_t length) { return String::createLatin1(this, bytes, length); }

String* AvmCore::newConstantStringLatin1(const char* text) {
    return String::createLatin1(this, text, -1, String::k8, true);
}

String* AvmCore::newStringUTF8(const char* bytes, int32_t length, bool strict) {
    return String::createUTF8(this, reinterpret_cast<const uint8_t*>(bytes), length, String::kAuto, false, strict);
}

String* AvmCore::newStringFromCString(const char* text) {
    return text ? newStringUTF8(text, int32_t(std::strlen(text))) : emptyString();
}

String* AvmCore::newStringUTF16(const uint16_t* units, int32_t length, bool strict) {
    return String::createUTF16(this, units, length, String::kAuto, false, strict);
}

String* AvmCore::newStringUTF16WithByteOrder(bool machineOrder, const uint16_t* units, int32_t count, bool strict) {
    if (!units || count <= 0)
        return emptyString();
    if (machineOrder)
        return newStringUTF16(units, count, strict);
    size_t bytes = size_t(count) * sizeof(uint16_t);
    uint16_t local[2001];
    QzGC::GCStackAllocFrame frame;
    bool scratch = bytes >= sizeof local;
    auto* swapped = scratch ? static_cast<uint16_t*>(gc->stackAllocPush(bytes, frame)) : local;
    for (int32_t i = 0; i < count; i++)
        swapped[i] = uint16_t((units[i] >> 8) | (units[i] << 8));
    String* s = newStringUTF16(swapped, count, strict);
    if (scratch)
        gc->stackAllocPop(frame);
    return s;
}

String* AvmCore::intToString(int32_t value) { return MathUtils::intToString(this, value); }
String* AvmCore::uintToString(uint32_t value) { return MathUtils::intToString(this, int32_t(value), 10, true); }
String* AvmCore::doubleToString(double value) { return MathUtils::convertDoubleToString(this, value); }

String* AvmCore::concatStrings(String* left, String* right) {
    return String::concat(this, left ? left : knull, right ? right : knull);
}

// ---- Namespaces and API versions ------------------------------------------------------

Namespace* AvmCore::getPublicNamespace(int32_t apiIndex) const {
    if (apiIndex < 0 || apiIndex >= kApiCount || !publicNamespaces)
        return publicNamespace;
    return publicNamespaces->nsAt(uint32_t(apiIndex));
}

int32_t AvmCore::getAPI(PoolObject* pool) { return pool ? pool->getAPI() : currentApiVersion(); }

Namespace* AvmCore::newNamespace(Atom uri, Namespace::Kind kind) {
    if (isNamespace(uri)) {
        auto* ns = static_cast<Namespace*>(atomPtr(uri));
        return new (gc) Namespace(ns->getPrefix(), ns->getURI(), kind, currentApiVersion());
    }
    String* u = nullptr;
    if (ScriptObject* q = isQName(uri)) {
        if (e4x) {
            Atom qu = e4x->qnameUri(q);
            if (!isNull(qu))
                return new (gc) Namespace(undefinedAtom, internAtom(qu), kind, currentApiVersion());
        }
    }
    u = internAtom(uri);
    Atom prefix = u->length() == 0 ? Namespace::stringAtom(kEmptyString) : undefinedAtom;
    return new (gc) Namespace(prefix, u, kind, currentApiVersion());
}

Namespace* AvmCore::newNamespaceE4X(Atom prefix, Atom uri, Namespace::Kind kind) {
    String* u = nullptr;
    if (ScriptObject* q = isQName(uri); q && e4x) {
        Atom qu = e4x->qnameUri(q);
        if (!isNull(qu))
            u = internAtom(qu);
    }
    if (!u)
        u = internAtom(uri);
    Atom p;
    if (u->length() == 0) {
        if (!isUndefined(prefix) && atomToString(prefix)->length() != 0)
            return nullptr;
        p = Namespace::stringAtom(kEmptyString);
    } else if (isUndefined(prefix)) {
        p = undefinedAtom;
    } else {
        String* ps = atomToString(prefix);
        if (ps->length() == 0)
            p = Namespace::stringAtom(kEmptyString);
        else if (isXMLName(prefix))
            p = Namespace::stringAtom(internString(ps));
        else
            p = undefinedAtom;
    }
    return new (gc) Namespace(p, u, kind, currentApiVersion());
}

// ---- Verbose output -------------------------------------------------------------------

bool AvmCore::isVerbose(uint32_t categories, MethodInfo* method) {
    bool on = (categories & verboseFlags) != 0;
    if (!on || !method || !verboseOnly)
        return on;
    return ExecutionManager::isVerbose(this, categories, method);
}

} // namespace skarvel
