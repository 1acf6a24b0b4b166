// The Array natives through the native dispatch: construction, the
// element methods, join, and sort/sortOn with their option bits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

namespace {

// Calls the Array natives on small arrays and compares what they return and what they leave
// behind, both as text. The tables of element methods and of sort options go through run, which
// builds an array, calls one method and gives back the result and the array afterwards, so a row
// states both effects. Elements are shown with "|" between them, and a slot without a member as a
// hole. Arrays with gaps, plain objects, records and huge lengths are set up by their tests
// directly.
struct Fixture : Natives {
    ScriptAtom ctor() { return global("Array"); }
    // Calls a method of a fresh array built from items, returns {result, array after}.
    std::pair<std::string, std::string> run(std::vector<ScriptAtom> items, const char* m,
                                            std::vector<ScriptAtom> args) {
        ScriptAtom a = array(std::move(items));
        ScriptAtom r = method(a, m, std::move(args));
        std::string res;
        // The brackets tell a returned array from a text: "[]" is an empty array, while "" is the
        // empty string that join gives.
        if (r.isObject() && r.object()->kind() == ObjectKind::Array) {
            res = "[";
            res += dump(r);
            res += "]";
        } else {
            res = toText(r);
        }
        // Comes last and replaces the bracketed text, so a method that returns its own receiver is
        // told apart from one that returns a new array with equal elements.
        if (r.isObject() && r.object() == a.object()) res = "this";
        return {res, dump(a)};
    }
    std::string toText(ScriptAtom v) { return v.isUndefined() ? "undefined" : rt.toUtf8(v); }
};

} // namespace

TEST(ArrayNatives, Construction) {
    Fixture f;
    struct Case { std::vector<ScriptAtom> args; bool asNew; int32_t length; std::string elements; };
    // A single number is a length, cut to an integer, so 2.9 gives two slots, and these are holes
    // rather than undefined elements. A string, or more than one argument, becomes the elements.
    const Case cases[] = {
        {{f.num(3)}, true, 3, "<hole>|<hole>|<hole>"},
        {{f.num(2.9)}, false, 2, "<hole>|<hole>"},
        {{f.str("3")}, true, 1, "3"},
        {{}, false, 0, ""},
        {{f.num(1), f.num(2)}, true, 2, "1|2"},
    };
    for (const Case& c : cases) {
        // Calling Array as a plain function has to give an array just as construction does.
        ScriptAtom a = c.asNew ? f.rt.construct(f.ctor(), c.args) : f.rt.call(f.ctor(), ScriptAtom::undefined(), c.args);
        ASSERT_TRUE(a.isObject());
        EXPECT_EQ(a.object()->kind(), ObjectKind::Array);
        EXPECT_EQ(a.object()->arrayLength(), c.length);
        EXPECT_EQ(f.dump(a), c.elements);
    }
    EXPECT_EQ(f.rt.toInt32(f.rt.getMember(f.ctor().object(), "NUMERIC")), 16);
}

TEST(ArrayNatives, ElementMethods) {
    Fixture f;
    ScriptAtom a = f.str("a"), b = f.str("b"), c = f.str("c"), u = ScriptAtom::undefined();
    struct Case { std::vector<ScriptAtom> items; const char* method; std::vector<ScriptAtom> args;
                  const char* result; const char* after; };
    // Negative positions count from the end: slice(-2) of three elements starts at 1, and
    // splice(-1, 9) starts at 2 and removes the one element left. A splice with a negative or
    // undefined count, or an undefined start, changes nothing and returns undefined. join without
    // an argument uses a comma, but an undefined passed to it becomes the separator text
    // "undefined".
    const Case cases[] = {
        {{a, b}, "push", {c, a}, "4", "a|b|c|a"},
        {{a, b}, "pop", {}, "b", "a"},
        {{}, "pop", {}, "undefined", ""},
        {{a, b, c}, "shift", {}, "a", "b|c"},
        {{}, "shift", {}, "undefined", ""},
        {{a}, "unshift", {b, c}, "3", "b|c|a"},
        {{a}, "unshift", {}, "1", "a"},
        {{a, b, c}, "slice", {f.num(-2)}, "[b|c]", "a|b|c"},
        {{a, b, c}, "slice", {f.num(2), f.num(1)}, "[]", "a|b|c"},
        {{a, b, c}, "slice", {u, f.num(-1)}, "[a|b]", "a|b|c"},
        {{a, b, c}, "splice", {f.num(1)}, "[b|c]", "a"},
        {{a, b, c}, "splice", {f.num(1), f.num(-1)}, "undefined", "a|b|c"},
        {{a, b, c}, "splice", {u}, "undefined", "a|b|c"},
        {{a, b, c}, "splice", {f.num(1), f.num(1), f.str("x"), f.str("y")}, "[b]", "a|x|y|c"},
        {{a, b, c}, "splice", {f.num(-1), f.num(9)}, "[c]", "a|b"},
        {{a, b, c}, "splice", {f.num(0), u}, "undefined", "a|b|c"},
        {{a, b, c}, "reverse", {}, "this", "c|b|a"},
        {{f.num(1), f.num(2)}, "join", {}, "1,2", "1|2"},
        {{f.num(1), f.num(2)}, "join", {f.str("")}, "12", "1|2"},
        {{f.num(1), f.num(2)}, "join", {u}, "1undefined2", "1|2"},
        {{}, "join", {}, "", ""},
        {{a, u, b}, "toString", {}, "a,undefined,b", "a|undefined|b"},
        {{a}, "concat", {f.array({b, f.array({c})}), c}, "[a|b|c|c]", "a"},
    };
    for (const Case& c : cases) {
        auto [res, after] = f.run(c.items, c.method, c.args);
        EXPECT_EQ(res, c.result) << c.method;
        EXPECT_EQ(after, c.after) << c.method;
    }
    // A missing index is read as undefined and its mirror becomes a member.
    ScriptObject* holes = f.rt.newArray();
    // Members exist at 0 and 2 of a length of 4. Index 3 is missing, so 0 receives undefined, and
    // index 1 is missing, so 2 does. The text shows "undefined" for both rather than a hole.
    holes->setMember(f.rt.indexName(0), a);
    holes->setMember(f.rt.indexName(2), c);
    holes->setLength(4);
    f.method(f.rt.objectValue(holes), "reverse");
    EXPECT_EQ(f.dump(f.rt.objectValue(holes)), "undefined|c|undefined|a");
}

