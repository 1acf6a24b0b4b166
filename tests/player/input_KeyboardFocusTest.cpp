// Keys: the key-code and character-code tables, key events and the key press
// that follows them; focus: focus events, tab order with and without
// tabIndex, wrapping, arrow navigation and keyboard activation.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "player/FocusManager.h"
#include "player/InputKeyboard.h"
#include "player/movie/ButtonTracking.h"
#include "tests/player/movie/input_Scene.h"

namespace {

using namespace coreplayer;
using namespace inputtest;

// Key translation is checked on bare TevixKey values, while the other tests drive key and focus
// events through a Rig that joins a scene, a recording sink and a host stub to one FocusManager
// and one KeyboardInput. Raised events become lines in the sink's log, and take() returns and
// clears them, so an assertion sees only what happened since the previous take. The stage focus,
// which receives key events, and the focus rectangle object, called the highlight here, are
// separate states and are asserted separately.
TEST(KeyTables, KeyCodesAndCharCodes)
{
    // The flags matter as much as the number: 55 is the character '7' with key code 55, but as a
    // special key it gives 126. In the same way '+' is 187 on the main keys and 107 on the numpad.
    // Special codes from 59 run in step from 16777216, so 90 gives 16777216 + 31 = 16777247. A
    // numpad key that has no numpad code, such as 'a', gives key code 0 yet keeps its character.
    const struct {
        int32_t code;
        bool special, numpad;
        int32_t keyCode;
        uint32_t charCode;
    } rows[] = {
        {'a', false, false, 65, 'a'},       {'Z', false, false, 90, 'Z'},    {'q', false, false, 81, 'q'},
        {'7', false, false, 55, '7'},       {'!', false, false, 49, '!'},    {'@', false, false, 50, '@'},
        {')', false, false, 48, ')'},       {'~', false, false, 192, '~'},   {'`', false, false, 192, '`'},
        {';', false, false, 186, ';'},      {'+', false, false, 187, '+'},   {'<', false, false, 188, '<'},
        {'_', false, false, 189, '_'},      {'>', false, false, 190, '>'},   {'?', false, false, 191, '?'},
        {'{', false, false, 219, '{'},      {'|', false, false, 220, '|'},   {'}', false, false, 221, '}'},
        {'"', false, false, 222, '"'},      {' ', false, false, 32, ' '},    {19, false, false, 19, 19},
        {233, false, false, 233, 233},      {'5', false, true, 101, '5'},    {'+', false, true, 107, '+'},
        {'/', false, true, 111, '/'},       {'a', false, true, 0, 'a'},      {kKeyLeft, true, false, 37, 0},
        {kKeyRight, true, false, 39, 0},    {kKeyUp, true, false, 38, 0},    {kKeyDown, true, false, 40, 0},
        {kKeyHome, true, false, 36, 0},     {kKeyEnd, true, false, 35, 0},   {kKeyInsert, true, false, 45, 0},
        {kKeyDelete, true, false, 46, 127}, {kKeyClear, true, false, 12, 0}, {kKeyBackspace, true, false, 8, 8},
        {kKeyEnter, true, false, 13, 13},   {kKeyPageUp, true, false, 33, 0}, {kKeyPageDown, true, false, 34, 0},
        {kKeyTab, true, false, 9, 9},       {kKeyEscape, true, false, 27, 27}, {kKeyPause, true, false, 19, 0},
        {kKeyCapsLock, true, false, 20, 0}, {kKeyNumLock, true, false, 144, 0}, {kKeyScrollLock, true, false, 145, 0},
        {kKeySpace, true, false, 32, 32},   {41, true, false, 112, 0},       {55, true, false, 126, 0},
        {56, true, false, 91, 0},           {58, true, false, 93, 0},        {59, true, false, 16777216, 0},
        {60, true, false, 16777217, 0},     {90, true, false, 16777247, 0},  {kKeyShift, true, false, 16, 0},
        {kKeyControl, true, false, 17, 0},  {kKeyCommand, true, false, 15, 0}, {kKeyAlternate, true, false, 18, 0},
        // Edit commands and codes outside the table have no key code.
        {kKeyCut, true, false, -1, 0},      {20, true, false, -1, 0},        {100, true, false, -1, 0},
        {0, true, false, -1, 0},            {105, true, false, -1, 0},       {-7, true, false, -1, 0},
    };
    for (const auto& r : rows) {
        TevixKey k(r.code, r.special, false, r.numpad);
        EXPECT_EQ(TevixKey::translate(k), r.keyCode) << r.code << (r.special ? " special" : "");
        // translate leaves its answer in the key, and for unknown codes the field reads -1 too.
        // The second call therefore starts with the field filled in and must still agree with the
        // first.
        EXPECT_EQ(k.keyCode, r.keyCode) << "cached only when known";
        EXPECT_EQ(TevixKey::translate(k), r.keyCode);
        EXPECT_EQ(TevixKey::charCodeOf(k), r.charCode) << r.code;
    }
}

class Recorder : public InputEventSink, public EventLines {
public:
    bool keyEvent(const KeyEventInfo& e, bool& cancelled) override
    {
        // Both codes are written as numbers, key code first, so a plain 'a' reads 65/97.
        log += std::string(e.type) + " " + name(e.target) + " " + std::to_string(e.keyCode) + "/" +
               std::to_string(e.charCode) + "\n";
        // Written on every event, so a caller's flag left true by an earlier key goes back to
        // false. An event that is not cancelable stays uncancelled even with cancelKeys set.
        cancelled = e.cancelable && cancelKeys;
        return true;
    }
    bool focusEvent(const FocusEventInfo& e, bool& cancelled) override
    {
        log += std::string(e.type) + " " + name(e.target);
        // The other object is named only when there is one: a first focus reads "focusIn a", a
        // move reads "focusOut a rel b".
        if (e.related)
            log += " rel " + name(e.related);
        log += "\n";
        cancelled = e.cancelable && cancelFocusChange;
        return true;
    }
    bool mouseEvent(const MouseEventInfo& e) override
    {
        log += std::string(e.type) + " " + name(e.target) + "\n";
        return true;
    }
    bool cancelKeys = false;
    bool cancelFocusChange = false;
};

// Stands in for the host's answers about tab properties. Objects that a test does not list get the
// defaults: no tabEnabled setting, and children that take part in tabbing.
class Props : public FocusHost {
public:
    const bool* tabEnabled(SObject& o) override
    {
        // Null means "not set", which differs from a stored false. The pointer leads into the map
        // node, so it stays good while other entries are added.
        auto it = enabled.find(&o);
        return it == enabled.end() ? nullptr : &it->second;
    }
    // Presence in the map is what hides the children; the stored bool is not read.
    bool tabChildren(SObject& o) override { return !hidden.count(&o); }
    std::map<SObject*, bool> enabled;
    std::map<SObject*, bool> hidden;
};

const Polygon kSquare{{{0, 0}, {400, 0}, {400, 400}, {0, 400}}}; // 20 x 20 pixels

// Declaration order is construction order here: focus takes the list, sink, host and buttons, and
// keys takes focus. Moving a member above one it uses would hand over an object that is not built
// yet.
struct Rig {
    Scene s;
    Recorder rec;
    Props props;
    ButtonHost buttons;
    FocusManager focus{s.list, rec, props, &buttons};
    KeyboardInput keys{s.list, rec, focus};

