// Native class 110: TextFormat, over the text fields' character and
// paragraph formats.

#include "avm1/TextFormatNatives.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "player/movie/EditText.h"
#include "text/CharFormat.h"
#include "text/RichEdit.h"

namespace avm1 {

using coreplayer::ECharFormat;
using coreplayer::EParaFormat;
using coreplayer::RichEdit;

namespace {

// Keeps a text format as values plus a mask of the ones that are defined, and carries it between
// script and the text model. The constructor and the property setters fill it in script units;
// applying it converts the defined values and writes them to a field, leaving the rest of the
// target alone. Reading goes the other way, merging the formats found in a range so that only
// values common to all of it stay defined. Script calls enter through one dispatcher that computes
// the property from the selector number, so the property tables have to stay in the same order.
struct TextFormatData final : NativeData {
    TextFormatCore core;
    // No script value is held, as even tab stops are copied out of the script's array as integers,
    // so there is nothing to visit.
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// The accessors of the 19 properties take selectors 1 to 38, so 43 does not collide with them.
enum { Ctor = 0, GetTextExtent = 43 };

// Accessor pairs: getter 2n + 1, setter 2n + 2, in this order.
enum Property {
    // Size, at position 1, has getter 3 and setter 4. Kerning and LetterSpacing have to stay last,
    // since the constructor leaves them out for older content by cutting the list at Kerning.
    Font, Size, Color, Url, Target, Bold, Italic, Underline, Align, LeftMargin, RightMargin, Indent, Leading,
    BlockIndent, TabStops, Bullet, Display, Kerning, LetterSpacing, PropertyCount
};
// Installed by position, so a name out of order would reach another property's accessors.
const char* const kPropertyNames[PropertyCount] = {
    "font", "size", "color", "url", "target", "bold", "italic", "underline", "align", "leftMargin", "rightMargin",
    "indent", "leading", "blockIndent", "tabStops", "bullet", "display", "kerning", "letterSpacing"};
// In the order of Property. Display has no bit: it counts as set at all times, and the getter and
// setter deal with it before they use a flag.
const uint32_t kPropertyFlags[PropertyCount] = {
    TextFormatCore::kFont, TextFormatCore::kSize, TextFormatCore::kColor, TextFormatCore::kUrl,
    TextFormatCore::kTarget, TextFormatCore::kBold, TextFormatCore::kItalic, TextFormatCore::kUnderline,
    TextFormatCore::kAlign, TextFormatCore::kLeftMargin, TextFormatCore::kRightMargin, TextFormatCore::kIndent,
    TextFormatCore::kLeading, TextFormatCore::kBlockIndent, TextFormatCore::kTabStops, TextFormatCore::kBullet,
    0, TextFormatCore::kKerning, TextFormatCore::kLetterSpacing};

// Indexed by the stored alignment, where right is 1 and center is 2; setAlignByName has to map to
// the same numbers.
const char* const kAlignNames[4] = {"left", "right", "center", "justify"};
const char* const kDisplayNames[3] = {"block", "inline", "none"};

// Folds ASCII capitals in the first string only, so the names compared against have to be lower
// case.
bool equalsNoCase(std::u16string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        const char16_t c = a[i] >= 'A' && a[i] <= 'Z' ? char16_t(a[i] + 32) : a[i];
        if (c != char16_t(b[i])) return false;
    }
    return i == a.size() && !b[i];
}

// Nearest integer, ties to even; NaN gives 0.
int32_t roundedInt(double x) {
    if (std::isnan(x)) return 0;
    // Clamped before the cast, because converting a double outside the range of the integer is
    // undefined. 2.5 gives 2, 3.5 gives 4 and 1e12 gives 2147483647.
    return static_cast<int32_t>(std::clamp(std::nearbyint(x), -2147483648.0, 2147483647.0));
}

// The division cuts toward zero, so 39 twips read as 1 pixel and a format read and applied again
// can lose a fraction.
int32_t twipsToPixels(int32_t twips) { return twips / 20; }

int32_t pixelsToTwips(int32_t px) {
    // Multiplied in 64 bits and then limited: 200000000 pixels would be 4000000000 twips and is
    // stored as 2147483647.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(px) * 20, INT32_MIN, INT32_MAX));
}

// One format's values in the core's units, for reading and merging.
struct FormatValues {
    TextFormatCore v;
    // Only values are filled in, not the mask. mergeInto is told by its flags argument which of
    // them to take, so character and paragraph values are kept apart there.
    static FormatValues ofChar(const ECharFormat& f, int version) {
        FormatValues out;
        TextFormatCore& c = out.v;
        c.font = utf16(f.font.nameFor(version));
        // A negative size is in twips and a positive one in tenths, so -240 and 120 both read as
        // 12.
        c.size = f.size < 0 ? -f.size / 20 : f.size / 10;
        c.color = static_cast<int32_t>(f.color & 0xFFFFFF);
        c.url = utf16(f.url);
        c.target = utf16(f.target);
        c.bold = (f.flags & ECharFormat::kBold) != 0;
        c.italic = (f.flags & ECharFormat::kItalic) != 0;
        c.underline = (f.flags & ECharFormat::kUnderline) != 0;
        c.kerning = (f.flags & ECharFormat::kKerning) != 0;
        // Letter spacing keeps its fraction, unlike the paragraph measures: 25 twips read as 1.25.
        c.letterSpacing = f.letterSpacing / 20.0;
        return out;
    }
    static FormatValues ofPara(const EParaFormat& p) {
        FormatValues out;
        TextFormatCore& c = out.v;
        c.align = p.align;
        c.leftMargin = twipsToPixels(p.leftMargin);
        c.rightMargin = twipsToPixels(p.rightMargin);
        c.indent = twipsToPixels(p.indent);
        c.leading = twipsToPixels(p.leading);
        c.blockIndent = twipsToPixels(p.blockIndent);
        c.bullet = p.bullet;
        // Tab stops are copied without a change of unit, here and in applyToParaFormat alike.
        c.tabStops = p.tabStops;
        return out;
    }
};

constexpr uint32_t kCharFlags = TextFormatCore::kFont | TextFormatCore::kSize | TextFormatCore::kColor |
                                TextFormatCore::kUrl | TextFormatCore::kTarget | TextFormatCore::kBold |
                                TextFormatCore::kItalic | TextFormatCore::kUnderline | TextFormatCore::kKerning |
                                TextFormatCore::kLetterSpacing;
// Whatever is not a character flag counts as a paragraph flag, so a new character property has to
// be added to the list above or it would be merged from paragraph formats.
constexpr uint32_t kParaFlags = TextFormatCore::kAll & ~kCharFlags;

// Merges the properties of `flags` from `from` into `into`: the first value
// sets a property, a different later value unsets it for good.
void mergeInto(TextFormatCore& into, uint32_t& mixed, const TextFormatCore& from, uint32_t flags) {
    // The member pointer lets one routine compare and copy strings, numbers, booleans and tab stop
    // lists.
    auto merge = [&](uint32_t flag, auto TextFormatCore::*member) {
        // The mixed mask is needed because a cleared bit alone looks like a property not yet seen.
        // For bold values true, false, true, the second clears the bit, and without the mask the
        // third would define bold again.
        if (!(flags & flag) || (mixed & flag)) return;
        if (!into.has(flag)) {
            into.*member = from.*member;
            into.defined |= flag;
        } else if (!(into.*member == from.*member)) {
            into.defined &= ~flag;
            mixed |= flag;
        }
    };
    // A property without a line here would be undefined in every format read from a field.
    merge(TextFormatCore::kFont, &TextFormatCore::font);
    merge(TextFormatCore::kSize, &TextFormatCore::size);
    merge(TextFormatCore::kColor, &TextFormatCore::color);
    merge(TextFormatCore::kUrl, &TextFormatCore::url);
    merge(TextFormatCore::kTarget, &TextFormatCore::target);
    merge(TextFormatCore::kBold, &TextFormatCore::bold);
    merge(TextFormatCore::kItalic, &TextFormatCore::italic);
    merge(TextFormatCore::kUnderline, &TextFormatCore::underline);
    merge(TextFormatCore::kKerning, &TextFormatCore::kerning);
    merge(TextFormatCore::kLetterSpacing, &TextFormatCore::letterSpacing);
    merge(TextFormatCore::kAlign, &TextFormatCore::align);
    merge(TextFormatCore::kLeftMargin, &TextFormatCore::leftMargin);
    merge(TextFormatCore::kRightMargin, &TextFormatCore::rightMargin);
    merge(TextFormatCore::kIndent, &TextFormatCore::indent);
    merge(TextFormatCore::kLeading, &TextFormatCore::leading);
    merge(TextFormatCore::kBlockIndent, &TextFormatCore::blockIndent);
    merge(TextFormatCore::kBullet, &TextFormatCore::bullet);
    merge(TextFormatCore::kTabStops, &TextFormatCore::tabStops);
}

} // namespace

// The name is kept up to the first quote, angle bracket, backslash or control character, and to 64
// characters at most: Arial<b becomes Arial. A name that starts with such a character gives an
// empty font that still counts as defined.
void TextFormatCore::setFontChecked(std::u16string_view name) {
    size_t n = 0;
    for (; n < name.size() && n < 64; ++n) {
        const char16_t c = name[n];
        if (c == '"' || c == '<' || c == '>' || c == '\\' || c == 127 || c < 32) break;
    }
    font.assign(name.substr(0, n));
    defined |= kFont;
}

void TextFormatCore::setAlignByName(std::u16string_view name) {
    // Numbers in the order of the names below, not in rising order: "center" is 2 and "right" is
    // 1, as kAlignNames reads them. A name that matches none leaves both the alignment and its bit
    // as they were.
    const int values[4] = {0, 2, 1, 3};
    const char* names[4] = {"left", "center", "right", "justify"};
    for (int i = 0; i < 4; ++i)
        if (equalsNoCase(name, names[i])) {
            align = values[i];
            defined |= kAlign;
        }
}

void TextFormatCore::readDefault(const RichEdit& edit, int swfVersion) {
    RichEdit& e = const_cast<RichEdit&>(edit);
    const TextFormatCore c = FormatValues::ofChar(e.currentFormat(), swfVersion).v;
    const TextFormatCore p = FormatValues::ofPara(e.currentParaFormat()).v;
    uint32_t none = 0;
    // With the mask cleared first, mergeInto meets each property as new and takes it. Nothing can
    // be mixed, since character and paragraph flags do not overlap, so all these properties come
    // out defined.
    defined = 0;
    mergeInto(*this, none, c, kCharFlags);
    mergeInto(*this, none, p, kParaFlags);
}

void TextFormatCore::mergeRange(const RichEdit& edit, int32_t begin, int32_t end, int swfVersion) {
    // Cleared before the range is checked, so an empty range gives a format whose masked
    // properties all read as null.
    defined = 0;
    const int32_t length = edit.length();
    // Indexes outside the text are cut, not refused: -5 to 100 in a text of 10 characters is 0 to
    // 10.
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, 0, length);
    if (begin >= end) return;
    uint32_t mixed = 0;
    // Remembers the format numbers of the previous character so that a run in one format is
    // converted once. Skipping repeats is harmless, as merging an equal value changes nothing.
    int lastChar = -1, lastPara = -1;
    int32_t index = 0;
    for (int32_t l = 0; l < edit.lineCount() && index < end; ++l) {
        for (const coreplayer::EChar& ch : edit.line(l).chars) {
            if (index >= end) break;
            // The count runs on across lines because the range refers to the whole text. It has to
            // advance for skipped characters too, or begin would not be reached.
            if (index++ < begin) continue;
            if (ch.charFormat != lastChar) {
                lastChar = ch.charFormat;
                // A number without a format is passed over and does not affect the merge.
                if (const ECharFormat* f = edit.getCharFormat(ch.charFormat))
                    mergeInto(*this, mixed, FormatValues::ofChar(*f, swfVersion).v, kCharFlags);
            }
            if (ch.paraFormat != lastPara) {
                lastPara = ch.paraFormat;
                if (const EParaFormat* p = edit.getParaFormat(ch.paraFormat))
                    mergeInto(*this, mixed, FormatValues::ofPara(*p).v, kParaFlags);
            }
        }
    }
}

