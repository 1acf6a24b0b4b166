// qelshape: shapes one text with the engine and prints the glyphs as
// [gid=cluster@xoffset,yoffset+advance|...] in visual order, in font units.
#include "text/TextStrings.h"
#include "text/engine/Bidi.h"
#include "text/engine/FontFallback.h"
#include "text/engine/LineBreak.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/Shaper.h"

#include <iostream>
#include <sstream>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qel::textengine;

namespace {

// The usage on standard error, or on standard output for --help.
void usage(FILE* out = stderr) {
    std::fprintf(out,
                 "usage: qelshape [--font FILE[:face] | --system NAME] [--script TAG] [--locale L] [--level 0|1]\n"
                 "                [--features LIST] [--upright] [--proportional] [--no-clusters] [--no-positions] TEXT\n"
                 "       qelshape --levels [--level 0|1|auto] TEXT\n"
                 "       qelshape --levels --batch   (lines of: LEVEL CODEPOINT... in hex)\n"
                 "       qelshape --breaks TEXT   (code point indices of the break opportunities; M marks mandatory)\n"
                 "       qelshape --font FILE --lines WIDTH [--size PX] [--justify MODE] [--locale L] TEXT\n"
                 "                (one line each: start end visibleEnd naturalWidth width, in pixels)\n"
                 "       qelshape --font FILE --visual [--level 0|1|auto] TEXT\n"
                 "                (the text's code point indices in visual order, as one line)\n"
                 "  MODE: none, allButLast, all, allButMandatoryBreak\n"
                 "  LIST: comma-separated tags, each optionally prefixed by + or -\n"
                 "  --system NAME: a font installed on the system, with the locale's fallback\n"
                 "  chains for characters it lacks; the fonts used are listed after the glyphs\n");
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

uint32_t tagOf(const std::string& s) {
    char t[4] = {' ', ' ', ' ', ' '};
    for (size_t i = 0; i < 4 && i < s.size(); ++i) t[i] = s[i];
    return makeTag(t[0], t[1], t[2], t[3]);
}

uint8_t scriptCodeOfTag(const std::string& tag) {
    for (int c = 1; c < 66; ++c) {
        uint32_t t = openTypeScriptTag(uint8_t(c));
        if (t == tagOf(tag) && t != makeTag("DFLT")) return uint8_t(c);
    }
    if (tag == "deva") return 14;
    if (tag == "beng") return 4;
    return 0;
}

uint32_t languageOfLocale(const std::string& l) {
    return LocaleRecord::languageTag(LocaleRecord::parse(l.c_str(), l.size()));
}

struct SystemFonts {
    SystemFontCache* cache = nullptr;
    FallbackFontRegistry* registry = nullptr;
};

EngineFont* openByName(void* user, EngineStatus* s, const FontName& name) {
    auto* sf = static_cast<SystemFonts*>(user);
    return sf->cache->findSystemFont(s, FontKey{name.chars, name.count, false, false});
}

std::string describe(SystemFontCache* cache, EngineFont* f) {
    FontKey key;
    std::string out;
    if (cache->describeFont(f, &key))
        coreplayer::appendEncoded(out, reinterpret_cast<const char16_t*>(key.chars), key.count, 17);
    std::string path = systemFontPath(f->fontStream());
    size_t slash = path.rfind('/');
    return out + " (" + (slash == std::string::npos ? path : path.substr(slash + 1)) + ":" +
           std::to_string(f->faceIndex()) + ")";
}

} // namespace

// Bidi levels of a paragraph as one line; base level -1 takes it from the
// first strong character.
std::string levelsOf(const std::vector<uint32_t>& text, int base) {
    std::vector<BidiClass> cls(text.size());
    for (size_t i = 0; i < text.size(); ++i) cls[i] = bidiClass(text[i]);
    uint8_t b = base < 0 ? firstStrongLevel(cls.data(), cls.size()) : uint8_t(base);
    std::vector<uint8_t> levels(text.size(), b);
    resolveBidiClasses(cls.data(), cls.size(), b, levels.data());
    resetLineWhitespace(cls.data(), cls.size(), b, levels.data());
    std::string out;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (i) out += ' ';
        out += std::to_string(levels[i]);
    }
    return out;
}

