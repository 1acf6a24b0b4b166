// The toplevel: global functions as tables, prototypes and instanceof,
// property access on primitives, the error helpers' classes, class aliases,
// E4X names and the ABC integer reader.
#include "tests/vm/objects_fixture.h"

#include "vm/Multiname.h"
#include "vm/NamespaceSet.h"
#include "vm/UnicodeUtils.h"

#include <cmath>
#include <functional>

namespace objectsTest {
namespace {

class ToplevelTest : public ObjectsFixture {};

TEST_F(ToplevelTest, EscapeAndUnescape) {
    struct Row {
        std::u16string in;
        const char* escaped;
    };
    // Units up to 0xFF that need escaping become %XX and larger ones %uXXXX. Letters, digits and
    // the marks in the third row pass through. The loop checks both directions, so a row must
    // survive the round trip.
    const Row rows[] = {
        {u"a b", "a%20b"},
        {u"\u20AC", "%u20AC"},
        {u"@*_+-./09AZaz", "@*_+-./09AZaz"},
        {u"\u00E9~!", "%E9%7E%21"},
        {u"", ""},
    };
    for (const Row& r : rows) {
        String* e = toplevel->escape(utf16(r.in));
        EXPECT_EQ(text(e), r.escaped);
        EXPECT_TRUE(String::equals(toplevel->unescape(e), utf16(r.in))) << r.escaped;
    }
    // Null is escaped as the text "null", not as an empty string.
    EXPECT_EQ(text(toplevel->escape(nullptr)), "null");

    struct Un {
        const char* in;
        std::u16string out;
    };
    // A malformed escape is no error here: its characters stay as they are. "%u00E" is one digit
    // short and "%u12G4" has a bad digit, so both come back unchanged.
    const Un un[] = {
        {"%zz", u"%zz"},     {"%u00e9", u"\u00E9"}, {"%u00E", u"%u00E"}, {"%4", u"%4"},
        {"%", u"%"},         {"%41%u0042", u"AB"},  {"%u12G4", u"%u12G4"}, {"100%", u"100%"},
    };
    for (const Un& r : un)
        EXPECT_TRUE(String::equals(toplevel->unescape(str(r.in)), utf16(r.out))) << r.in;
}

TEST_F(ToplevelTest, EncodeURIAndComponent) {
    struct Row {
        std::u16string in;
        const char* uri;       // null: URIError
        const char* component; // null: URIError
    };
    const Row rows[] = {
        {u"#", "#", "%23"},
        {u"a b/c?d=e&f", "a%20b/c?d=e&f", "a%20b%2Fc%3Fd%3De%26f"},
        {u"!'()*-._~", "!'()*-._~", "!'()*-._~"},
        {u"\u00E9", "%C3%A9", "%C3%A9"},
        {u"\u20AC", "%E2%82%AC", "%E2%82%AC"},
        {u"\U0001F600", "%F0%9F%98%80", "%F0%9F%98%80"},
        {u"\xDC00", nullptr, nullptr},
        {u"\xD800", nullptr, nullptr},
        {u"\xD800x", nullptr, nullptr},
    };
    for (const Row& r : rows) {
        String* in = utf16(r.in);
        String* out = nullptr;
        // When the call throws, the assignment never happens, so out is worth reading only in rows
        // that expect a result.
        int32_t e = thrown([&] { out = toplevel->encodeURI(in); });
        if (r.uri) {
            EXPECT_EQ(text(out), r.uri);
        } else {
            EXPECT_EQ(e, err(kURI, 1052));
        }
        e = thrown([&] { out = toplevel->encodeURIComponent(in); });
        if (r.component) {
            EXPECT_EQ(text(out), r.component);
        } else {
            EXPECT_EQ(e, err(kURI, 1052));
        }
    }
}

TEST_F(ToplevelTest, SurrogatePairsOfOlderContent) {
    // Without the switch the pair's code point is (high - 0xD800) * 1024 +
    // (low - 0xDC00) * 65536: here 0x3D * 0x400 + 0x200 * 0x10000.
    core->defaultCompatibility = new (gc) CompatibilityFlags(1);
    // U+1F600 is the pair D83D DE00, which yields the 0x3D and 0x200 used here. The sum is
    // 0x200F400, beyond U+10FFFF; it takes five bytes in the extended UTF-8 scheme, and six leave
    // room.
    uint8_t bytes[6];
    int32_t n = UnicodeUtils::Utf8Encode(0x3D * 0x400 + 0x200 * 0x10000, bytes);
    std::string expect;
    for (int32_t i = 0; i < n; i++) {
        // Exactly enough for a percent sign, two hex digits and the terminator.
        char b[4];
        std::snprintf(b, sizeof b, "%%%02X", bytes[i]);
        expect += b;
    }
    EXPECT_EQ(text(toplevel->encodeURIComponent(utf16(u"\U0001F600"))), expect);
}

TEST_F(ToplevelTest, DecodeURIAndComponent) {
    struct Row {
        const char* in;
        std::u16string uri;       // u"!" marks URIError
        std::u16string component; // u"!" marks URIError
    };
    // decodeURI leaves an escape alone when it stands for a reserved character, since decoding it
    // would change the structure of the address. The kept escape also retains its case, as "%2f"
    // shows, while "%41" after it is decoded. The component form decodes both.
    const Row rows[] = {
        {"%23", u"%23", u"#"},
        {"%2f%41", u"%2fA", u"/A"},
        {"a%20b", u"a b", u"a b"},
        {"%C3%A9", u"\u00E9", u"\u00E9"},
        {"%F0%9F%98%80", u"\U0001F600", u"\U0001F600"},
        {"%E2%82", u"!", u"!"},       // three-byte lead, one continuation
        {"%E2%82%4", u"!", u"!"},
        {"%80", u"!", u"!"},          // continuation byte first
        {"%F8%80%80%80%80", u"!", u"!"}, // five-byte form
        {"%C3%41", u"!", u"!"},       // not a continuation
        {"%", u"!", u"!"},
        {"%G1", u"!", u"!"},
        {"%F4%90%80%80", u"!", u"!"}, // above U+10FFFF
    };
    for (const Row& r : rows) {
        String* in = str(r.in);
        String* out = nullptr;
        int32_t e = thrown([&] { out = toplevel->decodeURI(in); });
        // The marker works because no row decodes to a lone exclamation mark.
        if (r.uri == u"!") {
            EXPECT_EQ(e, err(kURI, 1052)) << r.in;
        } else {
            // Zero means nothing was thrown. Testing it first keeps a null out from being
            // compared.
            EXPECT_TRUE(e == 0 && String::equals(out, utf16(r.uri))) << r.in << " -> " << text(out);
        }
        e = thrown([&] { out = toplevel->decodeURIComponent(in); });
        if (r.component == u"!") {
            EXPECT_EQ(e, err(kURI, 1052)) << r.in;
        } else {
            EXPECT_TRUE(e == 0 && String::equals(out, utf16(r.component))) << r.in << " -> " << text(out);
        }
    }
}

TEST_F(ToplevelTest, NumberFunctions) {
    struct Row {
        const char* in;
        int32_t radix;
        double parseInt, parseFloat; // NaN compared as NaN
    };
    const double nan = std::nan("");
    // Radix 0 lets parseInt detect the base, so "0x1F" is 31, while parseFloat stops at the x and
    // gives 0. Parsing ends at the first character that does not fit: parseInt reads "1e3" as 1.
    // No usable digits at all gives NaN, not 0.
    const Row rows[] = {
        {"42", 0, 42, 42},        {"  -17px", 0, -17, -17},   {"0x1F", 0, 31, 0},
        {"ff", 16, 255, nan},     {"1e3", 0, 1, 1000},        {"3.75", 0, 3, 3.75},
        {"", 0, nan, nan},        {"abc", 0, nan, nan},       {"Infinity", 0, nan, INFINITY},
        {"101", 2, 5, 101},       {"z", 36, 35, nan},         {".5", 0, nan, 0.5},       {"   ", 0, nan, nan},      {"-", 0, nan, nan},
    };
    // NaN is unequal to itself, so a plain == would fail the rows that expect it.
    auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
    for (const Row& r : rows) {
        EXPECT_TRUE(same(Toplevel::parseInt(str(r.in), r.radix), r.parseInt)) << r.in;
        EXPECT_TRUE(same(Toplevel::parseFloat(str(r.in)), r.parseFloat)) << r.in;
    }
    EXPECT_TRUE(std::isnan(Toplevel::parseInt(nullptr, 0)));
    EXPECT_TRUE(std::isnan(Toplevel::parseFloat(nullptr)));
    EXPECT_TRUE(Toplevel::isNaN(nan));
    EXPECT_FALSE(Toplevel::isNaN(1));
    EXPECT_FALSE(Toplevel::isFinite(INFINITY));
    EXPECT_FALSE(Toplevel::isFinite(nan));
    EXPECT_TRUE(Toplevel::isFinite(-1e308));
}

TEST_F(ToplevelTest, BugzillaSwitchesFollowTheCompatibilityLevel) {
    struct Row {
        int32_t level, bug;
        bool on;
    };
    // In these rows a switch is off below some level and on from there: 504525 is off at 1 and on
    // at 2, 574600 off at 2 and on at 4, 661330 off at 4 and on at 6. A number without a switch,
    // 123, reads as off even at level 8.
    const Row rows[] = {
        {2, 504525, true}, {2, 574600, false}, {4, 574600, true}, {4, 661330, false},
        {6, 661330, true}, {1, 504525, false}, {8, 123, false},
    };
    for (const Row& r : rows) {
        // Must precede the query, which depends on the level in force at that moment.
        core->defaultCompatibility = new (gc) CompatibilityFlags(r.level);
        EXPECT_EQ(toplevel->bugzilla(r.bug), r.on) << r.level << " " << r.bug;
    }
}

TEST_F(ToplevelTest, ReadU30) {
    struct Row {
        std::vector<uint8_t> bytes;
        uint32_t value;
        size_t consumed;
        bool error;
    };
    // A byte holds seven bits, lowest first, and its top bit says that another follows: 80 01 is 0
    // + 1 * 128. Four FF bytes fill 28 bits, so a fifth of 03 reaches 0x3FFFFFFF, whereas 07 sets
    // bit 30 and is refused. The last row shows that reading stops after the fifth byte even when
    // its top bit asks for more.
    const Row rows[] = {
        {{0x05}, 5, 1, false},
        {{0x80, 0x01}, 128, 2, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x03}, 0x3FFFFFFF, 5, false},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, 0, 5, true},       // 0x7FFFFFFF
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 5, false}, // at most five bytes
    };
    for (const Row& r : rows) {
        const uint8_t* p = r.bytes.data();
        // Starts at 1 so that the row expecting 0 fails if nothing is written.
        uint32_t v = 1;
        int32_t e = thrown([&] { v = toplevel->readU30(p); });
        EXPECT_EQ(e, r.error ? err(kVerify, 1107) : 0);
        // After an error neither the value nor the position of p is checked, so callers get no
        // promise about them from this test.
        if (!r.error) {
            EXPECT_EQ(v, r.value);
            EXPECT_EQ(size_t(p - r.bytes.data()), r.consumed);
        }
    }
}

