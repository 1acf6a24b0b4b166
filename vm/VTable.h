// The run-time table of a type inside one toplevel: base table, the method
// environment of every method index, the initializer's environment and the
// procedure that creates instances. Linked once, before first use, against
// the scope in which the class or script was created.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// Makes a new instance of a class object's instance type.
using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);

class VTable : public QzGC::GCTraceableObject {
public:
    // Needs room for `methodCount` environments after the object. The
    // creation procedure comes from the base, or throws TypeError 1107
    // without one.
    VTable(Traits* traits, VTable* base, Toplevel* toplevel, uint32_t methodCount);
    // Resolves an unresolved traits first, for its method count.
    static VTable* create(QzGC::GC* gc, Traits* traits, VTable* base, Toplevel* toplevel);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Links the table against `scope`; later calls do nothing.
    void resolveSignatures(ScopeChain* scope);
    // A new environment for `method` in `scope`, registered in the scope's
    // AbcEnv under the method id when that entry is still free.
    MethodEnv* makeMethodEnv(MethodInfo* method, ScopeChain* scope);
    // The class and instance tables of an applied Vector type (called on the
    // Vector$object class table). Returns the class table.
    VTable* newParameterizedVTable(Traits* paramTraits, String* fullName);
    uint64_t bytesUsed() const;

    Toplevel* toplevel() const { return toplevel_; }
    MethodEnv* init() const { return init_; }
    VTable* base() const { return base_; }
    VTable* ivtable() const { return ivtable_; }
    Traits* traits() const { return traits_; }
    CreateInstanceProc createInstanceProc() const { return createInstanceProc_; }
    bool linked() const { return linked_ != 0; }
    uint32_t methodCount() const { return methodCount_; }
    MethodEnv* methodAt(uint32_t disp) const { return disp < methodCount_ ? methods()[disp] : nullptr; }

    void setInit(MethodEnv* env);
    void setIvtable(VTable* ivtable);
    void setMethod(uint32_t disp, MethodEnv* env);
    void setCreateInstanceProc(CreateInstanceProc p) { createInstanceProc_ = p; }

    // The procedure of a table without a base: TypeError 1107.
    static ScriptObject* impossibleCreateInstance(ClassClosure* cls);

private:
    MethodEnv* const* methods() const { return reinterpret_cast<MethodEnv* const*>(this + 1); }
    MethodEnv** methods() { return reinterpret_cast<MethodEnv**>(this + 1); }

    Toplevel* toplevel_;
    MethodEnv* init_ = nullptr;
    VTable* base_;
    VTable* ivtable_ = nullptr;
    Traits* traits_;
    CreateInstanceProc createInstanceProc_;
    uint8_t linked_ = 0;
    uint32_t methodCount_;
};

} // namespace skarvel
