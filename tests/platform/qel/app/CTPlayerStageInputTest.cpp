// The platform player's stage input: made once the stage and the script
// side exist, and the pointer legacy clips drag with, so that a clip's
// startDrag follows the pointer lines qel delivers.
#include "platform/qel/app/CTPlayer.h"

#include "api/display/InputController.h"
#include "api/media/TextInput.h"
#include "avm1/PlayerScriptSide.h"
#include "platform/host/HostRunLoop.h"
#include "platform/host/HostServices.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/avm1/LegacyTestMovie.h"
#include "tests/player/player_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace avm1;

class CTPlayerStageInput : public qelplayertest::PlayerFixture {
protected:
    qelhost::HostRunLoop runLoop;
    qelhost::HostEventLog events;
};

TEST_F(CTPlayerStageInput, LegacyClipsDragWithTheStagePointer) {
    auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
    ASSERT_TRUE(player->attachScript(false, qelhost::DeviceProfile()));
    bool loaded = false;
    player->enter([&] {
        loaded = player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(6))).ok;
        player->startPlayback();
    });
    ASSERT_TRUE(loaded);
    runUntil(*player, clock.nowMs() + 150, 10);
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->pointerInput(), nullptr);

    player->enter([&] {
        coreplayer::InputController* input = player->stageInput();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(player->stageInput(), input); // made once
        EXPECT_EQ(side->pointerInput(), &input->pointer());

        ScriptRuntime& rt = side->runtime();
        ScriptObject* root = side->objectFor(player->findLevel(0)->rootObject());
        ASSERT_NE(root, nullptr);
        ScriptAtom c = rt.getMember(root, "c");
        ASSERT_TRUE(c.isObject());
        auto x = [&] { return rt.toUtf8(rt.getMember(c.object(), "_x")); };
        auto y = [&] { return rt.toUtf8(rt.getMember(c.object(), "_y")); };
        // Clip "c" sits at (120, 40): dragged from (20, 20) it keeps its offset.
        input->mouse(2, 20, 20);
        const std::vector<ScriptAtom> unlocked = {ScriptAtom::boolean(false)};
        rt.callMethod(c, rt.intern("startDrag"), unlocked);
        input->mouse(2, 30, 25);
        EXPECT_EQ(x(), "130");
        EXPECT_EQ(y(), "45");
        rt.callMethod(c, rt.intern("stopDrag"), std::vector<ScriptAtom>());
        input->mouse(2, 60, 60);
        EXPECT_EQ(x(), "130");
        player->releaseStageInput();
        EXPECT_EQ(side->pointerInput(), nullptr);
    });
    player.reset();
}

