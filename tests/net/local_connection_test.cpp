// LocalConnection between two players of one process: names made full by
// domain, listeners matched ignoring case and kept apart by sandbox, the
// message slot, the size limit, allowDomain and the sandbox rules of
// delivery, onStatus outcomes and stale messages.
#include "net/LocalConnection.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace coreplayer;

namespace {

class Client : public LocalConnectionClient {
public:
    std::optional<bool> allow; // nothing: no allowDomain method
    std::vector<std::string> asked, calls, statuses;
    std::vector<LcValue> lastArgs;
    std::optional<bool> allowDomain(const std::string& method, const std::string& domain) override {
        asked.push_back(method + " " + domain);
        return allow;
    }
    void call(const std::string& method, const std::vector<LcValue>& args) override {
        calls.push_back(method);
        lastArgs = args;
    }
    void onStatus(const std::string& level) override { statuses.push_back(level); }
};

const ContentSecurity kRemoteA{"http://www.a.com/m.swf", kSandboxRemote, 10};
const ContentSecurity kRemoteA2{"http://other.a.com/n.swf", kSandboxRemote, 10};
const ContentSecurity kRemoteB{"http://www.b.com/m.swf", kSandboxRemote, 10};
const ContentSecurity kLocalFile{"file:///home/u/m.swf", kSandboxLocalWithFile, 10};
const ContentSecurity kLocalNet{"file:///home/u/n.swf", kSandboxLocalWithNetwork, 10};
const ContentSecurity kTrusted{"file:///home/u/t.swf", kSandboxLocalTrusted, 10};

void pumpBoth(LocalConnectionChannel& a, LocalConnectionChannel& b, uint32_t clock = 0, int rounds = 3) {
    for (int i = 0; i < rounds; i++) {
        a.pump(clock);
        b.pump(clock);
    }
}

TEST(LocalConnectionTest, NamesAndListeners) {
    LocalConnectionChannel one, two;
    ASSERT_TRUE(one.hasBlock());
    Client a, b, c;
    EXPECT_FALSE(one.connect(&a, kRemoteA, ""));
    EXPECT_FALSE(one.connect(&a, kRemoteA, "x:y"));
    EXPECT_TRUE(one.connect(&a, kRemoteA, "chat"));
    EXPECT_EQ(one.listenerName(&a), "a.com:chat"); // the superdomain form names it
    EXPECT_FALSE(one.connect(&a, kRemoteA, "again")); // one connection per object
    EXPECT_FALSE(two.connect(&b, kRemoteA2, "CHAT")); // taken, whatever the case
    EXPECT_TRUE(two.connect(&b, kRemoteB, "chat"));
    // Underscore names are taken as given; local-with-file and remote
    // listeners never meet, so both hold "_shared".
    EXPECT_TRUE(one.connect(&c, kLocalFile, "_shared"));
    Client d, e;
    EXPECT_TRUE(two.connect(&d, kRemoteB, "_shared"));
    EXPECT_FALSE(two.connect(&e, kLocalNet, "_Shared"));
    EXPECT_TRUE(one.close(&a));
    EXPECT_FALSE(one.close(&a));
    EXPECT_TRUE(two.connect(&e, kRemoteA2, "chat"));
    EXPECT_EQ(LocalConnectionChannel::contentDomain(kLocalFile, true), "localhost");
    EXPECT_EQ(LocalConnectionChannel::contentDomain(kRemoteA, true), "www.a.com");
    EXPECT_EQ(LocalConnectionChannel::fullName("a:b", kRemoteA, true), "a:b");
}

TEST(LocalConnectionTest, MessagesReachListenersOfAnotherPlayer) {
    LocalConnectionChannel sender, receiver;
    Client from, to;
    to.allow = true;
    ASSERT_TRUE(receiver.connect(&to, kRemoteA, "_inbox"));
    std::vector<LcValue> args = {LcValue::str("hello"), LcValue::num(42), LcValue::boolean_(true), LcValue()};
    EXPECT_TRUE(sender.send(&from, kRemoteB, "_INBOX", "onMessage", args)); // names match ignoring case
    EXPECT_FALSE(sender.send(&from, kRemoteB, "_inbox", "ONSTATUS", {}));    // reserved, in any case
    EXPECT_FALSE(sender.send(&from, kRemoteB, "_inbox", "", {}));
    pumpBoth(sender, receiver);
    ASSERT_EQ(to.calls, std::vector<std::string>{"onMessage"});
    EXPECT_EQ(to.lastArgs, args);
    EXPECT_EQ(to.asked, std::vector<std::string>{"allowDomain www.b.com"});
    EXPECT_EQ(from.statuses, std::vector<std::string>{"status"});

    // Nobody listens: "error", and the slot is free for the next message.
    EXPECT_TRUE(sender.send(&from, kRemoteB, "_nobody", "m", {}));
    EXPECT_TRUE(sender.send(&from, kRemoteB, "_inbox", "second", {}));
    pumpBoth(sender, receiver, 0, 4);
    EXPECT_EQ(from.statuses, (std::vector<std::string>{"status", "error", "status"}));
    EXPECT_EQ(to.calls.back(), "second");
}

TEST(LocalConnectionTest, SizeLimitAndBusySlot) {
    LocalConnectionChannel a, b, c;
    Client s1, s2, r;
    r.allow = true;
    ASSERT_TRUE(c.connect(&r, kRemoteA, "_big"));
    // The header of this message: "_big" (7), the exact domain "www.b.com"
    // for a listener of level 3 (12), two booleans (4), two numbers (18),
    // "m" (4), then the argument string's 3-byte head.
    size_t header = 7 + 12 + 4 + 18 + 4 + 3;
    EXPECT_FALSE(a.send(&s1, kRemoteB, "_big", "m", {LcValue::str(std::string(40960 - header + 1, 'x'))}));
    EXPECT_TRUE(a.send(&s1, kRemoteB, "_big", "m", {LcValue::str(std::string(40960 - header, 'x'))}));
    EXPECT_TRUE(b.send(&s2, kRemoteB, "_big", "n", {}));
    // a's message takes the slot; b's waits queued until the listener read it.
    a.pump(0);
    b.pump(0);
    EXPECT_EQ(b.queued(), 1u);
    c.pump(0);
    b.pump(0);
    EXPECT_EQ(b.queued(), 0u);
    c.pump(0);
    EXPECT_EQ(r.calls, (std::vector<std::string>{"m", "n"}));
    EXPECT_EQ(r.lastArgs.size(), 0u);
}

TEST(LocalConnectionTest, DeliveryBySandboxAndAllowDomain) {
    struct Case {
        const ContentSecurity* sender;
        const ContentSecurity* receiver;
        std::optional<bool> allow;
        bool delivered;
        const char* status; // "error": the sender's sandbox never sees the listener
    } cases[] = {
        {&kRemoteB, &kRemoteA, true, true, "status"},
        {&kRemoteB, &kRemoteA, false, false, "status"},
        {&kRemoteB, &kRemoteA, std::nullopt, false, "status"},  // another domain without allowDomain
        {&kRemoteA2, &kRemoteA, std::nullopt, false, "status"}, // exact domains differ
        {&kRemoteA, &kRemoteA, std::nullopt, true, "status"},
        {&kLocalFile, &kRemoteA, true, false, "error"},
        {&kRemoteA, &kLocalFile, true, false, "error"},
        {&kLocalNet, &kLocalFile, true, false, "error"},
        {&kLocalFile, &kLocalFile, std::nullopt, true, "status"},
        {&kTrusted, &kRemoteA, std::nullopt, true, "status"},
        {&kTrusted, &kLocalFile, std::nullopt, true, "status"},
        {&kLocalNet, &kRemoteA, std::nullopt, false, "status"}, // sandboxes differ
        {&kLocalNet, &kRemoteA, true, true, "status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender->url + " -> " + c.receiver->url);
        LocalConnectionChannel s, r;
        Client from, to;
        to.allow = c.allow;
        ASSERT_TRUE(r.connect(&to, *c.receiver, "_box"));
        ASSERT_TRUE(s.send(&from, *c.sender, "_box", "hit", {}));
        pumpBoth(s, r);
        EXPECT_EQ(to.calls.size(), c.delivered ? 1u : 0u);
        EXPECT_EQ(from.statuses, std::vector<std::string>{c.status});
    }
}

TEST(LocalConnectionTest, StaleMessagesExpireWithTheirListener) {
    LocalConnectionChannel s, r, other;
    Client from, to, watcher;
    ASSERT_TRUE(r.connect(&to, kRemoteA, "_slow"));
    ASSERT_TRUE(other.connect(&watcher, kRemoteA, "_watch"));
    ASSERT_TRUE(s.send(&from, kRemoteA, "_slow", "m", {}));
    s.pump(100);
    EXPECT_EQ(from.statuses, std::vector<std::string>{"status"});
    // The listener's player does not pump; another channel finds the
    // message older than five seconds and drops it with its listener.
    other.pump(100 + 301);
    r.pump(100 + 302);
    EXPECT_TRUE(to.calls.empty());
    Client again;
    EXPECT_TRUE(other.connect(&again, kRemoteA, "_slow")); // the name is free again
    LocalConnectionBlock block;
    EXPECT_TRUE(block.addListener("x", kSandboxRemote));
    EXPECT_EQ(block.protocolLevel("X", kSandboxRemote), 3);
    EXPECT_EQ(block.protocolLevel("x", kSandboxLocalWithFile), 0);
    EXPECT_EQ(block.protocolLevel("x", kSandboxLocalTrusted), 3);
    EXPECT_EQ(block.listeners("", nullptr), std::vector<std::string>{"x"});
    EXPECT_TRUE(block.removeListener("x", kSandboxRemote));
    EXPECT_TRUE(block.listeners(nullptr, nullptr).empty());
}

TEST(LocalConnectionTest, MalformedMessagesAreDroppedQuietly) {
    LocalConnectionChannel r;
    Client to;
    to.allow = true;
    ASSERT_TRUE(r.connect(&to, kRemoteA, "_m"));
    // Messages that some other party wrote into the block directly.
    std::string name;
    writeAmf0(name, LcValue::str("_m"));
    const std::string bad[] = {
        name,                                  // nothing after the name
        name + std::string("\x02\x00\x05" "ab", 5), // a string running past the end
        name + std::string("\x02\x00\x01" "d" "\x0b", 5), // an unknown value type
        name + std::string("\x02\x00\x01" "d" "\x01\x01\x01", 7), // form 7 cut short
    };
    for (const std::string& m : bad) {
        SCOPED_TRACE(m.size());
        int written = 0;
        ASSERT_TRUE(r.withBlock([&](LocalConnectionBlock& b) { written = b.writeMessage(m, 8, 3, kSandboxRemote, 0); }));
        ASSERT_EQ(written, 1);
        r.pump(0);
        EXPECT_TRUE(to.calls.empty());
        std::string left;
        bool taken = true;
        ASSERT_TRUE(r.withBlock([&](LocalConnectionBlock& b) { taken = b.message(left); }));
        EXPECT_FALSE(taken); // taken from the slot all the same
    }
    // A length no message can have is never read.
    LocalConnectionBlock block;
    uint32_t huge = 50000;
    std::memcpy(block.bytes() + 12, &huge, 4);
    EXPECT_FALSE(block.readTargetName(name));
    EXPECT_FALSE(block.message(name));
    // A listener list with no end (no zero byte up to the block's end), as
    // another process might leave it: nothing is read past the block, the
    // list reads as empty, and a new listener takes its place.
    LocalConnectionBlock endless;
    std::memset(endless.bytes() + LocalConnectionBlock::kListOffset, 'x',
                LocalConnectionBlock::kSize - LocalConnectionBlock::kListOffset);
    EXPECT_EQ(endless.protocolLevel(std::string(100, 'x'), kSandboxRemote), 0);
    EXPECT_TRUE(endless.listeners(nullptr, nullptr).empty());
    EXPECT_TRUE(endless.addListener("_late", kSandboxRemote));
    EXPECT_EQ(endless.listeners(nullptr, nullptr), std::vector<std::string>{"_late"});
    EXPECT_TRUE(endless.removeListener("_late", kSandboxRemote));
    EXPECT_TRUE(endless.listeners(nullptr, nullptr).empty());
}


} // namespace
