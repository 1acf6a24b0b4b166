/*
 * Chooses fallback fonts for a character: it turns locale text into a record of a static table,
 * files font names under scripts and fallback classes, and walks those lists in order of
 * preference. Locales are compared by address, so the records passed around must be the ones that
 * find, parse, parent or root return. An iterator first climbs from its start locale to the root
 * in the script's list, then does the same in the class list. It borrows the registry's nodes and
 * allocator, so fill the registry before creating iterators and destroy it after releasing them.
 */
#include "text/engine/FontFallback.h"

#include <cstring>
#include <new>

namespace qel::textengine {

namespace {

#define L(lang, region, flags, tag) {lang, region, flags, tag}
// find reads this table from the end, so the zh rows with a region must stay below the bare zh
// row, which would otherwise match first. The first row is the root record, outside that scan.
const LocaleRecord kLocales[] = {
    L("", "", 0, "dflt"),
    L("af", "", 0, "AFK "), L("am", "", 0, "AMH "), L("ar", "", 1, "ARA "), L("arn", "", 0, "MAP "), L("as", "", 0, "ASM "),
    L("az", "", 2, "AZE "), L("ba", "", 0, "BSH "), L("be", "", 0, "BEL "), L("bg", "", 0, "BGR "), L("bin", "", 0, "EDO "),
    L("bn", "", 0, "BEN "), L("bo", "", 0, "TIB "), L("br", "", 0, "BRE "), L("bs", "", 0, "BOS "), L("ca", "", 0, "CAT "),
    L("chr", "", 0, "CHR "), L("co", "", 0, "COS "), L("cs", "", 0, "CSY "), L("cy", "", 0, "WEL "), L("da", "", 0, "DAN "),
    L("de", "", 0, "DEU "), L("dsb", "", 0, "SOR "), L("dv", "", 1, "DHV "), L("dz", "", 0, "DZN "), L("el", "", 0, "ELL "),
    L("en", "", 0, "ENG "), L("es", "", 0, "ESP "), L("et", "", 0, "ETI "), L("eu", "", 0, "EUQ "), L("fa", "", 0, "FAR "),
    L("fi", "", 0, "FIN "), L("fil", "", 0, "PIL "), L("fo", "", 0, "FOS "), L("fr", "", 0, "FRA "), L("fy", "", 0, "FRI "),
    L("ga", "", 0, "GAE "), L("gd", "", 0, "GAE "), L("gl", "", 0, "GAL "), L("gn", "", 0, "GUA "), L("gu", "", 0, "GUJ "),
    L("ha", "", 0, "HAU "), L("haw", "", 0, "HAW "), L("he", "", 1, "IWR "), L("hi", "", 0, "HIN "), L("hr", "", 0, "HRV "),
    L("hsb", "", 0, "SOR "), L("hu", "", 0, "HUN "), L("hy", "", 0, "HYE "), L("id", "", 0, "IND "), L("ig", "", 0, "IBO "),
    L("ii", "", 0, "MYI "), L("is", "", 0, "ISL "), L("it", "", 0, "ITA "), L("iu", "", 0, "INU "), L("iw", "", 1, "IWR "),
    L("ja", "", 0, "JAN "), L("ji", "", 0, "JII "), L("ka", "", 0, "KAT "), L("kk", "", 0, "KAZ "), L("kl", "", 0, "GRN "),
    L("km", "", 0, "KHM "), L("kn", "", 0, "KAN "), L("ko", "", 0, "KOR "), L("kok", "", 0, "KOK "), L("kr", "", 0, "KNR "),
    L("ks", "", 0, "KSH "), L("ky", "", 0, "KIR "), L("la", "", 0, "LAT "), L("lb", "", 0, "LTZ "), L("lo", "", 0, "LAO "),
    L("lt", "", 0, "LTH "), L("lv", "", 0, "LVI "), L("mg", "", 0, "MLG "), L("mi", "", 0, "MRI "), L("mk", "", 0, "MKD "),
    L("ml", "", 0, "MAL "), L("mn", "", 0, "MNG "), L("mni", "", 0, "MNI "), L("mo", "", 0, "MOL "), L("mr", "", 0, "MAR "),
    L("ms", "", 0, "MLY "), L("mt", "", 0, "MTS "), L("my", "", 0, "BRM "), L("ne", "", 0, "NEP "), L("nl", "", 0, "NLD "),
    L("no", "", 0, "NOR "), L("nso", "", 0, "SOT "), L("oc", "", 0, "OCI "), L("om", "", 0, "ORO "), L("or", "", 0, "ORI "),
    L("pa", "", 0, "PAN "), L("pap", "", 0, "PAP "), L("pl", "", 0, "PLK "), L("ps", "", 0, "PAS "), L("pt", "", 0, "PTG "),
    L("qu", "", 0, "QUB "), L("rm", "", 0, "RMS "), L("ro", "", 0, "ROM "), L("ru", "", 0, "RUS "), L("rw", "", 0, "KIN "),
    L("sa", "", 0, "SAN "), L("sah", "", 0, "YAK "), L("sd", "", 0, "SND "), L("se", "", 0, "NSM "), L("si", "", 0, "SNH "),
    L("sk", "", 0, "SKY "), L("sl", "", 0, "SLV "), L("sma", "", 0, "SSM "), L("smj", "", 0, "LSM "), L("smn", "", 0, "ISM "),
    L("sms", "", 0, "SKS "), L("so", "", 0, "SML "), L("sq", "", 0, "SQI "), L("sr", "", 0, "SRB "), L("st", "", 0, "SXT "),
    L("sv", "", 0, "SVE "), L("sw", "", 0, "SWK "), L("syr", "", 1, "SYR "), L("ta", "", 0, "TAM "), L("te", "", 0, "TEL "),
    L("tg", "", 0, "TAJ "), L("th", "", 0, "THA "), L("ti", "", 0, "TGY "), L("tk", "", 0, "TKM "), L("tn", "", 0, "TNA "),
    L("tr", "", 2, "TRK "), L("ts", "", 0, "TSG "), L("tt", "", 0, "TAT "), L("ug", "", 0, "UYG "), L("uk", "", 0, "UKR "),
    L("ur", "", 1, "URD "), L("uz", "", 0, "UZB "), L("ve", "", 0, "VEN "), L("vi", "", 0, "VIT "), L("wo", "", 0, "WLF "),
    L("xh", "", 0, "XHS "), L("yo", "", 0, "YBA "), L("zh", "", 0, "ZHS "), L("zh", "CN", 0, "ZHS "), L("zh", "HK", 0, "ZHS "),
    L("zh", "MO", 0, "ZHS "), L("zh", "TW", 0, "ZHT "), L("zu", "", 0, "ZUL "),
};
#undef L
constexpr size_t kLocaleCount = sizeof kLocales / sizeof kLocales[0];

// The match is case-sensitive: zh_tw does not reach the TW row and gets the bare zh one.
bool fieldEquals(const char* field, size_t width, const char* s, size_t n) {
    size_t len = strnlen(field, width);
    return len == n && std::memcmp(field, s, n) == 0;
}

// Both ends belong to the range. Rows must ascend without overlapping, because fallbackClassOf
// searches them by halves; a code point in a gap gets 255.
struct FallbackClassRange {
    uint32_t first, last;
    uint8_t cls;
};
// Ranges of the fallback classes that carry chains.
constexpr FallbackClassRange kClassRanges[] = {
    {0x0000, 0x036F, 0}, {0x0370, 0x03FF, 1}, {0x0400, 0x052F, 2}, {0x0590, 0x05FF, 5}, {0x0600, 0x06FF, 6},
    {0x0750, 0x077F, 6}, {0x0E00, 0x0E7F, 20}, {0x0E80, 0x0EFF, 21}, {0x1D00, 0x1EFF, 0}, {0x1F00, 0x1FFF, 1},
    {0x2000, 0x206F, 44}, {0x2070, 0x20CF, 45}, {0x20D0, 0x20FF, 46}, {0x2100, 0x218F, 45}, {0x2190, 0x21FF, 46},
    {0x2200, 0x22FF, 47}, {0x2300, 0x243F, 46}, {0x2440, 0x245F, 48}, {0x2460, 0x24FF, 60}, {0x2500, 0x27BF, 46},
    {0x27C0, 0x27EF, 47}, {0x27F0, 0x27FF, 46}, {0x2900, 0x297F, 46}, {0x2980, 0x2AFF, 47}, {0x2B00, 0x2BFF, 46},
    {0x2C60, 0x2C7F, 0}, {0x2C80, 0x2CFF, 1}, {0x2DE0, 0x2DFF, 2}, {0x2E00, 0x2E7F, 44}, {0x2E80, 0x2EFF, 52},
    {0x2F00, 0x2FEF, 53}, {0x3000, 0x303F, 55}, {0x3040, 0x30FF, 56}, {0x3100, 0x312F, 57}, {0x3190, 0x319F, 58},
    {0x31A0, 0x31BF, 57}, {0x31F0, 0x31FF, 56}, {0x3220, 0x325F, 60}, {0x3280, 0x33FF, 60}, {0x3400, 0x4DBF, 61},
    {0x4E00, 0x9FFF, 61}, {0xA640, 0xA6FF, 2}, {0xA720, 0xA7FF, 0}, {0xF900, 0xFAFF, 61}, {0xFB00, 0xFB0F, 0},
    {0xFB1D, 0xFB4F, 5}, {0xFB50, 0xFE0F, 6}, {0xFE20, 0xFE2F, 0}, {0xFE30, 0xFE6F, 55}, {0xFE70, 0xFEFF, 6},
    {0xFF00, 0xFF9F, 55}, {0xFFE0, 0xFFEF, 55}, {0x10190, 0x101CF, 45}, {0x1D400, 0x1EFFF, 47}, {0x20000, 0x10FFFF, 96},
};

} // namespace

const LocaleRecord* LocaleRecord::root() { return &kLocales[0]; }

// Gives a record for any language, never null: an unlisted one ends at the root. region may be
// null, which leaves just the rows without a region to match.
const LocaleRecord* LocaleRecord::find(const char* lang, size_t ll, const char* region, size_t rl) {
    for (size_t i = kLocaleCount; i-- > 1;) {
        const LocaleRecord& r = kLocales[i];
        if (!fieldEquals(r.language, 4, lang, ll)) continue;
        size_t regionLen = strnlen(r.region, 3);
        // A row without a region accepts any region, so zh with SG passes the TW, MO, HK and CN
        // rows and settles on plain zh.
        if (regionLen == 0 || (region && fieldEquals(r.region, 3, region, rl))) return &r;
    }
    return root();
}

// Cuts the text at '-' or '_' and hands language and region to find. In zh-Hant-TW the language
// ends at 2, the four-letter part at 3 to 7 is passed over, and 8 to 10 gives TW, hence the ZHT
// row. Whatever follows the region is ignored.
const LocaleRecord* LocaleRecord::parse(const char* text, size_t n) {
    auto isSep = [&](size_t i) { return i < n && (text[i] == '-' || text[i] == '_'); };
    auto subtagEnd = [&](size_t i) {
        while (i < n && text[i] && text[i] != '-' && text[i] != '_') ++i;
        return i;
    };
    size_t langLen = subtagEnd(0);
    const char* region = nullptr;
    size_t regionLen = 0;
    if (isSep(langLen)) {
        size_t s = langLen + 1, e = subtagEnd(s);
        if (e - s == 4) {
            // A script subtag: the region may follow it.
            if (!isSep(e)) return find(text, langLen, nullptr, 0);
            s = e + 1;
            e = subtagEnd(s);
        }
        if (e - s == 2 || e - s == 3) {
            region = text + s;
            regionLen = e - s;
        }
    }
    return find(text, langLen, region, regionLen);
}

// Climbs one level: zh_TW, then zh, then the root, then null. The null is what ends the locale
// loop in position.
const LocaleRecord* LocaleRecord::parent(const LocaleRecord* r) {
    if (!r || r == root()) return nullptr;
    if (r->region[0]) return find(r->language, strnlen(r->language, 4), nullptr, 0);
    return root();
}

uint32_t LocaleRecord::languageTag(const LocaleRecord* r) {
    const char* t = r ? r->tag : "dflt";
    return makeTag(t[0], t[1], t[2], t[3]);
}

uint8_t fallbackClassOf(uint32_t c) {
    if (c < 0x100) return 0;
    size_t lo = 0, hi = sizeof kClassRanges / sizeof kClassRanges[0];
    // The candidates are lo up to but not including hi. 0x3042 lands in the row 0x3040 to 0x30FF
    // and gives 56; 0x0530 lies between rows, so lo meets hi and the result is 255, which is
    // beyond kClassSlots and selects no list.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (c < kClassRanges[mid].first) hi = mid;
        else if (c > kClassRanges[mid].last) lo = mid + 1;
        else return kClassRanges[mid].cls;
    }
    return 255;
}

