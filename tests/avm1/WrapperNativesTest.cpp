// Number and Boolean: conversion calls, wrapper objects and their text forms.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

TEST(WrapperNatives, NumberTextInRadix) {
    Natives n;
    // An empty radix list means toString is called with no argument, which differs from passing 10
    // explicitly.
    struct Case { double value; std::vector<double> radix; const char* want; };
    // Radixes 1 and 37 fall back to decimal, and 36.9 is cut to 36. Other bases work on a 32-bit
    // integer: 255.9 loses its fraction, 1e10 is held at 7fffffff, -1e10 at -80000000, and NaN
    // becomes 0.
    const Case cases[] = {
        {255, {}, "255"}, {255, {16}, "ff"}, {-255, {16}, "-ff"}, {255, {2}, "11111111"},
        {255.9, {16}, "ff"}, {1.5, {10}, "1.5"}, {1.5, {1}, "1.5"}, {1.5, {37}, "1.5"},
        {35, {36}, "z"}, {35, {36.9}, "z"}, {1e10, {16}, "7fffffff"}, {-1e10, {16}, "-80000000"},
        {std::nan(""), {16}, "0"}, {std::nan(""), {}, "NaN"}, {1e21, {}, "1e+21"},
    };
    for (const Case& c : cases) {
        const ScriptAtom arg[1] = {n.rt.number(c.value)};
        ScriptAtom obj = n.rt.construct(n.global("Number"), arg);
        // Construction must give a wrapper object; the assertion stops the test before the method
        // call if it does not.
        ASSERT_EQ(obj.object()->kind(), ObjectKind::Number);
        std::vector<ScriptAtom> args;
        for (double r : c.radix) args.push_back(n.rt.number(r));
        EXPECT_EQ(n.rt.toUtf8(n.method(obj, "toString", args)), c.want) << c.value;
    }
    // A primitive number gets a Number wrapper for the call.
    EXPECT_EQ(n.rt.toUtf8(n.method(n.rt.integer(10), "toString", {n.rt.integer(2)})), "1010");
}

TEST(WrapperNatives, WrappersConvertThroughValueOf) {
    Natives n;
    // The wrapper is built from text, so the conversion to a number has to happen in the
    // constructor.
    const ScriptAtom seven[1] = {n.rt.string("7")};
    ScriptAtom num = n.rt.construct(n.global("Number"), seven);
    EXPECT_EQ(n.rt.toNumber(num), 7);
    EXPECT_EQ(n.rt.toUtf8(num), "7");
    // Loose equality has to unwrap the object to 7 first, since the other side is a primitive.
    EXPECT_TRUE(n.rt.abstractEquals(num, n.rt.integer(7)));
    EXPECT_EQ(n.rt.toNumber(n.rt.construct(n.global("Number"), {})), 0);
    // Converting a primitive to an object wraps it, and the wrapper gives the same 2.5 back.
    EXPECT_EQ(n.rt.toNumber(n.rt.objectValue(n.rt.toScriptObject(n.rt.number(2.5)))), 2.5);

    const ScriptAtom empty[1] = {n.rt.string("")};
    ScriptAtom boolObj = n.rt.construct(n.global("Boolean"), empty);
    EXPECT_EQ(boolObj.object()->kind(), ObjectKind::Boolean);
    EXPECT_EQ(n.rt.toUtf8(boolObj), "false");
    EXPECT_TRUE(n.rt.toBoolean(boolObj)); // an object is true whatever it holds
    EXPECT_EQ(n.rt.toNumber(boolObj), 0);
    EXPECT_EQ(n.rt.toUtf8(n.method(ScriptAtom::boolean(true), "toString")), "true");
    // valueOf and toString of another kind of object do nothing.
    ScriptAtom numValueOf = n.rt.getMember(n.rt.numberPrototype, "valueOf");
    // The function comes from Number's prototype but runs on a Boolean wrapper, so it must check
    // the kind of its object rather than convert what it holds.
    EXPECT_TRUE(n.rt.call(numValueOf, boolObj, {}).isUndefined());
}

TEST(WrapperNatives, PlainCalls) {
    Natives n;
    // When undefined is set, want is not compared and serves only in the failure message.
    struct Case { const char* fn; std::vector<ScriptAtom> args; const char* want; bool undefined; };
    // With no argument the two differ: Number gives 0, Boolean gives undefined. Hexadecimal text
    // is parsed, so "0x10" is 16.
    const Case cases[] = {
        {"Number", {n.rt.string("0x10")}, "16", false}, {"Number", {}, "0", false},
        {"Number", {ScriptAtom::boolean(true)}, "1", false}, {"Number", {n.rt.string("x")}, "NaN", false},
        {"Boolean", {n.rt.string("x")}, "true", false}, {"Boolean", {n.rt.integer(0)}, "false", false},
        {"Boolean", {}, "", true},
    };
    for (const Case& c : cases) {
        // A call without construct must return a primitive, not a wrapper.
        ScriptAtom r = n.rt.call(n.global(c.fn), ScriptAtom::undefined(), c.args);
        EXPECT_EQ(r.isUndefined(), c.undefined) << c.fn << " " << c.want;
        if (!c.undefined) {
            EXPECT_FALSE(r.isObject());
            EXPECT_EQ(n.rt.toUtf8(r), c.want) << c.fn;
        }
    }
}
