// Start-up of the core, creation of the global toplevel and loading of ABC
// blocks.
#include "vm/AbcEnv.h"
#include "vm/AbcParser.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinLibrary.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClass.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/CompatibilityFlags.h"
#include "vm/Debugger.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/ExecutionManager.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/NativeTableLoader.h"
#include "vm/NativeTables.h"
#include "vm/ObjectClass.h"
#include "vm/PoolObject.h"
#include "vm/Sampler.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace skarvel {

using QzGC::GC;

namespace {

// The class object of a class table: its native factory, else `T`.
template <class T>
ClassClosure* newClassObject(VTable* cvtable) {
    Traits* t = cvtable->traits();
    return t->createClassClosure ? t->createClassClosure(cvtable) : createNativeClass<T>(cvtable);
}

// The scope type chain of a script, made on first use and kept in its traits.
const ScopeTypeChain* scriptScopeTypes(GC* gc, Traits* scriptTraits) {
    // A null declaring scope means that no chain has been made for these traits yet, so a later
    // toplevel using the same traits gets the chain stored here.
    const ScopeTypeChain* stc = scriptTraits->getDeclaringScope();
    if (!stc) {
        stc = ScopeTypeChain::createEmpty(gc, scriptTraits);
        scriptTraits->setDeclaringScope(stc);
    }
    return stc;
}

// Script environments being made for a block, on the collector's scratch
// stack: the collector sees them while the next ones are allocated (a
// native array would leave them unreferenced until they are filed).
class ScratchEnvs {
public:
    // Reserves one pointer per script. The destructor pops the frame, so the slots last only as
    // long as this object, and they are released when an exception unwinds the scope too.
    ScratchEnvs(GC* gc, uint32_t count)
        : gc_(gc), envs_(static_cast<ScriptEnv**>(gc->stackAllocPush(size_t(count) * sizeof(ScriptEnv*), frame_))) {}
    ~ScratchEnvs() { gc_->stackAllocPop(frame_); }
    // A copy would pop the same frame a second time.
    ScratchEnvs(const ScratchEnvs&) = delete;
    ScratchEnvs& operator=(const ScratchEnvs&) = delete;
    ScriptEnv*& operator[](uint32_t i) { return envs_[i]; }
    ScriptEnv* const* data() const { return envs_; }

private:
    GC* gc_;
    // Has to stay declared before envs_. Members are initialised in declaration order, and the
    // push that yields envs_ is handed this frame; in the other order the {} initialiser would
    // reset the frame after the push.
    QzGC::GCStackAllocFrame frame_{};
    ScriptEnv** envs_;
};

} // namespace

// Creates the services and the built-in domain first, then loads the built-in block into that
// domain and flags its methods. initToplevel relies on what is set here: builtinPool,
// builtinDomain, defaultCompatibility and the shared traits. Loading can fail by exception or by a
// null pool, and either one ends the process.
void AvmCore::initBuiltinPool(int32_t debuggerOption) {
    execMgr = new ExecutionManager(this);
    debugger = createDebugger(debuggerOption);
    if (debugger)
        debugger->refreshHooks();
    secondaryHook = createSecondaryHook();
    builtinDomain = Domain::newDomain(this, nullptr);
    defaultCompatibility = newCompatibilityFlags(8);
    try {
        builtinPool = BuiltinLibrary::get().loadVmBlock(this, builtinDomain);
    } catch (const AbcLoadError& e) {
        std::fprintf(stderr, "internal error: the built-in block does not load: %s\n", e.what());
        std::abort();
    }
    if (!builtinPool) {
        std::fprintf(stderr, "internal error: the built-in block does not load\n");
        std::abort();
    }
    // object_itraits doubles as the mark that the shared types are filled in; when it is already
    // set, both calls are skipped.
    if (!traits->object_itraits) {
        traits->initInstanceTypes(builtinPool);
        traits->initClassTypes(builtinPool);
    }
    // Interrupts arriving while built-in code runs are deferred.
    builtinPool->setFlagsOfEveryMethod(MethodInfo::BUILTIN);
    // The initialisers of classes and scripts are flagged one by one through their traits. A null
    // from peekInit means there is nothing to flag.
    for (uint32_t i = 0; i < builtinPool->classCount(); i++) {
        if (MethodInfo* init = builtinPool->getClassTraits(i)->peekInit())
            init->setFlags(MethodInfo::BUILTIN);
    }
    for (uint32_t i = 0; i < builtinPool->scriptCount(); i++) {
        if (MethodInfo* init = builtinPool->getScriptTraits(i)->peekInit())
            init->setFlags(MethodInfo::BUILTIN);
    }
    // The sampler is created only when there is a debugger, and createSampler may still return
    // null, which is why initToplevel tests the pointer.
    if (debugger) {
        sampler = createSampler();
        if (sampler)
            sampler->startup();
    }
}

