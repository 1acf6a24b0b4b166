// Members, flags, prototypes, getter/setter properties, watchpoints and
// array length upkeep.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

using namespace avm1;

namespace {

// The true passed to forEachMember leaves out members flagged DontEnum, so the result can list
// fewer names than memberCount reports.
std::string names(ScriptRuntime& rt, ScriptObject* o) {
    std::string out;
    o->forEachMember([&](ScriptVariable& v) {
        if (!out.empty()) out += ",";
        out += utf8(v.name->text);
    }, true);
    (void)rt;
    return out;
}

// Built by appending: g++ 12 misreads the literal + std::string form as an overlapping copy.
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

// Test lambdas often capture locals by reference, so the function must not be called after those
// locals are gone.
ScriptAtom fn(ScriptRuntime& rt, HostFunction f) { return rt.objectValue(rt.newHostFunction(std::move(f))); }

} // namespace

TEST(ObjectModel, MembersKeepInsertionOrderAcrossDeletion) {
    ScriptRuntime rt(7);
    ScriptObject* o = rt.newObject();
    for (const char* n : {"b", "a", "c", "d"}) rt.setMember(o, n, rt.integer(1));
    rt.setMember(o, "hidden", rt.integer(1), VarFlags::DontEnum);
    EXPECT_EQ(names(rt, o), "b,a,c,d");
    // Deleting a member gives up its place: when a is stored again it goes to the end, behind d.
    EXPECT_TRUE(o->deleteMember(rt.intern("a")));
    rt.setMember(o, "a", rt.integer(2));
    rt.setMember(o, "b", rt.integer(3)); // an existing member keeps its place
    EXPECT_EQ(names(rt, o), "b,c,d,a");
    // Many deletions: holes are squeezed out as the table grows, order stays.
    for (int i = 0; i < 40; ++i) rt.setMember(o, numbered("t", i), rt.integer(i));
    for (int i = 0; i < 40; i += 2) EXPECT_TRUE(o->deleteMember(rt.intern(numbered("t", i))));
    for (int i = 0; i < 40; ++i) rt.setMember(o, numbered("u", i), rt.integer(i));
    std::string got = names(rt, o);
    // Twenty characters cover the four early members and the first four survivors, since the
    // even-numbered t names were deleted.
    EXPECT_EQ(got.substr(0, 20), "b,c,d,a,t1,t3,t5,t7,");
    EXPECT_EQ(got.substr(got.size() - 7), "u38,u39");
    // Five are b, c, d, a and the non-enumerable hidden, 20 are the odd-numbered t names, and 40
    // are the u names.
    EXPECT_EQ(o->memberCount(), 5u + 20 + 40);
}

TEST(ObjectModel, ReadOnlyAndDeletionFlags) {
    ScriptRuntime rt(7);
    ScriptObject* o = rt.newObject();
    rt.setMember(o, "k", rt.integer(1), VarFlags::ReadOnly | VarFlags::DontDelete);
    // A refused store answers null and leaves the old value, here 1. Force gets past ReadOnly
    // below, yet the flags read back afterwards show that it did not clear them.
    EXPECT_EQ(rt.setMember(o, "k", rt.integer(2)), nullptr);
    EXPECT_EQ(rt.toInt32(rt.getMember(o, "k")), 1);
    ASSERT_NE(rt.setMember(o, "k", rt.integer(3), VarFlags::Force), nullptr);
    EXPECT_EQ(rt.toInt32(rt.getMember(o, "k")), 3);
    uint16_t flags = 0;
    // Deletion answers false both for a protected member and for one that does not exist. The
    // flags written through the second argument show that here the member exists and is protected.
    EXPECT_FALSE(o->deleteMember(rt.intern("k"), &flags));
    EXPECT_EQ(flags, VarFlags::ReadOnly | VarFlags::DontDelete);
    EXPECT_FALSE(o->deleteMember(rt.intern("absent")));
    EXPECT_EQ(rt.setMember(o, "", rt.integer(1)), nullptr);
}

