#include "player/kit/ListenerList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace coreplayer;

namespace {

// A node that records its calls in a shared log and can act during them.
struct Node : LinkedListener {
    Node(std::string n, std::vector<std::string>& l, ListenerList* list = nullptr)
        : LinkedListener(list), name(std::move(n)), log(l) {}
    void notify() override
    {
        log.push_back(name);
        if (onNotify)
            onNotify();
    }
    bool agree() override
    {
        log.push_back(name);
        return answer;
    }
    int32_t count() override { return bytes; }

    std::string name;
    std::vector<std::string>& log;
    std::function<void()> onNotify;
    bool answer = true;
    int32_t bytes = 0;
};

std::vector<LinkedListener*> forward(const ListenerList& l)
{
    std::vector<LinkedListener*> out;
    for (LinkedListener* n = l.head(); n; n = n->next())
        out.push_back(n);
    return out;
}

std::vector<LinkedListener*> backward(const ListenerList& l)
{
    std::vector<LinkedListener*> out;
    for (LinkedListener* n = l.tail(); n; n = n->prev())
        out.insert(out.begin(), n);
    return out;
}

TEST(ListenerList, LinksAtTheHeadOnceAndUnlinksFromAnyPosition)
{
    std::vector<std::string> log;
    ListenerList list, other;
    Node a("a", log, &list), b("b", log), c("c", log);
    list.add(&b);
    list.add(&c);
    list.add(&b); // already in: stays where it is
    EXPECT_EQ(forward(list), (std::vector<LinkedListener*>{&c, &b, &a}));
    EXPECT_EQ(backward(list), forward(list));
    EXPECT_EQ(b.owner(), &list);

    other.remove(&b); // not in that list: nothing
    EXPECT_EQ(b.owner(), &list);
    EXPECT_EQ(forward(list).size(), 3u);

    // Middle, head, tail: the links stay whole from both ends.
    struct Case {
        Node* node;
        std::vector<LinkedListener*> left;
    };
    for (const Case& k : {Case{&b, {&c, &a}}, Case{&c, {&a}}, Case{&a, {}}}) {
        list.remove(k.node);
        EXPECT_EQ(forward(list), k.left);
        EXPECT_EQ(backward(list), k.left);
        EXPECT_EQ(k.node->owner(), nullptr);
        EXPECT_EQ(k.node->next(), nullptr);
        EXPECT_EQ(k.node->prev(), nullptr);
    }
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.tail(), nullptr);
}

TEST(ListenerList, ANodeMovedToAnotherListLeavesTheFirstWhole)
{
    std::vector<std::string> log;
    ListenerList first, second;
    Node a("a", log, &first), b("b", log, &first), c("c", log, &first);
    second.add(&b);
    EXPECT_EQ(forward(first), (std::vector<LinkedListener*>{&c, &a}));
    EXPECT_EQ(backward(first), forward(first));
    EXPECT_EQ(forward(second), (std::vector<LinkedListener*>{&b}));
    EXPECT_EQ(b.owner(), &second);
}

TEST(ListenerList, NodesAndListsUnlinkWhenTheyGo)
{
    std::vector<std::string> log;
    Node kept("kept", log);
    {
        ListenerList list;
        list.add(&kept);
        {
            Node gone("gone", log, &list);
            EXPECT_EQ(forward(list).size(), 2u);
        }
        EXPECT_EQ(forward(list), (std::vector<LinkedListener*>{&kept}));
        EXPECT_EQ(backward(list), forward(list));
    }
    // The list went first: the node is free again and goes without touching it.
    EXPECT_EQ(kept.owner(), nullptr);
    EXPECT_EQ(kept.next(), nullptr);
}

TEST(ListenerList, NotifyAllReachesEveryNodeWhileNodesLeaveOrGo)
{
    std::vector<std::string> log;
    ListenerList list;
    auto doomed = std::make_unique<Node>("doomed", log, &list);
    Node last("last", log, &list);
    Node self("self", log, &list);
    Node first("first", log, &list);
    self.onNotify = [&] { list.remove(&self); };
    doomed->onNotify = [&] { doomed.reset(); };
    list.notifyAll();
    EXPECT_EQ(log, (std::vector<std::string>{"first", "self", "last", "doomed"}));
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(forward(list), (std::vector<LinkedListener*>{&first, &last}));
    EXPECT_EQ(backward(list), forward(list));
}

TEST(ListenerList, AllAgreeStopsAtTheFirstRefusalAndSumAddsEveryCount)
{
    struct Case {
        std::vector<bool> answers; // head first
        bool agreed;
        size_t asked;
    };
    const Case cases[] = {
        {{}, true, 0},
        {{true, true, true}, true, 3},
        {{true, false, true}, false, 2},
        {{false, true}, false, 1},
    };
    for (const Case& k : cases) {
        std::vector<std::string> log;
        ListenerList list;
        std::vector<std::unique_ptr<Node>> nodes;
        // Linked at the head: build from the last so the table reads head first.
        for (size_t i = k.answers.size(); i-- > 0;) {
            nodes.push_back(std::make_unique<Node>(std::to_string(i), log, &list));
            nodes.back()->answer = k.answers[i];
            nodes.back()->bytes = int32_t(100 * (i + 1));
        }
        EXPECT_EQ(list.allAgree(), k.agreed);
        EXPECT_EQ(log.size(), k.asked);
        int32_t expected = 0;
        for (size_t i = 0; i < k.answers.size(); ++i)
            expected += int32_t(100 * (i + 1));
        EXPECT_EQ(list.sum(), expected);
    }

    // Large resource counts are held at the largest value rather than wrapping.
    std::vector<std::string> log;
    ListenerList list;
    Node a("a", log, &list), b("b", log, &list);
    a.bytes = b.bytes = INT32_MAX / 2 + 10;
    EXPECT_EQ(list.sum(), INT32_MAX);
}

} // namespace
