// Multiname name tests and the (name, namespace) table, including lookups
// across API versions.
#include "vm/InternTables.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/QualifiedNameTable.h"

#include "gc/GCRoot.h"

#include "vm_fixture.h"

#include <string>
#include <vector>

namespace skarvelTest {
namespace {

using Table = QualifiedNameTable;

// Both write forms append to one string, so the order of mixed calls is kept. The first stops at
// the terminating zero, the second takes exactly n bytes.
class CaptureStream : public OutputStream {
public:
    void write(const char* text) override { bytes += text; }
    void write(const void* p, size_t n) override { bytes.append(static_cast<const char*>(p), n); }
    std::string bytes;
};

// Gives each test its own intern tables and a rooted array. The helpers store what they make in
// the next free slot of `held`, so a test can use the raw pointers across collections. Each helper
// call uses up a slot, even for a name made before, and one test may use 256 in all.
class MultinameTest : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        // The base fixture is set up first because the tables and the root are built on its
        // collector and core.
        tables = new InternTables(gc, *core);
        root = new QzGC::GCRoot(gc, held, sizeof held);
    }
    void TearDown() override {
        // Undone in the reverse order of SetUp, so the root and the tables are gone before the
        // base fixture is torn down.
        delete root;
        delete tables;
        VmFixture::TearDown();
    }
    // Interned, and counted so that the names stay put for the whole test.
    String* name(const char* text) {
        // Interning returns the same String for the same text, so the tests can ask for a name
        // again and still match it by pointer.
        String* s = tables->internStringLatin1(text);
        keep(s);
        return s;
    }
    Namespace* ns(const char* uri, Namespace::Kind kind = Namespace::kPublic, int32_t api = 0) {
        // Each call makes a new object. Two calls with the same arguments give equal but distinct
        // namespaces, which the tests on identity and on equal URIs depend on.
        Namespace* n = new (gc) Namespace(Namespace::kUndefinedAtom, tables->internStringLatin1(uri), kind, api);
        keep(n);
        return n;
    }
    const NamespaceSet* set(std::initializer_list<Namespace*> list) {
        std::vector<Namespace*> v(list);
        const NamespaceSet* s = NamespaceSet::create(gc, v.data(), uint32_t(v.size()));
        // The array holds plain pointers, so the const has to be cast away. Sets and tables go
        // straight into `held`; only counted objects pass through keep().
        held[used++] = const_cast<NamespaceSet*>(s);
        return s;
    }
    Table* table(Table::ValueKind kind, uint32_t capacity) {
        Table* t = new (gc) Table(kind, capacity);
        held[used++] = t;
        return t;
    }
    void keep(QzGC::RCObject* o) {
        // Counted objects are pinned as well as rooted, so that a test need not balance their
        // reference counts.
        o->stick();
        held[used++] = o;
    }

    InternTables* tables = nullptr;
    // The root covers the whole array from SetUp on, so the unused slots have to start as null.
    void* held[256] = {};
    int used = 0;
    QzGC::GCRoot* root = nullptr;
};

