// The player's operations for what goes (the stage's script object, a
// movie, a display list), its services to text fields (the caret shown past
// a soft keyboard, the pointer for styled links), the descriptor's depth and
// stencil, and the records it makes on first use.
#include "tests/player/render_Scenes.h"

#include "player/LegacyScriptSide.h"
#include "player/NetworkDetector.h"
#include "player/PlayerWindow.h"
#include "player/StageLayout.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/EditText.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "text/TextStyleSheet.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Stands in for the host's window: it shows whichever list the test sets and keeps each caret and
// field rectangle the player passes, in order.
struct TestWindow : PlayerWindow {
    DisplayList* list = nullptr;
    std::vector<std::pair<SRECT, SRECT>> reveals;
    View* view() const override { return nullptr; }
    DisplayList* displayList() const override { return list; }
    void revealTextCaret(const SRECT& caret, const SRECT& field) override { reveals.push_back({caret, field}); }
};

struct TestScriptHost : MovieScriptHost {
    // What the player is told when it asks whether the running code is subject to the depth and
    // stencil check.
    bool depthSwitch = false;
    std::vector<const ScriptPlayer*> forgotten;
    bool runningCodeChecksDepthAndStencil() override { return depthSwitch; }
    void forgetMovie(const ScriptPlayer* movie) override { forgotten.push_back(movie); }
};

struct TestLegacySide : LegacyScriptSide {
    std::vector<const ScriptPlayer*> forgotten;
    void actionPhase(double, double, double) override {}
    void betweenFrames(double) override {}
    void forgetMovie(const ScriptPlayer* movie) override { forgotten.push_back(movie); }
};

// The hook is a free function with no object of its own, so its record lives here and the test
// empties it before use.
std::vector<SObject*> unboundNodes;
void recordUnbind(SObject* node)
{
    unboundNodes.push_back(node);
    // The hook does the clearing itself. A null scriptObject after detachStage therefore shows
    // that the node really went through it.
    node->scriptObject = nullptr;
}

// A DefineEditText of `text` (2080 x 600 twips), editable unless readOnly.
std::vector<uint8_t> editText(uint16_t id, const std::string& text)
{
    // Fields follow the order of the tag: id, bounds, flags, variable name, initial text. With
    // kHasText as the one flag set, none of the optional font, colour or layout fields may be
    // written between the flags and the names.
    qeltest::ByteWriter b;
    b.u16(id).rect(0, 2080, 0, 600).u16(RichEdit::kHasText);
    b.string("");
    b.string(text);
    return qeltest::tag(37, b.take());
}

// Depth first, a node before its children, so the field nearest the front of the tree wins. Gives
// null when there is none; `n` itself must not be null.
SObject* firstEditText(SObject* n)
{
    if (n->characterKind == SObject::kEditText)
        return n;
    for (SObject* c = n->firstChild; c; c = c->nextSibling)
        if (SObject* f = firstEditText(c))
            return f;
    return nullptr;
}

class PlayerLists : public PlayerFixture {};

TEST_F(PlayerLists, DetachStageUnbindsTheRootsScriptObjectOnly)
{
    CorePlayer player(settings());
    // The hook is static and so shared by all players. It is put back before the expectations, so
    // that a failing one can't leave the recorder installed for later tests.
    auto saved = SObject::scriptUnbindHook;
    SObject::scriptUnbindHook = &recordUnbind;
    unboundNodes.clear();
    SObject* root = player.mainDisplayList()->getRoot();
    player.detachStage(); // nothing bound: nothing to do
    EXPECT_TRUE(unboundNodes.empty());
    // Any non-null address will do as the bound object, because recordUnbind never looks inside
    // it.
    int stageObject = 0;
    root->scriptObject = &stageObject;
    player.detachStage();
    SObject::scriptUnbindHook = saved;
    EXPECT_EQ(unboundNodes, std::vector<SObject*>{root});
    EXPECT_EQ(root->scriptObject, nullptr);
}

TEST_F(PlayerLists, RemoveDisplayListLeavesThePlayerAndItsWindow)
{
    CorePlayer player(settings());
    DisplayHost host;
    // Two lists beside the player's own, of which the window will show `extra`. Removing each in
    // turn separates what happens to any list from what happens to the window's.
    DisplayList extra(&host), other(&host);
    player.displayLists()->add(&extra);
    player.displayLists()->add(&other);
    TestWindow window;
    window.list = &extra;
    player.setWindow(&window);
    SObject focused;
    extra.keyboardFocus = &focused;

    player.removeDisplayList(&other); // not the window's: the window stays
    EXPECT_EQ(player.window(), &window);
    EXPECT_FALSE(player.displayLists()->contains(&other));
    // Taking away the list the window shows also detaches the window, and the list's focus is
    // cleared so that it no longer points at a node.
    player.removeDisplayList(&extra);
    EXPECT_EQ(player.window(), nullptr);
    EXPECT_FALSE(player.displayLists()->contains(&extra));
    EXPECT_EQ(extra.keyboardFocus, nullptr);
    // The main list isn't touched by the removal of the others.
    EXPECT_TRUE(player.displayLists()->contains(player.mainDisplayList()));
}

