// Native class 113: the style sheets of text fields. The constructor marks
// the object, selector 100 restyles the fields that use it through the
// player, 101 parses CSS text into objects of camel-cased properties, 102
// maps font-family lists to the device font names and 103 reads "#rrggbb".

#include "avm1/StyleSheetNatives.h"

#include "text/TextStyleSheet.h"

#include "avm1/PlayerHost.h"
#include "avm1/XMLNatives.h"

namespace avm1 {

namespace {

// Turns CSS text into script objects and turns such objects back into the style sheet the text
// fields use. dispatchStyleSheet is the script's entry: it cuts the argument at the first zero
// byte and hands it to parseCss, mapFontFamilies or parseCssColor, answering null when there is no
// argument or the parse fails. parseCss stores property names in camel case, and textStyleSheetOf
// reverses that when it builds a TextStyleSheet. The parsers work on views into the caller's text,
// so that text must outlive the call.
bool isCssSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Text as the natives read it: UTF-8 up to the first zero byte.
std::string cText(ScriptRuntime& rt, ScriptAtom v) {
    std::string s = rt.toUtf8(v);
    if (size_t z = s.find('\0'); z != std::string::npos) s.resize(z);
    return s;
}

// Strings of this class follow the rules of SWF 7 text, whatever the content.
ScriptAtom modernString(ScriptRuntime& rt, std::string_view utf8) {
    ScriptAtom a = rt.string(utf8);
    // An interned string is shared, so changing its mark would reach its other users; it is left
    // as it is.
    if (ScriptString* s = a.string(); s && !s->interned) s->legacy = false;
    return a;
}

// A cursor over text it does not own. peek may be called only when atEnd is false, and i never
// goes past the size.
struct CssReader {
    std::string_view t;
    size_t i = 0;
    bool atEnd() const { return i >= t.size(); }
    char peek() const { return t[i]; }
    void skipSpace() {
        while (!atEnd() && isCssSpace(t[i])) ++i;
    }
    void skipSpaceAndComments() {
        // Loops because spaces and comments may alternate.
        for (;;) {
            skipSpace();
            if (t.compare(i, 2, "/*") != 0) return;
            const size_t end = t.find("*/", i + 2);
            i = end == std::string_view::npos ? t.size() : end + 2;
        }
    }
};

} // namespace

// Drops a hyphen and raises the letter after it, so "font-size" becomes "fontSize". Only a to z
// are raised, a hyphen at the very end stays, and of two hyphens in a row the second is kept.
std::string cssCamelCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '-' && i + 1 < name.size()) {
            const char c = name[++i];
            out.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : c);
        } else {
            out.push_back(name[i]);
        }
    }
    return out;
}