void TextFormatCore::applyToCharFormat(ECharFormat& f, int swfVersion) const {
    if (has(kFont)) f.setFontName(utf8(font), swfVersion);
    if (has(kSize)) {
        // Size 130 gives 2600 twips, which content up to SWF 11 stores as 2540. Zero and negative
        // sizes end at 20 twips, one point, through the lower limit below.
        int32_t twips = pixelsToTwips(size);
        // Content up to SWF 11 keeps sizes to 127 points.
        if (swfVersion <= 11 && twips > 2536 && twips != 2540) twips = 2540;
        twips = std::max(twips, 20);
        // The sign marks the unit as twips for ofChar, so 12 points are stored as -240.
        f.size = -twips;
    }
    auto bit = [&](uint32_t flag, bool on, int32_t styleBit) {
        // An undefined property keeps the target's bit, while one defined as false clears it.
        if (has(flag)) f.flags = on ? (f.flags | styleBit) : (f.flags & ~styleBit);
    };
    bit(kBold, bold, ECharFormat::kBold);
    bit(kItalic, italic, ECharFormat::kItalic);
    bit(kUnderline, underline, ECharFormat::kUnderline);
    bit(kKerning, kerning, ECharFormat::kKerning);
    // Back to twips, rounded: 1.25 pixels give 25.
    if (has(kLetterSpacing)) f.letterSpacing = roundedInt(letterSpacing * 20);
    if (has(kColor)) f.color = static_cast<uint32_t>(color) | 0xFF000000u;
    // Up to version 6 an empty url or target does not replace the one in the format; from 7 on it
    // does.
    if (has(kUrl) && (!url.empty() || swfVersion > 6)) f.setUrl(utf8(url), swfVersion > 7);
    if (has(kTarget) && (!target.empty() || swfVersion > 6)) f.setTarget(utf8(target));
    // Comes after the changes to font, size and spacing, so that no metrics from before them stay
    // in use.
    f.invalidateMetrics();
}

