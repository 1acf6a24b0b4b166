// The button state machine over the display list's trackers, and the records,
// condition actions and sounds of button characters.
#include <gtest/gtest.h>

#include "render/bitmap/BlurFilter.h"

#include <string>
#include <vector>

#include "player/movie/ButtonTracking.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"
#include "tests/player/movie/display_TestHost.h"

namespace {

using namespace coreplayer;

class RecordingButtons : public ButtonHost {
public:
    bool trackAsMenu(SObject& b) override { return menu.count(&b) ? menu[&b] : ButtonHost::trackAsMenu(b); }
    bool buttonEnabled(SObject& b) override { return !disabled.count(&b); }
    bool modernContent() const override { return modern; }
    void showButtonState(SObject& b, int state) override
    {
        ButtonHost::showButtonState(b, state);
        log += name(b) + "=" + std::to_string(state) + " ";
    }
    void runTransition(SObject& b, int transition) override { log += name(b) + ":" + std::to_string(transition) + " "; }
    std::string name(SObject& b) { return b.hasName ? b.name : "?"; }

    std::map<SObject*, bool> menu;
    std::map<SObject*, bool> disabled;
    bool modern = true;
    std::string log;
};

struct Stage {
    qeltest::DisplayTestHost host;
    DisplayList list{&host};
    SObject* button(const char* name, int depth)
    {
        auto* o = new SObject;
        o->characterKind = SObject::kButton;
        o->setName(name);
        o->depth = depth;
        o->flags |= SObject::kVisible;
        o->parent = list.getRoot();
        o->nextSibling = list.getRoot()->firstChild;
        list.getRoot()->firstChild = o;
        o->attachTreeTo(&list);
        return o;
    }
};

TEST(ButtonTracking, PointerSequencesGiveTheTransitionsAndStatesInOrder)
{
    struct Step {
        const char* over; // button under the pointer ("" none)
        bool down;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
        bool menuA;
    } cases[] = {
        {"click", {{"A", false}, {"A", true}, {"A", false}, {"", false}}, "A=2 A:0 A=3 A:2 A=2 A:3 A=1 A:1 ", false},
        {"press, drag off, release outside",
         {{"A", false}, {"A", true}, {"", true}, {"", false}},
         "A=2 A:0 A=3 A:2 A=4 A:4 A=1 A:6 ",
         false},
        {"drag off and back", {{"A", false}, {"A", true}, {"", true}, {"A", true}}, "A=2 A:0 A=3 A:2 A=4 A:4 A=3 A:5 ",
         false},
        {"menu button entered with the button down", {{"A", true}}, "A=3 A:7 ", true},
        {"menu button left while down", {{"A", true}, {"", true}}, "A=3 A:7 A=2 A:3 ", true},
        {"a plain button entered while down stays idle", {{"A", true}}, "", false},
        {"A to B in one move", {{"A", false}, {"B", false}}, "A=2 A:0 A=1 A:1 B=2 B:0 ", false},
    };
    for (const auto& k : cases) {
        Stage s;
        SObject* a = s.button("A", 1);
        SObject* b = s.button("B", 2);
        RecordingButtons host;
        host.menu[a] = k.menuA;
        for (const Step& st : k.steps) {
            SObject* o = std::string(st.over) == "A" ? a : std::string(st.over) == "B" ? b : nullptr;
            trackButton(s.list, o, st.down, 1, host);
        }
        EXPECT_EQ(host.log, k.expected) << k.name;
    }
}

TEST(ButtonTracking, DisabledGoneAndForeignButtonsAreHandledQuietly)
{
    Stage s;
    SObject* a = s.button("A", 1);
    RecordingButtons host;
    host.disabled[a] = true;
    EXPECT_TRUE(trackButton(s.list, a, false, 1, host));
    EXPECT_EQ(host.log, "A=1 ") << "a disabled button shows its up state and runs nothing";
    EXPECT_EQ(s.list.trackers[1].object, nullptr);

    // An object that hangs in no list is ignored.
    SObject loose;
    loose.characterKind = SObject::kButton;
    host.log.clear();
    EXPECT_FALSE(trackButton(s.list, &loose, false, 1, host));
    EXPECT_EQ(host.log, "");

    // A tracked button that leaves the list is forgotten: the next move over
    // nothing runs no transition on it.
    host.disabled.clear();
    trackButton(s.list, a, false, 1, host);
    EXPECT_EQ(s.list.trackers[1].object, a);
    s.list.forgetObject(a);
    host.log.clear();
    EXPECT_FALSE(trackButton(s.list, nullptr, false, 1, host));
    EXPECT_EQ(host.log, "");
}

// DefineButton2 data after its id and flags: action offset, records, end,
// condition actions.
std::vector<uint8_t> button2Data()
{
    std::vector<uint8_t> d = {0, 0};
    auto record = [&](uint8_t flags, uint16_t id, uint16_t depth) {
        d.insert(d.end(), {flags, uint8_t(id), uint8_t(id >> 8), uint8_t(depth), uint8_t(depth >> 8), 0x00, 0x00});
    };
    record(0x01, 10, 1);        // up
    record(0x02 | 0x04, 11, 2); // over and down
    record(0x08, 12, 3);        // hit
    d.push_back(0);
    const size_t offset = d.size();
    d[0] = uint8_t(offset);
    // Release (bit 3): actions 0x07 (stop); roll over and press (bits 0, 2): 0x06 (play); last block.
    d.insert(d.end(), {7, 0, 0x08, 0x00, 0x07, 0x00, 0x00});
    d.insert(d.end(), {0, 0, 0x05, 0x00, 0x06, 0x00});
    return d;
}

// A DefineButton2 record of SWF 8 carries a filter list and a blend mode,
// which the states' placements take; older content has neither.
TEST(ButtonCharacters, FilterListsAndBlendModesOfVersion8Records)
{
    // Action offset 0; one up record with filters (0x10) and blend (0x20):
    // id 10, depth 1, an empty matrix and colour transform, a list of one
    // blur (5 by 3 pixels, quality 2), blend mode 3.
    std::vector<uint8_t> d = {0, 0, 0x01 | 0x10 | 0x20, 10, 0, 1, 0, 0x00, 0x00, 1, 1, 0, 0, 5, 0, 0, 0, 3, 0, 2 << 3, 3, 0};
    CharacterDef def(nullptr, 5, kCharButton, 34);
    def.data = d.data();
    def.dataLength = static_cast<int32_t>(d.size());
    std::vector<ButtonRecord> records;
    ASSERT_TRUE(readButtonRecords(def, 8, records));
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].filters.size(), 1u);
    const auto* blur = dynamic_cast<const BlurFilter*>(&*records[0].filters.at(0));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->blurX, 5);
    EXPECT_EQ(blur->blurY, 3);
    EXPECT_EQ(blur->quality, 2);
    EXPECT_EQ(records[0].blendMode, 3);
    // A filter kind without a record (9) is its id byte alone: the list of
    // one holds nothing, the next byte (the blur's first, 0) is the blend
    // mode and the one after it (0) ends the records.
    std::vector<uint8_t> bad = d;
    bad[10] = 9;
    def.data = bad.data();
    records.clear();
    EXPECT_TRUE(readButtonRecords(def, 8, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].filters.size(), 0u);
    EXPECT_EQ(records[0].blendMode, 0);
}

