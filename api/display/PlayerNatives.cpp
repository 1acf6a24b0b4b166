/*
 * Answers script's questions about the player and its device, fonts, memory and timelines, and
 * carries out requests such as tracing, throwing errors and moving a clip's playhead. Functions
 * reach the player through the core of the calling method's environment; those that need a full
 * CorePlayer cast the host and have a fallback when the cast fails. Font queries first resolve a
 * class or name to a font character and then read its tables. Timeline calls first resolve the
 * clip to its script thread, which counts frames from zero while script counts from one, so frame
 * numbers are converted on the way in and out.
 */
#include "api/display/PlayerNatives.h"

#include <cmath>
#include "api/display/DisplayBinding.h"
#include "api/display/LoaderNatives.h"
#include "avm1/SystemNatives.h"
#include "platform/base/LocaleTag.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/EmbeddedFont.h"
#include "player/movie/DisplayList.h"

#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerNatives.h"
#include "player/SettingsManager.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"

#include "gc/GCHeap.h"
#include "vm/ClassClosure.h"
#include "vm/Domain.h"
#include "vm/QualifiedNameTable.h"
#include "vm/MethodClosure.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"

#include <string>
#include <vector>

using namespace skarvel;

namespace {

// The cast is unchecked: these natives rely on running on a PlayerAvmCore.
coreplayer::PlayerAvmCore* playerCore(MethodEnv* env) { return static_cast<coreplayer::PlayerAvmCore*>(env->core()); }

// A null string becomes the text "null", so callers that must tell the two apart have to test the
// pointer first. The length is passed along so that a zero character inside the text does not cut
// it short.
std::string utf8(String* s) {
    if (!s)
        return "null";
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

// The first preferred language as content sees it: the listed languages
// stay, the two Chinese scripts become their regions, anything else "xu".
std::string contentLanguage(const std::string& languages) {
    // The first preferred language as language and script (the script a
    // region implies included: "zh-TW" is Traditional Chinese).
    std::string first = languages.substr(0, languages.find(';'));
    LocaleTag tag;
    // An empty language list counts as English.
    tag.parse(first.empty() ? "en" : first.c_str());
    // The script is joined on only when the tag has one, which lets the two Chinese cases be told
    // apart by a plain comparison.
    const std::string parsed = tag.script.empty() ? tag.language : tag.language + "-" + tag.script;
    if (parsed == "zh-Hant")
        return "zh-TW";
    if (parsed == "zh-Hans")
        return "zh-CN";
    // From here the language alone decides, so "pt-BR" gives "pt". Chinese that matched neither
    // script above ends as "xu", because "zh" is not in the list.
    const std::string& lang = tag.language;
    static const char* const kKept[] = {"en", "ja", "fr", "de", "ko", "es", "it", "pt", "ru",
                                        "sv", "pl", "hu", "cs", "tr", "fi", "da", "no", "nl"};
    for (const char* k : kKept)
        if (lang == k)
            return lang;
    return "xu";
}

} // namespace

// Arguments are joined by single spaces, so trace("a", 1) writes "a 1". With no arguments an empty
// line is still written.
void player_trace(MethodEnv* env, Atom* rest, int32_t restCount) {
    AvmCore* core = env->core();
    std::string line;
    for (int32_t i = 0; i < restCount; i++) {
        if (i)
            line += ' ';
        line += utf8(core->atomToString(rest[i]));
    }
    playerCore(env)->writeConsoleLine(line);
}

int32_t player_getTimer(MethodEnv* env) { return playerCore(env)->timerMs(); }

// The player's own limit counts only when it is positive; without a CorePlayer, or with a limit of
// 0 or less, the depth is 256.
int32_t player_maxRecursion(MethodEnv* env) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(playerCore(env)->settings().host);
    const int32_t depth = player ? player->maxRecursion() : 0;
    return depth > 0 ? depth : 256;
}

double player_now(MethodEnv* env) { return playerCore(env)->nowMs(); }

Atom player_getDefinitionByName(MethodEnv* env, String* name) {
    if (!name)
        env->toplevel()->throwArgumentError(1507, "name");
    coreplayer::PlayerAvmCore* core = playerCore(env);
    // The running code's context goes into the lookup, so the same name can resolve differently
    // for different callers. player_domainLookup passes no context.
    return core->lookupDefinitionIn(core->runningContext(), name, true);
}