TEST_F(PlayerLists, ForgetMovieTellsTheScriptSides)
{
    CorePlayer player(settings());
    TestScriptHost script;
    TestLegacySide legacy;
    player.setScriptHost(&script);
    player.setLegacyScriptSide(&legacy);
    ScriptPlayer movie(&player);
    player.forgetMovie(&movie);
    // A null movie is passed on to neither side, which is why both records below hold a single
    // entry.
    player.forgetMovie(nullptr);
    EXPECT_EQ(script.forgotten, std::vector<const ScriptPlayer*>{&movie});
    EXPECT_EQ(legacy.forgotten, std::vector<const ScriptPlayer*>{&movie});
    // Both sides are declared after the player and so are destroyed before it. Clearing the
    // pointers first keeps the player from calling them while it shuts down.
    player.setScriptHost(nullptr);
    player.setLegacyScriptSide(nullptr);
}

TEST_F(PlayerLists, TheFocusedFieldsCaretGoesToTheWindowInStageTwips)
{
    // In twips, so the field's corner lies at 20, 10 in pixels. The pointer checks at the end
    // subtract exactly that.
    qeltest::Matrix at = qeltest::Matrix::translate(400, 200);
    rendertest::Place p;
    p.character = 2, p.matrix = &at;
    auto bytes = rendertest::movie(200, 100, {editText(2, "hello"), rendertest::place3(p)});
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("field.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(200, 100); // the window's twips are the stage's
    DisplayList& list = *player.mainDisplayList();
    SObject* node = firstEditText(list.getRoot());
    ASSERT_NE(node, nullptr);
    EditTextField* field = editTextField(*node);
    ASSERT_NE(field, nullptr);
    TestWindow window;
    window.list = &list;

    EXPECT_FALSE(player.revealFocusedTextCaret(list)); // no focus, no window
    list.keyboardFocus = node;
    EXPECT_FALSE(player.revealFocusedTextCaret(list)); // no window
    player.setWindow(&window);
    // An empty selection is a caret; this one stands after "he".
    field->edit.setSelection(2, 2);
    ASSERT_TRUE(player.revealFocusedTextCaret(list));
    ASSERT_EQ(window.reveals.size(), 1u);
    auto [caret, bounds] = window.reveals[0];
    // The field's own rectangle starts at 0, 0 and is 2080 wide. Moved by 400, 200 it runs from
    // 400 to 2480, which shows that the window gets stage coordinates and not the field's.
    EXPECT_EQ(bounds.xmin, 400);
    EXPECT_EQ(bounds.ymin, 200);
    EXPECT_EQ(bounds.xmax, 400 + 2080);
    // A caret inside the field, after the first two characters.
    EXPECT_GT(caret.xmin, bounds.xmin);
    EXPECT_LT(caret.xmin, bounds.xmax);
    EXPECT_GE(caret.ymin, bounds.ymin);
    EXPECT_GT(caret.ymax, caret.ymin);

    // A field that takes no edits (read-only, or styled) shows no caret.
    field->edit.setFlag(RichEdit::kReadOnly, true);
    EXPECT_FALSE(player.revealFocusedTextCaret(list));
    field->edit.setFlag(RichEdit::kReadOnly, false);

    // Only a styled field hears the pointer, in its own pixels.
    EXPECT_EQ(player.forwardMouseToTextFields(30, 15), 0);
    EXPECT_FALSE(field->linkPointer);
    // A style sheet turns both answers round: the field stops showing a caret and begins to hear
    // the pointer. The return value counts the fields reached, 0 before and 1 now.
    auto sheet = std::make_shared<TextStyleSheet>();
    sheet->parseCSS("a:hover { color: #ff0000; }");
    field->edit.setStyleSheet(sheet);
    EXPECT_FALSE(player.revealFocusedTextCaret(list));
    EXPECT_EQ(player.forwardMouseToTextFields(30, 15), 1);
    EXPECT_TRUE(field->linkPointer);
    // The pointer comes in stage pixels and the field stores it from its own corner: 30, 15
    // becomes 10, 5.
    EXPECT_DOUBLE_EQ(field->linkPointerX, 30 - 20);
    EXPECT_DOUBLE_EQ(field->linkPointerY, 15 - 10);
    // The window is destroyed before the player, so the player must let go of it here.
    player.setWindow(nullptr);
}

TEST_F(PlayerLists, DepthAndStencilFollowTheDescriptorUnderTheSwitch)
{
    // A request is turned down only if the switch is on, a descriptor is set and the two disagree.
    // Descriptor 1 with a request for false fails; with the switch off the same pair passes.
    struct Case {
        int descriptor; // -1 none
        bool switchOn, requested, allowed;
    } cases[] = {
        {-1, true, true, true},  {-1, true, false, true}, {1, false, false, true},
        {1, true, true, true},   {1, true, false, false}, {0, true, true, false},
        {0, true, false, true},
    };
    CorePlayer player(settings());
    TestScriptHost script;
    player.setScriptHost(&script);
    for (const Case& c : cases) {
        player.setDepthAndStencil(c.descriptor);
        script.depthSwitch = c.switchOn;
        EXPECT_EQ(player.checkDepthAndStencil(c.requested), c.allowed)
            << c.descriptor << " " << c.switchOn << " " << c.requested;
        // The check only answers: it must not alter the descriptor it compares with.
        EXPECT_EQ(player.depthAndStencil(), c.descriptor);
    }
    player.setScriptHost(nullptr);
    player.setDepthAndStencil(1);
    // The same descriptor and request are refused in the table when the switch is on. With no host
    // to ask, they pass.
    EXPECT_TRUE(player.checkDepthAndStencil(false)); // no script side: no switch
}

// The factory is a free function, so the counts of detectors made and started are kept outside the
// test.
int detectorsMade = 0, detectorStarts = 0;
struct CountingDetector : NetworkDetector {
    void start() override { detectorStarts++; }
};
std::unique_ptr<NetworkDetector> makeDetector(CorePlayer&)
{
    detectorsMade++;
    return std::make_unique<CountingDetector>();
}

TEST_F(PlayerLists, RecordsMadeOnFirstUse)
{
    CorePlayer player(settings());
    CorePlayer::ExternalInterfaceData& data = player.externalInterfaceData();
    // The same address twice: the record is made once and then kept, so callers may hold on to the
    // reference while the player lives.
    EXPECT_EQ(&data, &player.externalInterfaceData());
    EXPECT_EQ(data.player, &player);
    EXPECT_FALSE(data.available);
    EXPECT_EQ(data.callbacks, nullptr);

    installNetworkDetectorFactory(nullptr);
    // Without a factory there is no detector, and callers have to expect null.
    EXPECT_EQ(player.networkDetector(), nullptr);
    installNetworkDetectorFactory(&makeDetector);
    // A fresh player, so the result doesn't depend on whether the first one remembers that it got
    // no detector.
    CorePlayer second(settings());
    NetworkDetector* d = second.networkDetector();
    EXPECT_NE(d, nullptr);
    EXPECT_EQ(second.networkDetector(), d);
    // Asked twice, the player made and started a single detector.
    EXPECT_EQ(detectorsMade, 1);
    EXPECT_EQ(detectorStarts, 1);
    // The factory is shared by all players, so it is taken out again to keep later tests from
    // getting counting detectors.
    installNetworkDetectorFactory(nullptr);
}

} // namespace

