#pragma once
// The engine of a classic text field: the text as lines of formatted
// characters, the format tables they point into, the geometry from the
// field's twips to the measuring device, scrolling, selection and the input
// state. Script text fields and placed DefineEditText fields both sit on it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/raster/Geometry.h"
#include "text/CharFormat.h"
#include "text/TextDevice.h"

namespace coreplayer {

class TextStyleSheet;
struct TextStyle;

// A key as a focused field takes it: a character, or one of the special
// codes (1 left, 2 right, 3 home, 4 end, 5 insert, 6 delete, 7 clear,
// 8 backspace, 9 cut, 10 copy, 11 paste, 12 select all, 13 enter, 14 up,
// 15 down, 16 page up, 17 page down, 32 space) with its modifiers.
struct EditKey {
    int32_t code = 0;
    bool special = false;
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
};

// What an edit asks of the field's owner: the textInput event before typed
// or pasted text goes in (false: a listener cancelled it), a link to follow,
// and the clipboard that copy, cut and paste use.
class EditHooks {
public:
    virtual ~EditHooks() = default;
    virtual bool textInput(std::u16string_view /*text*/) { return true; }
    virtual void followLink(const std::string& /*url*/, const std::string& /*target*/) {}
    // The clipboard's text; false when it holds none.
    virtual bool clipboardText(std::u16string& /*out*/) { return false; }
    // False when no clipboard took the text.
    virtual bool setClipboardText(std::u16string_view /*text*/) { return false; }
    // The rich clipboard of fields that use it: the text with its formats
    // as HTML beside the plain text. Reading answers false when there is
    // none, or the clipboard's text is no longer the one copied with it.
    virtual bool setRichClipboardText(std::u16string_view /*plain*/, std::string_view /*html*/) { return false; }
    virtual bool richClipboardText(std::string& /*html*/) { return false; }
};

struct EChar {
    char16_t code;
    uint16_t charFormat;
    uint16_t paraFormat;
};

struct ELine {
    std::vector<EChar> chars;
    bool metricsValid = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
    int32_t height = 0;
    // Room images beside the line take on its left and right, in device
    // units (set by wrapping).
    int32_t imageLeft = 0;
    int32_t imageRight = 0;
    // Cached x of each character's start relative to the line start, plus
    // the end; empty when not built. Device text is laid out in whole
    // device units (each run's width and each place inside a run
    // truncated); xsDrawn then holds what each glyph is drawn right of its
    // place (its advances' fraction), else it is empty.
    std::vector<double> xs;
    std::vector<double> xsDrawn;

    // After an edit of the line at some offset: the xs of the characters
    // before it, still right when the line has no tab (the x of what follows
    // a tab depends on where the line starts). The next measure of the line
    // goes on from there, so typing into or appending to a long line costs
    // what changed, not the line.
    std::vector<double> xsKept;
    std::vector<double> xsDrawnKept;
    // A tab was measured in the line (so the kept places depend on its start).
    bool xsHadTab = false;

