// Native class 104: the properties of text fields (getter n, setter n + 1)
// and their methods, over the field's text model.

#include "avm1/TextFieldNatives.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <vector>

#include "avm1/ClipCreation.h"
#include "avm1/FilterNatives.h"
#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "avm1/StyleSheetNatives.h"
#include "avm1/TextFormatNatives.h"
#include "player/movie/EditText.h"
#include "text/DeviceFonts.h"
#include "text/Saffron.h"
#include "player/CorePlayer.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"

namespace avm1 {

using coreplayer::EditTextField;
using coreplayer::RichEdit;
using coreplayer::SObject;

namespace {

// Runs script calls on text fields through one dispatcher that branches on the selector number. A
// call on a field is resolved from script object to placed node to text model, takes in a pending
// change of the bound variable, and is then offered to the rendering settings, the flag table and
// the main switch, in that order. Setters that reach the end with their change noted mark the node
// and push the text back to the bound variable. The install functions tie property and method
// names to the same selectors, so a number changed in one place has to keep its getter and setter
// pairing.
enum {
    Ctor = 0, GetScroll = 1, SetScroll = 2, GetMaxScroll = 3, GetBorderColor = 5, SetBorderColor = 6,
    GetBackgroundColor = 7, SetBackgroundColor = 8, GetTextColor = 9, SetTextColor = 10, GetTabIndex = 11,
    SetTabIndex = 12, GetAutoSize = 13, SetAutoSize = 14, GetText = 15, SetText = 16, GetType = 17, SetType = 18,
    GetHtmlText = 19, SetHtmlText = 20, GetVariable = 21, SetVariable = 22, GetMaxChars = 27, SetMaxChars = 28,
    GetLength = 45, GetBottomScroll = 47, GetRestrict = 53, SetRestrict = 54, GetCondenseWhite = 55,
    SetCondenseWhite = 56, GetHScroll = 23, SetHScroll = 24, GetMaxHScroll = 25, GetTextWidth = 49,
    GetTextHeight = 51, GetMouseWheelEnabled = 57, ReplaceSel = 100, GetTextFormat = 101, SetTextFormat = 102,
    GetNewTextFormat = 104, SetNewTextFormat = 105, RemoveTextField = 103, GetDepth = 106, ReplaceText = 107, CreateTextField = 200,
    GetFilters = 308, SetFilters = 309, GetStyleSheet = 59, SetStyleSheet = 60, FontList = 201,
    GetGridFitType = 300, SetGridFitType = 301, GetAntiAliasType = 302, SetAntiAliasType = 303,
    GetThickness = 304, SetThickness = 305, GetSharpness = 306, SetSharpness = 307,
};

// The position of a name is the mode stored in the settings, so "subpixel" is 2. Reordering the
// list would change the meaning of stored modes.
const char* const kGridFitNames[] = {"none", "pixel", "subpixel"};
// Indexed by mode as well: 0 reads as "normal" and 1 as "advanced".
const char* const kAntiAliasNames[] = {"normal", "advanced"};

// The index of a name (compared exactly), or -1.
template <size_t N>
int nameIndex(const std::string& text, const char* const (&names)[N]) {
    // N comes from the array type, so a longer table needs no change here. Among the grid names
    // "pixel" gives 1 and "Pixel" gives -1.
    for (size_t i = 0; i < N; ++i)
        if (text == names[i]) return int(i);
    return -1;
}

// thickness and sharpness: fields of SWF 9 and later clamp (NaN to the low end).
double clampedSetting(double v, double limit, int version) {
    if (version < 9) return v;
    // With a limit of 200, 250 becomes 200 and -300 becomes -200. NaN is tested first because the
    // comparisons inside clamp are false for it and would let it through.
    return std::isnan(v) ? -limit : std::clamp(v, -limit, limit);
}

// Selectors on the field's rendering settings and style sheet; false for
// any other selector. The settings are the field's own record, the one the
// glyph renderer reads (and AS3 sets): names answer the effective modes.
bool renderSetting(NativeCall& c, ScriptObject* self, SObject* node, EditTextField& field) {
    ScriptRuntime& rt = c.rt;
    auto* data = dynamic_cast<DisplayObjectData*>(self->nativeData.get());
    if (!data) return false;
    RichEdit& edit = field.edit;
    const ScriptAtom v = c.arg(0);
    const int version = node->swfVersion;
    coreplayer::TextRenderSettings& s = field.renderSettings(node->character);
    // The movie's switch and the SWF version weigh in besides the field's own setting. The answer
    // is reduced to 0 or 1, the two valid indexes of kAntiAliasNames.
    auto antiAliasMode = [&] {
        const coreplayer::ScriptPlayer* movie = node->character ? node->character->player : nullptr;
        return coreplayer::effectiveAntiAliasType(s, movie ? movie->textRendering.antiAliasSwitch : 999, version) ? 1 : 0;
    };
    // The clamp keeps the mode a valid index into the three grid names.
    auto gridFitMode = [&] { return std::clamp(coreplayer::Saffron::get().effectiveGridFitType(s), 0, 2); };
    switch (c.selector) {
    case GetStyleSheet:
        if (!data->styleSheet.isUndefined()) c.result = data->styleSheet;
        return true;
    case SetStyleSheet:
        // The script object is kept for the getter and the sheet behind it goes to the text model.
        // Both change together, so what script reads matches what the layout uses; anything that
        // is not an object, such as null, removes both.
        if (v.isObject()) {
            ScriptObject::assignCounted(data->styleSheet, v);
            edit.setStyleSheet(textStyleSheetOf(rt, v.object()));
        } else {
            ScriptObject::assignCounted(data->styleSheet, ScriptAtom::undefined());
            edit.setStyleSheet(nullptr);
        }
        node->markChanged(SObject::kChangeGeneral);
        return true;
    case GetGridFitType: c.result = rt.string(std::string_view(kGridFitNames[gridFitMode()])); return true;
    case GetAntiAliasType: c.result = rt.string(std::string_view(kAntiAliasNames[antiAliasMode()])); return true;
    case SetGridFitType:
    case SetAntiAliasType: {
        if (!c.argc()) return true;
        const std::string text = rt.toUtf8(v);
        const bool grid = c.selector == SetGridFitType;
        const int found = grid ? nameIndex(text, kGridFitNames) : nameIndex(text, kAntiAliasNames);
        // An unknown name, or the mode already in effect, ends here and spares a new layout. The
        // comparison is with the effective mode, not the stored one, so a name that would change
        // nothing visible is not stored.
        if (found < 0 || found == (grid ? gridFitMode() : antiAliasMode())) return true;
        (grid ? s.gridFitType : s.antiAliasType) = found;
        // Laid out again and drawn again.
        edit.deviceChanged();
        node->markChanged(SObject::kChangeGeneral);
        return true;
    }
    case GetThickness: c.result = rt.number(s.thickness); return true;
    case GetSharpness: c.result = rt.number(s.sharpness); return true;
    case SetThickness:
    case SetSharpness:
        // Thickness is held within 200 either way and sharpness within 400, for fields of version
        // 9 and later: 500 is stored as 200 or as 400. Only the changed mark follows, with no call
        // to deviceChanged as for the modes above.
        if (c.argc()) {
            const bool thick = c.selector == SetThickness;
            (thick ? s.thickness : s.sharpness) =
                static_cast<float>(clampedSetting(rt.toNumber(v, true), thick ? 200 : 400, version));
            node->markChanged(SObject::kChangeGeneral);
        }
        return true;
    default: return false;
    }
}

// The flag properties: getter selector and the model's flag (selectable is
// stored inverted).
const struct { int get; uint32_t flag; const char* name; } kFlagProperties[] = {
    {29, RichEdit::kEmbedFonts, "embedFonts"}, {31, RichEdit::kHtml, "html"},
    {33, RichEdit::kBorder, "border"},         {35, RichEdit::kBackground, "background"},
    {37, RichEdit::kWordWrap, "wordWrap"},     {39, RichEdit::kPassword, "password"},
    {41, RichEdit::kMultiline, "multiline"},   {43, RichEdit::kNoSelect, "selectable"},
};

// Indexed by the model's auto size mode: 0 none, 1 left, 2 center, 3 right. SetAutoSize stores the
// index of the matching name.
const char* const kAutoSizeNames[] = {"none", "left", "center", "right"};

// The field's property list, made on first use: the value properties, then
// the flag properties.
std::span<const ScriptRuntime::NativeProperty> propertyList() {
    // Built once and not changed afterwards, so the span handed out stays valid for callers that
    // keep it.
    static const std::vector<ScriptRuntime::NativeProperty> list = [] {
        // An entry names only the getter; assignment arrives as that number plus one. For
        // read-only properties such as length (45) or textWidth (49) that number has no case, so
        // assigning to them changes nothing.
        std::vector<ScriptRuntime::NativeProperty> l = {
            {"scroll", GetScroll},       {"maxscroll", GetMaxScroll}, {"borderColor", GetBorderColor},
            {"backgroundColor", GetBackgroundColor}, {"textColor", GetTextColor}, {"tabIndex", GetTabIndex},
            {"autoSize", GetAutoSize},   {"text", GetText},           {"type", GetType},
            {"htmlText", GetHtmlText},   {"variable", GetVariable},   {"maxChars", GetMaxChars},
            {"length", GetLength},       {"bottomScroll", GetBottomScroll}, {"restrict", GetRestrict},
            {"condenseWhite", GetCondenseWhite}, {"hscroll", GetHScroll}, {"maxhscroll", GetMaxHScroll},
            {"textWidth", GetTextWidth}, {"textHeight", GetTextHeight}, {"mouseWheelEnabled", GetMouseWheelEnabled},
            {"filters", GetFilters}, {"styleSheet", GetStyleSheet}, {"gridFitType", GetGridFitType},
            {"antiAliasType", GetAntiAliasType}, {"thickness", GetThickness}, {"sharpness", GetSharpness}};
        // The dispatcher walks the same table, so a new flag property needs just a row there.
        for (const auto& p : kFlagProperties) l.push_back({p.name, p.get});
        return l;
    }();
    return list;
}

// Only ASCII capitals in the first string are folded, so the second has to be given in lower case:
// "LEFT" matches "left".
bool equalsNoCase(std::u16string_view a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char16_t c = a[i] >= 'A' && a[i] <= 'Z' ? char16_t(a[i] + 32) : a[i];
        if (c != char16_t(b[i])) return false;
    }
    // Both strings have to end together; otherwise "cent" would match "center".
    return i == a.size() && !b[i];
}

// Whether the administrator's setting keeps the device fonts from the
// movie whose code asks.
bool deviceFontListDisabled(ScriptRuntime& rt) {
    coreplayer::CorePlayer* player = rt.player ? rt.player->corePlayer() : nullptr;
    // Without a player there is no setting to consult, and the font list is not held back.
    if (!player) return false;
    const coreplayer::ContentSecurity who = actingIdentityOf(rt);
    return player->isDeviceFontEnumerationDisabled(who.sandbox);
}

// createTextField(name, depth, x, y, width, height) on a movie clip.
void createField(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    SObject* clip = self && self->kind() == ObjectKind::Clip ? displayObjectNode(self) : nullptr;
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    // Fewer than six arguments, or a receiver that is not a clip, creates nothing and leaves the
    // result unset.
    if (!clip || !side || c.argc() < 6) return;
    ScriptString* name = rt.toName(c.arg(0));
    if (!name) return;
    // Script depths are stored shifted by kDepthOffset, which getDepth takes off again. The sum is
    // made in 64 bits so that a depth near the top of the 32-bit range stops at INT32_MAX instead
    // of overflowing.
    const int32_t depth = static_cast<int32_t>(std::min<int64_t>(int64_t(rt.toInt32(c.arg(1))) + kDepthOffset, INT32_MAX));
    SObject* o = createTextField(*side, clip, utf8(name->text), depth, rt.toInt32(c.arg(2)), rt.toInt32(c.arg(3)),
                                 rt.toInt32(c.arg(4)), rt.toInt32(c.arg(5)));
    // The field is made in every version, but it is returned to script only when the clip's own
    // movie is SWF 8 or later.
    coreplayer::ScriptThread* t = side->timelineOf(clip);
    if (o && t && t->movie() && t->movie()->getSWFVersion() >= 8)
        if (ScriptObject* field = side->objectFor(o)) c.result = rt.objectValue(field);
}

// The constructor, createTextField and getFontList come first because they have no placed field as
// receiver. Any later selector needs one, and a call on another object ends without a result.
void dispatchTextField(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Ctor) {
        ScriptObject* self = c.thisValue.object();
        // Only a call with new sets the object up; a plain call of the class does nothing.
        if (c.constructing && self) installTextFieldProperties(rt, self);
        return;
    }
    if (c.selector == CreateTextField) {
        createField(c);
        return;
    }
    if (c.selector == FontList) {
        // Made before the permission is asked, so script gets an empty array rather than undefined
        // when the list is withheld. Families with an empty name or a leading dot are left out.
        ScriptObject* list = rt.newArray();
        if (!deviceFontListDisabled(rt))
            for (const std::string& family : coreplayer::DeviceFontLibrary::shared().families())
                if (!family.empty() && family[0] != '.') list->pushElement(rt.string(std::string_view(family)));
        c.result = rt.objectValue(list);
        return;
    }
    ScriptObject* self = c.thisValue.object();
    SObject* node = self && self->kind() == ObjectKind::TextField ? displayObjectNode(self) : nullptr;
    EditTextField* field = node ? coreplayer::editTextField(*node) : nullptr;
    if (!field) return;
    RichEdit& edit = field->edit;
    // A bound field first takes a change of its variable.
    auto* bindings = dynamic_cast<PlayerScriptSide*>(rt.player);
    // This has to come before any selector is served: a read of text would otherwise give the old
    // text after script has assigned the variable.
    if (bindings && !field->variableName.empty()) bindings->syncBoundField(node);
    if (renderSetting(c, self, node, *field)) return;
    const bool given = c.argc() > 0;
    const ScriptAtom v = c.arg(0);
    // Script colours carry no alpha, so the top byte is forced to opaque: 0xFF8000 is stored as
    // 0xFFFF8000. The colour getters mask that byte off again.
    const uint32_t colour = static_cast<uint32_t>(rt.toInt32(v)) | 0xFF000000u;
    bool changed = false;
    // A row answers to two selectors, the getter and the next number for the setter: 29 reads
    // embedFonts and 30 writes it.
    for (const auto& p : kFlagProperties) {
        if (c.selector == p.get) {
            const bool on = edit.hasFlag(p.flag);
            c.result = ScriptAtom::boolean(p.flag == RichEdit::kNoSelect ? !on : on);
            return;
        }
        if (c.selector == p.get + 1) {
            if (!given) return;
            const bool on = rt.toBoolean(v);
            // The inversion mirrors the getter's: selectable = false turns kNoSelect on, and
            // reading it back gives false.
            edit.setFlag(p.flag, p.flag == RichEdit::kNoSelect ? !on : on);
            // The return below skips the common end of the function, so the node is marked here,
            // and no second sync with the bound variable follows.
            node->markChanged(SObject::kChangeGeneral);
            return;
        }
    }
    switch (c.selector) {
    // runSurfaceProperty takes over the whole call, result included, so the filter selectors
    // return without the marking at the end.
    case GetFilters: runSurfaceProperty(c, *node, SurfaceProperty::GetFilters); return;
    case SetFilters: runSurfaceProperty(c, *node, SurfaceProperty::SetFilters); return;
    // Script counts lines from 1 and the model from 0, so a field at its top reads as 1. The
    // setter takes the 1 off and leaves the range to setScrollV.
    case GetScroll: c.result = rt.integer(edit.scrollV() + 1); break;
    case SetScroll:
        if (given) {
            edit.setScrollV(rt.toInt32(v) - 1);
            changed = true;
        }
        break;
    case GetMaxScroll: c.result = rt.integer(edit.getMaxScrollV() + 1); break;
    case GetBorderColor: c.result = rt.integer(int32_t(edit.borderColor() & 0xFFFFFF)); break;
    case SetBorderColor:
        if (given) {
            edit.setBorderColor(colour);
            changed = true;
        }
        break;
    case GetBackgroundColor: c.result = rt.integer(int32_t(edit.backgroundColor() & 0xFFFFFF)); break;
    case SetBackgroundColor:
        if (given) {
            edit.setBackgroundColor(colour);
            changed = true;
        }
        break;
    // Read from the field's current format, not from the characters already in the text.
    case GetTextColor: c.result = rt.integer(int32_t(edit.currentFormat().color & 0xFFFFFF)); break;
    case SetTextColor:
        if (given) {
            edit.setTextColor(colour);
            changed = true;
        }
        break;
    case GetTabIndex:
        // -1 stands for no tab index, and the result is then left unset. Assigning null or
        // undefined stores that -1.
        if (node->aux().tabIndex != -1) c.result = rt.integer(node->aux().tabIndex);
        break;
    case SetTabIndex:
        if (given) node->setTabIndex(v.isUndefinedOrNull() ? -1 : rt.toInt32(v));
        break;
    case GetAutoSize: c.result = rt.string(std::string_view(kAutoSizeNames[std::clamp(edit.autoSize(), 0, 3)])); break;
    case SetAutoSize: {
        if (!given) break;
        // Starts at none, so a word that matches no name turns auto size off: "Center" gives 2,
        // "middle" gives 0. A boolean is taken before any string conversion, true meaning left.
        int mode = 0;
        if (v.isBoolean()) {
            mode = v.boolValue() ? 1 : 0;
        } else {
            const std::u16string t = rt.toString16(v);
            for (int m = 1; m < 4; ++m)
                if (equalsNoCase(t, kAutoSizeNames[m])) mode = m;
        }
        edit.setAutoSize(mode);
        changed = true;
        break;
    }
    case GetText: c.result = rt.string(std::string_view(edit.getText())); break;
    case SetText:
        if (given) {
            // Text is passed as plain, so markup in it is kept as characters whatever the html
            // flag says.
            edit.setText(rt.toUtf8(v), false);
            changed = true;
        }
        break;
    case GetType: c.result = rt.string(edit.hasFlag(RichEdit::kReadOnly) ? "dynamic" : "input"); break;
    case SetType:
        if (given) {
            // Any word other than the two leaves the type as it was.
            const std::u16string t = rt.toString16(v);
            if (equalsNoCase(t, "dynamic")) edit.setFlag(RichEdit::kReadOnly, true);
            else if (equalsNoCase(t, "input")) edit.setFlag(RichEdit::kReadOnly, false);
        }
        break;
    case GetHtmlText: c.result = rt.string(std::string_view(edit.getHtmlText())); break;
    case SetHtmlText:
        if (given) {
            // Markup is parsed only while the html flag is on. With it off, this assignment does
            // the same as one to text.
            edit.setText(rt.toUtf8(v), edit.hasFlag(RichEdit::kHtml));
            changed = true;
        }
        break;
    case GetVariable:
        // An empty name means the field is not bound, which script reads as null.
        c.result = field->variableName.empty() ? ScriptAtom::null() : rt.string(std::string_view(field->variableName));
        break;
    case SetVariable:
        // Only the name is stored, and changed stays false. The sync with the new variable comes
        // with the next call on this field, at the top of the dispatcher.
        if (given) field->variableName = v.isUndefinedOrNull() ? std::string() : rt.toUtf8(v);
        break;
    case GetMaxChars:
        // 0 in the model means no limit and reads as null; assigning null or undefined puts the 0
        // back.
        c.result = edit.maxChars() == 0 ? ScriptAtom::null() : rt.integer(edit.maxChars());
        break;
    case SetMaxChars:
        if (given) edit.setMaxChars(v.isUndefinedOrNull() ? 0 : rt.toInt32(v));
        break;
    case GetLength: c.result = rt.integer(edit.length()); break;
    case GetBottomScroll: c.result = rt.integer(edit.bottomScrollV() + (edit.getVisibleLineCount() ? 0 : 1)); break;
    case GetRestrict: c.result = edit.restrictSet() ? rt.string(std::u16string_view(edit.restrict())) : ScriptAtom::null(); break;
    case SetRestrict:
        // The second argument tells null and undefined apart from a string. The getter relies on
        // that state, through restrictSet, to answer null when no restriction is set.
        if (given) edit.setRestrict(v.isUndefinedOrNull() ? std::u16string() : rt.toString16(v), v.isUndefinedOrNull());
        break;
    case GetCondenseWhite: c.result = ScriptAtom::boolean(edit.condenseWhite()); break;
    case SetCondenseWhite:
        if (given) edit.setCondenseWhite(rt.toBoolean(v));
        break;
    case GetHScroll:
    case GetMaxHScroll: {
        // Both selectors share the conversion; pixels are cut, not rounded, so 12.7 reads as 12.
        const int32_t h = c.selector == GetHScroll ? edit.scrollH() : edit.getMaxScrollH();
        // From SWF 9 the value is in pixels, before it as the field stores it.
        c.result = rt.number(edit.getSwfVersion() >= 9 ? std::trunc(edit.toPixels(h)) : h);
        break;
    }
    case SetHScroll:
        if (given) {
            const int32_t h = rt.toInt32(v);
            const double scale = edit.hasFlag(RichEdit::kEmbedFonts) ? 1 : edit.deviceScale();
            // From version 9 the argument is in pixels, 20 units each: with embedded fonts, where
            // the scale is 1, 10 is stored as 200. Older fields take the number as it is.
            edit.setScrollH(edit.getSwfVersion() >= 9 ? static_cast<int32_t>(std::lround(double(h) * 20 * scale)) : h, true);
            changed = true;
        }
        break;
    case GetTextWidth: c.result = rt.number(std::trunc(edit.toPixels(edit.getTextWidth()))); break;
    case GetTextHeight: c.result = rt.number(std::trunc(edit.toPixels(edit.getTextHeight()))); break;
    case GetMouseWheelEnabled: break;
    case ReplaceSel:
        // While a style sheet is set, replaceSel, replaceText and both format setters are ignored.
        // Assigning text or htmlText still works.
        if (given && !edit.styleSheet()) {
            edit.replaceSel(rt.toString16(v), false);
            changed = true;
        }
        break;
    case GetTextFormat: {
        // Without arguments the whole text is read. One index reads a single character and two
        // give a half-open range: (3) covers character 3, (3, 6) covers 3, 4 and 5. mergeRange
        // cuts indexes outside the text.
        int32_t begin = 0, end = edit.length();
        if (c.argc() == 1) {
            begin = rt.toInt32(c.arg(0));
            end = begin + 1;
        } else if (c.argc() >= 2) {
            begin = rt.toInt32(c.arg(0));
            end = rt.toInt32(c.arg(1));
        }
        TextFormatCore core;
        core.mergeRange(edit, begin, end, edit.getSwfVersion());
        c.result = newTextFormat(rt, core);
        break;
    }
    case GetNewTextFormat: {
        TextFormatCore core;
        core.readDefault(edit, edit.getSwfVersion());
        c.result = newTextFormat(rt, core);
        break;
    }
    case SetTextFormat:
    case SetNewTextFormat: {
        if (!c.argc() || edit.styleSheet()) break;
        // The format comes last, in third place at most: (format), (index, format) or (begin, end,
        // format). Anything but a TextFormat gives null here and the call is ignored.
        const TextFormatCore* core = textFormatCore(c.arg(c.argc() >= 3 ? 2 : c.argc() - 1));
        if (!core) break;
        const int version = edit.getSwfVersion();
        // Without indexes the two methods differ: one sets the default format, the other formats
        // the whole text.
        if (c.argc() == 1) {
            if (c.selector == SetNewTextFormat) core->applyToDefault(edit, version);
            else core->applyToRange(edit, 0, edit.length(), version);
        } else {
            // With indexes both selectors format characters already there: (2, format) covers only
            // character 2.
            const int32_t begin = rt.toInt32(c.arg(0));
            const int32_t end = c.argc() >= 3 ? rt.toInt32(c.arg(1)) : begin + 1;
            core->applyToRange(edit, begin, end, version);
        }
        changed = true;
        break;
    }
    case GetDepth: c.result = rt.integer(node->depth - kDepthOffset); break;
    case RemoveTextField: {
        // Only fields in the depth range from kDepthOffset up to this limit can be removed; from
        // version 9 the range reaches further. A field outside it stays, and the call does
        // nothing.
        const int32_t limit = rt.contentVersion() >= 9 ? 2130706416 : 1064960;
        if (node->depth >= kDepthOffset && node->depth < limit)
            if (auto* side = dynamic_cast<PlayerScriptSide*>(rt.player)) removeScriptChild(*side, node);
        return; // the node is gone
    }
    case ReplaceText: {
        if (c.argc() < 3 || edit.styleSheet()) break;
        const int32_t begin = rt.toInt32(c.arg(0)), end = rt.toInt32(c.arg(1));
        // A negative begin or a reversed range is refused here, not cut to fit as the format
        // methods do.
        if (begin < 0 || end < begin) break;
        const int32_t len = edit.length();
        // Positions past the end are cut to the length: in a text of 5 characters, (9, 12) becomes
        // 5 to 5 and the new text goes at the end.
        edit.replaceText(std::min(begin, len), std::min(end, len), rt.toString16(c.arg(2)));
        changed = true;
        break;
    }
    default: break;
    }
    // The setters for type, maxChars, restrict, condenseWhite and variable leave changed false and
    // so skip both this mark and the sync.
    if (changed) node->markChanged(SObject::kChangeGeneral);
    // New text goes to the bound variable at once.
    if (changed && bindings && !field->variableName.empty()) bindings->syncBoundField(node);
}

} // namespace

