/*
 * Creates and links the dispatch tables that map a method's slot number to its environment. A
 * table is allocated with its slots empty, and resolveSignatures fills them later, sharing the
 * base table's environment for methods that are not overridden and making new ones for the rest.
 * The base therefore has to be linked before the tables derived from it. For a parameterized type,
 * newParameterizedVTable goes through the whole path: traits, class and instance tables, scopes,
 * linking. The tables are collected objects, so pointer stores after construction go through write
 * barriers.
 */
#include "vm/VTable.h"

#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/DomainMgr.h"
#include "vm/ExecutionManager.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScopeChain.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <new>

namespace skarvel {

// The instance creator is copied from the base at construction, so a later change in the base does
// not reach this table. Without a base it starts as the one that throws.
VTable::VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount)
    : toplevel_(toplevel), base_(base), traits_(traits),
      createInstanceProc_(base ? base->createInstanceProc_ : &VTable::impossibleCreateInstance),
      methodCount_(methodCount) {}

VTable* VTable::create(QzGC::GC* gc, Traits* traits, VTable* base, Toplevel* toplevel) {
    // Resolution has to come first: the method count read from the bindings fixes the size of the
    // block for good.
    if (!traits->isResolved())
        traits->resolveWithSupertypes(toplevel);
    TraitsBindings* tb = traits->getTraitsBindings();
    uint32_t count = tb ? tb->methodCount() : 0;
    // The slots follow the object in the same block, one pointer per method: three methods add 24
    // bytes on a 64-bit target.
    size_t bytes = sizeof(VTable) + sizeof(MethodEnv*) * count;
    // Zeroed memory leaves the slots null until linking, so a trace in between finds no stray
    // pointers.
    void* mem = gc->alloc(bytes, QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    // Fields are stored before the table is reachable: no barriers needed.
    return ::new (mem) VTable(traits, base, toplevel, count);
}

ScriptObject* VTable::impossibleCreateInstance(ClassClosure* cls) { cls->toplevel()->throwTypeError(1107); }

// The block is allocated as exact, so a collected pointer added to this class must be marked here
// too.
bool VTable::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(toplevel_);
    gc->markExact(init_);
    gc->markExact(base_);
    gc->markExact(ivtable_);
    gc->markExact(traits_);
    for (uint32_t i = 0; i < methodCount_; i++)
        gc->markExact(methods()[i]);
    return false;
}

void VTable::setInit(MethodEnv* env) { QzGC::GC::GetGC(this)->writeBarrier(this, &init_, env); }

void VTable::setIvtable(VTable* ivtable) { QzGC::GC::GetGC(this)->writeBarrier(this, &ivtable_, ivtable); }

// A slot number beyond the allocated array is ignored; the array cannot grow.
void VTable::setMethod(uint32_t disp, MethodEnv* env) {
    if (disp < methodCount_)
        QzGC::GC::GetGC(this)->writeBarrier(this, &methods()[disp], env);
}

void VTable::resolveSignatures(ScopeChain* scope) {
    // Linking happens once; later calls return here and keep the environments already handed out.
    if (linked_)
        return;
    AvmCore* core = traits_->core;
    if (!traits_->isResolved()) {
        traits_->resolveWithSupertypes(toplevel_);
        if (!traits_->getDeclaringScope())
            traits_->setDeclaringScope(scope->scopeTraits());
    }
    // An initializer set beforehand is kept. newParameterizedVTable depends on this for its
    // instance table.
    if (MethodInfo* init = traits_->getInit(); init && !init_)
        setInit(makeMethodEnv(init, scope));

    TraitsBindings* tb = traits_->getTraitsBindings();
    TraitsBindings* btb = base_ ? base_->traits_->getTraitsBindings() : nullptr;
    uint32_t count = tb ? tb->methodCount() : 0;
    // The array was sized at creation, so a larger count in the bindings is cut to what was
    // allocated.
    if (count > methodCount_)
        count = methodCount_;
    for (uint32_t i = 0; i < count; i++) {
        MethodInfo* m = tb->getMethod(i);
        // Compares method identity slot by slot. With base methods A, B and own methods A, C, D,
        // slot 0 takes the base's environment, while slots 1 and 2 get new ones.
        if (btb && i < btb->methodCount() && i < base_->methodCount_ && btb->getMethod(i) == m && m) {
            // Inherited unchanged: the base's environment serves.
            setMethod(i, base_->methods()[i]);
        } else if (m) {
            setMethod(i, makeMethodEnv(m, scope));
        } else if (core->isVerbose(AvmCore::VB_traits)) {
            // Nothing is stored for a slot without a method, so it stays null.
            PrintWriter& out = core->console();
            out.write("WARNING: empty disp_id ").writeUInt(i).write(" on ");
            traits_->format(out);
            out.write("\n");
        }
    }
    if (base_ && base_->traits_->hasHashtablePointer())
        traits_->setHashtablePointer();
    // Told after the slots are filled, so the listener can look at the finished table.
    if (core->execMgr)
        core->execMgr->notifyVTableResolved(this);
    linked_ = 1;
}