Atom player_domainLookup(MethodEnv* env, String* name, bool mustExist) {
    if (!name)
        env->toplevel()->throwNullArgumentError("name");
    return playerCore(env)->lookupDefinition(name, mustExist);
}

// Lists the names of the scripts a domain defines. An unknown domain or one without a table gives
// an empty array, never null.
ScriptObject* player_domainNames(MethodEnv* env, int32_t domain) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    ScriptObject* out = env->toplevel()->newArray(0);
    DomainEnv* where = core->contextDomainEnv(domain);
    Domain* d = where ? where->domain() : nullptr;
    const QualifiedNameTable* table = d ? d->namedScripts() : nullptr;
    if (!table)
        return out;
    uint32_t at = 0;
    // Positions run from 1 and 0 ends the walk, which is why the entry is read at i - 1.
    for (uint32_t i = table->next(0); i; i = table->next(i)) {
        const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
        // Skipped entries do not advance the output index, so the array has no holes.
        if (!e.name || !e.ns)
            continue;
        String* uri = e.ns->getURI();
        String* text = e.name;
        // Namespace "a.b" and name "C" give "a.b::C"; a name in an empty namespace stays plain
        // "C".
        if (uri && uri->length() > 0)
            text = core->concatStrings(core->concatStrings(uri, core->internStringUTF8("::")), e.name);
        out->setUintProperty(at++, text->toAtom());
    }
    return out;
}

namespace {

// Splits the list at semicolons and drops empty parts: "en;;fr" gives "en" and "fr". The "en"
// fallback applies only to empty text, so a list of semicolons alone gives no language.
std::vector<std::string> deviceLanguages(const coreplayer::DeviceProfile& d) {
    std::vector<std::string> out;
    std::string rest = d.languages.empty() ? "en" : d.languages;
    size_t from = 0;
    // The bound includes the size itself: after a trailing semicolon the start equals the size,
    // where substr still validly returns an empty part, and the loop then ends.
    while (from <= rest.size()) {
        size_t semi = rest.find(';', from);
        std::string part = rest.substr(from, semi == std::string::npos ? std::string::npos : semi - from);
        if (!part.empty())
            out.push_back(part);
        if (semi == std::string::npos)
            break;
        from = semi + 1;
    }
    return out;
}

// Joins system name, version and model, leaving out empty ones so that no stray space appears:
// "iOS", "" and "X1" give "iOS X1".
std::string deviceOS(const coreplayer::DeviceProfile& d) {
    std::string os;
    for (const std::string* part : {&d.systemName, &d.systemVersion, &d.model}) {
        if (part->empty())
            continue;
        if (!os.empty())
            os += ' ';
        os += *part;
    }
    return os;
}

// The text depends on the SWF version in the settings: version 8 gets the second name, version 9
// the first.
std::string manufacturer(const coreplayer::PlayerAvmSettings& s) {
    return s.swfVersion >= 9 ? "Vexli iOS" : "Tarvonelle iOS";
}

// What the device reports of itself, as the capabilities getters answer it.
avm1::PlatformCapabilities devicePlatform(const coreplayer::PlayerAvmSettings& s) {
    const coreplayer::DeviceProfile& d = s.device;
    avm1::PlatformCapabilities p;
    p.manufacturer = manufacturer(s);
    p.screenResolutionX = d.screenWidth;
    p.screenResolutionY = d.screenHeight;
    p.screenColor = "color";
    p.pixelAspectRatio = 1;
    p.os = deviceOS(d);
    p.cpuArchitecture = "ARM";
    p.language = contentLanguage(d.languages);
    p.languages = deviceLanguages(d);
    p.hasIME = false;
    p.supports32BitProcesses = true;
    p.supports64BitProcesses = false;
    // A fraction is dropped here, while the "screenDPI" key of player_deviceValue answers the
    // profile's value as a double.
    p.screenDPI = int(d.screenDPI);
    p.isDebugger = s.debugger;
    p.avHardwareDisable = false;
    p.localFileReadDisable = false;
    p.hasTLS = true;
    return p;
}

} // namespace