// The registry lives in the allocator's memory, so it must end through destroy, not delete. open
// and user are only stored here; FallbackFontIterator::next makes the calls.
FallbackFontRegistry* FallbackFontRegistry::create(TextEngineAllocator* a, EngineStatus* s, FontOpenFn open, void* user) {
    void* mem = a->alloc(a, sizeof(FallbackFontRegistry));
    if (!mem) {
        setEngineError(s, 1, kModFallback, kErrOutOfMemory);
        return nullptr;
    }
    auto* r = new (mem) FallbackFontRegistry();
    r->allocator_ = a;
    r->open_ = open;
    r->user_ = user;
    return r;
}

// The callback runs once for each filed entry, not once per distinct name: a FontName filed in
// several lists is reported several times, so a callback that frees names has to allow for
// repeats. The registry itself frees just its nodes and its own block.
void FallbackFontRegistry::destroy(void (*nameCallback)(const FontName&)) {
    auto freeSlot = [&](LocaleNode* n) {
        while (n) {
            for (NameNode* m = n->names; m;) {
                NameNode* next = m->next;
                if (nameCallback) nameCallback(*m->name);
                allocator_->free(allocator_, m);
                m = next;
            }
            LocaleNode* next = n->next;
            allocator_->free(allocator_, n);
            n = next;
        }
    };
    for (LocaleNode* n : scripts_) freeSlot(n);
    for (LocaleNode* n : classes_) freeSlot(n);
    // The allocator is copied out because the member's lifetime ends with the destructor.
    TextEngineAllocator* a = allocator_;
    this->~FallbackFontRegistry();
    a->free(a, this);
}