TEST_F(ToplevelTest, PrototypesAndInstanceOf) {
    ClassClosure* cls = makeClass("Dyn");
    // The new prototype delegates to Object's, which gives inst a chain of two: cls's prototype,
    // then Object's. That is why inst counts as an instance of both classes in the rows below.
    cls->setPrototypePtr(newObject("Dyn", objectClass->prototypePtr()));
    ScriptObject* inst = newObject("Dyn", cls->prototypePtr());
    Atom objectType = objectClass->toAtom();
    struct Row {
        Atom value, type;
        int32_t error;
        Atom result;
    };
    // On the left, null simply gives false but undefined throws. On the right only a class will
    // do: an ordinary object or an integer gives error 1040. An object made without cls's
    // prototype is no instance of it, although it has the same traits name.
    const Row rows[] = {
        {nullObjectAtom, objectType, 0, falseAtom},
        {undefinedAtom, objectType, err(kType, 1010), 0},
        {inst->toAtom(), cls->toAtom(), 0, trueAtom},
        {inst->toAtom(), objectType, 0, trueAtom},
        {newObject("Dyn")->toAtom(), cls->toAtom(), 0, falseAtom},
        {makeIntAtom(1), objectType, 0, trueAtom}, // Number's prototype delegates to Object's
        {inst->toAtom(), inst->toAtom(), err(kType, 1040), 0},
        {inst->toAtom(), makeIntAtom(3), err(kType, 1040), 0},
    };
    for (const Row& r : rows) {
        Atom got = 0;
        EXPECT_EQ(thrown([&] { got = toplevel->instanceOf(r.value, r.type); }), r.error);
        if (!r.error) {
            EXPECT_EQ(got, r.result);
        }
    }
    EXPECT_EQ(thrown([&] { toplevel->toPrototype(nullObjectAtom); }), err(kType, 1009));
    EXPECT_EQ(thrown([&] { toplevel->toVTable(undefinedAtom); }), err(kType, 1010));
    // An object that is not a class has no instance traits to offer and gives error 1041, while a
    // class yields those of its instances.
    EXPECT_EQ(thrown([&] { toplevel->toClassITraits(inst->toAtom()); }), err(kType, 1041));
    EXPECT_EQ(toplevel->toClassITraits(cls->toAtom()), itraits("Dyn"));
    // Primitives resolve through builtin classes: a string to the prototype of class id 8, a
    // fractional number to the number traits, and true to the instance vtable of class id 4.
    EXPECT_EQ(toplevel->toPrototype(strAtom("s")), manifest->getClassById(8)->prototypePtr());
    EXPECT_EQ(toplevel->toTraits(core->doubleToAtom(0.5)), builtins.number_itraits);
    EXPECT_EQ(toplevel->toVTable(trueAtom), manifest->getClassById(4)->ivtable());
}

