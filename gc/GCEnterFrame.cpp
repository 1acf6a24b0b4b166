#include "gc/GCEnterFrame.h"

#include "gc/VMPI.h"

namespace QzGC {

AbortUnwindObject::~AbortUnwindObject() {
    removeFromFrame();
}

void AbortUnwindObject::removeFromFrame() {
    if (frame_)
        frame_->removeUnwindObject(this);
}

GCEnterFrame* GCEnterFrame::current() {
    return GCHeap::currentEnterFrame();
}

GCEnterFrame::GCEnterFrame() {
    GCHeap* heap = GCHeap::getHeap();
    if (!heap || !heap->frameKeyCreated_)
        return;
    previous_ = static_cast<GCEnterFrame*>(getThreadLocal(heap->frameKey_));
    if (previous_ && !previous_->suspended)
        return; // nested entry on this thread: stays inert
    if (previous_)
        currentGC_ = previous_->currentGC_;
    heap_ = heap;
    heap->enterCount_++;
    setThreadLocal(heap->frameKey_, this);
}

GCEnterFrame::~GCEnterFrame() {
    GCHeap* heap = heap_;
    if (!heap)
        return;
    heap_ = nullptr;
    // The heap may have been torn down from inside this entry (shutdown); its
    // frame bookkeeping went with it.
    if (GCHeap::getHeap() != heap)
        return;
    // Anything still registered belongs to this frame's stack, which is gone.
    while (unwindList_)
        removeUnwindObject(unwindList_);
    heap->notifyAbort();
    bool destroyHeap = false;
    {
        SpinLockGuard g(GCHeap::globalLock());
        setThreadLocal(heap->frameKey_, previous_);
        heap->enterCount_--;
        destroyHeap = heap->getStatus() == kMemAbort && heap->enterCount_ == 0 && heap->abortNotified_ &&
                      heap->destroyDeferral_.load() == 0;
    }
    if (destroyHeap)
        GCHeap::destroy();
}

void GCEnterFrame::addUnwindObject(AbortUnwindObject* obj) {
    if (obj->frame_)
        obj->frame_->removeUnwindObject(obj);
    obj->prev_ = nullptr;
    obj->next_ = unwindList_;
    if (unwindList_)
        unwindList_->prev_ = obj;
    unwindList_ = obj;
    obj->frame_ = this;
}

void GCEnterFrame::removeUnwindObject(AbortUnwindObject* obj) {
    if (obj->frame_ != this)
        return;
    if (obj->prev_)
        obj->prev_->next_ = obj->next_;
    else
        unwindList_ = obj->next_;
    if (obj->next_)
        obj->next_->prev_ = obj->prev_;
    obj->next_ = obj->prev_ = nullptr;
    obj->frame_ = nullptr;
}

void GCEnterFrame::runUnwindList() noexcept {
    // Newest first; an object that removes itself lets the walk go on from the new head.
    while (AbortUnwindObject* head = unwindList_) {
        removeUnwindObject(head);
        head->unwind();
    }
}

} // namespace QzGC
