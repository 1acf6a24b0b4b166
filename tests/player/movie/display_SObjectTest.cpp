/*
 * Covers the single display node: its defaults, its auxiliary data, the values derived from its
 * matrix, its change flags and its destruction. Auxiliary values are read from one shared default
 * record until a setter brings in a different value, and then the node gets a record of its own.
 * Tests of plain state use nodes on the stack, while the destruction tests build a list and read
 * the host's log.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "tests/player/movie/display_TestHost.h"

using namespace coreplayer;
using qeltest::DisplayTestHost;
using qeltest::placeAt;

namespace {

TEST(DisplaySObject, FreshNodeReadsTheDefaultsWithoutARecordOfItsOwn)
{
    SObject o;
    EXPECT_FALSE(o.hasPrivateAux());
    EXPECT_EQ(o.aux().tabIndex, -1);
    EXPECT_EQ(o.aux().blendMode, 1);
    EXPECT_EQ(o.focusRect(), -1);
    // Multipliers are scaled by 256, so 256 leaves a channel as it is; such a transform has no
    // flags set.
    EXPECT_EQ(o.aux().colorTransform.flags, 0u);
    EXPECT_EQ(o.aux().colorTransform.aMul, 256);
    EXPECT_TRUE(SRECT::isEmpty(o.aux().scale9Grid));
    EXPECT_TRUE(SRECT::isEmpty(o.bounds));
    EXPECT_EQ(o.characterKind, SObject::kNoCharacter);
    // This node has no character that could supply a movie version, so it answers with 17.
    EXPECT_EQ(o.getSWFVersion(), 17);
    EXPECT_DOUBLE_EQ(o.xScale, 100.0);
}

TEST(DisplaySObject, SettersCopyOnWriteOnlyWhenTheValueChanges)
{
    // Declared ahead of the table because its lambdas capture this node and the colour transform
    // by reference.
    SObject other;
    ColorTransform half{};
    ColorTransform::setIdentity(half);
    half.aMul = 128;
    // The flags are stored beside the fields, so writing aMul directly has to be followed by this
    // call.
    half.updateFlags();
    // One setter per row. writeDefault stores what the shared record already holds and must not
    // cause a copy; writeOther stores something else and must. The bitmap matrix row also shows a
    // conversion: it passes a fixed matrix and finds a float one stored.
    struct Case {
        const char* name;
        std::function<void(SObject&)> writeDefault, writeOther;
        std::function<bool(const SObject&)> check;
    } cases[] = {
        {"tabIndex", [](SObject& o) { o.setTabIndex(-1); }, [](SObject& o) { o.setTabIndex(4); },
         [](const SObject& o) { return o.aux().tabIndex == 4; }},
        {"blendMode", [](SObject& o) { o.setBlendMode(1); }, [](SObject& o) { o.setBlendMode(9); },
         [](const SObject& o) { return o.aux().blendMode == 9; }},
        {"clipDepth", [](SObject& o) { o.setClipDepth(0); }, [](SObject& o) { o.setClipDepth(12); },
         [](const SObject& o) { return o.aux().clipDepth == 12; }},
        {"ratio", [](SObject& o) { o.setRatio(0); }, [](SObject& o) { o.setRatio(65535); },
         [](const SObject& o) { return o.aux().ratio == 65535; }},
        {"focusRect", [](SObject& o) { o.setFocusRect(-1); }, [](SObject& o) { o.setFocusRect(0); },
         [](const SObject& o) { return o.focusRect() == 0; }},
        {"scale9Grid", [](SObject& o) { SRECT e; SRECT::setEmpty(e); o.setScale9Grid(e); },
         [](SObject& o) { o.setScale9Grid(SRECT{1, 2, 3, 4}); },
         [](const SObject& o) { return o.aux().scale9Grid.ymax == 4; }},
        {"colorTransform", [](SObject& o) { ColorTransform c; ColorTransform::setIdentity(c); o.setColorTransform(c); },
         [&](SObject& o) { o.setColorTransform(half); },
         [](const SObject& o) { return o.aux().colorTransform.aMul == 128; }},
        {"childMarker", [](SObject& o) { o.setChildMarker(nullptr); }, [&](SObject& o) { o.setChildMarker(&other); },
         [&](const SObject& o) { return o.aux().childMarker == &other; }},
        {"lastVideoFrame", [](SObject& o) { o.setLastVideoFrame(0); }, [](SObject& o) { o.setLastVideoFrame(7); },
         [](const SObject& o) { return o.aux().lastVideoFrame == 7; }},
        {"cacheAsBitmapMatrix", [](SObject& o) { o.setCacheAsBitmapMatrix(nullptr); },
         [](SObject& o) { MATRIX m; MATRIX::setIdentity(m, false); o.setCacheAsBitmapMatrix(&m); },
         [](const SObject& o) { return o.aux().cacheAsBitmapMatrix && o.aux().cacheAsBitmapMatrix->matrix.isFloat(); }},
    };
    for (const Case& c : cases) {
        // A new node for each row, since a private record left by an earlier setter would hide a
        // needless copy.
        SObject o;
        c.writeDefault(o);
        EXPECT_FALSE(o.hasPrivateAux()) << c.name;
        c.writeOther(o);
        EXPECT_TRUE(o.hasPrivateAux()) << c.name;
        EXPECT_TRUE(c.check(o)) << c.name;
        // The private record starts from the defaults, not from the last writer.
        EXPECT_EQ(o.aux().tabIndex == -1, std::string(c.name) != "tabIndex") << c.name;
        // The shared record never changes.
        EXPECT_EQ(SObjectAuxiliaryData::sharedDefault().tabIndex, -1);
        // A setter that wrote straight into the shared record would change the defaults of every
        // node without its own.
        EXPECT_EQ(SObjectAuxiliaryData::sharedDefault().blendMode, 1);
        EXPECT_EQ(SObjectAuxiliaryData::sharedDefault().childMarker, nullptr);
    }
}

TEST(DisplaySObject, MatrixGivesScalesAndAxisAngles)
{
    // (0.6, 0.8, -1.6, 1.2) is a turn of about 53.13 degrees with scales 100 and 200. (1, 0, 1, 1)
    // is a shear: the x axis stays at 0 while the y axis lies at -45 degrees, with a length of
    // about 141.42 percent.
    struct Case {
        double a, b, c, d;
    } cases[] = {{1, 0, 0, 1}, {2, 0, 0, 0.5}, {0, 1, -1, 0}, {-1, 0, 0, -1}, {0.6, 0.8, -1.6, 1.2}, {1, 0, 1, 1}};
    for (const Case& k : cases) {
        SObject o;
        MATRIX m;
        MATRIX::setValues(m, k.a, k.b, k.c, k.d, 40, 60);
        o.setMatrix(m);
        // Independent computation in double from the stored 16.16 values.
        double a = m.a / 65536.0, b = m.b / 65536.0, c = m.c / 65536.0, d = m.d / 65536.0;
        // The stored values are used because 0.6 and 0.8 are rounded in 16.16, and this tolerance
        // would notice the difference.
        EXPECT_NEAR(o.xScale, 100 * std::hypot(a, b), 1e-9);
        EXPECT_NEAR(o.yScale, 100 * std::hypot(c, d), 1e-9);
        double xa = std::atan2(b, a) * 180 / std::numbers::pi;
        // c is negated so that both axes give the same angle for an unsheared turn: (0, 1, -1, 0)
        // yields 90 twice. In the half turn -c is a negative zero, so this gives -180 where the x
        // axis gives 180.
        double ya = std::atan2(-c, d) * 180 / std::numbers::pi;
        // The tolerance is one step of the 16.16 angle.
        EXPECT_NEAR(o.xAxisAngle / 65536.0, xa, 1.0 / 65536) << k.a << " " << k.b;
        EXPECT_NEAR(o.yAxisAngle / 65536.0, ya, 1.0 / 65536);
        // Setting a matrix keeps the exact angle; the fixed axis angle rounds it.
        EXPECT_NEAR(o.rotation, xa, 1e-9);
        EXPECT_EQ(o.matrix.tx, 40);
    }
}

TEST(DisplaySObject, ChangesPropagateToAncestorsUntilOneAlreadyKnows)
{
    SObject root, mid, leaf;
    // Linking upwards by hand is enough here, because marking a change follows parent pointers
    // only.
    mid.parent = &root;
    leaf.parent = &mid;
    // A change of position has to set all the bits of kMoved on the node itself, while the
    // ancestors only learn that something below them changed.
    EXPECT_EQ(leaf.markChanged(SObject::kChangePosition) & SObject::kMoved, SObject::kMoved);
    EXPECT_FALSE(leaf.has(SObject::kChildChanged));
    EXPECT_TRUE(mid.has(SObject::kChildChanged));
    EXPECT_TRUE(root.has(SObject::kChildChanged));
    // A node that already carries the flag stops the walk.
    root.flags &= ~SObject::kChildChanged;
    leaf.markChanged(SObject::kChangeGeneral);
    // mid still had the flag, so the walk ended there and root heard nothing. Code that clears the
    // flag on an ancestor must therefore clear it on the nodes beneath as well, or later changes
    // stay unseen.
    EXPECT_FALSE(root.has(SObject::kChildChanged));
    mid.parent = leaf.parent = nullptr;
}

TEST(DisplaySObject, DestroyingAMaskFreesTheMaskedObject)
{
    DisplayTestHost host;
    DisplayList list(&host);
    CharacterDef* shape = host.define(SObject::kShape);
    SObject* masked = Placement::placeObject(list, list.getRoot(), placeAt(shape, 1));
    SObject* mask = Placement::placeObject(list, list.getRoot(), placeAt(shape, 2));
    // Links the two nodes in both directions, so either can find the other when it is destroyed.
    masked->setMask(mask);
    EXPECT_TRUE(mask->has(SObject::kIsMask));
    EXPECT_EQ(masked->aux().maskPartner, mask);
    EXPECT_EQ(mask->aux().maskPartner, masked);
    // Cleared so that the last check proves the removal of the mask marked the object, which now
    // has to be drawn unmasked.
    masked->flags &= ~SObject::kChanged;
    // After this the mask pointer must not be used; the checks that follow look only at the masked
    // object.
    ASSERT_TRUE(Placement::removeObjectAtDepth(list, list.getRoot(), 2, nullptr));
    EXPECT_EQ(masked->aux().maskPartner, nullptr);
    EXPECT_FALSE(masked->has(SObject::kIsMask));
    EXPECT_TRUE(masked->has(SObject::kChanged));
}

TEST(DisplaySObject, DestroyingTheListDestroysEveryNodeOnce)
{
    DisplayTestHost host;
    // Held by pointer so the test can end the list's life while the host is still there to log it.
    auto list = std::make_unique<DisplayList>(&host);
    CharacterDef* shape = host.define(SObject::kShape);
    SObject* a = Placement::placeObject(*list, list->getRoot(), placeAt(shape, 1));
    SObject* b = Placement::placeObject(*list, a, placeAt(shape, 1));
    // The focus fields point into the tree that is about to go, so the teardown runs with
    // references to its own nodes still set.
    list->keyboardFocus = b;
    list->focusHighlight = list->getRoot();
    list->focusRect = SRECT{0, 4, 0, 4};
    list.reset(); // destroys the tree and then the root
    // Children go before their parents, and the list's own root does not appear in the log.
    EXPECT_EQ(host.destroyed, (std::vector<SObject*>{b, a}));
}

} // namespace