// Object and Class depend on each other, so they are put together by hand in stages: vtables,
// scope chains without values, resolved signatures, class objects, and then the scope values,
// which are those very objects. No initialiser is entered before all of this is in place.
Toplevel* AvmCore::initToplevel(CodeContextCreator& codeContextCreator) {
    DomainEnv* domainEnv = DomainEnv::newDomainEnv(this, builtinDomain, nullptr);
    CodeContext* cc = codeContextCreator.create(domainEnv, defaultCompatibility);
    AbcEnv* abcEnv = AbcEnv::create(this, builtinPool, cc);
    Toplevel* toplevel = createToplevel(abcEnv);
    // The toplevel is created from an AbcEnv whose code context is made from domainEnv, so the
    // link back can be set only now.
    domainEnv->setToplevel(toplevel);

    CallStackEntry fakeFrame;
    if (sampler)
        fakeFrame.initFake(this, internConstantStringLatin1("[newclass]"));

    Namespace* dxns = currentDefaultXmlNamespace();

    Traits* objectI = traits->object_itraits;
    Traits* objectC = traits->object_ctraits;
    Traits* classI = traits->class_itraits;
    Traits* classC = traits->class_ctraits;
    Traits* mainTraits = builtinPool->getScriptTraits(builtinPool->scriptCount() - 1);

    // Each table is created after its base. The tables of both class objects derive from classIVT,
    // because the class objects of Object and Class are themselves instances of Class.
    VTable* objectIVT = newVTable(objectI, nullptr, toplevel);
    VTable* classIVT = newVTable(classI, objectIVT, toplevel);
    VTable* objectCVT = newVTable(objectC, classIVT, toplevel);
    objectCVT->setIvtable(objectIVT);
    VTable* classCVT = newVTable(classC, classIVT, toplevel);
    classCVT->setIvtable(classIVT);
    VTable* mainVT = newVTable(mainTraits, objectIVT, toplevel);

    // Each chain lists the enclosing scope types; the last type is the
    // class's own slot, reserved beyond the chain's size as newclass does.
    Traits* objectCTypes[] = {mainTraits, objectC};
    Traits* objectITypes[] = {mainTraits, objectC, objectI};
    Traits* classCTypes[] = {mainTraits, objectC, classC};
    Traits* classITypes[] = {mainTraits, objectC, classC, classI};
    // The count n includes the class's own type. For classITypes n is 4: three entries go into the
    // chain and classI is passed apart as the extra type, so entries needs room for exactly three.
    // The type chain is kept in the traits and reused, while the ScopeChain is new on each call.
    auto scopeFor = [&](VTable* vt, Traits* const* types, int32_t n) {
        Traits* owner = vt->traits();
        const ScopeTypeChain* stc = owner->getDeclaringScope();
        if (!stc) {
            uintptr_t entries[3];
            for (int32_t i = 0; i + 1 < n; i++)
                entries[i] = reinterpret_cast<uintptr_t>(types[i]);
            stc = ScopeTypeChain::create(gc, owner, nullptr, entries, n - 1, nullptr, types[n - 1]);
            owner->setDeclaringScope(stc);
        }
        return ScopeChain::create(gc, vt, abcEnv, stc, nullptr, dxns);
    };
    ScopeChain* objectCScope = scopeFor(objectCVT, objectCTypes, 2);
    ScopeChain* objectIScope = scopeFor(objectIVT, objectITypes, 3);
    ScopeChain* classCScope = scopeFor(classCVT, classCTypes, 3);
    ScopeChain* classIScope = scopeFor(classIVT, classITypes, 4);
    ScopeChain* mainScope = ScopeChain::create(gc, mainVT, abcEnv, scriptScopeTypes(gc, mainTraits), nullptr, dxns);
    // Bases first: a table shares the environments of its base's methods.
    objectIVT->resolveSignatures(objectIScope);
    classIVT->resolveSignatures(classIScope);
    objectCVT->resolveSignatures(objectCScope);
    classCVT->resolveSignatures(classCScope);
    mainVT->resolveSignatures(mainScope);

    ClassClosure* objectClass = newClassObject<ObjectClass>(objectCVT);
    ClassClosure* classClass = newClassObject<ClassClass>(classCVT);
    objectClass->initPrototypeConstructor();
    classClass->initPrototypeConstructor();
    // Both class objects delegate to Class's prototype, which in turn delegates to Object's
    // prototype, so a lookup on either class object can reach Object's prototype.
    objectClass->setDelegate(classClass->prototypePtr());
    classClass->prototypePtr()->setDelegate(objectClass->prototypePtr());
    classClass->setDelegate(classClass->prototypePtr());

    void* mem = ClassClosure::allocScriptObject(mainVT, sizeof(ScriptObject));
    ScriptObject* global = ::new (mem) ScriptObject(mainVT, objectClass->prototypePtr());
    // The values follow the type arrays above: position 0 is the global, 1 is Object's class
    // object, 2 is Class's. The loops differ because the chains do: objectCScope holds one value,
    // objectIScope and classCScope two, classIScope three.
    for (ScopeChain* s : {objectCScope, objectIScope, classCScope, classIScope})
        s->setScopeInit(gc, 0, global->toAtom());
    for (ScopeChain* s : {objectIScope, classCScope, classIScope})
        s->setScopeInit(gc, 1, objectClass->toAtom());
    classIScope->setScopeInit(gc, 2, classClass->toAtom());

    // Enters the two class initialisers, where present, with the class object as receiver. Normal
    // start-up calls this before any script environment is made; verifyAll calls it only after
    // notifyAbcPrepared. With verifyOnly alone it is not called.
    auto runClassInits = [&]() {
        if (MethodEnv* init = objectCVT->init())
            init->coerceEnter(objectClass->toAtom());
        if (MethodEnv* init = classCVT->init())
            init->coerceEnter(classClass->toAtom());
    };
    if (!verifyOnly && !verifyAll)
        runClassInits();

    ScriptEnv* mainEnv = ScriptEnv::create(gc, mainTraits->getInit(), mainScope);
    mainEnv->setGlobal(global);
    mainVT->setInit(mainEnv);

    uint32_t scriptCount = builtinPool->scriptCount();
    ScratchEnvs envs(gc, scriptCount);
    // Slot 0 belongs to the entry script, which is the last one of the block, and script i goes to
    // slot i + 1. With three scripts the slots stand for scripts 2, 0 and 1.
    envs[0] = mainEnv;
    // With verifyAll the test stops before deferScriptEnvs is called, so every script gets its
    // environment now.
    if (verifyAll || !domainEnv->deferScriptEnvs(abcEnv, toplevel, dxns)) {
        for (uint32_t i = 0; i + 1 < scriptCount; i++)
            envs[i + 1] = initScript(toplevel, abcEnv, builtinPool->getScriptTraits(i), dxns);
    }
    DomainMgr(this).addNamedScriptEnvs(abcEnv, envs.data(), scriptCount);

    ClassManifest* manifest = ClassManifest::create(this, 57, mainEnv);
    toplevel->setMainEntryPoint(mainEnv);
    toplevel->setBuiltinClasses(manifest);

    // The main script is entered only after the toplevel has its entry point and class manifest.
    if (!verifyOnly && !verifyAll) {
        mainEnv->coerceEnter(global->toAtom());
        manifest->getClassById(17); // Error
    }
    execMgr->notifyAbcPrepared(toplevel, abcEnv);
    if (verifyAll) {
        runClassInits();
        mainEnv->coerceEnter(global->toAtom());
    }
    fakeFrame.exit();
    return toplevel;
}