TEST(ArrayNatives, MethodsOnArrayLikeObjects) {
    Fixture f;
    // A plain object with a length: push creates elements and keeps the
    // length itself; shift leaves the tail behind.
    ScriptObject* o = f.rt.newObject();
    ScriptAtom ov = f.rt.objectValue(o);
    ScriptAtom push = f.rt.getMember(f.rt.arrayPrototype, "push");
    const ScriptAtom items[2] = {f.str("p"), f.str("q")};
    EXPECT_EQ(f.rt.toInt32(f.rt.call(push, ov, items)), 2);
    EXPECT_EQ(f.dump(ov), "p|q");
    ScriptAtom shift = f.rt.getMember(f.rt.arrayPrototype, "shift");
    EXPECT_EQ(f.rt.toUtf8(f.rt.call(shift, ov, {})), "p");
    // shift moved "q" down to index 0 but neither lowered the length nor removed index 1, so "q"
    // is there twice.
    EXPECT_EQ(o->arrayLength(), 2);
    EXPECT_EQ(f.dump(ov), "q|q");
    // A primitive receiver does nothing.
    EXPECT_TRUE(f.rt.call(push, f.num(1), items).isUndefined());
}

TEST(ArrayNatives, SortOptions) {
    Fixture f;
    auto n = [&](double d) { return f.num(d); };
    auto s = [&](const char* t) { return f.str(t); };
    struct Case { std::vector<ScriptAtom> items; std::vector<ScriptAtom> args; const char* result; const char* after; };
    // Without options elements compare as text, so 10 comes before 9. Bit 1 ignores case, 2
    // reverses, 4 returns 0 and leaves the array alone when two elements are equal, 8 returns the
    // sorted indices and leaves the array alone, and 16 compares as numbers. They add up: 10 is 8
    // and 2, so for b, a, c it gives 2, 0, 1, the places of c, b and a.
    const Case cases[] = {
        {{n(10), n(9), n(1)}, {}, "this", "1|10|9"},
        {{n(10), n(9), n(1)}, {n(16)}, "this", "1|9|10"},
        {{n(10), s("9")}, {n(16)}, "this", "10|9"},              // mixed: compared as texts
        {{s("b"), s("a")}, {s("a")}, "undefined", "b|a"},          // a string argument sorts nothing
        {{s("b"), s("a")}, {ScriptAtom::null()}, "undefined", "b|a"},
        {{s("_"), s("Z"), s("z")}, {n(1)}, "this", "z|Z|_"},       // upper-cased: '_' after both; Z and z tie
        {{s("_"), s("Z"), s("a")}, {}, "this", "Z|_|a"},
        {{s("b"), s("b")}, {n(4)}, "0", "b|b"},
        {{s("b"), s("a")}, {n(4)}, "this", "a|b"},
        {{s("c"), s("a"), s("b")}, {n(8)}, "[1|2|0]", "c|a|b"},
        {{s("b"), s("a"), s("c")}, {n(2)}, "this", "c|b|a"},
        {{s("b"), s("a"), s("c")}, {n(10)}, "[2|0|1]", "b|a|c"},
        {{s("ab"), s("a"), s("")}, {}, "this", "|a|ab"},          // a prefix sorts first
    };
    for (const Case& c : cases) {
        auto [res, after] = f.run(c.items, "sort", c.args);
        EXPECT_EQ(res, c.result) << after;
        EXPECT_EQ(after, c.after) << c.result;
    }
    // A compare function: descending numbers; its result is converted to a number.
    ScriptAtom desc = f.rt.objectValue(f.rt.newHostFunction([](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
        // Returns the difference as text. For 3 and 20 it is "17.000000", which as a number is
        // positive and puts 3 after 20.
        return r.string(std::to_string(r.toNumber(a[1]) - r.toNumber(a[0])));
    }));
    auto [res, after] = f.run({n(3), n(1), n(20), n(2)}, "sort", {desc});
    EXPECT_EQ(after, "20|3|2|1");
    // The function alone gives 20, 3, 2, 1, and bit 2 turns that order round.
    auto [res2, after2] = f.run({n(3), n(1), n(20), n(2)}, "sort", {desc, n(2)}); // reversed afterwards
    EXPECT_EQ(after2, "1|2|3|20");
}

