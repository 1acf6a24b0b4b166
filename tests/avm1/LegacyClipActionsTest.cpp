// Clip event actions of legacy clips in a real player: the PlaceObject2
// clip-action records become the clip's ClipActions (16-bit event flags
// before SWF 6, 32-bit from 6, a key code byte for key press); a clip event
// queues the matching action blocks on the player's action lists; button
// events make the clip act as a button (tab order, Selection, the pointer's
// tracker, whose transitions send the clip its events);
// a record length past its block makes the content invalid.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avm1/PlayerScriptSide.h"
#include "player/FocusManager.h"
#include "player/movie/ButtonTracking.h"
#include "player/movie/ActionList.h"
#include "player/movie/ClipActions.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/ScriptThread.h"
#include "tests/player/player_fixture.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/SwfWriter.h"

using namespace avm1;
using coreplayer::ActionList;
using coreplayer::ClipActions;
using coreplayer::PlayerActionLists;
using coreplayer::SObject;

namespace {

// One clip-action record: flags, length, the key code (key press), actions.
struct Record {
    uint32_t flags;
    std::vector<uint8_t> actions;
    int keyCode = -1;
    int32_t lengthAdjust = 0; // added to the true length (a damaged record)
};

std::vector<uint8_t> clipActionsField(int version, const std::vector<Record>& records) {
    qeltest::ByteWriter w;
    const bool wide = version >= 6;
    uint32_t all = 0;
    for (const Record& r : records) all |= r.flags;
    w.u16(0);
    wide ? w.u32(all) : w.u16(all);
    for (const Record& r : records) {
        wide ? w.u32(r.flags) : w.u16(r.flags);
        const uint32_t length = static_cast<uint32_t>(r.actions.size() + (r.keyCode >= 0 ? 1 : 0)) + r.lengthAdjust;
        w.u32(length);
        if (r.keyCode >= 0) w.u8(static_cast<uint32_t>(r.keyCode));
        w.bytes(r.actions);
    }
    wide ? w.u32(0) : w.u16(0);
    return w.data();
}

// A 100 x 100 stage: a square shape in sprite 2, placed by the root at
// depth d (named clip<d>) with the clip-action records of each field.
std::vector<uint8_t> clipMovie(int version, const std::vector<std::vector<Record>>& clips, bool place3 = false,
                               const std::vector<uint8_t>* rawField = nullptr, const char* className = nullptr) {
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    qeltest::SwfMovie m(version, 100 * 20, 100 * 20, 10 << 8);
    m.tag(tags::kDefineShape3, qeltest::squareShapeBody(1, 400, 0xFFFF0000u));
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, qeltest::oneCharacterSpriteTags(1)));
    for (size_t i = 0; i < clips.size(); ++i) {
        static qeltest::Matrix at;
        at = qeltest::Matrix::translate(static_cast<int32_t>(i) * 500, 0);
        qeltest::PlaceObject2 p;
        p.depth = static_cast<uint16_t>(i + 1);
        p.characterId = 2;
        p.matrix = &at;
        p.name = "clip" + std::to_string(i + 1);
        std::vector<uint8_t> body;
        if (place3) {
            // PlaceObject3: character, matrix, name, a cache-as-bitmap byte
            // (a field of that tag only) before the clip actions; a class
            // name, when given, stands before the character id.
            qeltest::ByteWriter w;
            w.u8(0x02 | 0x04 | 0x20).u8(0x04 | (className ? 0x08 : 0)).u16(p.depth);
            if (className) w.string(className);
            w.u16(p.characterId).matrix(at).string(p.name).u8(1);
            body = w.data();
        } else {
            body = qeltest::placeObject2Body(p);
        }
        if (!clips[i].empty() || (rawField && i == 0)) {
            body[0] |= 0x80;
            const std::vector<uint8_t> field = rawField && i == 0 ? *rawField : clipActionsField(version, clips[i]);
            body.insert(body.end(), field.begin(), field.end());
        }
        m.tag(place3 ? movietags::kPlaceObject3 : tags::kPlaceObject2, body, true);
    }
    m.showFrame();
    m.showFrame();
    return m.build();
}

const std::vector<uint8_t> kStop = {0x07, 0x00};
const std::vector<uint8_t> kPlay = {0x06, 0x00};
const std::vector<uint8_t> kNext = {0x04, 0x00};