// Answers one device fact by its key. Keys are compared exactly; an unknown key gives undefined,
// and so does null, which utf8 turns into the text "null".
Atom player_deviceValue(MethodEnv* env, String* key) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    const coreplayer::PlayerAvmSettings& s = core->settings();
    const coreplayer::DeviceProfile& d = s.device;
    std::string k = utf8(key);
    auto str = [&](const std::string& v) { return core->internStringUTF8(v.c_str())->toAtom(); };
    if (k == "isDebugger")
        return s.debugger ? trueAtom : falseAtom;
    if (k == "language")
        return str(contentLanguage(d.languages));
    if (k == "languages") {
        ScriptObject* array = env->toplevel()->newArray();
        std::vector<std::string> list = deviceLanguages(d);
        for (uint32_t i = 0; i < list.size(); i++)
            array->setUintProperty(i, str(list[i]));
        return array->toAtom();
    }
    if (k == "manufacturer")
        return str(manufacturer(s));
    if (k == "os")
        return str(deviceOS(d));
    if (k == "screenDPI")
        return core->doubleToAtom(d.screenDPI);
    if (k == "screenResolutionX")
        return core->doubleToAtom(double(d.screenWidth));
    if (k == "screenResolutionY")
        return core->doubleToAtom(double(d.screenHeight));
    // The server string is built from the same helpers as the single keys, so language, system and
    // manufacturer agree between them.
    if (k == "serverString") {
        avm1::PlatformCapabilities p = devicePlatform(s);
        return str(avm1::formatServerString(avm1::capabilitiesFor(p), p));
    }
    return undefinedAtom;
}

// Cuts the server string from its "&M=" field through its "&LS=" field: "A=t&M=x&R=1x2&LS=en&Z=f"
// gives "&M=x&R=1x2&LS=en". If either field is missing the result is empty.
std::string coreplayer::devicePlatformServerString(const coreplayer::PlayerAvmSettings& s) {
    avm1::PlatformCapabilities p = devicePlatform(s);
    const std::string all = avm1::formatServerString(avm1::capabilitiesFor(p), p);
    size_t from = all.find("&M=");
    // A missing "&M=" is carried on as npos, so the one test below covers both fields.
    size_t list = from == std::string::npos ? from : all.find("&LS=", from);
    if (list == std::string::npos)
        return std::string();
    // The search starts one past the ampersand of "&LS=", or it would find that one again. When no
    // field follows, the length is far too large and substr stops at the end of the text.
    return all.substr(from, all.find('&', list + 1) - from);
}

int32_t player_avm1LoadingSetting(MethodEnv* env) {
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(playerCore(env)->settings().host);
    coreplayer::SettingsManager* settings = player ? player->settings() : nullptr;
    int32_t value = settings ? settings->getInt("DisableAVM1Loading") : 0;
    // Only 1 and 2 pass through; any other stored value, or having no settings, reads as 0.
    return value == 1 || value == 2 ? value : 0;
}

namespace {

// The name of a font character as Font reports it; empty when it has none.
std::string fontCharacterName(const coreplayer::CharacterDef& c) {
    const coreplayer::FontKindData& f = c.kindData.font;
    // The two kinds of font test different flag bits before giving a name. A tag 91 font with its
    // bit set but no name gets a fixed one, so it still counts as named.
    if (c.tag == 91)
        return (f.flags & 0x04) ? std::string(f.name && *f.name ? f.name : "Builtin-Notdef") : std::string();
    return (f.flags & 0x80) ? coreplayer::embeddedFontName(c) : std::string();
}

// The font character bound to the class of a script object. Null when the value is no object, its
// class has no character or the character is not a font. The character is resolved before its kind
// is checked, so callers get the resolved one.
coreplayer::CharacterDef* boundFont(MethodEnv* env, Atom value) {
    ScriptObject* font = isObject(value) ? AvmCore::atomToScriptObject(value) : nullptr;
    coreplayer::CharacterDef* c = font ? playerCore(env)->characterOfClass(font->traits()) : nullptr;
    c = c ? c->resolved() : nullptr;
    return c && c->kind == coreplayer::kCharFont ? c : nullptr;
}

coreplayer::ScriptPlayer* rootMovie(MethodEnv* env) {
    coreplayer::MovieHost* host = playerCore(env)->settings().host;
    return host ? host->findLevel(0) : nullptr;
}

// Appends [name, style, font4] of a font character; false when it has no name.
bool appendFontFacts(MethodEnv* env, ScriptObject* array, const coreplayer::CharacterDef& c) {
    std::string name = fontCharacterName(c);
    if (name.empty())
        return false;
    coreplayer::PlayerAvmCore* core = playerCore(env);
    // Writing starts at the array's current length, so repeated calls build one flat list: two
    // named fonts give six elements. A font without a name returns before this and adds nothing.
    uint32_t at = uint32_t(array->getLengthProperty());
    array->setUintProperty(at, core->internStringUTF8(name.c_str())->toAtom());
    // The low two flag bits give a style from 0 to 3.
    array->setUintProperty(at + 1, core->intToAtom(c.kindData.font.flags & 3));
    array->setUintProperty(at + 2, c.tag == 91 ? trueAtom : falseAtom);
    return true;
}

} // namespace

