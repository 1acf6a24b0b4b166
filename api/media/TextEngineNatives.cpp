#include "api/media/TextEngineNatives.h"

#include "api/display/DisplayObjects.h"
#include "api/display/InputController.h"
#include "api/display/InputUI.h"
#include "api/media/TextLineNode.h"

#include "api/display/LoaderNatives.h"
#include "api/display/ScriptText.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "player/SettingsManager.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "text/DeviceFonts.h"
#include "text/engine/CffFont.h"
#include "text/engine/EngineHost.h"
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreak.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/SystemFonts.h"
#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace skarvel;
using namespace qel::textengine;

namespace {

// Values per run in the runs array.
enum RunField {
    kRunBegin, kRunEnd, kRunFontName, kRunBold, kRunItalic, kRunEmbedded, kRunSize, kRunColor, kRunTrackingLeft,
    kRunTrackingRight, kRunBaselineShift, kRunKerning, kRunLigatureLevel, kRunLocale, kRunCase, kRunRotation,
    kRunGraphic, kRunGraphicWidth, kRunGraphicHeight, kRunDigitCase, kRunDigitWidth, kRunHinting, kRunRendering,
    kRunDominantBaseline, kRunAlignmentBaseline, kRunFormatRotation, kRunTurned, kRunTurnedRotation, kRunTurnedPath,
    kRunBreak, kRunFirstBreak, kRunFirstKerning, kRunFirstLigatureLevel, kRunFields
};

// Values per font slot of a laid-out line: name, bold, italic, embedded,
// render word.
constexpr uint32_t kFontSlotFields = 5;

// The heap's free-memory requests reach the font cache: its listener is
// registered with the heap in use (again when another heap has taken its
// place).
void listenForFreeMemoryRequests(SystemFontCache* cache) {
    // Never destroyed: a heap that outlives the natives may still tell it.
    static EngineMemoryListener* listener = new EngineMemoryListener(cache);
    static std::atomic<QzGC::GCHeap*> listening{nullptr};
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    if (heap && listening.exchange(heap) != heap) heap->addStatusListener(listener);
}

SystemFontCache* fontCache() {
    static SystemFontCache* cache = [] {
        EngineStatus s = 0;
        return SystemFontCache::create(defaultEngineAllocator(), &s);
    }();
    if (cache) listenForFreeMemoryRequests(cache);
    return cache;
}

// The locale fallback chains, opening their fonts through the same cache.
FallbackFontRegistry* fallbackRegistry() {
    static FallbackFontRegistry* registry = [] {
        EngineStatus s = 0;
        FallbackFontRegistry* r = fontCache() ? FallbackFontRegistry::create(
            defaultEngineAllocator(), &s,
            [](void*, EngineStatus* st, const FontName& name) {
                return fontCache()->findSystemFont(st, FontKey{name.chars, name.count, false, false});
            },
            nullptr) : nullptr;
        if (r) installDefaultFallbackChains(r);
        return r;
    }();
    return registry;
}

EngineFont* findFont(const std::string& name, bool bold, bool italic) {
    SystemFontCache* cache = fontCache();
    if (!cache || name.empty()) return nullptr;
    std::u16string wide = utf16Of(coreplayer::mapEngineFontName(name));
    EngineStatus s = 0;
    return cache->findSystemFont(&s, FontKey{reinterpret_cast<const uint16_t*>(wide.data()), uint32_t(wide.size()), bold, italic});
}

// The name line dumps give the built-in font; content naming it gets it.
constexpr const char* kBuiltinFontName = "Builtin-Notdef";

// The engine's font of last resort, opened once.
EngineFont* lastResortFont() {
    static EngineFont* font = [] {
        EngineStatus s = 0;
        FontStream* fs = FontStream::openBuiltinFont(defaultEngineAllocator(), &s);
        return fs ? EngineFont::open(defaultEngineAllocator(), &s, fs, 0) : nullptr;
    }();
    return font;
}

// The first font that `find` gives for the names of a comma-separated list
// (each without its surrounding spaces, empty ones skipped), else null.
template <typename Find>
EngineFont* firstFontOfList(const std::string& names, Find find) {
    size_t at = 0;
    while (at <= names.size()) {
        size_t comma = names.find(',', at);
        std::string piece = names.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        size_t a = piece.find_first_not_of(' '), b = piece.find_last_not_of(' ');
        if (a != std::string::npos)
            if (EngineFont* f = find(piece.substr(a, b - a + 1))) return f;
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return nullptr;
}

// The first name of a comma-separated list that the system has, else the
// system's usual faces, else the built-in box font: every run gets a font.
EngineFont* resolveFont(const std::string& names, bool bold, bool italic) {
    if (names == kBuiltinFontName) return lastResortFont();
    if (EngineFont* f = firstFontOfList(names, [&](const std::string& n) { return findFont(n, bold, italic); }))
        return f;
    for (const char* last : {"DejaVu Sans", "Times New Roman", "Helvetica"})
        if (EngineFont* f = findFont(last, bold, italic)) return f;
    return lastResortFont();
}

// The engine objects of a DefineFont4 font program, kept in its character
// (made on first use, released with it). A program the engine cannot read
// keeps a record without a font, so that it is tried once.
struct EmbeddedFace {
    std::string name;
    bool bold = false, italic = false;
    EngineFont* font = nullptr;  // the character's face (CharacterDef::getDefineFont4Font)
    CffGlyphRenderer* renderer = nullptr;
    // Glyphs whose programs failed draw nothing without being run again;
    // a font whose glyph programs fail again and again (the step budget,
    // the call depth) draws nothing more, so that its text cannot stall
    // the movie.
    std::vector<bool> failed;
    int exhausted = 0;
    // Names the face in glyph-image keys (addresses are reused).
    uint64_t serial = 0;
};

constexpr int kExhaustedGlyphsPerFont = 8;

std::vector<EmbeddedFace*>& embeddedFaces() {
    static std::vector<EmbeddedFace*> faces;
    return faces;
}

void clearParagraphs();

void destroyEmbeddedFace(EmbeddedFace* f) {
    if (f->renderer) f->renderer->destroy();
    delete f;
}

void releaseEmbeddedFace(void* p) {
    auto* f = static_cast<EmbeddedFace*>(p);
    auto& faces = embeddedFaces();
    faces.erase(std::remove(faces.begin(), faces.end(), f), faces.end());
    // Built paragraphs may hold its font, and lines drawn with it read it.
    if (f->font) {
        clearParagraphs();
        coreplayer::forgetTextLineFont(f->font);
    }
    destroyEmbeddedFace(f);
}

// The engine font of a DefineFont4 character, or null when it has no
// program or the engine cannot read it.
EmbeddedFace* embeddedFace(coreplayer::CharacterDef& c) {
    coreplayer::FontKindData& k = c.kindData.font;
    if (c.tag != 91) return nullptr;
    if (k.engineFace) {
        auto* f = static_cast<EmbeddedFace*>(k.engineFace);
        return f->font ? f : nullptr;
    }
    auto* f = new EmbeddedFace;
    f->name = k.name ? k.name : "";
    f->bold = (k.flags & 1) != 0;
    f->italic = (k.flags & 2) != 0;
    k.engineFace = f;
    k.releaseEngineFace = releaseEmbeddedFace;
    // The character's own face (it stays the character's).
    TextEngineAllocator* a = defaultEngineAllocator();
    EngineStatus s = 0;
    EngineFont* font = c.getDefineFont4Font();
    // The movie layer's renderer: subpixel mode with hinting, quadratic
    // outlines.
    CffGlyphRenderer* r = font && !s ? CffGlyphRenderer::create(a, &s, font, CffGlyphRenderer::kSubpixel,
                                                                CffGlyphRenderer::kHinting)
                                     : nullptr;
    if (r) r->setOutlineForm(&s, CffGlyphRenderer::kFormQuadratic);
    if (!r || s || r->glyphCount() == 0) {
        if (r) r->destroy();
        return nullptr;
    }
    f->font = font;
    f->renderer = r;
    static uint64_t serials = 0;
    f->serial = ++serials;
    embeddedFaces().push_back(f);
    return f;
}

coreplayer::ScriptPlayer* runningMovie(AvmCore* core) {
    auto* pc = static_cast<coreplayer::PlayerAvmCore*>(core);
    return coreplayer::movieOfContext(*pc, pc->runningContext());
}

// A DefineFont4 font of the running movie by name and style.
coreplayer::CharacterDef* findCffCharacter(AvmCore* core, const std::string& name, bool bold, bool italic) {
    coreplayer::ScriptPlayer* movie = runningMovie(core);
    if (!movie || name.empty()) return nullptr;
    coreplayer::CharacterDef* c = movie->findEmbeddedFont(name.c_str(), (bold ? 1 : 0) | (italic ? 2 : 0), true, false);
    return c && c->tag == 91 ? c : nullptr;
}

// The first piece of a comma-separated list that names a readable
// DefineFont4 font of the running movie, else the built-in font.
EngineFont* resolveEmbeddedFont(AvmCore* core, const std::string& names, bool bold, bool italic) {
    EngineFont* font = firstFontOfList(names, [&](const std::string& n) -> EngineFont* {
        coreplayer::CharacterDef* c = findCffCharacter(core, n, bold, italic);
        EmbeddedFace* f = c ? embeddedFace(*c) : nullptr;
        return f ? f->font : nullptr;
    });
    return font ? font : lastResortFont();
}

EmbeddedFace* embeddedFaceOf(EngineFont* font) {
    for (EmbeddedFace* f : embeddedFaces())
        if (f->font == font) return f;
    return nullptr;
}

struct CachedParagraph {
    int32_t key = 0;
    int32_t version = -1;
    std::unique_ptr<LayoutServices> services;
    std::unique_ptr<Paragraph> paragraph;
    std::vector<int32_t> utf16Of;   // code point index -> UTF-16 index (one past the end too)
    std::vector<int32_t> pointOf;   // UTF-16 index -> code point index
    bool hasTab = false;            // the text holds a tab: each line reads its stops
};

// A few paragraphs stay built, so that a block's lines are broken without
// preparing its paragraph again; the oldest goes first.
std::list<CachedParagraph>& cache() {
    static std::list<CachedParagraph> c;
    return c;
}
constexpr size_t kCachedParagraphs = 16;

void clearParagraphs() { cache().clear(); }

double num(AvmCore* core, ScriptObject* a, uint32_t i) { return core->number(a->getUintProperty(i)); }
std::string textAt(AvmCore* core, ScriptObject* a, uint32_t i) {
    skarvel::Atom v = a->getUintProperty(i);
    if (isNullOrUndefined(v)) return "";
    return coreplayer::scriptText(core->string(v));
}
int32_t fixed(double px) {
    return std::isfinite(px) ? int32_t(std::lround(std::clamp(px * 2048.0, double(INT32_MIN), double(INT32_MAX)))) : 0;
}

// Line parameters after the justifier's and the non-linear scaling flag (10): baselineZero code, line rotation,
// whether the block names a baseline font, its name, bold, italic, embedded
// flag and size.
enum LineParam { kParamBaselineZero = 11, kParamRotation, kParamHasBaselineFont, kParamBaselineFontName,
                 kParamBaselineBold, kParamBaselineItalic, kParamBaselineEmbedded, kParamBaselineSize,
                 kParamLineOffset };

// The turned elements of a run's path ("id:turns" from the outermost to
// its own, blank separated) into the paragraph's table: each one lies in
// the one before it.
constexpr uint32_t kMaxTurnedElements = 1u << 20;
void addTurnedPath(const std::string& path, std::vector<TurnedElement>* table) {
    uint32_t parent = 0;
    for (size_t at = 0; at < path.size();) {
        size_t end = path.find(' ', at);
        if (end == std::string::npos) end = path.size();
        unsigned long id = 0, turns = 0;
        if (std::sscanf(path.substr(at, end - at).c_str(), "%lu:%lu", &id, &turns) != 2 || id == 0 ||
            id > kMaxTurnedElements)
            return;
        if (table->size() < id) table->resize(id);
        (*table)[id - 1] = {parent, uint8_t(turns & 3)};
        parent = uint32_t(id);
        at = end + 1;
    }
}

int lineRotation(AvmCore* core, ScriptObject* params) {
    double r = num(core, params, kParamRotation);
    return r >= 0 && r <= 3 ? int(r) : 0;
}

// The stops of a line, from its start: triples of position, alignment and
// decimal token.
std::vector<TabStopSpec> tabStops(AvmCore* core, ScriptObject* tabs) {
    std::vector<TabStopSpec> stops;
    uint32_t tabCount = tabs ? tabs->getLengthProperty() / 3 : 0;
    for (uint32_t t = 0; t < tabCount; ++t) {
        TabStopSpec s;
        s.position = fixed(num(core, tabs, t * 3));
        s.alignment = uint8_t(num(core, tabs, t * 3 + 1));
        s.decimalToken = decodeUtf8(textAt(core, tabs, t * 3 + 2));
        stops.push_back(std::move(s));
    }
    return stops;
}

// The block's tab stops from the line's start, then the default stops every
// 48 pixels counted from the block's origin, lineOffset before the line's
// start.
void setTabs(AvmCore* core, Paragraph& para, ScriptObject* params, ScriptObject* tabs) {
    para.setTabStops(tabStops(core, tabs));
    para.setTabGrid(int64_t(48) << 11, fixed(num(core, params, kParamLineOffset)));
}

CachedParagraph* build(AvmCore* core, int32_t key, int32_t version, String* text, ScriptObject* runs,
                       ScriptObject* params, ScriptObject* tabs) {
    auto& c = cache();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it->key == key) {
            if (it->version == version) {
                c.splice(c.begin(), c, it);
                return &c.front();
            }
            c.erase(it);
            break;
        }
    if (c.size() >= kCachedParagraphs) c.pop_back();
    CachedParagraph p;
    p.key = key;
    p.version = version;
    std::vector<uint16_t> units;
    if (text) {
        units.resize(size_t(text->length()));
        for (int32_t i = 0; i < text->length(); ++i)
            units[size_t(i)] = text->is8Bit() ? text->chars8()[i] : text->chars16()[i];
    }
    // A graphic element without a graphic adds no character: its place in
    // the text maps to the character after it.
    uint32_t count = runs->getLengthProperty() / kRunFields;
    std::vector<uint8_t> absent(units.size(), 0);
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t b = r * kRunFields;
        if (num(core, runs, b + kRunGraphic) != 2) continue;
        int32_t begin = std::clamp(int32_t(num(core, runs, b + kRunBegin)), 0, int32_t(units.size()));
        int32_t end = std::clamp(int32_t(num(core, runs, b + kRunEnd)), begin, int32_t(units.size()));
        std::fill(absent.begin() + begin, absent.begin() + end, 1);
    }
    std::vector<uint32_t> cps;
    p.pointOf.assign(units.size() + 1, 0);
    for (size_t i = 0; i < units.size(); ++i) {
        p.pointOf[i] = int32_t(cps.size());
        if (absent[i]) continue;
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            cps.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            p.utf16Of.push_back(int32_t(i));
            p.pointOf[++i] = int32_t(cps.size() - 1);
            continue;
        }
        cps.push_back(u);
        p.utf16Of.push_back(int32_t(i));
    }
    p.pointOf[units.size()] = int32_t(cps.size());
    p.utf16Of.push_back(int32_t(units.size()));
    // The justifier.
    uint32_t level = uint32_t(num(core, params, 0));
    std::string locale = textAt(core, params, 2);
    const LocaleRecord* rec = LocaleRecord::parse(locale.c_str(), locale.size());
    if (num(core, params, 1) == 1) {
        auto ea = std::make_unique<EastAsianJustifierServices>();
        ea->setJustificationStyle(int32_t(num(core, params, 8)));
        ea->setDeferIdeographicSpaces(num(core, params, 9) == 0);
        p.services = std::move(ea);
    } else {
        auto sp = std::make_unique<SpaceJustifierServices>(rec);
        auto spacing = [&](uint32_t i) { return int32_t(num(core, params, i) * 2048 + 0.5); };
        sp->setSpaceRule(1, spacing(5), spacing(6), spacing(7));
        if (num(core, params, 4) != 0) sp->setLetterSpacingRule(0, 0, 2048);
        p.services = std::move(sp);
    }
    p.services->setJustificationMode(int32_t(num(core, params, 3)));
    // The runs.
    std::vector<ParagraphRun> prs;
    std::vector<TurnedElement> turned;
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t b = r * kRunFields;
        if (num(core, runs, b + kRunGraphic) == 2) continue;
        ParagraphRun pr;
        int32_t begin = std::clamp(int32_t(num(core, runs, b + kRunBegin)), 0, int32_t(units.size()));
        int32_t end = std::clamp(int32_t(num(core, runs, b + kRunEnd)), begin, int32_t(units.size()));
        pr.start = size_t(p.pointOf[size_t(begin)]);
        pr.end = size_t(p.pointOf[size_t(end)]);
        bool graphic = num(core, runs, b + kRunGraphic) != 0;
        double size = num(core, runs, b + kRunSize);
        pr.size = fixed(size);
        pr.color = uint32_t(num(core, runs, b + kRunColor));
        pr.trackingLeft = fixed(num(core, runs, b + kRunTrackingLeft));
        pr.trackingRight = fixed(num(core, runs, b + kRunTrackingRight));
        pr.baselineShift = fixed(num(core, runs, b + kRunBaselineShift));
        // Kerning "off", "on", "auto".
        pr.kerning = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunKerning)), 0, 2));
        pr.digitCase = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunDigitCase)), 0, 2));
        pr.digitWidth = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunDigitWidth)), 0, 2));
        pr.ligatureLevel = uint8_t(num(core, runs, b + kRunLigatureLevel));
        // breakOpportunity "auto", "none", "any", "all": the break classes.
        pr.breakClass = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunBreak)), 0, 3));
        pr.firstBreakClass = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunFirstBreak)), 0, 3));
        pr.firstKerning = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunFirstKerning)), 0, 2));
        pr.firstLigatureLevel = uint8_t(num(core, runs, b + kRunFirstLigatureLevel));
        pr.nonLinearScaling = num(core, params, 10) != 0;
        std::string runLocale = textAt(core, runs, b + kRunLocale);
        pr.locale = LocaleRecord::parse(runLocale.c_str(), runLocale.size());
        pr.language = LocaleRecord::languageTag(pr.locale);
        pr.rotation = uint8_t(int32_t(num(core, runs, b + kRunRotation)) & 3);
        double formatRotation = num(core, runs, b + kRunFormatRotation);
        pr.formatRotation = formatRotation >= 0 && formatRotation <= kAutomaticRotation ? uint8_t(formatRotation) : 0;
        double turnedRun = num(core, runs, b + kRunTurned);
        // The turned run's own rotation (its group's): a graphic whose own
        // turn undoes its group's still lies in the group's run.
        pr.turnedRotation = uint8_t(int32_t(num(core, runs, b + kRunTurnedRotation)) & 3);
        pr.turnedRun = turnedRun >= 1 && turnedRun <= kMaxTurnedElements ? uint32_t(turnedRun) : 0;
        if (pr.turnedRun) addTurnedPath(textAt(core, runs, b + kRunTurnedPath), &turned);
        pr.dominantBaseline = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunDominantBaseline)), 0, 5));
        pr.alignmentBaseline = uint8_t(std::clamp(int32_t(num(core, runs, b + kRunAlignmentBaseline)), 0, 5));
        if (graphic) {
            pr.graphicWidth = fixed(num(core, runs, b + kRunGraphicWidth));
            pr.graphicAscent = fixed(num(core, runs, b + kRunGraphicHeight));
            pr.userData = intptr_t(r + 1);
        } else {
            // The render word the line's node draws by.
            pr.userData = intptr_t((num(core, runs, b + kRunHinting) != 0 ? uint32_t(coreplayer::kRenderHinted) : 0u) |
                                   (num(core, runs, b + kRunRendering) != 0 ? uint32_t(coreplayer::kRenderOutlines) : 0u));
            bool bold = num(core, runs, b + kRunBold) != 0, italic = num(core, runs, b + kRunItalic) != 0;
            if (num(core, runs, b + kRunEmbedded) != 0) {
                // Embedded fonts draw alone: no device fonts stand in.
                pr.font = resolveEmbeddedFont(core, textAt(core, runs, b + kRunFontName), bold, italic);
            } else {
                pr.font = resolveFont(textAt(core, runs, b + kRunFontName), bold, italic);
                pr.fallback = fallbackRegistry();
            }
            if (!pr.font) return nullptr;
        }
        // typographicCase: "default", "title", "caps" and "smallCaps" are
        // case codes 0 to 3; "uppercase", "lowercase" and "capsAndSmallCaps"
        // are case transforms 1 to 3.
        int32_t tcase = int32_t(num(core, runs, b + kRunCase));
        if (tcase >= 0 && tcase <= 3) pr.caseCode = uint8_t(tcase);
        else if (tcase <= 6) pr.caseTransform = uint8_t(tcase - 3);
        // Turkic casing follows the element's own locale.
        pr.caseFlags = pr.locale && (pr.locale->flags & 2) ? kCaseTurkic : 0;
        if (pr.end > pr.start) prs.push_back(std::move(pr));
    }
    // In lines turned to run down ("rotate90") automatic characters upright
    // in vertical text turn back upright.
    p.hasTab = std::find(cps.begin(), cps.end(), 0x09u) != cps.end();
    p.paragraph = std::make_unique<Paragraph>(std::move(cps), std::move(prs), int(level & 1), p.services.get(),
                                              uint8_t(lineRotation(core, params) == 3 ? 1 : 0), std::move(turned));
    setTabs(core, *p.paragraph, params, tabs);
    c.push_front(std::move(p));
    return &c.front();
}

