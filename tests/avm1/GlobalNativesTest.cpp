// The global functions: escaping, integer and float parsing, the conversion
// and text-case classes, ASSetPropFlags, ASnative, and the timers on the
// runtime's clock.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

namespace {

std::string show(Natives& n, ScriptAtom r) { return n.show(r); }

ScriptAtom callGlobal(Natives& n, const char* name, std::vector<ScriptAtom> args) {
    return n.rt.call(n.global(name), ScriptAtom::undefined(), args);
}

} // namespace

TEST(GlobalNatives, ParseIntAndParseFloat) {
    Natives n(8);
    struct Case { const char* text; int radix; const char* want; };
    const Case cases[] = {
        {"0x1F", 0, "31"}, {"017", 0, "15"}, {"019", 0, "19"}, {"1F", 16, "31"}, {"0x1F", 10, "1"},
        {"  -12abc", 0, "-12"}, {"- 12", 0, "NaN"}, {"", 0, "NaN"}, {"+", 0, "NaN"}, {"zz", 36, "1295"},
        {"1A", 10, "1"}, {"-0", 10, "0"}, // the value word keeps no negative zero
        {"12", 1, "NaN"}, {"12", 37, "NaN"}, {"\v12", 10, "NaN"},
        {"-0x10", 0, "NaN"}, // the prefix is skipped from the very start of the text, sign included
        {"-017", 0, "-15"}, {"0", 0, "0"}, {"08", 0, "8"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptAtom> args{n.str(c.text)};
        if (c.radix) args.push_back(n.num(c.radix));
        EXPECT_EQ(show(n, callGlobal(n, "parseInt", args)), c.want) << c.text << " " << c.radix;
    }
    EXPECT_TRUE(callGlobal(n, "parseInt", {}).isUndefined());
    const double negZero = parseIntegerToNumber(u"-0", 10);
    EXPECT_TRUE(negZero == 0 && std::signbit(negZero));
    struct FCase { const char* text; const char* want; };
    for (FCase c : {FCase{"3.5e2xyz", "350"}, FCase{"  -.5", "-0.5"}, FCase{"abc", "NaN"}, FCase{"1e", "1"}})
        EXPECT_EQ(show(n, callGlobal(n, "parseFloat", {n.str(c.text)})), c.want) << c.text;
}

TEST(GlobalNatives, EscapeAndUnescape) {
    struct Case { int version; const char* text; const char* escaped; };
    const Case cases[] = {
        {8, "a b+c/\xC3\xA9", "a%20b%2Bc%2F%C3%A9"},
        {5, "a b\xC3\xA9", "a%20b%E9"}, // old content: the code page
        {8, "Az09._-~", "Az09%2E%5F%2D%7E"},
    };
    for (const Case& c : cases) {
        Natives n(c.version);
        ScriptAtom e = callGlobal(n, "escape", {n.str(c.text)});
        EXPECT_EQ(n.rt.toUtf8(e), c.escaped) << c.version;
        EXPECT_EQ(n.rt.toUtf8(callGlobal(n, "unescape", {e})), c.text) << c.version;
    }
    Natives n(8);
    struct UCase { const char* text; const char* want; };
    for (UCase c : {UCase{"a+b%41%4", "a bA%4"}, UCase{"%zz%", "%zz%"}, UCase{"x%00y", "x"}})
        EXPECT_EQ(n.rt.toUtf8(callGlobal(n, "unescape", {n.str(c.text)})), c.want) << c.text;
    EXPECT_TRUE(callGlobal(n, "escape", {}).isUndefined());
}

TEST(GlobalNatives, NativeNumbersAndConversions) {
    Natives n(8);
    ScriptAtom asNative = n.global("ASnative");
    auto native = [&](double cls, double m) {
        return n.rt.call(asNative, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.num(cls), n.num(m)});
    };
    EXPECT_TRUE(native(-5, 0).isUndefined());                // class 0 is absent
    EXPECT_TRUE(n.rt.call(asNative, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.num(3)}).isUndefined());
    ScriptAtom toText = native(3, 0), toNum = native(3.9, 1.2), toBool = native(3, 2), radix = native(3, 4);
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(toText, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.num(1.5)})), "1.5");
    EXPECT_EQ(n.rt.toNumber(n.rt.call(toNum, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.str("0x10")})), 16);
    EXPECT_TRUE(n.rt.call(toNum, ScriptAtom::undefined(), std::vector<ScriptAtom>{}).isUndefined()); // exactly one
    EXPECT_EQ(n.rt.call(toBool, ScriptAtom::undefined(), std::vector<ScriptAtom>{n.str("x")}).word(),
              ScriptAtom::kTrueWord);
    struct RCase { double value; std::vector<ScriptAtom> args; const char* want; };
    const RCase rcases[] = {{255, {n.num(16)}, "ff"}, {255, {n.num(37)}, "255"}, {-3.7, {n.num(2)}, "-11"},
                            {0.5, {}, "0.5"}};
    for (const RCase& c : rcases) EXPECT_EQ(n.rt.toUtf8(n.rt.call(radix, n.num(c.value), c.args)), c.want);
    // Class 102: only ASCII letters change.
    ScriptAtom upper = native(102, 0), lower = native(102, 1);
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(upper, n.str("a\xC3\xA9z"), {})), "A\xC3\xA9Z");
    EXPECT_EQ(n.rt.toUtf8(n.rt.call(lower, n.str("A\xC3\x89Z"), {})), "a\xC3\x89z");
    // ASconstructor links a prototype back to the function.
    ScriptAtom ctor = n.rt.call(n.global("ASconstructor"), ScriptAtom::undefined(),
                                std::vector<ScriptAtom>{n.num(252), n.num(0)});
    ScriptAtom proto = n.rt.getMember(ctor.object(), "prototype");
    ASSERT_TRUE(proto.isObject());
    EXPECT_TRUE(n.rt.getMember(proto.object(), "constructor").sameWord(ctor));
    // A method number the class does not serve answers undefined.
    EXPECT_TRUE(n.rt.call(native(101, 99), ScriptAtom::undefined(), {}).isUndefined());
}

