// Input reaching script: a movie compiled by qelc traces the mouse, key and
// focus events its sprites hear while the test drives the player's entry
// points. The movie names its sprites; the test gives each a drawn
// rectangle (100 x 50 pixels) so the pointer can find them.
#include "api/display/InputBridge.h"
#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "api/media/ScriptBridge.h"
#include "player/CorePlayer.h"
#include "player/FocusManager.h"
#include "player/InputKeyboard.h"
#include "player/LegacyScriptSide.h"
#include "player/InputPointer.h"
#include "player/PlayerClock.h"
#include "player/PlayerMovie.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/SObject.h"
#include "render/raster/GraphicsCommands.h"
#include "tests/api/display/bridged_player.h"
#include "tests/api/display/bridge_harness.h"

#include <functional>

namespace bridgeTest {
namespace {

using namespace coreplayer;

SObject* findNamed(SObject* n, const std::string& name)
{
    if (n->hasName && n->name == name)
        return n;
    for (SObject* c = n->firstChild; c; c = c->nextSibling)
        if (SObject* f = findNamed(c, name))
            return f;
    return nullptr;
}

// The names and kinds of a tree, for a failure message.
std::string dump(SObject* n)
{
    std::string s = "(" + (n->hasName ? n->name : std::string("?")) + " k" + std::to_string(n->characterKind);
    for (SObject* c = n->firstChild; c; c = c->nextSibling)
        s += " " + dump(c);
    return s + ")";
}

class InputMovieTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage = std::make_unique<BridgedStage>();
        ASSERT_TRUE(stage->started());
        player = stage->player.get();
        bridge = stage->bridge.get();
        ASSERT_TRUE(player->loadRootMovieBytes(readMovie("input_Pointer"), "file:///input.swf"));
        stage->frames(2);
        list = player->mainDisplayList();
        ASSERT_NE(list, nullptr);
        for (const char* n : {"outer", "inner", "a", "b"}) {
            SObject* o = findNamed(list->getRoot(), n);
            // The script display objects hang their nodes in the stage's
            // tree with their names; a build without that cannot run these.
            if (!o)
                GTEST_SKIP() << "no node named " << n << " under the stage: " << dump(list->getRoot()) << " " << take();
            GraphicsCommands* g = o->getGraphics();
            g->beginFill(nullptr, 0x336699, 1.0, false);
            g->moveTo(nullptr, 0, 0);
            g->lineTo(nullptr, 2000, 0);
            g->lineTo(nullptr, 2000, 1000);
            g->lineTo(nullptr, 0, 1000);
            g->lineTo(nullptr, 0, 0);
            g->endFill(nullptr);
        }
        list->noteChanged();
        controller = InputController::create(*player);
        ASSERT_NE(controller, nullptr);
        // The test's own clock for double clicks.
        sink = std::make_unique<ScriptInputSink>(bridge->core());
        pointer = std::make_unique<PointerInput>(*list, hits, *sink, &buttons, [this] { return now; });
        focus = &controller->focus();
        keys = &controller->keyboard();
        stage->lines.clear();
    }
    void TearDown() override
    {
        controller.reset();
        pointer.reset();
        sink.reset();
        stage.reset();
    }
    std::string take() { return stage->take(); }
    SObject* named(const char* n) { return findNamed(list->getRoot(), n); }

    std::unique_ptr<BridgedStage> stage;
    BridgedPlayer* player = nullptr;
    ScriptBridge* bridge = nullptr;
    DisplayList* list = nullptr;
    ShapeCharacterHitSource source;
    HitTester hits{source};
    ButtonHost buttons;
    std::unique_ptr<InputController> controller;
    std::unique_ptr<ScriptInputSink> sink;
    std::unique_ptr<PointerInput> pointer;
    FocusManager* focus = nullptr;
    KeyboardInput* keys = nullptr;
    int64_t now = 1000;
};

TEST_F(InputMovieTest, ClickOnNestedSpritesThenRollsBetweenOverlappingSiblings)
{
    pointer->mouseMove(120, 115);
    pointer->mouseDown(120, 115);
    pointer->mouseUp(120, 115);
    EXPECT_EQ(take(), "rollOver inner related null\n"
                      "rollOver outer related null\n"
                      "mouseOver inner at doc local 20,10 stage 120,115\n"
                      "mouseDown inner at doc local 20,10 stage 120,115 count 1\n"
                      "mouseUp inner at doc local 20,10 stage 120,115\n"
                      "click inner at doc local 20,10 stage 120,115\n");
    pointer->mouseMove(320, 110);
    EXPECT_EQ(take(), "mouseOut inner at doc local 420,0 stage 320,110 related a\n"
                      "rollOut inner related a\n"
                      "rollOut outer related a\n"
                      "rollOver a related inner\n"
                      "mouseOver a at doc local 20,10 stage 320,110 related inner\n");
    pointer->mouseMove(360, 110);
    EXPECT_EQ(take(), "mouseOut a at doc local 60,10 stage 360,110 related b\n"
                      "rollOut a related b\n"
                      "rollOver b related a\n"
                      "mouseOver b at doc local 10,10 stage 360,110 related a\n");
}