TEST(ObjectModel, CaseRuleFollowsTheRootMovie) {
    struct Case { int root; bool shared; };
    // With root version 6, Foo and foo are one member and FOO reads the last value, 2. With 7 they
    // are two members, FOO matches neither, and the undefined result converts to 0.
    for (Case c : {Case{6, true}, Case{7, false}}) {
        ScriptRuntime rt(c.root);
        ScriptObject* o = rt.newObject();
        rt.setMember(o, "Foo", rt.integer(1));
        rt.setMember(o, "foo", rt.integer(2));
        EXPECT_EQ(o->memberCount(), c.shared ? 1u : 2u) << c.root;
        EXPECT_EQ(rt.toInt32(rt.getMember(o, "FOO")), c.shared ? 2 : 0) << c.root;
    }
}

TEST(ObjectModel, PrototypeVisibilityByVersion) {
    struct Case { uint16_t flags; int version; bool visible; };
    // Swf6Only hides the link at version 5 and shows it at 6. The Hide flags act on their own
    // version and not on the neighbour tried: HideSwf7 hides at 7 but shows at 6, and HideSwf8
    // hides at 8 but shows at 9.
    const Case cases[] = {
        {0, 5, true}, {VarFlags::Swf6Only, 5, false}, {VarFlags::Swf6Only, 6, true},
        {VarFlags::HideSwf6, 6, false}, {VarFlags::HideSwf6, 7, true}, {VarFlags::HideSwf7, 7, false},
        {VarFlags::HideSwf7, 6, true}, {VarFlags::HideSwf8, 8, false}, {VarFlags::HideSwf9, 9, false},
        {VarFlags::HideSwf9, 10, true}, {VarFlags::HideSwf8, 9, true},
    };
    for (const Case& c : cases) {
        ScriptRuntime rt(c.version);
        ScriptObject* proto = rt.newObject();
        rt.setMember(proto, "x", rt.integer(9));
        ScriptObject* o = rt.newObject();
        // Passing the visibility flag keeps it on the record in every version.
        o->setPrototype(rt.objectValue(proto), c.flags);
        // The direct query and the inherited lookup must agree, or a prototype reported as hidden
        // could still supply members.
        EXPECT_EQ(o->getPrototype() == proto, c.visible) << std::hex << c.flags << " SWF " << std::dec << c.version;
        EXPECT_EQ(rt.toInt32(rt.getMember(o, "x")) == 9, c.visible);
    }
}

TEST(ObjectModel, PrototypeChainsAndCycles) {
    ScriptRuntime rt(7);
    ScriptObject* a = rt.newObject();
    ScriptObject* b = rt.newObject();
    ScriptObject* c = rt.newObject();
    rt.setMember(a, "fromA", rt.integer(1));
    b->setPrototype(rt.objectValue(a));
    c->setPrototype(rt.objectValue(b));
    EXPECT_EQ(rt.toInt32(rt.getMember(c, "fromA")), 1);
    EXPECT_EQ(c->protoCache(), b);
    // A cycle ends after the walk limit and aborts the script.
    a->setPrototype(rt.objectValue(c));
    // Closing the cycle raises nothing by itself. Only a lookup that finds no match walks round
    // until the limit and sets the abort flag.
    EXPECT_FALSE(rt.scriptAborted);
    EXPECT_TRUE(rt.getMember(c, "missing").isUndefined());
    EXPECT_TRUE(rt.scriptAborted);
    // The flag stays set until it is cleared, so it is reset by hand before the next check. The
    // store that follows shows that a cyclic chain still accepts new own members.
    rt.scriptAborted = false;
    EXPECT_NE(rt.setMember(c, "fresh", rt.integer(2)), nullptr);
    EXPECT_EQ(rt.toInt32(rt.getMember(c, "fresh")), 2);
    // A long chain: members past the limit are not found.
    ScriptObject* top = rt.newObject();
    rt.setMember(top, "deep", rt.integer(3));
    ScriptObject* cur = top;
    // Three hundred links put the member deep well past the limit of 256 prototypes.
    for (int i = 0; i < 300; ++i) {
        ScriptObject* n = rt.newObject();
        n->setPrototype(rt.objectValue(cur));
        cur = n;
    }
    rt.scriptAborted = false;
    EXPECT_TRUE(rt.getMember(cur, "deep").isUndefined());
    EXPECT_TRUE(rt.scriptAborted);
    // The start and 256 prototypes are searched whole; one more stops it.
    for (int prototypes : {256, 257}) {
        // A fresh runtime for each length starts with the abort flag clear, so the flag reflects
        // this one lookup.
        ScriptRuntime fresh(7);
        ScriptObject* last = fresh.newObject();
        fresh.setMember(last, "far", fresh.integer(4));
        ScriptObject* start = last;
        for (int i = 0; i < prototypes; ++i) {
            ScriptObject* n = fresh.newObject();
            n->setPrototype(fresh.objectValue(start));
            start = n;
        }
        // With 256 links, far sits on the last prototype searched and is found. With 257 it is one
        // step too deep, so the lookup gives undefined and aborts.
        const bool found = prototypes == 256;
        EXPECT_EQ(fresh.getMember(start, "far").isUndefined(), !found) << prototypes;
        EXPECT_EQ(fresh.scriptAborted, !found) << prototypes;
    }
}