class LegacyClipActions : public qelplayertest::PlayerFixture {
protected:
    void play(int version, const std::vector<std::vector<Record>>& clips, bool place3 = false,
              const std::vector<uint8_t>* rawField = nullptr, const char* className = nullptr) {
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(
            player->loadRootMovie(writeFile("clips.swf", clipMovie(version, clips, place3, rawField, className))).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
    }
    void TearDown() override {
        player.reset();
        PlayerFixture::TearDown();
    }
    SObject* clip(int depth) {
        coreplayer::ScriptPlayer* level = player->findLevel(0);
        return level && level->rootObject() ? level->rootObject()->childAtDepth(depth) : nullptr;
    }
    PlayerActionLists& lists() { return *player->actionLists(); }
    // "<list>:<first action byte>/<length>" per live entry of every list.
    std::string queued(coreplayer::ScriptThread* of) {
        std::string out;
        for (int i = 0; i < 4; ++i)
            for (const coreplayer::ActionListEntry* e = lists().lists[i].head; e; e = e->next) {
                if (!e->target || !e->actions) continue;
                out += std::to_string(i) + ":" + std::to_string(e->actions[0]) + "/" + std::to_string(e->length);
                out += e->target == of ? " " : "? ";
            }
        return out;
    }
    std::unique_ptr<coreplayer::CorePlayer> player;
};

} // namespace

TEST_F(LegacyClipActions, RecordsQueueTheirBlocksByEventAndWidth) {
    struct Case {
        int version;
        uint32_t keyPressFlag; // 0: none (16-bit flags cannot hold it)
    } cases[] = {{5, 0}, {6, ClipActions::kKeyPress}, {8, ClipActions::kKeyPress}};
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        std::vector<Record> button = {{ClipActions::kEnterFrame, kStop},
                                      {ClipActions::kPress | ClipActions::kRelease, kPlay}};
        if (c.keyPressFlag) button.push_back({c.keyPressFlag, kNext, 13});
        play(c.version, {button, {{ClipActions::kEnterFrame | ClipActions::kMouseDown, kStop}}});
        SObject* b = clip(1);
        SObject* plain = clip(2);
        ASSERT_TRUE(b && plain);
        ASSERT_TRUE(b->thread && b->thread->clipActions());
        const ClipActions& actions = *b->thread->clipActions();
        EXPECT_EQ(actions.swfVersion(), c.version);
        EXPECT_EQ(actions.allEvents(), ClipActions::kEnterFrame | ClipActions::kPress | ClipActions::kRelease | c.keyPressFlag);
        EXPECT_EQ(plain->thread->clipActions()->allEvents(), ClipActions::kEnterFrame | ClipActions::kMouseDown);
        EXPECT_FALSE(player->contentInvalid());
        // The frame's action phase took what the frames queued.
        EXPECT_EQ(queued(b->thread), "");

        // A release queues the press-and-release block on the frame list;
        // the mouse-down clip's block stays where it was.
        EXPECT_EQ(b->thread->dispatchClipEvent(ClipActions::kRelease), 1);
        EXPECT_EQ(queued(b->thread), "2:6/2 ");
        EXPECT_EQ(plain->thread->dispatchClipEvent(ClipActions::kRelease), 1);
        EXPECT_EQ(queued(b->thread), "2:6/2 ");
        // Deferred (phase 1) go to the fourth list, an own list takes them
        // when given, and an event no record hears queues nothing.
        ClipActions& mutableActions = *b->thread->clipActions();
        EXPECT_TRUE(mutableActions.queueEventActions(ClipActions::kEnterFrame, 0, 1, nullptr, player.get()));
        EXPECT_EQ(queued(b->thread), "2:6/2 3:7/2 ");
        ActionList own;
        EXPECT_TRUE(mutableActions.queueEventActions(ClipActions::kPress, 0, 0, &own, player.get()));
        ASSERT_NE(own.head, nullptr);
        EXPECT_EQ(own.head->actions[0], 6);
        EXPECT_EQ(own.head->target, b->thread);
        EXPECT_EQ(own.head->securityContext, b->thread->movie());
        EXPECT_FALSE(mutableActions.queueEventActions(ClipActions::kUnload, 0, 0, nullptr, player.get()));
        if (c.keyPressFlag) {
            // Key press matches its own key code only; the code byte is not
            // an action.
            EXPECT_FALSE(mutableActions.queueEventActions(ClipActions::kKeyPress, 65, 0, nullptr, player.get()));
            EXPECT_TRUE(mutableActions.queueEventActions(ClipActions::kKeyPress, 13, 0, nullptr, player.get()));
            EXPECT_EQ(queued(b->thread), "2:6/2 2:4/2 3:7/2 ");
        }
        // The next frame's action phase takes them; none is left for a
        // clip that goes.
        runUntil(*player, clock.nowMs() + 100, 10);
        EXPECT_EQ(queued(b->thread), "");
        EXPECT_FALSE(player->contentInvalid());
        player.reset();
    }
}