    int32_t length() const { return int32_t(chars.size()); }
    bool endsWithLineEnd() const { return !chars.empty() && (chars.back().code == 10 || chars.back().code == 13); }
    void invalidate()
    {
        metricsValid = false;
        xs.clear();
        xsKept.clear();
    }
    // The characters from `offset` on changed; those before did not.
    void invalidateFrom(int32_t offset)
    {
        metricsValid = false;
        if (offset > 1 && size_t(offset) < xs.size() && !xsHadTab) {
            xsKept.swap(xs);
            xsKept.resize(size_t(offset));
            xsDrawnKept.swap(xsDrawn);
            if (!xsDrawnKept.empty())
                xsDrawnKept.resize(size_t(offset));
        } else {
            xsKept.clear();
        }
        xs.clear();
        xsDrawn.clear();
    }
};

struct LineMetrics {
    int32_t ascent, descent, leading, height;
};

// An image an "img" tag embeds: one placeholder character of the text
// stands for it, the field's owner makes its display object.
struct ImageTag {
    int32_t anchor = 0;     // index of the placeholder character
    std::string source;
    bool isFile = false;    // loaded by URL, not a library symbol
    bool loaded = false;
    int32_t width = 0, height = 0;  // pixels, 0 = not known yet
    bool sizeGiven = false;         // both width and height were given
    std::string alt, linkUrl, linkTarget;
    bool alignRight = false;
    int32_t hspace = 8, vspace = 8;
    bool checkPolicyFile = false;
    bool startsText = false;
    bool hasId = false;
    std::string id;
    // Layout: the top in device units from the top of the text, whether
    // the wrapping placed it, and the paragraph margin (pixels) at placement.
    int32_t y = 0;
    bool placed = false;
    int32_t leftOffset = 0, rightOffset = 0;
    // Names the image to the owner for as long as it lives.
    uint32_t serial = 0;
    // The box in device units.
    int32_t boxWidth(const class RichEdit& e) const;
    int32_t boxHeight(const class RichEdit& e) const;
};

// The 65536-bit set a restrict pattern builds.
class CharSet {
public:
    void build(std::u16string_view pattern);
    bool hasStorage() const { return !bits_.empty(); }
    bool contains(char16_t c) const { return !bits_.empty() && (bits_[c >> 3] >> (c & 7) & 1); }

private:
    void set(char16_t c, bool on);
    std::vector<uint8_t> bits_;
};

class RichEdit {
public:
    // The field's flags word: the DefineEditText flag bits, then bits the
    // runtime adds.
    enum : uint32_t {
        kHasFont = 0x1,
        kHasMaxChars = 0x2,
        kHasColor = 0x4,
        kReadOnly = 0x8,
        kPassword = 0x10,
        kMultiline = 0x20,
        kWordWrap = 0x40,
        kHasText = 0x80,
        kEmbedFonts = 0x100,
        kHtml = 0x200,
        kWasStatic = 0x400,
        kBorder = 0x800,
        kNoSelect = 0x1000,
        kHasLayout = 0x2000,
        kAutoSizeTag = 0x4000,
        kFontClass = 0x8000,
        kScrollHByScript = 0x80000,
        kRichClipboard = 0x100000,
        kBackground = 0x200000,
    };
    enum AutoSize { kAutoNone = 0, kAutoLeft = 1, kAutoCenter = 2, kAutoRight = 3 };

    RichEdit(EDevice& device, int swfVersion);
    ~RichEdit();
    RichEdit(const RichEdit&) = delete;
    RichEdit& operator=(const RichEdit&) = delete;

    int getSwfVersion() const { return swfVersion_; }

    // The character a password field measures and draws for each of its
    // characters (tabs included): "*", unless the stage view showing the
    // field masks text itself and gives its own.
    char16_t passwordMask() const { return passwordMask_; }
    void setPasswordMask(char16_t c);

    // ---- flags, formats, geometry -------------------------------------
    uint32_t flags() const { return flags_; }
    bool hasFlag(uint32_t f) const { return (flags_ & f) != 0; }
    // Changing wordWrap, multiline, password or embedFonts relays out.
    void setFlag(uint32_t f, bool on);
    void setAutoSize(int mode);
    int autoSize() const { return autoSize_; }
    void setCondenseWhite(bool on) { condenseWhite_ = on; }
    bool condenseWhite() const { return condenseWhite_; }
    // 0: no limit; a negative limit leaves no room for typed text.
    void setMaxChars(int32_t n) { maxChars_ = n; }
    // Typing overwrites instead of inserting while this process-wide mode
    // is on (the ToggleInsert command flips it).
    static bool overwriteMode();
    static void setOverwriteMode(bool on);
    int32_t maxChars() const { return maxChars_; }
    // Whether "font" sizes above 127 points are kept (newer content).
    void setAllowLargeSizes(bool on) { allowLargeSizes_ = on; }
    // Whether the HTML import keeps "img" tags: not for the content of the
    // application and runtime sandboxes, whose text drops them.
    void setImagesAllowed(bool on) { imagesAllowed_ = on; }
    // Whether the field's owner makes the display objects of its images:
    // only then does the import keep them as images (else the tag stays a
    // placeholder only) and the text flow around them.
    void setImageObjects(bool on) { imageObjects_ = on; }

    ECharFormat& currentFormat() { return current_; }
    EParaFormat& currentParaFormat() { return currentPara_; }
    void setDefaultFormat(const ECharFormat& f, const EParaFormat* p = nullptr);
    const ECharFormat* getCharFormat(int index) const;
    const EParaFormat* getParaFormat(int index) const;
    int addCharFormat(const ECharFormat& f);
    int addParaFormat(const EParaFormat& f);
    void setTextColor(uint32_t color);