TEST_F(ToplevelTest, PropertiesOfPrimitives) {
    Atom n = makeIntAtom(4);
    ScriptObject* numberProto = manifest->getClassById(5)->prototypePtr();
    // An integer has no properties of its own, so the reads below can find "tag" only through this
    // prototype.
    numberProto->setAtomProperty(strAtom("tag"), strAtom("num"));
    Multiname tag(core->publicNamespace, str("tag"));
    Multiname missing(core->publicNamespace, str("nothere"));
    Multiname priv(core->newNamespaceWithApi(str("p"), Namespace::kPrivate, 0), str("tag"));
    VTable* vt = toplevel->toVTable(n);
    EXPECT_EQ(toplevel->getProperty(n, &tag, vt), strAtom("num"));
    EXPECT_EQ(toplevel->getPublicProperty(n, str("tag")), strAtom("num"));
    // The same name in a private namespace does not match the public dynamic property, so it fails
    // with the same error as a name that does not exist.
    EXPECT_EQ(thrown([&] { toplevel->getProperty(n, &priv, vt); }), err(kReference, 1069));
    EXPECT_EQ(thrown([&] { toplevel->getProperty(n, &missing, vt); }), err(kReference, 1069));
    // Writing fails even though the name can be read: the value lives on the prototype, and the
    // primitive has nowhere to store one.
    EXPECT_EQ(thrown([&] { toplevel->setProperty(n, &tag, n, vt); }), err(kReference, 1056));
    EXPECT_TRUE(toplevel->hasProperty(n, &tag, vt));
    EXPECT_FALSE(toplevel->hasProperty(n, &missing, vt));
    EXPECT_TRUE(toplevel->in(strAtom("tag"), n));
    // A missing name is a plain false here, whereas getProperty throws for it; a null right side
    // still throws.
    EXPECT_FALSE(toplevel->in(strAtom("nothere"), n));
    EXPECT_EQ(thrown([&] { toplevel->in(strAtom("tag"), nullObjectAtom); }), err(kType, 1009));

    ScriptObject* o = newObject("Dyn");
    // Stored by number and then found both by integer and by the text "2", so the two spellings
    // must lead to the same slot.
    o->setUintProperty(2, n);
    EXPECT_TRUE(toplevel->in(makeIntAtom(2), o->toAtom()));
    EXPECT_TRUE(toplevel->in(strAtom("2"), o->toAtom()));
    EXPECT_FALSE(toplevel->in(makeIntAtom(3), o->toAtom()));
}