// Writes the defined properties only, with margins, indents and leading turned from pixels to
// twips.
void TextFormatCore::applyToParaFormat(EParaFormat& p) const {
    if (has(kAlign)) p.align = align;
    if (has(kLeftMargin)) p.leftMargin = pixelsToTwips(leftMargin);
    if (has(kRightMargin)) p.rightMargin = pixelsToTwips(rightMargin);
    if (has(kIndent)) p.indent = pixelsToTwips(indent);
    if (has(kLeading)) p.leading = pixelsToTwips(leading);
    if (has(kBlockIndent)) p.blockIndent = pixelsToTwips(blockIndent);
    if (has(kTabStops)) p.tabStops = tabStops;
    if (has(kBullet)) p.bullet = bullet;
}

void TextFormatCore::applyToRange(RichEdit& edit, int32_t begin, int32_t end, int swfVersion) const {
    const int32_t length = edit.length();
    begin = std::clamp(begin, 0, length);
    end = std::clamp(end, 0, length);
    if (begin >= end) return;
    // The callbacks edit the formats found in the range instead of replacing them. Applying a
    // format that defines only a colour therefore leaves differing fonts and sizes as they are.
    edit.setRangeFormat(
        begin, end, [&](ECharFormat& f) { applyToCharFormat(f, swfVersion); },
        [&](EParaFormat& p) { applyToParaFormat(p); });
}