TEST(ObjectModel, GetterSetterProperties) {
    ScriptRuntime rt(7);
    std::vector<std::string> log;
    ScriptObject* proto = rt.newObject();
    // The getter reads backing from self, the object being accessed. A value stored through an
    // inheriting object therefore lands on that object and not on the prototype holding the
    // accessors.
    ScriptAtom getter = fn(rt, [&](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom>) {
        log.push_back("get");
        return r.getMember(self.object(), "backing");
    });
    ScriptAtom setter = fn(rt, [&](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
        log.push_back("set " + r.toUtf8(a[0]));
        r.setMember(self.object(), "backing", a[0]);
        return ScriptAtom::undefined();
    });
    ASSERT_TRUE(proto->addProperty(rt.intern("p"), getter, setter));
    EXPECT_TRUE(proto->hasHooks());

    ScriptObject* o = rt.newObject();
    o->setPrototype(rt.objectValue(proto));
    // The inherited setter runs with the object as this; nothing named p is stored on it.
    ASSERT_NE(rt.setMember(o, "p", rt.integer(5)), nullptr);
    // findVariable looks at the object's own members without running accessors, which is why this
    // check adds no entry to the log compared below.
    EXPECT_EQ(o->findVariable(rt.intern("p")), nullptr);
    EXPECT_EQ(rt.toInt32(rt.getMember(o, "p")), 5);
    EXPECT_EQ(log, (std::vector<std::string>{"set 5", "get"}));
    // With the placeholder flag the store makes an own member instead.
    ASSERT_NE(rt.setMember(o, "p", rt.integer(6), VarFlags::Placeholder), nullptr);
    // The value is read from the variable record because an ordinary read would not show whether
    // an own member had been made.
    EXPECT_EQ(rt.toInt32(o->findVariable(rt.intern("p"))->value), 6);

    struct Bad { ScriptAtom g, s; };
    // The getter must be a function, and the setter must be a function or null. An undefined
    // setter is refused, while null makes the read-only property ro just below.
    for (Bad b : {Bad{ScriptAtom::undefined(), setter}, Bad{rt.integer(1), setter}, Bad{getter, rt.integer(1)},
                  Bad{getter, ScriptAtom::undefined()}})
        EXPECT_FALSE(proto->addProperty(rt.intern("q"), b.g, b.s));
    EXPECT_TRUE(proto->addProperty(rt.intern("ro"), getter, ScriptAtom::null()));
    EXPECT_FALSE(proto->addProperty(rt.intern(""), getter, setter));
}