std::string fontName(EngineFont* f) {
    FontKey key;
    std::string out;
    if (f == lastResortFont()) return kBuiltinFontName;
    if (EmbeddedFace* e = embeddedFaceOf(f)) return e->name;
    if (fontCache() && fontCache()->describeFont(f, &key)) {
        std::u16string w(reinterpret_cast<const char16_t*>(key.chars), key.count);
        for (char16_t ch : w) {
            if (out.size() >= 99) break;
            if (ch < 0x80) out += char(ch);
            else if (ch < 0x800) { out += char(0xC0 | (ch >> 6)); out += char(0x80 | (ch & 0x3F)); }
            else { out += char(0xE0 | (ch >> 12)); out += char(0x80 | ((ch >> 6) & 0x3F)); out += char(0x80 | (ch & 0x3F)); }
        }
    }
    return out;
}

// The six baseline positions of a font at a size (21.11, y up), or of a
// graphic's box standing on the baseline.
std::array<int64_t, 6> fontBaselines(EngineFont* font, int32_t size, bool vertical) {
    std::array<int64_t, 6> out{};
    if (!font || !font->unitsPerEm()) return out;
    for (int k = 0; k < 6; ++k)
        out[size_t(k)] = int64_t(std::llround(double(font->baseline(k, vertical)) * size / font->unitsPerEm()));
    return out;
}
// A graphic's box turned by its rotation: the top and the bottom of
// [0, width] x [0, height] turned about its place in the line.
std::array<int64_t, 6> graphicBaselines(int32_t width, int32_t height, int rotation) {
    int64_t top = rotation == 0 ? height : rotation == 1 ? width : 0;
    int64_t bottom = rotation == 2 ? -int64_t(height) : rotation == 3 ? -int64_t(width) : 0;
    return {top, (top + bottom) / 2, bottom, bottom, top, bottom};
}

