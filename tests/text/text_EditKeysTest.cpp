// Keys of a focused field through the key binding table: movement by
// character, word, line and document, deletion, typing and the refusals of
// fields that cannot be edited.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "tests/text/text_fixture.h"
#include "text/TextStyleSheet.h"

using namespace texttest;

namespace {

// mask: 1 control, 2 option, 4 shift, 8 command.
EditKey special(int32_t code, int mask = 0)
{
    // Each mask bit is tested alone, so modifiers combine by adding: special(1, 3) is key 1 with
    // control and option held. Setting special keeps these codes apart from characters, so
    // special(9) is the cut key and not a typed tab.
    EditKey k;
    k.code = code;
    k.special = true;
    k.control = mask & 1;
    k.option = mask & 2;
    k.shift = mask & 4;
    k.command = mask & 8;
    return k;
}

// Sets nothing but the code, so the key carries no modifiers and is taken as a character to
// insert.
EditKey typed(char16_t c)
{
    EditKey k;
    k.code = c;
    return k;
}

// Stands in for script. Text is appended to seen before the answer is given, so refused input is
// recorded too; returning false is how script cancels. Since seen is never cleared, expectations
// on it cover all input offered so far.
struct Recorder : EditHooks {
    std::u16string seen;
    bool cancel = false;
    bool textInput(std::u16string_view text) override
    {
        seen += text;
        return !cancel;
    }
};

// Runs one key per row against a new field and compares the return value, the text and both
// selection ends.
TEST(TextEditKeys, BindingTableMovesAndEdits)
{
    // These numbers mean keys when sent through special(); the rows also use 9 for cut, 12 for
    // select all and 32 for space.
    const int32_t kLeft = 1, kRight = 2, kHome = 3, kEnd = 4, kDelete = 6, kBackspace = 8, kEnter = 13, kUp = 14,
                  kDown = 15;
    struct Case {
        const char* name;
        const char* text;
        // Character indexes, where a line end counts as one. In "abcdef\rab\rxyz" the second line
        // starts at 7, so down from 5 wants column 5, finds two characters and stops at 9, before
        // the line end. Shift down from 1 reaches 7 + 1 = 8.
        int32_t anchor, caret;
        bool multiline;
        EditKey key;
        // Tells whether the field took the key, which is separate from whether anything changed:
        // backspace at the start is handled and leaves "ab" alone, while enter in a single-line
        // field is passed back unhandled.
        bool handled;
        const char* after;
        // Anchor and caret after the key, not the lower and higher index: shift left from 3 leaves
        // begin 3 and end 2.
        int32_t begin, end;
    } cases[] = {
        {"shift left extends by one", "abc", 3, 3, false, special(kLeft, 4), true, "abc", 3, 2},
        {"left collapses to the anchor before the caret", "abcd", 1, 3, false, special(kLeft), true, "abcd", 1, 1},
        {"left keeps a caret before its anchor", "abcd", 3, 1, false, special(kLeft), true, "abcd", 1, 1},
        {"right collapses to the later end", "abcd", 3, 1, false, special(kRight), true, "abcd", 3, 3},
        {"word right stops before the next word", "one two", 0, 0, false, special(kRight, 2), true, "one two", 4, 4},
        {"word left goes to the word start", "one two", 6, 6, false, special(kLeft, 2), true, "one two", 4, 4},
        {"word delete backward takes the word", "alpha beta", 10, 10, false, special(kBackspace, 2), true, "alpha ",
         6, 6},
        {"word delete backward takes spaces and word", "alpha   x", 8, 8, false, special(kBackspace, 2), true, "x", 0,
         0},
        {"word delete forward", "one two", 0, 0, false, special(kDelete, 2), true, " two", 0, 0},
        {"home goes to the document start", "ab\rcd", 4, 4, true, special(kHome), true, "ab\rcd", 0, 0},
        {"command up goes to the document start", "ab\rcd", 4, 4, true, special(kUp, 8), true, "ab\rcd", 0, 0},
        {"end goes to the document end", "ab\rcd", 1, 1, true, special(kEnd), true, "ab\rcd", 5, 5},
        {"shift end selects to the end", "ab\rcd", 1, 1, true, special(kEnd, 4), true, "ab\rcd", 1, 5},
        {"control left goes to the line start", "ab\rcd", 4, 4, true, special(kLeft, 1), true, "ab\rcd", 3, 3},
        {"command right goes to the line end", "ab\rcd", 0, 0, true, special(kRight, 8), true, "ab\rcd", 2, 2},
        {"up on the first line goes to 0", "abc", 2, 2, false, special(kUp), true, "abc", 0, 0},
        {"down clamps the column to a shorter line", "abcdef\rab\rxyz", 5, 5, true, special(kDown), true,
         "abcdef\rab\rxyz", 9, 9},
        {"shift down keeps the anchor", "abcdef\rab\rxyz", 1, 1, true, special(kDown, 4), true, "abcdef\rab\rxyz", 1,
         8},
        {"enter in a single-line field is not handled", "ab", 1, 1, false, special(kEnter), false, "ab", 1, 1},
        {"enter in a multiline field inserts a line end", "ab", 1, 1, true, special(kEnter), true, "a\rb", 2, 2},
        {"backspace at the start does nothing", "ab", 0, 0, false, special(kBackspace), true, "ab", 0, 0},
        {"backspace deletes the selection", "abcd", 1, 3, false, special(kBackspace), true, "ad", 1, 1},
        {"forward delete at the end does nothing", "ab", 2, 2, false, special(kDelete), true, "ab", 2, 2},
        {"forward delete takes the next character", "abc", 1, 1, false, special(kDelete), true, "ac", 1, 1},
        {"a character goes in at the caret", "ab", 1, 1, false, typed(u'x'), true, "axb", 2, 2},
        {"a character replaces the selection", "abcd", 1, 3, false, typed(u'x'), true, "axd", 2, 2},
        {"space is typed", "ab", 1, 1, false, special(32), true, "a b", 2, 2},
        {"select all", "abc", 1, 1, false, special(12), true, "abc", 0, 3},
        {"an unbound combination is not handled", "abc", 1, 1, false, special(kLeft, 3), false, "abc", 1, 1},
        {"cut without a clipboard keeps the text", "abc", 0, 3, false, special(9), false, "abc", 0, 3},
    };
    for (const Case& c : cases) {
        Field f(10, 300, 100);
        f.edit->setFlag(RichEdit::kMultiline, c.multiline);
        f.edit->setText(c.text, false);
        // The order of the two ends matters here, as some rows put the caret before the anchor.
        // Plain left goes to the lower end both for 1,3 and for 3,1, so a collapse that just
        // picked the anchor or the caret would fail one of them.
        f.edit->setSelection(c.anchor, c.caret);
        Recorder hooks;
        EXPECT_EQ(f.edit->onKey(c.key, &hooks), c.handled) << c.name;
        EXPECT_EQ(f.edit->getText(), c.after) << c.name;
        EXPECT_EQ(f.edit->selectionBegin(), c.begin) << c.name;
        EXPECT_EQ(f.edit->selectionEnd(), c.end) << c.name;
    }
}

// Follows a single field through accepted, cancelled and filtered typing, watching editCount to
// tell real edits from keys that merely were handled.
TEST(TextEditKeys, TypingAsksScriptFirstAndCountsEdits)
{
    Field f(10);
    f.edit->setText("ab", false);
    f.edit->setSelection(2, 2);
    Recorder hooks;
    uint32_t edits = f.edit->editCount();
    EXPECT_TRUE(f.edit->onKey(typed(u'c'), &hooks));
    EXPECT_EQ(f.edit->getText(), "abc");
    // The test relies on the count changing, not on how far it moves for one character.
    EXPECT_NE(f.edit->editCount(), edits);
    // A cancelled textInput leaves the text alone.
    hooks.cancel = true;
    edits = f.edit->editCount();
    // A cancelled character makes onKey return false. Pasting differs: a cancelled paste still
    // counts as handled.
    EXPECT_FALSE(f.edit->onKey(typed(u'd'), &hooks));
    EXPECT_EQ(f.edit->getText(), "abc");
    EXPECT_EQ(f.edit->editCount(), edits);
    // Both characters were offered, though just the first went in.
    EXPECT_EQ(hooks.seen, u"cd");
    // Moving the caret is not an edit.
    hooks.cancel = false;
    // The left key takes the caret from 3 to 2. With cancel off again, the count staying put can
    // be put down to the key being a movement.
    EXPECT_TRUE(f.edit->onKey(special(1), &hooks));
    EXPECT_EQ(f.edit->editCount(), edits);
    // A restricted character is offered to script but does not go in.
    f.edit->setRestrict(u"a-c", false);
    // Filtering by the restrict set comes after script was asked, and the key still counts as
    // handled although neither text nor count changes.
    EXPECT_TRUE(f.edit->onKey(typed(u'z'), &hooks));
    EXPECT_EQ(f.edit->getText(), "abc");
    EXPECT_EQ(f.edit->editCount(), edits);
}

// Overwrite mode belongs to the RichEdit class and not to a field, so it carries over from one
// field to the next. The test therefore has to switch it off again after each row and at its end.
TEST(TextEditKeys, OverwriteModeReplacesTypedCharacters)
{
    const EditKey kToggleInsert = special(5);
    struct Case {
        const char* name;
        const char* text;
        int32_t anchor, caret;
        // 0 sets no limit: the rows with 0 let the text grow past its first length.
        int32_t maxChars;
        const char16_t* typedText;
        const char* after;
        int32_t caretAfter;
    } cases[] = {
        {"a character replaces the next one", "abcd", 1, 1, 0, u"xy", "axyd", 3},
        {"at the end it is added", "ab", 2, 2, 0, u"xy", "abxy", 4},
        {"past the line's end it grows the line", "abc", 2, 2, 0, u"xyz", "abxyz", 5},
        {"a line end is never overwritten", "ab\rcd", 1, 1, 0, u"xyz", "axyz\rcd", 4},
        {"a selection is deleted first", "abcd", 1, 3, 0, u"x", "ax", 2},
        {"a full field still takes overwriting characters", "abcd", 1, 1, 4, u"xyz", "axyz", 4},
        {"but not more than it holds", "abcd", 3, 3, 4, u"xyz", "abcx", 4},
    };
    for (const Case& c : cases) {
        Field f(10, 300, 100);
        f.edit->setFlag(RichEdit::kMultiline, true);
        f.edit->setText(c.text, false);
        f.edit->setMaxChars(c.maxChars);
        f.edit->setSelection(c.anchor, c.caret);
        // The toggle flips the mode yet returns false, so the return value can't show whether it
        // worked; the mode itself is checked next.
        EXPECT_FALSE(f.edit->onKey(kToggleInsert, nullptr)) << "the toggle is reported as not handled";
        ASSERT_TRUE(RichEdit::overwriteMode()) << c.name;
        // Characters are sent one at a time because each decides anew whether to replace or
        // insert. In "ab\rcd" from 1, x replaces b, then y and z meet the line end and are
        // inserted before it, giving "axyz\rcd" with the caret at 4.
        for (const char16_t* t = c.typedText; *t; ++t)
            f.edit->onKey(typed(*t), nullptr);
        // With a selection, deletion and overwriting both happen: "abcd" with 1..3 selected
        // becomes "ad", then x replaces d, giving "ax". With maxChars 4 and the caret at 3, x
        // replaces d, and y and z would lengthen the text, so they are dropped.
        EXPECT_EQ(f.edit->getText(), c.after) << c.name;
        EXPECT_EQ(f.edit->selectionEnd(), c.caretAfter) << c.name;
        // The second toggle restores inserting, which the next row's first toggle counts on.
        f.edit->onKey(kToggleInsert, nullptr);
        ASSERT_FALSE(RichEdit::overwriteMode()) << c.name;
    }
    // Script text always inserts, and a field that cannot be edited does not
    // flip the mode.
    Field f(10);
    f.edit->setText("abcd", false);
    RichEdit::setOverwriteMode(true);
    // Overwriting would have given "axcd"; b surviving shows that replaceText ignores the mode.
    f.edit->replaceText(1, 1, u"x");
    EXPECT_EQ(f.edit->getText(), "axbcd");
    f.edit->setFlag(RichEdit::kReadOnly, true);
    // The mode was on before this key, so it must still be on afterwards; a toggle that ignored
    // the read-only flag would turn it off.
    f.edit->onKey(kToggleInsert, nullptr);
    EXPECT_TRUE(RichEdit::overwriteMode());
    // Later tests that type text expect inserting, and they share this mode.
    RichEdit::setOverwriteMode(false);
}

// Three kinds of refusal: read-only and style-sheet fields reject changes but still move and
// select, while a field with kNoSelect refuses the movement key as well.
TEST(TextEditKeys, FieldsThatCannotBeEditedStillMove)
{
    Field readOnly(10);
    readOnly.edit->setText("abc", false);
    readOnly.edit->setFlag(RichEdit::kReadOnly, true);
    readOnly.edit->setSelection(1, 1);
    EXPECT_FALSE(readOnly.edit->onKey(typed(u'x'), nullptr));
    EXPECT_FALSE(readOnly.edit->onKey(special(8), nullptr));
    EXPECT_TRUE(readOnly.edit->onKey(special(2), nullptr));
    EXPECT_EQ(readOnly.edit->getText(), "abc");
    EXPECT_EQ(readOnly.edit->selectionEnd(), 2);

    // It is the style sheet on an HTML field that bars editing here; no read-only flag is set, and
    // the sheet itself is empty.
    Field styled(10);
    styled.edit->setFlag(RichEdit::kHtml, true);
    styled.edit->setStyleSheet(std::make_shared<TextStyleSheet>());
    styled.edit->setText("<p>abc</p>", true);
    styled.edit->setSelection(0, 0);
    EXPECT_FALSE(styled.edit->onKey(special(6), nullptr));
    // Shift and end select from 0 to 3, counted in shown characters: the tags of "<p>abc</p>" take
    // no index.
    EXPECT_TRUE(styled.edit->onKey(special(4, 4), nullptr));
    EXPECT_EQ(styled.edit->getText(), "abc");
    EXPECT_EQ(styled.edit->selectionEnd(), 3);

    Field fixed(10);
    fixed.edit->setText("abc", false);
    fixed.edit->setFlag(RichEdit::kNoSelect, true);
    fixed.edit->setSelection(1, 1);
    // The key is refused, so the caret stays at the 1 that setSelection gave it.
    EXPECT_FALSE(fixed.edit->onKey(special(2), nullptr));
    EXPECT_EQ(fixed.edit->selectionEnd(), 1);
}

TEST(TextEditKeys, CaretPositionUnderAPoint)
{
    // 20 px DejaVu Sans lines of 23 px (2 px gutter at the top), "ab" then "cd".
    Field f(10, 300, 100);
    f.edit->setFlag(RichEdit::kMultiline, true);
    f.edit->setText("ab\rcd", false);
    // Advances are measured instead of written as pixels, so the rows can aim at either side of a
    // glyph's middle: 0.4 of an advance falls before it and 0.6 after it.
    const double a = dejavuAdvance('a', 20), b = dejavuAdvance('b', 20);
    struct Case {
        double x, y;
        // With 23 px lines below the gutter, the first covers y 2 to 25 and the second 25 to 48,
        // so 35 hits "cd", which starts at 3. A point past the end of the first line gives 2,
        // before the line end, and not 3, which would be the next line.
        int32_t index;
    } cases[] = {
        {2 + a * 0.4, 10, 0},      // nearer the start of a
        {2 + a * 0.6, 10, 1},      // nearer its end
        {2 + a + b + 50, 10, 2},   // right of the line: before its line end
        {-10, -10, 0},             // above and left: the first line's start
        {2 + 1, 35, 3},            // the second line
        {2 + 500, 95, 5},          // below the text: the last line
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.edit->pointToCharPos(c.x, c.y), c.index) << c.x << "," << c.y;
    // Double clicking a word followed by a space selects the word alone.
    Field w(10, 300, 100);
    w.edit->setText("one two three", false);
    // Index 5 is the w of "two", which spans 4 to 7; ending at 8 would mean the following space
    // was taken too.
    w.edit->selectWordAt(5);
    EXPECT_EQ(w.edit->selectionBegin(), 4);
    EXPECT_EQ(w.edit->selectionEnd(), 7);
}

// A clipboard the field's owner keeps; empty means it holds no text.
struct ClipboardHooks : Recorder {
    std::optional<std::u16string> clip;
    bool clipboardText(std::u16string& out) override
    {
        // Returning false reports that there is no text to paste, and out is left as it was.
        if (!clip)
            return false;
        out = *clip;
        return true;
    }
    bool setClipboardText(std::u16string_view text) override
    {
        // The view doesn't own its characters, so they are copied to outlive the call.
        clip = std::u16string(text);
        return true;
    }
};

// Each row starts with its own field and clipboard and checks both afterwards, since a refused cut
// or copy must leave the clipboard as well as the text alone.
TEST(TextEditKeys, CutCopyAndPasteThroughTheClipboard)
{
    const int32_t kCut = 9, kCopy = 10, kPaste = 11;
    enum Kind { kPlain, kPassword, kReadOnly };
    struct Case {
        const char* name;
        // The content version passed to the field. It decides what a pasted lone CR becomes in a
        // multiline field: version 13 turns it into a line feed, version 10 keeps it.
        int version;
        Kind kind;
        bool multiline;
        const char* restrict;
        int32_t maxChars;
        const char* text;
        int32_t anchor, caret;
        int32_t key;
        const char16_t* clipBefore; // null: the clipboard holds nothing
        bool handled;
        // In this form ~ shows a CR, ^ a line feed and | the break between lines. Pasting
        // "a\r\nb\rc" into version 13 gives "a~|^|b^|c": the CR before the line feed stays, the
        // lone one is changed, and the caret lands at 6 because all six characters are kept.
        const char* lines;          // Field::lines of the text after
        // Null means the clipboard must still be empty after the key.
        const char16_t* clipAfter;
        int32_t caretAfter;
    } cases[] = {
        {"copy takes the selection", 10, kPlain, false, nullptr, 0, "abcd", 1, 3, kCopy, u"old", true, "abcd", u"bc", 3},
        {"copy of an empty selection", 10, kPlain, false, nullptr, 0, "abcd", 2, 2, kCopy, u"old", false, "abcd",
         u"old", 2},
        {"a password stays in its field", 10, kPassword, false, nullptr, 0, "abcd", 0, 4, kCopy, u"old", false,
         "abcd", u"old", 4},
        {"cut takes the selection out", 10, kPlain, false, nullptr, 0, "abcd", 3, 1, kCut, nullptr, true, "ad", u"bc",
         1},
        {"cut of a password", 10, kPassword, false, nullptr, 0, "abcd", 1, 3, kCut, nullptr, false, "abcd", nullptr,
         3},
        {"cut in a read-only field", 10, kReadOnly, false, nullptr, 0, "abcd", 1, 3, kCut, nullptr, false, "abcd",
         nullptr, 3},
        {"copy in a read-only field", 10, kReadOnly, false, nullptr, 0, "abcd", 1, 3, kCopy, nullptr, true, "abcd",
         u"bc", 3},
        {"paste replaces the selection", 10, kPlain, false, nullptr, 0, "abcd", 1, 3, kPaste, u"xy", true, "axyd",
         u"xy", 3},
        {"paste of nothing", 10, kPlain, false, nullptr, 0, "abcd", 1, 1, kPaste, nullptr, false, "abcd", nullptr, 1},
        {"paste in a read-only field", 10, kReadOnly, false, nullptr, 0, "ab", 1, 1, kPaste, u"x", false, "ab", u"x",
         1},
        {"a single-line field joins the lines", 10, kPlain, false, nullptr, 0, "", 0, 0, kPaste, u"a\r\nb\rc", true,
         "abc", u"a\r\nb\rc", 3},
        {"newer multiline content makes a lone CR a line feed", 13, kPlain, true, nullptr, 0, "", 0, 0, kPaste,
         u"a\r\nb\rc", true, "a~|^|b^|c", u"a\r\nb\rc", 6},
        {"older multiline content keeps the CR", 10, kPlain, true, nullptr, 0, "", 0, 0, kPaste, u"a\r\nb\rc", true,
         "a~|^|b~|c", u"a\r\nb\rc", 6},
        {"restrict filters pasted text", 10, kPlain, false, "a-z", 0, "", 0, 0, kPaste, u"Hi 42 yo", true, "hiyo",
         u"Hi 42 yo", 4},
        {"maxChars cuts pasted text", 10, kPlain, false, nullptr, 4, "ab", 2, 2, kPaste, u"xyz", true, "abxy",
         u"xyz", 4},
        {"maxChars counts the replaced selection", 10, kPlain, false, nullptr, 4, "abcd", 1, 3, kPaste, u"xyz",
         true, "axyd", u"xyz", 3},
    };
    for (const Case& c : cases) {
        Field f(c.version, 300, 100);
        f.edit->setFlag(RichEdit::kMultiline, c.multiline);
        f.edit->setText(c.text, false);
        f.edit->setFlag(RichEdit::kPassword, c.kind == kPassword);
        f.edit->setFlag(RichEdit::kReadOnly, c.kind == kReadOnly);
        // The string is widened one char at a time, which holds for ASCII sets such as "a-z". With
        // that set, "Hi 42 yo" pastes as "hiyo": H goes in as h, while digits and spaces are
        // dropped.
        if (c.restrict)
            f.edit->setRestrict(std::u16string(c.restrict, c.restrict + std::strlen(c.restrict)), false);
        // The limit counts what remains after the selection is removed. "abcd" with two characters
        // selected and a limit of 4 has room for two, so "xyz" is cut to "xy" and the result is
        // "axyd".
        f.edit->setMaxChars(c.maxChars);
        f.edit->setSelection(c.anchor, c.caret);
        ClipboardHooks hooks;
        if (c.clipBefore)
            hooks.clip = c.clipBefore;
        EXPECT_EQ(f.edit->onKey(special(c.key), &hooks), c.handled) << c.name;
        EXPECT_EQ(f.lines(), c.lines) << c.name;
        EXPECT_EQ(hooks.clip.has_value(), c.clipAfter != nullptr) << c.name;
        // Reading an empty optional is undefined, so the contents are compared just when both
        // sides hold text; the check above already reports a mismatch in presence.
        if (c.clipAfter && hooks.clip) {
            EXPECT_EQ(*hooks.clip, c.clipAfter) << c.name;
        }
        EXPECT_EQ(f.edit->selectionEnd(), c.caretAfter) << c.name;
    }
}

TEST(TextEditKeys, PasteAsksScriptFirst)
{
    Field f(10);
    f.edit->setText("ab", false);
    f.edit->setSelection(1, 1);
    ClipboardHooks hooks;
    hooks.clip = u"xy";
    hooks.cancel = true;
    uint32_t edits = f.edit->editCount();
    // Script is offered the whole pasted text in one call. Cancelling leaves text and edit count
    // untouched, yet the key is still reported as handled.
    EXPECT_TRUE(f.edit->onKey(special(11), &hooks));
    EXPECT_EQ(hooks.seen, u"xy");
    EXPECT_EQ(f.edit->getText(), "ab");
    EXPECT_EQ(f.edit->editCount(), edits);
    hooks.cancel = false;
    EXPECT_TRUE(f.edit->onKey(special(11), &hooks));
    EXPECT_EQ(f.edit->getText(), "axyb");
    // The caret ends behind the pasted text: 1 + 2 characters.
    EXPECT_EQ(f.edit->selectionEnd(), 3);
}

TEST(TextEditKeys, FocusRemembersTheSelection)
{
    Field f(10);
    f.edit->setText("alpha beta", false);
    // Never focused, nothing remembered: gaining focus selects everything.
    f.edit->setFocus(true);
    EXPECT_EQ(f.edit->selectionBegin(), 0);
    EXPECT_EQ(f.edit->selectionEnd(), 10);
    // Set backwards, with the anchor at 6 and the caret at 3, so the checks below also show that
    // the direction is remembered.
    f.edit->setSelection(6, 3);
    // Losing focus hides the selection; script still reads it.
    f.edit->setFocus(false);
    // Without focus the plain getters give 0, so code that needs the remembered range has to use
    // the shown ones.
    EXPECT_EQ(f.edit->selectionBegin(), 0);
    EXPECT_EQ(f.edit->selectionEnd(), 0);
    EXPECT_EQ(f.edit->shownSelectionBegin(), 6);
    EXPECT_EQ(f.edit->shownSelectionEnd(), 3);
    // Text made shorter meanwhile: the remembered selection is clamped.
    f.edit->setText("alpha", false);
    // The new text has 5 characters, so the anchor moves from 6 to 5, while the caret at 3 still
    // fits and stays.
    EXPECT_EQ(f.edit->shownSelectionBegin(), 5);
    // This time something is remembered, so focus brings back 5 and 3 instead of selecting
    // everything.
    f.edit->setFocus(true);
    EXPECT_EQ(f.edit->selectionBegin(), 5);
    EXPECT_EQ(f.edit->selectionEnd(), 3);
    EXPECT_EQ(f.edit->shownSelectionEnd(), 3);
}

}  // namespace