    // The field bounds in twips (the text area is inset 40 twips each side).
    void setBounds(const SRECT& twips);
    const SRECT& bounds() const { return bounds_; }
    bool boundsChanged() const { return boundsChanged_; }
    void clearBoundsChanged() { boundsChanged_ = false; }
    // Device units per twip (the device matrix's scale); 0.05 for a field
    // created at run time until it is placed. Returns whether it changed.
    bool setDeviceScale(double unitsPerTwip);
    double deviceScale() const { return scale_; }
    const SRECT& textArea() const { return area_; }
    int32_t toDevice(int32_t twips) const;
    // Whether the line begins a bullet paragraph (its bullet is drawn).
    bool lineShowsBullet(int32_t line) const { return lineParaFormat(line).bullet && lineStartsParagraph(line); }
    // A device length in pixels.
    double toPixels(double device) const;

    void setBorderColor(uint32_t argb) { borderColor_ = argb; }
    uint32_t borderColor() const { return borderColor_; }
    void setBackgroundColor(uint32_t argb) { backgroundColor_ = argb; }
    uint32_t backgroundColor() const { return backgroundColor_; }
    EDevice& device() { return device_; }
    // The device measures differently now (another font source): every
    // metric is taken again and the text relaid out.
    void deviceChanged();

    // ---- text ---------------------------------------------------------
    bool setText(std::string_view text, bool html);
    std::string getText() const { return getTextRange(0, length_, "\r"); }
    std::string getHtmlText() const;
    std::string exportHtml(int32_t begin, int32_t end) const;
    std::string getTextRange(int32_t begin, int32_t end, const char* lineEnd) const;
    std::u16string getTextRange16(int32_t begin, int32_t end, const char16_t* lineEnd) const;
    int32_t length() const { return length_; }
    void replaceSel(std::u16string_view text, bool typed);
    void replaceText(int32_t begin, int32_t end, std::u16string_view text);
    void appendText(std::u16string_view text);
    void deleteRange(int32_t begin, int32_t end);
    // Changes the formats of [begin, end): each character's format through
    // changeChar, and the paragraph format of every paragraph the range
    // touches through changePara; then relays out.
    void setRangeFormat(int32_t begin, int32_t end, const std::function<void(ECharFormat&)>& changeChar,
                        const std::function<void(EParaFormat&)>& changePara);
    bool insertTypedChar(char16_t c);
    // Editing and caret keys of a focused field; answers whether the key
    // was used. With extend the caret moves and the anchor stays.
    enum EditCommand { kCmdLeft, kCmdRight, kCmdHome, kCmdEnd, kCmdUp, kCmdDown, kCmdBackspace, kCmdDelete,
                       kCmdSelectAll, kCmdEnter };
    bool editCommand(EditCommand command, bool extend);

    // A key of a focused field: characters are typed, special keys and
    // modifier combinations run the bound editing command. Answers whether
    // the key was used.
    bool onKey(const EditKey& key, EditHooks* hooks);
    // An editing command by name ("MoveLeft", "DeleteWordBackward" ...);
    // false for unknown names and commands not available now.
    bool doCommand(std::string_view name, EditHooks* hooks);
    bool isEditable() const { return !isTextEditBlocked(); }
    bool isSelectable() const { return !hasFlag(kNoSelect); }
    // Counts every change of the characters, so that a caller can tell
    // whether an input event edited the text.
    uint32_t editCount() const { return editCount_; }
    // The user's committed changes (typing, pasting, a confirmed
    // composition) not yet told to script; script's own edits are left out.
    void noteUserChange() { ++userChanges_; }
    uint32_t takeUserChanges()
    {
        const uint32_t n = userChanges_;
        userChanges_ = 0;
        return n;
    }
    // Whether scrollV, maxScrollV, scrollH or maxScrollH moved since the
    // last call (all 0 before the first); the new values are kept.
    bool takeScrollMoved();
    int32_t findWordStart(int32_t p) const;
    int32_t findWordEnd(int32_t p) const;
    int32_t findWordEndFrom(int32_t p) const;

    void setRestrict(std::u16string_view pattern, bool isNull);
    const std::u16string& restrict() const { return restrict_; }
    bool restrictSet() const { return restrictSet_; }
    bool isAllowedByRestrict(std::u16string_view text, bool typed) const;
    bool isTextEditBlocked() const { return hasFlag(kReadOnly) || styleSheet_ != nullptr; }

    void setStyleSheet(std::shared_ptr<const TextStyleSheet> sheet);
    const TextStyleSheet* styleSheet() const { return styleSheet_.get(); }
    // The pointer over a styled field, at a point in field pixels, with the
    // button down or up: the link under it takes the sheet's "a:hover" or
    // "a:active" style until the pointer leaves it. Answers whether the
    // field's look changed.
    bool updateLinkStyle(double xPixels, double yPixels, bool buttonDown);

