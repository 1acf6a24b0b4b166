// The Object and Function natives, called through the native dispatch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

// Script natives are exercised here the way a movie would reach them: a function value is looked
// up, called or constructed through the runtime, and the returned atom or the changed object is
// checked. Each test builds its own Natives, so members, hooks and globals set in one do not reach
// another. Callbacks are host functions that append to captured strings or vectors, which lets one
// comparison fix both the arguments received and the order of calls. Where the rules depend on the
// SWF version, the test loops over versions with a new runtime for each.
TEST(ObjectNatives, ObjectCalledAndConstructed) {
    Natives n;
    ScriptAtom object = n.global("Object");
    ASSERT_TRUE(n.rt.isCallable(object));
    // No argument, undefined and null must give the same outcome: a plain object linked to
    // objectPrototype, with no wrapper around the value.
    for (std::vector<ScriptAtom> args : {std::vector<ScriptAtom>{}, {ScriptAtom::undefined()}, {ScriptAtom::null()}}) {
        ScriptAtom r = n.rt.call(object, ScriptAtom::undefined(), args);
        // This has to stop the test on failure, because the next lines dereference the object.
        ASSERT_TRUE(r.isObject());
        EXPECT_EQ(r.object()->kind(), ObjectKind::Plain);
        EXPECT_EQ(r.object()->getPrototype(), n.rt.objectPrototype);
    }
    const ScriptAtom five[1] = {n.rt.integer(5)};
    ScriptAtom num = n.rt.call(object, ScriptAtom::undefined(), five);
    EXPECT_EQ(num.object()->kind(), ObjectKind::Number);
    EXPECT_TRUE(num.object()->primitive().sameWord(n.rt.integer(5)));
    const ScriptAtom x[1] = {n.rt.string("x")};
    // Construction wraps like the plain call above: the string becomes a String object, whose text
    // is still "x" and not the generic object text.
    ScriptAtom s = n.rt.construct(object, x);
    EXPECT_EQ(s.object()->kind(), ObjectKind::String);
    EXPECT_EQ(n.rt.toUtf8(s), "x");
}

TEST(ObjectNatives, ValueAndTextForms) {
    Natives n;
    ScriptAtom prim = n.rt.string("text");
    // A primitive's valueOf gives its primitive text, not a wrapper; on an
    // object of no wrapper kind Object's valueOf gives the object itself.
    ScriptAtom v = n.method(prim, "valueOf");
    // The text check below cannot tell a primitive from its wrapper, since a String object
    // converts to the same text, so the kind of the atom is tested first.
    EXPECT_TRUE(v.isText());
    EXPECT_EQ(n.rt.toUtf8(v), "text");
    ScriptAtom plain = n.rt.objectValue(n.rt.newObject());
    EXPECT_TRUE(n.method(plain, "valueOf").sameWord(plain));
    ScriptAtom o = n.rt.objectValue(n.rt.newObject());
    EXPECT_EQ(n.rt.toUtf8(n.method(o, "toString")), "[object Object]");
    // Object is itself a function, so its toString answers with the function form.
    EXPECT_EQ(n.rt.toUtf8(n.method(n.global("Object"), "toString")), "[type Function]");
    EXPECT_EQ(n.rt.toUtf8(o), "[object Object]");
}