// Composed text sits in the field as a provisional range. A further setComposition replaces that
// range, and confirmComposition swaps it for typed text or, if script cancels, removes it.
TEST(TextEditKeys, InputMethodComposition)
{
    Field f(10);
    f.edit->setText("ab", false);
    f.edit->setSelection(2, 2);
    f.edit->setRestrict(u"a-z", false);
    f.edit->setMaxChars(6);
    // Three composed characters with selection 1..1: the caret after the
    // first; composed text is untyped, so restrict and maxChars wait.
    EXPECT_TRUE(f.edit->setComposition(u"x1yz9", 1, 1));
    // Seven characters stand in a field limited to 6, with a 1 outside the restrict set. The
    // selection is relative to the composed text, so 1..1 becomes 2 + 1 = 3.
    EXPECT_EQ(f.edit->getText(), "abx1yz9");
    EXPECT_EQ(f.edit->selectionBegin(), 3);
    EXPECT_EQ(f.edit->selectionEnd(), 3);
    EXPECT_EQ(f.edit->compositionBegin(), 2);
    EXPECT_EQ(f.edit->compositionEnd(), 7);
    // The next composition replaces the last one; its selection is clamped
    // to the composed text.
    EXPECT_TRUE(f.edit->setComposition(u"xy", 0, 9));
    EXPECT_EQ(f.edit->getText(), "abxy");
    // The asked end 9 is cut to the two composed characters, giving 2 + 0 and 2 + 2.
    EXPECT_EQ(f.edit->selectionBegin(), 2);
    EXPECT_EQ(f.edit->selectionEnd(), 4);
    // Confirming asks script first and commits as typed text: the restrict
    // set and maxChars apply.
    Recorder hooks;
    EXPECT_TRUE(f.edit->confirmComposition(u"q7rst", &hooks));
    EXPECT_EQ(hooks.seen, u"q7rst");
    // The composed "xy" goes first, the 7 is filtered out, and "ab" plus "qrst" makes exactly the
    // 6 characters allowed. Script was still offered the unfiltered text.
    EXPECT_EQ(f.edit->getText(), "abqrst");
    EXPECT_FALSE(f.edit->hasComposition());
    // Nothing to confirm now.
    EXPECT_FALSE(f.edit->confirmComposition(u"zz", &hooks));
    EXPECT_EQ(hooks.seen, u"q7rst");
    // A cancelled confirmation removes the composed text.
    f.edit->setSelection(2, 2);
    // The composed text goes in at the caret, here in the middle of a field that is already full,
    // and pushes "qrst" along.
    EXPECT_TRUE(f.edit->setComposition(u"mm", 2, 2));
    EXPECT_EQ(f.edit->getText(), "abmmqrst");
    hooks.cancel = true;
    EXPECT_FALSE(f.edit->confirmComposition(u"m", &hooks));
    EXPECT_EQ(f.edit->getText(), "abqrst");
    // The caret had moved behind "mm", to 4; removing the composed text takes it back to where
    // composing began.
    EXPECT_EQ(f.edit->selectionEnd(), 2);
    // An empty composition clears the composed text; a read-only field
    // takes none.
    EXPECT_TRUE(f.edit->setComposition(u"kk", 2, 2));
    // Clearing counts as accepted, so it returns true, unlike the read-only refusal below.
    EXPECT_TRUE(f.edit->setComposition(u"", 0, 0));
    EXPECT_EQ(f.edit->getText(), "abqrst");
    f.edit->setFlag(RichEdit::kReadOnly, true);
    EXPECT_FALSE(f.edit->setComposition(u"kk", 0, 0));
    EXPECT_EQ(f.edit->getText(), "abqrst");
}

