// Target paths over a small fake display tree, level names and the shared
// integer parser.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "avm1/TargetPaths.h"

using namespace avm1;

namespace {

// A display node whose answers are plain fields, so a test shapes the tree by writing them. The
// defaults describe an ordinary sprite that has a character, a string name and no root lock.
struct Node : TargetNode {
    Node* up = nullptr;
    bool listRoot = false, character = true, locks = false, namedByString = true;
    int kind = 39; // a sprite
    int32_t at = 0;
    std::u16string name;
    const TargetNode* parent() const override { return up; }
    bool isDisplayListRoot() const override { return listRoot; }
    bool hasCharacter() const override { return character; }
    int characterKind() const override { return kind; }
    int32_t depth() const override { return at; }
    bool locksRoot() const override { return locks; }
    // Fills out even when it returns false, so a caller has to go by the result and not by the
    // text. The path then shows "?" for that node.
    bool instanceName(std::u16string& out) const override {
        out = name;
        return namedByString;
    }
};

// Owns the nodes through unique_ptr, so the raw pointers that add returns, and the parent links,
// stay valid when the vector grows.
struct Tree {
    std::vector<std::unique_ptr<Node>> nodes;
    Node* add(Node* parent, std::u16string name, int kind = 39, int32_t depth = 1) {
        nodes.push_back(std::make_unique<Node>());
        Node* n = nodes.back().get();
        n->up = parent;
        n->name = std::move(name);
        n->kind = kind;
        n->at = depth;
        return n;
    }
};

} // namespace

TEST(TargetPaths, SlashAndDotPaths) {
    Tree t;
    // The list root sits above the levels and adds nothing to a path. Its children are root
    // timelines whose depth is their level number.
    Node* list = t.add(nullptr, u"");
    list->listRoot = true;
    Node* level0 = t.add(list, u"", kRootTimelineKind, 0);
    Node* level3 = t.add(list, u"", kRootTimelineKind, 3);
    Node* a0 = t.add(level0, u"a");
    Node* b0 = t.add(a0, u"b");
    Node* a3 = t.add(level3, u"a");
    Node* b3 = t.add(a3, u"b");
    // This root timeline hangs under a clip and not under the list, so a path from inside it
    // starts there: "/c" and "_root.c", with no trace of a or b.
    Node* loaded = t.add(b0, u"", kRootTimelineKind);  // a movie loaded into a clip
    Node* inner = t.add(loaded, u"c");
    Node* odd = t.add(a0, u"");
    odd->namedByString = false;
    // The lock counts only for a lock-aware walk. The same node x is "/a/lock/x" without it and
    // "/x" with it.
    Node* locker = t.add(a0, u"lock");
    locker->locks = true;
    Node* underLock = t.add(locker, u"x");
    const struct { const Node* node; const char16_t* slash; const char16_t* dot; bool lockAware; } cases[] = {
        {b0, u"/a/b", u"_level0.a.b", false},
        {b3, u"_level3/a/b", u"_level3.a.b", false},
        {level0, u"/", u"_level0", false},
        {level3, u"_level3", u"_level3", false},
        {inner, u"/c", u"_root.c", false},
        {odd, u"/a/?", u"_level0.a.?", false},
        {underLock, u"/a/lock/x", u"_level0.a.lock.x", false},
        {underLock, u"/x", u"_root.x", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8(getTargetPath(c.node, '/', c.lockAware, nullptr)), utf8(c.slash));
        EXPECT_EQ(utf8(getTargetPath(c.node, '.', c.lockAware, nullptr)), utf8(c.dot));
    }
    EXPECT_EQ(getTargetPath(nullptr, '/', false, nullptr), u"");
    EXPECT_EQ(levelTargetPath(0, '/'), u"/");
    EXPECT_EQ(levelTargetPath(2, '/'), u"_level2");
    EXPECT_EQ(levelTargetPath(kGlobalLevel, '.'), u"_global");
    // A chain deeper than the walk records ends after 256 names.
    Node* deep = level0;
    for (int i = 0; i < 300; ++i) deep = t.add(deep, u"n");
    // Each recorded name adds two units, "/n", so 300 nested nodes give 512 units and not 600.
    EXPECT_EQ(getTargetPath(deep, '/', false, nullptr).size(), 256u * 2);
}

TEST(TargetPaths, LevelNamesAndIntegers) {
    // Here -1 means no level, yet "_level-4" yields -4, so a negative result alone is not a
    // refusal. Bare "_level" counts as 0, one dot ends the number ("1.5" gives 1), and a second
    // dot refuses the name.
    const struct { const char16_t* name; bool lenient, caseSensitive; int32_t level; } levels[] = {
        {u"_level5", false, true, 5},   {u"_level5/", false, true, 5},  {u"_level5a", false, true, -1},
        {u"_level5a", true, true, 5},   {u"_tevix2", false, true, 2},   {u"_LEVEL2", false, true, -1},
        {u"_LEVEL2", false, false, 2},  {u"_level1.5", false, true, 1}, {u"_level1.2.3", false, true, -1},
        {u"_level-4", false, true, -4}, {u"level1", false, true, -1},   {u"_level", false, true, 0},
    };
    for (const auto& c : levels) EXPECT_EQ(parseLevelName(c.name, c.lenient, c.caseSensitive), c.level) << utf8(c.name);
    // The parser skips a leading space but not a vertical tab, needs at least one digit and
    // refuses radix 1. Large values wrap to 32 bits: 4294967297 is 2^32 + 1 and gives 1. Strict
    // mode only adds the refusal of trailing text.
    const struct { const char16_t* text; int radix; bool strict, ok; int32_t value; } ints[] = {
        {u" -ff", 16, false, true, -255}, {u"12x", 10, false, true, 12}, {u"12x", 10, true, false, 0},
        {u"\v12", 10, false, false, 0},   {u"+", 10, false, false, 0},   {u"z", 36, true, true, 35},
        {u"10", 1, false, false, 0},      {u"4294967297", 10, true, true, 1},
    };
    for (const auto& c : ints) {
        int32_t v = 0;
        EXPECT_EQ(parseIntegerRadix(c.text, v, c.radix, c.strict), c.ok) << utf8(c.text);
        // The value is compared only after a success; a refused text promises nothing about v
        // here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << utf8(c.text);
        }
    }
}