// How far each run of the line [start, end) is raised so that its dominant
// baseline sits on the line's baseline it aligns to; the line's six
// baselines relative to baselineZero go to table.
std::vector<int64_t> alignBaselines(AvmCore* core, const Paragraph& para, ScriptObject* params, size_t start,
                                    size_t end, std::array<int64_t, 6>* table) {
    const auto& runs = para.runs();
    std::vector<int64_t> lift(runs.size(), 0);
    // The runs of the line: they cover the text in order.
    size_t first = size_t(std::partition_point(runs.begin(), runs.end(),
                                               [&](const ParagraphRun& r) { return r.end <= start; }) -
                          runs.begin());
    size_t last = size_t(std::partition_point(runs.begin() + long(first), runs.end(),
                                              [&](const ParagraphRun& r) { return r.start < end; }) -
                         runs.begin());
    int zero = std::clamp(int32_t(num(core, params, kParamBaselineZero)), 0, 5);
    // Lines turned a quarter take the vertical baseline record of their
    // baseline font.
    bool vertical = (lineRotation(core, params) & 1) != 0;
    EngineFont* font = nullptr;
    int32_t size = 0;
    if (num(core, params, kParamHasBaselineFont) != 0) {
        std::string name = textAt(core, params, kParamBaselineFontName);
        bool bold = num(core, params, kParamBaselineBold) != 0, italic = num(core, params, kParamBaselineItalic) != 0;
        font = num(core, params, kParamBaselineEmbedded) != 0 ? resolveEmbeddedFont(core, name, bold, italic)
                                                              : resolveFont(name, bold, italic);
        size = fixed(num(core, params, kParamBaselineSize));
    } else {
        for (size_t i = first; i < last; ++i) {
            const ParagraphRun& r = runs[i];
            if (r.font && r.end > start && r.start < end && r.size > size) {
                font = r.font;
                size = r.size;
            }
        }
    }
    std::array<int64_t, 6> base = fontBaselines(font, size, vertical);
    for (size_t k = 0; k < 6; ++k) (*table)[k] = base[k] - base[size_t(zero)];
    for (size_t i = first; i < last; ++i) {
        const ParagraphRun& r = runs[i];
        if (r.end <= start || r.start >= end) continue;
        // Runs align by their own horizontal record (turned glyphs align by
        // their boxes, in composeLine).
        std::array<int64_t, 6> own = r.font ? fontBaselines(r.font, r.size, false)
                                            : graphicBaselines(r.graphicWidth, r.graphicAscent, r.rotation);
        lift[i] = (*table)[r.alignmentBaseline] - own[r.dominantBaseline];
    }
    return lift;
}