TEST_F(LegacyClipActions, ButtonEventsMakeTheClipAButton) {
    play(6, {{{ClipActions::kPress, kPlay}}, {{ClipActions::kEnterFrame, kStop}}, {{ClipActions::kRollOver, kPlay}}});
    SObject* press = clip(1);
    SObject* frame = clip(2);
    SObject* over = clip(3);
    ASSERT_TRUE(press && frame && over);
    EXPECT_TRUE(press->hasButtonClipEvents());
    EXPECT_FALSE(frame->hasButtonClipEvents());
    EXPECT_TRUE(over->hasButtonClipEvents());
    // The pointer's tracker takes the clip as a button: a roll over (no
    // record hears it) and a press queue the press record.
    coreplayer::ButtonHost buttons;
    coreplayer::DisplayList& list = *press->displayList;
    EXPECT_TRUE(coreplayer::trackButton(list, press, false, 1, buttons));
    EXPECT_EQ(queued(press->thread), "");
    EXPECT_TRUE(coreplayer::trackButton(list, press, true, 1, buttons));
    EXPECT_EQ(queued(press->thread), "2:6/2 ");
    EXPECT_EQ(list.trackers[1].object, press);
    coreplayer::FocusHost focus;
    EXPECT_TRUE(focus.actsAsButton(*press));
    EXPECT_FALSE(focus.actsAsButton(*frame));
    // Selection.setFocus takes a clip of version 6 only when it acts as a
    // button (or says focusEnabled).
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    ScriptRuntime& rt = side->runtime();
    ScriptAtom selection = rt.getMember(rt.global, "Selection");
    auto setFocus = [&](const char* target) {
        std::vector<ScriptAtom> args = {rt.string(std::string_view(target))};
        return rt.toUtf8(rt.callMethod(selection, rt.intern("setFocus"), args));
    };
    EXPECT_EQ(setFocus("clip2"), "false");
    EXPECT_EQ(setFocus("clip1"), "true");
    EXPECT_EQ(press->displayList->keyboardFocus, press);
}