// An unbound or unnamed font answers null, not an empty array.
Atom player_fontFacts(MethodEnv* env, Atom font) {
    coreplayer::CharacterDef* c = boundFont(env, font);
    ScriptObject* out = env->toplevel()->newArray();
    return c && appendFontFacts(env, out, *c) ? out->toAtom() : nullObjectAtom;
}

Atom player_movieFonts(MethodEnv* env) {
    ScriptObject* out = env->toplevel()->newArray();
    coreplayer::PlayerAvmCore* core = playerCore(env);
    const int32_t running = core->runningContext();
    coreplayer::ScriptPlayer* current = coreplayer::movieOfContext(*core, running);
    // Without a running movie the list is empty rather than null.
    if (!current)
        return out->toAtom();
    // The running code's movie, then the movies it loaded (and theirs).
    std::vector<coreplayer::ScriptPlayer*> movies{current};
    for (coreplayer::ScriptPlayer* m : coreplayer::moviesHeldBy(*core, running))
        movies.push_back(m);
    // The running movie's fonts come first, and within each movie the ordinary table is read
    // before the Font4 table. Fonts without a name are left out by appendFontFacts.
    for (coreplayer::ScriptPlayer* movie : movies)
        for (bool font4 : {false, true})
            for (const auto& entry : movie->fontTable(font4))
                if (coreplayer::CharacterDef* c = entry.second ? entry.second->resolved() : nullptr)
                    appendFontFacts(env, out, *c);
    return out->toAtom();
}

namespace {

// Whether a DefineFont4's font program maps every unit to a glyph; false
// when it carries none or the text engine cannot read it.
bool cffFontHasGlyphs(coreplayer::CharacterDef& c, String* text) {
    if (!c.getDefineFont4Font())
        return false;
    // Null text only asks whether the font can be used at all.
    if (!text)
        return true;
    // One unit that maps to 0xFFFF, the answer for no glyph, settles the result. Empty text
    // passes.
    Utf16String units(text);
    for (int32_t i = 0; i < units.length(); i++)
        if (c.getGlyphIndex(uint32_t(units.c_str()[i])) == 0xFFFF)
            return false;
    return true;
}

} // namespace

// Whether a font can show every character of a text. The object's own class decides the font
// first; name, style and cff are used only when that gives none.
bool player_fontHasGlyphs(MethodEnv* env, Atom font, String* name, int32_t style, bool cff, String* text) {
    coreplayer::CharacterDef* c = boundFont(env, font);
    if (!c && name) {
        // A registered font without a class of its own: the running movie's
        // font of its key in the table of its kind.
        coreplayer::PlayerAvmCore* core = playerCore(env);
        if (coreplayer::ScriptPlayer* movie = coreplayer::movieOfContext(*core, core->runningContext()))
            c = movie->findEmbeddedFont(utf8(name).c_str(), style, cff, false);
    }
    if (!c)
        return false;
    // The tag of the font that was found picks the check, not the cff argument, which only steers
    // the search by name.
    if (c->tag == 91)
        return cffFontHasGlyphs(*c, text);
    // The code table of a DefineFont2/3.
    const coreplayer::FontTables* layout = coreplayer::embeddedFontLayout(*c);
    // A font without character codes answers false even for null or empty text.
    if (!layout || layout->codes.empty())
        return false;
    if (!text)
        return true;
    Utf16String units(text);
    for (int32_t i = 0; i < units.length(); i++)
        if (coreplayer::embeddedGlyphIndex(*layout, char16_t(units.c_str()[i])) < 0)
            return false;
    return true;
}

// Looks in the root movie, not in the running code's movie, and only for fonts that are not of the
// Font4 kind.
bool player_embeddedFontExists(MethodEnv* env, String* name, int32_t style) {
    coreplayer::ScriptPlayer* movie = rootMovie(env);
    return movie && name && movie->findEmbeddedFont(utf8(name).c_str(), style, false, false) != nullptr;
}

