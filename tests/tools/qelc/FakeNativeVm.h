// Just enough of the VM's native binding interface to compile and call the
// code that nativegen writes.
#pragma once

#include <cstdint>
#include <string>

namespace skarvel {

using Atom = uintptr_t;
constexpr Atom kUndefinedAtom = 4;

class MethodEnv {
public:
    int framesPushed = 0;
    int framesActive = 0;
};

class String {
public:
    std::string text;
};

class Namespace {};

class ScriptObject {
public:
    virtual ~ScriptObject() = default;
};

class ClassClosure : public ScriptObject {};
class VTable {};

using NativeThunk = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);
using NativeClassFactory = ClassClosure* (*)(VTable* cvtable);

struct NativeMethodInfo {
    NativeThunk thunk;
    NativeThunk twin;
    int32_t methodId;
};

struct NativeClassInfo {
    NativeClassFactory classFactory;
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

// Counts the frames it pushes so a test can tell the twin from the thunk.
class NativeMethodFrame {
public:
    explicit NativeMethodFrame(MethodEnv* env) : env_(env) {
        ++env_->framesPushed;
        ++env_->framesActive;
    }
    ~NativeMethodFrame() { --env_->framesActive; }
    NativeMethodFrame(const NativeMethodFrame&) = delete;
    NativeMethodFrame& operator=(const NativeMethodFrame&) = delete;

private:
    MethodEnv* env_;
};

String* nativeConstantString(MethodEnv* env, uint32_t index);
Namespace* nativeConstantNamespace(MethodEnv* env, uint32_t index);
Atom nativeConstantAtom(MethodEnv* env, int kind, uint32_t index);

template <class C>
ClassClosure* createNativeClass(VTable*) {
    static C instance;
    return &instance;
}

}  // namespace skarvel