TEST(GlobalNatives, SetPropFlags) {
    Natives n(8);
    ScriptObject* proto = n.rt.newObject();
    ScriptObject* o = n.rt.newObject();
    o->setPrototype(n.rt.objectValue(proto));
    for (const char* m : {"a", "b", "c"}) {
        n.rt.setMember(o, m, n.num(1));
        n.rt.setMember(proto, m, n.num(1));
    }
    auto flags = [&](ScriptObject* x, const char* m) { return x->findVariable(n.rt.intern(m))->flags; };
    ScriptAtom f = n.global("ASSetPropFlags");
    ScriptAtom ov = n.rt.objectValue(o);
    n.rt.call(f, ScriptAtom::undefined(), std::vector<ScriptAtom>{ov, n.str("a,b,absent"), n.num(1)});
    EXPECT_EQ(flags(o, "a"), VarFlags::DontEnum);
    EXPECT_EQ(flags(o, "b"), VarFlags::DontEnum);
    EXPECT_EQ(flags(o, "c"), 0);
    EXPECT_EQ(flags(proto, "a"), 0); // the prototype's members are not touched
    n.rt.call(f, ScriptAtom::undefined(), std::vector<ScriptAtom>{ov, ScriptAtom::null(), n.num(4), n.num(1)});
    EXPECT_EQ(flags(o, "a"), VarFlags::ReadOnly);
    EXPECT_EQ(flags(o, "c"), VarFlags::ReadOnly);
    // Both masks 0: the length becomes 0 instead.
    n.rt.call(f, ScriptAtom::undefined(), std::vector<ScriptAtom>{ov, ScriptAtom::null(), n.num(0)});
    EXPECT_EQ(n.rt.toInt32(n.rt.getMember(o, "length")), 0);
    EXPECT_EQ(flags(o, "a"), VarFlags::ReadOnly);
}