// Reads rule after rule: a comma-separated selector list, then a block of name and value pairs.
// Answers an object with one style object per selector, or null when the text is malformed;
// nothing of a partly read text is handed out then. Content from version 8 on is read more
// leniently inside blocks.
ScriptObject* parseCss(ScriptRuntime& rt, std::string_view text) {
    CssReader r{text};
    ScriptObject* result = rt.newObject();
    ScriptRoot keep(rt, rt.objectValue(result));
    const bool swf8 = rt.contentVersion() >= 8;
    bool error = false;
    constexpr size_t kMaxSelectors = 16;
    while (!r.atEnd()) {
        std::vector<ScriptObject*> selectors;
        for (;;) {
            r.skipSpaceAndComments();
            const size_t start = r.i;
            while (!r.atEnd() && !isCssSpace(r.peek()) && r.peek() != ',' && r.peek() != '{') ++r.i;
            // Running out of text before a selector begins is the normal end, reached after
            // trailing spaces or comments. A selector that the end of the text cuts off fails the
            // parse.
            if (r.atEnd()) {
                if (r.i == start) return error ? nullptr : result;
                return nullptr;
            }
            // One list may name at most 16 selectors; the seventeenth fails the whole parse.
            if (selectors.size() == kMaxSelectors) return nullptr;
            ScriptObject* style = rt.newObject();
            // Each mention of a selector makes a new style object, so a later rule for the same
            // selector replaces the earlier one and is not merged with it.
            result->setMember(rt.intern(text.substr(start, r.i - start)), rt.objectValue(style));
            selectors.push_back(style);
            r.skipSpaceAndComments();
            if (!r.atEnd() && r.peek() == ',') {
                ++r.i;
                continue;
            }
            if (!r.atEnd() && r.peek() == '{') {
                ++r.i;
                break;
            }
            // Selectors of two words end here: in "p b {" the first stops at the space, and "b" is
            // neither a comma nor a brace.
            return nullptr;
        }
        // Text that stops right after the opening brace is accepted, leaving the styles empty.
        if (r.atEnd() || error) return error ? nullptr : result;
        for (;;) {
            // The end of the text closes a block too, but only between properties: "a{x:1;" is
            // accepted, while "a{x:1" runs out inside the value and fails.
            if (r.atEnd() || r.peek() == '}') {
                if (!r.atEnd()) ++r.i;
                error = false;
                break;
            }
            if (swf8) r.skipSpaceAndComments();
            else r.skipSpace();
            if (r.atEnd()) return nullptr;
            // From version 8 a brace may follow spaces or comments, so "a{ }" gives an empty
            // style. In older content the brace is read as the start of a name, no colon follows,
            // and the parse fails.
            if (swf8 && r.peek() == '}') {
                ++r.i;
                error = false;
                break;
            }
            const size_t nameStart = r.i;
            while (!r.atEnd() && !isCssSpace(r.peek()) && r.peek() != ':') ++r.i;
            r.skipSpaceAndComments();
            if (r.atEnd() || r.peek() != ':') {
                // A name without a colon fails the whole parse: the flag outlives this block, and
                // each way out while it is set answers null.
                error = true;
                break;
            }
            // The name keeps what stood between it and the colon.
            const std::string name = cssCamelCase(text.substr(nameStart, r.i - nameStart));
            ++r.i;
            r.skipSpaceAndComments();
            if (r.atEnd()) return nullptr;
            const size_t valueStart = r.i;
            while (!r.atEnd() && r.peek() != ';' && r.peek() != '\n' && r.peek() != '\r' && r.peek() != '}') ++r.i;
            if (r.atEnd()) return nullptr;
            // The value ends at a semicolon, a line break or the closing brace, so a line break
            // alone separates two properties. Spaces before that end stay in the value.
            const std::string_view value = text.substr(valueStart, r.i - valueStart);
            if (r.peek() == ';') ++r.i;
            ScriptString* key = rt.intern(name);
            // Each selector of the list has its own style object, so the property is written to
            // all of them.
            for (ScriptObject* style : selectors) style->setMember(key, modernString(rt, value));
            r.skipSpaceAndComments();
        }
    }
    return error ? nullptr : result;
}

// Splits the list at commas, then replaces the three generic names. For example, Verdana, "My
// Font", SANS-SERIF becomes Verdana,My Font,_sans.
std::string mapFontFamilies(std::string_view text) {
    std::vector<std::string_view> names;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isCssSpace(text[i])) ++i;
        if (i >= text.size()) break;
        if (text[i] == '"') {
            const size_t start = ++i;
            size_t end = text.find('"', start);
            // An unclosed quote takes the rest of the text as the name.
            if (end == std::string_view::npos) end = text.size();
            const std::string_view name = text.substr(start, end - start);
            i = end < text.size() ? end + 1 : end;
            while (i < text.size() && isCssSpace(text[i])) ++i;
            // Anything but a comma after a closing quote stops the reading, and the quoted name
            // itself is dropped, since it is added only afterwards.
            if (i < text.size() && text[i] != ',') break;
            names.push_back(name);
        } else {
            const size_t start = i;
            while (i < text.size() && text[i] != ',') ++i;
            // An unquoted name keeps the spaces before its comma, so "serif ," is not recognised
            // as the generic name.
            names.push_back(text.substr(start, i - start));
        }
        if (i < text.size()) ++i; // the comma
    }
    std::string out;
    for (size_t k = 0; k < names.size(); ++k) {
        if (k) out += ',';
        const std::string_view n = names[k];
        if (equalsNoCase(n, "sans-serif")) out += "_sans";
        else if (equalsNoCase(n, "serif")) out += "_serif";
        else if (equalsNoCase(n, "mono")) out += "_typewriter";
        else out += n;
    }
    return out;
}

