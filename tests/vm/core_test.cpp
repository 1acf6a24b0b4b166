/*
 * Drives a VM core that has no built-in block, from its interned constants and atom conversions
 * through throwing, call stacks and interrupts to its caches and XML names. The core keeps its
 * exception frames, call-stack entries and method frames as linked stacks whose members are local
 * variables of the tests, so what is entered must be left in reverse order, by hand or by a catch.
 * A try frame is opened with beginTry and closed by endTry on the normal path or beginCatch in the
 * handler. Tests that count interned strings or cached patterns switch to CoreQuietFixture, where
 * collections do not come in between.
 */
#include "core_fixture.h"

#include "gc/GCEnterFrame.h"
#include "vm/CallStackEntry.h"
#include "vm/CodeContext.h"
#include "vm/ErrorMessages.h"
#include "vm/Exception.h"
#include "vm/MethodFrame.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/QCache.h"
#include "vm/StringOutputStream.h"

#include <cmath>
#include <limits>

namespace skarvelTest {

// ---- Construction ---------------------------------------------------------------

TEST_F(CoreFixture, BuiltinStringsAreTheInternedInstances) {
    // Pairs a string field of the core with the text it must hold.
    struct Case {
        String* field;
        const char* text;
    };
    const Case cases[] = {
        {core->kconstructor, "constructor"}, {core->kundefined, "undefined"}, {core->ktoString, "toString"},
        {core->kprocessing_instruction, "processing-instruction"},
        {core->kXML1998NS, "http://www.w3.org/XML/1998/namespace"}, {core->kVectorAny, "Vector.<*>"},
        {core->kAsterisk, "*"}, {core->kexception, "exception"}, {core->kOSR, "OSR"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.field, nullptr) << c.text;
        EXPECT_TRUE(c.field->isInterned()) << c.text;
        // Pointers are compared: interning the text again must give the core's own object, because
        // code that compares names by address relies on there being just one.
        EXPECT_EQ(core->internStringLatin1(c.text), c.field) << c.text;
    }
    // A one-character string has a single object, whether it is reached through the table, the
    // accessor or interning.
    EXPECT_EQ(core->cachedChars['A'], core->internStringLatin1("A"));
    EXPECT_EQ(core->cachedChars['A'], core->cachedChar('A'));
    // The index is the boolean's value, so 0 must be "false" and 1 "true".
    EXPECT_EQ(core->booleanStrings[0], core->kfalse);
    EXPECT_EQ(core->booleanStrings[1], core->ktrue);
    EXPECT_EQ(core->kEmptyString, core->emptyString());
    EXPECT_EQ(core->internStringLatin1(""), core->emptyString());
    // "<anonymous>" is a constant that is not interned.
    EXPECT_FALSE(core->kanonymousFunc->isInterned());
    EXPECT_NE(core->internStringLatin1("<anonymous>"), core->kanonymousFunc);
    EXPECT_TRUE(std::isnan(atomDouble(core->nanAtom())));
}

TEST_F(CoreFixture, PublicNamespacesPerApiIndex) {
    ASSERT_NE(core->publicNamespace, nullptr);
    EXPECT_EQ(core->publicNamespace->getURI(), core->kEmptyString);
    EXPECT_EQ(core->publicNamespace->getApi(), 0);
    // One public namespace for each API index from 0 to 24.
    ASSERT_EQ(core->publicNamespaces->count(), 25u);
    EXPECT_TRUE(core->publicNamespaces->containsAnyPublicNamespace());
    EXPECT_EQ(core->getPublicNamespace(0), core->publicNamespace);
    for (int32_t i = 0; i < 25; i++) {
        Namespace* ns = core->getPublicNamespace(i);
        EXPECT_EQ(ns->getApi(), AvmCore::apiValue(i, 0)) << i;
        // A newly made namespace with the same empty URI, kind and index interns to the existing
        // object, so public namespaces can be compared by address.
        EXPECT_EQ(core->internNamespace(core->newNamespaceWithApi(core->kEmptyString, Namespace::kPublic, i)), ns);
    }
    EXPECT_TRUE(core->isVersionedURI(core->kEmptyString));
    // No script runs: the embedding's API version.
    EXPECT_EQ(core->findPublicNamespace(), core->getPublicNamespace(24));
}

TEST_F(CoreFixture, DomainNameOnlyForTheBuiltinDomain) {
    // Nothing lives at this address. It serves because domainName just compares the pointer with
    // builtinDomain.
    auto* fake = reinterpret_cast<Domain*>(uintptr_t(0x1000));
    EXPECT_EQ(core->domainName(fake), nullptr);
    core->builtinDomain = fake;
    EXPECT_STREQ(core->domainName(fake), "builtin");
    EXPECT_EQ(core->domainName(nullptr), nullptr);
    // Reset so that the core is not torn down while it holds a made-up pointer.
    core->builtinDomain = nullptr;
}

// Replaces the collector mode so that a test decides itself when collections happen, which counts
// of interned strings and cached patterns depend on.
class CoreQuietFixture : public CoreFixture {
protected:
    int collectorMode() const override { return QzGC::GCConfig::kNonIncremental; }
    // Kept out of line so that the string pointers stay in a frame that is gone on return and not
    // in the test's own frame, where a stack scan could find them.
    __attribute__((noinline)) void internUnheld(int n) {
        for (int i = 0; i < n; i++)
            core->internStringLatin1(("dropme" + std::to_string(i)).c_str());
    }
};

TEST_F(CoreQuietFixture, PresweepPurgesUnreferencedInternsButNotTheCoresOwn) {
    int32_t before = core->internTables().stringCount();
    internUnheld(40);
    EXPECT_EQ(core->internTables().stringCount(), before + 40);
    // Wipes old stack contents, as a leftover pointer there would keep a dropped string alive.
    clearStack();
    gc->Collect();
    // Allows for two strings held by stray words on the stack, so at least 38 of the 40 must be
    // gone.
    EXPECT_LE(core->internTables().stringCount(), before + 2);
    EXPECT_GE(core->internTables().deletedCount(), 38);
    EXPECT_EQ(core->internStringLatin1("toString"), core->ktoString);
    EXPECT_EQ(narrow(core->ktoString), "toString");
    // The core's own strings and single-character table are kept through the purge, still as the
    // same objects.
    EXPECT_EQ(core->internStringLatin1("Z"), core->cachedChars['Z']);
    // The regexp cache was cleared by the same pre-sweep.
    bool found = true;
    // A lookup that misses also stores an entry, so found is false while regexpCacheContains is
    // true right after it. The next collection then drops that entry.
    core->regexpCacheLookup(core->ktoString, core->kEmptyString, found);
    EXPECT_FALSE(found);
    EXPECT_TRUE(core->regexpCacheContains(core->ktoString, core->kEmptyString));
    clearStack();
    gc->Collect();
    EXPECT_FALSE(core->regexpCacheContains(core->ktoString, core->kEmptyString));
}

TEST_F(CoreFixture, StringCreation) {
    EXPECT_EQ(narrow(core->newStringFromCString(nullptr)), "");
    EXPECT_EQ(narrow(core->newStringFromCString("caf")), "caf");
    // 'A' is 0x0041, so 0x4100 is the same unit with its bytes swapped. False as first argument
    // asks for the swap.
    const uint16_t swapped[] = {0x4100, 0x4200};
    EXPECT_EQ(narrow(core->newStringUTF16WithByteOrder(false, swapped, 2)), "AB");
    const uint16_t plain[] = {'A', 'B'};
    EXPECT_EQ(narrow(core->newStringUTF16WithByteOrder(true, plain, 2)), "AB");
    // A null pointer gives an empty string even though the length says 3, so the units are not
    // read.
    EXPECT_EQ(core->newStringUTF16WithByteOrder(false, nullptr, 3)->length(), 0);
    // Above the stack buffer the scratch stack holds the swapped units.
    std::vector<uint16_t> big(5000, 0x4300);
    String* s = core->newStringUTF16WithByteOrder(false, big.data(), int32_t(big.size()));
    ASSERT_EQ(s->length(), 5000);
    // Looks at the last unit, since a swap that stopped early would show there as 0x4300.
    EXPECT_EQ(String::codeUnitAt(s, 4999), uint32_t('C'));
    EXPECT_EQ(narrow(core->uintToString(4294967295u)), "4294967295");
    EXPECT_EQ(narrow(core->intToString(-7)), "-7");
    // A null string joins in as the text "null", as in script.
    EXPECT_EQ(narrow(core->concatStrings(nullptr, str("x"))), "nullx");
    // The largest unsigned value must not come out as -1.
    EXPECT_EQ(narrow(core->internUint32(4294967295u)), "4294967295");
    EXPECT_EQ(core->internInt(-1), core->internStringLatin1("-1"));
}

// ---- Conversions and equality over the atom kinds -------------------------------

TEST_F(CoreFixture, ToStringNumberBooleanPerKind) {
    // The URI is numeric so that one namespace shows both conversions, to the string "12" and to
    // the number 12.
    Namespace* ns = core->internNamespace(core->newNamespaceForURI(core->internStringLatin1("12"), Namespace::kPublic));
    // One atom with its expected string, number and boolean.
    struct Case {
        Atom a;
        const char* text;
        double number;
        bool boolean;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {nullObjectAtom, "null", 0, false},
        {nullStringAtom, "null", 0, false},
        {undefinedAtom, "undefined", nan, false},
        {trueAtom, "true", 1, true},
        {falseAtom, "false", 0, false},
        {makeIntAtom(-5), "-5", -5, true},
        {zeroIntAtom, "0", 0, false},
        {dbl(1.5), "1.5", 1.5, true},
        {dbl(-0.0), "0", -0.0, false},
        {dbl(nan), "NaN", nan, false},
        {strAtom(""), "", 0, false},
        {strAtom("0"), "0", 0, true},
        {strAtom(" 12 "), " 12 ", 12, true},
        {ns->toAtom(), "12", 12, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(narrow(core->atomToString(c.a)), c.text) << c.text;
        double n = core->atomToNumber(c.a);
        // NaN is not equal to itself, so it needs a check of its own. For the -0.0 row the plain
        // comparison accepts either sign of zero.
        if (std::isnan(c.number))
            EXPECT_TRUE(std::isnan(n)) << c.text;
        else
            EXPECT_EQ(n, c.number) << c.text;
        EXPECT_EQ(core->atomToBoolean(c.a), c.boolean) << c.text;
        // internAtom has the same text as atomToString, but in interned form, also for atoms that
        // were not strings.
        EXPECT_TRUE(core->internAtom(c.a)->isInterned()) << c.text;
        EXPECT_EQ(narrow(core->internAtom(c.a)), c.text);
    }
    EXPECT_EQ(core->atomToString(nullObjectAtom), core->knull);
    EXPECT_EQ(core->atomToString(trueAtom), core->ktrue);
    // Results that are whole numbers come back as int atoms, so "7" gives the int 7 and not a
    // double. NaN comes back as the core's one shared NaN atom.
    EXPECT_EQ(core->numberAtom(undefinedAtom), core->nanAtom());
    EXPECT_EQ(core->numberAtom(nullObjectAtom), zeroIntAtom);
    EXPECT_EQ(core->numberAtom(trueAtom), makeIntAtom(1));
    EXPECT_EQ(core->numberAtom(strAtom("7")), makeIntAtom(7));
    EXPECT_EQ(core->numberAtom(ns->toAtom()), makeIntAtom(12));
}

TEST_F(CoreFixture, TypeOfPerKind) {
    Namespace* ns = core->publicNamespace;
    // Null reads as "object" whatever kind its atom carries, and so does a namespace.
    EXPECT_EQ(core->typeOf(nullObjectAtom), core->kobject);
    EXPECT_EQ(core->typeOf(nullNsAtom), core->kobject);
    EXPECT_EQ(core->typeOf(undefinedAtom), core->kundefined);
    EXPECT_EQ(core->typeOf(trueAtom), core->kboolean);
    EXPECT_EQ(core->typeOf(makeIntAtom(3)), core->knumber);
    EXPECT_EQ(core->typeOf(dbl(0.5)), core->knumber);
    EXPECT_EQ(core->typeOf(strAtom("s")), core->kstring);
    EXPECT_EQ(core->typeOf(ns->toAtom()), core->kobject);
}

// Each value of one row compared with each of another: loose and strict
// equality, and a < b, by a table of expected results.
TEST_F(CoreFixture, EqualityAndCompareAcrossEveryPairOfPrimitiveKinds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Namespace* nsA = core->internNamespace(core->newNamespaceForURI(core->internStringLatin1("a"), Namespace::kPublic));
    // Made directly and not interned, which gives a second object with the same URI. The two are
    // loosely equal but not strictly equal.
    Namespace* nsA2 = new (gc) Namespace(Namespace::kUndefinedAtom, core->internStringLatin1("a"),
                                        Namespace::kPublic, nsA->getApi());
    // These names index both arrays below, so the three lists must keep the same order.
    enum { kNull, kNullNs, kUndef, kTrue, kFalse, kInt1, kDbl1, kInt0, kNegZero, kNaN, kStr1, kStrA, kStrA2, kEmpty,
           kNsA, kNsA2, kCount };
    const Atom v[kCount] = {
        nullObjectAtom, nullNsAtom, undefinedAtom, trueAtom, falseAtom, makeIntAtom(1), dbl(1.0), zeroIntAtom,
        dbl(-0.0), dbl(nan), strAtom("1"), strAtom("a"), strAtom("a"), strAtom(""), nsA->toAtom(), nsA2->toAtom(),
    };
    const char* names[kCount] = {"null", "nullNs", "undefined", "true", "false", "1", "1.0", "0", "-0", "NaN",
                                 "'1'", "'a'", "'a'#2", "''", "ns a", "ns a#2"};
    // Loose equality groups: values in one group are ==.
    auto loose = [&](int i, int j) {
        // Loose equality is modelled as groups. For instance true, 1, 1.0 and "1" share group 1,
        // while false, 0, -0 and "" share group 2.
        auto group = [&](int k) {
            switch (k) {
            case kNull: case kNullNs: case kUndef: return 0;
            case kTrue: case kInt1: case kDbl1: case kStr1: return 1;
            case kFalse: case kInt0: case kNegZero: case kEmpty: return 2;
            case kStrA: case kStrA2: return 3;
            case kNsA: case kNsA2: return 4;
            default: return 100 + k; // NaN equals nothing
            }
        };
        // Has to come before the group comparison, which would call NaN equal to itself.
        if (i == kNaN || j == kNaN)
            return false;
        // "" == false and "" == 0 hold, but "1" == '' and ns comparisons don't cross kinds.
        return group(i) == group(j);
    };
    // A value is strictly equal to itself, NaN excepted. Beyond that just four pairs hold, each in
    // both orders: the two nulls, int and double 1, the two zeros, and equal strings held in
    // separate objects.
    auto strict = [&](int i, int j) {
        if (i == j)
            return i != kNaN;
        auto is = [&](int a, int b) { return (i == a && j == b) || (i == b && j == a); };
        return is(kNull, kNullNs) || is(kInt1, kDbl1) || is(kInt0, kNegZero) || is(kStrA, kStrA2);
    };
    // Runs all 256 ordered pairs, so a == b and b == a are both checked.
    for (int i = 0; i < kCount; i++) {
        for (int j = 0; j < kCount; j++) {
            bool l = loose(i, j);
            // Namespaces compare with each other only as namespaces; a string
            // and a namespace are not converted.
            EXPECT_EQ(core->abstractEquals(v[i], v[j]), booleanToAtom(l)) << names[i] << " == " << names[j];
            EXPECT_EQ(core->strictEquals(v[i], v[j]), booleanToAtom(strict(i, j))) << names[i] << " === " << names[j];
        }
    }
    // Relational comparison, a < b.
    struct Cmp {
        // The result is undefined, not false, when an operand converts to NaN, so callers can tell
        // "not less" from "not comparable".
        Atom a, b, result;
    };
    // Two strings compare unit by unit: "B" (0x42) is below "a" (0x61), and "10" is below "9"
    // because '1' is below '9'. As soon as one side is a number, both are compared as numbers.
    const Cmp cmps[] = {
        {makeIntAtom(1), makeIntAtom(2), trueAtom},
        {makeIntAtom(2), makeIntAtom(1), falseAtom},
        {makeIntAtom(-1), dbl(-0.5), trueAtom},
        {dbl(nan), makeIntAtom(1), undefinedAtom},
        {makeIntAtom(1), dbl(nan), undefinedAtom},
        {undefinedAtom, makeIntAtom(1), undefinedAtom},
        {nullObjectAtom, makeIntAtom(1), trueAtom},
        {falseAtom, trueAtom, trueAtom},
        {strAtom("a"), strAtom("ab"), trueAtom},
        {strAtom("ab"), strAtom("a"), falseAtom},
        {strAtom("B"), strAtom("a"), trueAtom},
        {strAtom("10"), strAtom("9"), trueAtom},   // as strings
        {strAtom("10"), makeIntAtom(9), falseAtom}, // as numbers
        {strAtom("x"), makeIntAtom(9), undefinedAtom},
        {nsA->toAtom(), strAtom("b"), undefinedAtom}, // a namespace converts through its URI's number
        {strAtom(""), makeIntAtom(1), trueAtom},
    };
    for (const Cmp& c : cmps)
        EXPECT_EQ(core->compare(c.a, c.b), c.result) << narrow(core->atomToString(c.a)) << " < "
                                                     << narrow(core->atomToString(c.b));
}

TEST_F(CoreFixture, IntegerConversionsAndIncrements) {
    // The value is cut to a whole number and reduced modulo 2^32: 4294967296.5 becomes 2^32 and
    // then 0, 2^31 turns into the lowest int, and one below the lowest int wraps to the highest.
    // Infinity gives 0.
    EXPECT_EQ(AvmCore::doubleToInt32(4294967296.5), 0);
    EXPECT_EQ(AvmCore::doubleToInt32(2147483648.0), int32_t(0x80000000));
    EXPECT_EQ(AvmCore::doubleToInt32(-2147483649.0), 0x7FFFFFFF);
    EXPECT_EQ(AvmCore::doubleToInt32(std::numeric_limits<double>::infinity()), 0);
    // The fraction is cut toward zero, so -3.7 gives -3 and not -4.
    EXPECT_EQ(core->atomToInt32(strAtom("-3.7")), -3);
    EXPECT_EQ(core->atomToUint32(makeIntAtom(-1)), 0xFFFFFFFFu);
    // One step past the largest int atom has to change to a double, as the atom cannot hold the
    // value.
    EXPECT_TRUE(isDouble(core->incrementNumber(makeIntAtom(kIntAtomMax), 1)));
    EXPECT_EQ(atomDouble(core->incrementNumber(makeIntAtom(kIntAtomMax), 1)), double(kIntAtomMax) + 1);
    EXPECT_EQ(core->incrementNumber(makeIntAtom(5), -1), makeIntAtom(4));
    EXPECT_EQ(atomDouble(core->incrementNumber(dbl(1.5), 1)), 2.5);
    // A double operand whose result is whole comes back as an int atom: 2.0 plus 1 is the int 3.
    EXPECT_EQ(core->incrementNumber(dbl(2.0), 1), makeIntAtom(3));
    EXPECT_EQ(core->incrementInt(trueAtom, 1), makeIntAtom(2));
    // 32-bit wrapping.
    EXPECT_EQ(atomDouble(core->incrementInt(dbl(2147483647.0), 1)), -2147483648.0);
    // A null type accepts a string, so it places no restriction here.
    EXPECT_TRUE(core->isType(strAtom("x"), nullptr));
}

TEST_F(CoreFixture, E4XEscapes) {
    // White space at both ends is removed before escaping, and a value of nothing but white space
    // becomes empty.
    EXPECT_EQ(narrow(core->escapeElementValue(strAtom("  a<b  "))), "a&lt;b");
    EXPECT_EQ(narrow(core->escapeElementValue(strAtom("\t\n \r"))), "");
    EXPECT_EQ(narrow(core->escapeElementValue(strAtom("&>"))), "&amp;&gt;");
    EXPECT_EQ(narrow(core->escapeElementValue(nullObjectAtom)), "null");
    EXPECT_EQ(narrow(core->escapeElementValue(undefinedAtom)), "undefined");
    EXPECT_EQ(narrow(core->escapeElementValue(makeIntAtom(3))), "3");
    // Attribute values escape the double quote but leave '>' alone, the reverse of what element
    // text needs for '>'.
    EXPECT_EQ(narrow(core->escapeAttributeValue(strAtom("\"x>\""))), "&quot;x>&quot;");
    // Nothing is trimmed here: the leading space stays, while tab, line feed and carriage return
    // become hex references.
    EXPECT_EQ(narrow(core->escapeAttributeValue(strAtom(" a\tb\n\r<&"))), " a&#x9;b&#xA;&#xD;&lt;&amp;");
    // Given as units with a length, because a C string would end at the zero.
    const uint16_t nul[] = {'a', 0, 'b'};
    EXPECT_EQ(narrow(core->escapeAttributeValue(core->newStringUTF16(nul, 3)->toAtom())), "a&#x0;b");
}

// ---- Error messages ---------------------------------------------------------------

TEST_F(CoreFixture, MessagesWithoutDebuggerCarryOnlyTheId) {
    // With no debugger attached, the message text and the arguments are left out.
    EXPECT_EQ(narrow(core->errorMessage(1009)), "Error #1009");
    EXPECT_EQ(narrow(core->formatErrorMessageV(1034, str("x"), str("Number"))), "Error #1034");
}

TEST_F(CoreFixture, EveryMessageWithDebuggerFillsItsPlaceholders) {
    TestDebugger dbg(core);
    core->debugger = &dbg;
    EXPECT_EQ(narrow(core->formatErrorMessageV(1034, str("x"), str("Number"))),
              "Error #1034: Type Coercion failed: cannot convert x to Number.");
    // This id yields no text even with a debugger, so just the number remains.
    EXPECT_EQ(narrow(core->formatErrorMessageV(1036)), "Error #1036");
    // The third argument is missing, and its placeholder turns into nothing, which leaves "got ."
    // at the end.
    EXPECT_EQ(narrow(core->formatErrorMessageV(1063, str("f"), str("1"))),
              "Error #1063: Argument count mismatch on f. Expected 1, got .");
    // Works out the expected text for each table entry on its own: %1 to %3 become the markers <1>
    // to <3>, so a swapped or dropped argument shows up in the comparison.
    for (int32_t i = 0; i < ErrorMessages::kCount; i++) {
        int32_t id = ErrorMessages::kIndex[i].id;
        std::string text = ErrorMessages::text(id);
        std::string expected = "Error #" + std::to_string(id) + ": ";
        for (size_t k = 0; k < text.size(); k++) {
            // A '%' with any other character after it vanishes along with that character. A '%' at
            // the very end has nothing after it and is copied.
            if (text[k] == '%' && k + 1 < text.size()) {
                char d = text[++k];
                if (d >= '1' && d <= '3')
                    expected += std::string("<") + d + ">";
                continue;
            }
            expected += text[k];
        }
        String* got = core->formatErrorMessageV(id, str("<1>"), str("<2>"), str("<3>"));
        EXPECT_EQ(narrow(got), expected) << id;
        // errorMessage takes no arguments, so its text keeps the placeholders as they are.
        EXPECT_EQ(narrow(core->errorMessage(id)), "Error #" + std::to_string(id) + ": " + text);
    }
    core->debugger = nullptr;
}

// ---- Try frames and throwing -------------------------------------------------------

namespace {
// Stacks up entries and method frames and throws from the bottom. With depth 3 it links "f3", "f2"
// and "f1", in that order, and then throws 42. Nothing here is left by hand, so putting the core's
// stacks back is up to the catching frame. The entries belong to the caller, while each method
// frame dies with its call.
[[noreturn]] __attribute__((noinline)) void throwDeep(AvmCore* core, int depth, CallStackEntry* entries) {
    if (depth == 0)
        core->throwAtom(makeIntAtom(42));
    entries[depth - 1].initFake(core, core->internStringLatin1(("f" + std::to_string(depth)).c_str()));
    MethodFrame frame;
    frame.enter(core, static_cast<CodeContext*>(nullptr));
    throwDeep(core, depth - 1, entries);
}
} // namespace

TEST_F(CoreFixture, ThrowIsCaughtByTheInnermostFrameWithStateRestored) {
    CallStackEntry outerEntry;
    outerEntry.initFake(core, core->internStringLatin1("outer"));
    MethodFrame outerFrame;
    outerFrame.enter(core, static_cast<CodeContext*>(nullptr));
    QzGC::GCStackAllocFrame probe;
    // A push of size 0 takes no memory and just notes where the collector's stack allocator
    // stands, for comparison after the catch.
    gc->stackAllocPush(0, probe);

    ExceptionFrame ef;
    ef.beginTry(core);
    EXPECT_EQ(core->exceptionFrame, &ef);
    // beginTry on the outermost frame sets the stack base once.
    EXPECT_EQ(core->stackBases, 1);
    bool caught = false;
    CallStackEntry entries[3];
    try {
        QzGC::GCStackAllocFrame scratch;
        // The throw passes over this allocation. Its memory must be given back as well, which the
        // comparison of positions at the end proves.
        gc->stackAllocPush(256, scratch);
        throwDeep(core, 3, entries);
    } catch (const ScriptUnwind&) {
        // Must come first in the handler: it removes the frame and resets the call stack and
        // method frame, which until then still refer to functions that have been unwound.
        ef.beginCatch();
        caught = true;
        Exception* e = core->exceptionAddr();
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->atom, makeIntAtom(42));
        EXPECT_EQ(core->exceptionFrame, nullptr);
        EXPECT_EQ(core->callStack, &outerEntry);
        EXPECT_EQ(core->currentMethodFrame, &outerFrame);
        // No action was set on the frame, so this is the one beginTry gives it.
        EXPECT_EQ(core->catchActions.back(), ExceptionFrame::kCatchActionSearchForScriptExceptionHandler);
        // The trace was taken at the throw: three entries above "outer".
        ASSERT_NE(e->stackTrace, nullptr);
        // Taken before the unwinding and ordered newest first: "f1", "f2", "f3" and "outer", four
        // in all.
        EXPECT_EQ(e->stackTrace->count, 4);
        EXPECT_EQ(narrow(e->stackTrace->elements()[0].fakeName()), "f1");
        EXPECT_EQ(narrow(e->stackTrace->elements()[3].fakeName()), "outer");
    }
    EXPECT_TRUE(caught);
    QzGC::GCStackAllocFrame after;
    gc->stackAllocPush(0, after);
    EXPECT_EQ(after.segment, probe.segment);
    EXPECT_EQ(after.top, probe.top);
    outerFrame.exit(core);
    outerEntry.exit();
}

TEST_F(CoreFixture, NormalReturnRestoresEverything) {
    // Remembered because the method frame entered inside the try block is not exited by hand.
    MethodFrame* mf = core->currentMethodFrame;
    QzGC::GCStackAllocFrame probe;
    gc->stackAllocPush(0, probe);
    {
        ExceptionFrame ef;
        ef.beginTry(core);
        try {
            MethodFrame inner;
            inner.enter(core, static_cast<CodeContext*>(nullptr));
            QzGC::GCStackAllocFrame scratch;
            gc->stackAllocPush(64, scratch);
            // On the normal path endTry does what beginCatch does after a throw: it removes the
            // frame and puts back the method frame and the allocator position.
            ef.endTry();
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            FAIL();
        }
    }
    EXPECT_EQ(core->exceptionFrame, nullptr);
    EXPECT_EQ(core->currentMethodFrame, mf);
    QzGC::GCStackAllocFrame after;
    gc->stackAllocPush(0, after);
    EXPECT_EQ(after.top, probe.top);
}

TEST_F(CoreFixture, NestedFramesRethrowOutward) {
    ExceptionFrame outer;
    outer.beginTry(core);
    // Counts the handlers passed: 1 after the inner one and 2 after the outer one, so a skipped or
    // repeated handler shows.
    int stage = 0;
    try {
        ExceptionFrame inner;
        inner.beginTry(core);
        EXPECT_EQ(core->stackBases, 1); // only the outermost frame sets the base
        try {
            core->throwAtom(strAtom("boom"));
        } catch (const ScriptUnwind&) {
            // Takes the inner frame off, which makes outer the target of the rethrow below.
            inner.beginCatch();
            EXPECT_EQ(core->exceptionFrame, &outer);
            stage = 1;
            // Throws the existing Exception object again, so the outer handler sees the original
            // value "boom".
            core->throwException(core->exceptionAddr());
        }
        // Reached only if the rethrow came back.
        FAIL();
    } catch (const ScriptUnwind&) {
        outer.beginCatch();
        EXPECT_EQ(stage, 1);
        EXPECT_EQ(narrow(core->atomToString(core->exceptionAddr()->atom)), "boom");
        stage = 2;
    }
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(core->exceptionFrame, nullptr);
}

TEST_F(CoreFixture, CatchPredictionByCatchAction) {
    // Predictions are made for an exception that is not thrown. The answers come from the frames
    // that are open at the time.
    Exception* e = new (gc) Exception(core, makeIntAtom(1));
    EXPECT_FALSE(core->willExceptionBeCaught(e)); // no frame
    ExceptionFrame report;
    report.beginTry(core);
    // A frame that just reports does not count as a catch, so the prediction is false although the
    // frame is there.
    report.catchAction = ExceptionFrame::kCatchActionReport;
    EXPECT_FALSE(core->willExceptionBeCaught(e));
    {
        ExceptionFrame rethrow;
        rethrow.beginTry(core);
        rethrow.catchAction = ExceptionFrame::kCatchActionRethrow;
        EXPECT_FALSE(core->willExceptionBeCaught(e)); // looks outward
        {
            ExceptionFrame all;
            all.beginTry(core);
            all.catchAction = ExceptionFrame::kCatchActionIgnore;
            // Stays in force for the checks that follow, so the script frame below is asked about
            // an uncatchable exception too.
            e->setUncatchable();
            // An uncatchable exception still reaches a native catch-all frame.
            EXPECT_TRUE(core->willExceptionBeCaught(e));
            all.endTry();
        }
        {
            ExceptionFrame script;
            // Keeps the default action. The search goes past it to the rethrow frame and ends at
            // the report frame, which gives false.
            script.beginTry(core);
            // Script frames with no handler on the call stack: keep looking.
            EXPECT_FALSE(core->willExceptionBeCaught(e));
            script.endTry();
        }
        rethrow.endTry();
    }
    report.endTry();
    EXPECT_EQ(core->exceptionFrame, nullptr);
}

TEST_F(CoreFixture, DebuggerIsToldOnceWhenItKeepsTheReport) {
    TestDebugger dbg(core);
    core->debugger = &dbg;
    ExceptionFrame ef;
    // The outermost frame reports, so a throw that no inner frame really catches is predicted as
    // uncaught.
    ef.beginTry(core);
    ef.catchAction = ExceptionFrame::kCatchActionReport;
    // Nonzero means that the debugger has taken the report, and the core then does not report the
    // same exception again.
    dbg.answer = 1;
    // Both rounds throw this same object, because the note that it was reported goes with the
    // exception.
    Exception* e = new (gc) Exception(core, makeIntAtom(7));
    for (int round = 0; round < 2; round++) {
        ExceptionFrame inner;
        inner.beginTry(core);
        inner.catchAction = ExceptionFrame::kCatchActionReport;
        try {
            core->throwException(e);
        } catch (const ScriptUnwind&) {
            inner.beginCatch();
        }
    }
    EXPECT_EQ(dbg.calls, 1);
    EXPECT_FALSE(dbg.lastCaught);
    // Answered otherwise, every throw is reported; caught throws only with notifyAllThrows.
    dbg.answer = 0;
    Exception* f = new (gc) Exception(core, makeIntAtom(8));
    for (int round = 0; round < 2; round++) {
        ExceptionFrame inner;
        // Left at the default action, so the prediction looks past it to the reporting frame and
        // counts as uncaught. Two more reports bring the count from 1 to 3.
        inner.beginTry(core);
        try {
            core->throwException(f);
        } catch (const ScriptUnwind&) {
            inner.beginCatch();
        }
    }
    EXPECT_EQ(dbg.calls, 3);
    {
        ExceptionFrame all;
        all.beginTry(core);
        // This action counts as a catch, so the throw is not reported and the count stays at 3
        // until notifyAllThrows is set.
        all.catchAction = ExceptionFrame::kCatchActionIgnore;
        try {
            core->throwAtom(makeIntAtom(9));
        } catch (const ScriptUnwind&) {
            all.beginCatch();
        }
        EXPECT_EQ(dbg.calls, 3);
        core->notifyAllThrows = true;
        ExceptionFrame again;
        again.beginTry(core);
        again.catchAction = ExceptionFrame::kCatchActionIgnore;
        try {
            core->throwAtom(makeIntAtom(9));
        } catch (const ScriptUnwind&) {
            again.beginCatch();
        }
        EXPECT_EQ(dbg.calls, 4);
        EXPECT_TRUE(dbg.lastCaught);
    }
    ef.endTry();
    // Detached before dbg goes out of scope, since the core keeps a plain pointer to it.
    core->debugger = nullptr;
}

TEST_F(CoreFixture, StackOverflowReportThrowsThroughTheFrame) {
    ExceptionFrame ef;
    ef.beginTry(core);
    // Left pending on purpose, to see which of the two conditions the overflow report deals with
    // first.
    core->requestInterrupt(AvmCore::kScriptTimeout);
    try {
        // TestCore handles the overflow by throwing 1023, so control leaves through the handler
        // below.
        core->reportStackOverflow(nullptr);
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
    }
    // A pending interrupt is handled first.
    ASSERT_EQ(core->interrupts.size(), 1u);
    EXPECT_EQ(core->interrupts[0], AvmCore::kScriptTimeout);
    EXPECT_EQ(core->overflows, 1);
    EXPECT_EQ(core->exceptionAddr()->atom, makeIntAtom(1023));
}

// ---- Call-stack entries ------------------------------------------------------------

TEST_F(CoreFixture, CallStackEntriesAndTraces) {
    CallStackEntry a, b, c, unnamed;
    a.initFake(core, core->internStringLatin1("a"));
    b.initFake(core, core->internStringLatin1("b"));
    c.initFake(core, core->internStringLatin1("c"));
    // Depth counts from 1 at the oldest entry.
    EXPECT_EQ(a.depth, 1);
    EXPECT_EQ(b.depth, 2);
    EXPECT_EQ(c.depth, 3);
    // An entry without a name is not linked in: c stays on top, and exit answers false because
    // there is nothing to remove.
    unnamed.initFake(core, nullptr);
    EXPECT_EQ(core->callStack, &c);
    EXPECT_FALSE(unnamed.exit());
    StackTrace* t = core->newStackTrace();
    ASSERT_EQ(t->count, 3);
    // Newest first, so the oldest entry is the last element.
    EXPECT_EQ(narrow(t->elements()[0].fakeName()), "c");
    EXPECT_EQ(narrow(t->elements()[2].fakeName()), "a");
    // Entries without a method print nothing.
    EXPECT_EQ(narrow(t->format(core)), "");
    EXPECT_EQ(t->format(core), t->format(core));
    // exit answers true when it unlinks the entry. A second exit finds it already gone and changes
    // nothing.
    EXPECT_TRUE(c.exit());
    EXPECT_FALSE(c.exit());
    EXPECT_EQ(core->callStack, &b);
    b.exit();
    a.exit();
    EXPECT_EQ(core->callStack, nullptr);
    // An empty call stack still gives a trace object, with a count of 0.
    EXPECT_EQ(core->newStackTrace()->count, 0);
}

TEST_F(CoreFixture, FileNamesBecomePaths) {
    // Formats one name into a fresh stream and copies the text out before the stream goes away.
    auto fmt = [&](const char* s) {
        StringOutputStream out(gc);
        PrintWriter w;
        w.setOutputStream(&out);
        CallStackEntry::formatFileName(str(s), w);
        return std::string(out.c_str());
    };
    // Semicolons separate the parts of a file name and become path separators. A backslash already
    // in the name selects backslashes, otherwise slashes are used.
    EXPECT_EQ(fmt("C:\\src;pkg;A.as"), "C:\\src\\pkg\\A.as");
    // An empty part adds no second separator, and neither does a part that already ends in one, as
    // the next case shows.
    EXPECT_EQ(fmt("src;;pkg;A.as"), "src/pkg/A.as");
    EXPECT_EQ(fmt("src/;pkg"), "src/pkg");
    EXPECT_EQ(fmt("plain.as"), "plain.as");
}

TEST_F(CoreFixture, UnwindGuardRestoresTheCallStack) {
    CallStackEntry a;
    a.initFake(core, core->internStringLatin1("a"));
    {
        // Remembers the call stack as it is now, with a on top. unwind goes back to that point
        // however many entries were added since.
        CallStackUnwindGuard guard(core);
        EXPECT_EQ(guard.savedCallStack, &a);
        CallStackEntry b, c;
        b.initFake(core, core->internStringLatin1("b"));
        c.initFake(core, core->internStringLatin1("c"));
        guard.unwind(); // what the out-of-memory abort runs
        EXPECT_EQ(core->callStack, &a);
        // Entries already dropped unlink harmlessly.
        c.exit();
        b.exit();
        EXPECT_EQ(core->callStack, &a);
    }
    a.exit();
}

// ---- Execution support ------------------------------------------------------------

TEST_F(CoreFixture, Interrupts) {
    // A request to drop is used up without calling the handler.
    core->requestInterrupt(AvmCore::kDropInterrupt);
    core->handleInterruptNow(nullptr, true);
    EXPECT_TRUE(core->interrupts.empty());
    EXPECT_EQ(core->interruptRequest.load(), 0);

    core->requestInterrupt(AvmCore::kScriptTimeout);
    // False means the interrupt must not be handled here. It is moved to deferredInterrupt so that
    // it is not lost.
    core->handleInterruptNow(nullptr, false); // inside built-in code
    EXPECT_TRUE(core->interrupts.empty());
    EXPECT_EQ(core->deferredInterrupt, AvmCore::kScriptTimeout);

    core->requestInterrupt(AvmCore::kExternalInterrupt);
    // Two interrupts are outstanding, one deferred and one new, yet the handler runs once, with
    // the new one, and the deferred one is cleared.
    core->checkInterrupt(nullptr);
    ASSERT_EQ(core->interrupts.size(), 1u);
    EXPECT_EQ(core->interrupts[0], AvmCore::kExternalInterrupt);
    EXPECT_EQ(core->deferredInterrupt, 0);

    core->setStackLimit(1000);
    EXPECT_EQ(core->stackLimit, 1000u);
    core->requestInterrupt(AvmCore::kScriptTimeout);
    // While a request is pending, the new limit goes to minStack alone and stackLimit keeps its
    // old value of 1000.
    core->setStackLimit(2000);
    EXPECT_EQ(core->minStack, 2000u);
    EXPECT_EQ(core->stackLimit, 1000u);
    // Cleared first, since with a request still pending the next call would not reach stackLimit.
    core->interruptRequest = 0;
    core->setStackLimit(0);
}

TEST_F(CoreFixture, CompatibilityFlagsByLevel) {
    // A compatibility level and the two groups of flag bits it must turn on.
    struct Case {
        int32_t level;
        uint16_t word;
        uint8_t byte;
    };
    // Higher levels add bits and keep those of lower ones: level 4 adds 0x1100 to the word and
    // 0x01 to the byte, level 5 adds 0x04, and level 6 adds 0x20 and 0x02. Levels 1, 3 and 8 add
    // nothing to the row before them.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0xEEDF, 0}, {3, 0xEEDF, 0}, {4, 0xFFDF, 0x01},
                          {5, 0xFFDF, 0x05}, {6, 0xFFFF, 0x07}, {8, 0xFFFF, 0x07}};
    for (const Case& c : cases) {
        CompatibilityFlags* f = core->newCompatibilityFlags(c.level);
        EXPECT_EQ(f->word, c.word) << c.level;
        EXPECT_EQ(f->byte, c.byte) << c.level;
    }
    // The default is level 8, so it has this flag, while level 4 does not have it yet.
    EXPECT_TRUE(core->defaultCompatibility->has(CompatibilityFlags::kFixedDecimalFormat));
    EXPECT_FALSE(core->newCompatibilityFlags(4)->has(CompatibilityFlags::kFixedDecimalFormat));
    EXPECT_TRUE(core->newCompatibilityFlags(4)->has(CompatibilityFlags::kSortComparatorResults));
}