TEST_F(LegacyClipActions, ARecordLengthPastItsBlockMakesTheContentInvalid) {
    struct Case {
        const char* what;
        int32_t lengthAdjust;
        bool invalid;
    } cases[] = {
        {"a true length", 0, false},
        {"past the block", 64, true},
        {"the top bit set", static_cast<int32_t>(0x80000000u), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Record r{ClipActions::kEnterFrame, kStop};
        r.lengthAdjust = c.lengthAdjust;
        // The second record is never reached past a damaged first.
        play(6, {{r, {ClipActions::kEnterFrame, kPlay}}});
        EXPECT_EQ(player->contentInvalid(), c.invalid);
        player.reset();
    }
}

// Fields whose records are empty, short or damaged in other ways, clips
// placed by PlaceObject3, and the button events that make a clip a button.
TEST_F(LegacyClipActions, EdgeFieldsAndPlaceObject3) {
    // A field of SWF 6 (32-bit flag words): the reserved word, the
    // all-events flags, then each record as flags, length and bytes; a
    // record without a length stops the field there.
    struct Rec {
        uint32_t flags;
        int64_t length = -1; // -1: no length word
        std::vector<uint8_t> bytes = {};
    };
    auto field = [](uint32_t all, std::vector<Rec> records, bool end = true) {
        qeltest::ByteWriter w;
        w.u16(0).u32(all);
        for (const Rec& r : records) {
            w.u32(r.flags);
            if (r.length >= 0) w.u32(static_cast<uint32_t>(r.length));
            w.bytes(r.bytes);
        }
        if (end) w.u32(0);
        return w.data();
    };
    auto shortLength = [] {
        qeltest::ByteWriter w;
        w.u16(0).u32(2).u32(2).u16(9);
        return w.data();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> raw;
        uint32_t allEvents;
        uint32_t dispatch;
        const char* queued; // "<list>:<length>" per live entry
        bool invalid;
        bool button;
    };
    const uint32_t kFurther = 0x380000;
    std::vector<Case> cases = {
        {"an empty record list", field(0, {}), 0, ClipActions::kEnterFrame, "", false, false},
        {"no end flag after the all-events word", field(ClipActions::kEnterFrame, {}, false), ClipActions::kEnterFrame,
         ClipActions::kEnterFrame, "", false, false},
        {"a zero length, then a true record", field(2, {{2, 0}, {2, 2, kStop}}), ClipActions::kEnterFrame,
         ClipActions::kEnterFrame, "2:0 2:2 ", false, false},
        {"the block ends inside the length", shortLength(), ClipActions::kEnterFrame, ClipActions::kEnterFrame, "", true,
         false},
        {"a key press record too short for its code", field(ClipActions::kKeyPress, {{ClipActions::kKeyPress, 0}}),
         ClipActions::kKeyPress, ClipActions::kKeyPress, "", true, true},
        {"release outside only", field(ClipActions::kReleaseOutside, {{ClipActions::kReleaseOutside, 2, kPlay}}),
         ClipActions::kReleaseOutside, ClipActions::kReleaseOutside, "2:2 ", false, true},
        {"drag over and drag out", field(0x18000, {{0x18000, 2, kPlay}}), ClipActions::kDragOver | ClipActions::kDragOut,
         ClipActions::kDragOut, "2:2 ", false, true},
        {"construct and the further events make no button",
         field(ClipActions::kConstruct | kFurther, {{ClipActions::kConstruct | kFurther, 2, kPlay}}),
         ClipActions::kConstruct | kFurther, ClipActions::kConstruct, "2:2 ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(6, {{}}, false, &c.raw);
        if (player->contentInvalid()) {
            // The first frame's enter frame read the damaged record: the
            // content went.
            EXPECT_TRUE(c.invalid);
            EXPECT_EQ(c.dispatch, ClipActions::kEnterFrame);
            player.reset();
            continue;
        }
        SObject* o = clip(1);
        ASSERT_TRUE(o && o->thread);
        ASSERT_NE(o->thread->clipActions(), nullptr);
        EXPECT_EQ(o->thread->clipActions()->allEvents(), c.allEvents);
        EXPECT_EQ(o->hasButtonClipEvents(), c.button);
        ClipActions& actions = *o->thread->clipActions();
        actions.queueEventActions(c.dispatch, 0, 0, nullptr, player.get());
        std::string got;
        for (int i = 0; i < 4; ++i)
            for (const coreplayer::ActionListEntry* e = lists().lists[i].head; e; e = e->next)
                if (e->target == o->thread && e->actions)
                    got += std::to_string(i) + ":" + std::to_string(e->length) + " ";
        EXPECT_EQ(got, c.queued);
        EXPECT_EQ(player->contentInvalid(), c.invalid);
        player.reset();
    }

    // PlaceObject3: the clip actions follow the fields of that tag only; a
    // class name in a legacy movie names nothing but is stepped over, so the
    // character, name and clip actions after it are read where they stand.
    for (const char* className : {static_cast<const char*>(nullptr), "pkg.Square"}) {
        SCOPED_TRACE(className ? "with a class name" : "without a class name");
        play(8, {{{ClipActions::kEnterFrame, kStop}, {ClipActions::kPress, kPlay}}}, true, nullptr, className);
        SObject* o = clip(1);
        ASSERT_TRUE(o && o->thread && o->thread->clipActions());
        EXPECT_EQ(o->name, "clip1");
        EXPECT_EQ(o->thread->clipActions()->allEvents(), ClipActions::kEnterFrame | ClipActions::kPress);
        EXPECT_TRUE(o->hasButtonClipEvents());
        EXPECT_FALSE(player->contentInvalid());
        EXPECT_EQ(o->thread->dispatchClipEvent(ClipActions::kPress), 1);
        EXPECT_EQ(queued(o->thread), "2:6/2 ");
        player.reset();
    }
}

// A clip that leaves the display list leaves no queued entry behind; the
// entries of the clips that stay are kept.
TEST_F(LegacyClipActions, RemovalCancelsTheClipsQueuedEntries) {
    play(6, {{{ClipActions::kPress, kStop}}, {{ClipActions::kPress, kPlay}}});
    SObject* gone = clip(1);
    SObject* stays = clip(2);
    ASSERT_TRUE(gone && stays);
    coreplayer::ScriptThread* goneThread = gone->thread;
    coreplayer::ScriptThread* staysThread = stays->thread;
    EXPECT_EQ(goneThread->dispatchClipEvent(ClipActions::kPress), 1);
    ClipActions& deferred = *goneThread->clipActions();
    EXPECT_TRUE(deferred.queueEventActions(ClipActions::kPress, 0, 1, nullptr, player.get()));
    EXPECT_TRUE(deferred.queueEventActions(ClipActions::kPress, 0, 0, &lists().lists[0], player.get()));
    EXPECT_EQ(staysThread->dispatchClipEvent(ClipActions::kPress), 1);
    player->removeObject(gone->parent, 1);
    EXPECT_EQ(clip(1), nullptr);
    int stale = 0;
    for (int i = 0; i < 4; ++i)
        for (const coreplayer::ActionListEntry* e = lists().lists[i].head; e; e = e->next)
            if (e->target == goneThread || (e->target && e->target != staysThread)) ++stale;
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(queued(staysThread), "2:6/2 ");
    runUntil(*player, clock.nowMs() + 100, 10);
    EXPECT_EQ(queued(staysThread), "");
}

namespace {

// Sprite 3 holds sprite 2 (a square) at depth 1 with the given records and
// a square shape at depth 2 (and, with laterSprite, a plain sprite 2 at
// depth 3); the root places sprite 3 at depth 1 ("clip1", with the outer
// records) and a plain sprite 2 at depth 2 ("clip2").
std::vector<uint8_t> nestedClipMovie(int version, const std::vector<Record>& innerRecords,
                                     const std::vector<Record>& outerRecords = {}, bool laterSprite = false) {
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    qeltest::SwfMovie m(version, 100 * 20, 100 * 20, 10 << 8);
    m.tag(tags::kDefineShape3, qeltest::squareShapeBody(1, 400, 0xFFFF0000u));
    const std::vector<uint8_t> show = qeltest::tag(tags::kShowFrame, {});
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, qeltest::oneCharacterSpriteTags(1)));
    qeltest::PlaceObject2 square;
    square.characterId = 1;
    qeltest::PlaceObject2 inner;
    inner.depth = 1;
    inner.characterId = 2;
    inner.name = "inner";
    std::vector<uint8_t> innerBody = qeltest::placeObject2Body(inner);
    if (!innerRecords.empty()) {
        innerBody[0] |= 0x80;
        const std::vector<uint8_t> field = clipActionsField(version, innerRecords);
        innerBody.insert(innerBody.end(), field.begin(), field.end());
    }
    std::vector<uint8_t> three = qeltest::tag(tags::kPlaceObject2, innerBody, true);
    square.depth = 2;
    const std::vector<uint8_t> second = qeltest::tag(tags::kPlaceObject2, qeltest::placeObject2Body(square));
    three.insert(three.end(), second.begin(), second.end());
    if (laterSprite) {
        qeltest::PlaceObject2 later;
        later.depth = 3;
        later.characterId = 2;
        later.name = "later";
        const std::vector<uint8_t> third = qeltest::tag(tags::kPlaceObject2, qeltest::placeObject2Body(later));
        three.insert(three.end(), third.begin(), third.end());
    }
    three.insert(three.end(), show.begin(), show.end());
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(3, 1, three));
    for (uint16_t d : {1, 2}) {
        qeltest::PlaceObject2 p;
        p.depth = d;
        p.characterId = d == 1 ? 3 : 2;
        p.name = "clip" + std::to_string(d);
        std::vector<uint8_t> body = qeltest::placeObject2Body(p);
        if (d == 1 && !outerRecords.empty()) {
            body[0] |= 0x80;
            const std::vector<uint8_t> field = clipActionsField(version, outerRecords);
            body.insert(body.end(), field.begin(), field.end());
        }
        m.tag(tags::kPlaceObject2, body, d == 1 && !outerRecords.empty());
    }
    m.showFrame();
    m.showFrame();
    return m.build();
}

} // namespace

