// Namespaces (kinds, equality, prefixes) and immutable namespace sets.
#include "vm/InternTables.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"

#include "gc/GCRoot.h"

#include "vm_fixture.h"

#include <string>
#include <type_traits>
#include <vector>

namespace skarvelTest {
namespace {

// The base SetUp runs first because the intern tables are built from the gc and core it provides.
// TearDown goes the other way, so the tables are deleted while both still exist.
class NamespaceTest : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        tables = new InternTables(gc, *core);
    }
    void TearDown() override {
        delete tables;
        VmFixture::TearDown();
    }
    // Interns the URI, so two calls with the same text share one string. The default prefix is the
    // undefined atom, which counts as having no prefix. The object comes from the collector's
    // heap, so no test deletes it.
    Namespace* make(const char* uri, Namespace::Kind kind, int32_t api = 0, uintptr_t prefix = Namespace::kUndefinedAtom) {
        return new (gc) Namespace(prefix, tables->internStringLatin1(uri), kind, api);
    }
    InternTables* tables = nullptr;
};

TEST_F(NamespaceTest, KindsAndFieldsRoundTrip) {
    struct Case {
        const char* uri;
        Namespace::Kind kind;
        bool isPublic;
    } cases[] = {
        {"", Namespace::kPublic, true},
        {"tevix.display", Namespace::kPublic, false},
        {"", Namespace::kProtected, false},
        {"", Namespace::kPackageInternal, false},
        {"p", Namespace::kPrivate, false},
        {"e", Namespace::kExplicit, false},
        {"", Namespace::kStaticProtected, false},
    };
    // The two kPublic rows separate the conditions: isPublic() needs both the public kind and an
    // empty URI. "tevix.display" fails on its URI, and the other empty-URI rows fail on their
    // kind.
    for (const Case& c : cases) {
        Namespace* ns = make(c.uri, c.kind, 7);
        EXPECT_EQ(ns->getKind(), c.kind) << c.uri;
        EXPECT_EQ(narrow(ns->getURI()), c.uri);
        EXPECT_TRUE(ns->getURI()->isInterned());
        EXPECT_EQ(ns->getApi(), 7);
        EXPECT_EQ(ns->isPublic(), c.isPublic) << c.uri << " kind " << c.kind;
        // The low three bits of an atom carry its type tag, and a namespace pointer is tagged 3.
        EXPECT_EQ(ns->toAtom() & 7, 3u);
        // The size reported for a namespace includes that of its URI string, not just the object
        // itself.
        EXPECT_GE(ns->bytesUsed(), sizeof(Namespace) + ns->getURI()->bytesUsed());
    }
}

TEST_F(NamespaceTest, EqualityByUriKindAndApiUnlessPrivate) {
    Namespace* a = make("u", Namespace::kPublic, 3);
    Namespace* b = make("u", Namespace::kPublic, 3);
    Namespace* otherApi = make("u", Namespace::kPublic, 9);
    Namespace* otherKind = make("u", Namespace::kPackageInternal, 3);
    Namespace* otherUri = make("v", Namespace::kPublic, 3);
    EXPECT_TRUE(a->equals(a));
    EXPECT_TRUE(a->equals(b));
    EXPECT_TRUE(b->equals(a));
    EXPECT_FALSE(a->equals(otherApi));
    EXPECT_FALSE(a->equals(otherKind));
    EXPECT_FALSE(a->equals(otherUri));
    EXPECT_FALSE(a->equals(nullptr));

    // A null prefix word (private names) compares by identity only.
    Namespace* p1 = make("u", Namespace::kPrivate, 0, Namespace::kNullStringAtom);
    // p2 matches p1 in URI, kind, API and prefix word, so only identity can tell them apart. The
    // equal getUriAndKind() below shows that the inequality does not come from that word.
    Namespace* p2 = make("u", Namespace::kPrivate, 0, Namespace::kNullStringAtom);
    EXPECT_TRUE(p1->equals(p1));
    EXPECT_FALSE(p1->equals(p2));
    EXPECT_EQ(p1->getUriAndKind(), p2->getUriAndKind());
}

TEST_F(NamespaceTest, HasPrefixOnlyForInternedNonEmptyStrings) {
    EXPECT_FALSE(make("u", Namespace::kPublic)->hasPrefix());
    // Interned but empty, so it does not count. The next line is the opposite case, with text that
    // was never put through the intern table.
    EXPECT_FALSE(make("u", Namespace::kPublic, 0, Namespace::stringAtom(tables->internStringLatin1("")))->hasPrefix());
    EXPECT_FALSE(make("u", Namespace::kPublic, 0, Namespace::stringAtom(latin1("notInterned")))->hasPrefix());
    Namespace* ns = make("u", Namespace::kPublic, 0, Namespace::stringAtom(tables->internStringLatin1("x")));
    EXPECT_TRUE(ns->hasPrefix());
    // The prefix is a tagged word, so the low three bits must be cleared before it can be used as
    // a String pointer.
    EXPECT_EQ(narrow(reinterpret_cast<String*>(ns->getPrefix() & ~uintptr_t(7))), "x");
}

