// Small companion classes of the player: the iterator over its shared
// objects and the records of the telemetry message reader.
#include "player_fixture.h"

#include "player/SharedObjectList.h"
#include "player/TelemetryAmfRecords.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Checks the iteration over a list of shared objects and the small records that the telemetry
// reader fills. The list is given bare pointers, so the tests own the objects, and one that is
// destroyed while the list is still in use is taken off it first. An iterator answers the current
// object with its name and data, gives null at the end, and carries on after an entry behind it is
// removed. The record tests feed in name counts, marker bytes and object addresses directly and
// read the results back.
struct TestShared : PlayerSharedObject {
    std::string ownName;
    bool named = true;
    int data = 0;
    explicit TestShared(std::string n) : ownName(std::move(n)) {}
    const std::string* name() const override { return named ? &ownName : nullptr; }
    const void* dataObject() const override { return &data; }
};

TEST(SharedObjects, TheIteratorAnswersEachObjectOnceInOrder) {
    SharedObjectList empty;
    SharedObjectList::Iterator none(&empty);
    EXPECT_EQ(none.next(), nullptr);
    EXPECT_EQ(none.name(), nullptr);
    SharedObjectList::Iterator absent(nullptr);
    EXPECT_EQ(absent.next(), nullptr);

    SharedObjectList list;
    auto a = std::make_unique<TestShared>("a");
    auto b = std::make_unique<TestShared>("b");
    auto c = std::make_unique<TestShared>("c");
    // b loses its name so that the loop below can tell a refreshed name from one left over from a.
    b->named = false;
    list.add(a.get());
    list.add(b.get());
    list.add(c.get());
    list.add(a.get()); // once only
    SharedObjectList::Iterator it(&list);
    EXPECT_EQ(*it.name(), "a"); // cached before the first step
    std::vector<PlayerSharedObject*> seen;
    while (PlayerSharedObject* o = it.next()) {
        seen.push_back(o);
        EXPECT_EQ(it.dataObject(), o->dataObject());
        if (o == b.get()) {
            EXPECT_EQ(it.name(), nullptr);
        }
    }
    EXPECT_EQ(seen, (std::vector<PlayerSharedObject*>{a.get(), b.get(), c.get()}));
    EXPECT_EQ(it.next(), nullptr);

    // A sweep that destroys what it was given steps on first.
    SharedObjectList::Iterator sweep(&list);
    PlayerSharedObject* o = sweep.next();
    o = sweep.next(); // b
    // The sweep stands on b by now, so the entry that goes lies behind it. The next step must
    // still give c, without reading the destroyed a.
    list.remove(a.get());
    a.reset();
    EXPECT_EQ(o, b.get());
    EXPECT_EQ(sweep.next(), c.get());
    // After the reset a.get() is null, so this is also a removal of a null pointer.
    list.remove(a.get()); // not listed: nothing
    EXPECT_TRUE(list.contains(b.get()));
}

TEST(SharedObjects, ThePlayerKeepsItsList) {
    QzGC::GCHeapConfig c;
    // The heap has to be up before the player is made and may go only after the player, which is
    // why the player lives in an inner block.
    QzGC::GCHeap::init(c);
    {
        CorePlayer player;
        TestShared s("x");
        player.sharedObjects().add(&s);
        EXPECT_EQ(player.sharedObjects().first(), &s);
        player.sharedObjects().remove(&s);
        EXPECT_EQ(player.sharedObjects().first(), nullptr);
    }
    QzGC::GCHeap::destroy();
}

TEST(TelemetryReader, TraitsTakeNoMoreNamesThanAnnounced) {
    TelemetryAmfTraits t("tevix.geom.Point", 2, false);
    EXPECT_EQ(t.className(), "tevix.geom.Point");
    EXPECT_TRUE(t.appendName("x"));
    EXPECT_TRUE(t.appendName("y"));
    EXPECT_FALSE(t.appendName("z")); // full: not taken
    EXPECT_EQ(t.count(), 2);
    EXPECT_EQ(*t.nameAt(0), "x");
    EXPECT_EQ(*t.nameAt(1), "y");
    EXPECT_EQ(t.nameAt(2), nullptr);
    EXPECT_EQ(t.nameAt(-1), nullptr);
    EXPECT_FALSE(t.isDynamic());
    // A negative or huge announced count is only a limit, never storage.
    TelemetryAmfTraits none("", -5, true);
    EXPECT_FALSE(none.appendName("a"));
    EXPECT_EQ(none.capacity(), 0);
    TelemetryAmfTraits huge("", 0x7FFFFFFF, true);
    EXPECT_TRUE(huge.appendName("a"));
    EXPECT_TRUE(huge.isDynamic());
}

TEST(TelemetryReader, XmlValuesAndTheConversionsObjects) {
    struct Case {
        uint8_t marker;
        bool isXml, document;
    } cases[] = {{7, true, true}, {11, true, false}, {6, false, false}, {12, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(TelemetryAmfXml::isXmlMarker(c.marker), c.isXml) << int(c.marker);
        // The document flag is checked for the two XML markers only: 7 gives true, 11 gives false.
        if (c.isXml) {
            EXPECT_EQ(TelemetryAmfXml("<a/>", c.marker).document, c.document);
        }
    }
    std::vector<void*> released;
    int x = 0, y = 0;
    {
        TelemetryConversion conv([&](void* o) { released.push_back(o); });
        conv.made(&x);
        conv.made(&y);
        EXPECT_EQ(conv.size(), 2u);
        // made() only records an object. The callback runs when conv is destroyed at the end of
        // the block, once for each object and in the order they were made.
        EXPECT_TRUE(released.empty());
    }
    EXPECT_EQ(released, (std::vector<void*>{&x, &y}));
}

} // namespace