TEST_F(CoreFixture, CodeContextFlagsAndDefaultXmlNamespaceFromFrames) {
    // With no frame entered, each query falls back: no context, the core's default flags and the
    // public namespace.
    EXPECT_EQ(core->codeContext(), nullptr);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->defaultCompatibility);
    EXPECT_EQ(core->currentDefaultXmlNamespace(), core->publicNamespace);
    EXPECT_TRUE(core->noScriptOnStack());

    CompatibilityFlags* level2 = core->newCompatibilityFlags(2);
    auto* cc = new (gc) CodeContext(nullptr, level2);
    MethodFrame frame;
    frame.enter(core, cc);
    EXPECT_EQ(core->codeContext(), cc);
    // The flags now come from the context of the entered frame and no longer from the core's
    // default.
    EXPECT_EQ(core->currentCompatibilityFlags(), level2);
    EXPECT_EQ(core->currentApiVersion(), core->defaultApiVersion()); // the context fixes none
    {
        MethodFrame empty;
        empty.enter(core, static_cast<CodeContext*>(nullptr));
        EXPECT_EQ(core->codeContext(), cc); // empty frames are skipped
        // Stored on the empty frame itself. The lookup of the default XML namespace sees it there,
        // although codeContext passes over the same frame.
        core->setDxns(&empty, core->internStringLatin1("http://x"));
        Namespace* dxns = core->currentDefaultXmlNamespace();
        EXPECT_EQ(narrow(dxns->getURI()), "http://x");
        EXPECT_EQ(dxns->getApi(), core->currentApiVersion());
        // The late form takes any atom and converts it to a string, so 5 becomes the URI "5".
        core->setDxnsLate(&empty, makeIntAtom(5));
        EXPECT_EQ(narrow(core->currentDefaultXmlNamespace()->getURI()), "5");
        empty.exit(core);
    }
    // The setting went away with the frame that held it.
    EXPECT_EQ(core->currentDefaultXmlNamespace(), core->publicNamespace);
    MethodInfo* methods[2];
    // Neither the frame's context nor the frame itself carries a method, so there is nothing to
    // collect.
    EXPECT_EQ(core->collectStackMethods(methods, 2), 0);
    frame.exit(core);
    EXPECT_EQ(core->currentMethodFrame, nullptr);
}