// The heap counts blocks of 4096 bytes, so 256 blocks give 1048576. Kind 0 is used memory, 1 is
// free, and any other value is the total.
double player_memoryValue(MethodEnv*, int32_t kind) {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    if (!heap)
        return 0;
    switch (kind) {
    case 0:
        return double(heap->getUsedHeapSize()) * 4096.0;
    case 1:
        return double(heap->getFreeHeapSize()) * 4096.0;
    default:
        return double(heap->getTotalHeapSize()) * 4096.0;
    }
}

void player_collectGarbage(MethodEnv* env, double imminence) {
    QzGC::GC* gc = env->core()->GetGC();
    // A negative imminence requests a collection outright. NaN compares false with 0, so it
    // reaches the other branch, where 0.75 replaces it.
    if (imminence < 0)
        gc->requestCollection();
    else
        gc->collectIfImminent(std::isnan(imminence) ? 0.75 : imminence);
}

// With a function given, the error is reported for the context that function belongs to, not for
// whatever code happens to be running.
void player_reportUncaught(MethodEnv* env, Atom error, Atom, ScriptObject* fn) {
    coreplayer::PlayerAvmCore* core = playerCore(env);
    core->reportUncaughtError(error, fn ? core->contextOfFunction(fn) : core->runningContext());
}

// Builds an error of the given class from a message id and its details, then throws it; it does
// not return normally.
void player_throwError(MethodEnv* env, Atom errorClass, int32_t id, Atom details) {
    AvmCore* core = env->core();
    Toplevel* toplevel = env->toplevel();
    ScriptObject* cls = AvmCore::atomToScriptObject(errorClass);
    // Only a class has instance traits, so a plain object or null ends in TypeError 1034 before
    // anything is constructed.
    if (!cls || !cls->traits()->getItraits())
        toplevel->throwTypeError(1034);
    // At most nine details are used. Undefined ones, and all nine when details is null, stay null
    // for the formatter.
    String* text[9] = {};
    if (ScriptObject* list = AvmCore::atomToScriptObject(details)) {
        for (uint32_t i = 0; i < 9; i++) {
            Atom a = list->getUintProperty(i);
            if (!isUndefined(a))
                text[i] = core->atomToString(a);
        }
    }
    // The first slot is the receiver and is not counted, hence three atoms but an argument count
    // of 2: the message and the id.
    Atom argv[3] = {cls->toAtom(), core->formatErrorMessageArgs(id, text, 9)->toAtom(), core->intToAtom(id)};
    core->throwAtom(cls->construct(2, argv));
}

namespace {

// Null both for a null function and for a function that is not a bound method; the listener
// functions below rely on that to treat the two alike.
MethodClosure* boundMethod(ScriptObject* f) { return f ? f->asMethodClosure() : nullptr; }

} // namespace

// Null tells the caller that there is no weak form, since only bound methods can be weakened.
ScriptObject* player_weakListener(MethodEnv*, ScriptObject* f) {
    MethodClosure* mc = boundMethod(f);
    return mc ? mc->weaken() : nullptr;
}

// Only a bound method can report itself dead. Any other function, and null, counts as alive.
bool player_listenerAlive(MethodEnv*, ScriptObject* f) {
    MethodClosure* mc = boundMethod(f);
    return !mc || mc->isValid();
}

// Two separate closures can stand for the same bound method, so comparing pointers is not enough.
// Functions that are not bound methods match only by identity.
bool player_sameListener(MethodEnv*, ScriptObject* a, ScriptObject* b) {
    if (a == b)
        return true;
    MethodClosure* x = boundMethod(a);
    MethodClosure* y = boundMethod(b);
    return x && y && x->equals(y);
}

// The key groups listeners and does not identify them: two different methods of one object share
// its key, so an equal key still needs player_sameListener.
Atom player_listenerKey(MethodEnv*, ScriptObject* f) {
    // Functions the same listener shares one key: a bound method's receiver
    // (whichever closure of it was made), any other function itself.
    MethodClosure* mc = boundMethod(f);
    return mc ? mc->get_savedThis() : (f ? f->toAtom() : nullObjectAtom);
}

bool player_playerSwitch(MethodEnv* env, uint32_t mask) {
    auto* flags = static_cast<const coreplayer::PlayerCompatibilityFlags*>(env->core()->currentCompatibilityFlags());
    // Every bit of the mask must be set: word 2 with mask 6 leaves 2 and gives false. A mask of 0
    // is true whenever there are flags.
    return flags && (flags->playerWord & mask) == mask;
}