const FallbackFontRegistry::LocaleNode* FallbackFontRegistry::findNode(const LocaleNode* n, const LocaleRecord* l) {
    for (; n; n = n->next)
        if (n->locale == l) return n;
    return nullptr;
}

// Finds or makes the locale's node in the slot, then appends the name. Node order is of no
// account, so new nodes go in front; name order is the order of preference, so names go at the
// end. The FontName is kept by pointer and must outlive the registry. Duplicates are kept.
void FallbackFontRegistry::add(LocaleNode** slot, const LocaleRecord* locale, const FontName* name) {
    LocaleNode* node = const_cast<LocaleNode*>(findNode(*slot, locale));
    if (!node) {
        node = static_cast<LocaleNode*>(allocator_->alloc(allocator_, sizeof(LocaleNode)));
        if (!node) {
            setEngineError(&status_, 2, kModFallback, kErrOutOfMemory);
            return;
        }
        *node = LocaleNode{locale, nullptr, *slot};
        *slot = node;
    }
    auto* nn = static_cast<NameNode*>(allocator_->alloc(allocator_, sizeof(NameNode)));
    // A locale node made just above stays in the list without names; position skips such nodes.
    if (!nn) {
        setEngineError(&status_, 3, kModFallback, kErrOutOfMemory);
        return;
    }
    *nn = NameNode{name, nullptr};
    NameNode** tail = &node->names;
    while (*tail) tail = &(*tail)->next;
    *tail = nn;
}