// Where a line's graphic stands among its glyphs and its pen: graphics and
// clusters come in the line's visual order, and so do the glyphs, each of an
// atom. The pen is where its box starts on its baseline (in a turned run,
// turned into the line with the run).
struct LineGraphicPlace {
    size_t glyphsBefore = 0;
    uint32_t turned = 0;
    int64_t x = 0, y = 0;
};
std::vector<LineGraphicPlace> graphicPlaces(const Paragraph& para, const ComposedLine& line) {
    const auto& atoms = para.atoms();
    const auto& runs = para.runs();
    std::vector<LineGraphicPlace> out;
    if (line.graphics.empty()) return out;
    // The line's atoms are a range of the paragraph's: index by the first.
    size_t first = SIZE_MAX, last = 0;
    for (const LineCluster& c : line.clusters)
        if (c.atom < atoms.size()) first = std::min(first, c.atom), last = std::max(last, c.atom);
    if (first > last) first = last = 0;
    std::vector<size_t> slots(last - first + 1, SIZE_MAX);
    auto order = [&](size_t a) -> size_t& { return slots[a - first]; };
    std::vector<size_t> graphicClusters;
    for (size_t i = 0; i < line.clusters.size(); ++i) {
        size_t a = line.clusters[i].atom;
        if (a >= atoms.size() || order(a) != SIZE_MAX) continue;
        order(a) = i;
        if (!runs[atoms[a].run].font) graphicClusters.push_back(i);
    }
    size_t glyph = 0;
    for (size_t j = 0; j < line.graphics.size(); ++j) {
        const LineGraphic& g = line.graphics[j];
        LineGraphicPlace p;
        p.x = g.penX;
        p.y = g.penY;
        if (j < graphicClusters.size()) {
            const LineCluster& c = line.clusters[graphicClusters[j]];
            size_t at = graphicClusters[j];
            while (glyph < line.glyphs.size() && line.glyphs[glyph].atom >= first && line.glyphs[glyph].atom <= last &&
                   order(line.glyphs[glyph].atom) < at)
                ++glyph;
            p.glyphsBefore = glyph;
            p.turned = c.turned;
        }
        out.push_back(p);
    }
    return out;
}

} // namespace

