/*
 * Allocates a frame state and its values as one zeroed system-heap block, frees it, and copies one
 * state's contents into another of equal layout.
 */
#include "vm/FrameState.h"

#include "gc/SystemAlloc.h"

#include <new>

namespace skarvel {

FrameState* FrameState::create(int32_t frameSize, int32_t scopeBase, int32_t stackBase, MethodInfo* info) {
    size_t bytes = sizeof(FrameState) + size_t(frameSize) * sizeof(FrameValue);
    void* mem = QzGC::systemAlloc(bytes, QzGC::kSystemAllocZero);
    FrameState* s = new (mem) FrameState();
    for (int32_t i = 0; i < frameSize; i++)
        new (&s->values()[i]) FrameValue();
    s->frameSize = frameSize;
    s->scopeBase = scopeBase;
    s->stackBase = stackBase;
    s->info = info;
    return s;
}

void FrameState::destroy(FrameState* s) {
    if (s)
        QzGC::systemFree(s);
}

void FrameState::init(const FrameState* other) {
    scopeDepth = other->scopeDepth;
    stackDepth = other->stackDepth;
    withBase = other->withBase;
    targetOfBackwardsBranch = other->targetOfBackwardsBranch;
    targetOfExceptionBranch = other->targetOfExceptionBranch;
    // The length is this state's own frameSize, so the other state must hold at least that many
    // values; pc, info, pending and next keep their old contents.
    std::memcpy(static_cast<void*>(values()), other->values(), size_t(frameSize) * sizeof(FrameValue));
}

} // namespace skarvel