TEST_F(InputMovieTest, DoubleClickAndReleaseOutside)
{
    named("b")->inputFlags |= SObject::kDoubleClickEnabled;
    pointer->mouseMove(360, 110);
    take();
    pointer->mouseDown(360, 110);
    pointer->mouseUp(360, 110);
    now += 300;
    pointer->mouseDown(360, 110);
    pointer->mouseUp(360, 110);
    EXPECT_EQ(take(), "mouseDown b at doc local 10,10 stage 360,110 count 1\n"
                      "mouseUp b at doc local 10,10 stage 360,110\n"
                      "click b at doc local 10,10 stage 360,110\n"
                      "mouseDown b at doc local 10,10 stage 360,110 count 1\n"
                      "mouseUp b at doc local 10,10 stage 360,110 count 2\n"
                      "doubleClick b at doc local 10,10 stage 360,110\n");
    // Pressed on b, released on inner: no click anywhere.
    pointer->mouseDown(360, 110);
    pointer->mouseMove(120, 115);
    take();
    pointer->mouseUp(120, 115);
    EXPECT_EQ(take(), "mouseUp inner at doc local 20,10 stage 120,115\n"
                      "releaseOutside b at doc local -230,15 stage 120,115\n");
}

TEST_F(InputMovieTest, KeysAndFocusReachTheFocusedSprite)
{
    focus->setStageFocus(named("b"));
    keys->keyDown(TevixKey('a', false));
    keys->keyUp(TevixKey('a', false));
    keys->keyDown(TevixKey(kKeyLeft, true));
    keys->keyDown(TevixKey('+', false, false, true));
    focus->setStageFocus(named("a"), 9);
    EXPECT_EQ(take(), "focusIn b related null keyCode 0\n"
                      "keyDown b keyCode 65 charCode 97 location 0 cancelable\n"
                      "keyUp b keyCode 65 charCode 97 location 0\n"
                      "keyDown b keyCode 37 charCode 0 location 0 cancelable\n"
                      "keyDown b keyCode 107 charCode 43 location 3 cancelable\n"
                      "focusOut b related a keyCode 0\n"
                      "focusIn a related b keyCode 9\n");
}

// A key of the host that goes down reaches the legacy script side first,
// as the player's key (a character, or the identifier of a key without
// one); key ups do not.
TEST_F(InputMovieTest, HostKeysDownReachTheLegacySide)
{
    struct Side final : LegacyScriptSide {
        std::string heard;
        void actionPhase(double, double, double) override {}
        void betweenFrames(double) override {}
        void keyDown(const TevixKey& key) override
        {
            heard += (key.special ? "special " : "char ") + std::to_string(key.code) + "\n";
        }
    } side;
    player->setLegacyScriptSide(&side);
    controller->key(1, 65);
    controller->key(3, 65);
    controller->key(1, 37);
    controller->key(1, 0x10000u | 'z');
    player->setLegacyScriptSide(nullptr);
    EXPECT_EQ(side.heard, "char 97\nspecial " + std::to_string(kKeyLeft) + "\nchar 122\n");
}

} // namespace
} // namespace bridgeTest

namespace bridgeTest {
namespace {

// Script key codes of the host's input lines back to the player's keys, and
// through the key tables again.
TEST(InputControllerKeys, ScriptCodesRoundTripThroughTheKeyTables)
{
    const struct {
        uint32_t code;
        uint32_t charCode;
    } rows[] = {{65, 'a'}, {90, 'z'}, {48, '0'}, {57, '9'}, {37, 0}, {40, 0}, {13, 13}, {9, 9}, {27, 27},
                {32, 32}, {8, 8}, {46, 127}, {112, 0}, {126, 0}, {16, 0}, {186, 186}, {60000, 60000}};
    for (const auto& r : rows) {
        coreplayer::TevixKey k = coreplayer::keyForScriptCode(r.code);
        const int32_t back = coreplayer::TevixKey::translate(k);
        EXPECT_EQ(back, static_cast<int32_t>(r.code)) << r.code;
        EXPECT_EQ(coreplayer::TevixKey::charCodeOf(k), r.charCode) << r.code;
    }
}

// The script classes reach the stage input through the core while the
// controller lives, and a newer controller takes over from an older one.
TEST_F(InputMovieTest, TheControllerRegistersWithItsCore)
{
    PlayerAvmCore& core = bridge->core();
    EXPECT_EQ(inputControllerOf(core), controller.get());
    std::unique_ptr<InputController> second = InputController::create(*player);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(inputControllerOf(core), second.get());
    controller.reset(); // the older one leaves the newer one in place
    EXPECT_EQ(inputControllerOf(core), second.get());
    second.reset();
    EXPECT_EQ(inputControllerOf(core), nullptr);
}

} // namespace
} // namespace bridgeTest