TEST_F(ToplevelTest, ErrorHelpersThrowTheirClasses) {
    struct Row {
        const char* what;
        std::function<void()> f;
        int32_t expect;
    };
    // The first number given to err is the id of the class that must be thrown, the second the
    // message id. A null argument is reported with class 24, the same as a type error, not with
    // the argument class 28. The last row reaches its error indirectly, by asking for object
    // encoding 0.
    const Row rows[] = {
        {"error", [&] { toplevel->throwError(1000); }, err(17, 1000)},
        {"type", [&] { toplevel->throwTypeError(1034, str("a"), str("b")); }, err(24, 1034)},
        {"type with name", [&] { toplevel->throwTypeErrorWithName(1006, "f"); }, err(24, 1006)},
        {"null argument", [&] { toplevel->throwNullArgumentError("x"); }, err(24, 2007)},
        {"argument", [&] { toplevel->throwArgumentError(2004, "x"); }, err(28, 2004)},
        {"range", [&] { toplevel->throwRangeError(1003, str("1")); }, err(20, 1003)},
        {"reference", [&] { toplevel->throwReferenceError(1065, str("v")); }, err(21, 1065)},
        {"verify", [&] { toplevel->throwVerifyError(1107); }, err(26, 1107)},
        {"io", [&] { toplevel->throwIOError(2038); }, err(29, 2038)},
        {"memory", [&] { toplevel->throwMemoryError(1000); }, err(30, 1000)},
        {"illegal operation", [&] { toplevel->throwIllegalOperationError(2037); }, err(31, 2037)},
        {"eof", [&] { toplevel->throwEOFError(2030); }, err(32, 2030)},
        {"uri", [&] { toplevel->throwURIError(1052); }, err(25, 1052)},
        {"amf encoding", [&] { toplevel->readObject(0, nullptr); }, err(28, 1508)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(thrown(r.f), r.expect) << r.what;
}

TEST_F(ToplevelTest, ClassAliases) {
    ClassClosure* a = makeClass("Dyn");
    ClassClosure* b = makeClass("Sealed");
    // An empty alias and a null one fail differently: 2085 as an argument error against 2007 as a
    // type error. A null class is treated like a null alias.
    EXPECT_EQ(thrown([&] { toplevel->registerClassAlias(str(""), a); }), err(kArgument, 2085));
    EXPECT_EQ(thrown([&] { toplevel->registerClassAlias(nullptr, a); }), err(kType, 2007));
    EXPECT_EQ(thrown([&] { toplevel->registerClassAlias(str("x"), nullptr); }), err(kType, 2007));
    EXPECT_EQ(thrown([&] { toplevel->getClassByAlias(str("unknown")); }), err(kReference, 1014));
    EXPECT_EQ(thrown([&] { toplevel->getClassByAlias(str("")); }), err(kArgument, 2085));
    // The two lookups part ways on an unknown alias: getClassByAlias throws 1014, while
    // getClassForAlias falls back to the Object class.
    EXPECT_EQ(toplevel->getClassForAlias(str("unknown")), objectClass);

    toplevel->registerClassAlias(core->newStringLatin1("com.x.A"), a);
    EXPECT_EQ(toplevel->getClassByAlias(str("com.x.A")), a);
    EXPECT_EQ(text(toplevel->getAliasFromTraits(itraits("Dyn"))), "com.x.A");
    // Traits without an alias read as empty text, with no error.
    EXPECT_EQ(text(toplevel->getAliasFromTraits(itraits("Sealed"))), "");

    // Registering another class under the alias moves it.
    toplevel->registerClassAlias(str("com.x.A"), b);
    // Both directions have to follow the move. If the old entry from traits to alias stayed, Dyn
    // would still answer "com.x.A", and two classes would claim one name.
    EXPECT_EQ(toplevel->getClassForAlias(str("com.x.A")), b);
    EXPECT_EQ(text(toplevel->getAliasFromTraits(itraits("Dyn"))), "");
    EXPECT_EQ(text(toplevel->getAliasFromTraits(itraits("Sealed"))), "com.x.A");
}

TEST_F(ToplevelTest, SharedWrappersKeepTheFirst) {
    // Only its address matters, as the key under which the wrapper is kept.
    int state = 0;
    ScriptObject* w1 = newObject("Dyn");
    ScriptObject* w2 = newObject("Dyn");
    EXPECT_EQ(toplevel->getSharedObject(&state), nullptr);
    toplevel->internSharedObject(&state, w1);
    // The second wrapper is dropped in favour of the first, so code that already holds w1 keeps
    // seeing the same object for this state.
    toplevel->internSharedObject(&state, w2);
    EXPECT_EQ(toplevel->getSharedObject(&state), w1);
}

TEST_F(ToplevelTest, XMLNames) {
    // Reused by the calls below, so a call must overwrite what the one before left in it: the last
    // case expects no namespace set although the case before it produced one.
    Multiname out;
    toplevel->toXMLName(strAtom("@id"), out);
    EXPECT_TRUE(out.isAttr());
    EXPECT_EQ(text(out.getName()), "id");
    toplevel->toXMLName(strAtom("*"), out);
    EXPECT_TRUE(out.isAnyName());
    // An integer is accepted and turned into the name "3", yet toAttributeName below rejects an
    // integer with 1010.
    toplevel->toXMLName(makeIntAtom(3), out);
    EXPECT_EQ(text(out.getName()), "3");
    EXPECT_EQ(thrown([&] { toplevel->toXMLName(undefinedAtom, out); }), err(kType, 1010));
    EXPECT_EQ(thrown([&] { toplevel->toAttributeName(makeIntAtom(1)); }), err(kType, 1010));

    // Default-namespace copies of names with namespaces.
    Namespace* dxns = core->publicNamespace;
    Namespace* other = core->newNamespaceWithApi(str("urn:o"), Namespace::kPublic, 0);
    Namespace* withOther[] = {other};
    Namespace* withDxns[] = {other, dxns};
    // The name still carries its @ here; the copy made below must strip it and set the attribute
    // flag instead.
    Multiname inOther(NamespaceSet::create(gc, withOther, 1), str("@a"));
    Multiname inBoth(NamespaceSet::create(gc, withDxns, 2), str("*"));
    Multiname qualified(other, str("q"));
    qualified.setFlags(Multiname::kQualified);

    // The set held one namespace, so the default one is added behind it at index 1, for a count of
    // 2.
    toplevel->getDefaultNamespaceMultiname(&inOther, out);
    ASSERT_TRUE(out.isNsset());
    EXPECT_EQ(out.namespaceCount(), 2u);
    EXPECT_EQ(out.getNamespace(1), dxns);
    EXPECT_TRUE(out.isAttr());
    EXPECT_EQ(text(out.getName()), "a");

    toplevel->getDefaultNamespaceMultiname(&inBoth, out);
    EXPECT_EQ(out.getNsset(), inBoth.getNsset()); // present: the set is kept
    EXPECT_TRUE(out.isAnyName());

    // A qualified name already states its namespace, so the default one is not added and the copy
    // keeps the single namespace.
    toplevel->getDefaultNamespaceMultiname(&qualified, out);
    EXPECT_FALSE(out.isNsset());
    EXPECT_EQ(out.getNamespace(), other);
}

} // namespace
} // namespace objectsTest
