/*
 * Keeps the two halves of a drag, each with one counted object: beginDrag and resetDragState look
 * after the initiator, while beginDrop, acceptDragDrop and resetDropState look after the target.
 * Both begin calls write the same allowed actions, so the later one decides them. A target can be
 * accepted only between beginDrop and resetDropState.
 */
#include "platform/host/NativeDragSession.h"

namespace qelhost {

NativeDragSession::~NativeDragSession() {
    resetDropState();
    resetDragState();
}

// With copy and move allowed (3), 3 & (~3 + 1) leaves 1, copy; with nothing allowed the result is
// 0, kDropNone.
uint32_t NativeDragSession::dropAction() const {
    if (actionChosen_) return chosenAction_;
    // The lowest action bit the drag allows.
    return allowedActions_ & (~allowedActions_ + 1);
}

void NativeDragSession::setDropAction(uint32_t action) {
    chosenAction_ = action;
    actionChosen_ = true;
}

void NativeDragSession::acceptDragDrop(DragObject* target) {
    if (!(flags_ & 1)) return;
    if (target == dropTarget_) return; // the same target keeps its count and the chosen action
    chosenAction_ = kDropNone;
    actionChosen_ = false;
    // Take the new reference before dropping the old one.
    if (target) target->addRef();
    if (dropTarget_) dropTarget_->release();
    dropTarget_ = target;
}

DragObject* NativeDragSession::dragInitiator() const {
    // Without an owner there is no running context to test, so the initiator is withheld.
    if (!initiator_ || !owner_) return nullptr;
    return owner_->canAccess(owner_->currentSecurityContext(), initiator_->securityContext(), true) ? initiator_
                                                                                                    : nullptr;
}

void NativeDragSession::beginDrag(DragObject* initiator, const void* clipboard, uint32_t allowedActions) {
    resetDragState();
    if (initiator) initiator->addRef();
    initiator_ = initiator;
    dragClipboard_ = clipboard;
    allowedActions_ = allowedActions;
}

void NativeDragSession::resetDragState() {
    if (initiator_) initiator_->release();
    initiator_ = nullptr;
    dragClipboard_ = nullptr;
}

void NativeDragSession::beginDrop(const void* clipboard, uint32_t allowedActions) {
    resetDropState();
    dropClipboard_ = clipboard;
    allowedActions_ = allowedActions;
    flags_ |= 1;
}

void NativeDragSession::resetDropState() {
    if (dropTarget_) dropTarget_->release();
    dropTarget_ = nullptr;
    dropClipboard_ = nullptr;
    // The next drop must not inherit the action chosen for this one.
    chosenAction_ = kDropNone;
    actionChosen_ = false;
    flags_ &= static_cast<uint8_t>(~1u);
}

} // namespace qelhost
