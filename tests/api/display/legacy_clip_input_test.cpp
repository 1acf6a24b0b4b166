// The pointer and the keys reach legacy clips as clip events: a legacy root
// movie's clip whose clip-action records hear mouse move, down and up, key
// down and up and key press (of one key code) has those records queued when the player's input entry
// points see the matching input (and only then).
#include "api/display/InputController.h"
#include "avm1/PlayerScriptSide.h"
#include <functional>
#include "player/CorePlayer.h"
#include "player/movie/ClipActions.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/MovieSoundMixer.h"
#include "player/movie/ActionList.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "tests/api/display/bridged_player.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

#include <gtest/gtest.h>

namespace {

using coreplayer::ClipActions;

// Actions appending `mark` to the clip's own variable "log".
std::vector<uint8_t> appendToLog(const std::string& mark)
{
    qeltest::ByteWriter w;
    auto push = [&](const std::string& s) { w.u8(0x96).u16(static_cast<uint32_t>(s.size() + 2)).u8(0).string(s); };
    push("log");
    push("log");
    w.u8(0x1C);
    push(mark);
    w.u8(0x47).u8(0x1D).u8(0);
    return w.data();
}

// A SWF 6 movie: sprite 2 (one empty frame) placed at depth 1 as "clip"
// with one record per event of `events`, each appending its letter.
struct Event {
    uint32_t flag;
    std::string mark;
    int keyCode = -1; // key press: the record's key code
};

std::vector<uint8_t> inputMovie(const std::vector<Event>& events)
{
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    qeltest::SwfMovie m(6, 100 * 20, 100 * 20, 10 << 8);
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, qeltest::tag(tags::kShowFrame, {})));
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "clip";
    std::vector<uint8_t> body = qeltest::placeObject2Body(p);
    body[0] |= 0x80;
    qeltest::ByteWriter w;
    uint32_t all = 0;
    for (const Event& e : events) all |= e.flag;
    w.u16(0).u32(all);
    for (const Event& e : events) {
        const std::vector<uint8_t> actions = appendToLog(e.mark);
        w.u32(e.flag).u32(static_cast<uint32_t>(actions.size() + (e.keyCode >= 0 ? 1 : 0)));
        if (e.keyCode >= 0) w.u8(static_cast<uint32_t>(e.keyCode));
        w.bytes(actions);
    }
    w.u32(0);
    const std::vector<uint8_t> field = w.data();
    body.insert(body.end(), field.begin(), field.end());
    m.tag(tags::kPlaceObject2, body, true);
    m.showFrame();
    m.showFrame();
    return m.build();
}

TEST(LegacyClipInput, PointerAndKeysSendTheClipEvents)
{
    bridgeTest::BridgedStage stage;
    ASSERT_TRUE(stage.started());
    coreplayer::CorePlayer& player = *stage.player;
    player.setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
    const std::vector<uint8_t> bytes = inputMovie({{ClipActions::kMouseMove, "m"},
                                                   {ClipActions::kMouseDown, "dd"},
                                                   {ClipActions::kMouseUp, "uuu"},
                                                   {ClipActions::kKeyDown, "kkkk"},
                                                   {ClipActions::kKeyUp, "KKKKK"},
                                                   {ClipActions::kKeyPress, "eeeeee", 13},
                                                   {ClipActions::kKeyPress, "xxxxxxx", 19}});
    ASSERT_TRUE(player.loadRootMovieBytes(bytes, "file:///clips.swf").ok);
    stage.frames(2);
    coreplayer::ScriptPlayer* level = player.findLevel(0);
    ASSERT_TRUE(level && level->rootObject());
    coreplayer::SObject* clip = level->rootObject()->childAtDepth(1);
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->thread && clip->thread->clipActions());
    std::unique_ptr<coreplayer::InputController> input = coreplayer::InputController::create(player);
    ASSERT_NE(input, nullptr);
    // The marks of the records queued for the clip (each record's action
    // bytes are as long as its mark plus 25), then the lists are emptied.
    auto queued = [&] {
        std::string out;
        coreplayer::PlayerActionLists& lists = *player.actionLists();
        for (int i = 0; i < 4; ++i)
            for (const coreplayer::ActionListEntry* e = lists.lists[i].head; e; e = e->next)
                if (e->target == clip->thread && e->actions)
                    out += std::to_string(i) + ":" + std::to_string(e->length - 25) + " ";
        lists.clearAll();
        return out;
    };
    queued();

    struct Step {
        const char* what;
        std::function<void()> act;
        const char* queued; // "<list>:<mark length>" per record queued
    } steps[] = {
        {"a move", [&] { input->mouse(2, 10, 10); }, "2:1 "},
        {"a move to the same place", [&] { input->mouse(2, 10, 10); }, ""},
        {"a press", [&] { input->mouse(1, 10, 10); }, "2:2 "},
        {"a release", [&] { input->mouse(3, 10, 10); }, "2:3 "},
        {"a key down", [&] { input->key(1, 65); }, "2:4 "},
        {"its key up", [&] { input->key(3, 65); }, "2:5 "},
        // Key press: only the record naming the key's code.
        {"enter", [&] { input->key(1, 13); }, "2:4 2:6 "},
        {"escape", [&] { input->key(1, 27); }, "2:4 2:7 "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(queued(), s.queued);
    }
    input.reset();
}

} // namespace