bool player_isMovieRoot(MethodEnv* env, ScriptObject* object) {
    // A movie's main timeline: the root movie's (its document) or a loaded one's.
    if (playerCore(env)->isDocument(object))
        return true;
    const coreplayer::SObject* n = coreplayer::nodeOf(object);
    return n && (n->characterKind == coreplayer::SObject::kLoadedMovie ||
                 n->characterKind == coreplayer::SObject::kTimelineRoot);
}

// More than a query: the first call on an unnamed node made by script also gives it a name.
bool player_scriptMade(MethodEnv* env, ScriptObject* object) {
    coreplayer::SObject* n = coreplayer::nodeOf(object);
    if (!n || !n->has(coreplayer::SObject::kCreatedByScript))
        return false;
    // Once the name is set this block is skipped, so the counter moves once per node. It is raised
    // before use, so a counter of 4 gives "instance5".
    if (!n->hasName) {
        // Named as the timeline names what it places without a name.
        coreplayer::SObject* root = coreplayer::DisplayBinding::of(*playerCore(env)).stageRoot();
        coreplayer::DisplayHost* host = root && root->displayList ? root->displayList->host() : nullptr;
        // Without a display host there is no counter; the node stays unnamed, but the answer is
        // still true.
        if (host) {
            n->setName(("instance" + std::to_string(++host->instanceCounter)).c_str());
            n->flags |= coreplayer::SObject::kAutoNamed;
        }
    }
    return true;
}

void player_reportUnheard(MethodEnv* env, Atom event, String* type, String* detail) {
    playerCore(env)->reportUnheardEvent(event, type, detail);
}

namespace {

// The clip's own timeline (a sprite's or a loaded movie's), else the core's
// answer (the document's).
coreplayer::ScriptThread* clipThread(MethodEnv* env, Atom clip) {
    if (coreplayer::SObject* n = coreplayer::nodeOf(clip)) {
        // A thread whose root object is another node is not this clip's own. A movie's timeline is
        // accepted only for the root of a loaded movie, so other nodes fall through to the core.
        if (n->thread && n->thread->rootObject() == n &&
            (!n->thread->isMovieTimeline() || n->has(coreplayer::SObject::kLoadedMovieRoot)))
            return n->thread;
    }
    return playerCore(env)->timelineOf(clip);
}

} // namespace

// One entry for all timeline operations, chosen by op. Queries return their value, gotos the frame
// reached, and other commands 0; -1 means that the clip has no timeline or the op is unknown.
int32_t player_clipTimeline(MethodEnv* env, Atom clip, int32_t op, int32_t frame, String* label) {
    coreplayer::ScriptThread* t = clipThread(env, clip);
    // Op 9 also works for an object without a timeline, so this test must come before the one that
    // returns -1.
    if (!t && op == 9 && isObject(clip)) {
        playerCore(env)->frameScriptsDue(AvmCore::atomToScriptObject(clip));
        return 0;
    }
    if (!t)
        return -1;
    // The timeline counts frames from zero.
    switch (op) {
    case 0:
        return t->currentFrame() + 1;
    case 1:
        return t->frameCount();
    case 2:
        t->play();
        return 0;
    case 3:
        t->stop();
        return 0;
    case 4:
    case 5: {
        // A timeline of no frames counts as having one, which keeps the clamp's range valid.
        int32_t last = t->frameCount() > 0 ? t->frameCount() : 1;
        // Frames outside the range go to the nearest end: with 10 frames, 0 goes to index 0 and 15
        // to index 9.
        t->gotoFrame((frame < 1 ? 1 : frame > last ? last : frame) - 1);
        if (op == 5)
            t->play();
        return t->currentFrame() + 1;
    }
    case 6: {
        if (!label)
            return 0;
        skarvel::Utf8String name(label);
        // The search starts at the given frame: 5 starts at index 4, and 0 or less at the
        // beginning. Adding 1 turns the index into script's frame number, and an index of -1 into
        // 0, the same answer as for a null label.
        return t->findLabeledFrame(name.c_str(), frame > 0 ? frame - 1 : 0, true) + 1;
    }
    case 7:
        return (t->flags() & coreplayer::ScriptThread::kPlaying) ? 1 : 0;
    case 8: {
        // A movie counts the frames that have arrived; a clip's frames came
        // with its movie.
        if (!t->isMovieTimeline())
            return t->frameCount();
        // The cast holds only because timelines that are not a movie's have returned above.
        int32_t loaded = static_cast<coreplayer::ScriptPlayer*>(t)->framesLoaded();
        // While loading, one is added to the loaded count: 3 of 10 answers 4. The test before it
        // keeps the answer from passing the total.
        return loaded < t->frameCount() ? loaded + 1 : t->frameCount();
    }
    case 9:
        playerCore(env)->frameScriptsDue(t);
        return 0;
    case 10:
        // The goto's frame is built and its scripts run now from SWF 10 on.
        if (t->movie() && t->movie()->getSWFVersion() > 9)
            playerCore(env)->runQueuedActionsNow();
        return 0;
    default:
        return -1;
    }
}