TEST(ButtonCharacters, RecordsConditionActionsAndSounds)
{
    std::vector<uint8_t> data = button2Data();
    CharacterDef def(nullptr, 5, kCharButton, 34);
    def.data = data.data();
    def.dataLength = static_cast<int32_t>(data.size());
    std::vector<ButtonRecord> records;
    ASSERT_TRUE(readButtonRecords(def, 10, records));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].characterId, 11);
    EXPECT_EQ(records[1].depth, 2);
    EXPECT_EQ(records[1].flags & buttonStateMask(kButtonDown), 4);
    EXPECT_EQ(records[1].flags & buttonStateMask(kButtonDownOutside), 2) << "down outside shows the over records";
    EXPECT_EQ(records[2].flags & 8, 8);

    const struct {
        int transition;
        std::vector<uint8_t> firstActions;
    } rows[] = {{kOverDownToOverUp, {0x07}}, {kIdleToOverUp, {0x06}}, {kOverUpToOverDown, {0x06}}, {kOverUpToIdle, {}}};
    for (const auto& r : rows) {
        std::vector<ButtonActionBlock> blocks;
        buttonActionsFor(def, r.transition, blocks);
        ASSERT_EQ(blocks.size(), r.firstActions.empty() ? 0u : 1u) << r.transition;
        if (!blocks.empty()) {
            EXPECT_EQ(blocks[0].data[0], r.firstActions[0]) << r.transition;
        }
    }

    // DefineButton: the actions follow the records and run on release only.
    std::vector<uint8_t> one = {0x0F, 10, 0, 1, 0, 0x00, 0x00, 0x07, 0x00};
    CharacterDef old(nullptr, 6, kCharButton, 7);
    old.data = one.data();
    old.dataLength = static_cast<int32_t>(one.size());
    std::vector<ButtonActionBlock> blocks;
    buttonActionsFor(old, kOverUpToOverDown, blocks);
    EXPECT_TRUE(blocks.empty());
    buttonActionsFor(old, kOverDownToOverUp, blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data[0], 0x07);

    // Sounds: entry 0 none, entry 1 id 3 with a plain SOUNDINFO, entries 2, 3 none.
    std::vector<uint8_t> sounds = {0, 0, 3, 0, 0x00, 0, 0, 0, 0};
    def.kindData.button.soundData = sounds.data();
    def.kindData.button.soundLength = static_cast<int32_t>(sounds.size());
    EXPECT_EQ(buttonSoundFor(def, kIdleToOverUp).soundId, 3) << "slot 2 is the second entry";
    EXPECT_EQ(buttonSoundFor(def, kOverUpToIdle).soundId, 0);
    EXPECT_EQ(buttonSoundFor(def, kOverDownToOutDown).soundId, 0) << "drag out plays nothing";

    // Damaged data: the records before the damage, no crash.
    for (size_t cut = 0; cut < data.size(); ++cut) {
        CharacterDef d(nullptr, 7, kCharButton, 34);
        d.data = data.data();
        d.dataLength = static_cast<int32_t>(cut);
        std::vector<ButtonRecord> r;
        readButtonRecords(d, 10, r);
        EXPECT_LE(r.size(), 3u);
        std::vector<ButtonActionBlock> b;
        buttonActionsFor(d, kOverDownToOverUp, b);
        for (const ButtonActionBlock& x : b)
            EXPECT_LE(x.data + x.length, data.data() + cut);
    }

    EXPECT_STREQ(buttonStateLabel(10, false), "_down");
    EXPECT_STREQ(buttonStateLabel(16, true), "_up");
    EXPECT_STREQ(buttonStateLabel(16, false), "_over");
    EXPECT_EQ(buttonStateLabel(3, false), nullptr);
}

} // namespace