void TextFormatCore::applyToDefault(RichEdit& edit, int swfVersion) const {
    // Both formats are edited as copies and handed over together, so undefined properties keep the
    // field's present defaults.
    ECharFormat f = edit.currentFormat();
    EParaFormat p = edit.currentParaFormat();
    applyToCharFormat(f, swfVersion);
    applyToParaFormat(p);
    edit.setDefaultFormat(f, &p);
}

// Gives null for anything that is not a TextFormat, so callers can pass script arguments
// unchecked. The pointer leads into the object's own data and must not outlive it.
TextFormatCore* textFormatCore(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindText::TextFormat) return nullptr;
    auto* d = dynamic_cast<TextFormatData*>(o->nativeData.get());
    return d ? &d->core : nullptr;
}

namespace {

void makeTextFormat(ScriptRuntime& rt, ScriptObject* o) {
    // Kind and data belong together: textFormatCore asks for both before it gives out the core.
    o->setKind(ObjectKindText::TextFormat);
    o->nativeData = std::make_unique<TextFormatData>();
    // Set on the object itself, not on the prototype, and hidden from enumeration.
    rt.setMember(o, "getTextExtent", rt.objectValue(rt.newNativeFunction(kTextFormatNatives, GetTextExtent)),
                 VarFlags::DontEnum);
}

void construct(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (!c.constructing || !self) return;
    // Kerning and letter spacing, the last two, are properties from SWF 8 on.
    const int listed = rt.contentVersion() >= 8 ? PropertyCount : Kerning;
    // The final 1 is the first selector, which matches the dispatcher's numbering from 1. Before
    // SWF 8 the list has 17 names instead of 19.
    rt.installNativeProperties(self, kTextFormatNatives, std::span(kPropertyNames, size_t(listed)), 1);
    makeTextFormat(rt, self);
    // Can be dereferenced only because makeTextFormat has just set the kind and the data; the
    // order of these two lines matters.
    TextFormatCore& core = *textFormatCore(c.thisValue);
    // The arguments do not follow the order of Property: bold is number 3 here and url number 6. A
    // null or undefined argument leaves its property undefined, so later ones can be given without
    // it.
    for (size_t i = 0; i < std::min<size_t>(c.argc(), 17); ++i) {
        const ScriptAtom v = c.arg(i);
        if (v.isUndefinedOrNull()) continue;
        switch (i) {
        case 0: core.setFontChecked(rt.toString16(v)); break;
        case 1: core.size = rt.toInt32(v), core.defined |= TextFormatCore::kSize; break;
        case 2: core.color = rt.toInt32(v), core.defined |= TextFormatCore::kColor; break;
        case 3: core.bold = rt.toBoolean(v), core.defined |= TextFormatCore::kBold; break;
        case 4: core.italic = rt.toBoolean(v), core.defined |= TextFormatCore::kItalic; break;
        case 5: core.underline = rt.toBoolean(v), core.defined |= TextFormatCore::kUnderline; break;
        case 6: core.url = rt.toString16(v), core.defined |= TextFormatCore::kUrl; break;
        case 7: core.target = rt.toString16(v), core.defined |= TextFormatCore::kTarget; break;
        case 8: core.setAlignByName(rt.toString16(v)); break;
        case 9: core.leftMargin = rt.toInt32(v), core.defined |= TextFormatCore::kLeftMargin; break;
        case 10: core.rightMargin = rt.toInt32(v), core.defined |= TextFormatCore::kRightMargin; break;
        case 11: core.indent = rt.toInt32(v), core.defined |= TextFormatCore::kIndent; break;
        case 12: core.leading = rt.toInt32(v), core.defined |= TextFormatCore::kLeading; break;
        case 13: core.letterSpacing = rt.toNumber(v), core.defined |= TextFormatCore::kLetterSpacing; break;
        case 14: core.kerning = rt.toBoolean(v), core.defined |= TextFormatCore::kKerning; break;
        default: break;
        }
    }
}

ScriptAtom getProperty(ScriptRuntime& rt, const TextFormatCore& core, Property p) {
    // Answered before the mask is looked at, as display has no bit and does not read as null.
    if (p == Display) return rt.string(std::string_view(kDisplayNames[std::clamp(core.display, 0, 2)]));
    if (!core.has(kPropertyFlags[p])) return ScriptAtom::null();
    switch (p) {
    case Font: return rt.string(std::u16string_view(core.font));
    case Size: return rt.integer(core.size);
    // Read as unsigned, so a colour assigned as 0xFFFFFFFF comes back as 4294967295 and not as -1.
    case Color: return rt.number(static_cast<double>(static_cast<uint32_t>(core.color)));
    case Url: return rt.string(std::u16string_view(core.url));
    case Target: return rt.string(std::u16string_view(core.target));
    case Bold: return ScriptAtom::boolean(core.bold);
    case Italic: return ScriptAtom::boolean(core.italic);
    case Underline: return ScriptAtom::boolean(core.underline);
    case Bullet: return ScriptAtom::boolean(core.bullet);
    case Kerning: return ScriptAtom::boolean(core.kerning);
    case Align: return rt.string(std::string_view(kAlignNames[std::clamp(core.align, 0, 3)]));
    case LeftMargin: return rt.integer(core.leftMargin);
    case RightMargin: return rt.integer(core.rightMargin);
    case Indent: return rt.integer(core.indent);
    case Leading: return rt.integer(core.leading);
    case BlockIndent: return rt.integer(core.blockIndent);
    case LetterSpacing: return rt.number(core.letterSpacing);
    case TabStops: {
        // A new array on each read; changing it does not change the format until it is assigned
        // back.
        ScriptObject* a = rt.newArray();
        for (int32_t s : core.tabStops) a->pushElement(rt.integer(s));
        return rt.objectValue(a);
    }
    default: return ScriptAtom::null();
    }
}

void setProperty(ScriptRuntime& rt, TextFormatCore& core, Property p, ScriptAtom v) {
    const bool modern = rt.contentVersion() >= 8;
    const uint32_t flag = kPropertyFlags[p];
    // Handled before the null test, so assigning null keeps the present alignment, where other
    // properties become undefined.
    if (p == Align) {
        // null and undefined are names too here: they match none.
        core.setAlignByName(rt.toString16(v));
        return;
    }
    if (p == Display) {
        const std::string t = rt.toUtf8(v);
        // Compared exactly, unlike align: "None" is not recognised and gives block, as does any
        // other unknown word.
        core.display = t == "inline" ? 1 : t == "none" ? 2 : 0;
        return;
    }
    if (v.isUndefinedOrNull()) {
        // Only the bit is cleared. The old value stays in the core but is neither read nor applied
        // without it.
        core.defined &= ~flag;
        return;
    }
    // From SWF 8 fractions are rounded, before that they are cut: 3.7 gives 4 or 3.
    auto integer = [&]() { return modern ? roundedInt(rt.toNumber(v)) : rt.toInt32(v); };
    auto nonNegative = [&](int32_t x) { return std::max(x, 0); };
    switch (p) {
    // Returns directly because setFontChecked sets the bit itself.
    case Font: core.setFontChecked(rt.toString16(v)); return;
    case Size: core.size = integer(); break;
    case Color: core.color = rt.toInt32(v); break;
    case Url: core.url = rt.toString16(v); break;
    case Target: core.target = rt.toString16(v); break;
    case Bold: core.bold = rt.toBoolean(v); break;
    case Italic: core.italic = rt.toBoolean(v); break;
    case Underline: core.underline = rt.toBoolean(v); break;
    case Bullet: core.bullet = rt.toBoolean(v); break;
    case Kerning: core.kerning = rt.toBoolean(v); break;
    case LeftMargin: core.leftMargin = nonNegative(integer()); break;
    case RightMargin: core.rightMargin = nonNegative(integer()); break;
    // Negative values of indent, leading and blockIndent are allowed from SWF 8 and become 0
    // before it. The two margins above are held at 0 or more in every version.
    case Indent: core.indent = modern ? integer() : nonNegative(integer()); break;
    case Leading: core.leading = modern ? integer() : nonNegative(integer()); break;
    case BlockIndent: core.blockIndent = modern ? integer() : nonNegative(integer()); break;
    case LetterSpacing: core.letterSpacing = rt.toNumber(v); break;
    case TabStops: {
        ScriptObject* a = rt.toScriptObject(v);
        if (!a) return;
        const int32_t n = rt.toInt32(rt.getMember(a, rt.nLength));
        // An array without elements empties the list and leaves the defined bit as it was.
        if (n < 1) {
            core.tabStops.clear();
            return;
        }
        // Refused before the old list is cleared, so an oversized array leaves the tab stops
        // unchanged.
        if (n > kMaxDenseElements) return;
        core.tabStops.clear();
        for (int32_t i = 0; i < n; ++i) {
            const ScriptAtom e = rt.getMember(a, rt.indexName(i));
            core.tabStops.push_back(modern ? roundedInt(rt.toNumber(e)) : rt.toInt32(e));
        }
        break;
    }
    default: return;
    }
    // Reached only by cases that stored a value and left the switch by break.
    core.defined |= flag;
}

// getTextExtent(text, width): the text laid out in a field of the format
// (wrapped at width when one is given), measured in pixels.
void textExtent(NativeCall& c, const TextFormatCore& core) {
    ScriptRuntime& rt = c.rt;
    // Without a text, or with null, no object is returned at all. An empty text does give an
    // object, with all measures 0.
    if (!c.argc() || c.arg(0).isUndefinedOrNull()) return;
    const int version = rt.contentVersion();
    const int32_t width = c.argc() >= 2 ? rt.toInt32(c.arg(1)) : 0;
    const std::string text = rt.toUtf8(c.arg(0));
    double w = 0, h = 0, ascent = 0, descent = 0;
    if (!text.empty()) {
        // A field of its own, never placed: the measure of the device fonts.
        coreplayer::EditTextField field(version);
        RichEdit& edit = field.edit;
        // Without a width the box is a single pixel wide, and word wrap stays off, so its edge
        // does not break the text.
        edit.setBounds(coreplayer::SRECT{0, width ? pixelsToTwips(width) : 20, 0, 2000});
        // Set as the default before the text goes in, then applied once more over the whole range
        // when the characters exist.
        core.applyToDefault(edit, version);
        if (width) edit.setFlag(RichEdit::kWordWrap, true);
        edit.setText(text, false);
        core.applyToRange(edit, 0, edit.length(), version);
        w = edit.toPixels(edit.getTextWidth());
        h = edit.toPixels(edit.getTextHeight());
        // Ascent and descent are those of the first line only, even if the text wraps onto more.
        if (version >= 7 && edit.lineCount()) {
            const coreplayer::LineMetrics m = edit.getLineMetrics(0);
            ascent = edit.toPixels(m.ascent);
            descent = edit.toPixels(m.descent);
        }
        // Before SWF 8 the measures are whole pixels. They are cut before the field sizes are
        // derived, so a width of 50.6 leads to 54 and not 54.6.
        if (version < 8) w = std::trunc(w), h = std::trunc(h), ascent = std::trunc(ascent), descent = std::trunc(descent);
    }
    ScriptObject* out = rt.newObject();
    rt.setMember(out, "width", rt.number(w));
    rt.setMember(out, "height", rt.number(h));
    if (version >= 7) {
        // A given width is returned as it is; otherwise 4 is added to the measured one, so 50
        // gives 54. Text that measures 0 gives 0 in both cases.
        rt.setMember(out, "textFieldWidth", rt.number(w == 0 ? 0 : c.argc() >= 2 ? width : w + 4));
        rt.setMember(out, "textFieldHeight", rt.number(h == 0 ? 0 : h + 4));
        rt.setMember(out, "ascent", rt.number(ascent));
        rt.setMember(out, "descent", rt.number(descent));
    }
    c.result = rt.objectValue(out);
}

void dispatchTextFormat(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Has to come before the core is fetched, since an object under construction has none yet.
    if (c.selector == Ctor) {
        construct(c);
        return;
    }
    TextFormatCore* core = textFormatCore(c.thisValue);
    if (!core) return;
    if (c.selector == GetTextExtent) {
        textExtent(c, *core);
        return;
    }
    // Keeps the cast below within Property and the table lookups within their bounds.
    if (c.selector < 1 || c.selector > 2 * PropertyCount) return;
    // Both selectors of a pair give the same property: 3 and 4 lead to 1, which is Size. Odd
    // numbers read and even ones write.
    const auto p = static_cast<Property>((c.selector - 1) / 2);
    // Kerning and letter spacing are properties from SWF 8 on.
    if ((p == Kerning || p == LetterSpacing) && rt.contentVersion() < 8) return;
    if (c.selector % 2 == 1) {
        c.result = getProperty(rt, *core, p);
    } else if (c.argc()) {
        setProperty(rt, *core, p, c.arg(0));
    }
}

} // namespace

ScriptAtom newTextFormat(ScriptRuntime& rt, const TextFormatCore& core) {
    // Goes through the global class so that the object gets its prototype and accessors as if
    // script had made it. If script has put something else under that name, the test below fails
    // and the value is returned without the format copied in.
    ScriptAtom v = rt.construct(rt.getMember(rt.global, "TextFormat"), {});
    if (TextFormatCore* c = textFormatCore(v)) *c = core;
    return v;
}

void installTextFormatNatives(ScriptRuntime& rt) {
    // The property list goes onto the prototype when the first format is made.
    installNativeClass(rt, kTextFormatNatives, dispatchTextFormat, Ctor, "TextFormat", {});
}

} // namespace avm1
