// The weak intern tables of strings and namespaces, and API versions.
#include "vm/InternTables.h"
#include "vm/Namespace.h"

#include "gc/GCRoot.h"

#include "vm_fixture.h"

#include <string>
#include <vector>

namespace skarvelTest {
namespace {

class InternTest : public VmFixture {
protected:
    void SetUp() override {
        VmFixture::SetUp();
        tables = new InternTables(gc, *core);
    }
    void TearDown() override {
        delete tables;
        VmFixture::TearDown();
    }
    void collect() {
        clearStack();
        for (int i = 0; i < 2; i++)
            gc->Collect();
    }
    Namespace* publicNs(const char* uri, int32_t api) {
        return new (gc) Namespace(Namespace::kUndefinedAtom, tables->internStringLatin1(uri), Namespace::kPublic, api);
    }
    // Interns texts nobody keeps; noinline so no copy stays in this frame.
    __attribute__((noinline)) void internUnheld(const char* prefix, int n) {
        for (int i = 0; i < n; i++)
            tables->internStringLatin1((prefix + std::to_string(i)).c_str());
    }
    InternTables* tables = nullptr;
};

TEST_F(InternTest, EqualTextGivesTheSameObject) {
    String* a = tables->internStringLatin1("alpha");
    EXPECT_TRUE(a->isInterned());
    EXPECT_EQ(tables->internStringLatin1("alpha"), a);
    EXPECT_EQ(tables->internStringLatin1("alphabet", 5), a);
    EXPECT_EQ(tables->internString(latin1("alpha")), a);
    EXPECT_EQ(tables->internString(utf16(u"alpha")), a);
    EXPECT_EQ(tables->internStringUTF16(reinterpret_cast<const uint16_t*>(u"alpha")), a);
    EXPECT_EQ(tables->internConstantStringLatin1("alpha"), a);
    EXPECT_EQ(tables->internString(a), a);
    EXPECT_EQ(tables->internSubstring(latin1("xalphax"), 1, 6), a);
    EXPECT_NE(tables->internStringLatin1("Alpha"), a);
    EXPECT_EQ(tables->internString(nullptr), nullptr);
    EXPECT_EQ(tables->internStringLatin1(nullptr)->length(), 0);

    String* wide = tables->internStringUTF16(reinterpret_cast<const uint16_t*>(u"\u20AC\u00e9"), 2);
    EXPECT_EQ(tables->internString(utf16(u"\u20AC\u00e9")), wide);

    String* k = tables->internConstantStringLatin1("kappa");
    EXPECT_TRUE(k->isStatic());
    EXPECT_EQ(tables->internStringLatin1("kappa"), k);
}

TEST_F(InternTest, NumbersInternTheirDecimalText) {
    EXPECT_EQ(narrow(tables->internInt(-1)), "-1");
    EXPECT_EQ(tables->internInt(-1), tables->internStringLatin1("-1"));
    EXPECT_EQ(narrow(tables->internUint32(4294967295u)), "4294967295");
    EXPECT_EQ(tables->internUint32(4294967295u), tables->internStringLatin1("4294967295"));
    EXPECT_EQ(tables->internUint32(2147483648u), tables->internStringLatin1("2147483648"));
    EXPECT_EQ(tables->internUint32(12), tables->internInt(12));
}

TEST_F(InternTest, LookupsWithoutCreation) {
    String* held[3] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    const auto* euro = reinterpret_cast<const uint8_t*>("caf\xC3\xA9 \xE2\x82\xAC");
    int32_t count = tables->stringCount();
    EXPECT_EQ(tables->findInternedUTF8(euro), nullptr);
    EXPECT_EQ(tables->stringCount(), count);
    held[0] = tables->internStringUTF8(euro);
    ASSERT_NE(held[0], nullptr);
    EXPECT_EQ(units(held[0]), u"caf\u00e9 \u20AC");
    EXPECT_EQ(tables->findInternedUTF8(euro), held[0]);
    EXPECT_EQ(tables->internStringUTF16(reinterpret_cast<const uint16_t*>(u"caf\u00e9 \u20AC")), held[0]);
    EXPECT_EQ(tables->internStringUTF8(reinterpret_cast<const uint8_t*>("\xFF"), 1, true), nullptr);
    EXPECT_EQ(units(tables->internStringUTF8(reinterpret_cast<const uint8_t*>("\xFF"), 1)), u"\u00ff");

    // Longer than the stack buffer.
    std::string longText(5000, 'q');
    EXPECT_EQ(tables->findInternedUTF8(reinterpret_cast<const uint8_t*>(longText.data()), 5000), nullptr);
    held[1] = tables->internStringLatin1(longText.c_str());
    EXPECT_EQ(tables->findInternedUTF8(reinterpret_cast<const uint8_t*>(longText.data()), 5000), held[1]);

    String* found = nullptr;
    EXPECT_FALSE(tables->findInternedIndexString(1234, found));
    EXPECT_EQ(found, nullptr);
    held[2] = tables->internUint32(1234);
    EXPECT_TRUE(tables->findInternedIndexString(1234, found));
    EXPECT_EQ(found, held[2]);
    EXPECT_FALSE(tables->findInternedIndexString(3000000000u, found));
    String* big = tables->internUint32(3000000000u);
    EXPECT_TRUE(tables->findInternedIndexString(3000000000u, found));
    EXPECT_EQ(found, big);
}

// Collections only when asked, so unheld entries pile up until one runs.
class InternQuietTest : public InternTest {
protected:
    int collectorMode() const override { return QzGC::GCConfig::kNonIncremental; }
};

TEST_F(InternQuietTest, UnreferencedStringsAreDroppedAtACollection) {
    String* held[1] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    held[0] = tables->internStringLatin1("survivor");
    internUnheld("gone", 50);
    int32_t before = tables->stringCount();
    EXPECT_GE(before, 51);
    collect();
    EXPECT_LE(tables->stringCount(), before - 50);
    EXPECT_GE(tables->deletedCount(), 1);
    EXPECT_EQ(tables->internStringLatin1("survivor"), held[0]);
    EXPECT_EQ(narrow(held[0]), "survivor");

    // A purged text comes back as a new entry, reusing a deleted slot.
    int32_t deleted = tables->deletedCount();
    int32_t live = tables->stringCount();
    String* again = tables->internStringLatin1("gone7");
    EXPECT_EQ(narrow(again), "gone7");
    EXPECT_EQ(tables->stringCount(), live + 1);
    EXPECT_LE(tables->deletedCount(), deleted);
}

// A string made at run time names a property again and again: each time it
// gives the one interned string of its text, and never one a collection has
// dropped since.
TEST_F(InternQuietTest, ARuntimeStringGivesItsInternedTwinUntilTheTwinIsDropped) {
    String* held[3] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    held[0] = latin1("delta");
    held[1] = tables->internStringLatin1("delta");
    ASSERT_NE(held[0], held[1]);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(tables->internString(held[0]), held[1]);
    EXPECT_FALSE(held[0]->isInterned());
    // Another runtime string of the same text gets the same twin.
    held[2] = utf16(u"delta");
    EXPECT_EQ(tables->internString(held[2]), held[1]);

    held[1] = nullptr;
    collect();
    // A copy of the twin on the stack may have kept it; else the text has a
    // new interned string now, the runtime one itself.
    String* survivor = tables->findInternedUTF8(reinterpret_cast<const uint8_t*>("delta"), 5);
    String* again = tables->internString(held[0]);
    EXPECT_EQ(again, survivor ? survivor : held[0]);
    EXPECT_TRUE(again->isInterned());
    EXPECT_EQ(narrow(again), "delta");
    EXPECT_EQ(tables->internString(held[2]), again);
}

TEST_F(InternTest, StringTableGrowsAndRebuildsUnderConstantCollection) {
    EXPECT_EQ(tables->stringCapacity(), InternTables::kInitialCapacity);
    // 900 live strings: more than 4/5 of 1024 slots, so the table doubles.
    std::vector<String*> keep(1000, nullptr);
    QzGC::GCRoot root(gc, keep.data(), keep.size() * sizeof(String*));
    for (int i = 0; i < 900; i++)
        keep[i] = tables->internStringLatin1(("live" + std::to_string(i)).c_str());
    EXPECT_EQ(tables->stringCapacity(), 2048);
    for (int i = 0; i < 900; i += 37)
        EXPECT_EQ(tables->internStringLatin1(("live" + std::to_string(i)).c_str()), keep[i]);

    // Mostly deleted entries: rebuilt at the same size, not doubled again.
    for (int i = 100; i < 900; i++)
        keep[i] = nullptr;
    collect();
    int32_t capacity = tables->stringCapacity();
    internUnheld("churn", 3000);
    EXPECT_EQ(tables->stringCapacity(), capacity);
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(tables->internStringLatin1(("live" + std::to_string(i)).c_str()), keep[i]) << i;
}

// The growth test runs before each probe: 819 entries in 1024 slots are
// still allowed (4 x 1024 >= 5 x 818 + 5 when the last one went in), the
// next probe, even a plain lookup of a held string, doubles the table.
TEST_F(InternTest, StringTableDoublesAtTheProbeAfterItsFourFifthsMark) {
    ASSERT_EQ(tables->stringCapacity(), 1024);
    // The new table may already hold a string of its own.
    const int base = tables->stringCount();
    ASSERT_EQ(tables->deletedCount(), 0);
    ASSERT_LT(base, 10);
    const int n = 819 - base;
    std::vector<String*> keep(size_t(n), nullptr);
    QzGC::GCRoot root(gc, keep.data(), keep.size() * sizeof(String*));
    for (int i = 0; i < n; i++)
        keep[size_t(i)] = tables->internStringLatin1(("edge" + std::to_string(i)).c_str());
    EXPECT_EQ(tables->stringCount(), 819);
    EXPECT_EQ(tables->stringCapacity(), 1024);
    EXPECT_EQ(tables->internStringLatin1("edge0"), keep[0]);
    EXPECT_EQ(tables->stringCapacity(), 2048);
    for (int i = 0; i < n; i += 13)
        EXPECT_EQ(tables->internStringLatin1(("edge" + std::to_string(i)).c_str()), keep[size_t(i)]);
}

TEST_F(InternTest, NamespacesInternByUriKindAndApi) {
    Namespace* a = tables->internNamespace(publicNs("u", 3));
    EXPECT_EQ(tables->internNamespace(publicNs("u", 3)), a);
    Namespace* otherApi = tables->internNamespace(publicNs("u", 9));
    EXPECT_NE(otherApi, a);
    Namespace* otherKind = tables->internNamespace(
        new (gc) Namespace(Namespace::kUndefinedAtom, tables->internStringLatin1("u"), Namespace::kExplicit, 3));
    EXPECT_NE(otherKind, a);
    EXPECT_EQ(tables->namespaceCount(), 3);

    // No prefix word at all: never interned.
    auto* priv = new (gc) Namespace(Namespace::kNullStringAtom, tables->internStringLatin1("u"), Namespace::kPrivate, 0);
    EXPECT_EQ(tables->internNamespace(priv), priv);
    EXPECT_EQ(tables->namespaceCount(), 3);
    EXPECT_EQ(tables->internNamespace(nullptr), nullptr);
}

TEST_F(InternQuietTest, UnreferencedNamespacesAreDroppedAtACollection) {
    Namespace* held[1] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    held[0] = tables->internNamespace(publicNs("kept", 4));
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 900; i++)
            tables->internNamespace(publicNs(("ns" + std::to_string(i)).c_str(), 0));
    }();
    EXPECT_EQ(tables->namespaceCapacity(), 2048);
    collect();
    EXPECT_EQ(tables->namespaceCapacity(), 2048);
    EXPECT_LT(tables->namespaceCount(), 10);
    EXPECT_EQ(tables->internNamespace(publicNs("kept", 4)), held[0]);
    EXPECT_EQ(narrow(held[0]->getURI()), "kept");
}