TEST(ArrayNatives, SortOnFields) {
    Fixture f;
    auto rec = [&](int a, const char* b) {
        ScriptObject* o = f.rt.newObject();
        f.rt.setMember(o, "a", f.num(a));
        f.rt.setMember(o, "b", f.str(b));
        // The tag joins both fields, such as "1y", so the order of the records can be read
        // whichever field was sorted on.
        std::string tag = std::to_string(a);
        tag += b;
        f.rt.setMember(o, "tag", f.str(tag.c_str()));
        return f.rt.objectValue(o);
    };
    auto tags = [&](ScriptAtom arr) {
        std::string out;
        ScriptObject* o = arr.object();
        for (int32_t i = 0; i < o->arrayLength(); ++i) {
            ScriptAtom e;
            o->getElement(i, e);
            if (i) out += ",";
            out += f.rt.toUtf8(f.rt.getMember(e.object(), "tag"));
        }
        return out;
    };
    struct Case { std::vector<ScriptAtom> args; const char* order; };
    // The records start as 2x, 1y, 2z, 1x. In the first row the options match the fields by
    // position: "a" ascends with 0 and "b" descends with 2, so y comes before x among the ones.
    // The 18 is 16 and 2, numeric and reversed.
    const Case cases[] = {
        {{f.array({f.str("a"), f.str("b")}), f.array({f.num(0), f.num(2)})}, "1y,1x,2z,2x"},
        // Ties end where the first-element partition leaves them.
        {{f.str("b")}, "2x,1x,1y,2z"},
        {{f.str("b"), f.num(2)}, "2z,1y,1x,2x"},  // the exact reverse, ties included
        {{f.array({f.str("a")}), f.num(18)}, "2z,2x,1y,1x"},
        {{f.str("a"), f.num(16)}, "1x,1y,2x,2z"},
    };
    for (const Case& c : cases) {
        // Built anew for each row because sortOn reorders the array in place.
        ScriptAtom arr = f.array({rec(2, "x"), rec(1, "y"), rec(2, "z"), rec(1, "x")});
        f.method(arr, "sortOn", c.args);
        EXPECT_EQ(tags(arr), c.order);
    }
    // A field missing on one side compares with undefined (text "undefined").
    ScriptObject* bare = f.rt.newObject();
    // This record has no "b". Its text "undefined" sorts after "a", so the other record goes
    // first.
    f.rt.setMember(bare, "tag", f.str("bare"));
    ScriptAtom arr = f.array({f.rt.objectValue(bare), rec(1, "a")});
    f.method(arr, "sortOn", {f.str("b")});
    EXPECT_EQ(tags(arr), "1a,bare");
}

TEST(ArrayNatives, HugeLengthsAreRefused) {
    Fixture f;
    ScriptAtom a = f.array({f.str("a")});
    // One element under the largest possible length. The methods have to refuse it instead of
    // walking through two thousand million slots.
    a.object()->setLength(INT32_MAX);
    for (const char* m : {"join", "toString", "slice", "concat", "reverse", "sort", "splice"}) {
        std::vector<ScriptAtom> args;
        // An undefined start makes splice return undefined even on a short array, so a real start
        // is passed to make the length the reason.
        if (std::string(m) == "splice") args = {f.num(0)};
        EXPECT_TRUE(f.method(a, m, args).isUndefined()) << m;
    }
    // The refused calls leave the length as it was.
    EXPECT_EQ(a.object()->arrayLength(), INT32_MAX);
    // Long sorted input: no deep native recursion.
    std::vector<ScriptAtom> items;
    // Sorted input is the worst case for partitioning on the first element, because each step
    // splits off just one. Recursing into the rest would nest about 3000 deep.
    for (int i = 0; i < 3000; ++i) items.push_back(f.num(i));
    auto [res, after] = f.run(items, "sort", {f.num(16)});
    EXPECT_EQ(after.substr(0, 6), "0|1|2|");
}