// A removed clip whose sprite also has an unload record: the sprite inside
// hears its unload first, so its block is queued before the clip's own; the
// sprite and every later sprite stay in the waiting clip (unloaded too), the
// shape between them goes. A clip without unload records whose sprite has
// none waits for nothing.
TEST_F(LegacyClipActions, NestedUnloadsGoChildrenFirst) {
    player = std::make_unique<coreplayer::CorePlayer>(settings());
    player->setLegacyScriptFactory(&PlayerScriptSide::create);
    ASSERT_TRUE(player->loadRootMovie(writeFile("nested.swf", nestedClipMovie(6, {{ClipActions::kUnload, kPlay}},
                                                                              {{ClipActions::kUnload, kStop}}, true)))
                    .ok);
    runUntil(*player, clock.nowMs() + 150, 10);
    SObject* outer = clip(1);
    ASSERT_TRUE(outer && outer->thread);
    SObject* root = outer->parent;
    SObject* inner = outer->childAtDepth(1);
    SObject* later = outer->childAtDepth(3);
    ASSERT_TRUE(inner && inner->thread && later && later->thread);
    ASSERT_NE(outer->childAtDepth(2), nullptr);
    lists().clearAll();
    player->removeObject(root, 1);
    ASSERT_EQ(root->childAtDepth(-2), outer);
    EXPECT_EQ(outer->childAtDepth(1), inner);
    EXPECT_EQ(outer->childAtDepth(2), nullptr) << "the shape after an unloading sprite goes";
    EXPECT_EQ(outer->childAtDepth(3), later) << "a later sprite stays";
    EXPECT_TRUE(later->thread->unloaded());
    // The inner sprite's unload (play) comes before the clip's (stop).
    EXPECT_EQ(queued(outer->thread), "2:6/2? 2:7/2 ");
    EXPECT_EQ(queued(inner->thread), "2:6/2 2:7/2? ");
    runUntil(*player, clock.nowMs() + 150, 10);
    EXPECT_EQ(root->childAtDepth(-2), nullptr);
    EXPECT_NE(clip(2), nullptr);
    EXPECT_FALSE(player->contentInvalid());
}