// The host's zoom commands: halving the part shown about its centre, never
// below the view's size, a zoom that shows the whole frame again being no
// zoom, and the actual-size and home views.
TEST_F(PlayerLists, ZoomCommandsStayInsideTheFrameAndAboveTheViewSize)
{
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeMovie("zoom.swf", 1, 24 << 8)); // 11000 x 8000 twips
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(550, 400);
    // An empty rectangle stands for no zoom, here and after the steps below.
    ASSERT_TRUE(SRECT::isEmpty(player.zoomRect()));

    // The factor is 16.16 fixed point, so 0x8000 is one half. The width shown goes from 11000 to
    // 5500 around the centre at 5500, giving 2750 to 8250; the height goes from 8000 to 4000
    // around 4000.
    player.zoomBy(0x8000);
    const SRECT half = player.zoomRect();
    EXPECT_EQ(half.xmin, 2750);
    EXPECT_EQ(half.xmax, 8250);
    EXPECT_EQ(half.ymin, 2000);
    EXPECT_EQ(half.ymax, 6000);

    // Halving again and again stops at the view's size.
    for (int i = 0; i < 12; i++)
        player.zoomBy(0x8000);
    // Unbounded, thirteen halvings would leave a width of about 1. The width would already pass
    // below 550 at the fifth, 687 to 343, and is held at the view's size from there on.
    const SRECT least = player.zoomRect();
    EXPECT_EQ(least.xmax - least.xmin, 550);
    EXPECT_EQ(least.ymax - least.ymin, 400);
    EXPECT_GE(least.xmin, 0);
    EXPECT_LE(least.xmax, 11000);

    // Growing past the frame shows it whole: no zoom.
    player.zoomBy(0x1000000);
    EXPECT_TRUE(SRECT::isEmpty(player.zoomRect()));

    // Zooms in again so that zoom100 has a zoom to clear. It also switches the scale mode to
    // kNoScale, and homeView then sets kShowAll.
    player.zoomBy(0x8000);
    player.zoom100();
    EXPECT_TRUE(SRECT::isEmpty(player.zoomRect()));
    EXPECT_EQ(player.stageLayoutFlags() & StageLayoutFlags::kScaleModeMask, StageLayoutFlags::kNoScale);
    player.homeView();
    EXPECT_EQ(player.stageLayoutFlags() & StageLayoutFlags::kScaleModeMask, StageLayoutFlags::kShowAll);
}
