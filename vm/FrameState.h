// The verifier's abstract state at one code address: a static type and a
// not-null bit for every local, scope entry and operand-stack entry.
#pragma once

#include "vm/VmForward.h"

#include <cstdint>
#include <cstring>

namespace skarvel {

// One abstract value. A null type means any type ("*").
struct FrameValue {
    Traits* traits = nullptr;
    bool notNull = false;
    bool isWith = false;
};

// Lives in the system heap for one verification; the values follow the
// header in the same allocation (locals, then scope entries, then stack).
class FrameState {
public:
    static FrameState* create(int32_t frameSize, int32_t scopeBase, int32_t stackBase, MethodInfo* info);
    static void destroy(FrameState* s);

    // Copies depths, withBase, the two target flags and all values.
    void init(const FrameState* other);

    FrameValue& value(int32_t i) { return values()[i]; }
    const FrameValue& value(int32_t i) const { return values()[i]; }
    FrameValue& scopeValue(int32_t i) { return values()[scopeBase + i]; }
    const FrameValue& scopeValue(int32_t i) const { return values()[scopeBase + i]; }
    FrameValue& stackValue(int32_t i) { return values()[stackBase + i]; }
    const FrameValue& stackValue(int32_t i) const { return values()[stackBase + i]; }
    // depth 0 is the top of the operand stack.
    FrameValue& peek(int32_t depth = 0) { return stackValue(stackDepth - 1 - depth); }
    const FrameValue& peek(int32_t depth = 0) const { return stackValue(stackDepth - 1 - depth); }
    int32_t sp() const { return stackBase + stackDepth - 1; }

    void setType(int32_t i, Traits* t, bool notNull = false, bool isWith = false) {
        FrameValue& v = values()[i];
        v.traits = t;
        v.notNull = notNull;
        v.isWith = isWith;
    }
    void push(Traits* t, bool notNull = false) { setType(stackBase + stackDepth++, t, notNull); }
    void push(const FrameValue& v) { values()[stackBase + stackDepth++] = v; }
    void pop(int32_t n = 1) { stackDepth -= n; }
    FrameValue& pushScope(Traits* t, bool notNull, bool isWith) {
        setType(scopeBase + scopeDepth, t, notNull, isWith);
        return scopeValue(scopeDepth++);
    }

    FrameValue* values() { return reinterpret_cast<FrameValue*>(this + 1); }
    const FrameValue* values() const { return reinterpret_cast<const FrameValue*>(this + 1); }

    int32_t pc = 0;
    MethodInfo* info = nullptr;
    int32_t scopeDepth = 0;
    int32_t stackDepth = 0;
    int32_t withBase = -1;
    int32_t frameSize = 0;
    int32_t scopeBase = 0;
    int32_t stackBase = 0;
    bool targetOfBackwardsBranch = false;
    bool targetOfExceptionBranch = false;
    bool pending = false;
    FrameState* next = nullptr;

private:
    FrameState() = default;
};

using VerifierFrame = FrameState;

} // namespace skarvel
