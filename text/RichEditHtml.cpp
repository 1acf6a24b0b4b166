// HTML import into a RichEdit and HTML export of its text: the tag subset
// of classic text fields, read through the tag scanner with a stack of
// saved formats, and written back in the upper-case dialect.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "text/RichEdit.h"
#include "text/TextStrings.h"
#include "text/TextStyleSheet.h"
#include "text/XMLTagScanner.h"

namespace coreplayer {

namespace {

// Display mode of an open tag. While the top node is kDisplayNone, text is dropped. When a tag
// known only from the style sheet closes, kInline ends it without a line end, and other styled
// modes may add one.
enum Display { kBlock = 0, kInline = 1, kDisplayNone = 2, kUnknownTag = 3 };

// The formats in force before a tag opened, kept so that its close can bring them back. The tag's
// own format is never stored here: it lives in the field's current_ and currentPara_ while the tag
// is open.
struct FormatNode {
    std::string name;
    // False for the bottom node and for the short-lived nodes around a paragraph's line end, so
    // that topIs matches no closing tag against them, not even one with an empty name.
    bool hasName = false;
    ECharFormat format;
    EParaFormat para;
    int display = kBlock;
};

}  // namespace

// Runs one import over one field. It works directly on the field's current_ and currentPara_,
// which replaceSel then inserts with, so a caller that needs its old formats must save them
// itself.
class HtmlImport {
public:
    HtmlImport(RichEdit& field) : f_(field) {}
    void run(std::string_view text);

private:
    // Saves the formats as they are now, so it must come before the tag changes anything. The
    // display starts as kBlock and is not taken from the enclosing node; applyStyle may change it
    // afterwards.
    void push(std::string_view name, bool named = true)
    {
        stack_.push_back(FormatNode{std::string(name), named, f_.current_, f_.currentPara_, kBlock});
    }
    void pop()
    {
        // The bottom node that run() pushes stays, so stack_.back() remains valid however many
        // closing tags the text holds.
        if (stack_.size() <= 1)
            return;
        f_.current_ = stack_.back().format;
        f_.currentPara_ = stack_.back().para;
        stack_.pop_back();
    }
    // A closing tag counts only when it matches the innermost open tag. In <b><i>x</b> the top is
    // "i", so </b> pops nothing and bold stays on.
    bool topIs(std::string_view name) const { return stack_.back().hasName && stack_.back().name == name; }
    bool hidden() const { return stack_.back().display == kDisplayNone; }
    void insert(std::u16string_view units) { f_.replaceSel(units, false); }
    void insertChar(char16_t c) { insert(std::u16string_view(&c, 1)); }
    // The line end takes whatever format is current, so callers set that first. From SWF 7 on a
    // field without kMultiline gets no line end, and its paragraphs run together.
    void paragraphBreak()
    {
        if (!hidden() && (f_.swfVersion_ < 7 || f_.hasFlag(RichEdit::kMultiline)))
            insertChar(u'\n');
    }
    bool applyStyle(std::string_view name, bool isTag);
    void setSize(int32_t twips);
    void handleTag(const XMLTag& tag);