void installTextFieldProperties(ScriptRuntime& rt, ScriptObject* field) {
    rt.installNativeProperties(field, kTextFieldNatives, propertyList());
    // A field is its own first listener, whether script or the timeline made it.
    ScriptObject* listeners = rt.newArray();
    // ActionScript broadcasts go to the objects in _listeners, so with itself in the list the
    // field's own handlers are called too.
    listeners->pushElement(rt.objectValue(field));
    rt.setMember(field, "_listeners", rt.objectValue(listeners), VarFlags::DontEnum | VarFlags::DontDelete);
}

void installTextFieldNatives(ScriptRuntime& rt) {
    const NativeMethod methods[] = {
        {"getDepth", GetDepth},           {"replaceText", ReplaceText},           {"removeTextField", RemoveTextField},
        {"replaceSel", ReplaceSel},       {"getTextFormat", GetTextFormat},       {"setTextFormat", SetTextFormat},
        {"getNewTextFormat", GetNewTextFormat}, {"setNewTextFormat", SetNewTextFormat}};
    // Filled in by installNativeClass; getFontList needs it because it belongs to the class
    // itself, not to its fields.
    ScriptObject* ctor = nullptr;
    // The property list goes onto the prototype when the first field is made.
    installNativeClass(rt, kTextFieldNatives, dispatchTextField, Ctor, "TextField", methods, &ctor);
    rt.setMember(ctor, "getFontList", rt.objectValue(rt.newNativeFunction(kTextFieldNatives, FontList)), VarFlags::DontEnum);
    // MovieClip has to be in the global object by now. If the class or its prototype is not found,
    // createTextField is left off without an error.
    if (ScriptObject* clipClass = rt.getMember(rt.global, "MovieClip").object())
        if (ScriptObject* clipProto = rt.getMember(clipClass, rt.nPrototype).object())
            clipProto->setMember(rt.intern("createTextField"),
                                 rt.objectValue(rt.newNativeFunction(kTextFieldNatives, CreateTextField)), VarFlags::DontEnum);
}

} // namespace avm1