// A null pool is passed on to the caller, and the debugger hears only of blocks that decoded.
PoolObject* AvmCore::parseActionBlock(ScriptBuffer* code, Toplevel* toplevel, Domain* domain,
                                      const NativeTableLoader* natives, int32_t apiVersion) {
    PoolObject* pool = AbcParser::decodeAbc(this, code, toplevel, domain, natives, apiVersion);
    if (pool && debugger)
        debugger->abcLoaded(pool, code->data(), code->length());
    return pool;
}

ScriptEnv* AvmCore::handleActionBlock(ScriptBuffer* code, Toplevel* toplevel, const NativeTableLoader* natives,
                                      CodeContext* codeContext, int32_t apiVersion) {
    // Without a code context, or with one that has no domain environment, the block is decoded
    // into the built-in domain.
    Domain* domain = codeContext && codeContext->domainEnv() ? codeContext->domainEnv()->domain() : builtinDomain;
    PoolObject* pool = parseActionBlock(code, toplevel, domain, natives, apiVersion);
    // prepareActionPool indexes the script at count - 1, so a block without scripts has to be
    // stopped here.
    if (!pool || pool->scriptCount() == 0)
        toplevel->throwVerifyError(1047);
    AbcEnv* abcEnv = AbcEnv::create(this, pool, codeContext);
    return prepareActionPool(toplevel, abcEnv);
}