// Returns a flat array: frame and name for each label, or name, first frame and frame count for
// each scene. Null means there is neither kind of data; if only the kind asked for is missing, the
// array is empty. Frame numbers are passed on as stored, without the shift by one used elsewhere.
ScriptObject* player_clipScenes(MethodEnv* env, Atom clip, bool labels) {
    coreplayer::ScriptThread* t = clipThread(env, clip);
    if (!t)
        return nullptr;
    const coreplayer::SceneData* data = t->sceneData();
    if (!data || (data->scenes.empty() && data->labels.empty()))
        return nullptr;
    AvmCore* core = env->core();
    ScriptObject* out = env->toplevel()->newArray(0);
    uint32_t at = 0;
    if (labels) {
        for (const auto& l : data->labels) {
            out->setUintProperty(at++, core->intToAtom(l.frame));
            out->setUintProperty(at++, core->internStringUTF8(l.name.c_str())->toAtom());
        }
    } else {
        for (const auto& sc : data->scenes) {
            out->setUintProperty(at++, core->internStringUTF8(sc.name.c_str())->toAtom());
            out->setUintProperty(at++, core->intToAtom(sc.firstFrame));
            out->setUintProperty(at++, core->intToAtom(sc.frameCount));
        }
    }
    return out;
}

// The label on exactly this frame, counted from 1. A frame outside the timeline gives null, as
// does a frame without a label; player_clipLabel also looks at earlier frames.
String* player_clipFrameLabel(MethodEnv* env, Atom clip, int32_t frame) {
    coreplayer::ScriptThread* t = clipThread(env, clip);
    if (!t || frame < 1 || frame > t->frameCount())
        return nullptr;
    const char* l = t->getFrameLabel(frame - 1);
    return l ? env->core()->internStringUTF8(l) : nullptr;
}

// Walks back from the current frame: with labels at indexes 0 and 4 and the playhead at 6, it
// returns the one at 4. Null when no frame up to the current one has a label.
String* player_clipLabel(MethodEnv* env, Atom clip) {
    coreplayer::ScriptThread* t = clipThread(env, clip);
    if (!t)
        return nullptr;
    // The nearest label at or before the current frame.
    for (int32_t f = t->currentFrame(); f >= 0; f--)
        if (const char* l = t->getFrameLabel(f))
            return env->core()->internStringUTF8(l);
    return nullptr;
}

// Fact 0 is the frame rate, 1 the stage width and any other number the height. -1 means there is
// no root movie or its size is not known.
double player_stageFact(MethodEnv* env, int32_t what) {
    const coreplayer::PlayerAvmSettings& settings = playerCore(env)->settings();
    coreplayer::ScriptPlayer* root = settings.host ? settings.host->findLevel(0) : nullptr;
    if (!root)
        return -1;
    if (what == 0) {
        // The rate script set on the stage, when the player keeps one.
        if (auto* player = dynamic_cast<coreplayer::CorePlayer*>(settings.host))
            return player->playingFrameRate();
        return root->frameRate();
    }
    // The laid-out stage's size: the view's in "noScale", else the movie's.
    if (auto* player = dynamic_cast<coreplayer::CorePlayer*>(settings.host)) {
        // The player's size is used only when both sides are positive, so width and height come
        // from the same source.
        const int32_t w = player->reportedStageWidth(), h = player->reportedStageHeight();
        if (w > 0 && h > 0)
            return what == 1 ? w : h;
    }
    int32_t width = 0, height = 0;
    if (!root->getFrameSize(&width, &height))
        return -1;
    return what == 1 ? width : height;
}