// Every collection clears the cache, so this runs with collections on demand.
TEST_F(CoreQuietFixture, RegExpCacheRoundRobinAndSelfDisable) {
    String* src[5];
    for (int i = 0; i < 5; i++)
        src[i] = core->internStringLatin1(("p" + std::to_string(i)).c_str());
    String* flags = core->kEmptyString;
    bool found = false;
    // The cache has fewer than five places and replaces them in turn, so going through five
    // patterns in order evicts each one before it comes round again, and all 15 lookups miss.
    for (int round = 0; round < 3; round++) {
        for (int i = 0; i < 5; i++) {
            RegExpCacheEntry* e = core->regexpCacheLookup(src[i], flags, found);
            EXPECT_FALSE(found) << round << " " << i;
            // The entry handed back on a miss already carries the pattern that was asked for.
            EXPECT_EQ(e->source, src[i]);
        }
    }
    // A repeat right after is a hit.
    core->regexpCacheLookup(src[4], flags, found);
    EXPECT_TRUE(found);
    EXPECT_TRUE(core->regexpCacheContains(src[3], flags));
    // The latest patterns are still there, while the first one was pushed out to make room.
    EXPECT_FALSE(core->regexpCacheContains(src[0], flags));
    // Single-use patterns for more than 1000 lookups turn the cache off.
    for (int i = 0; i < 1100 && !core->regexpCacheDisabled(); i++)
        core->regexpCacheLookup(core->internInt(100000 + i), flags, found);
    EXPECT_TRUE(core->regexpCacheDisabled());
    // With the cache off, a lookup still hands back an entry to work with, but the pattern is not
    // kept under it.
    RegExpCacheEntry* e = core->regexpCacheLookup(src[4], flags, found);
    EXPECT_FALSE(found);
    EXPECT_FALSE(core->regexpCacheContains(src[4], flags));
    EXPECT_NE(e, nullptr);
    // A collection turns it back on.
    gc->Collect();
    EXPECT_FALSE(core->regexpCacheDisabled());
}

