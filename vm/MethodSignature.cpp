/*
 * Builds the record a call checks its arguments against, held in one collected block with the
 * parameter types, default atoms and one kind byte per parameter. create() leaves parameters
 * untyped; the setters then store real types, and kindsPassing() condenses each into a mask of
 * atom tags. argsFit() reads the masks first and turns to argIsExactInstance() when a tag does not
 * settle the matter.
 */
#include "vm/MethodSignature.h"

#include "gc/GC.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

namespace skarvel {

MethodSignature::MethodSignature(int32_t paramCount, int32_t optionalCount)
    : paramCount_(paramCount), optionalCount_(optionalCount), restOffset_(int32_t(sizeof(Atom)) * (paramCount + 1)),
      minArgc_(paramCount - optionalCount), argcSpan_(uint32_t(optionalCount)) {
    // Set in the body because kinds() reads paramCount_ and optionalCount_, which are declared
    // after kinds_ and so are initialised later than it.
    kinds_ = kinds();
}

MethodSignature* MethodSignature::create(QzGC::GC* gc, int32_t paramCount, int32_t optionalCount) {
    // The order must match types(), defaults() and kinds(), with the single bytes last so the
    // words before them stay aligned. Two parameters, one of them optional, take 3 pointers, 1
    // atom and 3 bytes.
    size_t extra = sizeof(Traits*) * size_t(paramCount + 1) + sizeof(Atom) * size_t(optionalCount) +
                   size_t(paramCount + 1);
    void* mem = gc->alloc(sizeof(MethodSignature) + extra, QzGC::GC::kContainsPointers | QzGC::GC::kExact |
                                                              QzGC::GC::kZero);
    MethodSignature* ms = ::new (mem) MethodSignature(paramCount, optionalCount);
    for (int32_t i = 0; i < optionalCount; i++)
        ms->defaults()[i] = undefinedAtom;
    for (int32_t i = 0; i <= paramCount; i++)
        ms->kinds()[i] = 0xFF;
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

namespace {

constexpr uint8_t tagBit(Atom tag) { return uint8_t(1u << tag); }

// The atom tags whose non-null values need no conversion to `t` (the same
// answers as the interpreter's kind test, less the int atoms that uint
// refuses when negative and the objects of class types).
uint8_t kindsPassing(const Traits* t) {
    if (!t)
        return 0xFF;
    switch (t->getBuiltinType()) {
    case BUILTIN_object:
        return uint8_t(~tagBit(kSpecialType));
    case BUILTIN_boolean:
        return tagBit(kBooleanType);
    case BUILTIN_int:
        return tagBit(kIntptrType);
    case BUILTIN_number:
        return tagBit(kIntptrType) | tagBit(kDoubleType);
    case BUILTIN_string:
        return tagBit(kStringType);
    case BUILTIN_namespace:
        return tagBit(kNamespaceType);
    case BUILTIN_void:
        return tagBit(kSpecialType);
    case BUILTIN_uint:
    case BUILTIN_null:
        return 0;
    default:
        return MethodSignature::kExactInstance;
    }
}

} // namespace

void MethodSignature::setReturnTraits(Traits* t) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &returnTraits_, t);
    returnKinds_ = kindsPassing(t);
}

// Traits are compared by identity, so an instance of a subclass gives false and needs the full
// test. isObject() must precede the cast.
bool MethodSignature::argIsExactInstance(int32_t i, Atom a) const {
    return argTakesExactInstance(i) && isObject(a) &&
           static_cast<ScriptObject*>(atomPtr(a))->vtable->traits() == paramTraits(i);
}

// Type and mask must change together, since argFitsByKind() decides from the mask without looking
// at the type.
void MethodSignature::setParamTraits(int32_t i, Traits* t) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &types()[i], t);
    kinds()[i] = kindsPassing(t);
}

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
    // Stack 5, locals 3 and scopes 2 make sum 11: frameSize_ is 10, while frameBytes_ covers 11
    // words. With 4 locals both come to 12.
    frameSize_ = int32_t(sum & ~int64_t(1));
    frameBytes_ = size_t(sum) * sizeof(Atom);
}

} // namespace skarvel