    // ---- embedded images -----------------------------------------------
    const std::vector<ImageTag>& images() const { return images_; }
    // The loaded content of a file image arrived (or a library image's
    // object was made) with its size in pixels: an image without a given
    // size takes it and the text flows around it again. False when no
    // waiting image has that serial.
    bool onImageLoaded(uint32_t serial, int32_t width, int32_t height);
    // Where the image's object goes, in the field's pixels; false while a
    // file waits for its size.
    bool imagePosition(const ImageTag& image, double& x, double& y);
    // Pixels per device unit vertically.
    double imagePixelsPerUnit() const;

    // ---- input-method composition --------------------------------------
    // The text being composed replaces the previous composition as untyped
    // text (no restrict, case folding or maxChars) and the selection moves
    // to selBegin..selEnd within it; false for a field that takes no edits.
    bool setComposition(std::u16string_view text, int32_t selBegin, int32_t selEnd);
    // The composition's final text replaces it as typed text and the
    // composition ends.
    void commitComposition(std::u16string_view text);
    // The user confirmed the composition: script hears textInput first and,
    // when it cancels, the composed text goes away. False when the field
    // has no composition (or takes no edits) or the text was refused.
    bool confirmComposition(std::u16string_view text, EditHooks* hooks);
    void selectComposition();
    int32_t compositionBegin() const { return compBegin_; }
    int32_t compositionEnd() const { return compEnd_; }
    bool hasComposition() const { return compEnd_ > compBegin_; }

    // ---- selection ----------------------------------------------------
    void setSelection(int32_t begin, int32_t end);
    int32_t selectionBegin() const { return selBegin_; }
    int32_t selectionEnd() const { return selEnd_; }
    // Focus keeps the selection: losing it remembers the selection and
    // collapses it to 0..0 (unless the field always shows its selection);
    // gaining it selects the remembered one again (the whole text when none
    // was remembered).
    void setFocus(bool focused);
    bool hasFocus() const { return focused_; }
    // A field that always shows its selection keeps drawing it without the
    // focus. Set on an unfocused field it shows the remembered selection
    // (the whole text when none), set off it hides it (remembered first).
    void setAlwaysShowSelection(bool on);
    bool alwaysShowSelection() const { return alwaysShowSelection_; }
    // The remembered selection takes the live one.
    void rememberSelection();
    // The selection script reads: the live one while focused, else the
    // remembered one (the live one when none was remembered).
    int32_t shownSelectionBegin() const;
    int32_t shownSelectionEnd() const;

    // ---- lines and geometry ---------------------------------------------
    int32_t lineCount() const { return int32_t(lines_.size()); }
    const ELine& line(int32_t i) const { return *lines_[size_t(i)]; }
    LineMetrics getLineMetrics(int32_t line);
    double getCharX(int32_t line, int32_t index, double* lineEnd, bool noAlign);
    // How far right of its place (getCharX) the character's glyph is drawn:
    // device text keeps places in whole device units and draws at its
    // advances.
    double glyphOffset(int32_t line, int32_t index);
    double lineStartX(int32_t line);
    int32_t xToCharIndex(int32_t line, double x, bool noAlign);
    int32_t getMaxScrollV();
    void setScrollV(int32_t v);
    int32_t scrollV() const { return scrollV_; }
    int32_t getMaxScrollH();
    void setScrollH(int32_t x, bool byScript = false);
    int32_t scrollH() const { return scrollH_; }
    int32_t getVisibleLineCount();
    int32_t bottomScrollV() { return scrollV_ + getVisibleLineCount(); }
    void scrollToCaret();
    int32_t getTextWidth();
    int32_t getTextHeight();
    const SRECT& applyAutoSize();
    void relayout(int32_t firstLine = 0, int32_t keepTail = 0);