namespace {

// A cluster as script keeps it: edges, the start and end index given, the
// word-boundary flags and level.
template <class Put> void putCluster(Put& put, const LineCluster& c, double start, double end) {
    put(double(c.xLeft));
    put(double(c.xCenter));
    put(double(c.xRight));
    put(start);
    put(end);
    put(c.wordBoundaryLeft ? 1 : 0);
    put(c.wordBoundaryRight ? 1 : 0);
    put(c.level);
}

// What a text line's node draws and keeps.
coreplayer::TextLineDrawing* drawingOf(ScriptObject* line) {
    coreplayer::SObject* node = line ? coreplayer::nodeOf(line) : nullptr;
    return node ? coreplayer::textLineDrawing(*node) : nullptr;
}

} // namespace

int32_t tengine_layout(MethodEnv* env, int32_t key, int32_t version, String* text, ScriptObject* runs,
                       ScriptObject* params, ScriptObject* tabs, int32_t start, double width, bool fitSomething,
                       ScriptObject* out) {
    AvmCore* core = env->core();
    if (!runs || !params || !out) return 2;
    TextEngineLock lock;
    CachedParagraph* cp = build(core, key, version, text, runs, params, tabs);
    if (!cp) return 2;
    Paragraph& para = *cp->paragraph;
    if (para.status()) return engineErrorKind(para.status()) == kErrOutOfMemory ? 1 : 2;
    // Each line has its own offset from the block's origin.
    setTabs(core, para, params, tabs);
    int32_t length16 = int32_t(cp->pointOf.size()) - 1;
    start = std::clamp(start, 0, length16);
    // Nothing of the paragraph is left from there (what follows adds no
    // character).
    if (size_t(cp->pointOf[size_t(start)]) >= para.text().size()) return 3;
    int64_t w = std::isnan(width) ? 0 : width >= 1e6 ? int64_t(1000000) * 2048 : int64_t(width * 2048 + 0.5);
    if (w < 0) w = 0;
    LineBreakResult r = para.breakLine(size_t(cp->pointOf[size_t(start)]), w, fitSomething);
    if (para.status()) return engineErrorKind(para.status()) == kErrOutOfMemory ? 1 : 2;
    std::array<int64_t, 6> baselines{};
    std::vector<int64_t> lift = alignBaselines(core, para, params, r.start, r.end, &baselines);
    ComposedLine line = para.composeLine(r, lift.data(), baselines.data(),
                                         uint8_t(std::clamp(int32_t(num(core, params, kParamBaselineZero)), 0, 5)));
    uint32_t i = 0;
    auto put = [&](double v) { out->setUintProperty(i++, core->doubleToAtom(v)); };
    auto putText = [&](const std::string& s) { out->setUintProperty(i++, coreplayer::scriptString(env, s)); };
    auto to16 = [&](size_t cpIndex) { return double(cp->utf16Of[std::min(cpIndex, cp->utf16Of.size() - 1)]); };
    // The end of a character range: after its last character (what adds no
    // character, a graphic without a graphic, stays outside it).
    auto end16 = [&](size_t cpIndex) {
        const auto& text = para.text();
        if (cpIndex == 0 || cpIndex > text.size()) return to16(cpIndex);
        return to16(cpIndex - 1) + (text[cpIndex - 1] >= 0x10000 ? 2 : 1);
    };
    // Fonts of the line with the render words of their runs, by slot.
    std::vector<std::pair<EngineFont*, intptr_t>> fonts;
    auto slotOf = [&](const PlacedGlyph& g) {
        return std::find(fonts.begin(), fonts.end(), std::make_pair(g.font, g.userData)) - fonts.begin();
    };
    for (const PlacedGlyph& g : line.glyphs)
        if (size_t(slotOf(g)) == fonts.size()) fonts.emplace_back(g.font, g.userData);
    bool emergency = r.end < para.text().size() && para.atoms()[para.atomAt(r.end)].breakBefore == 0;
    put(to16(r.end));
    put(to16(r.visibleEnd));
    put(double(r.justifiedWidth) / 2048.0);
    put(double(r.naturalWidth) / 2048.0);
    put(r.hasTab ? 1 : 0);
    // The line's ascent and descent are its baseline font's (the top and
    // bottom of its baseline table: ascent and descent from a roman, ascent
    // or descent zero, else the ideographic top and bottom).
    int zeroCode = std::clamp(int32_t(num(core, params, kParamBaselineZero)), 0, 5);
    put(double(baselines[zeroCode >= 3 ? 4 : 0]));
    put(double(-baselines[zeroCode >= 3 ? 5 : 2]));
    put(double(line.glyphs.size()));
    put(double(line.clusters.size()));
    put(double(fonts.size()));
    put(emergency ? 1 : 0);
    put(double(line.graphics.size()));
    for (const auto& [f, word] : fonts) {
        EmbeddedFace* e = embeddedFaceOf(f);
        putText(fontName(f));
        put(e ? e->bold : f->syntheticBold() ? 1 : 0);
        put(e ? e->italic : f->syntheticItalic() ? 1 : 0);
        put(e ? 1 : 0);
        put(double(word));
    }
    // With "TTEShowFontFallbackEnable" set, glyphs of fonts that font
    // fallback chose show in the configured colour.
    uint32_t fallbackColor = 0;
    auto* player = dynamic_cast<coreplayer::CorePlayer*>(static_cast<coreplayer::PlayerAvmCore*>(core)->settings().host);
    coreplayer::SettingsManager* settings = player ? player->settings() : nullptr;
    if (settings && settings->getBool("TTEShowFontFallbackEnable"))
        fallbackColor = 0xFF000000u | (uint32_t(settings->getInt("TTEShowFontFallbackColor")) & 0xFFFFFFu);
    for (const PlacedGlyph& g : line.glyphs) {
        put(double(slotOf(g)));
        put(g.glyph);
        put(g.size);
        put(double(g.x));
        put(double(g.y));
        put(g.rotation);
        bool fellBack = fallbackColor && g.atom < para.atoms().size() &&
                        para.runs()[para.atoms()[g.atom].run].font != g.font;
        put(fellBack ? fallbackColor : g.color);
    }
    for (const LineCluster& c : line.clusters) putCluster(put, c, to16(c.start), end16(c.end));
    for (const LineGraphic& g : line.graphics) {
        put(double(g.userData - 1));
        put(double(g.x));
        put(double(g.y));
        put(g.rotation);
    }
    for (int64_t b : baselines) put(double(b));
    // Each atom's quarter turns in the line.
    for (const LineCluster& c : line.clusters) put(para.rotationAt(c.start));
    // The runs turned whole: origin, quarter turns, own extents, length and
    // the run it lies in; then the turned run of each cluster and of each
    // glyph (0 none).
    put(double(line.turnedRuns.size()));
    for (const LineTurnedRun& t : line.turnedRuns) {
        put(double(t.x));
        put(double(t.y));
        put(t.rotation);
        put(t.ascent);
        put(t.descent);
        put(double(t.width));
        put(t.parent);
    }
    for (const LineCluster& c : line.clusters) put(c.turned);
    for (const PlacedGlyph& g : line.glyphs) put(g.turned);
    // Each graphic as the line program has it: the glyphs before it in the
    // line's order, the turned run holding it, and the pen where it stands.
    for (const LineGraphicPlace& p : graphicPlaces(para, line)) {
        put(double(p.glyphsBefore));
        put(p.turned);
        put(double(p.x));
        put(double(p.y));
    }
    // The extents of everything drawn, and of the inline graphics alone.
    put(line.ascent);
    put(line.descent);
    put(line.graphicsAscent);
    put(line.graphicsDescent);
    // Each atom's box above and below the baseline: its run's extents.
    for (const LineCluster& c : line.clusters) {
        put(double(c.top));
        put(double(c.bottom));
    }
    out->setLengthProperty(i);
    return 0;
}