// A legacy field (SWF 6 and later) tells its listeners, itself first,
// "onChanged" once for each change typed into it and "onScroller" once an
// action phase when scroll, maxscroll, hscroll or maxhscroll moved, from
// typing or from script alike; script's own text changes are no
// "onChanged", and a phase in which nothing moved tells nothing.
TEST_F(CTPlayerStageInput, LegacyFieldsTellTheirListenersOfChangesAndScrolling) {
    for (const int version : {6, 8}) {
        SCOPED_TRACE(version);
        auto player = std::make_unique<qelapp::CTPlayer>(settings(), runLoop, events);
        ASSERT_TRUE(player->attachScript(false, qelhost::DeviceProfile()));
        bool loaded = false;
        player->enter([&] {
            loaded = player->loadRootMovie(writeFile("clips.swf", avm1test::legacyClipMovie(version))).ok;
            player->startPlayback();
        });
        ASSERT_TRUE(loaded);
        runUntil(*player, clock.nowMs() + 150, 10);
        auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
        ASSERT_NE(side, nullptr);
        ScriptRuntime& rt = side->runtime();
        std::vector<std::string> heard;
        coreplayer::InputController* input = nullptr;
        ScriptAtom field;
        player->enter([&] {
            input = player->stageInput();
            ScriptObject* root = side->objectFor(player->findLevel(0)->rootObject());
            field = rt.getMember(root, "t");
        });
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(field.isObject());
        // Roots into the script side go before the player that owns it.
        auto hold = std::make_unique<ScriptRoot>(rt, field);
        auto recorder = [&](const char* name, bool withScroll) {
            return rt.objectValue(rt.newHostFunction(
                [&heard, field, name, withScroll](ScriptRuntime& r, ScriptAtom self, std::span<const ScriptAtom> a) {
                    std::string line = std::string(self.isObject() && self.object() == field.object() ? "" : "listener ") + name;
                    if (a.size() != 1 || !a[0].isObject() || a[0].object() != field.object()) line += " ?";
                    line += " " + r.toUtf8(r.getMember(field.object(), "text"));
                    if (withScroll)
                        line += " " + r.toUtf8(r.getMember(field.object(), "scroll")) + "/" +
                                r.toUtf8(r.getMember(field.object(), "maxscroll"));
                    heard.push_back(line);
                    return ScriptAtom::undefined();
                }));
        };
        auto frame = [&] {
            heard.clear();
            runUntil(*player, clock.nowMs() + 120, 10);
            std::string all;
            for (const std::string& h : heard) all += (all.empty() ? "" : " | ") + h;
            return all;
        };
        auto type = [&](uint32_t code) {
            player->enter([&] {
                input->key(1, code);
                input->key(3, code);
            });
        };
        auto listenerRoot = std::make_unique<ScriptRoot>(rt, rt.objectValue(rt.newObject()));
        ScriptRoot& listener = *listenerRoot;
        player->enter([&] {
            rt.setMember(field.object(), "onChanged", recorder("changed", false));
            rt.setMember(field.object(), "onScroller", recorder("scroller", true));
            rt.setMember(listener.get().object(), "onChanged", recorder("changed", false));
            rt.setMember(field.object(), "type", rt.string(std::string_view("input")));
            rt.setMember(field.object(), "multiline", ScriptAtom::boolean(true));
            rt.setMember(field.object(), "text", rt.string(std::string_view("")));
            ScriptAtom listeners = rt.getMember(field.object(), "_listeners");
            ASSERT_TRUE(listeners.isObject());
            listeners.object()->pushElement(listener.get());
            ScriptObject* selection = rt.getMember(rt.global, "Selection").object();
            ASSERT_NE(selection, nullptr);
            const std::vector<ScriptAtom> target = {rt.string(std::string_view("t"))};
            EXPECT_EQ(rt.toUtf8(rt.callMethod(rt.objectValue(selection), rt.intern("setFocus"), target)), "true");
        });
        EXPECT_EQ(frame(), "");
        // Two keys in one phase: two changes, each told to both.
        type(0x10000 | 'a');
        type(0x10000 | 'b');
        EXPECT_EQ(frame(), "changed ab | listener changed ab | changed ab | listener changed ab");
        // Script's text: no change, but the range moved (one visible line).
        player->enter([&] { rt.setMember(field.object(), "text", rt.string(std::string_view("1\r2\r3\r4"))); });
        EXPECT_EQ(frame(), "scroller 1\r2\r3\r4 1/4");
        EXPECT_EQ(frame(), "");
        player->enter([&] { rt.setMember(field.object(), "scroll", rt.number(3)); });
        EXPECT_EQ(frame(), "scroller 1\r2\r3\r4 3/4");
        // A scroll and back within one phase moves nothing.
        player->enter([&] {
            rt.setMember(field.object(), "scroll", rt.number(1));
            rt.setMember(field.object(), "scroll", rt.number(3));
        });
        EXPECT_EQ(frame(), "");
        // A typed line end at the end: a change, and the range grows.
        player->enter([&] {
            ScriptObject* selection = rt.getMember(rt.global, "Selection").object();
            const std::vector<ScriptAtom> at = {rt.number(7), rt.number(7)};
            rt.callMethod(rt.objectValue(selection), rt.intern("setSelection"), at);
        });
        type(13);
        type(0x10000 | 'z');
        EXPECT_EQ(frame(), "changed 1\r2\r3\r4\rz | listener changed 1\r2\r3\r4\rz | changed 1\r2\r3\r4\rz | "
                           "listener changed 1\r2\r3\r4\rz | scroller 1\r2\r3\r4\rz 5/5");
        // A composition is no change until it is confirmed: then one.
        player->enter([&] {
            auto* fields = dynamic_cast<coreplayer::TextFieldInput*>(input->keyboard().textEditor);
            ASSERT_NE(fields, nullptr);
            EXPECT_TRUE(fields->compose(u"xy", 2, 2));
        });
        EXPECT_EQ(frame(), "");
        player->enter([&] {
            auto* fields = dynamic_cast<coreplayer::TextFieldInput*>(input->keyboard().textEditor);
            EXPECT_TRUE(fields->confirmComposition(u"w"));
        });
        EXPECT_EQ(frame(), "changed 1\r2\r3\r4\rzw | listener changed 1\r2\r3\r4\rzw");
        player->enter([&] { player->releaseStageInput(); });
        listenerRoot.reset();
        hold.reset();
        player.reset();
    }
}

} // namespace