    // ---- queries --------------------------------------------------------
    // Line of a character index (the last line for the text length), -1 out of range.
    // The line of a character: -1 past the last one (see caretLine).
    int32_t getLineIndexOfChar(int32_t index) const;
    // The line a caret at `index` (0..length) stands on; -1 outside.
    int32_t caretLine(int32_t index) const;
    int32_t getLineOffset(int32_t line) const;
    int32_t getLineLength(int32_t line) const;
    std::u16string getLineText(int32_t line) const;
    int32_t getFirstCharInParagraph(int32_t index) const;
    int32_t getParagraphLength(int32_t index) const;
    // Character box in field pixels (x, y, width, height); false out of range.
    bool getCharBoundaries(int32_t index, double out[4]);
    // The same box where the field shows it now: moved by the horizontal
    // scroll and, before SWF 13, by the height of the lines scrolled off.
    bool getShownCharBoundaries(int32_t index, double out[4]);
    // The character and the line under a point in field pixels: -1 off
    // them (the pointer's own lookups, links among them).
    int32_t getCharIndexAtPoint(double xPixels, double yPixels, bool lastLineBelow = false);
    int32_t getLineIndexAtPoint(double xPixels, double yPixels, bool lastLineBelow = false);
    // The same asked by script: the point is first moved by the field's
    // query offset, and a point in the text area below the last line
    // counts as on the last line.
    int32_t queryCharIndexAtPoint(double xPixels, double yPixels);
    int32_t queryLineIndexAtPoint(double xPixels, double yPixels);
    bool queryCharBoundaries(int32_t index, double out[4]);
    // Whether the field was read from a DefineEditText tag (its queries
    // answer with the tag's offsets).
    void setFromEditTextTag(bool fromTag) { fromEditTextTag_ = fromTag; }
    // The caret position nearest a point in field pixels: above the text
    // the first line, below it the last.
    int32_t pointToCharPos(double xPixels, double yPixels);
    // While a drag selection runs with the pointer (field pixels, as for
    // pointToCharPos) outside the text area: one line up or down, or one
    // horizontal step, at most once every 100 ms of nowMs. True when the
    // field scrolled.
    bool autoScrollWhileSelecting(double xPixels, double yPixels, int64_t nowMs);
    // The URL of the link under a point in field pixels (HTML fields only),
    // with its target; empty when none.
    std::string getLinkAtPoint(double xPixels, double yPixels, std::string* target);
    // The first embedded image whose box (its room beside the text) holds a
    // point in field pixels; null when none.
    const ImageTag* findImageAtPoint(double xPixels, double yPixels);
    // Selects the word under a caret position: from after the boundary
    // before it to the end of the word (a trailing space or hyphen left out).
    void selectWordAt(int32_t index);
    // Selects the paragraph of a caret position, up to its line end.
    void selectParagraphAt(int32_t index);
    // The line holding an index and the offset in it; past the end of a
    // text whose last line ends with a line end, the line after it.
    void charPosToLine(int32_t index, int32_t& line, int32_t& offset) const;
    // The index of a column of a line, limited to the line's length before
    // its line end.
    int32_t lineToCharPos(int32_t line, int32_t offset) const;

    // Break rules, public for the selection code and tests.
    static bool canBreakLine(char16_t prev, char16_t next, int language);
    static bool canBreakLineModern(char16_t prev, char16_t next, int language);
    static bool canBreakLineUnicode(char16_t prev, char16_t next);
    bool canBreakAfter(int32_t index) const;
    bool isWordBoundary(int32_t index) const;
    void setFontLanguage(int language) { language_ = language; }

private:
    friend class HtmlImport;
    struct Position {
        int32_t line;
        int32_t offset;
    };
    Position locate(int32_t index) const;
    int32_t linesAfterParagraphOf(int32_t index) const;
    char16_t charAt(int32_t index) const;
    const EChar* echarAt(int32_t index) const;
    void insertLine(int32_t at);
    void deleteLines(int32_t first, int32_t last);
    void insertChars(int32_t line, int32_t at, const EChar* chars, int32_t n);
    void splitLine(int32_t line, int32_t at);
    void insertSplitting(int32_t line, int32_t offset, const std::vector<EChar>& chars);
    void invalidateMetrics();
    void invalidateLayoutCaches();
    void ensureMetrics(const ECharFormat& f) const;
    const EParaFormat& lineParaFormat(int32_t line) const;
    bool lineStartsParagraph(int32_t line) const;
    int32_t indentSum(int32_t line) const;
    const std::vector<double>& lineXs(int32_t line);
    int32_t wrapLine(int32_t line, double averageWidth);
    int32_t findBreak(int32_t line, int32_t start, int32_t paragraphEnd, bool startsParagraph, int32_t imageLeft,
                      int32_t imageRight);
    double startX(const EParaFormat& p, bool startsParagraph) const;
    double nextTabFor(const EParaFormat& p, double x, const ECharFormat& f) const;
    void setTextArea(const SRECT& area);
    void updateTextArea();
    void clampScroll();
    double nextTab(int32_t line, double x, const ECharFormat& f);
    int32_t countedLines() const;
    void importHtml(std::string_view text);
    void removeImagesInRange(int32_t begin, int32_t end);
    void imageMarginsAt(int32_t top, int32_t& left, int32_t& right);
    void placeImagesInLine(const ELine& line, int32_t first, int32_t begin, int32_t end, int32_t nextTop);
    void placeImage(ImageTag& image, int32_t y, const EParaFormat* para);
    void placeImagesAfterText();
    LineMetrics rangeMetrics(const ELine& l, int32_t begin, int32_t end, const EParaFormat& p) const;
    int32_t imageBottom() const;
    // Replaces the selection with HTML, keeping its formats (a rich paste
    // of plain, the same text without them).
    void replaceSelHtml(std::string_view html, std::u16string_view plain);