    // A sprite in button mode at a twips position.
    SObject* item(SObject* parent, const char* name, int depth, int32_t x, int32_t y)
    {
        // Positions come in as twips while makeMatrix takes pixels, hence the division: x = 300
        // becomes 15 pixels.
        SObject* o = s.sprite(parent, depth, makeMatrix(1, 0, 0, 1, x / 20.0, y / 20.0));
        o->setName(name);
        // Button mode is what makes the sprite a tab stop; the plain "group" sprite in the tab
        // order test lacks it and is never listed.
        o->inputFlags |= SObject::kButtonMode;
        s.shape(o, 1, kSquare, makeMatrix(1, 0, 0, 1, 0, 0));
        return o;
    }
    // Tabs n times and lists the highlighted object's name after each step, with "-" for none. The
    // highlight carries over, so a second call goes on from where the first stopped.
    std::string tabs(int n, bool backwards = false)
    {
        std::string seen;
        for (int i = 0; i < n; ++i) {
            focus.moveTabFocus(backwards, backwards);
            seen += Recorder::name(focus.focusRectObject()) + " ";
        }
        // The moves raise events of their own, which are dropped so that they do not show in the
        // caller's next take.
        rec.take();
        return seen;
    }
};

TEST(KeyEvents, KeyDownUpAndPressFollowTheirRules)
{
    Rig r;
    SObject* a = r.item(r.s.list.getRoot(), "a", 1, 0, 0);
    r.keys.keyDown(TevixKey('a', false));
    r.keys.keyUp(TevixKey('a', false));
    EXPECT_EQ(r.rec.take(), "keyDown stage 65/97\nkeyUp stage 65/97\n") << "no focus: the stage hears keys";
    r.focus.setStageFocus(a);
    r.rec.take();
    r.keys.keyDown(TevixKey(kKeyEscape, true));
    EXPECT_EQ(r.rec.take(), "keyDown a 27/27\n");
    // True because the Escape key down above is still waiting for its key up.
    EXPECT_TRUE(r.keys.keyUp(TevixKey(kKeyEscape, true)));
    r.rec.take();
    EXPECT_FALSE(r.keys.keyUp(TevixKey('x', false))) << "an unmatched key up is ignored";
    EXPECT_EQ(r.rec.take(), "");
    // The same unmatched key up as above, so only the content version accounts for the different
    // result.
    r.keys.contentVersion = 7;
    EXPECT_TRUE(r.keys.keyUp(TevixKey('x', false))) << "older content hears it";
    r.keys.contentVersion = 17;
    r.rec.take();

    // A cancelled key down drops its key press unless forced.
    r.rec.cancelKeys = true;
    bool cancelled = false;
    r.keys.keyDown(TevixKey('b', false), &cancelled);
    EXPECT_TRUE(cancelled);
    r.rec.cancelKeys = false;
    r.rec.take();
    // The cancelled key down is remembered until its key press arrives, which then returns false
    // and sends no textInput. The next uncancelled key down of the same key lets text through
    // again.
    EXPECT_FALSE(r.keys.keyPress(TevixKey('b', false)));
    EXPECT_EQ(r.rec.take(), "");
    r.keys.keyDown(TevixKey('b', false), &cancelled);
    EXPECT_FALSE(cancelled);
    r.rec.take();
    EXPECT_TRUE(r.keys.keyPress(TevixKey('b', false)));
    EXPECT_EQ(r.rec.take(), "textInput a 0/98\n");
    // Edit commands go to the focused object; keys without text make none.
    r.keys.keyPress(TevixKey(kKeyCopy, true));
    // Home has character code 0, so it adds no textInput and the log holds only the copy.
    r.keys.keyPress(TevixKey(kKeyHome, true));
    EXPECT_EQ(r.rec.take(), "copy a 0/0\n");
}

TEST(TabOrder, ByPositionByTabIndexAndWrapping)
{
    {
        // No tabIndex: the key xmin / 3 + ymin * 2 orders (300, 0) before (0, 60).
        Rig r;
        SObject* root = r.s.list.getRoot();
        // By that key "right" is 100, "low" is 120 and "far" is 666 + 4000 = 4666. The depths run
        // in another order, so a walk by depth would fail here.
        r.item(root, "low", 1, 0, 60);
        r.item(root, "right", 2, 300, 0);
        r.item(root, "far", 3, 2000, 2000);
        EXPECT_EQ(r.tabs(4), "right low far right ") << "wraps to the first";
        // The four steps above ended on "right", the first, so one step back wraps to "far" and
        // the next reaches "low".
        EXPECT_EQ(r.tabs(2, true), "far low ");
        // Starts at a value that cannot be taken for the reported 1. The highlight is on "low":
        // the first call moves to "far", the second runs past the end.
        int wrap = 5;
        r.focus.moveTabFocus(false, false, &wrap);
        r.focus.moveTabFocus(false, false, &wrap);
        EXPECT_EQ(wrap, 1) << "past the end with wrapOut";
        EXPECT_EQ(Recorder::name(r.focus.focusRectObject()), "far") << "the highlight stays";
    }
    {
        // With a tabIndex somewhere only indexed objects take part, by index,
        // ties in collection order.
        Rig r;
        SObject* root = r.s.list.getRoot();
        // At the origin it would come first by position, but without a tabIndex it drops out as
        // soon as another object has one.
        r.item(root, "none", 1, 0, 0);
        r.item(root, "three", 2, 100, 0)->setTabIndex(3);
        r.item(root, "oneA", 3, 200, 0)->setTabIndex(1);
        r.item(root, "oneB", 4, 0, 200)->setTabIndex(1);
        EXPECT_EQ(r.tabs(4), "oneA oneB three oneA ");
    }
    {
        // A button's children and a tabChildren-false subtree are not tab
        // objects; disabled objects drop out; invisible ones too.
        Rig r;
        SObject* root = r.s.list.getRoot();
        // Not in button mode, so the group is no stop itself, yet its child is still found.
        SObject* group = r.s.sprite(root, 1, makeMatrix(1, 0, 0, 1, 0, 0));
        group->setName("group");
        r.item(group, "inGroup", 1, 0, 0);
        SObject* hidden = r.s.sprite(root, 2, makeMatrix(1, 0, 0, 1, 0, 0));
        r.item(hidden, "inHidden", 1, 400, 0);
        r.props.hidden[hidden] = true;
        SObject* off = r.item(root, "off", 3, 800, 0);
        r.props.enabled[off] = false;
        SObject* unseen = r.item(root, "unseen", 4, 1200, 0);
        unseen->setFlag(SObject::kVisible, false);
        r.item(root, "last", 5, 1600, 0);
        // Three steps over two stops come back to the first, which shows that none of the other
        // objects joined the order.
        EXPECT_EQ(r.tabs(3), "inGroup last inGroup ");
    }
    {
        Rig r;
        EXPECT_EQ(r.tabs(1), "- ") << "nothing to tab to";
    }
}

TEST(Focus, EventsCancellationArrowsAndActivation)
{
    Rig r;
    SObject* root = r.s.list.getRoot();
    SObject* a = r.item(root, "a", 1, 0, 0);
    SObject* b = r.item(root, "b", 2, 1000, 0);
    r.item(root, "c", 3, 2000, 0);
    r.item(root, "d", 4, 1000, 1000);
    r.focus.setStageFocus(a);
    r.focus.setStageFocus(a);
    r.focus.setStageFocus(b, 9);
    EXPECT_EQ(r.rec.take(), "focusIn a\nfocusOut a rel b\nfocusIn b rel a\n") << "the same focus twice raises nothing";

    r.rec.cancelFocusChange = true;
    r.focus.moveTabFocus(false, false);
    // The event goes to the object that has the focus, and the related object is where the tab
    // would have led: "a", first in tab order, although "b" holds the stage focus.
    EXPECT_EQ(r.rec.take(), "keyFocusChange b rel a\n");
    EXPECT_EQ(r.focus.stageFocus(), b) << "a cancelled change leaves the focus";
    r.rec.cancelFocusChange = false;

    r.focus.setFocusRectObject(a);
    r.rec.take();
    // Each arrow starts where the last one ended. With a, b and c in a row and d below b, the path
    // is a, b, c, b, d, b.
    const struct {
        int32_t key;
        const char* expected;
    } moves[] = {{kKeyRight, "b"}, {kKeyRight, "c"}, {kKeyLeft, "b"}, {kKeyDown, "d"}, {kKeyUp, "b"}};
    for (const auto& m : moves) {
        r.keys.keyPress(TevixKey(m.key, true));
        EXPECT_EQ(Recorder::name(r.focus.focusRectObject()), m.expected) << m.key;
    }
    r.rec.take();
    // Enter clicks the highlighted object, which the arrows left on "b".
    r.keys.keyPress(TevixKey(kKeyEnter, true));
    EXPECT_EQ(r.rec.take(), "click b\n");

    // Objects that go away: the focus and the highlight are dropped.
    root->destroyChildren();
    r.s.list.keyboardFocus = b; // stale, as a list that was not told would hold it
    r.focus.forgetDead();
    EXPECT_EQ(r.focus.stageFocus(), nullptr);
    EXPECT_EQ(r.focus.focusRectObject(), nullptr);
    EXPECT_FALSE(r.focus.activateFocusRect(0, 0));
    r.keys.keyDown(TevixKey(kKeyTab, true));
    r.keys.keyPress(TevixKey(kKeyTab, true));
    // With no object left to go to, the change event is sent to the stage without a related
    // object. Tab has character code 9 but makes no textInput.
    EXPECT_EQ(r.rec.take(), "keyDown stage 9/9\nkeyFocusChange stage\n");
}

} // namespace