    RichEdit& f_;
    std::vector<FormatNode> stack_;
    // Format for the line end that closes a paragraph. It starts as the import's first format and
    // is replaced when a font, span or styled tag closes, so the line end matches the text before
    // it rather than the format outside the tag.
    ECharFormat base_;
    // Set by an opening p or by a tag that has a style of its own; tells the closing tag that a
    // line end is due.
    bool paragraphOpen_ = false;
    // Set when a style sheet style was found for the open paragraph, item or tag. Its close then
    // copies the current format to base_.
    bool styled_ = false;
    // True until the first visible text or image token has been handled; an image records it so
    // that it is known whether text came before it.
    bool startsText_ = true;
};

// A style sheet style on a character format and a paragraph format (either
// may be left out): what the style gives replaces the format's own; with
// clearLink a style without a url or target clears the format's (SWF 7 on).
void RichEdit::applyTextStyle(const TextStyle& style, ECharFormat* charFormat, EParaFormat* paraFormat,
                              bool clearLink) const
{
    const TextStyle* st = &style;
    const int v = swfVersion_;
    if (charFormat) {
        ECharFormat& c = *charFormat;
        if (st->font)
            c.setFontName(*st->font, v);
        if (st->sizePoints) {
            // Zero and negative sizes become 1 point. Without allowLargeSizes_ the upper bound is
            // 127.
            int32_t pts = std::max(1, *st->sizePoints);
            if (!allowLargeSizes_)
                pts = std::min(pts, 127);
            // A negative size counts twips, 20 to the point: 12 points become -240, which
            // exportHtml turns back into 12.
            c.size = -pts * 20;
        }
        // An absent value leaves the flag as it was, while an explicit false clears it; a style
        // can therefore switch off bold that an outer tag set.
        auto bit = [&](const std::optional<bool>& on, int32_t mask) {
            if (on)
                c.flags = *on ? c.flags | mask : c.flags & ~mask;
        };
        bit(st->bold, ECharFormat::kBold);
        bit(st->italic, ECharFormat::kItalic);
        bit(st->underline, ECharFormat::kUnderline);
        bit(st->kerning, ECharFormat::kKerning);
        if (st->letterSpacing)
            c.letterSpacing = int32_t(std::lround(*st->letterSpacing * 20));
        // The style gives only the colour; the top byte is forced to 0xff as in the font tag's
        // colour.
        if (st->color)
            c.color = 0xff000000u | *st->color;
        if (st->url)
            c.setUrl(*st->url, v > 7);
        else if (v >= 7 && clearLink)
            c.url.clear();
        if (st->target)
            c.setTarget(*st->target, v);
        else if (v >= 7 && clearLink)
            c.target.clear();
        // The members above were written directly, so the metrics held for the old font and size
        // have to be dropped here.
        c.invalidateMetrics();
    }
    if (paraFormat) {
        EParaFormat& p = *paraFormat;
        if (st->align)
            p.align = *st->align;
        // Style values are scaled by 20 into twips, so a margin of 10 is stored as 200; exportHtml
        // divides by 20 again.
        if (st->leftMargin)
            p.leftMargin = *st->leftMargin * 20;
        if (st->rightMargin)
            p.rightMargin = *st->rightMargin * 20;
        if (st->indent)
            p.indent = *st->indent * 20;
        if (st->leading)
            p.leading = *st->leading * 20;
        if (st->blockIndent)
            p.blockIndent = *st->blockIndent * 20;
    }
}

// Looks a tag or class up in the field's style sheet and lays it over the current formats. It
// returns false when there is no sheet or no such style, and callers use that to try another
// selector.
bool HtmlImport::applyStyle(std::string_view name, bool isTag)
{
    const TextStyleSheet* sheet = f_.styleSheet_.get();
    if (!sheet)
        return false;
    // A tag name is its own selector and a class gets a dot: "p" stays "p", while class "note" is
    // looked up as ".note".
    std::string selector = isTag ? std::string(name) : "." + std::string(name);
    const TextStyle* st = sheet->find(selector);
    if (!st)
        return false;
    f_.applyTextStyle(*st, &f_.current_, &f_.currentPara_, true);
    f_.savedDefaultValid_ = false;
    // Written to the top node, so the tag must have been pushed already. When a tag style and a
    // class style both apply, the later one decides the display.
    stack_.back().display = st->display;
    return true;
}

void HtmlImport::setSize(int32_t twips)
{
    // 2540 twips are 127 points, the same limit applyTextStyle uses. A size of 200 points arrives
    // as 4000 and is stored as -2540; the lower bound of 20 twips is 1 point.
    int32_t cap = f_.allowLargeSizes_ ? INT32_MAX / 2 : 2540;
    twips = std::clamp(twips, 20, cap);
    f_.current_.size = -twips;
    f_.current_.invalidateMetrics();
}

// Opening tags push the old formats and then change the current ones; closing tags pop. Names are
// compared in lower case and a closing tag keeps its slash, so "</P>" arrives here as "/p".
void HtmlImport::handleTag(const XMLTag& tag)
{
    std::string name = asciiLower(tag.value);
    int v = f_.swfVersion_;
    // A reference to the field's live format, not a copy: pop() changes what cur reads, so base_
    // has to be taken from it before a pop.
    ECharFormat& cur = f_.current_;
    if (name == "p") {
        push("p");
        // The "body" style is tried only when "p" has none. The class comes next and the align
        // attribute last, so each overrides what was set before it.
        styled_ = applyStyle("p", true) || applyStyle("body", true);
        if (const std::string* cls = tag.getAttribute("class"))
            if (applyStyle(*cls, false))
                styled_ = true;
        if (const std::string* align = tag.getAttribute("align"))
            f_.currentPara_.align = alignFromKeyword(*align);
        paragraphOpen_ = true;
    } else if (name == "/p") {
        // A styled paragraph gives its line end the current format. Otherwise base_ holds what the
        // last font or span left: in <p><font size="20">Hi</font></p> the line end gets size -400,
        // although the font tag is already popped.
        if (styled_)
            base_ = cur;
        // A </p> with no paragraph open adds no line end, so a stray or doubled one does not make
        // an empty line.
        if (paragraphOpen_) {
            cur = base_;
            // The unnamed node starts as kBlock, so paragraphBreak sees that display and not the
            // paragraph's own.
            push("", false);
            paragraphBreak();
            pop();
        }
        if (topIs("p"))
            pop();
        styled_ = paragraphOpen_ = false;
    } else if (name == "br") {
        if (!hidden() && (v <= 6 || f_.hasFlag(RichEdit::kMultiline)))
            insertChar(u'\n');
    } else if (name == "sbr") {
        // Unlike br this needs no kMultiline, and it inserts a carriage return instead of a
        // newline.
        if (!hidden())
            insertChar(u'\r');
    } else if (name == "a") {
        push("a");
        applyStyle("a", true);
        // "a:link" is used only when the tag has no class attribute; a class that the sheet lacks
        // does not bring it back.
        if (const std::string* cls = tag.getAttribute("class"))
            applyStyle(*cls, false);
        else
            applyStyle("a:link", true);
        // Set after the styles, because from SWF 7 on applying a style that has no url clears the
        // link, and would wipe this one.
        if (const std::string* href = tag.getAttribute("href"))
            cur.setUrl(*href, v > 7);
        if (const std::string* target = tag.getAttribute("target"))
            cur.setTarget(*target, v);
    } else if (name == "font") {
        push("font");
        if (const std::string* face = tag.getAttribute("face"))
            cur.setFontName(*face, v);
        if (const std::string* color = tag.getAttribute("color")) {
            // Only the '#' form is read. Up to eight hex digits are taken, stopping at the first
            // other character, and the low 24 bits are kept: "#FF00" gives 00FF00 and "#80FF0000"
            // gives FF0000. A '#' with no digit after it leaves the colour alone.
            if (color->size() > 1 && (*color)[0] == '#') {
                uint32_t value = 0;
                size_t k = 1;
                for (; k < color->size() && k < 9; ++k) {
                    char ch = (*color)[k];
                    int d = ch >= '0' && ch <= '9' ? ch - '0'
                            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                     : -1;
                    if (d < 0)
                        break;
                    value = value * 16 + uint32_t(d);
                }
                if (k > 1)
                    cur.color = 0xff000000u | (value & 0xffffff);
            }
        }
        if (const std::string* size = tag.getAttribute("size")) {
            int32_t n = 0;
            if (parseDecimal(*size, n)) {
                // 64-bit, because a large number times 20 would overflow int32_t; the clamp below
                // brings it back into range before setSize applies its own limits.
                int64_t twips = int64_t(n) * 20;
                size_t lead = size->find_first_not_of(" \t\r\n");
                // A leading sign makes the size relative to the current one: when cur.twips() is
                // 240, "+2" gives 40 + 240 = 280 twips, 14 points, and "-3" gives 180, 9 points.
                if (lead != std::string::npos && ((*size)[lead] == '+' || (*size)[lead] == '-'))
                    twips += cur.twips();
                setSize(int32_t(std::clamp<int64_t>(twips, INT32_MIN / 2, INT32_MAX / 2)));
            }
        }
        if (v >= 8) {
            double ls = 0;
            // Values that are not finite are skipped, since lround has no usable result for them,
            // and the clamp keeps the rest inside int32_t. A spacing of 1.5 is stored as 30 twips.
            if (tag.getAttributeNumber("letterspacing", ls) && std::isfinite(ls))
                cur.letterSpacing = int32_t(std::lround(std::clamp(ls * 20, -1e9, 1e9)));
            // "true" or a nonzero number turns kerning on and zero turns it off; a value that
            // parseDecimal refuses leaves the flag as it was.
            if (const std::string* k = tag.getAttribute("kerning")) {
                int32_t n = 0;
                if (*k == "true")
                    cur.flags |= ECharFormat::kKerning;
                else if (parseDecimal(*k, n))
                    cur.flags = n ? cur.flags | ECharFormat::kKerning : cur.flags & ~ECharFormat::kKerning;
            }
        }
        cur.invalidateMetrics();
    } else if (name == "b" || name == "i" || name == "u") {
        push(name);
        cur.flags |= name == "b" ? ECharFormat::kBold : name == "i" ? ECharFormat::kItalic : ECharFormat::kUnderline;
        cur.invalidateMetrics();
    } else if (name == "li") {
        // An item starts on its own line, so a break goes in unless the field is empty or its text
        // already ends in one. In <li>a</li><li>b</li> the first </li> has ended the line, and no
        // second break is added.
        if (f_.length_ > 0) {
            char16_t last = f_.charAt(f_.length_ - 1);
            if (last != 10 && last != 13)
                paragraphBreak();
        }
        push("li");
        styled_ = applyStyle("li", true);
        if (const std::string* cls = tag.getAttribute("class"))
            if (applyStyle(*cls, false))
                styled_ = true;
        f_.currentPara_.bullet = true;
    } else if (name == "/li") {
        if (styled_)
            base_ = cur;
        styled_ = false;
        if (topIs("li")) {
            // Before the pop, so that the line end still belongs to the bulleted paragraph.
            paragraphBreak();
            pop();
        }
    } else if (name == "textformat") {
        push("textformat");
        EParaFormat& p = f_.currentPara_;
        int32_t n = 0;
        // Pixels to twips, computed in 64 bits and held within 0x7fffff either way: 10 gives 200,
        // and huge attribute values cannot overflow.
        auto px = [](int32_t value) { return int32_t(std::clamp<int64_t>(int64_t(value) * 20, -0x7fffff, 0x7fffff)); };
        if (tag.getAttributeInt("leftmargin", n))
            p.leftMargin = px(n);
        if (tag.getAttributeInt("rightmargin", n))
            p.rightMargin = px(n);
        if (tag.getAttributeInt("indent", n))
            p.indent = px(n);
        if (tag.getAttributeInt("blockindent", n))
            p.blockIndent = px(n);
        if (tag.getAttributeInt("leading", n))
            p.leading = px(n);
        if (const std::string* tabs = tag.getAttribute("tabstops"))
            p.parseTabStops(*tabs);
    } else if (name == "tab") {
        if (!hidden())
            insertChar(u'\t');
    } else if (name == "img") {
        // One placeholder space stands for the image; its format keeps the
        // tag's text so that export writes it back, and the field's owner
        // makes the image's display object.
        const std::string* src = tag.getAttribute("src");
        // Nothing has been pushed yet, so returning here leaves the stack and the text untouched.
        if (v < 7 || !src || !f_.imagesAllowed_)
            return;
        ImageTag image;
        image.source = *src;
        // Matches the extension anywhere in the source, in all lower or all upper case only:
        // "pic.jpg?x=1" counts as a file, "pic.Jpg" does not.
        for (const char* ext : {".jpg", ".swf", ".png", ".gif", ".JPG", ".SWF", ".PNG", ".GIF"})
            if (src->find(ext) != std::string::npos)
                image.isFile = true;
        int32_t number = 0;
        bool hasWidth = false, hasHeight = false;
        if (const std::string* a = tag.getAttribute("width"); a && parseDecimal(*a, number))
            image.width = std::max(0, number), hasWidth = true;
        if (const std::string* a = tag.getAttribute("height"); a && parseDecimal(*a, number))
            image.height = std::max(0, number), hasHeight = true;
        // Both dimensions must be present and above zero; one alone does not count as a given
        // size.
        image.sizeGiven = hasWidth && hasHeight && image.width > 0 && image.height > 0;
        if (const std::string* a = tag.getAttribute("vspace"); a && parseDecimal(*a, number))
            image.vspace = std::clamp(number, 0, 0x7fff);
        if (const std::string* a = tag.getAttribute("hspace"); a && parseDecimal(*a, number))
            image.hspace = std::clamp(number, 0, 0x7fff);
        if (const std::string* a = tag.getAttribute("alt"))
            image.alt = *a;
        if (const std::string* a = tag.getAttribute("id"))
            image.id = *a, image.hasId = true;
        if (const std::string* a = tag.getAttribute("align"))
            image.alignRight = *a == "right";
        if (const std::string* a = tag.getAttribute("checkPolicyFile"))
            image.checkPolicyFile = *a == "true";
        // Taken from the format around the image, so an image inside an a tag carries that link.
        image.linkUrl = cur.url;
        image.linkTarget = cur.target;
        image.startsText = startsText_;
        // Read before the placeholder is inserted, because inserting moves the selection.
        image.anchor = std::max(f_.selBegin_, f_.selEnd_);
        std::string html = "<IMG SRC=\"" + *src + "\"";
        static const char* const attrs[] = {"width", "height", "alt", "id", "align", "vspace", "hspace", "checkPolicyFile"};
        for (const char* a : attrs) {
            const std::string* value = tag.getAttribute(a);
            if (!value)
                continue;
            std::string upper(a);
            for (char& ch : upper)
                ch = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
            std::string text = *value;
            int32_t num = 0;
            // Attributes are written back in normal form, not as typed: a number that cannot be
            // parsed becomes 0, an align other than "right" becomes "left", and checkPolicyFile
            // appears only when it was "true".
            if (upper == "WIDTH" || upper == "HEIGHT" || upper == "VSPACE" || upper == "HSPACE")
                text = std::to_string(parseDecimal(*value, num) ? num : 0);
            else if (upper == "ALIGN")
                text = *value == "right" ? "right" : "left";
            else if (upper == "CHECKPOLICYFILE")
                text = "true";
            if (upper == "CHECKPOLICYFILE" && *value != "true")
                continue;
            html += " " + upper + "=\"" + text + "\"";
        }
        html += ">";
        push("img");
        // Carried only by the placeholder's format, which sets it apart from the text around it;
        // the pop below takes it off again before the next text arrives.
        cur.imageHtml = html;
        cur.size = -40;
        cur.invalidateMetrics();
        const bool shown = !hidden();
        if (shown)
            insertChar(u' ');
        pop();
        if (shown && f_.imageObjects_) {
            image.serial = ++f_.imageSerial_;
            f_.images_.push_back(std::move(image));
        }
        startsText_ = false;
    } else if (name == "span") {
        // Pushed even without a class, so that the matching </span> finds its own node and not an
        // outer tag's.
        push("span");
        if (const std::string* cls = tag.getAttribute("class"))
            applyStyle(*cls, false);
    } else if (name == "/b" || name == "/i" || name == "/a" || name == "/u" || name == "/font" ||
               name == "/textformat" || name == "/span") {
        // Taken before the pop, while cur still has the tag's format; a later </p> uses it for the
        // line end.
        if (name == "/font" || name == "/span")
            base_ = cur;
        if (topIs(std::string_view(name).substr(1)))
            pop();
    } else if (!name.empty() && name[0] == '/') {
        // Closes tags that exist only through the style sheet. An opening tag without a style left
        // no node, so its close normally ends here.
        if (!topIs(std::string_view(name).substr(1)))
            return;
        int display = stack_.back().display;
        if (display == kUnknownTag) {
            pop();
        } else if (display == kInline) {
            base_ = cur;
            pop();
        } else {
            if (styled_)
                base_ = cur;
            if (paragraphOpen_) {
                cur = base_;
                push("", false);
                // Does not ask for kMultiline as paragraphBreak does: a styled block tag ends its
                // line in a single-line field too.
                if (!hidden())
                    insertChar(u'\n');
                pop();
            }
            pop();
            styled_ = paragraphOpen_ = false;
        }
    } else {
        // Pushed before the lookup, because applyStyle writes the display to the top node. When
        // the sheet has no such style the node is popped at once, and the tag's contents go in as
        // if the tag were not there.
        push(name);
        if (applyStyle(name, true)) {
            paragraphOpen_ = styled_ = true;
        } else {
            stack_.back().display = kUnknownTag;
            pop();
        }
    }
}

void HtmlImport::run(std::string_view text)
{
    int v = f_.swfVersion_;
    // From SWF 8 on the layout waits for a single relayout after the last token.
    if (v >= 8)
        f_.batchInsert_ = true;
    XMLTagScanner scanner;
    scanner.setSource(text, v, v == 6 || v == 7);
    scanner.setCondenseWhite(f_.condenseWhite_);
    // Up to SWF 7 an import starts from the field's default format with alignment 0; later
    // versions go on from the current format.
    if (v <= 7) {
        f_.current_ = f_.savedDefault_;
        f_.currentPara_.align = 0;
    }
    // The bottom node must exist before the first token, since hidden() and topIs read
    // stack_.back() without checking for an empty stack.
    stack_.push_back(FormatNode{});
    stack_.back().format = f_.current_;
    stack_.back().para = f_.currentPara_;
    base_ = f_.current_;
    XMLTag tag;
    // Any result other than kOk ends the import, and what was inserted before it stays.
    while (scanner.nextToken(tag) == XMLTagScanner::kOk) {
        if (tag.type == XMLTag::kText || tag.type == XMLTag::kCData) {
            if (hidden())
                continue;
            std::string_view piece = tag.value;
            if (v >= 8 && f_.condenseWhite_) {
                // White space is condensed across tokens as well: leading blanks go when the field
                // is empty or already ends in white space, so "a " followed by " b" gives "a b".
                // An empty field counts as ending in a space.
                char16_t last = f_.length_ > 0 ? f_.charAt(f_.length_ - 1) : u' ';
                if (f_.length_ == 0 || last == 9 || last == 10 || last == 13 || last == 32) {
                    size_t k = piece.find_first_not_of("\t\n\r ");
                    piece = k == std::string_view::npos ? std::string_view() : piece.substr(k);
                }
            }
            if (!piece.empty())
                insert(decodeText(piece, v));
            startsText_ = false;
        } else if (tag.type == XMLTag::kTag) {
            handleTag(tag);
        }
    }
    if (f_.batchInsert_) {
        f_.batchInsert_ = false;
        f_.relayout(0, 0);
    }
    f_.placeImagesAfterText();
}

void RichEdit::importHtml(std::string_view text)
{
    HtmlImport import(*this);
    import.run(text);
}

void RichEdit::replaceSelHtml(std::string_view html, std::u16string_view plain)
{
    // Copies, because the import changes both members in place as it meets tags.
    const ECharFormat format = current_;
    const EParaFormat para = currentPara_;
    const int32_t begin = std::min(selBegin_, selEnd_), end = std::max(selBegin_, selEnd_);
    deleteRange(begin, end);
    setSelection(begin, begin);
    // The import inserts at the selection with each tag's format; the
    // field's own format comes back afterwards.
    importHtml(html);
    // The export closes its last paragraph, which the copied text did not
    // end: that line end does not come in.
    const int32_t caret = std::max(selBegin_, selEnd_);
    const bool plainEndsLine = !plain.empty() && (plain.back() == 10 || plain.back() == 13);
    // The copied text "abc" exports as one closed paragraph, which imports as four units. 4 > 3
    // and the last is a line end, so it goes. If the field added no line end the count is 3 and
    // nothing is cut.
    if (!plainEndsLine && caret > begin && caret - begin > int32_t(plain.size())) {
        const std::u16string last = getTextRange16(caret - 1, caret, nullptr);
        if (!last.empty() && (last[0] == 10 || last[0] == 13)) {
            deleteRange(caret - 1, caret);
            setSelection(caret - 1, caret - 1);
        }
    }
    current_ = format;
    currentPara_ = para;
}

// ---- export -----------------------------------------------------------------

static void writeRunCloseTags(std::string& out, const ECharFormat& f)
{
    if (f.flags & ECharFormat::kUnderline)
        out += "</U>";
    if (f.flags & ECharFormat::kItalic)
        out += "</I>";
    if (f.flags & ECharFormat::kBold)
        out += "</B>";
    if (!f.url.empty())
        out += "</A>";
}

static void writeAttr(std::string& out, const char* name, const std::string& value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

static std::string numberText(double v)
{
    // Whole values are written without a decimal point: 2.0 gives "2" and 1.5 gives "1.5". The
    // 1e15 bound keeps the cast within int64_t.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(int64_t(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

std::string RichEdit::exportHtml(int32_t begin, int32_t end) const
{
    std::string out;
    int v = swfVersion_;
    begin = std::max(begin, 0);
    end = std::min(end, length_);
    std::vector<const ECharFormat*> fonts;
    int run = -1;
    bool paraOpen = false, listItem = false, textFormatOpen = false;
    if (begin < end) {
        Position p = locate(begin);
        int32_t index = begin;
        for (int32_t li = p.line; li < lineCount() && index < end; ++li) {
            const ELine& l = *lines_[size_t(li)];
            // Only the first line starts at an offset; index follows the position in the whole
            // text and has to advance together with k.
            for (int32_t k = li == p.line ? p.offset : 0; k < l.length() && index < end; ++k, ++index) {
                const EChar& c = l.chars[size_t(k)];
                // A paragraph opens at its first character, which may be its line end: an empty
                // line still gives a P pair, while nothing follows a final line end.
                if (!paraOpen) {
                    const EParaFormat* pf = getParaFormat(c.paraFormat);
                    EParaFormat empty;
                    if (!pf)
                        pf = &empty;
                    if (v >= 6) {
                        // TEXTFORMAT stays open past </P> or </LI>, so the one from the paragraph
                        // before is closed here.
                        if (textFormatOpen) {
                            out += "</TEXTFORMAT>";
                            textFormatOpen = false;
                        }
                        // Lines beside an image keep a margin of the paragraph:
                        // such a paragraph gets its TEXTFORMAT, with no
                        // attributes when that is all.
                        bool imageMargins = false;
                        for (int32_t pl = li; pl < lineCount() && !imageMargins; ++pl) {
                            const ELine& line = *lines_[size_t(pl)];
                            imageMargins = line.imageLeft != 0 || line.imageRight != 0;
                            if (line.endsWithLineEnd())
                                break;
                        }
                        if (!pf->isEmpty() || imageMargins) {
                            out += "<TEXTFORMAT";
                            if (pf->leftMargin)
                                writeAttr(out, "LEFTMARGIN", std::to_string(pf->leftMargin / 20));
                            if (pf->rightMargin)
                                writeAttr(out, "RIGHTMARGIN", std::to_string(pf->rightMargin / 20));
                            if (pf->indent)
                                writeAttr(out, "INDENT", std::to_string(pf->indent / 20));
                            if (pf->leading)
                                writeAttr(out, "LEADING", std::to_string(pf->leading / 20));
                            if (pf->blockIndent)
                                writeAttr(out, "BLOCKINDENT", std::to_string(pf->blockIndent / 20));
                            if (!pf->tabStops.empty())
                                writeAttr(out, "TABSTOPS", pf->formatTabStops());
                            out += '>';
                            textFormatOpen = true;
                        }
                    }
                    if (v >= 6 && pf->bullet) {
                        out += "<LI>";
                        listItem = true;
                    } else {
                        std::string align = alignKeyword(pf->align);
                        // Plain ASCII upper-casing, which relies on the keyword holding lower-case
                        // letters only: "left" becomes "LEFT".
                        for (char& ch : align)
                            ch = char(ch - 32);
                        out += "<P";
                        writeAttr(out, "ALIGN", align);
                        out += '>';
                        listItem = false;
                    }
                    paraOpen = true;
                    run = -1;
                }
                bool lineEnd = c.code == 10 || c.code == 13;
                // A line end opens no run, whatever its own format, so an empty paragraph has no
                // FONT tags.
                if (!lineEnd && c.charFormat != run) {
                    const ECharFormat* F = getCharFormat(c.charFormat);
                    if (!F)
                        F = &current_;
                    // One bit for each FONT attribute: 1 face, 2 size, 4 colour, 8 kerning, 16
                    // letter spacing. All 31 are set for a paragraph's first run, since no FONT is
                    // open then; later runs name only what changed.
                    int diff = 31;
                    if (run != -1) {
                        const ECharFormat* R = getCharFormat(run);
                        writeRunCloseTags(out, *R);
                        diff = 0;
                        if (F->font.nameFor(v) != R->font.nameFor(v))
                            diff |= 1;
                        if (F->size != R->size)
                            diff |= 2;
                        if (F->color != R->color)
                            diff |= 4;
                        if (F->letterSpacing != R->letterSpacing)
                            diff |= 16;
                        if ((F->flags ^ R->flags) & ECharFormat::kKerning)
                            diff |= 8;
                    }
                    if (diff) {
                        // Compares addresses, so it finds only the same format entry. Going back
                        // to a format whose FONT is still open closes tags instead of nesting
                        // another.
                        auto found = std::find(fonts.rbegin(), fonts.rend(), F);
                        if (found != fonts.rend()) {
                            size_t depth = size_t(found - fonts.rbegin()) + 1;
                            // Depth counts from the innermost tag, which is 1. With depth 4,
                            // version 8 closes 3 and leaves the found format innermost, while
                            // earlier versions close 2. The count never exceeds the depth, so
                            // pop_back always has an element.
                            size_t close = v >= 8 ? depth - 1 : (depth + 1) / 2;
                            for (size_t n = 0; n < close; ++n) {
                                out += "</FONT>";
                                fonts.pop_back();
                            }
                        } else {
                            if (fonts.size() < 256)
                                fonts.push_back(F);
                            out += "<FONT";
                            if (diff & 1)
                                writeAttr(out, "FACE", F->font.nameFor(v));
                            // Negative sizes are twips and divide by 20, positive ones divide by
                            // 10: -240 and 120 both give 12.
                            if (diff & 2)
                                writeAttr(out, "SIZE", std::to_string(F->size < 0 ? -F->size / 20 : F->size / 10));
                            if (diff & 4) {
                                // Just large enough for '#', six digits and the terminating null.
                                char buf[8];
                                std::snprintf(buf, sizeof buf, "#%02X%02X%02X", (F->color >> 16) & 0xff,
                                              (F->color >> 8) & 0xff, F->color & 0xff);
                                writeAttr(out, "COLOR", buf);
                            }
                            if (diff & 16)
                                writeAttr(out, "LETTERSPACING", numberText(F->letterSpacing / 20.0));
                            if (diff & 8)
                                writeAttr(out, "KERNING", (F->flags & ECharFormat::kKerning) ? "1" : "0");
                            out += '>';
                        }
                    }
                    // Up to SWF 7 the image tag stands before the link; from SWF 8 on it stands
                    // inside it.
                    if (v <= 7 && !F->imageHtml.empty())
                        out += F->imageHtml;
                    if (!F->url.empty()) {
                        out += "<A";
                        writeAttr(out, "HREF", F->url);
                        writeAttr(out, "TARGET", F->target);
                        out += '>';
                    }
                    if (v >= 8 && !F->imageHtml.empty())
                        out += F->imageHtml;
                    if (F->flags & ECharFormat::kBold)
                        out += "<B>";
                    if (F->flags & ECharFormat::kItalic)
                        out += "<I>";
                    if (F->flags & ECharFormat::kUnderline)
                        out += "<U>";
                    run = c.charFormat;
                }
                if (lineEnd) {
                    if (run != -1)
                        writeRunCloseTags(out, *getCharFormat(run));
                    // FONT tags do not span paragraphs; the next one starts with an empty stack
                    // and a full set of attributes.
                    for (size_t n = 0; n < fonts.size(); ++n)
                        out += "</FONT>";
                    fonts.clear();
                    out += listItem ? "</LI>" : "</P>";
                    paraOpen = false;
                    run = -1;
                    continue;
                }
                switch (c.code) {
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                default: {
                    char16_t pair[2] = {c.code, 0};
                    size_t n = 1;
                    // Both halves of a surrogate pair go to the encoder together. The second must
                    // lie in the same line and inside the range, otherwise the first goes alone; k
                    // and index both step over it.
                    if (v >= 6 && c.code >= 0xd800 && c.code < 0xdc00 && k + 1 < l.length() && index + 1 < end) {
                        char16_t low = l.chars[size_t(k + 1)].code;
                        if (low >= 0xdc00 && low < 0xe000) {
                            pair[1] = low;
                            n = 2;
                            ++k;
                            ++index;
                        }
                    }
                    appendEncoded(out, pair, n, v);
                }
                }
                paraOpen = true;
            }
        }
    }
    // A range that stops inside a paragraph is closed like a complete one, innermost tags first.
    // This adds a paragraph end that the text did not have, which replaceSelHtml takes out again.
    if (run != -1)
        writeRunCloseTags(out, *getCharFormat(run));
    for (size_t n = 0; n < fonts.size(); ++n)
        out += "</FONT>";
    if (paraOpen)
        out += listItem ? "</LI>" : "</P>";
    if (textFormatOpen)
        out += "</TEXTFORMAT>";
    return out;
}

}  // namespace coreplayer