// Copies a partly bold range from one field and pastes it into four others, which differ in their
// flags, restrict set and script's answer, to show when the formatted form is used and when the
// plain one is.
TEST(TextEditKeys, RichClipboardKeepsFormats)
{
    // A clipboard that keeps the rich form beside the plain text, as the
    // host's does: it holds while the plain text is the one copied.
    struct RichBoard : Recorder {
        std::u16string plain;
        std::string html;
        bool richSet = false;
        bool clipboardText(std::u16string& out) override
        {
            // An empty string doubles as "no text" here, so out is written either way and the
            // return value tells the two apart.
            out = plain;
            return !plain.empty();
        }
        bool setClipboardText(std::u16string_view t) override
        {
            plain = t;
            // The formatted form belongs to the text it was copied with. If it stayed after a
            // plain copy, a later rich paste would insert the older text.
            html.clear();
            return true;
        }
        bool setRichClipboardText(std::u16string_view t, std::string_view h) override
        {
            plain = t;
            html = h;
            // Records that the copy came through the rich call; the plain call would leave this
            // false.
            richSet = true;
            return true;
        }
        bool richClipboardText(std::string& out) override
        {
            out = html;
            return !html.empty();
        }
    };
    const int32_t kCopy = 10, kPaste = 11;
    Field from(10);
    from.edit->setFlag(RichEdit::kMultiline, true);
    from.edit->setFlag(RichEdit::kRichClipboard, true);
    from.edit->setFlag(RichEdit::kHtml, true);
    from.edit->setText("<b>bold</b> plain", true);
    // The range takes "bold" and the first two characters after it, so it crosses the format
    // boundary and the copied HTML must mark just a part as bold.
    from.edit->setSelection(0, 6);
    RichBoard board;
    ASSERT_TRUE(from.edit->onKey(special(kCopy), &board));
    EXPECT_TRUE(board.richSet);
    EXPECT_EQ(board.plain, u"bold p");
    // The tag is looked for in upper case although the source was written with <b>: the HTML is
    // generated from the formats, not copied from the source.
    EXPECT_NE(board.html.find("<B>bold</B>"), std::string::npos) << board.html;
    // Pasted into another rich field: the bold run stays bold.
    Field to(10);
    to.edit->setFlag(RichEdit::kMultiline, true);
    to.edit->setFlag(RichEdit::kRichClipboard, true);
    to.edit->setFlag(RichEdit::kHtml, true);
    // The brackets show that the paste goes in at the caret and leaves its surroundings alone.
    to.edit->setText("[]", false);
    to.edit->setSelection(1, 1);
    ASSERT_TRUE(to.edit->onKey(special(kPaste), &board));
    EXPECT_EQ(to.edit->getText(), "[bold p]");
    // Checked before the next paste, because the same board goes on collecting in seen.
    EXPECT_EQ(board.seen, u"bold p");  // script heard the plain text first
    const std::string html = to.edit->getHtmlText();
    EXPECT_NE(html.find("<B>bold</B>"), std::string::npos) << html;
    // The caret counts characters and not markup: 1 + 6 for "bold p".
    EXPECT_EQ(to.edit->selectionEnd(), 7);
    // A field without the rich clipboard takes the plain text; so does a
    // rich one with a restrict set, which must filter what goes in.
    Field plain(10);
    plain.edit->setFlag(RichEdit::kMultiline, true);
    // HTML alone isn't enough for a formatted paste; kRichClipboard is left off here, and the bold
    // is lost.
    plain.edit->setFlag(RichEdit::kHtml, true);
    plain.edit->setSelection(0, 0);
    ASSERT_TRUE(plain.edit->onKey(special(kPaste), &board));
    EXPECT_EQ(plain.edit->getText(), "bold p");
    EXPECT_EQ(plain.edit->getHtmlText().find("<B>"), std::string::npos);
    Field filtered(10);
    filtered.edit->setFlag(RichEdit::kRichClipboard, true);
    filtered.edit->setRestrict(u"a-o ", false);
    filtered.edit->setSelection(0, 0);
    ASSERT_TRUE(filtered.edit->onKey(special(kPaste), &board));
    // The set holds a to o and the space, so the p is dropped and the trailing space stays.
    EXPECT_EQ(filtered.edit->getText(), "bold ");
    // Script cancelling the paste keeps the field as it was.
    Field cancelled(10);
    cancelled.edit->setFlag(RichEdit::kRichClipboard, true);
    board.cancel = true;
    // As with plain pasting, a cancelled rich paste is reported as handled though nothing goes in.
    EXPECT_TRUE(cancelled.edit->onKey(special(kPaste), &board));
    EXPECT_EQ(cancelled.edit->getText(), "");
}