// Makes an environment for the method in the given scope and also registers it with the scope's
// AbcEnv when the method has an id.
MethodEnv* VTable::makeMethodEnv(MethodInfo* method, ScopeChain* scope) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    MethodEnv* env = MethodEnv::create(gc, method, scope);
    int32_t id = method->methodId();
    AbcEnv* abcEnv = scope->abcEnv();
    if (id != -1 && abcEnv) {
        // The first environment registered for an id stays. A later one is still returned and used
        // in this table's slot, but the AbcEnv keeps the earlier one.
        if (!abcEnv->getMethod(uint32_t(id))) {
            abcEnv->setMethod(uint32_t(id), env);
        } else {
            AvmCore* core = traits_->core;
            if (core->isVerbose(AvmCore::VB_traits)) {
                PrintWriter& out = core->console();
                out.write("WARNING: tried to re-register global MethodEnv for ");
                method->print(out);
                out.write("\n");
            }
        }
    }
    return env;
}

uint64_t VTable::bytesUsed() const {
    // Adds the whole chain of bases, so summing this over several tables counts a shared base more
    // than once.
    uint64_t n = base_ ? base_->bytesUsed() : 0;
    n += 36 + 4 * uint64_t(methodCount_);
    for (uint32_t i = 0; i < methodCount_; i++) {
        MethodEnv* env = methods()[i];
        if (!env)
            continue;
        // An environment shared with the base was counted in the recursive call: with three slots
        // of which one is inherited, two methods are added here.
        if (base_ && i < base_->methodCount_ && base_->methods()[i] == env)
            continue;
        n += env->method()->bytesUsed();
    }
    return n;
}

// Runs on the class table of the template, whose init_ and ivtable_ must already be set because
// both are dereferenced below. Traits are reused when the name is already known, but each call
// makes a fresh pair of tables.
VTable* VTable::newParameterizedVTable(Traits* paramTraits, String* fullName) {
    AvmCore* core = traits_->core;
    QzGC::GC* gc = core->gc;
    Toplevel* toplevel = toplevel_;
    Traits* templateCTraits = traits_;
    Traits* vectorITraits = core->traits->vector_itraits;
    PoolObject* pool = vectorITraits->getPool();
    Namespace* ns = templateCTraits->ns();

    // The class traits are registered under the type's name with "$" appended, so that is the name
    // to look up.
    String* className = core->internString(core->concatStrings(fullName, core->newConstantStringLatin1("$")));
    // The lookups keep no state of their own beyond the core.
    DomainMgr domainMgr(core);
    Traits* ctraits = domainMgr.findTraits(pool, className, ns, true);
    if (!ctraits) {
        ctraits = Traits::newParameterizedTraits(templateCTraits, className, ns, templateCTraits->getBase(),
                                                 paramTraits);
        TraitsBindings::build(ctraits, toplevel, true);
        Traits* itraits = pool->resolveParameterizedType(toplevel, vectorITraits, paramTraits);
        ctraits->setItraits(itraits);
        // Registered after the instance traits are attached, so a later lookup finds an entry
        // whose getItraits() can be used directly.
        domainMgr.addNamedTraits(pool, className, ns, ctraits);
    }
    Traits* itraits = ctraits->getItraits();

    // The class table derives from the instance table of classClass, or has no base if classClass
    // is not set yet.
    VTable* classIvtable = toplevel->classClass ? toplevel->classClass->ivtable() : nullptr;
    VTable* cvtab = core->newVTable(ctraits, classIvtable, toplevel);
    // The instance table derives from the template's instance table and so can share its unchanged
    // methods.
    VTable* ivtab = core->newVTable(itraits, ivtable_, toplevel);

    // Each table gets a copy of the template's scope with itself as owner.
    ScopeChain* cscope = init_->scope()->cloneWithNewVTable(gc, cvtab, init_->abcEnv());
    // When the template's instance table has no initializer to take a scope from, the new class
    // scope is cloned instead.
    ScopeChain* iscope = ivtable_->init_ ? ivtable_->init_->scope()->cloneWithNewVTable(gc, ivtab, init_->abcEnv())
                                         : cscope->cloneWithNewVTable(gc, ivtab, init_->abcEnv());
    // Must precede resolveSignatures, which would otherwise make a new environment for the
    // initializer instead of using the template's.
    ivtab->setInit(ivtable_->init_);
    cvtab->setIvtable(ivtab);
    ivtab->resolveSignatures(iscope);
    cvtab->resolveSignatures(cscope);
    return cvtab;
}

} // namespace skarvel