void FallbackFontRegistry::addScriptFont(int script, const LocaleRecord* l, const FontName* name) {
    // An unknown script is dropped without touching status_.
    if (script < 0 || script >= kScriptSlots) return;
    add(&scripts_[script], l, name);
}

void FallbackFontRegistry::addClassFont(int cls, const LocaleRecord* l, const FontName* name) {
    if (cls < 0 || cls >= kClassSlots) return;
    add(&classes_[cls], l, name);
}

namespace {
// The string is defined before the FontName that points into it, because objects in one source
// file are initialised in order of definition. Both last until exit, as the registry stores only
// the address of the name.
#define NAME(id, text) const std::u16string id##Text = u"" text; const FontName id{reinterpret_cast<const uint16_t*>(id##Text.data()), uint32_t(id##Text.size())};
NAME(kTimes, "Times New Roman")
NAME(kAppleGothic, "AppleGothic")
NAME(kArialUnicode, "Arial Unicode MS")
NAME(kThonburi, "Thonburi")
NAME(kHeitiTC, "Heiti TC")
NAME(kHeitiSC, "Heiti SC")
NAME(kHeitiJ, "Heiti J")
NAME(kHeitiK, "Heiti K")
NAME(kHiragino, "Hiragino Kaku Gothic ProN")
#undef NAME
} // namespace