TEST(ObjectModel, WatchpointsSeeOldAndNewValues) {
    ScriptRuntime rt(7);
    std::vector<std::string> seen;
    // The callback receives the name, the old value, the new value and the data given to watch.
    // What it returns is stored in place of the new value, so storing 2 keeps 20, and the next
    // call sees 20 as the old value.
    ScriptAtom cb = fn(rt, [&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
        seen.push_back(r.toUtf8(a[0]) + ":" + r.toUtf8(a[1]) + "->" + r.toUtf8(a[2]) + "/" + r.toUtf8(a[3]));
        return r.number(r.toNumber(a[2]) * 10);
    });
    ScriptObject* proto = rt.newObject();
    rt.setMember(proto, "w", rt.integer(1));
    ScriptObject* o = rt.newObject();
    o->setPrototype(rt.objectValue(proto));
    ASSERT_TRUE(o->watch(rt.intern("w"), cb, rt.string("data")));
    rt.setMember(o, "w", rt.integer(2)); // not yet own: the old value comes from the prototype
    rt.setMember(o, "w", rt.integer(3));
    EXPECT_EQ(seen, (std::vector<std::string>{"w:1->2/data", "w:20->3/data"}));
    EXPECT_EQ(rt.toInt32(rt.getMember(o, "w")), 30);
    // Removing the watchpoint succeeds once and then answers false, and later stores no longer
    // reach the callback, so the count stays at two.
    EXPECT_TRUE(o->unwatch(rt.intern("w")));
    rt.setMember(o, "w", rt.integer(4));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_FALSE(o->unwatch(rt.intern("w")));
    // A callback that is not a function is refused.
    EXPECT_FALSE(o->watch(rt.intern("w"), rt.integer(1), ScriptAtom::undefined()));

    // A watched property that also has a getter keeps its watchpoint on unwatch.
    ScriptAtom getter = fn(rt, [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.integer(7); });
    ASSERT_TRUE(o->addProperty(rt.intern("g"), getter, ScriptAtom::null()));
    ASSERT_TRUE(o->watch(rt.intern("g"), cb, ScriptAtom::undefined()));
    EXPECT_FALSE(o->unwatch(rt.intern("g")));
    EXPECT_NE(o->findHook(rt.intern("g")), nullptr);
}

TEST(ObjectModel, WatchpointRecursionIsBounded) {
    for (int version : {6, 7}) {
        ScriptRuntime rt(version);
        ScriptObject* o = rt.newObject();
        int calls = 0;
        ScriptAtom cb = fn(rt, [&](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
            ++calls;
            // Version 6 does not enter the callback again for this nested store, so one call is
            // counted. Version 7 does, down to a fixed depth of 65. The value passes through
            // unchanged at every level, so the member ends as 1 in both.
            r.setMember(self.object(), "v", a[2]); // stores into itself again
            return a[2];
        });
        ASSERT_TRUE(o->watch(rt.intern("v"), cb, ScriptAtom::undefined()));
        rt.setMember(o, "v", rt.integer(1));
        EXPECT_EQ(calls, version >= 7 ? 65 : 1) << version; // 65 nested calls at most
        EXPECT_EQ(rt.toInt32(rt.getMember(o, "v")), 1);
    }
}

TEST(ObjectModel, TheCallDepthLimitStopsEveryLaterCall) {
    ScriptRuntime rt(7);
    int entered = 0;
    ScriptAtom self;
    // A native that calls itself until a call fails.
    self = fn(rt, [&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
        ++entered;
        r.call(self, ScriptAtom::undefined(), {});
        return r.integer(1);
    });
    // Each level ignores the result of its inner call and returns 1, so the outermost call still
    // yields 1 although the deepest one was refused.
    EXPECT_EQ(rt.toInt32(rt.call(self, ScriptAtom::undefined(), {})), 1);
    EXPECT_EQ(entered, 255); // the 256th nested call is refused
    EXPECT_TRUE(rt.scriptAborted);
    // From then on even a plain call of the player fails at once.
    int later = 0;
    ScriptAtom plain = fn(rt, [&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
        ++later;
        return r.integer(2);
    });
    // The abort flag is still set from the recursion, so the function is never entered and the
    // result is undefined.
    EXPECT_TRUE(rt.call(plain, ScriptAtom::undefined(), {}).isUndefined());
    EXPECT_EQ(later, 0);
}

