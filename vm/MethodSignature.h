// The resolved form of a method that calls need: parameter and return types,
// optional defaults and the frame sizes of its body. Built from the ABC
// record on demand and held weakly by its MethodInfo, so it can be rebuilt.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class MethodSignature : public QzGC::GCTraceableObject {
public:
    // Room for param_count + 1 types (the receiver first) and optional_count
    // default atoms after the record.
    static MethodSignature* create(QzGC::GC* gc, int32_t paramCount, int32_t optionalCount);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    Traits* returnTraits() const { return returnTraits_; }
    const uint8_t* abc_code_start() const { return codeStart_; }
    int32_t param_count() const { return paramCount_; }
    int32_t optional_count() const { return optionalCount_; }
    int32_t requiredParamCount() const { return paramCount_ - optionalCount_; }
    // Bytes of the unboxed argument area: the receiver and the declared
    // parameters, one 8-byte word each.
    int32_t rest_offset() const { return restOffset_; }
    int32_t max_stack() const { return maxStack_; }
    int32_t local_count() const { return localCount_; }
    int32_t max_scope() const { return maxScope_; }
    int32_t frame_size() const { return frameSize_; }
    bool isNative() const { return isNative_ != 0; }
    // The method needs `arguments` or a rest array, or ignores extra arguments.
    bool allowExtraArgs() const { return allowExtraArgs_ != 0; }
    // Parameter i (1-based); 0 is the receiver. Null means "*".
    Traits* paramTraits(int32_t i) const { return types()[i]; }
    // Default value of optional parameter i (0-based, of optional_count).
    Atom getDefaultValue(int32_t i) const { return defaults()[i]; }
    bool argcOk(int32_t argc) const { return uint32_t(argc - minArgc_) <= argcSpan_; }
    // Whether argument i (1-based) passes its declared type unchanged by its
    // atom tag alone. False means "look closer", not "must convert": null
    // atoms and objects of a class type always take the full test.
    bool argFitsByKind(int32_t i, Atom a) const { return a >= 4 && ((kinds_[i] >> (a & kAtomTagMask)) & 1) != 0; }
    // Bit 0 of a parameter's kinds (no atom has tag 0): the type is a class
    // whose exact instances pass unchanged.
    static constexpr uint8_t kExactInstance = 1;
    bool argTakesExactInstance(int32_t i) const { return (kinds_[i] & kExactInstance) != 0; }
    // Whether arguments 1..min(argc, param_count) all pass their declared
    // types unchanged (by kind, or as exact instances of a class type).
    [[gnu::always_inline]] bool argsFit(int32_t argc, const Atom* argv) const {
        const int32_t n = argc < paramCount_ ? argc : paramCount_;
        for (int32_t i = 1; i <= n; i++)
            if (!argFitsByKind(i, argv[i])) [[unlikely]]
                if (!argIsExactInstance(i, argv[i]))
                    return false;
        return true;
    }
    bool argIsExactInstance(int32_t i, Atom a) const;

    // ---- Entry and return, precomputed for the interpreter -----------------------
    // Bytes of the interpreter frame: registers, scopes, operand stack and one spare word.
    size_t frameBytes() const { return frameBytes_; }
    // No optional parameters, rest array or arguments object: entry copies
    // the arguments and fills the other registers with undefined.
    bool plainEntry() const { return plainArgc_ >= 0; }
    void setPlainEntry(bool on) { plainArgc_ = on ? paramCount_ : -1; }
    // The argument count of a plain entry with every parameter given, else -1.
    int32_t plainArgc() const { return plainArgc_; }
    // Whether a returned value passes the declared return type unchanged by
    // its atom tag alone (any value for "*"). False means "look closer".
    bool returnFitsByKind(Atom a) const {
        return ((returnKinds_ >> (a & kAtomTagMask)) & 1) != 0 && (a >= 4 || returnKinds_ == 0xFF);
    }

    // Filled by MethodInfo::buildMethodSignature; stores go through barriers
    // because a signature may be rebuilt while marking.
    void setReturnTraits(Traits* t);
    void setParamTraits(int32_t i, Traits* t);
    void setDefaultValue(int32_t i, Atom value);
    void setFrame(const uint8_t* codeStart, int32_t maxStack, int32_t localCount, int32_t maxScope);
    void setNative(bool on) { isNative_ = on ? 1 : 0; }
    void setAllowExtraArgs(bool on) {
        allowExtraArgs_ = on ? 1 : 0;
        argcSpan_ = on ? uint32_t(INT32_MAX) - uint32_t(minArgc_) : uint32_t(optionalCount_);
    }

private:
    MethodSignature(int32_t paramCount, int32_t optionalCount);
    Traits** types() const { return reinterpret_cast<Traits**>(const_cast<MethodSignature*>(this) + 1); }
    Atom* defaults() const { return reinterpret_cast<Atom*>(types() + paramCount_ + 1); }
    // One byte per parameter (the receiver first): bit k set when a non-null
    // atom of tag k satisfies the parameter's type as it is.
    uint8_t* kinds() const { return reinterpret_cast<uint8_t*>(defaults() + optionalCount_); }

    // kinds(), kept for the per-argument test of every call.
    uint8_t* kinds_;
    Traits* returnTraits_ = nullptr;
    const uint8_t* codeStart_ = nullptr;
    int32_t paramCount_;
    int32_t optionalCount_;
    int32_t restOffset_;
    int32_t maxStack_ = 0;
    int32_t localCount_ = 0;
    int32_t maxScope_ = 0;
    int32_t frameSize_ = 0;
    size_t frameBytes_ = 0;
    int32_t plainArgc_ = -1;
    // argcOk in one unsigned compare: argc - minArgc_ within [0, argcSpan_].
    int32_t minArgc_;
    uint32_t argcSpan_;
    uint8_t isNative_ = 0;
    uint8_t allowExtraArgs_ = 0;
    uint8_t returnKinds_ = 0xFF;
};

} // namespace skarvel
