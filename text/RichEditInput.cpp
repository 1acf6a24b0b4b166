// Keys of a focused field: the key binding table, the editing commands it
// names, caret movement by character, word, line, page, paragraph and
// document, deletion, and the caret position under a point.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "text/RichEdit.h"
#include "text/TextStyleSheet.h"

namespace coreplayer {

namespace {

// One flag for all RichEdit instances, so toggling it in one field changes the mode of the others.
// Relaxed ordering is enough because the flag's own value is all that is shared; no other data is
// published through it.
std::atomic<bool> gOverwrite{false};

} // namespace

bool RichEdit::overwriteMode() { return gOverwrite.load(std::memory_order_relaxed); }
void RichEdit::setOverwriteMode(bool on) { gOverwrite.store(on, std::memory_order_relaxed); }

namespace {

// The order is an index into kCommandNames, so a new enumerator needs its name at the same place
// there, ahead of kCommandCount. Enumerators ending in Sel move the selection's end and keep the
// rest; doCommand lists them again when it works out extend.
enum Command {
    kInsertSpace, kInsertNonBreakingSpace, kInsertNewline, kClear, kToggleInsert, kCopy, kCut, kPaste, kSelectAll,
    kForwardDelete, kBackwardDelete, kDeleteWordForward, kDeleteWordBackward,
    kMoveLeft, kMoveLeftSel, kMoveRight, kMoveRightSel, kMoveUp, kMoveUpSel, kMoveDown, kMoveDownSel,
    kMoveWordLeft, kMoveWordLeftSel, kMoveWordRight, kMoveWordRightSel,
    kLineStart, kLineStartSel, kLineEnd, kLineEndSel,
    kPageUpCaret, kPageDownCaret, kPageUpSel, kPageDownSel,
    kBackToParaStart, kBackToParaStartSel, kForwardToParaEnd, kForwardToParaEndSel,
    kParaStart, kParaStartSel, kParaEnd, kParaEndSel,
    kDocStart, kDocStartSel, kDocEnd, kDocEndSel,
    kCommandCount
};

// Indexed by Command. An enumerator added without a name here would leave a null pointer at the
// end of the table, and the name search in doCommand would then compare against null.
const char* const kCommandNames[kCommandCount] = {
    "InsertSpace", "InsertNonBreakingSpace", "InsertNewline", "Clear", "ToggleInsert", "Copy", "Cut", "Paste",
    "SelectAll", "ForwardDelete", "BackwardDelete", "DeleteWordForward", "DeleteWordBackward",
    "MoveLeft", "MoveLeftAndModifySelection", "MoveRight", "MoveRightAndModifySelection",
    "MoveUp", "MoveUpAndModifySelection", "MoveDown", "MoveDownAndModifySelection",
    "MoveWordLeft", "MoveWordLeftAndModifySelection", "MoveWordRight", "MoveWordRightAndModifySelection",
    "MoveToBeginningOfLine", "MoveToBeginningOfLineAndModifySelection",
    "MoveToEndOfLine", "MoveToEndOfLineAndModifySelection",
    "MoveUpByPageAndModifyCaret", "MoveDownByPageAndModifyCaret",
    "MovePageUpAndModifySelection", "MovePageDownAndModifySelection",
    "MoveBackwardAndToBeginningOfParagraph", "MoveBackwardAndToBeginningOfParagraphAndModifySelection",
    "MoveForwardAndToEndOfParagraph", "MoveForwardAndToEndOfParagraphAndModifySelection",
    "MoveToBeginningOfParagraph", "MoveToBeginningOfParagraphAndModifySelection",
    "MoveToEndOfParagraph", "MoveToEndOfParagraphAndModifySelection",
    "MoveToBeginningOfDocument", "MoveToBeginningOfDocumentAndModifySelection",
    "MoveToEndOfDocument", "MoveToEndOfDocumentAndModifySelection",
};

// Modifier mask: 1 control, 2 option, 4 shift, 8 command. The first row
// whose key and mask both match wins.
struct Binding {
    int32_t key;
    int32_t mask;
    Command command;
};
// Several rows may lead to one command: key 1 with mask 8 and with mask 1 both give kLineStart.
// Shift adds 4, so mask 12 is command with shift and mask 6 is option with shift.
const Binding kBindings[] = {
    {32, 0, kInsertSpace}, {32, 4, kInsertSpace}, {13, 0, kInsertNewline}, {7, 0, kClear}, {5, 0, kToggleInsert},
    {9, 0, kCut}, {10, 0, kCopy}, {11, 0, kPaste}, {12, 0, kSelectAll}, {6, 0, kForwardDelete},
    {6, 4, kForwardDelete}, {8, 0, kBackwardDelete}, {8, 4, kBackwardDelete}, {1, 0, kMoveLeft},
    {1, 4, kMoveLeftSel}, {2, 0, kMoveRight}, {2, 4, kMoveRightSel}, {14, 0, kMoveUp}, {14, 4, kMoveUpSel},
    {15, 0, kMoveDown}, {15, 4, kMoveDownSel}, {16, 0, kPageUpCaret}, {17, 0, kPageDownCaret},
    {16, 4, kPageUpSel}, {17, 4, kPageDownSel}, {32, 2, kInsertNonBreakingSpace}, {32, 6, kInsertNonBreakingSpace},
    {6, 2, kDeleteWordForward}, {8, 2, kDeleteWordBackward}, {1, 2, kMoveWordLeft}, {1, 6, kMoveWordLeftSel},
    {2, 2, kMoveWordRight}, {2, 6, kMoveWordRightSel}, {1, 8, kLineStart}, {1, 12, kLineStartSel},
    {2, 8, kLineEnd}, {2, 12, kLineEndSel}, {1, 1, kLineStart}, {1, 5, kLineStartSel}, {2, 1, kLineEnd},
    {2, 5, kLineEndSel}, {14, 2, kBackToParaStart}, {14, 6, kParaStartSel}, {15, 2, kForwardToParaEnd},
    {15, 6, kParaEndSel}, {14, 8, kDocStart}, {14, 12, kDocStartSel}, {15, 8, kDocEnd}, {15, 12, kDocEndSel},
    {3, 0, kDocStart}, {3, 4, kDocStartSel}, {4, 0, kDocEnd}, {4, 4, kDocEndSel},
};

bool isLineEndChar(char16_t c) { return c == 10 || c == 13; }
// Space and hyphen. Word movement passes over a run of these in one go, while any other word
// boundary counts as a unit of its own.
bool isSeparator(char16_t c) { return c == 0x20 || c == 0x2d; }

}  // namespace

// Start of the word before p, for leftward movement and deletion. It first steps back over
// boundaries, then over the word's characters. In "ab  cd" from 4 it passes both spaces to 2 and
// goes on to 0.
int32_t RichEdit::findWordStart(int32_t p) const
{
    int32_t i = std::clamp(p, 0, length_);
    while (i > 0 && isWordBoundary(i - 1)) {
        bool separator = isSeparator(charAt(i - 1));
        --i;
        // A boundary that is no separator ends the backward skip once it has been passed, so a
        // single step takes in at most one of them.
        if (!separator)
            break;
    }
    while (i > 0 && !isWordBoundary(i - 1))
        --i;
    return i;
}

// End of the word that p lies in, without skipping leading separators. A stop on a separator
// leaves it out; a stop on another boundary takes it in.
int32_t RichEdit::findWordEndFrom(int32_t p) const
{
    p = std::clamp(p, 0, length_);
    while (p < length_ && !isWordBoundary(p))
        ++p;
    // The result can be length_ + 1 here, one past the last valid position, so callers have to
    // limit it to length_ before using it as a caret or a range end.
    if (p >= length_)
        return p + 1;
    return isSeparator(charAt(p)) ? p : p + 1;
}

// Unlike findWordEndFrom, this passes any separators at p first, so that repeated moves get on to
// the next word. In "  ab c" from 0 it skips to 2 and returns 4. The result may be length_ + 1 as
// well.
int32_t RichEdit::findWordEnd(int32_t p) const
{
    p = std::clamp(p, 0, length_);
    while (p < length_ && isWordBoundary(p) && isSeparator(charAt(p)))
        ++p;
    return findWordEndFrom(p);
}

// Inverse of lineToCharPos for a caret position. The end of the text needs its own path because no
// character sits at length_ for locate to find.
void RichEdit::charPosToLine(int32_t index, int32_t& line, int32_t& offset) const
{
    line = offset = 0;
    if (lines_.empty())
        return;
    if (index < length_) {
        Position p = locate(std::max(0, index));
        line = p.line;
        offset = p.offset;
        return;
    }
    line = lineCount() - 1;
    const ELine& last = *lines_.back();
    // After a closing line end the caret stands on an empty line that has no ELine, so line equals
    // lineCount() here. Callers must not index lines_ with it unchecked; lineToCharPos turns it
    // back into length_.
    if (last.endsWithLineEnd()) {
        ++line;
        offset = 0;
    } else {
        offset = last.length();
    }
}

// Out of range lines go to the nearest end of the text: below 0 gives 0, past the last gives
// length_.
int32_t RichEdit::lineToCharPos(int32_t line, int32_t offset) const
{
    if (line < 0 || lines_.empty())
        return 0;
    if (line >= lineCount())
        return length_;
    const ELine& l = *lines_[size_t(line)];
    // The caret may not go behind the line's own line end, as that is the start of the next line.
    // A line of 5 characters that includes its line end accepts offsets 0 to 4, so an offset of 9
    // becomes 4.
    int32_t most = l.length() - (l.endsWithLineEnd() ? 1 : 0);
    return getLineOffset(line) + std::clamp(offset, 0, std::max(0, most));
}

// One scroll step while a selection is dragged outside the text area. Returns true only if a
// scroll position really changed; the selection itself is left as it is.
bool RichEdit::autoScrollWhileSelecting(double px, double py, int64_t nowMs)
{
    if (!isSelectable() || lines_.empty() || SRECT::isEmpty(area_))
        return false;
    // Point and bounds are brought into the units of area_. Without kEmbedFonts these units also
    // carry scale_, so both the factor and the origin are multiplied by it.
    const double unit = hasFlag(kEmbedFonts) ? 20.0 : 20.0 * scale_;
    const double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    const double oy = hasFlag(kEmbedFonts) ? bounds_.ymin : bounds_.ymin * scale_;
    const double x = px * unit + ox, y = py * unit + oy;
    const int32_t left = area_.xmin, right = area_.xmax, top = area_.ymin, bottom = area_.ymax;
    if (x >= left && x <= right && y >= top && y <= bottom)
        return false;
    // At most one step per 100 ms: after a step at 1000 a call at 1060 is refused and one at 1100
    // goes through. A negative stamp, or a clock that went backwards, does not hold the step back.
    if (lastAutoScrollMs_ >= 0 && nowMs >= lastAutoScrollMs_ && nowMs - lastAutoScrollMs_ < 100)
        return false;
    const int32_t v = scrollV_, h = scrollH_;
    if (y < top) {
        // Vertical scrolling stops once the selection's end has reached that end of the text, even
        // if there are lines left to scroll.
        if (selEnd_ > 0 && scrollV_ >= 1)
            --scrollV_;
    } else if (y > bottom) {
        if (selEnd_ < length_ && scrollV_ < getMaxScrollV())
            ++scrollV_;
    }
    const int32_t line = caretLine(selEnd_);
    // Sideways scrolling is for unwrapped text. The step is a quarter of the area's width but at
    // least 16: a width of 400 gives 100, a width of 40 gives 16.
    if (!hasFlag(kWordWrap) && line >= 0) {
        const int32_t step = std::max(16, (right - left) / 4);
        const int32_t offset = selEnd_ - getLineOffset(line);
        const ELine& l = *lines_[size_t(line)];
        const int32_t last = l.length() - (l.endsWithLineEnd() ? 1 : 0);
        if (x > right && offset < last) {
            double end = 0;
            const double start = getCharX(line, 0, &end, false);
            setScrollH(std::max(0, std::min(scrollH_ + step, int32_t(end - start) - step)));
        } else if (x < left && offset > 0) {
            setScrollH(scrollH_ - step);
        }
    }
    if (scrollV_ == v && scrollH_ == h)
        return false;
    // Stamped after an actual move only, so calls that changed nothing do not delay the next step.
    lastAutoScrollMs_ = nowMs;
    return true;
}

// Gives a caret position, not a character: the result lies between characters and can be the end
// of a line. Points outside the area are pulled to its edge first, so each point gets an answer.
int32_t RichEdit::pointToCharPos(double px, double py)
{
    if (lines_.empty() || length_ == 0)
        return 0;
    double unit = hasFlag(kEmbedFonts) ? 20.0 : 20.0 * scale_;
    double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    double oy = hasFlag(kEmbedFonts) ? bounds_.ymin : bounds_.ymin * scale_;
    double x = px * unit + ox, y = py * unit + oy;
    bool area = !SRECT::isEmpty(area_);
    double left = area ? area_.xmin : 0, right = area ? area_.xmax : 0;
    double top = area ? area_.ymin : 0, bottom = area ? area_.ymax : 0;
    x = std::clamp(x, left, std::max(left, right));
    // Held one unit above the bottom edge so that the point still falls inside the area when it is
    // at or below that edge.
    y = std::clamp(y, top, std::max(top, bottom - 1));
    int32_t line = std::clamp(scrollV_, 0, lineCount() - 1);
    // Walks down from the first visible line, adding up heights because lines may differ. It stops
    // at the line holding y, at the last line, or at the line that reaches the bottom of the area.
    for (double lineTop = top; line < lineCount(); ++line) {
        double lineBottom = lineTop + getLineMetrics(line).height;
        if (y < lineBottom || line + 1 >= lineCount() || lineBottom >= bottom)
            break;
        lineTop = lineBottom;
    }
    // The boundary between two characters nearest the point.
    const ELine& l = *lines_[size_t(line)];
    int32_t most = l.length() - (l.endsWithLineEnd() ? 1 : 0);
    double target = x + scrollH_;
    int32_t best = 0;
    double bestDistance = 1e300;
    for (int32_t k = 0; k <= most; ++k) {
        double d = std::fabs(getCharX(line, k, nullptr, false) - target);
        // The strict comparison keeps the first of two equally near boundaries, so a point exactly
        // halfway goes to the left one when positions grow to the right.
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return getLineOffset(line) + best;
}

// The result points into images_ or is null, so it should not be kept across changes to that list.
// Where boxes overlap, the earlier entry wins; a point exactly on a box edge does not hit.
const ImageTag* RichEdit::findImageAtPoint(double px, double py)
{
    if (images_.empty())
        return nullptr;
    const double unit = hasFlag(kEmbedFonts) ? 20.0 : 20.0 * scale_;
    const double ox = hasFlag(kEmbedFonts) ? bounds_.xmin : bounds_.xmin * scale_;
    const double oy = hasFlag(kEmbedFonts) ? bounds_.ymin : bounds_.ymin * scale_;
    const double x = px * unit + ox, y = py * unit + oy;
    const bool area = !SRECT::isEmpty(area_);
    const double left = area ? area_.xmin : 0, right = area ? area_.xmax : 0, top = area ? area_.ymin : 0;
    // Image positions count from the top of the text, so the heights of the lines scrolled out
    // above are taken off. The sum is 64 bits wide for long texts.
    int64_t scrolled = 0;
    for (int32_t i = 0; i < scrollV_ && i < lineCount(); ++i)
        scrolled += getLineMetrics(i).height;
    for (const ImageTag& image : images_) {
        const double w = image.boxWidth(*this), h = image.boxHeight(*this);
        const double boxLeft = image.alignRight ? right - w : left;
        const double boxTop = top + double(image.y) - double(scrolled);
        if (x > boxLeft && x < boxLeft + w && y > boxTop && y < boxTop + h)
            return &image;
    }
    return nullptr;
}

// An empty result means no link. The caller's target is written when an image is hit, even one
// without a link, or when linked text is hit; otherwise it keeps its old value.
std::string RichEdit::getLinkAtPoint(double px, double py, std::string* target)
{
    if (!hasFlag(kHtml))
        return std::string();
    // On an image: the image's link, or none.
    if (const ImageTag* image = findImageAtPoint(px, py)) {
        if (target)
            *target = image->linkTarget;
        return image->linkUrl;
    }
    int32_t index = getCharIndexAtPoint(px, py);
    // echarAt gives null for an index without a character, which covers points that are on no
    // text.
    const EChar* c = echarAt(index);
    const ECharFormat* f = c ? getCharFormat(c->charFormat) : nullptr;
    if (!f || f->url.empty())
        return std::string();
    if (target)
        *target = f->target;
    return f->url;
}

// Grows the selection from index to the word's boundaries on both sides and leaves out a closing
// separator or line end.
void RichEdit::selectWordAt(int32_t index)
{
    index = std::clamp(index, 0, length_);
    int32_t begin = index;
    while (begin > 0 && !isWordBoundary(begin - 1))
        --begin;
    int32_t end = std::min(findWordEndFrom(index), length_);
    // findWordEndFrom counts a non-separator boundary as part of the word, so a line end it
    // stopped on is dropped here. Where a line end is a boundary, index 1 in "ab" plus line end
    // gives 3, trimmed to 2.
    if (end > index && end > 0 && end - 1 >= begin && (isSeparator(charAt(end - 1)) || isLineEndChar(charAt(end - 1))))
        --end;
    setSelection(begin, end);
}

// Selects between the nearest line ends on both sides, without including either. Wrapped lines do
// not matter, since only characters 10 and 13 are looked at.
void RichEdit::selectParagraphAt(int32_t index)
{
    index = std::clamp(index, 0, length_);
    int32_t begin = index;
    while (begin > 0 && !isLineEndChar(charAt(begin - 1)))
        --begin;
    int32_t end = index;
    while (end < length_ && !isLineEndChar(charAt(end)))
        ++end;
    setSelection(begin, end);
}

// The result tells whether the key was used. A blocked field reports true, so the key is
// swallowed, while a character cancelled by the hook reports false and leaves the text as it was.
bool RichEdit::typeChar(char16_t c, EditHooks* hooks)
{
    if (isTextEditBlocked())
        return true;
    // Script may cancel the character before it goes in.
    if (hooks && swfVersion_ >= 6) {
        char16_t one[1] = {c};
        if (!hooks->textInput(std::u16string_view(one, 1)))
            return false;
    }
    bool used = insertTypedChar(c);
    scrollToCaret();
    return used;
}

// Keeps the selection across a loss of focus. The live one is stored and, unless it is to stay
// shown, collapsed; gaining focus puts the stored one back.
void RichEdit::setFocus(bool focused)
{
    if (focused == focused_)
        return;
    if (!focused) {
        // Has to come before the collapse, which would otherwise be what gets remembered.
        rememberSelection();
        if (!alwaysShowSelection_)
            setSelection(0, 0);
        focused_ = false;
        return;
    }
    focused_ = true;
    // Negative values mean nothing has been remembered yet, and then the whole text is selected.
    // Otherwise both ends are clamped, as the text may have become shorter in the meantime.
    if (rememberedBegin_ < 0 && rememberedEnd_ < 0)
        setSelection(0, length_);
    else
        setSelection(std::clamp(rememberedBegin_, 0, length_), std::clamp(rememberedEnd_, 0, length_));
}

void RichEdit::setAlwaysShowSelection(bool on)
{
    if (on == alwaysShowSelection_)
        return;
    alwaysShowSelection_ = on;
    // With focus, the live selection is shown either way, so the new setting takes effect when
    // focus is lost.
    if (focused_)
        return;
    if (!on) {
        rememberSelection();
        setSelection(0, 0);
    } else if (rememberedBegin_ < 0 && rememberedEnd_ < 0) {
        setSelection(0, length_);
    } else {
        setSelection(std::clamp(rememberedBegin_, 0, length_), std::clamp(rememberedEnd_, 0, length_));
    }
}

// Stored as anchor and caret, not sorted, so a selection made backwards comes back with its caret
// at the same end.
void RichEdit::rememberSelection()
{
    rememberedBegin_ = selBegin_;
    rememberedEnd_ = selEnd_;
}

// Without focus the live selection may have been collapsed to 0, so the remembered one is
// reported. It is clamped on reading, because the text can change while the field has no focus.
int32_t RichEdit::shownSelectionBegin() const
{
    if (focused_ || rememberedBegin_ < 0)
        return selBegin_;
    return std::clamp(rememberedBegin_, 0, length_);
}

int32_t RichEdit::shownSelectionEnd() const
{
    if (focused_ || rememberedEnd_ < 0)
        return selEnd_;
    return std::clamp(rememberedEnd_, 0, length_);
}

// Line ends are converted before the hook sees the text, so script judges what would really go in.
// With characters a, 13, 10, b, 13, c a multiline field from version 13 on turns just the second
// 13 into 10; a single-line field gets "abc".
void RichEdit::paste(std::u16string text, EditHooks* hooks)
{
    // Single-line fields take the lines joined; newer multiline fields make
    // a lone CR a line feed, leaving CR LF pairs.
    std::u16string t;
    t.reserve(text.size());
    const bool multiline = hasFlag(kMultiline);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (!multiline && (c == 10 || c == 13))
            continue;
        if (multiline && swfVersion_ >= 13 && c == 13 && (i + 1 >= text.size() || text[i + 1] != 10))
            c = 10;
        t.push_back(c);
    }
    if (hooks && swfVersion_ >= 6 && !hooks->textInput(t))
        return;
    // Pasted text goes in as typed text: restrict and maxChars apply.
    replaceSel(t, true);
    if (autoSize_ != kAutoNone)
        applyAutoSize();
    scrollToCaret();
}

// Deletes a range and leaves a collapsed caret at its start. Both ends are clamped, so callers may
// pass one past the end: begin 5 and end 6 in a text of length 5 delete nothing and simply place
// the caret.
void RichEdit::deleteAndPlace(int32_t begin, int32_t end)
{
    begin = std::clamp(begin, 0, length_);
    end = std::clamp(end, begin, length_);
    if (begin < end)
        deleteRange(begin, end);
    // Set after the deletion, so that the selection refers to the shortened text.
    setSelection(begin, begin);
    scrollToCaret();
    if (autoSize_ != kAutoNone)
        applyAutoSize();
}

// A plain move with a selection collapses it to its left end instead of stepping: anchor 2 and
// caret 6 give 2. With anchor 6 and caret 2 no branch applies, as the caret is already there.
void RichEdit::moveLeft(bool word, bool extend)
{
    int32_t anchor = selBegin_, caret = selEnd_;
    if (word)
        caret = findWordStart(caret);
    else if (anchor == caret || extend)
        caret = std::max(0, caret - 1);
    else if (anchor < caret)
        caret = anchor;
    if (!extend)
        anchor = caret;
    setSelection(anchor, caret);
}

void RichEdit::moveRight(bool word, bool extend)
{
    int32_t anchor = selBegin_, caret = selEnd_;
    if (word) {
        // Limits the possible length_ + 1 of findWordEnd before charAt is used.
        caret = std::min(findWordEnd(caret), length_);
        // Goes on over white space to the start of the next word, so "ab  cd" from 0 ends at 4 and
        // not at 2. Deleting a word forward does not do this and leaves the white space.
        while (caret < length_) {
            char16_t c = charAt(caret);
            if (c != 9 && c != 10 && c != 13 && c != 32)
                break;
            ++caret;
        }
    } else if (anchor != caret && !extend) {
        caret = std::max(anchor, caret);
    } else if (caret < length_) {
        ++caret;
    }
    if (!extend)
        anchor = caret;
    setSelection(anchor, caret);
}

// The column is taken from the caret at each call and not remembered. Moving from column 10
// through a line with 3 characters before its line end therefore continues at column 3.
void RichEdit::moveLine(int32_t delta, bool extend)
{
    if (hasFlag(kNoSelect))
        return;
    int32_t line, column;
    charPosToLine(selEnd_, line, column);
    int32_t target = line + delta;
    int32_t caret = target < 0 ? 0 : lineToCharPos(target, column);
    setSelection(extend ? selBegin_ : caret, caret);
    scrollToCaret();
}

// Scrolls first, then moves the caret by a page, keeping its column where the target line is long
// enough.
void RichEdit::movePage(int32_t direction, bool extend)
{
    int32_t visible = getVisibleLineCount();
    setScrollV(std::max(0, std::min(scrollV_ + direction * visible, getMaxScrollV())));
    // Counted again because lines may differ in height: the caret moves by the number of lines
    // visible after the scroll, not before it.
    visible = getVisibleLineCount();
    int32_t line, column;
    charPosToLine(selEnd_, line, column);
    int32_t target = line + direction * visible;
    int32_t caret;
    if (target < 0)
        caret = 0;
    else if (target >= lineCount())
        caret = length_;
    else
        caret = lineToCharPos(target, column);
    setSelection(extend ? selBegin_ : caret, caret);
    scrollToCaret();
}

// Returns false for keys the field does not use. Ordinary characters go to typeChar; special keys
// go through the binding table and then doCommand, by name, so keys and named commands share one
// path.
bool RichEdit::onKey(const EditKey& key, EditHooks* hooks)
{
    if (!key.special) {
        if (key.command || key.code == 0)
            return false;
        if (!isEditable())
            return false;
        return typeChar(char16_t(key.code), hooks);
    }
    int32_t mask = (key.control ? 1 : 0) | (key.option ? 2 : 0) | (key.shift ? 4 : 0) | (key.command ? 8 : 0);
    for (const Binding& b : kBindings)
        if (b.key == key.code && b.mask == mask)
            return doCommand(kCommandNames[b.command], hooks);
    return false;
}

// Runs a command by its exact, case-sensitive name. Editing commands need an editable field and
// are finished in the first switch; caret movement needs a selectable one and follows in the
// second.
bool RichEdit::doCommand(std::string_view name, EditHooks* hooks)
{
    int command = 0;
    while (command < kCommandCount && name != kCommandNames[command])
        ++command;
    if (command == kCommandCount)
        return false;
    const bool editable = isEditable(), selectable = isSelectable();
    const int32_t anchor = selBegin_, caret = selEnd_;
    // The anchor may lie behind the caret, so deleting and copying use the sorted pair, while
    // movement goes by anchor and caret.
    const int32_t lo = std::min(anchor, caret), hi = std::max(anchor, caret);
    switch (Command(command)) {
    case kInsertSpace:
    case kInsertNonBreakingSpace:
        if (!editable)
            return false;
        // Handled even if the hook cancels the space, unlike a new line, which passes on the
        // result of typeChar.
        typeChar(command == kInsertSpace ? u' ' : u'\u00a0', hooks);
        return true;
    case kInsertNewline:
        if (!editable || !hasFlag(kMultiline))
            return false;
        return typeChar(u'\n', hooks);
    case kClear:
        if (!editable || lo == hi)
            return false;
        deleteAndPlace(lo, hi);
        return true;
    case kToggleInsert:
        // Flips the mode but is reported as not handled.
        if (editable)
            setOverwriteMode(!overwriteMode());
        return false;
    case kCopy:
    case kCut:
        // A password never leaves its field. Without a clipboard to take the
        // text, cutting would lose it, so neither is available then.
        if (!hooks || hasFlag(kPassword) || lo == hi || (command == kCut && !editable))
            return false;
        // A field with the rich clipboard copies the formats too.
        if (!(hasFlag(kRichClipboard) &&
              hooks->setRichClipboardText(getTextRange16(lo, hi, nullptr), exportHtml(lo, hi))) &&
            !hooks->setClipboardText(getTextRange16(lo, hi, nullptr)))
            return false;
        // Reached only after a clipboard has accepted the text, either the rich one or, if that
        // refused, the plain one. If both refuse, the text stays in the field.
        if (command == kCut)
            deleteAndPlace(lo, hi);
        return true;
    case kPaste: {
        std::u16string text;
        if (!editable || !hooks || !hooks->clipboardText(text))
            return false;
        // Formatted text goes in with its formats where nothing filters
        // typed text (restrict, maxChars) and the field takes line ends.
        std::string html;
        if (hasFlag(kRichClipboard) && !restrictSet_ && maxChars_ == 0 &&
            hooks->richClipboardText(html)) {
            // This path does not go through paste, so it has to ask the hook itself. A refusal
            // still counts as handled.
            if (swfVersion_ >= 6 && !hooks->textInput(text))
                return true;
            replaceSelHtml(html, text);
            if (autoSize_ != kAutoNone)
                applyAutoSize();
            scrollToCaret();
            return true;
        }
        paste(std::move(text), hooks);
        return true;
    }
    case kSelectAll:
        if (!selectable)
            return false;
        setSelection(0, length_);
        setScrollH(0);
        return true;
    case kForwardDelete:
    case kBackwardDelete:
    case kDeleteWordForward:
    case kDeleteWordBackward:
        if (!editable)
            return false;
        // Word deletion takes in the selection too: backward from the word start before lo up to
        // hi, forward from lo to the word end after hi. The others delete just the selection if
        // there is one, and otherwise one character.
        if (command == kDeleteWordBackward)
            deleteAndPlace(findWordStart(lo), hi);
        else if (command == kDeleteWordForward)
            deleteAndPlace(lo, std::min(findWordEnd(hi), length_));
        else if (lo != hi)
            deleteAndPlace(lo, hi);
        else if (command == kForwardDelete)
            deleteAndPlace(lo, lo + 1);
        else if (lo > 0)
            deleteAndPlace(lo - 1, lo);
        else
            scrollToCaret();
        return true;
    default: break;
    }
    if (!selectable)
        return false;
    const bool extend = command == kMoveLeftSel || command == kMoveRightSel || command == kMoveUpSel ||
                        command == kMoveDownSel || command == kMoveWordLeftSel || command == kMoveWordRightSel ||
                        command == kLineStartSel || command == kLineEndSel || command == kPageUpSel ||
                        command == kPageDownSel || command == kBackToParaStartSel ||
                        command == kForwardToParaEndSel || command == kParaStartSel || command == kParaEndSel ||
                        command == kDocStartSel || command == kDocEndSel;
    auto paragraphStart = [&] {
        int32_t p = std::max(0, getFirstCharInParagraph(selBegin_));
        setSelection(p, extend ? selEnd_ : p);
        scrollToCaret();
    };
    // Goes to the next line end without passing it, or to the end of the text. Repeating it does
    // not move the caret.
    auto paragraphEnd = [&] {
        int32_t q = selEnd_;
        while (q < length_ && !isLineEndChar(charAt(q)))
            ++q;
        setSelection(extend ? selBegin_ : q, q);
        scrollToCaret();
    };
    switch (Command(command)) {
    case kMoveLeft: case kMoveLeftSel: moveLeft(false, extend); break;
    case kMoveRight: case kMoveRightSel: moveRight(false, extend); break;
    case kMoveWordLeft: case kMoveWordLeftSel: moveLeft(true, extend); break;
    case kMoveWordRight: case kMoveWordRightSel: moveRight(true, extend); break;
    case kMoveUp: case kMoveUpSel: moveLine(-1, extend); break;
    case kMoveDown: case kMoveDownSel: moveLine(1, extend); break;
    case kPageUpCaret: case kPageUpSel: movePage(-1, extend); break;
    case kPageDownCaret: case kPageDownSel: movePage(1, extend); break;
    case kLineStart: case kLineStartSel:
    case kLineEnd: case kLineEndSel: {
        int32_t line, column;
        charPosToLine(caret, line, column);
        bool start = command == kLineStart || command == kLineStartSel;
        // INT_MAX is cut down by lineToCharPos to the last offset allowed on the line. On the
        // empty line after a closing line end both commands give length_.
        int32_t to = lineToCharPos(line, start ? 0 : INT_MAX);
        setSelection(extend ? anchor : to, to);
        break;
    }
    case kBackToParaStart: case kBackToParaStartSel: moveLeft(false, extend); paragraphStart(); break;
    // The step to the right first takes the caret over a line end, as otherwise it would stay in
    // its paragraph for good. In "ab", line end, "cd" from 2 it steps to 3 and then goes to 5.
    case kForwardToParaEnd: case kForwardToParaEndSel: moveRight(false, extend); paragraphEnd(); break;
    case kParaStart: case kParaStartSel: paragraphStart(); break;
    case kParaEnd: case kParaEndSel: paragraphEnd(); break;
    case kDocStart: setSelection(0, 0); scrollToCaret(); break;
    case kDocStartSel: setSelection(0, caret); scrollToCaret(); break;
    case kDocEnd: setSelection(length_, length_); scrollToCaret(); break;
    case kDocEndSel: setSelection(anchor, length_); scrollToCaret(); break;
    default: return false;
    }
    return true;
}

// Tracks the link under the pointer in anchor_ and gives it the style sheet's hover or active
// style. The link's characters are saved beforehand and put back when the link or state changes.
// True means that the tracked link or its state changed, even if no style was found for it.
bool RichEdit::updateLinkStyle(double px, double py, bool buttonDown)
{
    if (!styleSheet_)
        return false;
    // The link under the point: the characters around it that share its
    // format, or whose format has its url.
    int state = 0;
    int32_t begin = -1, end = -1;
    auto urlOf = [&](int32_t i) -> const std::string* {
        const EChar* c = echarAt(i);
        const ECharFormat* f = c ? getCharFormat(c->charFormat) : nullptr;
        return f && !f->url.empty() ? &f->url : nullptr;
    };
    // Equal formats have equal urls, so starting from f every character taken in has the url u.
    // The format comparison merely settles most neighbours without comparing strings; the url
    // comparison joins parts of one link that are formatted differently.
    auto belongs = [&](int32_t i, int32_t neighbour, const std::string& url) {
        const std::string* u = urlOf(i);
        return u && (echarAt(i)->charFormat == echarAt(neighbour)->charFormat || *u == url);
    };
    // An image covers the text, so no text link is tracked while the pointer is on one.
    const int32_t f = findImageAtPoint(px, py) ? -1 : getCharIndexAtPoint(px, py);
    if (const std::string* url = f >= 0 ? urlOf(f) : nullptr) {
        // A copy, so that the search does not depend on the format it came from.
        const std::string u = *url;
        begin = f;
        while (begin > 0 && belongs(begin - 1, begin, u))
            --begin;
        end = f + 1;
        while (end < length_ && belongs(end, end - 1, u))
            ++end;
        state = buttonDown ? 2 : 1;
    }
    // Moving about inside the same link with the button unchanged ends here, without any new
    // formatting or layout.
    if (state == anchor_.state && begin == anchor_.begin && end == anchor_.end)
        return false;
    // The link's own formats come back first.
    const int32_t oldBegin = anchor_.begin;
    bool restored = false;
    // This must precede the saving below. On a change from hover to active the link still carries
    // the hover style, which would otherwise be saved as its own format and stay for good.
    if (!anchor_.saved.empty() && oldBegin >= 0 && oldBegin < length_) {
        Position at = locate(oldBegin);
        size_t k = 0;
        for (int32_t li = at.line; li < lineCount() && k < anchor_.saved.size(); ++li) {
            ELine& l = *lines_[size_t(li)];
            // The link may span several lines: the first is entered at the link's offset, the
            // following ones at 0, until the saved characters run out.
            for (size_t o = li == at.line ? size_t(at.offset) : 0; o < l.chars.size() && k < anchor_.saved.size(); ++o)
                l.chars[o] = anchor_.saved[k++];
            l.invalidate();
        }
        invalidateLayoutCaches();
        restored = true;
    }
    anchor_.state = state;
    anchor_.begin = begin;
    anchor_.end = end;
    anchor_.saved.clear();
    const TextStyle* style = nullptr;
    if (state != 0) {
        for (int32_t i = begin; i < end; ++i)
            anchor_.saved.push_back(*echarAt(i));
        style = styleSheet_->find(state == 2 ? "a:active" : "a:hover");
    }
    // The style is laid over the formats just restored, so hover and active styles do not build up
    // on each other.
    if (style) {
        setRangeFormat(
            begin, end, [&](ECharFormat& c) { applyTextStyle(*style, &c, nullptr, false); },
            [&](EParaFormat& p) { applyTextStyle(*style, nullptr, &p, false); });
    } else if (restored) {
        relayout(std::max(0, locate(std::min(oldBegin, length_)).line - 1), 0);
        clampScroll();
    }
    return true;
}

}  // namespace coreplayer