void tengine_release(MethodEnv*, int32_t key) {
    auto& c = cache();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (it->key == key) {
            c.erase(it);
            return;
        }
}

bool tengine_mouseButtonDown(MethodEnv* env) {
    coreplayer::InputController* c = coreplayer::inputControllerOf(*static_cast<coreplayer::PlayerAvmCore*>(env->core()));
    return c && c->pointer().buttonDown();
}

// A device font is compatible when a font of exactly that name opens: the
// generic names, the family table and the style play no part.
bool tengine_deviceFont(MethodEnv*, String* name, bool bold, bool italic) {
    std::u16string wide = utf16Of(coreplayer::scriptText(name));
    if (wide.empty()) return false;
    EngineStatus s = 0;
    int face = 0;
    FontStream* fs = openSystemFontStream(defaultEngineAllocator(), &s,
                                          FontKey{reinterpret_cast<const uint16_t*>(wide.data()), uint32_t(wide.size()),
                                                  bold, italic},
                                          &face);
    if (!fs) return false;
    fs->destroy(fs);
    return true;
}

namespace {

// The face of the font file behind an engine font, for outlines: the device
// fonts' library opens each file once.
FT_Face outlineFace(EngineFont* font) {
    if (font == lastResortFont()) {
        // The built-in font from its bytes, in a library of its own.
        static FT_Face builtin = [] {
            FT_Library library = nullptr;
            FT_Face face = nullptr;
            if (FT_Init_FreeType(&library) != 0) return face;
            if (FT_New_Memory_Face(library, kBuiltinFont, FT_Long(kBuiltinFontSize), 0, &face) != 0) face = nullptr;
            return face;
        }();
        return builtin;
    }
    std::string path = systemFontPath(font->fontStream());
    if (path.empty()) return nullptr;
    return coreplayer::DeviceFontLibrary::shared().faceOfFile(path, font->faceIndex());
}

} // namespace

namespace {

// An embedded face by the name and style a line keeps: one made for a
// layout, else one of the running movie.
EmbeddedFace* findEmbeddedFace(AvmCore* core, const std::string& name, bool bold, bool italic) {
    for (EmbeddedFace* f : embeddedFaces())
        if (f->name == name && f->bold == bold && f->italic == italic) return f;
    coreplayer::CharacterDef* c = findCffCharacter(core, name, bold, italic);
    return c ? embeddedFace(*c) : nullptr;
}

// Runs one of a DefineFont4 face's glyph programs through `render`: glyphs
// whose programs failed are not run again, and a face whose programs keep
// spending their budget draws nothing more.
template <typename Render>
bool renderEmbedded(EmbeddedFace* face, int32_t glyph, Render render) {
    if (!face || glyph < 0 || uint32_t(glyph) >= face->renderer->glyphCount()) return false;
    if (face->exhausted >= kExhaustedGlyphsPerFont) return false;
    if (face->failed.empty()) face->failed.assign(face->renderer->glyphCount(), false);
    if (face->failed[size_t(glyph)]) return false;
    EngineStatus s = 0;
    if (render(&s)) return true;
    // Transform errors depend on the size; program errors do not.
    if (((s >> 8) & 0xFF) != kModCffTransform) face->failed[size_t(glyph)] = true;
    if (s == engineErrorCode(0, kModCffCharString, kErrGlyphProgram)) ++face->exhausted;
    return false;
}

// The renderer with hinting on or off (the face keeps one renderer).
void setEmbeddedHinting(EmbeddedFace* face, bool hinted) {
    uint32_t flags = hinted ? CffGlyphRenderer::kHinting : 0;
    if (face->renderer->flags() != flags) {
        EngineStatus s = 0;
        face->renderer->setFlags(&s, flags);
    }
}

} // namespace

namespace coreplayer::textline {

namespace {
EmbeddedFace* faceOf(EmbeddedGlyphs* g) { return reinterpret_cast<EmbeddedFace*>(g); }
} // namespace

EmbeddedGlyphs* embeddedGlyphs(const std::string& name, bool bold, bool italic, uint64_t* key) {
    for (EmbeddedFace* f : embeddedFaces())
        if (f->name == name && f->bold == bold && f->italic == italic && f->exhausted < kExhaustedGlyphsPerFont) {
            *key = f->serial;
            return reinterpret_cast<EmbeddedGlyphs*>(f);
        }
    return nullptr;
}

bool embeddedBitmap(EmbeddedGlyphs* glyphs, uint32_t glyph, const CffTransform& t, bool hinted, CffBitmap* out) {
    EmbeddedFace* face = faceOf(glyphs);
    if (!face || glyph > 0xFFFF) return false;
    EngineStatus s = 0;
    face->renderer->setRenderMode(&s, CffGlyphRenderer::kGrey);
    setEmbeddedHinting(face, hinted);
    bool ok = renderEmbedded(face, int32_t(glyph), [&](EngineStatus* st) {
        return face->renderer->getGlyphBitmap(st, glyph, t, out);
    });
    face->renderer->setRenderMode(&s, CffGlyphRenderer::kSubpixel);
    return ok;
}

bool embeddedOutline(EmbeddedGlyphs* glyphs, uint32_t glyph, const CffTransform& t, CffOutline* out) {
    EmbeddedFace* face = faceOf(glyphs);
    if (!face || glyph > 0xFFFF) return false;
    setEmbeddedHinting(face, false);
    return renderEmbedded(face, int32_t(glyph), [&](EngineStatus* st) {
        return face->renderer->getGlyphOutline(st, glyph, t, out);
    });
}

} // namespace coreplayer::textline