TEST(ObjectNatives, OwnMemberTests) {
    Natives n;
    ScriptAtom made = n.rt.construct(n.global("Object"), {});
    ScriptAtom ctor = n.rt.string("constructor");
    EXPECT_FALSE(n.rt.toBoolean(n.method(made, "hasOwnProperty", {ctor}))); // set implicitly
    // An ordinary store to the same name turns the answer from false to true, so the test depends
    // on how the member came to be there.
    n.rt.setMember(made.object(), "constructor", n.rt.integer(1));
    EXPECT_TRUE(n.rt.toBoolean(n.method(made, "hasOwnProperty", {ctor})));
    EXPECT_FALSE(n.rt.toBoolean(n.method(made, "hasOwnProperty", {n.rt.string("toString")}))); // inherited
    // A missing name gives false and does not raise an error.
    EXPECT_FALSE(n.rt.toBoolean(n.method(made, "hasOwnProperty")));

    n.rt.setMember(made.object(), "shown", n.rt.integer(1));
    // The flag is the sole difference between this member and the one before it. A hidden member
    // and an absent one both answer false, so false alone does not prove that a member is missing.
    n.rt.setMember(made.object(), "hidden", n.rt.integer(1), VarFlags::DontEnum);
    struct Case { const char* name; bool want; };
    for (Case c : {Case{"shown", true}, Case{"hidden", false}, Case{"absent", false}})
        EXPECT_EQ(n.rt.toBoolean(n.method(made, "isPropertyEnumerable", {n.rt.string(c.name)})), c.want) << c.name;

    ScriptAtom proto = n.rt.objectValue(n.rt.objectPrototype);
    EXPECT_TRUE(n.rt.toBoolean(n.method(proto, "isPrototypeOf", {made})));
    EXPECT_FALSE(n.rt.toBoolean(n.method(made, "isPrototypeOf", {made}))); // not its own prototype
    EXPECT_FALSE(n.rt.toBoolean(n.method(proto, "isPrototypeOf")));
}

TEST(ObjectNatives, WatchAndAddPropertyThroughMethods) {
    Natives n;
    ScriptAtom o = n.rt.objectValue(n.rt.newObject());
    // A watch callback receives the name, the old value, the new value and the user data, in that
    // order. Its return value is what gets stored, so assigning 4 leaves 8 in the member.
    ScriptAtom doubler = n.rt.objectValue(n.rt.newHostFunction(
        [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) { return r.number(r.toNumber(a[2]) * 2); }));
    EXPECT_FALSE(n.rt.toBoolean(n.method(o, "watch", {n.rt.string("v")}))); // too few arguments
    EXPECT_TRUE(n.rt.toBoolean(n.method(o, "watch", {n.rt.string("v"), doubler})));
    n.rt.setMember(o.object(), "v", n.rt.integer(4));
    EXPECT_EQ(n.rt.toInt32(n.rt.getMember(o.object(), "v")), 8);
    EXPECT_TRUE(n.rt.toBoolean(n.method(o, "unwatch", {n.rt.string("v")})));

    ScriptAtom getter = n.rt.objectValue(n.rt.newHostFunction(
        [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.string("got"); }));
    // Two arguments are refused even though the getter is valid. The same call with null in the
    // setter's place succeeds below, so a property without a setter has to say so explicitly.
    EXPECT_FALSE(n.rt.toBoolean(n.method(o, "addProperty", {n.rt.string("p"), getter})));
    EXPECT_FALSE(n.rt.toBoolean(n.method(o, "addProperty", {n.rt.string(""), getter, ScriptAtom::null()})));
    EXPECT_TRUE(n.rt.toBoolean(n.method(o, "addProperty", {n.rt.string("p"), getter, ScriptAtom::null()})));
    EXPECT_EQ(n.rt.toUtf8(n.rt.getMember(o.object(), "p")), "got");
}

