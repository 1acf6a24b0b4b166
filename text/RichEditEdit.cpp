// Setting text, editing, selection and the restrict filter of a RichEdit.
#include <algorithm>
#include <unordered_map>

#include "text/RichEdit.h"
#include "text/TextStrings.h"
#include "text/TextStyleSheet.h"

namespace coreplayer {

// Edits the text of a rich text field held as lines of formatted characters. Typed characters,
// composition text, replacements and plain text loads all go through replaceSel, which deletes the
// selection with deleteRange, filters the new characters, splits them into lines with
// insertSplitting and asks for a relayout of the lines affected. The selection, length_, the image
// anchors and the line list are shared state that each edit must leave in agreement, since later
// steps find their place by character index. With batchInsert_ set, edits skip their layout and
// the caller owes one; with loading_ set, replaceSel does not scroll to the caret.
void CharSet::set(char16_t c, bool on)
{
    // One bit per UTF-16 code unit: 'A' is 65, so byte 65 >> 3 = 8 and bit 65 & 7 = 1. The storage
    // must already be allocated, as build does before its first call here.
    if (on)
        bits_[c >> 3] |= uint8_t(1u << (c & 7));
    else
        bits_[c >> 3] &= uint8_t(~(1u << (c & 7)));
}

// Parses a restrict pattern in one pass, where later parts override earlier ones. "a-z^aeiou" adds
// the 26 letters, flips to removing at the caret, then clears the five vowels. An empty pattern
// leaves no storage at all, which callers tell apart from a set that has storage.
void CharSet::build(std::u16string_view pattern)
{
    bits_.clear();
    if (pattern.empty())
        return;
    size_t i = 0;
    bool adding = true;
    if (pattern[0] == u'^') {
        // 8192 bytes hold 65536 bits, one for each char16_t value. A leading caret starts from
        // everything allowed, so "^0-9" means all but the digits.
        bits_.assign(8192, 0xff);
        adding = false;
        i = 1;
    } else {
        bits_.assign(8192, 0);
    }
    bool range = false;
    int32_t previous = -1;
    for (; i < pattern.size(); ++i) {
        char16_t c = pattern[i];
        if (c == u'-') {
            range = true;
            continue;
        }
        if (c == u'^') {
            adding = !adding;
            continue;
        }
        // The escaped character skips the tests for '-' and '^' above, so it is taken literally. A
        // lone backslash at the end stops the parse.
        if (c == u'\\') {
            if (i + 1 >= pattern.size())
                break;
            c = pattern[++i];
        }
        if (range) {
            // A range with nothing before it starts at 0, and reversed ends such as "z-a" work
            // through min and max. The counter is 32 bits wide because a char16_t would wrap at
            // 0xffff and the loop would not end.
            int32_t from = previous < 0 ? 0 : previous;
            for (int32_t k = std::min<int32_t>(from, c); k <= std::max<int32_t>(from, c); ++k)
                set(char16_t(k), adding);
            range = false;
        } else {
            set(c, adding);
        }
        // Kept after a range too, so "a-c-e" goes on from c and covers a to e.
        previous = c;
    }
}

// Swaps the case of ASCII letters, whose two forms lie 32 apart; 0 means there is no other case,
// so callers test the result before using it.
static char16_t otherCase(char16_t c)
{
    if (c >= 'a' && c <= 'z')
        return char16_t(c - 32);
    if (c >= 'A' && c <= 'Z')
        return char16_t(c + 32);
    return 0;
}

// Null lifts the restriction, while an empty string depends on the version: from 9 on it counts as
// a restriction in force with nothing in its set, and up to 8 the emptied pattern builds a set
// without storage, which the checks take as no restriction.
void RichEdit::setRestrict(std::u16string_view pattern, bool isNull)
{
    if (isNull) {
        restrict_.clear();
        restrictSet_ = false;
        return;
    }
    if (!pattern.empty()) {
        restrict_.assign(pattern);
        restrictSet_ = true;
    } else if (swfVersion_ <= 8) {
        restrict_.clear();
    } else {
        restrict_.clear();
        restrictSet_ = true;
    }
}

// Judges the text as a whole: one refused character refuses it all, unlike replaceSel, which drops
// characters one by one. Line ends pass, and a letter passes if its other case is in the set,
// because replaceSel can insert it in that case.
bool RichEdit::isAllowedByRestrict(std::u16string_view text, bool typed) const
{
    if (!typed)
        return true;
    CharSet set;
    set.build(restrictSet_ ? std::u16string_view(restrict_) : std::u16string_view());
    bool applies = swfVersion_ >= 9 ? restrictSet_ : set.hasStorage();
    if (!applies)
        return true;
    for (char16_t c : text) {
        if (c == 10 || c == 13 || set.contains(c))
            continue;
        char16_t o = otherCase(c);
        if (o && set.contains(o))
            continue;
        return false;
    }
    return true;
}

// The order of the two ends is kept: selBegin_ is the anchor and selEnd_ the caret, so begin may
// be greater than end. Code that needs a range takes min and max first.
void RichEdit::setSelection(int32_t begin, int32_t end)
{
    selBegin_ = std::clamp(begin, 0, length_);
    selEnd_ = std::clamp(end, 0, length_);
}

// Replaces the previous composition, or else the current selection, with the new interim text and
// records where it lies. The selection arguments count from the start of the composition: with
// text at 5 to 8, a selBegin of 1 becomes index 6.
bool RichEdit::setComposition(std::u16string_view text, int32_t selBegin, int32_t selEnd)
{
    if (isTextEditBlocked())
        return false;
    selectComposition();
    const int32_t begin = std::min(selBegin_, selEnd_);
    // Deleted directly because replaceSel returns without deleting when the text is empty and the
    // version is below 8.
    if (text.empty()) {
        deleteRange(begin, std::max(selBegin_, selEnd_));
        setSelection(begin, begin);
    } else {
        // Not marked as typed, so the restriction, the font filter, the length limit and
        // overwriting wait until the text is committed.
        replaceSel(text, false);
    }
    const int32_t caret = std::max(selBegin_, selEnd_);
    compBegin_ = std::clamp(begin, 0, caret);
    compEnd_ = caret;
    const int32_t n = compEnd_ - compBegin_;
    setSelection(compBegin_ + std::clamp(selBegin, 0, n), compBegin_ + std::clamp(selEnd, 0, n));
    return true;
}

void RichEdit::commitComposition(std::u16string_view text)
{
    if (hasComposition())
        setSelection(compBegin_, compEnd_);
    if (text.empty()) {
        const int32_t begin = std::min(selBegin_, selEnd_);
        deleteRange(begin, std::max(selBegin_, selEnd_));
        setSelection(begin, begin);
    } else {
        // Typed this time, so the final text meets the filters and the length limit that the
        // interim text passed by.
        replaceSel(text, true);
    }
    compBegin_ = compEnd_ = 0;
    setSelection(selBegin_, selEnd_);
}

// Lets the hook accept or refuse the final text. On refusal an empty commit removes the interim
// text from the field; the result tells whether the text was accepted.
bool RichEdit::confirmComposition(std::u16string_view text, EditHooks* hooks)
{
    if (isTextEditBlocked() || !hasComposition())
        return false;
    const bool allowed = !hooks || hooks->textInput(text);
    commitComposition(allowed ? text : std::u16string_view());
    return allowed;
}

void RichEdit::selectComposition()
{
    if (hasComposition())
        setSelection(compBegin_, compEnd_);
}

// Cuts [begin, end) out of the lines, then moves images and wraps again. Both positions are found
// before anything is erased, since locate works on the current lines. An empty or reversed range
// returns before any cache or counter changes.
void RichEdit::deleteRange(int32_t begin, int32_t end)
{
    begin = std::max(begin, 0);
    end = std::min(end, length_);
    if (begin >= end)
        return;
    autoSizeMeasured_ = false;
    cachedTextWidth_ = -1;
    ++editCount_;
    Position a = locate(begin);
    Position b = locate(end);
    // An end at the text's end is pinned to the end of the last line, whatever position locate
    // gives for that index.
    if (end == length_)
        b = {lineCount() - 1, lines_.back()->length()};
    if (a.line == b.line) {
        ELine& l = *lines_[size_t(a.line)];
        l.chars.erase(l.chars.begin() + a.offset, l.chars.begin() + b.offset);
        length_ -= b.offset - a.offset;
        l.invalidateFrom(a.offset);
    } else {
        // Across lines, the first keeps its head, the last keeps its tail and those between go.
        // Deleting 2 to 9 from "abc\n", "def\n", "ghi" leaves "ab" and "hi", which the relayout
        // can join. The last line is trimmed before deleteLines, while b.line still points at it.
        ELine& first = *lines_[size_t(a.line)];
        length_ -= first.length() - a.offset;
        first.chars.resize(size_t(a.offset));
        first.invalidate();
        ELine& last = *lines_[size_t(b.line)];
        last.chars.erase(last.chars.begin(), last.chars.begin() + b.offset);
        length_ -= b.offset;
        last.invalidate();
        deleteLines(a.line + 1, b.line - 1);
    }
    removeImagesInRange(begin, end);
    if (!batchInsert_)
        relayout(std::max(0, a.line - 1), linesAfterParagraphOf(begin));
}

// The images whose placeholders were in [begin, end) go; the anchors of
// later ones move back with the text.
void RichEdit::removeImagesInRange(int32_t begin, int32_t end)
{
    if (images_.empty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < images_.size(); ++i) {
        ImageTag& image = images_[i];
        if (image.anchor >= begin && image.anchor < end)
            continue;
        if (image.anchor >= end)
            image.anchor -= end - begin;
        if (kept != i)
            images_[kept] = std::move(image);
        ++kept;
    }
    images_.resize(kept);
    // Indexes into the list: the next layout makes them again.
    flowOrder_.clear();
    flowNext_ = 0;
    flowActive_.clear();
}

// Lines after the end of the paragraph holding the index: an edit does not
// change how they wrap, so relayout keeps them.
int32_t RichEdit::linesAfterParagraphOf(int32_t index) const
{
    int32_t line = locate(std::clamp(index, 0, length_)).line;
    while (line < lineCount() - 1 && !lines_[size_t(line)]->endsWithLineEnd())
        ++line;
    return std::max(0, lineCount() - 1 - line);
}

// Inserts characters at a line position, starting a new line after each
// line end, so that text of many paragraphs is laid into lines in one pass.
void RichEdit::insertSplitting(int32_t line, int32_t offset, const std::vector<EChar>& chars)
{
    ELine& l = *lines_[size_t(line)];
    offset = std::clamp(offset, 0, l.length());
    // Copied before the line is cut, as these characters go back after the last inserted one,
    // perhaps on a new line.
    std::vector<EChar> tail(l.chars.begin() + offset, l.chars.end());
    l.chars.resize(size_t(offset));
    l.invalidateFrom(offset);
    std::vector<std::unique_ptr<ELine>> added;
    // Stays valid while the vector grows, because the vector moves the owning pointers and not the
    // lines themselves.
    ELine* target = &l;
    for (const EChar& c : chars) {
        target->chars.push_back(c);
        if (c.code == 10 || c.code == 13) {
            added.push_back(std::make_unique<ELine>());
            target = added.back().get();
        }
    }
    target->chars.insert(target->chars.end(), tail.begin(), tail.end());
    length_ += int32_t(chars.size());
    ++editCount_;
    // A trailing empty line is what wrapping leaves after a final line end.
    if (!added.empty() && added.back()->chars.empty() && line + 1 < lineCount())
        added.pop_back();
    lines_.insert(lines_.begin() + line + 1, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

// Deletes the selection, then filters, limits and inserts the text in the current formats, leaving
// a collapsed caret behind it. The typed flag turns on the font filter, the restriction,
// overwriting and the length limit; without it each character goes in as given.
void RichEdit::replaceSel(std::u16string_view text, bool typed)
{
    if (swfVersion_ < 8 && text.empty())
        return;
    int32_t begin = std::min(selBegin_, selEnd_), end = std::max(selBegin_, selEnd_);
    deleteRange(begin, end);
    int32_t caret = std::clamp(begin, 0, length_);
    // The formats are registered once and each character stores their table indexes. A negative
    // index means there is none to store, so nothing is inserted.
    int cf = addCharFormat(current_);
    int pf = addParaFormat(currentPara_);
    if (cf < 0 || pf < 0)
        return;
    std::vector<EChar> chars;
    chars.reserve(text.size());
    CharSet set;
    bool restrictApplies = false;
    if (typed) {
        // The same test as in isAllowedByRestrict; the two must agree on when a restriction is in
        // force.
        set.build(restrictSet_ ? std::u16string_view(restrict_) : std::u16string_view());
        restrictApplies = swfVersion_ >= 9 ? restrictSet_ : set.hasStorage();
    }
    // Typed text in embedded fonts keeps only what the font can draw, an
    // ASCII letter in its other case when that one has a glyph.
    const bool fontFilter = typed && hasFlag(kEmbedFonts);
    // Must come before the loop, so that hasGlyph asks about the font of the format being typed.
    if (fontFilter)
        device_.selectFormat(current_, swfVersion_, 1.0);
    for (char16_t v : text) {
        if (fontFilter && v != 10 && v != 13 && !device_.hasGlyph(v)) {
            char16_t o = otherCase(v);
            if (!o || !device_.hasGlyph(o))
                continue;
            v = o;
        }
        // With a set of "A-Z" a typed q goes in as Q, while a digit is dropped and the rest of the
        // text goes on.
        if (restrictApplies && v != 10 && v != 13 && !set.contains(v)) {
            char16_t o = otherCase(v);
            if (!o || !set.contains(o))
                continue;
            v = o;
        }
        chars.push_back(EChar{v, uint16_t(cf), uint16_t(pf)});
    }
    // Overwriting typed text replaces the characters after the caret on its
    // line, up to the first line end of either (a line end is never
    // overwritten, so paragraphs are not joined).
    int32_t overwritten = 0;
    if (typed && overwriteMode() && !chars.empty()) {
        Position p = locate(caret);
        const ELine& l = *lines_[size_t(p.line)];
        // The line end is left out of the count. On "hello\n" with the caret at 3, typing three
        // letters overwrites 6 - 3 - 1 = 2 characters and the third is a plain insertion.
        const int32_t onLine = l.length() - p.offset - (l.endsWithLineEnd() ? 1 : 0);
        int32_t segment = 0;
        while (segment < int32_t(chars.size()) && chars[size_t(segment)].code != 10 && chars[size_t(segment)].code != 13)
            ++segment;
        overwritten = std::max(0, std::min(onLine, segment));
    }
    if (typed && maxChars_ != 0) {
        // Overwritten characters free their places: in a full field of 10 with one to overwrite,
        // the room is 10 - 10 + 1 = 1. Text already over the limit gives 0, not a negative size.
        int32_t room = std::max(0, maxChars_ - length_ + overwritten);
        if (int32_t(chars.size()) > room)
            chars.resize(size_t(room));
    }
    // The limit may have shortened the new text, and no more may be erased than is put in.
    overwritten = std::min(overwritten, int32_t(chars.size()));
    autoSizeMeasured_ = false;
    cachedTextWidth_ = -1;
    if (!chars.empty()) {
        Position p = locate(caret);
        if (overwritten > 0) {
            ELine& l = *lines_[size_t(p.line)];
            // Erased before the insertion and after the same offset, so p still marks the right
            // place.
            l.chars.erase(l.chars.begin() + p.offset, l.chars.begin() + p.offset + overwritten);
            length_ -= overwritten;
        }
        insertSplitting(p.line, p.offset, chars);
        // Images after the caret keep their placeholders.
        const int32_t added = int32_t(chars.size()) - overwritten;
        for (ImageTag& image : images_)
            if (image.anchor >= caret)
                image.anchor += added;
        // The kept lines are counted from the paragraph where the inserted text ends, since the
        // text itself may hold several paragraphs.
        if (!batchInsert_)
            relayout(std::max(0, p.line - (swfVersion_ >= 7 ? 1 : 0)), linesAfterParagraphOf(caret + int32_t(chars.size())));
    }
    int32_t after = caret + int32_t(chars.size());
    selBegin_ = selEnd_ = after;
    if (!loading_ && !batchInsert_)
        scrollToCaret();
}

// Replaces a range on behalf of the program and carries the user's selection across it. The
// selection fields are borrowed to drive replaceSel, so the old values are saved first and mapped
// afterwards.
void RichEdit::replaceText(int32_t begin, int32_t end, std::u16string_view text)
{
    int32_t b = std::clamp(begin, 0, length_), e = std::clamp(end, b, length_);
    int32_t sb = selBegin_, se = selEnd_;
    selBegin_ = b;
    selEnd_ = e;
    loading_ = true;
    replaceSel(text, false);
    loading_ = false;
    int32_t delta = int32_t(text.size()) - (e - b);
    // Indexes from the range's end on move by the change in length, and those inside fall back to
    // its start. Replacing 2 to 5 with five characters gives a delta of 2: 7 becomes 9, 3 becomes
    // 2 and 1 stays.
    auto shift = [&](int32_t v) { return v >= e ? v + delta : v > b ? b : v; };
    setSelection(shift(sb), shift(se));
    if (autoSize_ != kAutoNone)
        applyAutoSize();
}

// Character formats change within [begin, end), but paragraph formats change for the whole of each
// paragraph touched, which is why the walk starts at a paragraph's start and runs on to a line
// end.
void RichEdit::setRangeFormat(int32_t begin, int32_t end, const std::function<void(ECharFormat&)>& changeChar,
                              const std::function<void(EParaFormat&)>& changePara)
{
    begin = std::clamp(begin, 0, length_);
    end = std::clamp(end, begin, length_);
    if (begin >= end)
        return;
    // Only the paragraphs the range touches change: their lines are found
    // from the range's first line, walked through once, and wrapped again;
    // the lines before and after them keep their layout, as they would in a
    // whole relayout (each paragraph wraps on its own). A loop of range
    // formats over a long field so costs what the paragraphs hold, not the
    // whole text each time.
    Position at = locate(begin);
    int32_t firstLine = at.line, firstOffset = at.offset;
    // Back to the paragraph's first character.
    int32_t paraBegin = begin;
    for (;;) {
        const ELine& l = *lines_[size_t(firstLine)];
        int32_t k = firstOffset - 1;
        while (k >= 0 && l.chars[size_t(k)].code != 10 && l.chars[size_t(k)].code != 13)
            --k;
        if (k >= 0) {
            // k is the line end just before the paragraph. With firstOffset 6 and a line end at 2,
            // the paragraph starts at offset 3, so paraBegin moves back by 3.
            paraBegin -= firstOffset - 1 - k;
            firstOffset = k + 1;
            break;
        }
        paraBegin -= firstOffset;
        firstOffset = 0;
        if (firstLine == 0)
            break;
        --firstLine;
        firstOffset = lines_[size_t(firstLine)]->length();
    }
    // The line end found was the last character of its line, so the paragraph really begins on the
    // next one.
    if (firstOffset == lines_[size_t(firstLine)]->length() && firstLine + 1 < lineCount()) {
        ++firstLine;
        firstOffset = 0;
    }
    // Forward from there to the end of the paragraph holding end - 1.
    // Each old format becomes the same new one wherever it stands: it is
    // changed and looked up once.
    std::unordered_map<int, int> charMap, paraMap;
    auto once = [](std::unordered_map<int, int>& done, int old, auto make) {
        auto it = done.find(old);
        return it != done.end() ? it->second : (done[old] = make());
    };
    auto newChar = [&](int old) {
        return once(charMap, old, [&] {
            // Changed as a copy, because characters outside the range may share the old format.
            ECharFormat f = getCharFormat(old) ? *getCharFormat(old) : current_;
            changeChar(f);
            return addCharFormat(f);
        });
    };
    auto newPara = [&](int old) {
        return once(paraMap, old, [&] {
            EParaFormat p = getParaFormat(old) ? *getParaFormat(old) : currentPara_;
            changePara(p);
            return addParaFormat(p);
        });
    };
    int32_t index = paraBegin, lastLine = firstLine;
    bool done = false;
    for (int32_t li = firstLine; li < lineCount() && !done; ++li) {
        ELine& l = *lines_[size_t(li)];
        lastLine = li;
        for (size_t k = li == firstLine ? size_t(firstOffset) : 0; k < l.chars.size(); ++k, ++index) {
            EChar& c = l.chars[k];
            if (index >= begin && index < end) {
                int cf = newChar(c.charFormat);
                // A negative result means the new format has no index, so the character keeps its
                // old one.
                if (cf >= 0)
                    c.charFormat = uint16_t(cf);
            }
            int pf = newPara(c.paraFormat);
            if (pf >= 0)
                c.paraFormat = uint16_t(pf);
            // end - 1 is the last character in the range; if it is itself a line end, the next
            // paragraph stays untouched.
            if (index >= end - 1 && (c.code == 10 || c.code == 13)) {
                done = true;
                break;
            }
        }
        l.invalidate();
    }
    invalidateLayoutCaches();
    if (batchInsert_)
        relayout(0, 0);
    else
        relayout(std::max(0, firstLine - 1), std::max(0, lineCount() - 1 - lastLine));
    clampScroll();
    if (autoSize_ != kAutoNone)
        applyAutoSize();
}

// Nothing is deleted, and a caret at the very end counts as past the range, so it moves on behind
// the added text.
void RichEdit::appendText(std::u16string_view text) { replaceText(length_, length_, text); }

// The result says whether the key was consumed, not whether text changed: a blocked field and a
// character dropped by a filter both give true.
bool RichEdit::insertTypedChar(char16_t c)
{
    if (isTextEditBlocked())
        return true;
    if (c == 0)
        return false;
    char16_t one[1] = {c};
    replaceSel(std::u16string_view(one, 1), true);
    if (autoSize_ != kAutoNone)
        applyAutoSize();
    return true;
}

// Runs a caret or deletion command and returns whether it was consumed. With extend the anchor
// stays and the caret alone moves; without it both land on the target.
bool RichEdit::editCommand(EditCommand command, bool extend)
{
    int32_t anchor = selBegin_, caret = selEnd_;
    int32_t lo = std::min(anchor, caret), hi = std::max(anchor, caret);
    auto moveTo = [&](int32_t to) {
        to = std::clamp(to, 0, length_);
        setSelection(extend ? anchor : to, to);
        scrollToCaret();
        return true;
    };
    auto lineEndOffset = [&](int32_t line) {
        int32_t end = getLineOffset(line) + getLineLength(line);
        const ELine& l = *lines_[size_t(line)];
        // A wrapped line's end is its next line's start: the caret stays
        // before the last character to stay on this line.
        bool wrapped = !l.endsWithLineEnd() && line + 1 < lineCount();
        // For "abc\n" at offset 0 this gives 3, before the line end. A wrapped line at 10 with 8
        // characters gives 17, as 18 would already belong to the next line.
        return (l.endsWithLineEnd() || wrapped) && l.length() > 0 ? end - 1 : end;
    };
    switch (command) {
    // Without extend, a selection collapses to its near edge instead of moving one character on.
    case kCmdLeft: return moveTo(!extend && lo != hi ? lo : caret - 1);
    case kCmdRight: return moveTo(!extend && lo != hi ? hi : caret + 1);
    case kCmdHome: return moveTo(getLineOffset(std::max(0, caretLine(caret))));
    case kCmdEnd: return moveTo(lineEndOffset(std::max(0, caretLine(caret))));
    case kCmdUp:
    case kCmdDown: {
        int32_t line = std::max(0, caretLine(caret));
        int32_t target = line + (command == kCmdUp ? -1 : 1);
        if (target < 0 || target >= lineCount())
            return moveTo(command == kCmdUp ? 0 : length_);
        // The caret's x on its own line is mapped to a character on the target line, then capped
        // so that the caret cannot slip onto the line after it.
        double x = getCharX(line, caret - getLineOffset(line), nullptr, false);
        int32_t offset = std::min(xToCharIndex(target, x, false), lineEndOffset(target) - getLineOffset(target));
        return moveTo(getLineOffset(target) + std::max(0, offset));
    }
    case kCmdSelectAll:
        setSelection(0, length_);
        return true;
    case kCmdBackspace:
    case kCmdDelete:
    case kCmdEnter:
        if (isTextEditBlocked())
            return true;
        if (command == kCmdEnter) {
            // Left unconsumed in a single-line field, so the caller can give Enter another use.
            if (!hasFlag(kMultiline))
                return false;
            return insertTypedChar(u'\n');
        }
        if (lo == hi) {
            if (command == kCmdBackspace ? lo == 0 : hi >= length_)
                return true;
            // With no selection, the range grows by one character to the left or right; the test
            // above has ruled out going past either end of the text.
            command == kCmdBackspace ? --lo : ++hi;
        }
        deleteRange(lo, hi);
        setSelection(lo, lo);
        scrollToCaret();
        if (autoSize_ != kAutoNone)
            applyAutoSize();
        return true;
    }
    return false;
}

void RichEdit::setStyleSheet(std::shared_ptr<const TextStyleSheet> sheet)
{
    styleSheet_ = std::move(sheet);
    // The text is read again with the sheet: the source the field keeps, or
    // the HTML of the text it has (set as plain text, or before any sheet).
    if (styleSheet_ && (!sourceText_.empty() || length_ > 0)) {
        // A copy of its own, because setText assigns to sourceText_ while still reading the text
        // passed in.
        std::string source = !sourceText_.empty() ? sourceText_ : exportHtml(0, length_);
        // Turns off the comparison in setText, which would otherwise find the same source and
        // return before applying the sheet.
        textChanged_ = true;
        setText(source, true);
    }
}

// With a style sheet the source is returned as it was set, since the styled text is a product of
// it. Without a sheet, a field not flagged as HTML gives its plain text with "\r" line ends.
std::string RichEdit::getHtmlText() const
{
    if (styleSheet_)
        return sourceText_;
    if (hasFlag(kHtml))
        return exportHtml(0, length_);
    return getTextRange(0, length_, "\r");
}

// Replaces the whole content and returns false if it was already the same. A style sheet makes any
// text be read as HTML; otherwise both the html argument and the field's flag are needed.
bool RichEdit::setText(std::string_view text, bool html)
{
    bool plain = !styleSheet_ && (!html || !hasFlag(kHtml));
    if (html && !plain) {
        if (swfVersion_ >= 9 && savedDefaultValid_) {
            current_ = savedDefault_;
            currentPara_ = savedDefaultPara_;
        } else {
            // Keeps new text from inheriting the link of the text before it.
            current_.url.clear();
        }
    }
    if (!textChanged_) {
        bool same;
        if (html) {
            std::string now = getHtmlText();
            if (plain) {
                // getHtmlText gives plain text with "\r", so both sides are brought to that form
                // before comparing.
                auto norm = [](std::string s) {
                    std::replace(s.begin(), s.end(), '\n', '\r');
                    return s;
                };
                same = norm(now) == norm(std::string(text));
            } else {
                same = now == text;
            }
        } else {
            same = selBegin_ == selEnd_ && size_t(length_) == text.size() && getTextRange(0, length_, "\r") == text;
        }
        if (same)
            return false;
    }
    textChanged_ = false;
    // The link styles go with the text they were on.
    anchor_ = AnchorStyle{};
    if (styleSheet_)
        sourceText_.assign(text);
    if (!charFormats_.empty()) {
        // Format 0 survives as the base entry, and the lookup is cleared because it could still
        // lead to removed entries.
        charFormats_.resize(1);
        charIndex_.clear();
    }
    int32_t sb = selBegin_, se = selEnd_;
    if (length_ > 0) {
        // The old characters still hold indexes into the shortened format table, so no layout may
        // run over them while they are deleted.
        batchInsert_ = true;
        deleteRange(0, length_);
        batchInsert_ = false;
        lines_.clear();
        length_ = 0;
        // The line list must not stay empty: replaceSel locates its caret in a line even when
        // there is no text.
        insertLine(0);
    }
    selBegin_ = selEnd_ = 0;
    if (plain) {
        loading_ = true;
        std::u16string units = decodeText(text, swfVersion_);
        std::replace(units.begin(), units.end(), u'\r', u'\n');
        replaceSel(units, false);
        loading_ = false;
    } else {
        importHtml(text);
    }
    // Scroll position and selection outlive the change, but are limited to what the new text
    // allows.
    scrollV_ = std::clamp(scrollV_, 0, getMaxScrollV());
    setScrollH(scrollH_);
    setSelection(sb, se);
    autoSizeMeasured_ = false;
    cachedTextWidth_ = -1;
    if (autoSize_ != kAutoNone)
        applyAutoSize();
    return true;
}

}  // namespace coreplayer