void tengine_lineDrawing(MethodEnv* env, ScriptObject* line, ScriptObject* fonts, ScriptObject* glyphs,
                         ScriptObject* clusters, double ascent, double descent, double width, int32_t rotation) {
    rotation &= 3;
    AvmCore* core = env->core();
    coreplayer::SObject* node = line ? coreplayer::nodeOf(line) : nullptr;
    coreplayer::TextLineDrawing* d = node ? coreplayer::textLineDrawing(*node) : nullptr;
    if (!d || !fonts || !glyphs) return;
    d->fonts.clear();
    std::vector<coreplayer::TextLineGlyph> placed;
    std::vector<EngineFont*> engineFonts;
    // Font units to ems per slot (a CFF program's FontMatrix may shear).
    std::vector<std::array<double, 4>> toEm;
    uint32_t slots = fonts->getLengthProperty() / kFontSlotFields;
    for (uint32_t f = 0; f < slots; ++f) {
        coreplayer::TextLineFont font;
        uint32_t b = f * kFontSlotFields;
        font.name = textAt(core, fonts, b);
        font.bold = num(core, fonts, b + 1) != 0;
        font.italic = num(core, fonts, b + 2) != 0;
        font.embedded = num(core, fonts, b + 3) != 0;
        double word = num(core, fonts, b + 4);
        font.renderWord = std::isfinite(word) && word > 0 ? uint32_t(std::min(word, 65535.0)) : 0;
        EngineFont* ef = nullptr;
        if (font.embedded) {
            EmbeddedFace* e = findEmbeddedFace(core, font.name, font.bold, font.italic);
            ef = e ? e->font : nullptr;
            if (e) {
                const double* m = e->renderer->font()->fontMatrixValues();
                toEm.push_back({m[0], m[1], m[2], m[3]});
            }
        } else {
            // System fonts stay open for the process: their faces are kept
            // by name, as lines keep asking for the same few.
            static std::map<std::tuple<std::string, bool, bool>, std::pair<EngineFont*, FT_Face>> known;
            auto key = std::make_tuple(font.name, font.bold, font.italic);
            auto it = known.find(key);
            if (it == known.end()) {
                EngineFont* resolved = resolveFont(font.name, font.bold, font.italic);
                it = known.emplace(key, std::make_pair(resolved, resolved ? outlineFace(resolved) : nullptr)).first;
            }
            ef = it->second.first;
            font.outline = it->second.second;
        }
        if (toEm.size() == engineFonts.size()) {
            double k = ef && ef->unitsPerEm() ? 1.0 / ef->unitsPerEm() : 1.0 / 2048;
            toEm.push_back({k, 0, 0, k});
        }
        if (ef && ef->unitsPerEm()) {
            font.syntheticItalic = ef->syntheticItalic();
            font.boldStroke = double(ef->syntheticBoldStroke()) / ef->unitsPerEm();
        }
        if (font.syntheticItalic) {
            // The shear comes before the font's own matrix.
            std::array<double, 4>& m = toEm.back();
            m[2] += 0.2 * m[0];
            m[3] += 0.2 * m[1];
        }
        engineFonts.push_back(ef);
        d->fonts.push_back(std::move(font));
    }
    // The ink: each glyph's origin with its font's box at its size.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    uint32_t count = glyphs->getLengthProperty() / 7;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t b = i * 7;
        coreplayer::TextLineGlyph g;
        double slot = num(core, glyphs, b);
        if (!(slot >= 0 && slot < slots)) continue;
        g.font = uint32_t(slot);
        g.glyph = uint32_t(std::clamp(num(core, glyphs, b + 1), 0.0, 65535.0));
        g.size = int32_t(std::clamp(num(core, glyphs, b + 2), 0.0, 2147483647.0));
        // Placed in the line's space by its rotation (quarter turns
        // counter-clockwise, y up).
        int32_t gx = int32_t(std::clamp(num(core, glyphs, b + 3), -1073741823.0, 1073741823.0));
        int32_t gy = int32_t(std::clamp(num(core, glyphs, b + 4), -1073741823.0, 1073741823.0));
        g.x = gx, g.y = gy;
        g.rotation = uint8_t(int32_t(num(core, glyphs, b + 5)) & 3);
        g.color = uint32_t(num(core, glyphs, b + 6));
        placed.push_back(g);
        // The node keeps them unturned; the ink is turned with the line.
        rotatePoint(0, 0, rotation, gx, gy, &g.x, &g.y);
        g.rotation = uint8_t((g.rotation + rotation) & 3);
        EngineFont* ef = engineFonts[g.font];
        const int32_t* box = ef ? ef->fontBox() : nullptr;
        const std::array<double, 4>& m = toEm[g.font];
        double bx0 = 0, by0 = -g.size / 4.0, bx1 = g.size, by1 = g.size;
        if (box) {
            // The corners of the font's box under its matrix, at the size.
            bx0 = by0 = 1e300, bx1 = by1 = -1e300;
            for (int c = 0; c < 4; ++c) {
                double ux = box[c & 1 ? 2 : 0], uy = box[c & 2 ? 3 : 1];
                double ex = (m[0] * ux + m[2] * uy) * g.size, ey = (m[1] * ux + m[3] * uy) * g.size;
                bx0 = std::min(bx0, ex), bx1 = std::max(bx1, ex), by0 = std::min(by0, ey), by1 = std::max(by1, ey);
            }
        }
        // A synthetic bold stroke reaches past the outline.
        const double stroke = d->fonts[g.font].boldStroke * g.size;
        bx0 -= stroke, by0 -= stroke, bx1 += stroke, by1 += stroke;
        // The box turned with the glyph.
        for (int t = 0; t < (g.rotation & 3); ++t) {
            double x0 = -by1, x1 = -by0;
            by0 = bx0, by1 = bx1;
            bx0 = x0, bx1 = x1;
        }
        minX = std::min(minX, g.x + bx0), maxX = std::max(maxX, g.x + bx1);
        minY = std::min(minY, g.y + by0), maxY = std::max(maxY, g.y + by1);
    }
    auto twips = [](double v) { return int32_t(std::clamp(v, -4194304.0, 4194303.0)); };
    bool none = placed.empty();
    // The clusters as the layout gave them (edges in 1/2048 pixel, text
    // indices, word-boundary flags, level).
    std::vector<LineCluster> atoms;
    uint32_t clusterCount = clusters ? clusters->getLengthProperty() / 8 : 0;
    atoms.reserve(clusterCount);
    for (uint32_t i = 0; i < clusterCount; ++i) {
        uint32_t b = i * 8;
        auto whole = [&](uint32_t k) { return int64_t(std::clamp(num(core, clusters, b + k), -2147483647.0, 2147483647.0)); };
        LineCluster c{};
        c.xLeft = whole(0), c.xCenter = whole(1), c.xRight = whole(2);
        c.start = size_t(std::max<int64_t>(0, whole(3))), c.end = size_t(std::max<int64_t>(0, whole(4)));
        c.wordBoundaryLeft = whole(5) != 0, c.wordBoundaryRight = whole(6) != 0;
        c.level = uint8_t(std::clamp<int64_t>(whole(7), 0, 255));
        atoms.push_back(c);
    }
    d->setGlyphs(std::move(placed), std::move(atoms), engineFonts, uint8_t(rotation));
    if (none) {
        coreplayer::SRECT::setEmpty(d->ink);
    } else {
        d->ink = coreplayer::SRECT{twips(std::floor(minX / 2048 * 20)), twips(std::ceil((maxX + 2048) / 2048 * 20)),
                                   twips(std::floor(-maxY / 2048 * 20)), twips(std::ceil((2048 - minY) / 2048 * 20))};
    }
    // The line's bounds, hit area and dirty region are its ink; a line
    // without glyphs has the logical box (its width by its ascent and
    // descent).
    double w = std::isfinite(width) ? std::ceil(width * 20) : 0;
    double top = std::floor(-(std::isfinite(ascent) ? ascent : 0) / 2048 * 20);
    double bottom = std::ceil((std::isfinite(descent) ? descent : 0) / 2048 * 20);
    // Turned (twips, y down): code 1 maps (x, y) to (y, -x), 2 to (-x, -y),
    // 3 to (-y, x).
    double lx0 = 0, lx1 = w, ly0 = top, ly1 = bottom;
    for (int t = 0; t < rotation; ++t) {
        double x0 = ly0, x1 = ly1;
        ly0 = -lx1, ly1 = -lx0;
        lx0 = x0, lx1 = x1;
    }
    coreplayer::SRECT logical{twips(lx0), twips(lx1), twips(ly0), twips(ly1)};
    node->shapeBounds = node->edgeBounds = none ? logical : d->ink;
    ++d->version;
    node->markChanged(coreplayer::SObject::kChangeGeneral);
}