TEST(ObjectNatives, CallAndApply) {
    Natives n;
    std::vector<std::string> calls;
    // Returning the argument count lets the result of call show how many arguments were passed on,
    // while the log shows their values and the this object.
    ScriptAtom f = n.rt.objectValue(n.rt.newHostFunction(
        [&](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
            std::string line = self.object() == r.global ? "global" : r.toUtf8(r.getMember(self.object(), "tag"));
            for (ScriptAtom x : a) {
                line += " ";
                line += r.toUtf8(x);
            }
            calls.push_back(line);
            return r.integer(static_cast<int32_t>(a.size()));
        }));
    ScriptObject* target = n.rt.newObject();
    n.rt.setMember(target, "tag", n.rt.string("T"));
    ScriptAtom t = n.rt.objectValue(target);
    // Setting indexes 0 and 2 leaves a hole at 1. The array still counts three elements, so apply
    // passes three arguments and the log reads "T a undefined c".
    ScriptObject* list = n.rt.newArray();
    n.rt.setMember(list, "0", n.rt.string("a"));
    n.rt.setMember(list, "2", n.rt.string("c"));

    // The first argument becomes this and is not counted: t, 1, 2 reaches the function as two
    // arguments, giving 2 and the line "T 1 2".
    EXPECT_EQ(n.rt.toInt32(n.method(f, "call", {t, n.rt.integer(1), n.rt.integer(2)})), 2);
    n.method(f, "call", {t});                           // one argument: none passed on
    n.method(f, "call");                                // no this: the global object
    n.method(f, "apply", {t, n.rt.objectValue(list)});  // holes read as undefined
    n.method(f, "apply", {t, n.rt.integer(3)});         // not an object: no arguments
    EXPECT_EQ(calls, (std::vector<std::string>{"T 1 2", "T", "global", "T a undefined c", "T"}));
    // call on something that is no function leaves the result undefined.
    ScriptAtom plain = n.rt.objectValue(n.rt.newObject());
    // Taking the native from functionPrototype and passing the plain object as this gives it a
    // receiver that cannot be called.
    ScriptAtom callFn = n.rt.getMember(n.rt.functionPrototype, "call");
    EXPECT_TRUE(n.rt.call(callFn, plain, {}).isUndefined());
}

TEST(ObjectNatives, BroadcastMessage) {
    // A listener that adds another listener while it is called: SWF 7 walks
    // a copy, older content the live list.
    for (int version : {6, 7}) {
        Natives n(version);
        std::vector<std::string> heard;
        ScriptObject* source = n.rt.newObject();
        ScriptObject* list = n.rt.newArray();
        // The broadcast finds its receivers through this member, so an array stored by hand is
        // enough to set up a source.
        n.rt.setMember(source, "_listeners", n.rt.objectValue(list));
        auto listener = [&](const char* tag, bool addsOne) {
            ScriptObject* l = n.rt.newObject();
            // The handler runs after the listener lambda has returned, so tag and addsOne are
            // captured by value; references to those parameters would dangle. The heard vector
            // outlives the broadcast and can be captured by reference.
            n.rt.setMember(l, "onPing", n.rt.objectValue(n.rt.newHostFunction(
                [&heard, tag, addsOne, list](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                    std::string line = tag;
                    for (ScriptAtom x : a) {
                        line += ":";
                        line += r.toUtf8(x);
                    }
                    heard.push_back(line);
                    if (addsOne) {
                        ScriptObject* late = r.newObject();
                        // The handler is looked up when the listener runs, so lateHandler may be
                        // stored after this lambda is written but must be there before the
                        // broadcast.
                        r.setMember(late, "onPing", r.getMember(r.global, "lateHandler"));
                        list->pushElement(r.objectValue(late));
                    }
                    return ScriptAtom::undefined();
                })));
            return n.rt.objectValue(l);
        };
        n.rt.setMember(n.rt.global, "lateHandler", n.rt.objectValue(n.rt.newHostFunction(
            [&heard](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
                heard.push_back("late");
                return ScriptAtom::undefined();
            })));
        // The adding listener goes first, so the list grows while later entries are still waiting.
        list->pushElement(listener("a", true));
        list->pushElement(n.num(3)); // converts to an object without the method: nothing called
        list->pushElement(listener("b", false));
        ScriptAtom r = n.method(n.rt.objectValue(source), "broadcastMessage", {n.str("onPing"), n.num(1)});
        // Comparing the word demands the boolean true itself, not just a value that converts to
        // true.
        EXPECT_EQ(r.word(), ScriptAtom::kTrueWord);
        std::vector<std::string> want{"a:1", "b:1"};
        // During "a" the list grows from three entries to four. Version 6 goes on to the fourth
        // and hears "late"; version 7 stops after the three it copied.
        if (version < 7) want.push_back("late");
        EXPECT_EQ(heard, want) << version;
        // Nothing to call: the result stays undefined.
        ScriptObject* silent = n.rt.newObject();
        EXPECT_TRUE(n.method(n.rt.objectValue(silent), "broadcastMessage", {n.str("onPing")}).isUndefined());
    }
}