// A removed clip with unload records hears its unload event and waits at
// depth -(d + 1) in its parent while the handler is queued: its other queued
// blocks are cancelled, its own unload block stays, it hears no other event,
// its timeline stops, a second removal does nothing; once the action phase
// ran the handler it goes. A clip without unload work goes at once.
TEST_F(LegacyClipActions, ARemovedClipWaitsAtItsUnloadDepthForItsUnloadHandler) {
    const std::vector<uint8_t> kUnloadBlock = {0x81, 0x02, 0x00, 0x03, 0x00}; // gotoFrame 3
    play(6, {{{ClipActions::kUnload, kUnloadBlock}, {ClipActions::kPress, kPlay}, {ClipActions::kEnterFrame, kNext}},
             {{ClipActions::kPress, kStop}}});
    SObject* held = clip(1);
    SObject* plain = clip(2);
    ASSERT_TRUE(held && plain);
    SObject* root = held->parent;
    coreplayer::ScriptThread* heldThread = held->thread;
    const int32_t frameBefore = heldThread->currentFrame();
    lists().clearAll();
    EXPECT_EQ(heldThread->dispatchClipEvent(ClipActions::kPress), 1);
    EXPECT_TRUE(heldThread->clipActions()->queueEventActions(ClipActions::kPress, 0, 1, nullptr, player.get()));
    EXPECT_EQ(queued(heldThread), "2:6/2 3:6/2 ");

    player->removeObject(root, 1);
    EXPECT_EQ(clip(1), nullptr);
    ASSERT_EQ(root->childAtDepth(-2), held);
    EXPECT_EQ(held->depth, -2);
    EXPECT_EQ(held->parent, root);
    EXPECT_EQ(root->firstChild, held) << "the unload depth sorts before the timeline depths";
    // Only the unload block is left of its entries.
    EXPECT_EQ(queued(heldThread), "2:129/5 ");
    // Its square (no unload work of its own) went with the unload.
    EXPECT_EQ(held->firstChild, nullptr);
    // Unloaded: no event reaches it, and a second removal leaves it there.
    EXPECT_EQ(heldThread->dispatchClipEvent(ClipActions::kPress), 0);
    EXPECT_EQ(heldThread->dispatchClipEvent(ClipActions::kEnterFrame), 0);
    player->removeObject(root, -2);
    EXPECT_EQ(root->childAtDepth(-2), held);
    EXPECT_EQ(queued(heldThread), "2:129/5 ");

    // No unload records: it goes at once.
    player->removeObject(root, 2);
    EXPECT_EQ(clip(2), nullptr);
    EXPECT_EQ(root->childAtDepth(-3), nullptr);

    // The action phase runs the handler; the clip goes with it, its timeline
    // having played no frame meanwhile.
    EXPECT_EQ(heldThread->currentFrame(), frameBefore);
    runUntil(*player, clock.nowMs() + 150, 10);
    coreplayer::ScriptPlayer* level = player->findLevel(0);
    ASSERT_TRUE(level && level->rootObject());
    for (const SObject* c = level->rootObject()->firstChild; c; c = c->nextSibling) EXPECT_GE(c->depth, 0);
    EXPECT_FALSE(player->contentInvalid());
}