// The order of calls is the order in which fonts are offered, and a second run on the same
// registry would append the names again. Locale lists come before the root's: class 61 with zh_TW
// offers Heiti TC from its own list, then Times New Roman, Heiti TC, Heiti SC and Hiragino from
// the root's.
void installDefaultFallbackChains(FallbackFontRegistry* r) {
    const LocaleRecord* root = LocaleRecord::root();
    for (int s : {1, 13, 20, 26, 35}) r->addScriptFont(s, root, &kTimes);
    r->addScriptFont(23, root, &kAppleGothic);
    r->addScriptFont(23, root, &kTimes);
    for (int s : {2, 17, 34}) r->addScriptFont(s, root, &kArialUnicode);
    r->addScriptFont(60, root, &kThonburi);
    r->addScriptFont(60, root, &kArialUnicode);
    for (int c : {0, 1, 2, 5}) r->addClassFont(c, root, &kTimes);
    r->addClassFont(6, root, &kTimes);
    r->addClassFont(6, root, &kArialUnicode);
    r->addClassFont(20, root, &kThonburi);
    r->addClassFont(20, root, &kArialUnicode);
    for (int c : {21, 48}) r->addClassFont(c, root, &kArialUnicode);
    for (int c : {44, 45, 46, 47, 60})
        for (const FontName* n : {&kTimes, &kHeitiTC, &kHeitiSC, &kHiragino, &kArialUnicode}) r->addClassFont(c, root, n);
    for (int c : {52, 55, 56, 61, 96})
        for (const FontName* n : {&kTimes, &kHeitiTC, &kHeitiSC, &kHiragino}) r->addClassFont(c, root, n);
    const int kCjk[] = {44, 45, 46, 47, 52, 55, 56, 60, 61, 96};
    for (const char* l : {"zh_HK", "zh_TW", "zh_MO"})
        for (int c : kCjk) r->addClassFont(c, LocaleRecord::parse(l, std::strlen(l)), &kHeitiTC);
    for (int c : kCjk) r->addClassFont(c, LocaleRecord::parse("zh_CN", 5), &kHeitiSC);
    for (int c : kCjk) {
        r->addClassFont(c, LocaleRecord::parse("ja", 2), &kHiragino);
        r->addClassFont(c, LocaleRecord::parse("ja", 2), &kHeitiJ);
    }
    for (int c : kCjk) {
        r->addClassFont(c, LocaleRecord::parse("ko", 2), &kAppleGothic);
        r->addClassFont(c, LocaleRecord::parse("ko", 2), &kHeitiK);
    }
    // Class 57 is not in kCjk: just zh_CN gets a list of its own, and other locales reach Heiti TC
    // through the root.
    r->addClassFont(57, LocaleRecord::parse("zh_CN", 5), &kHeitiSC);
    r->addClassFont(57, root, &kHeitiTC);
    for (int c : {53, 58}) r->addClassFont(c, root, &kHiragino);
}