void tengine_lineClusters(MethodEnv* env, ScriptObject* line, ScriptObject* out) {
    coreplayer::TextLineDrawing* d = drawingOf(line);
    if (!d || !out) return;
    AvmCore* core = env->core();
    uint32_t i = 0;
    auto put = [&](double v) { out->setUintProperty(i++, core->doubleToAtom(v)); };
    d->forEachCluster([&](const LineCluster& c) { putCluster(put, c, double(c.start), double(c.end)); });
    out->setLengthProperty(i);
}

void tengine_lineGlyphs(MethodEnv* env, ScriptObject* line, ScriptObject* out) {
    coreplayer::TextLineDrawing* d = drawingOf(line);
    if (!d || !out) return;
    AvmCore* core = env->core();
    uint32_t i = 0;
    auto put = [&](double v) { out->setUintProperty(i++, core->doubleToAtom(v)); };
    d->forEachGlyph(
        [&](const coreplayer::TextLineGlyph& g) {
            put(g.font);
            put(g.glyph);
            put(g.size);
            put(g.x);
            put(g.y);
            put(g.rotation);
            put(g.color);
        },
        false);
    out->setLengthProperty(i);
}

bool tengine_listenerMayHear(MethodEnv* env, ScriptObject* listener, skarvel::Atom target) {
    auto* core = static_cast<coreplayer::PlayerAvmCore*>(env->core());
    ScriptObject* t = AvmCore::atomToScriptObject(target);
    coreplayer::SObject* node = t ? coreplayer::nodeOf(t) : nullptr;
    const int32_t theirs = listener ? core->contextOfFunction(listener) : core->runningContext();
    const int32_t targets = node ? core->contextOfNode(node) : core->runningContext();
    if (theirs == targets) return true;
    coreplayer::PlayerAvmCore::ViolationReportsOff quiet(*core);
    return core->canAccessContexts(theirs, targets);
}

bool tengine_embeddedFont(MethodEnv* env, String* name, bool bold, bool italic) {
    return findCffCharacter(env->core(), coreplayer::scriptText(name), bold, italic) != nullptr;
}

ScriptObject* tengine_fontMetrics(MethodEnv* env, String* fontName, bool bold, bool italic, bool embedded) {
    TextEngineLock lock;
    // A font the engine cannot read gives the built-in font's metrics.
    EngineFont* font = embedded ? resolveEmbeddedFont(env->core(), coreplayer::scriptText(fontName), bold, italic)
                                : resolveFont(coreplayer::scriptText(fontName), bold, italic);
    if (!font) font = lastResortFont();
    if (!font) return nullptr;
    // The engine font's own values, each with its fallback for fonts
    // without "OS/2", "hhea" or "post".
    int32_t ascender = 0, descender = 0, lineGap = 0;
    font->lineMetrics(&ascender, &descender, &lineGap);
    const int32_t* box = font->boundingBox();
    const int32_t* sub = font->subscriptMetrics();
    const int32_t* super = font->superscriptMetrics();
    double values[14] = {
        double(font->unitsPerEm()),
        double(font->strikeoutMetrics()[0]), double(font->strikeoutMetrics()[1]),
        double(font->underlineMetrics()[0]), double(font->underlineMetrics()[1]),
        double(box[0]), double(box[1]), double(box[2]), double(box[3]),
        double(sub[1]), double(sub[3]),
        double(super[1]), double(super[3]),
        double(lineGap),
    };
    ScriptObject* out = env->toplevel()->newArray();
    for (uint32_t i = 0; i < 14; ++i) out->setUintProperty(i, env->core()->doubleToAtom(values[i]));
    return out;
}

int32_t tengine_boundary(MethodEnv* env, int32_t key, int32_t version, String* text, ScriptObject* runs,
                         ScriptObject* params, ScriptObject* tabs, int32_t index, int32_t kind) {
    TextEngineLock lock;
    CachedParagraph* cp = build(env->core(), key, version, text, runs, params, tabs);
    if (!cp || cp->paragraph->status()) return -1;
    const Paragraph& para = *cp->paragraph;
    const std::vector<qel::textengine::Atom>& atoms = para.atoms();
    int32_t length16 = int32_t(cp->pointOf.size()) - 1;
    if (index < 0 || index >= length16) return -1;
    size_t at = para.atomAt(size_t(cp->pointOf[size_t(index)]));
    auto start16 = [&](size_t a) { return a >= atoms.size() ? length16 : cp->utf16Of[atoms[a].start]; };
    bool next = kind == 0 || kind == 2, word = kind >= 2;
    if (!word) {
        // Atom boundaries stop inside ligatures as well, at their components.
        size_t n = para.text().size(), cp0 = size_t(cp->pointOf[size_t(index)]);
        if (next) {
            for (size_t c = cp0 + 1; c <= n; ++c)
                if (para.caretStop(c)) return cp->utf16Of[c];
            return -1;
        }
        for (size_t c = cp0 + (cp->utf16Of[cp0] < index ? 1 : 0); c-- > 0;)
            if (para.caretStop(c)) return cp->utf16Of[c];
        return -1;
    }
    if (next) {
        for (size_t a = at + 1; a <= atoms.size(); ++a)
            if (!word || a == atoms.size() || atoms[a].wordStart) return start16(a);
        return -1;
    }
    // Previous: the boundary before the atom holding the index, or the
    // atom's own start when the index lies inside it.
    for (size_t a = at + 1; a-- > 0;) {
        int32_t s16 = start16(a);
        if (s16 < index && (!word || atoms[a].wordStart || a == 0)) return s16;
    }
    return -1;
}