// A clip's unload goes to the sprites inside it: a child whose unload record
// is queued keeps the removed clip (and itself) waiting; the square after it
// goes. Without unload records anywhere the clip goes at once.
TEST_F(LegacyClipActions, UnloadWorkOfAChildKeepsTheRemovedClip) {
    struct Case {
        const char* what;
        std::vector<Record> inner;
        bool waits;
    } cases[] = {
        {"the inner clip has an unload record", {{ClipActions::kUnload, kStop}}, true},
        {"the inner clip has only a press record", {{ClipActions::kPress, kStop}}, false},
        {"the inner clip has no records", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player = std::make_unique<coreplayer::CorePlayer>(settings());
        player->setLegacyScriptFactory(&PlayerScriptSide::create);
        ASSERT_TRUE(player->loadRootMovie(writeFile("nested.swf", nestedClipMovie(6, c.inner))).ok);
        runUntil(*player, clock.nowMs() + 150, 10);
        SObject* outer = clip(1);
        ASSERT_TRUE(outer && outer->thread);
        SObject* root = outer->parent;
        SObject* inner = outer->childAtDepth(1);
        ASSERT_TRUE(inner && inner->thread);
        ASSERT_NE(outer->childAtDepth(2), nullptr);
        coreplayer::ScriptThread* innerThread = inner->thread;
        lists().clearAll();
        player->removeObject(root, 1);
        EXPECT_EQ(clip(1), nullptr);
        if (c.waits) {
            ASSERT_EQ(root->childAtDepth(-2), outer);
            EXPECT_EQ(outer->childAtDepth(1), inner);
            EXPECT_EQ(outer->childAtDepth(2), nullptr);
            EXPECT_EQ(queued(innerThread), "2:7/2 ");
            EXPECT_TRUE(innerThread->unloaded());
            EXPECT_TRUE(outer->thread->unloaded());
            runUntil(*player, clock.nowMs() + 150, 10);
            EXPECT_EQ(root->childAtDepth(-2), nullptr);
        } else {
            EXPECT_EQ(root->childAtDepth(-2), nullptr);
        }
        EXPECT_EQ(root->childAtDepth(2), clip(2));
        player.reset();
    }
}

namespace {

// Frame 1 empty; frame 2 places sprite 2 (exported as "box") at depth 1 as
// "boxed" and sprite 3 (the same square, not exported) at depth 2 as
// "plain", with the records of each (default: a construct record (stop) and
// a load record (play)).
std::vector<uint8_t> registeredClassMovie(
    const std::vector<std::vector<Record>>& records = {{{ClipActions::kConstruct, kStop}, {ClipActions::kLoad, kPlay}},
                                                       {{ClipActions::kConstruct, kStop}, {ClipActions::kLoad, kPlay}}}) {
    namespace tags = qeltest::tags;
    namespace movietags = qeltest::movietags;
    qeltest::SwfMovie m(6, 100 * 20, 100 * 20, 10 << 8);
    m.tag(tags::kDefineShape3, qeltest::squareShapeBody(1, 400, 0xFFFF0000u));
    const std::vector<uint8_t> spriteTags = qeltest::oneCharacterSpriteTags(1);
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(2, 1, spriteTags));
    m.tag(movietags::kDefineSprite, qeltest::defineSpriteBody(3, 1, spriteTags));
    m.tag(movietags::kExportAssets, qeltest::exportAssetsBody({{2, "box"}}));
    m.showFrame();
    for (uint16_t d : {1, 2}) {
        qeltest::PlaceObject2 p;
        p.depth = d;
        p.characterId = static_cast<uint16_t>(d + 1);
        p.name = d == 1 ? "boxed" : "plain";
        std::vector<uint8_t> body = qeltest::placeObject2Body(p);
        body[0] |= 0x80;
        const std::vector<uint8_t> field = clipActionsField(6, records[d - 1]);
        body.insert(body.end(), field.begin(), field.end());
        m.tag(tags::kPlaceObject2, body, true);
    }
    m.showFrame();
    return m.build();
}

constexpr int kConstructorNatives = 9933;
// What the registered constructor saw: its this value's node, and whether
// that clip had heard its construct event already (a second one is refused
// in the same frame).
SObject* gConstructed = nullptr;
int gConstructEventBefore = -1;
int gConstructorCalls = 0;

int gReplacedCalls = 0;
void replacedConstructor(avm1::NativeCall&) { ++gReplacedCalls; }

void recordConstructor(avm1::NativeCall& c) {
    ++gConstructorCalls;
    gConstructed = displayObjectNode(c.thisValue);
    if (gConstructed && gConstructed->thread)
        gConstructEventBefore = gConstructed->thread->dispatchClipEvent(ClipActions::kConstruct) == 0 ? 1 : 0;
}

} // namespace