TEST(ObjectNatives, NativeInstallationAndCallKind) {
    Natives n(8);
    ScriptAtom asNative = n.global("ASnative");
    auto native = [&](double cls, double m) {
        return n.rt.call(asNative, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.num(cls), n.num(m)});
    };
    ScriptObject* o = n.rt.newObject();
    ScriptAtom ov = n.rt.objectValue(o);
    // Selectors count up from the last argument, one for each name: x gets 3, y 4, z 5 and w 6. A
    // leading number is stripped from the name and chooses its flags: 6 gives Swf6Only, 10 gives
    // HideSwf9, while 1 gives none, just like y with no number.
    n.rt.call(native(4, 0), ScriptAtom::undefined(), std::vector<ScriptAtom>{ov, n.num(101), n.str("6x,y,10z,1w"), n.num(3)});
    struct Case { const char* name; uint16_t flags; int selector; };
    for (Case c : {Case{"x", VarFlags::Swf6Only, 3}, Case{"y", 0, 4}, Case{"z", VarFlags::HideSwf9, 5}, Case{"w", 0, 6}}) {
        ScriptVariable* v = o->findVariable(n.rt.intern(c.name));
        ASSERT_NE(v, nullptr) << c.name;
        EXPECT_EQ(v->flags, c.flags) << c.name;
        EXPECT_EQ(v->value.object()->nativeSelector, c.selector) << c.name;
    }
    // Accessors take two method numbers each: getter n, setter n + 1.
    n.rt.call(native(4, 1), ScriptAtom::undefined(), std::vector<ScriptAtom>{ov, n.num(200), n.str("p"), n.num(9)});
    // Accessors are kept as hooks and not as variables, hence the different lookup.
    PropertyHook* h = o->findHook(n.rt.intern("p"));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->getter.object()->nativeSelector, 9);
    EXPECT_EQ(h->setter.object()->nativeSelector, 10);
    // isConstructorCall from a function made with new and called plainly.
    ScriptAtom kind = native(2, 0);
    std::vector<bool> seen;
    // The native is itself called plainly in both cases, so its answer describes how the
    // surrounding function was entered. It must be called from inside that function; outside one
    // it gives false, as checked last.
    ScriptAtom fn = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
        seen.push_back(r.toBoolean(r.call(kind, ScriptAtom::undefined(), {})));
        return ScriptAtom::undefined();
    }));
    n.rt.construct(fn, {});
    n.rt.call(fn, ScriptAtom::undefined(), {});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(n.rt.toBoolean(n.rt.call(kind, ScriptAtom::undefined(), {})));
}