namespace {
// The smallest cacheable item: a number that tells which of the added items survived.
class Item : public QCachedItem {
public:
    // Puts the item on the collector's heap, marked as holding pointers, because the cache links
    // its items to each other.
    static void* operator new(size_t size, GC* gc) {
        return QzGC::GCFinalizedObject::operator new(size, gc, GC::kExact | GC::kContainsPointers);
    }
    static void operator delete(void* p) { GC::Free(p); }
    // Matches the form of operator new above. C++ calls it if the constructor throws after the
    // memory was taken.
    static void operator delete(void* p, GC*) { GC::Free(p); }
    explicit Item(int v) : value(v) {}
    int value;
};
} // namespace

TEST_F(CoreFixture, LookupCachesEvictAtTheirLimitAndKeepEntriesAlive) {
    QCache* cache = core->tbCache();
    EXPECT_EQ(cache->maxCount(), 32u);
    EXPECT_EQ(core->tmCache()->maxCount(), 1u);
    // The first size goes to the cache under test, and the third one to msCache.
    core->setCacheSize(CacheSizes{4, 2, 0});
    EXPECT_EQ(cache->maxCount(), 4u);
    EXPECT_EQ(core->msCache()->maxCount(), 0xFFFFFFFFu); // 0 means unlimited
    int evictions = 0;
    // Ten items go into four places. The first four fit, and each of the other six pushes one out,
    // which add reports by a non-null result.
    for (int i = 0; i < 10; i++) {
        if (cache->add(new (gc) Item(i)))
            evictions++;
        EXPECT_LE(cache->count(), 4u);
    }
    EXPECT_EQ(evictions, 6);
    // After this the cache is what still refers to the items, so the collection tests that its
    // links keep them alive.
    clearStack();
    gc->Collect();
    int n = 0;
    for (QCachedItem* it = cache->first(); it; it = QCache::next(it)) {
        // Reads each survivor, to touch its memory after the collection.
        EXPECT_GE(static_cast<Item*>(it)->value, 0);
        n++;
    }
    EXPECT_EQ(n, 4);
    // New items go to the front, so the last one added comes first.
    EXPECT_EQ(static_cast<Item*>(cache->first())->value, 9);
    core->flushCaches();
    EXPECT_EQ(cache->count(), 0u);
    EXPECT_EQ(cache->first(), nullptr);
}

} // namespace skarvelTest