// A legacy clip whose symbol is registered to a class hears its construct
// event, then the class's constructor runs on the clip's object, which has
// the class's prototype; a clip of an unregistered symbol gets neither. The
// construct event's blocks go on a list of their own, never the player's.
TEST_F(LegacyClipActions, ARegisteredClassHearsTheConstructEventFirst) {
    player = std::make_unique<coreplayer::CorePlayer>(settings());
    player->setLegacyScriptFactory(&PlayerScriptSide::create);
    ASSERT_TRUE(player->loadRootMovie(writeFile("classes.swf", registeredClassMovie())).ok);
    // The first frame only: nothing placed yet.
    runUntil(*player, clock.nowMs() + 50, 10);
    ASSERT_EQ(clip(1), nullptr);
    auto* side = dynamic_cast<PlayerScriptSide*>(player->legacyScriptSide());
    ASSERT_NE(side, nullptr);
    avm1::ScriptRuntime& rt = side->runtime();
    rt.registerNativeClass(kConstructorNatives, recordConstructor);
    avm1::ScriptObject* ctor = rt.newNativeFunction(kConstructorNatives, 0);
    avm1::ScriptObject* proto = rt.newObject();
    rt.setMember(proto, "marker", rt.integer(7));
    rt.setMember(ctor, "prototype", rt.objectValue(proto));
    // SWF 6 compares names without case: "BOX" replaces the class first
    // registered as "box", and names the symbol exported as "box".
    rt.registerNativeClass(kConstructorNatives + 1, replacedConstructor);
    ASSERT_TRUE(side->registerClass(u"box", rt.newNativeFunction(kConstructorNatives + 1, 0)));
    ASSERT_TRUE(side->registerClass(u"BOX", ctor));
    gConstructed = nullptr;
    gConstructEventBefore = -1;
    gConstructorCalls = 0;
    gReplacedCalls = 0;
    lists().clearAll();
    // Frame 2 places both clips.
    for (int i = 0; i < 40 && !clip(1); ++i) runUntil(*player, clock.nowMs() + 10, 10);
    SObject* boxed = clip(1);
    SObject* plain = clip(2);
    ASSERT_TRUE(boxed && plain);
    EXPECT_EQ(gConstructorCalls, 1);
    EXPECT_EQ(gConstructed, boxed);
    EXPECT_EQ(gConstructEventBefore, 1) << "the construct event came before the constructor";
    avm1::ScriptObject* o = side->objectFor(boxed);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(gReplacedCalls, 0);
    EXPECT_EQ(rt.getMember(o, "marker").numberValue(), 7);
    // The class made it: "__constructor__" and (below SWF 7) "constructor"
    // name it.
    EXPECT_EQ(rt.getMember(o, "__constructor__").object(), ctor);
    EXPECT_EQ(rt.getMember(o, "constructor").object(), ctor);
    EXPECT_TRUE(rt.getMember(side->objectFor(plain), "marker").isUndefined());
    // Registering null under the name in another case only removes it.
    ASSERT_TRUE(side->registerClass(u"Box", nullptr));
    EXPECT_EQ(side->registeredClass(u"BOX", false), nullptr);
    EXPECT_EQ(side->registeredClass(u"box", false), nullptr);
    // The unregistered clip never heard its construct event: it still can.
    ActionList own;
    EXPECT_TRUE(plain->thread->runConstructEvent(&own));
    ASSERT_NE(own.head, nullptr);
    EXPECT_EQ(own.head->actions[0], kStop[0]);
    EXPECT_EQ(own.head->length, 2);
    EXPECT_EQ(own.head->next, nullptr) << "only the construct record";
    // No construct block reached the player's lists.
    for (const char* what : {"boxed", "plain"}) {
        SCOPED_TRACE(what);
        for (int i = 0; i < 4; ++i)
            for (const coreplayer::ActionListEntry* e = lists().lists[i].head; e; e = e->next)
                EXPECT_FALSE(e->actions && e->actions[0] == kStop[0]);
    }
}

// A backward seek that takes a legacy clip away sends it its unload event as
// a removal does: with an unload record it waits at its unload depth, and a
// second seek leaves it waiting there; without one it goes at once.
TEST_F(LegacyClipActions, ASeekThatRemovesAClipSendsItsUnload) {
    player = std::make_unique<coreplayer::CorePlayer>(settings());
    player->setLegacyScriptFactory(&PlayerScriptSide::create);
    ASSERT_TRUE(player->loadRootMovie(writeFile("seek.swf", registeredClassMovie({{{ClipActions::kUnload, kStop}},
                                                                                    {{ClipActions::kPress, kPlay}}})))
                    .ok);
    for (int i = 0; i < 40 && !clip(1); ++i) runUntil(*player, clock.nowMs() + 10, 10);
    SObject* held = clip(1);
    ASSERT_TRUE(held && clip(2));
    coreplayer::ScriptPlayer* level = player->findLevel(0);
    SObject* root = level->rootObject();
    coreplayer::ScriptThread* heldThread = held->thread;
    lists().clearAll();
    level->gotoFrame(0);
    EXPECT_EQ(clip(1), nullptr);
    EXPECT_EQ(clip(2), nullptr);
    ASSERT_EQ(root->childAtDepth(-2), held);
    EXPECT_EQ(root->childAtDepth(-3), nullptr);
    EXPECT_EQ(queued(heldThread), "2:7/2 ");
    EXPECT_TRUE(heldThread->unloaded());
    // Seeking on to frame 2 and back again keeps it waiting; the clip frame
    // 2 placed anew waits beside it.
    level->gotoFrame(1);
    ASSERT_NE(clip(1), nullptr);
    EXPECT_NE(clip(1), held);
    level->gotoFrame(0);
    std::vector<const SObject*> waiting;
    for (const SObject* c = root->firstChild; c; c = c->nextSibling)
        if (c->depth == -2) waiting.push_back(c);
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_TRUE(waiting[0] == held || waiting[1] == held);
    EXPECT_EQ(queued(heldThread), "2:7/2 2:7/2? ");
    runUntil(*player, clock.nowMs() + 150, 10);
    for (const SObject* c = root->firstChild; c; c = c->nextSibling) EXPECT_GE(c->depth, 0);
    EXPECT_FALSE(player->contentInvalid());
}