TEST(ObjectModel, ArrayLengthUpkeep) {
    struct Case { int version; const char* name; int32_t startLength; int32_t want; };
    // A name that counts as an index past the end makes the length that index plus one: storing 7
    // in an array of length 3 gives 8, while 1 changes nothing. 7a counts as index 7 at version 6
    // but not at 7, a leading space is accepted at 5 and 7, and x and -1 leave the length alone.
    const Case cases[] = {
        {7, "7", 3, 8}, {7, "1", 3, 3}, {6, "7a", 3, 8}, {7, "7a", 3, 3}, {7, " 7", 3, 8}, {5, " 7", 3, 8},
        {6, "x", 3, 3}, {7, "-1", 3, 3},
    };
    for (const Case& c : cases) {
        ScriptRuntime rt(c.version);
        ScriptObject* a = rt.newArray();
        a->setLength(c.startLength);
        rt.setMember(a, c.name, rt.integer(1));
        EXPECT_EQ(a->arrayLength(), c.want) << c.name << " SWF " << c.version;
    }
    ScriptRuntime rt(7);
    ScriptObject* a = rt.newArray();
    for (int i = 0; i < 8; ++i) rt.setMember(a, std::to_string(i), rt.integer(i));
    EXPECT_EQ(a->arrayLength(), 8);
    // Shrinking through the length member deletes elements 2 to 7. The length member itself is
    // counted by memberCount but is not enumerable.
    rt.setMember(a, "length", rt.integer(2));
    EXPECT_EQ(a->arrayLength(), 2);
    EXPECT_EQ(a->memberCount(), 3u); // "0", "1" and "length"
    EXPECT_TRUE(rt.getMember(a, "5").isUndefined());
    // A huge length costs nothing and shrinking it drops only real elements.
    rt.setMember(a, "2147483646", rt.integer(1));
    EXPECT_EQ(a->arrayLength(), 2147483647);
    rt.setMember(a, "length", rt.integer(1));
    EXPECT_EQ(a->memberCount(), 2u);
    EXPECT_EQ(names(rt, a), "0");
    // A negative length empties an array and is kept as given; a plain
    // object given a shorter length keeps its elements.
    rt.setMember(a, "-1", rt.integer(1));
    // The member -1 is not an element, so it survives while element 0 is dropped.
    rt.setMember(a, "length", rt.integer(-2));
    EXPECT_EQ(a->arrayLength(), -2);
    EXPECT_EQ(names(rt, a), "-1");
    // Elements cut off go whole: an element with accessors loses them.
    ScriptObject* hooked = rt.newArray();
    for (int i = 0; i < 3; ++i) hooked->pushElement(rt.integer(i));
    ScriptAtom getter = fn(rt, [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.integer(99); });
    ASSERT_TRUE(hooked->addProperty(rt.intern("2"), getter, ScriptAtom::null()));
    EXPECT_EQ(rt.toInt32(rt.getMember(hooked, "2")), 99);
    // The cut must remove the accessor hook together with element 2. If the hook stayed, the later
    // read of 2 would still give 99 instead of the stored 5, and the store would not bring the
    // length back to 3.
    hooked->setLength(1);
    EXPECT_EQ(names(rt, hooked), "0");
    EXPECT_EQ(hooked->findHook(rt.intern("2")), nullptr);
    rt.setMember(hooked, "2", rt.integer(5));
    EXPECT_EQ(rt.toInt32(rt.getMember(hooked, "2")), 5);
    EXPECT_EQ(hooked->arrayLength(), 3);
    ScriptObject* plain = rt.newObject();
    for (int i = 0; i < 3; ++i) plain->pushElement(rt.integer(i));
    plain->setLength(1);
    // The plain object takes the new length even though it keeps all three elements, so its length
    // and its elements may disagree.
    EXPECT_EQ(plain->arrayLength(), 1);
    EXPECT_EQ(names(rt, plain), "0,1,2");
}

