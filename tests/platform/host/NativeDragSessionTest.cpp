// The native drag session's queries: the general session's answers from its
// drag and drop state, the accepted target's reference counting and the
// chosen action, the initiator behind the security check, and this
// platform's session that answers "not supported" to everything.
#include "platform/host/NativeDragSession.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace qelhost::test {
namespace {

struct Counted : DragObject {
    explicit Counted(int32_t context = 1) : context(context) {}
    void addRef() override { ++refs; }
    void release() override { --refs; }
    int32_t securityContext() const override { return context; }
    int refs = 0;
    int32_t context;
};

// Contexts reach themselves and those listed.
struct Owner : DragSessionOwner {
    int32_t currentSecurityContext() const override { return running; }
    bool canAccess(int32_t from, int32_t to, bool report) override {
        bool ok = from == to || allowed.count({from, to});
        if (!ok && report) ++violations;
        return ok;
    }
    int32_t running = 1;
    std::set<std::pair<int32_t, int32_t>> allowed;
    int violations = 0;
};

TEST(NativeDragSession, DraggingFollowsEitherClipboard) {
    Owner owner;
    Counted initiator;
    NativeDragSession s(&owner);
    EXPECT_TRUE(s.isSupported());
    EXPECT_FALSE(s.isDragging());
    int clipboard = 0;
    s.beginDrop(&clipboard, kDropCopy);
    EXPECT_TRUE(s.isDragging()); // a drop clipboard alone
    s.resetDropState();
    EXPECT_FALSE(s.isDragging());
    s.beginDrag(&initiator, &clipboard, kDropMove | kDropLink);
    EXPECT_TRUE(s.isDragging());
    EXPECT_EQ(initiator.refs, 1);
    // doDrag starts nothing.
    s.resetDragState();
    s.doDrag(&initiator, &clipboard, nullptr, 1, 2, kDropCopy);
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(initiator.refs, 0);
}

TEST(NativeDragSession, AcceptingATargetKeepsOneReferenceAndResetsTheChosenAction) {
    Owner owner;
    Counted a, b;
    NativeDragSession s(&owner);
    // Not in a drop: ignored.
    s.acceptDragDrop(&a);
    EXPECT_EQ(s.dropTarget(), nullptr);
    EXPECT_EQ(a.refs, 0);
    int clipboard = 0;
    s.beginDrop(&clipboard, kDropMove | kDropLink);
    EXPECT_EQ(s.dropAction(), kDropMove); // the first allowed
    s.acceptDragDrop(&a);
    s.setDropAction(kDropLink);
    EXPECT_EQ(s.dropAction(), kDropLink);
    // The same target again: counts and choice stay.
    s.acceptDragDrop(&a);
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(s.dropAction(), kDropLink);
    // Another target: the reference moves, the action falls back.
    s.acceptDragDrop(&b);
    EXPECT_EQ(a.refs, 0);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(s.dropAction(), kDropMove);
    s.resetDropState();
    EXPECT_EQ(b.refs, 0);
    EXPECT_FALSE(s.dropStateActive());
}

TEST(NativeDragSession, TheInitiatorShowsOnlyToCodeThatMayReachIt) {
    Owner owner;
    Counted own(1), foreign(2);
    {
        NativeDragSession s(&owner);
        int clipboard = 0;
        s.beginDrag(&own, &clipboard, kDropCopy);
        EXPECT_EQ(s.dragInitiator(), &own);
        s.beginDrag(&foreign, &clipboard, kDropCopy);
        EXPECT_EQ(own.refs, 0);
        EXPECT_EQ(s.dragInitiator(), nullptr);
        EXPECT_EQ(owner.violations, 1);
        owner.allowed.insert({1, 2});
        EXPECT_EQ(s.dragInitiator(), &foreign);
    }
    // The session's end releases what it held.
    EXPECT_EQ(foreign.refs, 0);
}

TEST(NativeDragSession, ThisPlatformsSessionIsNotSupported) {
    Counted target; // outlives the session, which holds it
    PlatformNativeDragSession s;
    int clipboard = 0;
    s.beginDrop(&clipboard, kDropCopy);
    s.beginDrag(&target, &clipboard, kDropCopy);
    EXPECT_FALSE(s.isSupported());
    EXPECT_FALSE(s.isDragging());
    EXPECT_EQ(s.dragInitiator(), nullptr);
    EXPECT_EQ(s.dropAction(), kDropNone);
    s.setDropAction(kDropCopy);
    s.acceptDragDrop(&target);
    EXPECT_EQ(s.dropAction(), kDropNone);
    EXPECT_EQ(s.dropTarget(), nullptr);
}

} // namespace
} // namespace qelhost::test