// Under a collection at every allocation nothing unheld outlives its use, and
// held entries stay found.
TEST_F(InternTest, ConstantCollectionKeepsOnlyHeldEntries) {
    Namespace* held[1] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    held[0] = tables->internNamespace(publicNs("kept", 4));
    String* name = tables->internStringLatin1("kept.name");
    QzGC::GCRoot nameRoot(gc, &name, sizeof name);
    internUnheld("churn", 500);
    [&]() __attribute__((noinline)) {
        for (int i = 0; i < 300; i++)
            tables->internNamespace(publicNs(("ns" + std::to_string(i)).c_str(), 0));
    }();
    collect();
    EXPECT_LT(tables->stringCount(), 20);
    EXPECT_LT(tables->namespaceCount(), 5);
    EXPECT_EQ(tables->internNamespace(publicNs("kept", 4)), held[0]);
    EXPECT_EQ(tables->internStringLatin1("kept.name"), name);
}

TEST_F(InternTest, ApiIndexOfValueTableMatchesTheSearch) {
    // The table that runtime-named lookups read gives what the plain search
    // over the map gives, for every value, outside values and series included.
    for (int32_t series = -1; series <= 2; series++) {
        for (int32_t value = -3; value <= InternTables::kApiCount + 3; value++)
            EXPECT_EQ(InternTables::apiIndexOfValue(value, series), InternTables::apiIndexOfValueBySearch(value, series))
                << "value " << value << " series " << series;
    }
    // Values shared by two indexes give the first; a value no index has the last.
    EXPECT_EQ(InternTables::apiIndexOfValue(3, 0), 2);
    EXPECT_EQ(InternTables::apiIndexOfValue(24, 1), 1);
    EXPECT_EQ(InternTables::apiIndexOfValue(2, 0), InternTables::kApiCount - 1);
}