TEST(Timers, IntervalsAndTimeoutsOnTheClock) {
    Natives n(8);
    std::vector<std::string> log;
    ScriptAtom cb = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom> a) {
        std::string line = "f";
        for (ScriptAtom x : a) {
            line += ":";
            line += r.toUtf8(x);
        }
        line += "@";
        line += std::to_string(static_cast<int>(r.currentTimeMs));
        log.push_back(line);
        return ScriptAtom::undefined();
    }));
    ScriptObject* target = n.rt.newObject();
    n.rt.setMember(target, "tick", cb);
    ScriptAtom tv = n.rt.objectValue(target);

    ScriptAtom a = callGlobal(n, "setInterval", {cb, n.num(100), n.str("x")});
    ScriptAtom b = callGlobal(n, "setTimeout", {tv, n.str("tick"), n.num(150)});
    ScriptAtom none = callGlobal(n, "setInterval", {tv, n.str("absent"), n.num(10)}); // method form, no member
    EXPECT_EQ(show(n, a), "1");
    EXPECT_EQ(show(n, b), "2");
    EXPECT_EQ(show(n, none), "3");
    EXPECT_TRUE(callGlobal(n, "setInterval", {n.num(1), n.num(10)}).isUndefined()); // no object
    EXPECT_TRUE(callGlobal(n, "setInterval", {tv, n.str("tick")}).isUndefined());   // no interval
    n.rt.timers().runTimers(); // ids are taken even when nothing is due
    for (double t : {50.0, 100.0, 160.0, 200.0, 300.0}) {
        n.rt.currentTimeMs = t;
        n.rt.timers().runTimers();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"f:x@100", "f@160", "f:x@200", "f:x@300"}));
    EXPECT_EQ(n.rt.timers().count(), 2u); // the timeout is gone after its firing
    callGlobal(n, "clearInterval", {a});
    callGlobal(n, "clearInterval", {n.num(99)});
    EXPECT_EQ(n.rt.timers().count(), 1u);
    // Drift: far past the due time, the phase moves to now plus the remainder.
    ScriptAtom c = callGlobal(n, "setInterval", {cb, n.num(100)});
    EXPECT_EQ(show(n, c), "4"); // ids are never reused
    log.clear();
    n.rt.currentTimeMs = 1000.0;
    n.rt.timers().runTimers();
    n.rt.currentTimeMs = 1050.0;
    n.rt.timers().runTimers();
    n.rt.currentTimeMs = 1100.0;
    n.rt.timers().runTimers();
    EXPECT_EQ(log, (std::vector<std::string>{"f@1000", "f@1100"}));
}

TEST(Timers, TimersMadeDuringAPass) {
    for (int version : {12, 13}) {
        Natives n(version);
        int fired = 0;
        ScriptAtom inner = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
            ++fired;
            return ScriptAtom::undefined();
        }));
        ScriptAtom outer = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
            const ScriptAtom args[2] = {inner, r.integer(0)};
            r.call(r.getMember(r.global, "setTimeout"), ScriptAtom::undefined(), args);
            return ScriptAtom::undefined();
        }));
        callGlobal(n, "setTimeout", {outer, n.num(0)});
        n.rt.currentTimeMs = 10;
        n.rt.timers().runTimers();
        // Up to SWF 12 a 0 ms timeout made in the pass runs when the walk reaches it.
        EXPECT_EQ(fired, version <= 12 ? 1 : 0) << version;
        n.rt.timers().runTimers();
        EXPECT_EQ(fired, 1) << version;
        // The timer held its function: collection keeps it while it waits.
        EXPECT_EQ(n.rt.timers().count(), 0u);
    }
}