// The key-press records of a DefineButton2: the key code is the upper seven
// bits of the condition word; the first record naming the key answers with
// its actions to the end of the data; a size of 0 or one below its header
// ends the records; DefineButton and key 0 have none.
TEST(ButtonCharacters, KeyPressConditionActions)
{
    // Offset 2 (the records start right after the offset word): records
    // for release, key 13, key 97 and again 13; each 6 bytes (header, one
    // action byte, its end byte).
    auto record = [](uint16_t size, uint16_t conditions, uint8_t action) {
        return std::vector<uint8_t>{uint8_t(size), uint8_t(size >> 8), uint8_t(conditions), uint8_t(conditions >> 8),
                                    action, 0x00};
    };
    auto data = [&](const std::vector<std::vector<uint8_t>>& records) {
        std::vector<uint8_t> d = {2, 0};
        for (const auto& r : records) d.insert(d.end(), r.begin(), r.end());
        return d;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int tag;
        int key;
        int firstAction; // -1: none found
        int32_t length;
    } rows[] = {
        {"key 13: its first record", data({record(6, 0x8, 1), record(6, 13 << 9, 2), record(6, 97 << 9, 3),
                                           record(0, 13 << 9, 4)}), 34, 13, 2, 14},
        {"key 97 with the over-down-to-idle bit beside it",
         data({record(6, 0x8, 1), record(6, (97 << 9) | 0x100, 3), record(0, 0, 0)}), 34, 97, 3, 8},
        {"a key no record names", data({record(6, 13 << 9, 2), record(0, 0x8, 1)}), 34, 65, -1, 0},
        {"a record after a zero size is not read", data({record(0, 0x8, 1), record(6, 13 << 9, 2)}), 34, 13, -1, 0},
        {"a size below the header ends the records", data({record(3, 0x8, 1), record(6, 13 << 9, 2)}), 34, 13, -1, 0},
        {"the last record is read", data({record(6, 0x8, 1), record(0, 13 << 9, 2)}), 34, 13, 2, 2},
        {"key 0 matches nothing", data({record(0, 0x8, 1)}), 34, 0, -1, 0},
        {"an offset past the data", {200, 0, 6, 0, 0, 26, 1, 0}, 34, 13, -1, 0},
        {"a DefineButton has no key records", data({record(0, 13 << 9, 2)}), 7, 13, -1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CharacterDef def(nullptr, 5, kCharButton, r.tag);
        def.data = r.bytes.data();
        def.dataLength = static_cast<int32_t>(r.bytes.size());
        ButtonActionBlock block{nullptr, 0};
        const bool found = buttonKeyPressActions(def, r.key, block);
        EXPECT_EQ(found, r.firstAction >= 0);
        if (found && r.firstAction >= 0) {
            EXPECT_EQ(block.data[0], r.firstAction);
            EXPECT_EQ(block.length, r.length);
            EXPECT_LE(block.data + block.length, r.bytes.data() + r.bytes.size());
        }
    }
}