TEST_F(InternTest, ApiMapBySeries) {
    struct Case {
        int32_t index, series0, series1;
    } cases[] = {{0, 0, 0}, {1, 1, 24}, {2, 3, 2}, {5, 6, 5}, {9, 9, 24}, {12, 13, 12}, {23, 23, 24}, {24, 24, 24}};
    for (const Case& c : cases) {
        EXPECT_EQ(InternTables::apiValue(c.index, 0), c.series0) << c.index;
        EXPECT_EQ(InternTables::apiValue(c.index, 1), c.series1) << c.index;
    }
    EXPECT_EQ(InternTables::apiValue(25, 0), -1);
    EXPECT_EQ(InternTables::apiValue(-1, 0), -1);
    EXPECT_EQ(InternTables::apiValue(3, 2), -1);

    InternTables series1(gc, *core, 1);
    EXPECT_EQ(series1.newNamespaceWithApi(latin1("u"), Namespace::kPublic, 2)->getApi(), 2);
    EXPECT_EQ(tables->newNamespaceWithApi(latin1("u"), Namespace::kPublic, 2)->getApi(), 3);
    // Prefix: undefined for a URI, the empty string for the empty URI.
    EXPECT_EQ(tables->newNamespaceWithApi(latin1("u"), Namespace::kPublic, 0)->getPrefix(), Namespace::kUndefinedAtom);
    Namespace* empty = tables->newNamespaceWithApi(latin1(""), Namespace::kPublic, 0);
    EXPECT_EQ(empty->getPrefix() & 7, Namespace::kStringTag);
    EXPECT_TRUE(empty->isPublic());
    EXPECT_EQ(tables->newNamespaceForURI(latin1("u"), Namespace::kPublic)->getApi(), 24);
    EXPECT_EQ(tables->newNamespaceForURI(latin1("u"), Namespace::kProtected)->getApi(), 0);
}