// Watchpoints by name on objects with few hooks and with many, with names
// that differ in case only: each store runs the watchpoint of its own name
// (by the root movie's case rule), with that watchpoint's data, and unwatch
// takes away that one alone.
TEST(ObjectNatives, WatchpointsWithFewAndManyHooks) {
    for (int version : {6, 7}) {
        for (int count : {1, 8, 9, 40}) {
            SCOPED_TRACE("version " + std::to_string(version) + ", hooks " + std::to_string(count));
            Natives n(version);
            const bool cs = version >= 7;
            std::string log;
            // The watcher logs its user data, which identifies the watchpoint that ran, and
            // returns the new value so the store goes through unchanged.
            ScriptAtom watcher = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
                log += r.toUtf8(a[3]) + " ";
                return a[2];
            }));
            ScriptAtom o = n.rt.objectValue(n.rt.newObject());
            // Odd numbers take a capital by default and other flips it: 3 gives "W3", or "w3" with
            // other set. The two spellings differ in case alone.
            auto spelled = [](int i, bool other) { return std::string((i % 2 == 1) != other ? "W" : "w") + std::to_string(i); };
            auto store = [&](const std::string& name) { n.rt.setMember(o.object(), name, n.rt.integer(1)); };
            auto call = [&](const char* m, std::vector<ScriptAtom> args) { return n.rt.toBoolean(n.method(o, m, std::move(args))); };
            for (int i = 0; i < count; ++i) ASSERT_TRUE(call("watch", {n.str(spelled(i, false).c_str()), watcher, n.str(("d" + std::to_string(i)).c_str())}));
            ASSERT_TRUE(call("watch", {n.str("Ab"), watcher, n.str("first")}));
            // With case significant this adds a second watchpoint beside "Ab". With case ignored
            // it replaces the first, so later stores log "second" under any spelling.
            ASSERT_TRUE(call("watch", {n.str("aB"), watcher, n.str("second")}));

            std::string want;
            for (int i = 0; i < count; ++i) {
                store(spelled(i, false));
                want += "d" + std::to_string(i) + " ";
                // Where case matters this writes a separate, unwatched member and logs nothing.
                // Otherwise it reaches the same watchpoint again, so index 0 logs "d0 d0 ".
                store(spelled(i, true));
                if (!cs) want += "d" + std::to_string(i) + " ";
            }
            for (const char* twin : {"ab", "Ab", "aB"}) store(twin);
            want += cs ? "first second " : "second second second ";
            EXPECT_EQ(log, want);

            // Unwatched by the other spelling: the watchpoint goes where case is ignored.
            for (int i = 0; i < count; i += 2) EXPECT_EQ(call("unwatch", {n.str(spelled(i, true).c_str())}), !cs) << i;
            // "AB" matches neither twin exactly, so with case significant both stay. With case
            // ignored it removes the one they share.
            EXPECT_EQ(call("unwatch", {n.str("AB")}), !cs);
            log.clear();
            want.clear();
            for (int i = 0; i < count; ++i) {
                store(spelled(i, false));
                // The loop above tried even indexes only, and with the other spelling. Version 6
                // therefore keeps the odd ones (for 8 hooks: d1 d3 d5 d7), and version 7 keeps
                // them all.
                if (cs || i % 2) want += "d" + std::to_string(i) + " ";
            }
            for (const char* twin : {"Ab", "aB"}) store(twin);
            want += cs ? "first second " : "";
            EXPECT_EQ(log, want);

            // A watched member with a getter: unwatch refuses and the watchpoint stays.
            ScriptAtom getter = n.rt.objectValue(n.rt.newHostFunction([](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.string("got"); }));
            const std::string last = spelled(count - 1, false);
            EXPECT_TRUE(call("addProperty", {n.str(last.c_str()), getter, ScriptAtom::null()}));
            // False has two causes here: the getter blocks removal, or, in version 6 with an even
            // last index, the watchpoint has already gone.
            EXPECT_FALSE(call("unwatch", {n.str(last.c_str())}));
            log.clear();
            store(last);
            // With 9 hooks the last index is 8, which version 6 has already unwatched, so nothing
            // is logged; with 40 it is 39, and "d39 " appears in both versions.
            EXPECT_EQ(log, cs || (count - 1) % 2 ? "d" + std::to_string(count - 1) + " " : ""); // gone above where case is ignored
            // The store just made does not replace the getter: reading still gives its text and
            // not 1.
            EXPECT_EQ(n.rt.toUtf8(n.rt.getMember(o.object(), last)), "got");
        }
    }
}