namespace skarvelTest {

TEST_F(CoreFixture, XmlNames) {
    // An underscore may start a name, while a digit, '-' or '.' may follow but not lead, as "1a"
    // shows for the digit.
    EXPECT_TRUE(AvmCore::isXMLName(strAtom("_a-1.b")));
    EXPECT_TRUE(AvmCore::isXMLName(strAtom("\xE9t\xE9")));
    EXPECT_FALSE(AvmCore::isXMLName(strAtom("1a")));
    // A colon is refused at the start and in the middle, so a prefixed name does not pass as one
    // name.
    EXPECT_FALSE(AvmCore::isXMLName(strAtom(":a")));
    EXPECT_FALSE(AvmCore::isXMLName(strAtom("a:b")));
    EXPECT_FALSE(AvmCore::isXMLName(strAtom("")));
    // Not converted first: as strings, "undefined" and "null" would both be valid names.
    EXPECT_FALSE(AvmCore::isXMLName(undefinedAtom));
    EXPECT_FALSE(AvmCore::isXMLName(nullStringAtom));
    EXPECT_FALSE(AvmCore::isXMLName(strAtom("a b")));
}

TEST_F(CoreFixture, E4XNamespaceConstruction) {
    // A prefix cannot be bound to the empty URI, so the result is null and callers have to check
    // for it.
    EXPECT_EQ(core->newNamespaceE4X(strAtom("p"), strAtom("")), nullptr);
    // With no prefix given, an empty URI sets the prefix to the empty string, not undefined.
    Namespace* empty = core->newNamespaceE4X(undefinedAtom, strAtom(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getPrefix(), core->kEmptyString->toAtom());
    // An invalid XML name is not an error here. The namespace is still made, with an undefined
    // prefix.
    Namespace* bad = core->newNamespaceE4X(strAtom("1x"), strAtom("u"));
    EXPECT_EQ(bad->getPrefix(), undefinedAtom);
    Namespace* good = core->newNamespaceE4X(strAtom("px"), strAtom("u"));
    // The prefix is stored in interned form, so comparing atoms is enough.
    EXPECT_EQ(good->getPrefix(), core->internStringLatin1("px")->toAtom());
    EXPECT_EQ(good->getApi(), core->currentApiVersion());
    // A namespace argument passes on both its URI and its prefix.
    Namespace* fromNs = core->newNamespace(good->toAtom());
    EXPECT_EQ(fromNs->getURI(), good->getURI());
    EXPECT_EQ(fromNs->getPrefix(), good->getPrefix());
    EXPECT_EQ(core->newNamespace(strAtom(""))->getPrefix(), core->kEmptyString->toAtom());
    // The number becomes the URI, and as that is not empty the prefix stays undefined.
    EXPECT_EQ(core->newNamespace(makeIntAtom(3))->getPrefix(), undefinedAtom);
}

} // namespace skarvelTest