int printLevels(const std::string& text, const std::string& levelArg, bool batch) {
    auto baseOf = [](const std::string& a) { return a == "auto" ? -1 : std::atoi(a.c_str()); };
    if (!batch) {
        std::printf("%s\n", levelsOf(decodeUtf8(text), baseOf(levelArg)).c_str());
        return 0;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string base, cp;
        in >> base;
        std::vector<uint32_t> chars;
        while (in >> cp) chars.push_back(uint32_t(std::strtoul(cp.c_str(), nullptr, 16)));
        std::string out = levelsOf(chars, baseOf(base));
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int printBreaks(const std::string& utf8) {
    std::vector<uint32_t> text = decodeUtf8(utf8);
    struct Source : LineBreakClassSource {
        const uint32_t* text;
    } src;
    src.text = text.data();
    src.classAt = [](const LineBreakClassSource* s, size_t i) { return lineBreakClass(static_cast<const Source*>(s)->text[i]); };
    std::string out;
    for (size_t p = 0; p < text.size();) {
        int kind = 0;
        size_t q = findLineBreak(p, text.size(), &src, &kind);
        if (q <= p) q = p + 1;
        if (!out.empty()) out += ' ';
        out += std::to_string(q);
        if (kind == kBreakMandatory && q < text.size()) out += 'M';
        p = q;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

double px(int64_t v) { return double(v) / 2048.0; }

// Lines of a paragraph in one font, or its visual order as one line.
int printLayout(EngineFont* font, const std::string& utf8, double width, double size, const std::string& justify,
                const std::string& locale, const std::string& levelArg, bool visual) {
    std::vector<uint32_t> text = decodeUtf8(utf8);
    ParagraphRun run;
    run.start = 0;
    run.end = text.size();
    run.font = font;
    run.size = int32_t(size * 2048 + 0.5);
    SpaceJustifierServices services(LocaleRecord::parse(locale.c_str(), locale.size()));
    int32_t mode = justify == "all" ? kJustifyAll
                   : justify == "allButLast" ? kJustifyAllButLast
                   : justify == "allButMandatoryBreak" ? kJustifyAllButMandatoryBreak
                                                       : kJustifyNone;
    services.setJustificationMode(mode);
    int base = levelArg == "auto" ? -1 : std::atoi(levelArg.c_str());
    Paragraph para(text, {run}, base, &services);
    int64_t w = visual || width <= 0 ? INT_MAX : int64_t(width * 2048 + 0.5);
    size_t start = 0;
    std::string order;
    while (start < text.size()) {
        LineBreakResult r = para.breakLine(start, w, true);
        if (para.status()) break;
        ComposedLine line = para.composeLine(r);
        if (visual) {
            for (const LineCluster& c : line.clusters) {
                bool rtl = c.level & 1;
                for (size_t i = 0; i < c.end - c.start; ++i) {
                    if (!order.empty()) order += ' ';
                    order += std::to_string(rtl ? c.end - 1 - i : c.start + i);
                }
            }
        } else {
            std::printf("%zu %zu %zu %.3f %.3f\n", r.start, r.end, r.visibleEnd, px(r.naturalWidth), px(r.justifiedWidth));
        }
        if (r.end <= start) break;
        start = r.end;
    }
    if (visual) std::printf("%s\n", order.c_str());
    if (para.status()) {
        std::fprintf(stderr, "qelshape: layout status 0x%08x\n", unsigned(para.status()));
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    std::string fontArg, systemArg, text, scriptArg, locale, features, levelArg = "0";
    int level = 0;
    bool clusters = true, positions = true, haveText = false, levels = false, batch = false;
    bool breaks = false, visual = false, upright = false, proportional = false;
    std::string linesArg, sizeArg = "12", justify = "none";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) { usage(); std::exit(1); }
            out = argv[++i];
        };
        if (a == "--font") value(fontArg);
        else if (a == "--system") value(systemArg);
        else if (a == "--script") value(scriptArg);
        else if (a == "--locale") value(locale);
        else if (a == "--features") value(features);
        else if (a == "--level") { value(levelArg); level = std::atoi(levelArg.c_str()); }
        else if (a == "--levels") levels = true;
        else if (a == "--breaks") breaks = true;
        else if (a == "--visual") visual = true;
        else if (a == "--lines") value(linesArg);
        else if (a == "--size") value(sizeArg);
        else if (a == "--justify") value(justify);
        else if (a == "--batch") batch = true;
        else if (a == "--upright") upright = true;
        else if (a == "--proportional") proportional = true;
        else if (a == "--no-clusters") clusters = false;
        else if (a == "--no-positions") positions = false;
        else if (a == "--help" || a == "-h") { usage(stdout); return 0; }
        else if (!haveText) { text = a; haveText = true; }
        else { usage(); return 1; }
    }
    if (levels) {
        if (!haveText && !batch) { usage(); return 1; }
        return printLevels(text, levelArg, batch);
    }
    if (breaks) {
        if (!haveText) { usage(); return 1; }
        return printBreaks(text);
    }
    if ((fontArg.empty() && systemArg.empty()) || !haveText) {
        usage();
        return 1;
    }
    TextEngineAllocator* a = defaultEngineAllocator();
    EngineStatus status = 0;
    std::vector<uint8_t> data;
    FontStream* fs = nullptr;
    EngineFont* font = nullptr;
    SystemFonts sys;
    if (!systemArg.empty()) {
        sys.cache = SystemFontCache::create(a, &status);
        sys.registry = FallbackFontRegistry::create(a, &status, openByName, &sys);
        if (sys.registry) installDefaultFallbackChains(sys.registry);
        std::u16string name = utf16Of(systemArg);
        font = sys.cache ? sys.cache->findSystemFont(&status, FontKey{reinterpret_cast<const uint16_t*>(name.data()),
                                                                      uint32_t(name.size()), false, false})
                         : nullptr;
        if (!font) {
            std::fprintf(stderr, "qelshape: no system font %s (status 0x%08x)\n", systemArg.c_str(), unsigned(status));
            return 1;
        }
    } else {
        int face = 0;
        std::string path = fontArg;
        size_t colon = fontArg.rfind(':');
        if (colon != std::string::npos && colon + 1 < fontArg.size() &&
            fontArg.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
            face = std::atoi(fontArg.c_str() + colon + 1);
            path = fontArg.substr(0, colon);
        }
        if (!readFile(path, data)) {
            std::fprintf(stderr, "qelshape: cannot read %s\n", path.c_str());
            return 1;
        }
        int faces = 0;
        fs = FontStream::createFromMemory(a, &status, data.data(), int64_t(data.size()), 0, &faces);
        font = fs ? EngineFont::open(a, &status, fs, face) : nullptr;
        if (!font) {
            std::fprintf(stderr, "qelshape: %s: not a usable font (status 0x%08x)\n", path.c_str(), unsigned(status));
            if (fs) fs->destroy(fs);
            return 1;
        }
    }
    if (visual || !linesArg.empty()) {
        int rc = printLayout(font, text, std::atof(linesArg.c_str()), std::atof(sizeArg.c_str()), justify, locale, levelArg,
                             visual);
        if (fs) {
            font->destroy();
            fs->destroy(fs);
        }
        if (sys.registry) sys.registry->destroy();
        if (sys.cache) sys.cache->destroy();
        return rc;
    }
    ShapeRequest req;
    req.text = decodeUtf8(text);
    req.level = uint8_t(level);
    req.rotation = upright ? 1 : 0;
    req.proportionalAlternates = proportional;
    if (!scriptArg.empty()) req.scriptCode = scriptCodeOfTag(scriptArg);
    if (!locale.empty()) req.language = languageOfLocale(locale);
    size_t at = 0;
    while (at < features.size()) {
        size_t comma = features.find(',', at);
        std::string f = features.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? features.size() : comma + 1;
        if (f.empty()) continue;
        bool on = f[0] != '-';
        if (f[0] == '+' || f[0] == '-') f = f.substr(1);
        req.features.push_back({tagOf(f), on});
    }
    std::vector<FontRun> runs;
    ShapeResult r = sys.cache ? shapeWithFallback(font, sys.registry, LocaleRecord::parse(locale.c_str(), locale.size()), req, &runs)
                              : shapeRun(font, req);
    std::string out = "[";
    char buf[96];
    for (size_t i = 0; i < r.glyphs.size(); ++i) {
        const GlyphElement& g = r.glyphs[i];
        if (i) out += '|';
        std::snprintf(buf, sizeof buf, "%u", g.glyph);
        out += buf;
        if (clusters) { std::snprintf(buf, sizeof buf, "=%u", g.cluster); out += buf; }
        if (positions && upright) {
            // Down a column as hb-shape gives it: offsets of the horizontal
            // origin from the pen at the vertical origin (x centred on the
            // advance of the glyph, or of the base a mark is attached to),
            // the advance downwards.
            size_t base = i;
            while (base > 0 && r.glyphs[base].attached) --base;
            EngineStatus st = 0;
            int32_t half = font->advanceWidth(&st, r.glyphs[base].glyph) / 2;
            std::snprintf(buf, sizeof buf, g.advance ? "@%d,%d+0,%d" : "@%d,%d+0", g.yOffset - half, -g.xOffset,
                          -g.advance);
            out += buf;
        } else if (positions) {
            if (g.xOffset || g.yOffset) { std::snprintf(buf, sizeof buf, "@%d,%d", g.xOffset, g.yOffset); out += buf; }
            std::snprintf(buf, sizeof buf, "+%d", g.advance);
            out += buf;
        }
    }
    out += "]";
    std::printf("%s\n", out.c_str());
    for (const FontRun& run : runs)
        std::printf("font %zu-%zu%s: %s\n", run.start, run.end, run.fallback ? " fallback" : "",
                    describe(sys.cache, run.font).c_str());
    if (fs) {
        font->destroy();
        fs->destroy(fs);
    }
    if (sys.registry) sys.registry->destroy();
    if (sys.cache) sys.cache->destroy();
    if (r.status) {
        std::fprintf(stderr, "qelshape: shaping status 0x%08x\n", unsigned(r.status));
        return 1;
    }
    return 0;
}