FallbackFontIterator* FallbackFontIterator::create(FallbackFontRegistry* reg, int script, uint32_t cp,
                                                   const LocaleRecord* locale, EngineStatus* s) {
    void* mem = reg->allocator_->alloc(reg->allocator_, sizeof(FallbackFontIterator));
    if (!mem) {
        setEngineError(s, 4, kModFallback, kErrOutOfMemory);
        return nullptr;
    }
    auto* it = new (mem) FallbackFontIterator();
    it->allocator_ = reg->allocator_;
    it->registry_ = reg;
    // kScriptSlots marks the script stage as finished, so an unknown script starts directly with
    // the class list.
    it->script_ = script >= 0 && script < FallbackFontRegistry::kScriptSlots ? script : FallbackFontRegistry::kScriptSlots;
    it->class_ = fallbackClassOf(cp);
    it->start_ = locale ? locale : LocaleRecord::root();
    it->searchNext_ = it->start_;
    // Finding the first name now makes hasNext valid before any call to next.
    it->position();
    return it;
}

// Looks for the next non-empty name list and leaves current_ at its head, or null when both stages
// are used up. The state in script_ and searchNext_ lets a later call resume where this one
// stopped. The outer loop runs at most twice: the script stage, then the class stage, restarted
// from start_.
void FallbackFontIterator::position() {
    while (!current_) {
        bool scripts = script_ < FallbackFontRegistry::kScriptSlots;
        const FallbackFontRegistry::LocaleNode* slot = nullptr;
        if (scripts) slot = registry_->scripts_[script_];
        else if (class_ < FallbackFontRegistry::kClassSlots) slot = registry_->classes_[class_];
        while (searchNext_) {
            const FallbackFontRegistry::LocaleNode* n = FallbackFontRegistry::findNode(slot, searchNext_);
            // Moved on before the return below, so that the next call starts with the parent and
            // does not offer this list again.
            searchNext_ = LocaleRecord::parent(searchNext_);
            if (n && n->names) {
                current_ = n->names;
                return;
            }
        }
        if (!scripts) return; // the class lists are exhausted too
        script_ = FallbackFontRegistry::kScriptSlots;
        searchNext_ = start_;
    }
}

// Null means either that the chain is finished or that this name did not open, so loop on hasNext,
// not on the result.
EngineFont* FallbackFontIterator::next(const FontName** nameOut) {
    if (!current_) return nullptr;
    const FontName* name = current_->name;
    current_ = current_->next;
    // Advancing before the open call keeps hasNext right and passes over a name that fails.
    if (!current_) position();
    if (nameOut) *nameOut = name;
    EngineStatus local = 0;
    EngineFont* f = registry_->open_(registry_->user_, &local, *name);
    // A missing or malformed font is an ordinary miss and is dropped; other errors, such as lack
    // of memory, are kept in status_, the first one winning.
    if (local && engineErrorKind(local) != kErrFontNotFound && engineErrorKind(local) != kErrMalformed)
        setEngineError(&status_, local);
    return f;
}

void FallbackFontIterator::release() {
    TextEngineAllocator* a = allocator_;
    this->~FallbackFontIterator();
    a->free(a, this);
}

} // namespace qel::textengine
