#include "text/engine/SystemFonts.h"

#include "text/TextStrings.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qel::textengine {

namespace {

struct FamilyRow {
    const char* family;
    const char* names[4];
};

// Sorted by family in byte order.
constexpr FamilyRow kFamilies[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New", {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman", {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};

const char* lookupFamily(const char* name, bool bold, bool italic) {
    size_t lo = 0, hi = sizeof kFamilies / sizeof kFamilies[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        int c = std::strcmp(name, kFamilies[mid].family);
        if (c == 0) return kFamilies[mid].names[(bold ? 1 : 0) + (italic ? 2 : 0)];
        if (c < 0) hi = mid; else lo = mid + 1;
    }
    return nullptr;
}

// A system font stream: a memory font stream over the mapped file.
struct SystemFontFile {
    FontStream stream;       // first, so the stream's address is the record's
    void* map = nullptr;
    size_t mapSize = 0;
    char path[1024] = {};
};

void destroySystemStream(FontStream* fs) {
    auto* f = reinterpret_cast<SystemFontFile*>(fs);
    if (f->map) munmap(f->map, f->mapSize);
    TextEngineAllocator* a = fs->allocator;
    f->~SystemFontFile();
    a->free(a, f);
}

// The file's pages leave the process's resident memory; the mapping stays,
// so they are read from the file again when next used (pointers into it
// stay good).
void releaseSystemTables(FontStream* fs) {
    auto* f = reinterpret_cast<SystemFontFile*>(fs);
    if (f->map) madvise(f->map, f->mapSize, MADV_DONTNEED);
}

bool isGeneric(const char* family) {
    static const char* kGeneric[] = {"sans-serif", "serif", "monospace", "system-ui", "emoji", "math", "fantasy", "cursive", "sans", "mono"};
    for (const char* g : kGeneric)
        if (strcasecmp(g, family) == 0) return true;
    return false;
}

// The families of the fallback chains, as the fonts a Linux system ships
// for their scripts: each device family accepts these, in order. They are
// loaded ahead of the system's configuration, so an alias the system (or a
// FONTCONFIG_FILE) gives a device family comes first and keeps its choice.
struct DeviceAlias {
    const char* family;
    const char* accept[5];
};

#define QEL_CJK(r) {"Noto Sans CJK " r, "Noto Serif CJK " r, "Source Han Sans " r, "Source Han Serif " r, nullptr}
constexpr DeviceAlias kDeviceAliases[] = {
    {"AppleGothic", QEL_CJK("KR")},
    // DejaVu Sans first: it has the Arabic and Lao that FreeSans lacks.
    {"Arial Unicode MS", {"DejaVu Sans", "FreeSans", "Noto Sans", nullptr, nullptr}},
    {"Heiti J", QEL_CJK("JP")},
    {"Heiti K", QEL_CJK("KR")},
    {"Heiti SC", QEL_CJK("SC")},
    {"Heiti TC", QEL_CJK("TC")},
    {"Hiragino Kaku Gothic ProN", QEL_CJK("JP")},
    {"Thonburi", {"Noto Sans Thai", "Garuda", "Noto Serif Thai", "Loma", nullptr}},
    // The Times faces first; FreeSerif has the Hebrew and Arabic the
    // chains of those scripts ask this family for.
    {"Times New Roman", {"Liberation Serif", "Tinos", "FreeSerif", nullptr, nullptr}},
};
#undef QEL_CJK

std::string deviceAliasFragment() {
    std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
    for (const DeviceAlias& a : kDeviceAliases) {
        xml += "<alias binding=\"same\"><family>";
        xml += a.family;
        xml += "</family><accept>";
        for (const char* f : a.accept)
            if (f) xml += std::string("<family>") + f + "</family>";
        xml += "</accept></alias>\n";
    }
    return xml + "</fontconfig>\n";
}

// Whether the built-in aliases give `family` for the device family `name`.
bool isDeviceAlias(const std::string& name, const char* family) {
    for (const DeviceAlias& a : kDeviceAliases) {
        if (name != a.family) continue;
        for (const char* f : a.accept)
            if (f && strcasecmp(f, family) == 0) return true;
    }
    return false;
}

FcConfig* loadEngineConfig() {
    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    std::string fragment = deviceAliasFragment();
    const FcChar8* aliases = reinterpret_cast<const FcChar8*>(fragment.c_str());
    // The system's configuration (or FONTCONFIG_FILE's) after the aliases,
    // and its fonts.
    if (FcConfigParseAndLoadFromMemory(config, aliases, FcFalse) && FcConfigParseAndLoad(config, nullptr, FcTrue) &&
        FcConfigBuildFonts(config))
        return config;
    FcConfigDestroy(config);
    // Without a readable configuration: the library's own fallback one (the
    // default font folders), still with the aliases.
    config = FcInitLoadConfig();
    if (!config) return nullptr;
    FcConfigParseAndLoadFromMemory(config, aliases, FcFalse);
    if (!FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// The engine's own configuration, destroyed at exit: the library's default
// one is never finalised and keeps what loading it allocated.
FcConfig* engineConfig() {
    struct Holder {
        FcConfig* config = loadEngineConfig();
        ~Holder() {
            if (config) FcConfigDestroy(config);
        }
    };
    static Holder holder;
    return holder.config;
}

// The file of the installed font named by a family or PostScript name, or
// by a family that an alias of the configuration gives for it.
// With a style, the face of the family nearest that weight and slant
// (the family of a well-known name whose styled PostScript name is not
// installed).
bool queryFontconfig(const std::string& name, std::string& file, int& index, bool styled, bool bold, bool italic) {
    FcConfig* config = engineConfig();
    if (!config) return false;
    bool found = false;
    // An exact PostScript name first.
    FcPattern* ps = FcPatternCreate();
    FcPatternAddString(ps, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
    FcFontSet* set = FcFontList(config, ps, os);
    if (set && set->nfont > 0) {
        FcChar8* f = nullptr;
        int idx = 0;
        if (FcPatternGetString(set->fonts[0], FC_FILE, 0, &f) == FcResultMatch) {
            FcPatternGetInteger(set->fonts[0], FC_INDEX, 0, &idx);
            file = reinterpret_cast<const char*>(f);
            index = idx;
            found = true;
        }
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(os);
    FcPatternDestroy(ps);
    if (found) return true;

    // The families the request stands for: the name and the aliases the
    // configuration gives it, less the defaults it gives any unknown name.
    auto familiesOf = [config](const char* family, FcPattern** keep) {
        FcPattern* p = FcPatternCreate();
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        FcConfigSubstitute(config, p, FcMatchPattern);
        std::vector<std::string> list;
        FcChar8* fam = nullptr;
        for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &fam) == FcResultMatch; ++i)
            list.emplace_back(reinterpret_cast<const char*>(fam));
        if (keep) *keep = p;
        else FcPatternDestroy(p);
        return list;
    };
    FcPattern* pat = nullptr;
    std::vector<std::string> all = familiesOf(name.c_str(), &pat);
    std::vector<std::string> defaults = familiesOf("qel no such family", nullptr);
    std::vector<std::string> wanted;
    for (const std::string& f : all) {
        if (isGeneric(f.c_str())) continue;
        bool isDefault = false;
        for (const std::string& d : defaults)
            if (strcasecmp(d.c_str(), f.c_str()) == 0) isDefault = true;
        if (!isDefault || strcasecmp(f.c_str(), name.c_str()) == 0 || isDeviceAlias(name, f.c_str()))
            wanted.push_back(f);
    }
    if (styled) {
        FcPatternDel(pat, FC_WEIGHT);
        FcPatternDel(pat, FC_SLANT);
        FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    }
    FcDefaultSubstitute(pat);
    // The best font as installed (the sorted set holds the fonts' own
    // patterns, not the request merged into them).
    FcResult r;
    FcFontSet* sorted = FcFontSort(config, pat, FcFalse, nullptr, &r);
    if (sorted && sorted->nfont > 0) {
        FcPattern* best = sorted->fonts[0];
        FcChar8* mf = nullptr;
        for (int i = 0; !found && FcPatternGetString(best, FC_FAMILY, i, &mf) == FcResultMatch; ++i)
            for (const std::string& w : wanted)
                if (strcasecmp(w.c_str(), reinterpret_cast<const char*>(mf)) == 0) found = true;
        FcChar8* f = nullptr;
        int idx = 0;
        if (found && FcPatternGetString(best, FC_FILE, 0, &f) == FcResultMatch) {
            FcPatternGetInteger(best, FC_INDEX, 0, &idx);
            file = reinterpret_cast<const char*>(f);
            index = idx;
        } else {
            found = false;
        }
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcPatternDestroy(pat);
    return found;
}

// The engine's configuration is loaded once and never rescanned, so the
// answer for a name never changes: each is asked once. Fallback chains ask
// for the same missing families again and again (once per character no
// font has), which would otherwise cost a full font sort each time.
bool resolveWithFontconfig(const std::string& name, std::string& file, int& index, bool styled = false,
                           bool bold = false, bool italic = false) {
    struct Answer {
        bool found;
        std::string file;
        int index;
    };
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, bool, bool>, Answer> answers;
    auto key = std::make_tuple(name, styled, styled && bold, styled && italic);
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = answers.find(key);
        if (it != answers.end()) {
            file = it->second.file;
            index = it->second.index;
            return it->second.found;
        }
    }
    Answer a{false, std::string(), 0};
    a.found = queryFontconfig(name, a.file, a.index, styled, bold, italic);
    std::lock_guard<std::mutex> g(lock);
    if (answers.size() < 4096) answers.emplace(key, a);
    file = a.file;
    index = a.index;
    return a.found;
}

} // namespace

std::u16string utf16Of(const std::string& s) { return coreplayer::decodeText(s, 17); }

std::string mapFamilyName(const std::string& family, bool bold, bool italic) {
    const char* m = lookupFamily(family.c_str(), bold, italic);
    return m ? m : family;
}

namespace {

std::string utf8Of(const FontKey& key) {
    std::string name;
    coreplayer::appendEncoded(name, reinterpret_cast<const char16_t*>(key.chars), key.count, 17);
    return name;
}

FontStream* openStream(TextEngineAllocator* a, EngineStatus* s, const FontKey& key, int* faceOut, bool styled) {
    std::string name = utf8Of(key);
    std::string file;
    int index = 0;
    if (name.empty() || !resolveWithFontconfig(name, file, index, styled, key.bold, key.italic)) {
        setEngineError(s, 1, kModSystemFontStream, kErrFontNotFound);
        return nullptr;
    }
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF) {
        if (fd >= 0) close(fd);
        setEngineError(s, 2, kModSystemFontStream, kErrFontNotFound);
        return nullptr;
    }
    void* map = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        setEngineError(s, 3, kModSystemFontStream, kErrFontNotFound);
        return nullptr;
    }
    EngineStatus local = 0;
    FontStream* mem = FontStream::createFromMemory(a, &local, static_cast<const uint8_t*>(map), st.st_size, 1, nullptr);
    bool outlines = mem && (mem->hasTable(&local, mem, index, makeTag("CFF ")) || mem->hasTable(&local, mem, index, makeTag("glyf")));
    if (!mem || !outlines) {
        if (mem) mem->destroy(mem);
        munmap(map, size_t(st.st_size));
        setEngineError(s, 4, kModSystemFontStream, kErrMalformed);
        return nullptr;
    }
    void* rec = a->alloc(a, sizeof(SystemFontFile));
    if (!rec) {
        mem->destroy(mem);
        munmap(map, size_t(st.st_size));
        setEngineError(s, 5, kModSystemFontStream, kErrOutOfMemory);
        return nullptr;
    }
    auto* f = new (rec) SystemFontFile();
    f->stream = *mem;
    mem->destroy(mem);
    f->stream.destroy = destroySystemStream;
    f->stream.releaseTableData = releaseSystemTables;
    f->map = map;
    f->mapSize = size_t(st.st_size);
    std::strncpy(f->path, file.c_str(), sizeof f->path - 1);
    if (faceOut) *faceOut = index;
    return &f->stream;
}

} // namespace

FontStream* openSystemFontStream(TextEngineAllocator* a, EngineStatus* s, const FontKey& key, int* faceOut) {
    return openStream(a, s, key, faceOut, false);
}

std::string systemFontPath(const FontStream* fs) {
    if (!fs || !fs->isSystemFont || fs->destroy != destroySystemStream) return "";
    return reinterpret_cast<const SystemFontFile*>(fs)->path;
}

SystemFontCache* SystemFontCache::create(TextEngineAllocator* a, EngineStatus* s) {
    void* mem = a->alloc(a, sizeof(SystemFontCache));
    if (!mem) {
        setEngineError(s, 1, kModSystemFontCache, kErrOutOfMemory);
        return nullptr;
    }
    auto* c = new (mem) SystemFontCache();
    c->allocator_ = a;
    return c;
}

void SystemFontCache::destroy() {
    for (Entry* e = entries_; e;) {
        Entry* next = e->next;
        allocator_->free(allocator_, e->chars);
        if (e->font) e->font->destroy();
        if (e->stream) e->stream->destroy(e->stream);
        allocator_->free(allocator_, e);
        e = next;
    }
    TextEngineAllocator* a = allocator_;
    this->~SystemFontCache();
    a->free(a, this);
}

EngineFont* SystemFontCache::findSystemFont(EngineStatus* s, const FontKey& request) {
    FontKey key = request;
    // Well-known families go by their PostScript names.
    if (key.count < 32) {
        char name[32];
        bool ascii = true;
        for (uint32_t i = 0; i < key.count; ++i) {
            if (key.chars[i] >= 0x80) ascii = false;
            name[i] = char(key.chars[i]);
        }
        name[key.count] = 0;
        if (const char* ps = ascii ? lookupFamily(name, key.bold, key.italic) : nullptr) {
            uint32_t n = uint32_t(std::strlen(ps));
            for (uint32_t i = 0; i < n; ++i) mapped_[i] = uint16_t(ps[i]);
            key = FontKey{mapped_, n, false, false};
        }
    }
    for (Entry* e = entries_; e; e = e->next)
        if (e->count == key.count && e->bold == key.bold && e->italic == key.italic &&
            std::memcmp(e->chars, key.chars, 2 * size_t(key.count)) == 0)
            return e->font;
    int face = 0;
    EngineStatus local = 0;
    FontStream* fs = openSystemFontStream(allocator_, &local, key, &face);
    bool bold = key.bold, italic = key.italic;
    if (!fs && key.chars == mapped_) {
        // No font by the PostScript name here: the family's face nearest
        // the style the name stands for, made bold or slanted when that face
        // lacks it.
        local = 0;
        fs = openStream(allocator_, &local, request, &face, true);
        bold = request.bold;
        italic = request.italic;
    }
    if (local) {
        setEngineError(s, local);
        return nullptr;
    }
    EngineFont* font = EngineFont::openStyled(allocator_, s, fs, face, bold, italic);
    if (*s || !font) {
        if (font) font->destroy();
        fs->destroy(fs);
        return nullptr;
    }
    auto* e = static_cast<Entry*>(allocator_->alloc(allocator_, sizeof(Entry)));
    auto* chars = static_cast<uint16_t*>(allocator_->alloc(allocator_, 2 * size_t(key.count) + 2));
    if (!e || !chars) {
        if (e) allocator_->free(allocator_, e);
        if (chars) allocator_->free(allocator_, chars);
        font->destroy();
        fs->destroy(fs);
        setEngineError(s, 2, kModSystemFontCache, kErrOutOfMemory);
        return nullptr;
    }
    std::memcpy(chars, key.chars, 2 * size_t(key.count));
    *e = Entry{chars, key.count, key.bold, key.italic, fs, font, entries_};
    entries_ = e;
    return font;
}

bool SystemFontCache::describeFont(const EngineFont* font, FontKey* out) const {
    for (Entry* e = entries_; e; e = e->next)
        if (e->font == font) {
            *out = FontKey{e->chars, e->count, e->bold, e->italic};
            return true;
        }
    return false;
}

void SystemFontCache::flushFonts() {
    for (Entry* e = entries_; e; e = e->next)
        if (e->font) e->font->releaseCachedTables();
}

} // namespace qel::textengine