// Makes the environments and files them under their names, but enters no script; the caller
// receives the entry script's environment. The pool must have at least one script, or count - 1
// would wrap around.
ScriptEnv* AvmCore::prepareActionPool(Toplevel* toplevel, AbcEnv* abcEnv) {
    PoolObject* pool = abcEnv->pool();
    uint32_t count = pool->scriptCount();
    // The new environments live on the collector's scratch stack, which it
    // scans, while the next ones are allocated.
    ScratchEnvs envs(gc, count);
    Namespace* dxns = currentDefaultXmlNamespace();
    envs[0] = initScript(toplevel, abcEnv, pool->getScriptTraits(count - 1), dxns);
    // A built-in block's other scripts get their environments at their first
    // lookup; every other block's are made now.
    bool deferred = pool->isBuiltin && !verifyAll &&
                    abcEnv->domainEnv()->deferScriptEnvs(abcEnv, toplevel, dxns);
    for (uint32_t i = 0; !deferred && i + 1 < count; i++)
        envs[i + 1] = initScript(toplevel, abcEnv, pool->getScriptTraits(i), dxns);
    DomainMgr(this).addNamedScriptEnvs(abcEnv, envs.data(), count);
    execMgr->notifyAbcPrepared(toplevel, abcEnv);
    return envs[0];
}

ScriptEnv* AvmCore::initScript(Toplevel* toplevel, AbcEnv* abcEnv, Traits* scriptTraits, Namespace* dxns) {
    // Null as long as the toplevel has no Object class; the script's table then has no base.
    VTable* objectIVT = toplevel->objectClass ? toplevel->objectClass->ivtable() : nullptr;
    VTable* vt = newVTable(scriptTraits, objectIVT, toplevel);
    ScopeChain* scope = ScopeChain::create(gc, vt, abcEnv, scriptScopeTypes(gc, scriptTraits), nullptr, dxns);
    ScriptEnv* env = ScriptEnv::create(gc, scriptTraits->getInit(), scope);
    // Set last because of a cycle: the environment needs the scope, and the scope needs this
    // table.
    vt->setInit(env);
    return env;
}

VTable* AvmCore::newVTable(Traits* t, VTable* base, Toplevel* toplevel) { return VTable::create(gc, t, base, toplevel); }

} // namespace skarvel