// The frame pass walks the id table: bucket by bucket (the id modulo 127
// while the table is small), the newest first within a bucket. Ids below
// 127 run in ascending order; past it, id 127 (bucket 0) runs before 126
// and id 128 before id 1 (both bucket 1). In SWF 12 content a 0 ms timeout
// made during the pass runs in it when its bucket is still ahead.
TEST(Timers, PassesWalkTheIdTable) {
    Natives n(12);
    std::string log;
    auto named = [&](std::string name) {
        return n.rt.objectValue(n.rt.newHostFunction([&log, name](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
            log += name + " ";
            return ScriptAtom::undefined();
        }));
    };
    ScriptAtom first = callGlobal(n, "setInterval", {named("id1"), n.num(100)});
    EXPECT_EQ(show(n, first), "1");
    for (int id = 2; id <= 125; ++id) callGlobal(n, "clearInterval", {callGlobal(n, "setInterval", {named("x"), n.num(100)})});
    EXPECT_EQ(show(n, callGlobal(n, "setInterval", {named("id126"), n.num(100)})), "126");
    EXPECT_EQ(show(n, callGlobal(n, "setInterval", {named("id127"), n.num(100)})), "127");
    ScriptAtom spawner = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
        log += "id128 ";
        // Id 129 lands in bucket 2, still ahead of the walk (at bucket 1).
        const ScriptAtom args[2] = {named("id129"), r.integer(0)};
        r.call(r.getMember(r.global, "setTimeout"), ScriptAtom::undefined(), args);
        return ScriptAtom::undefined();
    }));
    EXPECT_EQ(show(n, callGlobal(n, "setInterval", {spawner, n.num(100)})), "128");
    n.rt.currentTimeMs = 100;
    n.rt.timers().runTimers();
    EXPECT_EQ(log, "id127 id128 id1 id129 id126 ");
}

TEST(Timers, ClampedIntervals) {
    Natives n(8);
    n.rt.timers().clamp = true;
    int fired = 0;
    ScriptAtom cb = n.rt.objectValue(n.rt.newHostFunction([&](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) {
        ++fired;
        return ScriptAtom::undefined();
    }));
    callGlobal(n, "setInterval", {cb, n.num(1)});
    n.rt.currentTimeMs = 10;
    n.rt.timers().runTimers();
    EXPECT_EQ(fired, 0); // 1 ms counts as a sixtieth of a second
    n.rt.currentTimeMs = 17;
    n.rt.timers().runTimers();
    EXPECT_EQ(fired, 1);
    n.rt.collect();
    n.rt.currentTimeMs = 34;
    n.rt.timers().runTimers();
    EXPECT_EQ(fired, 2);
}

TEST(Timers, FastTimersRunBetweenFrames) {
    // Frames every 100 ms; a 30 ms interval is fast, a 200 ms one is not.
    struct Case { double nextFrame; double secondDue; };
    // After the first firing the due tick is the fourth sixtieth (50 ms),
    // unless the frame that follows that tick comes first (the timer then
    // waits for the frame at 60 ms).
    for (Case c : {Case{100, 50}, Case{60, 60}}) {
        Natives n(8);
        TimerManager& timers = n.rt.timers();
        timers.clamp = true;
        timers.frameIntervalMs = 100;
        timers.nextFrameTimeMs = 100;
        std::vector<std::string> log;
        auto logger = [&](const char* tag) {
            return n.rt.objectValue(n.rt.newHostFunction([&log, tag](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) {
                std::string line = tag;
                line += "@";
                line += std::to_string(static_cast<int>(r.currentTimeMs));
                log.push_back(line);
                return ScriptAtom::undefined();
            }));
        };
        callGlobal(n, "setInterval", {logger("fast"), n.num(30)});
        callGlobal(n, "setInterval", {logger("slow"), n.num(200)});
        EXPECT_EQ(timers.fastCount(), 1u);
        timers.nextFrameTimeMs = c.nextFrame;
        for (double t : {10.0, 17.0, c.secondDue - 1, c.secondDue}) {
            n.rt.currentTimeMs = t;
            timers.runFastTimers();
        }
        n.rt.currentTimeMs = 250;
        timers.runFastTimers(); // the slow timer is due but waits for a frame pass
        EXPECT_EQ(log.back(), "fast@250");
        timers.runTimers();
        std::string want = "fast@17,fast@";
        want += std::to_string(static_cast<int>(c.secondDue));
        std::string got;
        for (size_t i = 0; i < 2 && i < log.size(); ++i) {
            if (i) got += ",";
            got += log[i];
        }
        EXPECT_EQ(got, want) << c.nextFrame;
        EXPECT_EQ(log.back(), "slow@250");
        callGlobal(n, "clearInterval", {n.num(1)});
        EXPECT_EQ(timers.fastCount(), 0u);
    }
}
