// A player's native drag session: what the script drag manager reads and
// changes of a drag-and-drop between windows (is one running, who started
// it, which object accepts the drop, which action it chose). The session
// holds the drag state (the initiator and its clipboard) and the drop state
// (the drop side's clipboard, the accepted target, the chosen action) that
// the input side sets when a platform delivers native drags.
//
// The session of this platform answers as its device does: native drag and
// drop is not supported, nothing is dragging and every change is ignored.
#pragma once

#include <cstdint>

namespace qelhost {

// An object the session refers to: a display object (a collected object
// counted while the session holds it) made in a security context.
class DragObject {
public:
    virtual ~DragObject() = default;
    virtual void addRef() = 0;
    virtual void release() = 0;
    virtual int32_t securityContext() const = 0;
};

// The script side that first asked for the session: the security context
// of the running code and the access test between contexts (a refusal is
// reported as a security violation when asked to).
class DragSessionOwner {
public:
    virtual ~DragSessionOwner() = default;
    virtual int32_t currentSecurityContext() const = 0;
    virtual bool canAccess(int32_t from, int32_t to, bool reportViolation) = 0;
};

// Drop actions (one bit each); none is 0.
inline constexpr uint32_t kDropNone = 0, kDropCopy = 1, kDropMove = 2, kDropLink = 4;

class NativeDragSession {
public:
    explicit NativeDragSession(DragSessionOwner* owner) : owner_(owner) {}
    virtual ~NativeDragSession();
    NativeDragSession(const NativeDragSession&) = delete;
    NativeDragSession& operator=(const NativeDragSession&) = delete;

    virtual bool isSupported() const { return true; }
    // The action script chose, else the first one the drag allows.
    virtual uint32_t dropAction() const;
    virtual void setDropAction(uint32_t action);
    // Only while the drop state is active; a new target forgets the chosen
    // action. The session holds one reference to the target.
    virtual void acceptDragDrop(DragObject* target);
    // A drag clipboard or a drop clipboard is set.
    virtual bool isDragging() const { return dragClipboard_ || dropClipboard_; }
    // Starts nothing: the arguments are ignored.
    virtual void doDrag(DragObject* /*initiator*/, const void* /*clipboard*/, const void* /*image*/, double /*x*/,
                        double /*y*/, uint32_t /*allowedActions*/) {}
    // The initiator when the running code may reach the context it was made
    // in (a refusal is reported), else null.
    virtual DragObject* dragInitiator() const;

    // ---- The input side's state ----
    void beginDrag(DragObject* initiator, const void* clipboard, uint32_t allowedActions);
    void resetDragState();
    void beginDrop(const void* clipboard, uint32_t allowedActions);
    void resetDropState();
    DragObject* dropTarget() const { return dropTarget_; }
    bool dropStateActive() const { return flags_ & 1; }

private:
    DragSessionOwner* owner_;
    DragObject* initiator_ = nullptr;
    const void* dragClipboard_ = nullptr;
    const void* dropClipboard_ = nullptr;
    DragObject* dropTarget_ = nullptr;
    uint32_t allowedActions_ = 0;
    uint32_t chosenAction_ = kDropNone;
    bool actionChosen_ = false;
    uint8_t flags_ = 0; // bit 0: the drop state is active
};

// This platform's session: fixed answers, every change ignored.
class PlatformNativeDragSession final : public NativeDragSession {
public:
    PlatformNativeDragSession() : NativeDragSession(nullptr) {}
    bool isSupported() const override { return false; }
    uint32_t dropAction() const override { return kDropNone; }
    void setDropAction(uint32_t) override {}
    void acceptDragDrop(DragObject*) override {}
    bool isDragging() const override { return false; }
    DragObject* dragInitiator() const override { return nullptr; }
};

} // namespace qelhost
