#include "vm/MethodSignature.h"

#include "gc/GC.h"

namespace skarvel {

MethodSignature::MethodSignature(int32_t paramCount, int32_t optionalCount)
    : paramCount_(paramCount), optionalCount_(optionalCount), restOffset_(int32_t(sizeof(Atom)) * (paramCount + 1)) {}

MethodSignature* MethodSignature::create(QzGC::GC* gc, int32_t paramCount, int32_t optionalCount) {
    size_t extra = sizeof(Traits*) * size_t(paramCount + 1) + sizeof(Atom) * size_t(optionalCount);
    void* mem = gc->alloc(sizeof(MethodSignature) + extra, QzGC::GC::kContainsPointers | QzGC::GC::kExact |
                                                              QzGC::GC::kZero);
    MethodSignature* ms = ::new (mem) MethodSignature(paramCount, optionalCount);
    for (int32_t i = 0; i < optionalCount; i++)
        ms->defaults()[i] = undefinedAtom;
    return ms;
}

bool MethodSignature::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(returnTraits_);
    for (int32_t i = 0; i <= paramCount_; i++)
        gc->markExact(types()[i]);
    for (int32_t i = 0; i < optionalCount_; i++)
        gc->markAtom(defaults()[i]);
    return false;
}

void MethodSignature::setReturnTraits(Traits* t) { QzGC::GC::GetGC(this)->writeBarrier(this, &returnTraits_, t); }

void MethodSignature::setParamTraits(int32_t i, Traits* t) { QzGC::GC::GetGC(this)->writeBarrier(this, &types()[i], t); }

void MethodSignature::setDefaultValue(int32_t i, Atom value) {
    atomWriteBarrier(QzGC::GC::GetGC(this), this, &defaults()[i], value);
}

void MethodSignature::setFrame(const uint8_t* codeStart, int32_t maxStack, int32_t localCount, int32_t maxScope) {
    codeStart_ = codeStart;
    maxStack_ = maxStack;
    localCount_ = localCount;
    maxScope_ = maxScope;
    // The sum rounded up to an even number of words.
    int64_t sum = int64_t(maxStack) + localCount + maxScope + 1;
    frameSize_ = int32_t(sum & ~int64_t(1));
}

} // namespace skarvel