TEST_F(NamespaceTest, PrefixAndUriSurviveCollectionsWhileHeld) {
    Namespace* held[1] = {};
    // Registers the array itself as a root, by address and byte size, so whatever is stored in
    // held later is found too.
    QzGC::GCRoot root(gc, held, sizeof held);
    held[0] = make("kept.uri", Namespace::kPublic, 4, Namespace::stringAtom(tables->internStringLatin1("kp")));
    // This reference is given back by decrementRef() at the end, while the root still covers the
    // array.
    held[0]->incrementRef();
    clearStack();
    for (int i = 0; i < 3; i++)
        gc->Collect();
    EXPECT_EQ(narrow(held[0]->getURI()), "kept.uri");
    EXPECT_TRUE(held[0]->hasPrefix());
    held[0]->decrementRef();
}

TEST_F(NamespaceTest, EnumerationYieldsUriThenPrefix) {
    Namespace* ns = make("enum.uri", Namespace::kPublic, 0, Namespace::stringAtom(tables->internStringLatin1("ep")));
    std::vector<std::string> names;
    std::vector<uintptr_t> values;
    // Index 0 both starts the walk and ends it. The assertion on the tag leaves the test before a
    // word that is not a string could be cast to one.
    for (int32_t i = Namespace::nextNameIndex(0); i != 0; i = Namespace::nextNameIndex(i)) {
        uintptr_t n = Namespace::nextName(*tables, i);
        ASSERT_EQ(n & 7, Namespace::kStringTag);
        names.push_back(narrow(reinterpret_cast<String*>(n & ~uintptr_t(7))));
        values.push_back(ns->nextValue(i));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"uri", "prefix"}));
    EXPECT_EQ(values[0], Namespace::stringAtom(ns->getURI()));
    EXPECT_EQ(values[1], ns->getPrefix());
    // Outside the valid range the answers are fixed values: a null string for a name past the end,
    // undefined for the value at index 0, and 0, the end mark, after a negative index.
    EXPECT_EQ(Namespace::nextName(*tables, 3), Namespace::kNullStringAtom);
    EXPECT_EQ(ns->nextValue(0), Namespace::kUndefinedAtom);
    EXPECT_EQ(Namespace::nextNameIndex(-1), 0);
}

TEST_F(NamespaceTest, SetIsACopyFixedAtCreation) {
    // decltype does not evaluate the call, so the null arguments are never used.
    static_assert(std::is_same_v<decltype(NamespaceSet::create(nullptr, nullptr, 0)), const NamespaceSet*>,
                  "sets are handed out read-only");
    Namespace* list[3] = {make("a", Namespace::kPublic), make("", Namespace::kPackageInternal), make("c", Namespace::kPublic)};
    const NamespaceSet* set = NamespaceSet::create(gc, list, 3);
    ASSERT_NE(set, nullptr);
    Namespace* first = list[0];
    // Overwriting the caller's array after creation shows that the set has its own copy: nsAt(0)
    // must still give the old first entry. An index equal to the count gives null.
    list[0] = list[2];
    EXPECT_EQ(set->count(), 3u);
    EXPECT_EQ(set->nsAt(0), first);
    EXPECT_EQ(set->nsAt(2), list[2]);
    EXPECT_EQ(set->nsAt(3), nullptr);
    EXPECT_FALSE(set->containsAnyPublicNamespace());

    Namespace* withPublic[2] = {make("a", Namespace::kPublic), make("", Namespace::kPublic)};
    EXPECT_TRUE(NamespaceSet::create(gc, withPublic, 2)->containsAnyPublicNamespace());
    const NamespaceSet* single = NamespaceSet::createSingle(gc, withPublic[1]);
    EXPECT_EQ(single->count(), 1u);
    EXPECT_TRUE(single->containsAnyPublicNamespace());
    // A count one above the limit is refused with null, although there is no list to read. A count
    // of zero also takes a null list but gives a real, empty set.
    EXPECT_EQ(NamespaceSet::create(gc, nullptr, NamespaceSet::kMaxCount + 1), nullptr);
    EXPECT_EQ(NamespaceSet::create(gc, nullptr, 0)->count(), 0u);
}

TEST_F(NamespaceTest, SetKeepsItsNamespacesAlive) {
    const NamespaceSet* held[1] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    // The list lives in the frame of a lambda that may not be inlined, so this frame holds no
    // array of namespace pointers. After that the rooted set is what must keep both namespaces
    // alive.
    [&]() __attribute__((noinline)) {
        Namespace* list[2] = {make("set.one", Namespace::kPublic), make("set.two", Namespace::kExplicit)};
        held[0] = NamespaceSet::create(gc, list, 2);
    }();
    clearStack();
    for (int i = 0; i < 3; i++)
        gc->Collect();
    EXPECT_EQ(narrow(held[0]->nsAt(0)->getURI()), "set.one");
    EXPECT_EQ(held[0]->nsAt(1)->getKind(), Namespace::kExplicit);
}

} // namespace
} // namespace skarvelTest