namespace {

// A SWF 6 movie: shape 1; sprite 2 (the shape) placed at depth 1 as "clip"
// with key-press records of the given codes; button 3 (the shape in every
// state) at depth 2 with a release record and one condition-action record
// per key code of buttonKeys. Every block appends its mark to "log".
std::vector<uint8_t> keyMovie(const std::vector<Event>& clipKeys, const std::vector<Event>& buttonKeys,
                              const std::vector<uint8_t>& buttonSounds = {})
{
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    qeltest::SwfMovie m(6, 100 * 20, 100 * 20, 10 << 8);
    m.tag(tags::kDefineShape3, qeltest::squareShapeBody(1, 400, 0xFFFF0000u));
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, qeltest::oneCharacterSpriteTags(1)));
    // The button: its record (flags, character, depth, empty matrix, empty
    // colour transform), the end byte, then the condition actions, the
    // first being on release (over down to over up).
    qeltest::ByteWriter button;
    button.u16(3).u8(0).u16(2 + 7 + 1);
    button.u8(0x0F).u16(1).u16(1).u8(0).u8(0).u8(0);
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> conditions = {{0x8, appendToLog("r")}};
    for (const Event& e : buttonKeys) conditions.push_back({static_cast<uint32_t>(e.keyCode) << 9, appendToLog(e.mark)});
    for (size_t i = 0; i < conditions.size(); ++i) {
        const std::vector<uint8_t>& actions = conditions[i].second;
        const bool last = i + 1 == conditions.size();
        button.u16(last ? 0 : static_cast<uint32_t>(4 + actions.size())).u16(conditions[i].first).bytes(actions);
    }
    m.tag(34, button.data());
    if (!buttonSounds.empty()) {
        // Sounds 4 and 5; the button's sound entries as given.
        m.tag(qeltest::movietags::kDefineSound, qeltest::defineSoundBody(4, 0x3A, 4, {1, 2, 3, 4}));
        m.tag(qeltest::movietags::kDefineSound, qeltest::defineSoundBody(5, 0x3A, 4, {1, 2, 3, 4}));
        m.tag(17, qeltest::ByteWriter().u16(3).bytes(buttonSounds).take());
    }
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 2;
    p.name = "clip";
    std::vector<uint8_t> body = qeltest::placeObject2Body(p);
    if (!clipKeys.empty()) {
        body[0] |= 0x80;
        qeltest::ByteWriter w;
        w.u16(0).u32(ClipActions::kKeyPress);
        for (const Event& e : clipKeys) {
            const std::vector<uint8_t> actions = appendToLog(e.mark);
            w.u32(ClipActions::kKeyPress).u32(static_cast<uint32_t>(actions.size() + 1)).u8(static_cast<uint32_t>(e.keyCode));
            w.bytes(actions);
        }
        w.u32(0);
        const std::vector<uint8_t> field = w.data();
        body.insert(body.end(), field.begin(), field.end());
    }
    m.tag(tags::kPlaceObject2, body, true);
    static const qeltest::Matrix right = qeltest::Matrix::translate(1000, 0);
    qeltest::PlaceObject2 b;
    b.depth = 2;
    b.characterId = 3;
    b.matrix = &right;
    b.name = "button";
    m.tag(tags::kPlaceObject2, qeltest::placeObject2Body(b));
    m.showFrame();
    m.showFrame();
    return m.build();
}

} // namespace