TEST_F(MultinameTest, MatchesByNameNamespaceAndAttribute) {
    String* x = name("x");
    String* y = name("y");
    Namespace* u = ns("u");
    Namespace* uOtherApi = ns("u", Namespace::kPublic, 9);
    Namespace* v = ns("v");
    Namespace* uInternal = ns("u", Namespace::kPackageInternal);
    // Every variant differs from `ux` in one respect only: name, URI, attribute flag, API version
    // or namespace kind. A failing case therefore points at the comparison that went wrong.
    Multiname ux(u, x), uy(u, y), vx(v, x), uxAttr(u, x, true), uxApi(uOtherApi, x), uxInternal(uInternal, x);

    Multiname anyNameQualified(u, nullptr);
    // The cast picks the constructor for a single namespace, since a bare null pointer could also
    // mean a namespace set.
    Multiname anyNamespace(static_cast<Namespace*>(nullptr), x);
    Multiname unqualifiedAny;               // no name, not qualified: matches at once
    Multiname inSet(set({v, u}), x);
    Multiname attrAny(static_cast<Namespace*>(nullptr), nullptr, true);
    Multiname runtimeName(u, x);
    // The flag does not loosen the match: the pattern still accepts `x` and refuses `y`.
    runtimeName.setRtname();

    // The pattern is a reference because there always is one. The qualified name is a pointer
    // because null is a valid input, standing for an object without a name.
    struct Case {
        const char* what;
        const Multiname& pattern;
        const Multiname* qname;
        bool expected;
    } cases[] = {
        {"same qualified name", ux, &ux, true},
        {"API versions are not compared", ux, &uxApi, true},
        {"other name", ux, &uy, false},
        {"other namespace", ux, &vx, false},
        {"other kind", ux, &uxInternal, false},
        {"attribute flag differs", ux, &uxAttr, false},
        {"attribute flag differs the other way", uxAttr, &ux, false},
        {"any name in u", anyNameQualified, &uy, true},
        {"any name, wrong namespace", anyNameQualified, &vx, false},
        {"any namespace", anyNamespace, &vx, true},
        {"any namespace, other name", anyNamespace, &uy, false},
        {"set contains u", inSet, &ux, true},
        {"set lacks the kind", inSet, &uxInternal, false},
        {"unqualified any matches anything", unqualifiedAny, &vx, true},
        {"unqualified any matches no name", unqualifiedAny, nullptr, true},
        {"qualified any fails without a name", anyNameQualified, nullptr, false},
        {"named pattern fails without a name", ux, nullptr, false},
        {"attribute wildcard on attribute", attrAny, &uxAttr, true},
        {"attribute wildcard on element", attrAny, &ux, false},
        {"runtime name compares identity", runtimeName, &ux, true},
        {"runtime name, other name", runtimeName, &uy, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.pattern.matches(c.qname), c.expected) << c.what;
}

TEST_F(MultinameTest, NamespaceAccessForSingleAndSet) {
    Namespace* u = ns("u");
    Namespace* v = ns("v");
    Multiname single(u, name("x"));
    EXPECT_EQ(single.getNamespace(), u);
    // A single namespace acts like a list of one: index 0 gives it, and an index past the end
    // gives null, as index 2 does for the set of two below.
    EXPECT_EQ(single.getNamespace(1), nullptr);
    EXPECT_EQ(single.namespaceCount(), 1u);
    EXPECT_EQ(single.getNsset(), nullptr);
    Multiname inSet(set({u, v}), name("x"));
    EXPECT_TRUE(inSet.isNsset());
    EXPECT_EQ(inSet.getNamespace(1), v);
    EXPECT_EQ(inSet.getNamespace(2), nullptr);
    EXPECT_EQ(inSet.namespaceCount(), 2u);
    // Storing a single namespace replaces the set, so the set flag has to go as well, or the
    // stored pointer would be read as a set.
    inSet.setNamespace(v);
    EXPECT_FALSE(inSet.isNsset());
    EXPECT_EQ(inSet.getNamespace(), v);
    EXPECT_TRUE(Multiname().isAnyName());
    EXPECT_TRUE(Multiname().isAnyNamespace());
}

// A collected owner of a traced multiname, exactly traced.
class NameHolder : public QzGC::GCFinalizedObject {
public:
    bool gcTrace(QzGC::GC* gc, size_t) override {
        // The holder is allocated as exactly traced, so the pointers inside `name` are reported by
        // this call and not found by a scan of the object.
        name.gcTrace(gc);
        return false;
    }
    TracedMultiname name;
};

TEST_F(MultinameTest, TracedMultinameCountsAndKeepsItsParts) {
    // An array of one, so that the root can be given an address and a size and the pointer can be
    // filled in after the root exists.
    NameHolder* holder[1] = {};
    QzGC::GCRoot holderRoot(gc, holder, sizeof holder);
    holder[0] = new (gc, GC::kContainsPointers | GC::kExact) NameHolder();
    Namespace* single[1] = {};
    // Kept out of line so that its temporaries live in a frame of their own, which clearStack()
    // overwrites afterwards. Stale pointers to the parts could otherwise keep them alive and hide
    // a missing trace.
    [&]() __attribute__((noinline)) {
        // Parts only the holder refers to.
        auto* n = new (gc) Namespace(Namespace::kUndefinedAtom, tables->internStringLatin1("traced.uri"),
                                     Namespace::kPublic, 0);
        Multiname mn(n, tables->internStringLatin1("tracedName"));
        mn.setNext(5);
        holder[0]->name.setMultiname(mn);
        single[0] = n;
    }();
    clearStack();
    for (int i = 0; i < 2; i++)
        gc->Collect();
    const Multiname& mn = holder[0]->name;
    EXPECT_EQ(narrow(mn.getName()), "tracedName");
    EXPECT_EQ(narrow(mn.getNamespace()->getURI()), "traced.uri");
    EXPECT_EQ(mn.getNext(), 5u);
    // The one count belongs to the traced multiname in the holder. Neither the plain Multiname
    // built in the lambda nor the raw pointer in `single` adds to it.
    EXPECT_EQ(single[0]->refCount(), 1u);

    // Switching to a set releases the single namespace's count.
    Namespace* u = ns("u");
    // `mn` refers into the holder itself, so the new value is built from the old name before
    // setMultiname replaces it.
    holder[0]->name.setMultiname(Multiname(set({u}), mn.getName()));
    EXPECT_EQ(single[0]->refCount(), 0u);
    EXPECT_TRUE(holder[0]->name.get().isNsset());
    EXPECT_EQ(holder[0]->name.get().getNamespace(0), u);
    // Collects again because the namespace part is now a set, which tracing has to follow in place
    // of a single namespace.
    for (int i = 0; i < 2; i++)
        gc->Collect();
    EXPECT_EQ(holder[0]->name.get().getNamespace(0), u);
    EXPECT_EQ(narrow(holder[0]->name.get().getName()), "tracedName");
}

TEST_F(MultinameTest, DisplayForms) {
    String* x = name("x");
    Namespace* pub = ns("");
    Namespace* u = ns("u");
    Namespace* internal = ns("i", Namespace::kPackageInternal);
    Multiname setAttr(set({pub, u}), x, true);
    // A null name and a namespace with both runtime flags set: the flags win, so "u" is not
    // printed and both parts appear as "[]".
    Multiname bothRuntime(u, nullptr);
    bothRuntime.setRtns();
    bothRuntime.setRtname();
    Multiname nothing;
    // The default multiname is unqualified, so the flag is set by hand to get a qualified name
    // with neither part.
    nothing.setFlags(Multiname::kQualified);
    Multiname attrAny(static_cast<Namespace*>(nullptr), x, true);

    // Each call writes to a stream of its own and returns the text, so no case sees the output of
    // another.
    auto text = [](auto&& write) {
        CaptureStream s;
        PrintWriter out(&s);
        write(out);
        return s.bytes;
    };
    // The expected forms differ in where the attribute sign goes: before a set or an open
    // namespace, as in "@{public,u}::x", but after a single qualifier, as in "u::@x". In
    // formatQName the first flag adds the sign and the second hides namespaces that are not of the
    // public kind. With the empty public URI the bare "x" is printed even when the first flag is
    // set.
    struct Case {
        const char* what;
        std::string actual;
        const char* expected;
    } cases[] = {
        {"set, full", text([&](PrintWriter& o) { setAttr.format(o); }), "@{public,u}::x"},
        {"set, name only", text([&](PrintWriter& o) { setAttr.formatNameOnly(o); }), "x"},
        {"set, namespaces only", text([&](PrintWriter& o) { setAttr.format(o, Multiname::kFormatNamespacesOnly); }),
         "public,u"},
        {"runtime both", text([&](PrintWriter& o) { bothRuntime.format(o); }), "[]::[]"},
        {"nothing", text([&](PrintWriter& o) { nothing.format(o); }), "*::*"},
        {"attribute, any namespace", text([&](PrintWriter& o) { attrAny.format(o); }), "@*::x"},
        {"qualified in u", text([&](PrintWriter& o) { Multiname(u, x, true).format(o); }), "u::@x"},
        {"qualified public", text([&](PrintWriter& o) { Multiname(pub, x).format(o); }), "x"},
        {"set print", text([&](PrintWriter& o) { set({u, pub, internal})->print(o); }), "{u,public,i}"},
        {"qname public", text([&](PrintWriter& o) { Multiname::formatQName(o, pub, x, true, false); }), "x"},
        {"qname attribute", text([&](PrintWriter& o) { Multiname::formatQName(o, internal, x, true, false); }), "@i::x"},
        {"qname hidden", text([&](PrintWriter& o) { Multiname::formatQName(o, internal, x, false, true); }), "x"},
        {"qname public kind shown", text([&](PrintWriter& o) { Multiname::formatQName(o, u, x, false, true); }),
         "u::x"},
        {"name public kind", text([&](PrintWriter& o) { Multiname::formatName(o, u, x); }), "u::x"},
        {"name other kind", text([&](PrintWriter& o) { Multiname::formatName(o, internal, x); }), "x"},
        {"name empty uri", text([&](PrintWriter& o) { Multiname::formatName(o, pub, x); }), "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST_F(MultinameTest, TableAddLookupAndReplace) {
    Table* t = table(Table::kBindings, 8);
    String* x = name("x");
    Namespace* u = ns("u");
    Namespace* v = ns("v");
    // Zero is the answer for a name that is not bound, so zero cannot be told apart as a stored
    // value.
    EXPECT_EQ(t->get(x, u), 0u);
    t->add(x, u, 0x15);
    EXPECT_EQ(t->get(x, u), 0x15u);
    EXPECT_EQ(t->get(x, v), 0u);
    EXPECT_EQ(t->get(name("y"), u), 0u);
    // Adding the same name and namespace again overwrites the value in place, so the size stays 1.
    t->add(x, u, 0x25);
    EXPECT_EQ(t->size(), 1u);
    EXPECT_EQ(t->get(x, u), 0x25u);
    // An equal public namespace of the same version is found by URI word.
    EXPECT_EQ(t->get(x, ns("u")), 0x25u);
    Namespace* found = nullptr;
    EXPECT_EQ(t->getMultiname(Multiname(u, x), found), 0x25u);
    EXPECT_EQ(found, u);
    // A miss also resets `found`, so a namespace left over from the earlier hit cannot be mistaken
    // for a result.
    EXPECT_EQ(t->getMultiname(Multiname(v, x), found), 0u);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(t->getFirstByName(x, found), 0x25u);
    EXPECT_EQ(found, u);
    EXPECT_EQ(t->getFirstByName(name("none"), found), 0u);
    EXPECT_EQ(found, nullptr);
}

TEST_F(MultinameTest, PrivateNamespacesMatchByIdentityOnly) {
    Table* t = table(Table::kBindings, 8);
    String* x = name("x");
    Namespace* p1 = ns("p", Namespace::kPrivate);
    Namespace* p2 = ns("p", Namespace::kPrivate);
    t->add(x, p1, 1);
    EXPECT_EQ(t->get(x, p1), 1u);
    // The second namespace has the same URI and kind but is another object. For private namespaces
    // that makes it a different key, so the add below makes a second entry instead of replacing
    // the first.
    EXPECT_EQ(t->get(x, p2), 0u);
    t->add(x, p2, 2);
    EXPECT_EQ(t->size(), 2u);
    EXPECT_EQ(t->get(x, p1), 1u);
    EXPECT_EQ(t->get(x, p2), 2u);
}

TEST_F(MultinameTest, OlderApiBindingIsSeenByNewerLookupOnly) {
    String* x = name("x");
    Namespace* api3 = ns("u", Namespace::kPublic, 3);
    Namespace* api9 = ns("u", Namespace::kPublic, 9);
    Table* older = table(Table::kBindings, 8);
    older->add(x, api3, 7);
    EXPECT_EQ(older->get(x, api9), 7u);
    // next() returns the slot number plus one and 0 at the end, so the slot itself is the result
    // minus one. The entry keeps version 3 although it was just found by a lookup at 9.
    EXPECT_EQ(Table::smallestApi(older->entryAt(older->next(0) - 1)), 3);

    Table* newer = table(Table::kBindings, 8);
    newer->add(x, api9, 7);
    EXPECT_EQ(newer->get(x, api3), 0u);
    EXPECT_EQ(newer->get(x, api9), 7u);
    // The visibility rule agrees: code at API 3 does not see the API 9 name.
    EXPECT_FALSE(InternTables::isVersionVisible(api9, 3));
    EXPECT_TRUE(InternTables::isVersionVisible(api3, 9));

    // Now bound for both versions: each lookup finds its own value, also
    // after growth re-inserts the entries.
    newer->add(x, api3, 3);
    EXPECT_EQ(newer->size(), 2u);
    // Twenty fillers bring the table to 22 entries. That is over four fifths of 16, so it has to
    // reach at least 32 slots and re-insert what it holds.
    for (int i = 0; i < 20; i++)
        newer->add(name(("fill" + std::to_string(i)).c_str()), api3, uintptr_t(100 + i));
    EXPECT_GE(newer->capacity(), 32u);
    EXPECT_EQ(newer->get(x, api3), 3u);
    EXPECT_EQ(newer->get(x, api9), 7u);
}

// One name bound in one URI for APIs 9, 6 and 3 (entered newest first, so
// each is a separate entry): every lookup, single, per level or by set, gets
// the entry of its own namespace, else the newest version it sees, however
// the entries sit in the probe chain. A growth copies entries in storage
// order, so where the older entry sat below the newer one it comes first in
// the chain afterwards.
TEST_F(MultinameTest, VersionsOfOneNameAnswerAlikeWhereverTheySit) {
    Namespace* u9 = ns("u", Namespace::kPublic, 9);
    Namespace* u6 = ns("u", Namespace::kPublic, 6);
    Namespace* u3 = ns("u", Namespace::kPublic, 3);
    Namespace* w = ns("w");
    // Namespaces of the same URI not entered in the table.
    Namespace* u2 = ns("u", Namespace::kPublic, 2);
    Namespace* u7 = ns("u", Namespace::kPublic, 7);
    Namespace* u12 = ns("u", Namespace::kPublic, 12);
    struct Case {
        Namespace* lookup;
        uintptr_t value;
    };
    // A lookup gets its own version or else the newest one below it: 7 finds 6, 12 finds 9, and 2
    // finds nothing because every bound version is newer. The namespace with the other URI finds
    // nothing either.
    const Case cases[] = {{u3, 3}, {u6, 6}, {u9, 9}, {u2, 0}, {u7, 6}, {u12, 9}, {w, 0}};
    const uint32_t kCases = uint32_t(sizeof cases / sizeof cases[0]);
    Namespace* nss[kCases];
    const NamespaceSet* sets[kCases];
    for (uint32_t k = 0; k < kCases; k++) {
        nss[k] = cases[k].lookup;
        // `w` is never bound, so each set has at most one member that can match, and the set
        // lookup must give the same value as the single one.
        sets[k] = set({w, cases[k].lookup});
    }
    // Used after version 2 is bound as well: then 2 answers with 2 and 7 answers with 6, two
    // different values from one set.
    const NamespaceSet* olderTwo = set({u2, u7});

    auto check = [&](Table* t, String* x, const char* when) {
        // One bit for each lookup still to be answered; seven cases give 127. getEach clears the
        // bit of every lookup it answers, so a bit left set below counts as not found and is read
        // as 0.
        uint64_t open = (uint64_t(1) << kCases) - 1;
        uintptr_t values[kCases] = {};
        t->getEach(x, nss, kCases, open, values);
        for (uint32_t k = 0; k < kCases; k++) {
            SCOPED_TRACE(testing::Message() << when << ", lookup at API " << cases[k].lookup->getApi());
            EXPECT_EQ(t->get(x, cases[k].lookup), cases[k].value);
            uintptr_t each = (open >> k) & 1 ? 0 : values[k];
            EXPECT_EQ(each, cases[k].value);
            // A set without a match still returns an entry, the shared not-found one, whose value
            // is expected to be 0. The pointer can therefore be read without a check.
            const Table::Entry* m = t->getMulti(x, sets[k]);
            EXPECT_EQ(m->value, cases[k].value);
        }
    };

    int reversed = 0;
    for (int trial = 0; trial < 24; trial++) {
        String* x = name(("versioned" + std::to_string(trial)).c_str());
        // The start capacity goes through 8, 16 and 32, so the three entries meet different probe
        // chains.
        Table* t = table(Table::kBindings, 8u << (trial % 3));
        // The order matters. An add for an older API does not see the newer entry and makes its
        // own, while an add for a newer API would replace the older entry it sees.
        t->add(x, u9, 9);
        t->add(x, u6, 6);
        t->add(x, u3, 3);
        ASSERT_EQ(t->size(), 3u);
        int at3 = -1, at9 = -1;
        for (uint32_t i = t->next(0); i != 0; i = t->next(i)) {
            const Table::Entry& e = t->entryAt(i - 1);
            // Every entry carries the versions bit, since the name has several versions of one
            // URI. The multi bit stays clear because no second URI is involved.
            EXPECT_TRUE(e.apiAndMulti & Table::kVersionsBit);
            EXPECT_FALSE(e.apiAndMulti & Table::kMultiBit);
            if (e.ns == u3)
                at3 = int(i - 1);
            if (e.ns == u9)
                at9 = int(i - 1);
        }
        // Counts the tables where the version 3 entry lies in a lower slot than version 9, which
        // is the layout that growth turns into a changed order in the chain.
        if (at3 >= 0 && at9 >= 0 && at3 < at9)
            reversed++;
        check(t, x, "before growth");
        // Asks for far more room than three entries need, so the table has to move them to new
        // storage before the same checks run again.
        t->reserve(200);
        check(t, x, "after growth");

        // Entering the name again for a newer API replaces what that API
        // sees, the API 9 entry, and leaves the older versions alone.
        t->add(x, u12, 12);
        EXPECT_EQ(t->size(), 3u);
        EXPECT_EQ(t->get(x, u12), 12u);
        // The entry entered for API 9 now holds 12 and still answers for version 9, so a lookup at
        // 9 reads the new value too.
        EXPECT_EQ(t->get(x, u9), 12u);
        EXPECT_EQ(t->get(x, u6), 6u);
        EXPECT_EQ(t->get(x, u3), 3u);
        // And for an older API than any: a fourth entry.
        t->add(x, u2, 2);
        EXPECT_EQ(t->size(), 4u);
        EXPECT_EQ(t->get(x, u2), 2u);
        EXPECT_EQ(t->get(x, u3), 3u);
        EXPECT_EQ(t->getMulti(x, olderTwo)->value, Table::kAmbiguous);
    }
    // The layout this guards against arose for some of the names.
    EXPECT_GT(reversed, 0);
}

TEST_F(MultinameTest, SetLookupReportsAmbiguityAndMultiBit) {
    String* x = name("x");
    Namespace* u = ns("u");
    Namespace* v = ns("v");
    Namespace* w = ns("w");
    Table* t = table(Table::kBindings, 8);
    t->add(x, u, 1);
    t->add(x, v, 2);
    // Both entries must carry the multi bit, also the first, which was alone when it was added and
    // has to be marked when the second namespace arrives.
    for (uint32_t i = t->next(0); i != 0; i = t->next(i))
        EXPECT_TRUE(t->entryAt(i - 1).apiAndMulti & Table::kMultiBit);

    // Ambiguous and not-found results are shared entries, so a caller can recognise them by
    // address as well as by value.
    EXPECT_EQ(t->getMulti(x, set({u, v})), &Table::ambiguous());
    EXPECT_EQ(t->getMulti(x, set({u, v}))->value, Table::kAmbiguous);
    EXPECT_EQ(t->getMulti(x, set({w, v}))->value, 2u);
    EXPECT_EQ(t->getMulti(x, set({w})), &Table::notFound());
    EXPECT_EQ(t->getMulti(name("y"), set({u})), &Table::notFound());
    Namespace* found = nullptr;
    // With a set, `found` tells which member held the binding: here `u`, as `w` has none.
    EXPECT_EQ(t->getMultiname(Multiname(set({w, u}), x), found), 1u);
    EXPECT_EQ(found, u);

    // Equal values in both namespaces are not ambiguous.
    Table* same = table(Table::kBindings, 8);
    same->add(x, u, 5);
    same->add(x, v, 5);
    const Table::Entry* e = same->getMulti(x, set({u, v}));
    EXPECT_EQ(e->value, 5u);
    // Either entry may be returned when the values agree, so the test does not fix which namespace
    // wins.
    EXPECT_TRUE(e->ns == u || e->ns == v);
}

TEST_F(MultinameTest, GrowthKeepsLoadBelowFourFifths) {
    Table* t = table(Table::kBindings, 5);
    // The capacity is a power of two, so a request for 5 slots is rounded up to 8.
    EXPECT_EQ(t->capacity(), 8u);
    Namespace* u = ns("u");
    std::vector<String*> names;
    for (int i = 0; i < 7; i++)
        names.push_back(name(("n" + std::to_string(i)).c_str()));
    // Six of eight slots is 75 percent and still fits. A seventh would make 87.5 percent, above
    // four fifths, so the next add doubles the table to 16.
    for (int i = 0; i < 6; i++)
        t->add(names[i], u, uintptr_t(i + 1));
    EXPECT_EQ(t->capacity(), 8u);
    t->add(names[6], u, 7);
    EXPECT_EQ(t->capacity(), 16u);
    EXPECT_EQ(t->size(), 7u);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(t->get(names[i], u), uintptr_t(i + 1));

    // Iteration visits each entry once.
    int seen = 0;
    for (uint32_t i = t->next(0); i != 0; i = t->next(i))
        seen++;
    EXPECT_EQ(seen, 7);

    // A table made without storage allocates on its first add.
    Table* empty = table(Table::kBindings, 0);
    // Lookup and iteration must both cope with a table that has no storage yet.
    EXPECT_EQ(empty->get(names[0], u), 0u);
    EXPECT_EQ(empty->next(0), 0u);
    empty->add(names[0], u, 9);
    EXPECT_EQ(empty->get(names[0], u), 9u);
    EXPECT_GE(empty->capacity(), 2u);
}

// A registration adds a name unless the table answers for it already, in
// one walk where it can: the same answers, entries, bits and growth as a
// lookup followed by an add, step by step, from a table of each start
// (no storage, small, roomy) through fresh names, repeats, another URI
// (multi bit), other API versions (versions bit, older seen by newer),
// private twins and the growth boundary.
TEST_F(MultinameTest, AddIfUnboundIsLookupThenAdd) {
    std::vector<String*> names;
    for (int i = 0; i < 12; i++)
        names.push_back(name(("r" + std::to_string(i)).c_str()));
    Namespace* u = ns("u");
    Namespace* w = ns("w");
    Namespace* u3 = ns("v", Namespace::kPublic, 3);
    Namespace* u9 = ns("v", Namespace::kPublic, 9);
    Namespace* p1 = ns("p", Namespace::kPrivate);
    Namespace* p2 = ns("p", Namespace::kPrivate);
    struct Step {
        int name;
        Namespace* ns;
    };
    // Repeats show what counts as bound. Name 2 is entered for API 9 and then for 3, which does
    // not see 9, so both are added; name 3 goes in for 3 first, so the step for 9 is refused. Name
    // 4 is added once for each private twin, and its third step is refused.
    const Step steps[] = {
        {0, u},  {1, u},  {0, u},  {0, w},  {2, u9}, {2, u3}, {2, u9}, {3, u3}, {3, u9},
        {4, p1}, {4, p2}, {4, p1}, {5, u},  {6, u},  {7, u},  {8, w},  {9, u},  {9, w},
        {10, u}, {11, u3}, {11, u9}, {11, w}, {1, w}, {5, u},
    };
    for (uint32_t capacity : {0u, 2u, 8u, 64u}) {
        for (Table::ValueKind kind : {Table::kBindings, Table::kObjects}) {
            SCOPED_TRACE("capacity " + std::to_string(capacity) + (kind == Table::kObjects ? " objects" : " bindings"));
            // The two tables get the same steps. `plain` does a lookup and then an add and serves
            // as the reference for the combined call on `once`.
            Table* once = table(kind, capacity);
            Table* plain = table(kind, capacity);
            uintptr_t value = 0;
            for (const Step& step : steps) {
                String* n = names[size_t(step.name)];
                // Values the object tables can hold: counted strings.
                value = kind == Table::kObjects ? reinterpret_cast<uintptr_t>(names[(value + 5) % names.size()])
                                                : value + 1;
                bool expected = plain->get(n, step.ns) == 0;
                if (expected)
                    plain->add(n, step.ns, value);
                EXPECT_EQ(once->addIfUnbound(n, step.ns, value), expected) << "step " << (&step - steps);
                // These are assertions because the loop below uses the slot numbers of one table
                // to read the other, which needs equal capacity and an equal number of entries.
                ASSERT_EQ(once->size(), plain->size());
                ASSERT_EQ(once->capacity(), plain->capacity());
                for (uint32_t i = plain->next(0); i; i = plain->next(i)) {
                    // Entries are compared slot by slot, so the combined call must also choose the
                    // same slot and set the same version and multi bits, not only give equal
                    // answers.
                    const Table::Entry& a = once->entryAt(i - 1);
                    const Table::Entry& b = plain->entryAt(i - 1);
                    EXPECT_EQ(a.name, b.name);
                    EXPECT_EQ(a.ns, b.ns);
                    EXPECT_EQ(a.value, b.value);
                    EXPECT_EQ(a.apiAndMulti, b.apiAndMulti);
                }
            }
            // After the last step all 72 pairs of name and namespace are looked up, including
            // pairs that were never added, so a wrong extra match would be found too.
            for (String* n : names)
                for (Namespace* x : {u, w, u3, u9, p1, p2})
                    EXPECT_EQ(once->get(n, x), plain->get(n, x));
        }
    }
}

TEST_F(MultinameTest, ObjectTableKeepsValuesAliveThroughCollections) {
    // Starts with room for two so that the forty adds force it to grow several times while it
    // already holds objects.
    Table* t = table(Table::kObjects, 2);
    Namespace* u = ns("u");
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 40; i++) {
            // Values only the table refers to; names interned and kept.
            auto* value = new (gc) Namespace(Namespace::kUndefinedAtom,
                                             tables->internStringLatin1(("value" + std::to_string(i)).c_str()),
                                             Namespace::kExplicit, 0);
            // The table receives the value as a plain integer word, so the count is taken here by
            // hand before the pointer is handed over.
            value->incrementRef();
            t->add(name(("obj" + std::to_string(i)).c_str()), u, reinterpret_cast<uintptr_t>(value));
        }
    }();
    // Clears what the lambda's frame left on the stack, so that survival through the collections
    // depends on the table tracing its values.
    clearStack();
    for (int i = 0; i < 3; i++)
        gc->Collect();
    for (int i = 0; i < 40; i++) {
        // Interning the same text again gives the String that was used as the key, so the entry is
        // found without keeping the names in a list.
        auto* value = reinterpret_cast<Namespace*>(t->get(tables->internStringLatin1(("obj" + std::to_string(i)).c_str()), u));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(narrow(value->getURI()), "value" + std::to_string(i));
    }
}

} // namespace
} // namespace skarvelTest