// Accepts exactly a hash and six hex digits in either case: "#ff8000" gives 16744448, and the
// short form "#f80" is refused. out is written only on success.
bool parseCssColor(std::string_view text, uint32_t& out) {
    if (text.size() != 7 || text[0] != '#') return false;
    uint32_t v = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = text[i];
        uint32_t d;
        if (c >= '0' && c <= '9') d = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') d = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = uint32_t(c - 'A' + 10);
        else return false;
        v = v * 16 + d;
    }
    out = v;
    return true;
}

// Answers a sheet even for a null object, an empty one, so callers need no null test on the
// result.
std::shared_ptr<coreplayer::TextStyleSheet> textStyleSheetOf(ScriptRuntime& rt, ScriptObject* sheet) {
    auto out = std::make_shared<coreplayer::TextStyleSheet>();
    if (!sheet) return out;
    // Names and values first: reading members may run getters.
    std::vector<std::pair<std::string, ScriptObject*>> selectors;
    sheet->forEachMember(
        [&](ScriptVariable& v) {
            // Members that are not objects carry no style and are skipped.
            if (ScriptObject* style = v.value.object()) selectors.emplace_back(utf8(v.name->text), style);
        },
        true);
    for (const auto& [selector, style] : selectors) {
        std::vector<std::pair<std::string, std::string>> properties;
        style->forEachMember(
            [&](ScriptVariable& v) {
                // "fontSize" back to "font-size".
                std::string css;
                // Each capital becomes a hyphen and its small letter, so a name that begins with a
                // capital gains a leading hyphen.
                for (char16_t ch : v.name->text) {
                    if (ch >= 'A' && ch <= 'Z') {
                        css += '-';
                        css += char(ch + 32);
                    } else {
                        css += utf8(std::u16string_view(&ch, 1));
                    }
                }
                properties.emplace_back(std::move(css), rt.toUtf8(v.value));
            },
            true);
        // Properties enter the sheet only after the walk over the style has finished.
        for (const auto& [name, value] : properties) out->setProperty(selector, name, value);
    }
    return out;
}

namespace {

void dispatchStyleSheet(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = rt.toScriptObject(c.thisValue);
    if (!self) return;
    switch (c.selector) {
    case 0:
        // Only a call through new marks the object; a plain call leaves its kind alone.
        if (c.constructing) self->setKind(ObjectKindXML::StyleSheet);
        break;
    case 100:
        if (rt.player) rt.player->restyleTextFieldsUsing(self);
        break;
    case 101:
        // Null is set first, so both a missing argument and a failed parse answer it without
        // further code.
        c.result = ScriptAtom::null();
        if (c.argc()) {
            if (ScriptObject* parsed = parseCss(rt, cText(rt, c.arg(0)))) c.result = rt.objectValue(parsed);
        }
        break;
    case 102:
        c.result = ScriptAtom::null();
        if (c.argc()) c.result = modernString(rt, mapFontFamilies(cText(rt, c.arg(0))));
        break;
    case 103: {
        c.result = ScriptAtom::null();
        uint32_t color;
        // color has no starting value and is read only once parseCssColor has succeeded. Six hex
        // digits reach at most 0xffffff, so the signed integer is never negative.
        if (c.argc() && parseCssColor(cText(rt, c.arg(0)), color)) c.result = rt.integer(static_cast<int32_t>(color));
        break;
    }
    default: break;
    }
}

} // namespace

void installStyleSheetNatives(ScriptRuntime& rt) { rt.registerNativeClass(kStyleSheetNatives, dispatchStyleSheet); }

} // namespace avm1