TEST(ObjectModel, HandlerMembersSetAndClearTheirEventBits) {
    ScriptRuntime rt(7);
    // The index doubles as the bit position in the event mask. Matching ignores case even at
    // version 7, where ordinary member names do not, so ONENTERFRAME gives 1.
    EXPECT_EQ(eventHandlerIndex(rt.intern("onLoad")), 0);
    EXPECT_EQ(eventHandlerIndex(rt.intern("ONENTERFRAME")), 1);
    EXPECT_EQ(eventHandlerIndex(rt.intern("onDragOut")), 16);
    EXPECT_EQ(eventHandlerIndex(rt.intern("onConstruct")), 18);
    // Handlers without a bit of their own, and other names.
    for (const char* n : {"onChanged", "onLoadInit", "onScroller", "on", "onloadx", "load"})
        EXPECT_EQ(eventHandlerIndex(rt.intern(n)), -1) << n;

    ScriptObject* o = rt.newObject();
    ScriptAtom f = fn(rt, [](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); });
    rt.setMember(o, "onPress", f);
    rt.setMember(o, "onEnterFrame", f);
    rt.setMember(o, "onChanged", f);
    // onPress sets bit 10 and onEnterFrame bit 1, while onChanged has index -1 and sets none.
    // Deleting onPress below clears only its own bit.
    EXPECT_EQ(o->eventMask(), (1u << 10) | (1u << 1));
    EXPECT_TRUE(rt.inheritedHandlers);
    EXPECT_TRUE(o->deleteMember(rt.intern("onPress")));
    EXPECT_EQ(o->eventMask(), 1u << 1);

    // The effective mask adds the prototypes' and keeps what the kind of
    // display object answers to.
    ScriptRuntime rt2(7);
    ScriptObject* proto = rt2.newObject();
    ScriptAtom g = fn(rt2, [](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); });
    for (const char* n : {"onMouseMove", "onRelease", "onConstruct", "onData"}) rt2.setMember(proto, n, g);
    ScriptObject* clip = rt2.newObject();
    EXPECT_FALSE(rt2.inheritedHandlers && clip->eventMask());
    clip->setPrototype(rt2.objectValue(proto));
    EXPECT_TRUE(rt2.inheritedHandlers);
    rt2.setMember(clip, "onRollOver", g);
    // The bits follow the order of the stores: onMouseMove 3, onRelease 11, onConstruct 18, onData
    // 8, then the clip's own onRollOver 13. A button or text field keeps only 11 and 13 of them.
    const uint32_t all = (1u << 3) | (1u << 11) | (1u << 18) | (1u << 8) | (1u << 13);
    EXPECT_EQ(clip->computeEventMask(6, 7), all);   // a sprite
    EXPECT_EQ(clip->computeEventMask(2, 7), (1u << 11) | (1u << 13)); // a button
    EXPECT_EQ(clip->computeEventMask(11, 7), (1u << 11) | (1u << 13)); // a text field
    EXPECT_EQ(clip->computeEventMask(6, 5), 0u);    // content before SWF 6
    // Unlike computeEventMask, this call also keeps its result on the object, so eventMask
    // afterwards includes the bits that come from the prototype.
    EXPECT_EQ(clip->updateEventMask(6, 8), all);
    EXPECT_EQ(clip->eventMask(), all);
}

TEST(ObjectModel, ClassNamesByKindAndConstructor) {
    ScriptRuntime rt(7);
    // Kinds without a class name of their own answer Object, the same as an object made with no
    // kind given.
    struct Case {
        uint8_t kind;
        const char* name;
    } cases[] = {{ObjectKind::TextField, "TextField"}, {ObjectKind::Button, "Button"}, {ObjectKind::Array, "Array"},
                 {ObjectKind::Date, "Date"},         {18, "TextFormat"},             {21, "Object"},
                 {23, "StyleSheet"},                 {39, "Object"},                 {40, "XMLSocket"},
                 {42, "Object"},                     {44, "Object"},                 {46, "LocalConnection"},
                 {47, "Object"},                     {200, "Object"}};
    for (const Case& c : cases) EXPECT_EQ(utf8(rt.newObject(c.kind)->className()), c.name) << int(c.kind);
    EXPECT_EQ(utf8(rt.newObject()->className()), "Object");
    ScriptObject* f = rt.newHostFunction([](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); });
    EXPECT_EQ(utf8(f->className()), "Function");
    // An instance is named by the path of its constructor from the global
    // object, through package objects.
    rt.global = rt.newObject();
    ScriptObject* pkg = rt.newObject();
    ScriptObject* inner = rt.newObject();
    rt.setMember(rt.global, "com", rt.objectValue(pkg));
    rt.setMember(pkg, "shapes", rt.objectValue(inner));
    ScriptObject* ctor = rt.newHostFunction([](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); });
    rt.setMember(ctor, "prototype", rt.objectValue(rt.newObject()));
    rt.setMember(inner, "Circle", rt.objectValue(ctor));
    // The constructor carries no name. The dotted result comes from the members that lead to it:
    // com, then shapes, then Circle.
    ScriptAtom made = rt.construct(rt.objectValue(ctor), {});
    ASSERT_TRUE(made.isObject());
    EXPECT_EQ(utf8(made.object()->className()), "com.shapes.Circle");
    // A constructor that no member names leaves the object an "Object".
    ScriptObject* lone = rt.newHostFunction([](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); });
    ScriptAtom orphan = rt.construct(rt.objectValue(lone), {});
    ASSERT_TRUE(orphan.isObject());
    EXPECT_EQ(utf8(orphan.object()->className()), "Object");
}