// A key press goes to the button-like objects in display order: the first
// clip acting as a button whose key-press record names the key queues that
// record, else the first button whose condition actions name the key queues
// those actions (the rest of the button's data) on the frame list for the
// timeline the button is on; nothing else hears it, and a key no record
// names queues nothing.
TEST(LegacyClipInput, KeyPressReachesClipsThenButtonsConditionActions)
{
    bridgeTest::BridgedStage stage;
    ASSERT_TRUE(stage.started());
    coreplayer::CorePlayer& player = *stage.player;
    player.setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
    const std::vector<uint8_t> bytes =
        keyMovie({{0, "c", 'b'}, {0, "cc", 13}, {0, "ccc", 32}, {0, "cccc", 1}, {0, "ccccc", ')'}},
                 {{0, "bbb", 13}, {0, "bbbb", 'a'}, {0, "bbbbb", 'b'}});
    ASSERT_TRUE(player.loadRootMovieBytes(bytes, "file:///keys.swf").ok);
    stage.frames(2);
    coreplayer::ScriptPlayer* level = player.findLevel(0);
    ASSERT_TRUE(level && level->rootObject());
    coreplayer::SObject* clip = level->rootObject()->childAtDepth(1);
    coreplayer::SObject* button = level->rootObject()->childAtDepth(2);
    ASSERT_TRUE(clip && clip->thread && button);
    ASSERT_EQ(button->characterKind, coreplayer::SObject::kButton);
    // The button is on the root's timeline: the movie's own.
    coreplayer::ScriptThread* buttonTimeline = level;
    std::unique_ptr<coreplayer::InputController> input = coreplayer::InputController::create(player);
    ASSERT_NE(input, nullptr);
    // "<who>:<mark length>" per live entry of the frame list; then emptied.
    // A button block runs to the end of the button's data: its length tells
    // which record it starts at.
    auto queued = [&] {
        std::string out;
        coreplayer::PlayerActionLists& lists = *player.actionLists();
        for (const coreplayer::ActionListEntry* e = lists.lists[2].head; e; e = e->next) {
            if (!e->actions) continue;
            if (e->target == clip->thread)
                out += "clip:" + std::to_string(e->length - 25) + " ";
            else if (e->target == buttonTimeline)
                out += "button:" + std::to_string(e->length) + " ";
            else
                out += "other ";
        }
        lists.clearAll();
        return out;
    };
    queued();
    // The block of the 'a' record runs from its actions (25 + 4 bytes) over
    // the last record (a 4-byte header, 25 + 5 bytes) to the data's end.
    const int fromA = (25 + 4) + (4 + 25 + 5);
    struct Step {
        const char* what;
        uint32_t key;
        std::string queued;
    } steps[] = {
        {"b: the clip's record comes first", 'B', "clip:1 "},
        {"enter: the clip's record again", 13, "clip:2 "},
        {"a: only the button names it", 'A', "button:" + std::to_string(fromA) + " "},
        {"z: nobody", 'Z', ""},
        // The space bar and the arrows come as special keys: the records
        // know them by their codes (space 32, left 1); a function key is no
        // character, though its special code is that of ')'.
        {"space: the record of key 32", 32, "clip:3 "},
        {"left arrow: the record of key 1", 37, "clip:4 "},
        {"F1: nobody", 112, ""},
        {"')' typed: the record of key 41", 0x10000u | ')', "clip:5 "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        input->key(1, s.key);
        input->key(3, s.key);
        EXPECT_EQ(queued(), s.queued);
    }
    input.reset();
}

// A legacy button's condition actions run on their transitions: pressing
// and releasing over it queues the release record's actions (to the end of
// the button's data) on the frame list for the timeline it is on; the press
// alone, and a release elsewhere after leaving it, queue nothing.
TEST(LegacyClipInput, AButtonsReleaseQueuesItsConditionActions)
{
    bridgeTest::BridgedStage stage;
    ASSERT_TRUE(stage.started());
    coreplayer::CorePlayer& player = *stage.player;
    player.setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
    ASSERT_TRUE(player.loadRootMovieBytes(keyMovie({}, {{0, "bbb", 13}}), "file:///buttons.swf").ok);
    stage.frames(2);
    coreplayer::ScriptPlayer* level = player.findLevel(0);
    ASSERT_TRUE(level && level->rootObject());
    ASSERT_NE(level->rootObject()->childAtDepth(2), nullptr);
    std::unique_ptr<coreplayer::InputController> input = coreplayer::InputController::create(player);
    ASSERT_NE(input, nullptr);
    auto queued = [&] {
        std::string out;
        coreplayer::PlayerActionLists& lists = *player.actionLists();
        for (const coreplayer::ActionListEntry* e = lists.lists[2].head; e; e = e->next)
            if (e->actions)
                out += (e->target == level ? "root:" : "other:") + std::to_string(e->length) + " ";
        lists.clearAll();
        return out;
    };
    queued();
    // The release record's actions (25 + 1 bytes), then the key record (a
    // 4-byte header, 25 + 3 bytes).
    const std::string release = "root:" + std::to_string((25 + 1) + (4 + 25 + 3)) + " ";
    struct Step {
        const char* what;
        int phase;
        double x;
        const char* queued;
    } steps[] = {
        {"over it", 2, 55, ""},       {"pressed", 1, 55, ""},  {"released", 3, 55, nullptr},
        {"pressed again", 1, 55, ""}, {"dragged off", 2, 5, ""}, {"released outside", 3, 5, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        input->mouse(s.phase, s.x, 5);
        EXPECT_EQ(queued(), s.queued ? std::string(s.queued) : release);
    }
    input.reset();
}

namespace {

struct SoundLog final : coreplayer::MovieSoundMixer {
    std::string calls;
    bool startEventSound(coreplayer::ScriptThread*, coreplayer::CharacterDef* sound, const coreplayer::SoundInfo& info,
                         int) override {
        calls += std::to_string(sound->id) + (info.loopCount > 1 ? "x" + std::to_string(info.loopCount) : "") + " ";
        return true;
    }
};

} // namespace

// A legacy button's transitions play the sounds of its DefineButtonSound:
// entry 2 on entering (idle to over), entry 3 on the press, entry 4 on the
// release over it, entry 1 on leaving it and on a release outside; dragging
// off and back on plays nothing. An entry of id 0 plays nothing, and one
// naming a character that is no sound neither.
TEST(LegacyClipInput, AButtonsTransitionsPlayItsSounds)
{
    // Entries: 1 (leave) sound 4; 2 (enter) sound 5 looped 3 times; 3 (press)
    // none; 4 (release) the button itself, no sound.
    qeltest::ByteWriter sounds;
    sounds.u16(4).u8(0);
    sounds.u16(5).u8(0x04).u16(3);
    sounds.u16(0);
    sounds.u16(3).u8(0);
    bridgeTest::BridgedStage stage;
    ASSERT_TRUE(stage.started());
    coreplayer::CorePlayer& player = *stage.player;
    player.setLegacyScriptFactory(&avm1::PlayerScriptSide::create);
    SoundLog mixer;
    player.setSoundMixer(&mixer);
    ASSERT_TRUE(player.loadRootMovieBytes(keyMovie({}, {}, sounds.take()), "file:///sounds.swf").ok);
    stage.frames(2);
    std::unique_ptr<coreplayer::InputController> input = coreplayer::InputController::create(player);
    ASSERT_NE(input, nullptr);
    struct Step {
        const char* what;
        int phase;
        double x;
        const char* played;
    } steps[] = {
        {"over it", 2, 55, "5x3 "},  {"pressed", 1, 55, ""},      {"released", 3, 55, ""},
        {"left", 2, 5, "4 "},        {"over again", 2, 55, "5x3 "}, {"pressed again", 1, 55, ""},
        {"dragged off", 2, 5, ""},   {"dragged back", 2, 55, ""}, {"dragged off again", 2, 5, ""},
        {"released outside", 3, 5, "4 "},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        mixer.calls.clear();
        input->mouse(s.phase, s.x, 5);
        EXPECT_EQ(mixer.calls, s.played);
    }
    input.reset();
    player.setSoundMixer(nullptr);
}