TEST_F(InternTest, VersionMarksAreStripped) {
    String* uri = utf16(u"\uE29A");
    int32_t index = -1;
    EXPECT_TRUE(tables->stripVersionMark(uri, index));
    EXPECT_EQ(index, 6);
    EXPECT_EQ(uri->length(), 0);
    EXPECT_TRUE(uri->isInterned());

    uri = utf16(u"tevix.events\uE294");
    EXPECT_TRUE(tables->stripVersionMark(uri, index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(uri, tables->internStringLatin1("tevix.events"));

    uri = utf16(u"x\uE2AC");
    EXPECT_TRUE(tables->stripVersionMark(uri, index));
    EXPECT_EQ(index, 24);

    for (std::u16string_view plain : {u"tevix.events", u"x\uE293", u"x\uE2AD", u""}) {
        uri = utf16(plain);
        String* before = uri;
        index = -1;
        EXPECT_FALSE(tables->stripVersionMark(uri, index));
        EXPECT_EQ(uri, before);
        EXPECT_EQ(index, -1);
    }
}

TEST_F(InternTest, VersionedNamespacesSeenOrHiddenPerApi) {
    static const char* const uris[] = {"tevix.display", nullptr};
    tables->addVersionedURIs(uris);
    EXPECT_TRUE(tables->isVersionedURI(tables->internStringLatin1("tevix.display")));
    EXPECT_TRUE(tables->isVersionedURI(tables->internStringLatin1("")));
    EXPECT_FALSE(tables->isVersionedURI(tables->internStringLatin1("my.package")));

    Namespace* base = tables->internNamespace(tables->newNamespaceWithApi(latin1("tevix.display"), Namespace::kPublic, 0));
    Namespace* v9 = tables->getVersionedNamespace(base, 9);
    EXPECT_EQ(v9->getApi(), 9);
    EXPECT_EQ(v9->getUriAndKind(), base->getUriAndKind());
    EXPECT_EQ(tables->getVersionedNamespace(base, 9), v9);
    EXPECT_EQ(tables->getVersionedNamespace(v9, 0), base);

    // Code at API 8 does not see the API 9 namespace; code at 9 and later does.
    EXPECT_FALSE(InternTables::isVersionVisible(v9, 8));
    EXPECT_TRUE(InternTables::isVersionVisible(v9, 9));
    EXPECT_TRUE(InternTables::isVersionVisible(base, 8));

    // Unversioned URIs, other kinds and out-of-range versions stay as they are.
    Namespace* mine = tables->internNamespace(tables->newNamespaceWithApi(latin1("my.package"), Namespace::kPublic, 0));
    EXPECT_EQ(tables->getVersionedNamespace(mine, 9), mine);
    auto* priv = new (gc) Namespace(Namespace::kNullStringAtom, tables->internStringLatin1("tevix.display"),
                                    Namespace::kPrivate, 0);
    EXPECT_EQ(tables->getVersionedNamespace(priv, 9), priv);
    EXPECT_EQ(tables->getVersionedNamespace(base, 99), base);
    EXPECT_EQ(tables->getVersionedNamespace(nullptr, 9), nullptr);
}


// ---- A collection while the string is made ------------------------------------

// The first slot of a text's probe chain, as the table works it out.
uint32_t firstSlot(const std::string& text, int32_t capacity) {
    uint32_t h = uint32_t(String::hashLatin1(text.c_str(), int32_t(text.size())));
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h & uint32_t(capacity - 1);
}

// Interns a text of its own when the collector finalises it.
struct InterningFinalizer : QzGC::GCFinalizedObject {
    static InternTables* tables;
    static std::string text;
    static String** made; // a rooted slot
    ~InterningFinalizer() override {
        if (tables) // not once the test is over: the heap's end sweeps it too
            *made = tables->internStringLatin1(text.c_str());
    }
};
InternTables* InterningFinalizer::tables = nullptr;
std::string InterningFinalizer::text;
String** InterningFinalizer::made = nullptr;

__attribute__((noinline)) void makeUnheldFinalizer(GC* gc) { new (gc) InterningFinalizer(); }
__attribute__((noinline)) void internInto(InternTables* t, const char* text, String** slot) {
    *slot = t->internStringLatin1(text);
}

// The collection that making a new string runs purges one entry while a
// finaliser interns another text into the very slot the first probe found:
// the table's counts end where they were, and the new text must still get a
// string of its own.
TEST_F(InternTest, AStringInternedByAFinaliserWhileTheNewOneIsMadeIsNotReturnedForIt) {
    const int32_t capacity = tables->stringCapacity();
    // Three texts whose chains start at one slot.
    std::vector<std::string> same;
    const uint32_t target = firstSlot("churnKey0", capacity);
    same.push_back("churnKey0");
    for (int n = 1; same.size() < 3; n++) {
        std::string t = "churnKey" + std::to_string(n);
        if (firstSlot(t, capacity) == target)
            same.push_back(t);
    }
    const std::string& dropped = same[1];
    const std::string& key = same[0];
    InterningFinalizer::tables = tables;
    InterningFinalizer::text = same[2];
    String* held[3] = {};
    QzGC::GCRoot root(gc, held, sizeof held);
    InterningFinalizer::made = &held[2];
    // The first text of the chain is dropped: its slot is a deleted one.
    internInto(tables, dropped.c_str(), &held[1]);
    held[1] = nullptr;
    internInto(tables, "heldUntilTheIntern", &held[0]);
    clearStack();
    makeUnheldFinalizer(gc); // its allocation collects: the dropped text goes
    ASSERT_EQ(tables->findInternedUTF8(reinterpret_cast<const uint8_t*>(dropped.data()), int32_t(dropped.size())),
              nullptr);
    held[0] = nullptr; // purged by the collection of the next intern
    clearStack();
    internInto(tables, key.c_str(), &held[0]);
    if (!held[2]) {
        // A conservative root (the sanitizer build's fake stack frames) kept
        // the finaliser alive: the case cannot be set up in this build.
        InterningFinalizer::tables = nullptr;
        GTEST_SKIP() << "the finaliser did not run during the intern";
    }
    InterningFinalizer::tables = nullptr;
    EXPECT_EQ(narrow(held[0]), key);
    EXPECT_EQ(narrow(held[2]), same[2]);
    EXPECT_NE(held[0], held[2]);
    EXPECT_EQ(tables->internStringLatin1(same[2].c_str()), held[2]);
    EXPECT_EQ(tables->internStringLatin1(key.c_str()), held[0]);
}
} // namespace
} // namespace skarvelTest
