// The native container helpers on containers of NativeChildren.as: each
// refusal goes to the movie's uncaught-error handling and the helper
// answers false or null; what they make lands in the container in order.
#include "api/display/ContainerHelpers.h"
#include "tests/api/display/bridge_harness.h"

#include "vm/Toplevel.h"

namespace bridgeTest {
namespace {

using coreplayer::ContainerHelpers::addNativeChild;
using coreplayer::ContainerHelpers::createNativeChildByClassName;
using coreplayer::ContainerHelpers::createNativePlaceholder;
using coreplayer::ContainerHelpers::loadNativeChild;
using coreplayer::ContainerHelpers::removeNativeChild;

// Reaches the movie's objects through static properties of its NativeChildren class, so the native
// helpers can be called on containers that script made.
class ContainerHelpersTest : public BridgeFixture {
protected:
    // Finds the class by name, then reads the named public static through the class's own
    // toplevel. The class must already be defined, so call it only after loadMovie.
    skarvel::ScriptObject* statics(const char* name) {
        skarvel::Atom cls = core->lookupDefinitionIn(-1, core->internStringUTF8("NativeChildren"), true);
        skarvel::ScriptObject* c = skarvel::AvmCore::atomToScriptObject(cls);
        return skarvel::AvmCore::atomToScriptObject(c->toplevel()->getPublicProperty(cls, core->internStringUTF8(name)));
    }
};

TEST_F(ContainerHelpersTest, ChecksErrorsAndWhatTheyMake) {
    startCore();
    loadMovie("NativeChildren");
    frames(1);
    skarvel::ScriptObject* box = statics("box");
    // Stops here on null, since the calls below use box as their container; the output so far is
    // printed with the failure.
    ASSERT_NE(box, nullptr) << joined();
    skarvel::ScriptObject* outer = statics("outer");
    skarvel::ScriptObject* stray = statics("stray");

    // One refusal per call, in the order of the expected codes: null child 2007, box into itself
    // 2024, box's ancestor 2150, removing a non-child 2025, null again 2007, a class that is no
    // display object 2022, an unknown class 1014, a null URL 2007.
    lines.clear();
    EXPECT_FALSE(addNativeChild(box, nullptr));
    EXPECT_FALSE(addNativeChild(box, box));
    EXPECT_FALSE(addNativeChild(box, outer));
    EXPECT_FALSE(removeNativeChild(box, stray));
    EXPECT_FALSE(removeNativeChild(box, nullptr));
    EXPECT_EQ(createNativeChildByClassName(box, "tevix.geom.Point", nullptr), nullptr);
    EXPECT_EQ(createNativeChildByClassName(box, "no.such.Thing", nullptr), nullptr);
    EXPECT_EQ(loadNativeChild(box, nullptr, "none", false), nullptr);
    EXPECT_EQ(joined(), "uncaught 2007\nuncaught 2024\nuncaught 2150\nuncaught 2025\nuncaught 2007\n"
                        "uncaught 2022\nuncaught 1014\nuncaught 2007\n");

    lines.clear();
    EXPECT_TRUE(addNativeChild(box, stray));
    coreplayer::SObject* made = createNativeChildByClassName(box, "tevix.display.Sprite", "made");
    EXPECT_NE(made, nullptr);
    // Sizes are in twips, 20 to a pixel: 2000 by 1000 is reported as 100x50.
    coreplayer::SObject* placeholder = createNativePlaceholder(box, 2000, 1000);
    EXPECT_NE(placeholder, nullptr);
    coreplayer::SObject* loader = loadNativeChild(box, "missing.swf", "img", false);
    EXPECT_NE(loader, nullptr);
    // stray was added first, so removing it moves the three made children down to indexes 0 to 2.
    EXPECT_TRUE(removeNativeChild(box, stray));
    ASSERT_TRUE(core->guarded([&] { core->callPublicMethod(statics("doc"), "report", 0, nullptr); }));
    EXPECT_EQ(joined(), "0 Sprite made 0x0\n"
                        "1 Sprite null 100x50 middle ffffffff\n"
                        "2 Loader img 0x0\n"
                        "other 0\n");
}

} // namespace
} // namespace bridgeTest
