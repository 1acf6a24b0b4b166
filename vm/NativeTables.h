// The records of a built-in block's generated native tables, and the class
// factory template the generated code instantiates per native class.
#pragma once

#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace skarvel {

// One native method: the plain entry, the entry that runs inside a method
// frame (installed only while a sampler hook exists), and its ABC method id.
// A record with methodId -1 ends a table.
struct NativeMethodInfo {
    GprMethodProc thunk;
    GprMethodProc twin;
    int32_t methodId;
};

// One native class. Sizes are byte sizes of the C++ types; 0 means "not
// native here" (plain class object, or instances inherit the base's size).
// A record with classId -1 ends a table.
struct NativeClassInfo {
    ClassClosure* (*classFactory)(VTable* cvtable);
    int32_t classId;
    uint16_t classObjectSize;
    uint16_t classSlotsOffset;
    uint16_t instanceSize;
    uint16_t instanceSlotsOffset;
    uint8_t customConstruct;
    uint8_t restrictedInheritance;
    uint8_t abstractBase;
    uint8_t pad;
};

namespace nativedetail {
// Zeroed collected memory for a class object of a native class: the larger of
// the C++ size and the class traits' total size (declared slots and the
// dynamic table live after the C++ fields), with the flags of a script object.
void* allocClassObject(VTable* cvtable, size_t cppSize);
} // namespace nativedetail

// The class factory of a native class object type T (constructible from its
// class vtable).
template <class T>
ClassClosure* createNativeClass(VTable* cvtable) {
    void* mem = nativedetail::allocClassObject(cvtable, sizeof(T));
    return ::new (mem) T(cvtable);
}

} // namespace skarvel