    EDevice& device_;
    int swfVersion_;
    char16_t passwordMask_ = u'*';
    bool fromEditTextTag_ = false;
    uint32_t flags_ = 0;
    int autoSize_ = kAutoNone;
    bool condenseWhite_ = false;
    bool alwaysShowSelection_ = false;
    bool allowLargeSizes_ = false;
    bool imagesAllowed_ = true;
    bool imageObjects_ = false;
    int32_t maxChars_ = 0;
    int language_ = 1;

    SRECT bounds_{0, 0, 0, 0};
    SRECT area_{0, 0, 0, 0};
    bool boundsChanged_ = false;
    bool wrapAtLastLayout_ = false;
    bool autoSizeMeasured_ = false;
    double scale_ = 0.05;
    int32_t scrollV_ = 0;
    int32_t scrollH_ = 0;
    int32_t cachedTextWidth_ = -1;

    std::vector<std::unique_ptr<ELine>> lines_;
    int32_t length_ = 0;

    mutable std::vector<ECharFormat> charFormats_;
    std::unordered_multimap<size_t, int> charIndex_;
    std::vector<EParaFormat> paraFormats_;
    mutable ECharFormat current_;
    ECharFormat savedDefault_;
    EParaFormat currentPara_;
    EParaFormat savedDefaultPara_;
    bool savedDefaultValid_ = false;

    std::u16string restrict_;
    bool restrictSet_ = false;
    std::shared_ptr<const TextStyleSheet> styleSheet_;
    // The link whose hover (1) or active (2) style is on, and its
    // characters as they were before it.
    struct AnchorStyle {
        int state = 0;
        int32_t begin = -1, end = -1;
        std::vector<EChar> saved;
    };
    AnchorStyle anchor_;
    void applyTextStyle(const TextStyle& style, ECharFormat* charFormat, EParaFormat* paraFormat,
                        bool clearLink) const;
    std::string sourceText_;

    bool typeChar(char16_t c, EditHooks* hooks);
    void paste(std::u16string text, EditHooks* hooks);
    void moveLeft(bool word, bool extend);
    void moveRight(bool word, bool extend);
    void moveLine(int32_t delta, bool extend);
    void movePage(int32_t direction, bool extend);
    void deleteAndPlace(int32_t begin, int32_t end);

    std::vector<ImageTag> images_;
    uint32_t imageSerial_ = 0;
    // Wrapping's running totals: characters and height of the lines before.
    int32_t flowChars_ = 0;
    int32_t flowHeight_ = 0;
    bool imageMarginsLeft_ = false;  // lines may still keep room beside images
    std::vector<uint32_t> flowOrder_;   // image indexes by anchor
    size_t flowNext_ = 0;               // the next of them the lines reach
    std::vector<uint32_t> flowActive_;  // placed images lines may still pass beside

    uint32_t editCount_ = 0;
    uint32_t userChanges_ = 0;
    int64_t lastAutoScrollMs_ = -1;
    int32_t scrollTold_[4] = {0, 0, 0, 0};
    int32_t selBegin_ = 0;
    int32_t selEnd_ = 0;
    int32_t compBegin_ = 0;
    int32_t compEnd_ = 0;
    bool focused_ = false;
    int32_t rememberedBegin_ = -1;
    int32_t rememberedEnd_ = -1;
    bool batchInsert_ = false;
    bool loading_ = false;
    bool textChanged_ = true;
    uint32_t borderColor_ = 0xff000000u;
    uint32_t backgroundColor_ = 0xffffffffu;
};

}  // namespace coreplayer
