#include "device/globalization/LocaleId.h"

#include <unicode/uloc.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace qeldevice {

using namespace coreplayer;

const char* const kCollation = "collation";
const char* const kCalendar = "calendar";
const char* const kNumberFormat = "numberformat";
const char* const kUserInterface = "userinterface";

namespace {

// {language, default script, default region}; "-" marks no region.
const char kLikelySubtags[] =
    "aa Latn ET; ab Cyrl GE; ady Cyrl RU; af Latn ZA; ak Latn GH; am Ethi ET; ar Arab SA; arn Latn CL; "
    "as Beng IN; ast Latn ES; av Cyrl RU; ay Latn BO; az Latn AZ; ba Cyrl RU; be Cyrl BY; bg Cyrl BG; "
    "bi Latn VU; bn Beng BD; bo Tibt CN; br Latn FR; bs Latn BA; ca Latn ES; ce Cyrl RU; ceb Latn PH; "
    "ch Latn GU; chk Latn FM; co Latn FR; cpe Latn -; crk Cans CA; cs Latn CZ; cwd Cans CA; cy Latn GB; "
    "da Latn DK; de Latn DE; dsb Latn DE; dv Thaa MV; dz Tibt BT; ee Latn GH; efi Latn NG; el Grek GR; "
    "en Latn US; eo Latn -; es Latn ES; et Latn EE; eu Latn ES; fa Arab IR; fi Latn FI; fil Latn PH; "
    "fj Latn FJ; fo Latn FO; fr Latn FR; frr Latn DE; frs Latn DE; fur Latn IT; fy Latn NL; ga Latn IE; "
    "gaa Latn GH; gd Latn GB; gil Latn KI; gl Latn ES; gn Latn PY; gsw Latn FR; gu Gujr IN; gv Latn IM; "
    "ha Latn NG; haw Latn US; he Hebr IL; hi Deva IN; hil Latn PH; ho Latn PG; hr Latn HR; hsb Latn DE; "
    "ht Latn HT; hu Latn HU; hy Armn AM; id Latn ID; ig Latn NG; ii Yiii CN; ilo Latn PH; in Latn ID; "
    "inh Cyrl RU; is Latn IS; it Latn IT; iu Cans CA; iw Hebr IL; ja Jpan JP; jv Latn ID; ka Geor GE; "
    "kaj Latn NG; kam Latn KE; kbd Cyrl RU; kha Latn IN; kk Cyrl KZ; kl Latn GL; km Khmr KH; kn Knda IN; "
    "ko Kore KR; koi Cyrl RU; kok Deva IN; kos Latn FM; kpe Latn LR; kpv Cyrl RU; krc Cyrl RU; "
    "ks Arab IN; ku Arab IQ; kum Cyrl RU; kw Latn GB; ky Cyrl KG; la Latn VA; lah Arab PK; lb Latn LU; "
    "lbe Cyrl RU; lez Cyrl RU; ln Latn CD; lo Laoo LA; lt Latn LT; lv Latn LV; mai Deva IN; mdf Cyrl RU; "
    "mdh Latn PH; men Latn SL; mg Latn MG; mh Latn MH; mi Latn NZ; mk Cyrl MK; ml Mlym IN; mn Cyrl MN; "
    "mo Latn MD; moh Latn CA; mr Deva IN; ms Latn MY; mt Latn MT; my Mymr MM; myv Cyrl RU; na Latn NR; "
    "nb Latn NO; nd Latn ZW; nds Latn DE; ne Deva NP; niu Latn NU; nl Latn NL; nn Latn NO; no Latn NO; "
    "nqo Nkoo -; nr Latn ZA; nso Latn ZA; ny Latn MW; oc Latn FR; om Latn ET; or Orya IN; os Cyrl GE; "
    "pa Guru IN; pag Latn PH; pap Latn AN; pau Latn PW; pl Latn PL; pon Latn FM; prs Arab AF; ps Arab AF; "
    "pt Latn BR; qu Latn PE; qut Latn GT; quz Latn BO; rm Latn CH; rn Latn BI; ro Latn RO; ru Cyrl RU; "
    "rw Latn RW; sa Deva IN; sah Cyrl RU; sat Beng IN; sd Arab IN; se Latn NO; sg Latn CF; si Sinh LK; "
    "sid Latn ET; sk Latn SK; sl Latn SI; sm Latn WS; sma Latn NO; smj Latn NO; smn Latn FI; sms Latn FI; "
    "sn Latn ZW; so Latn SO; son Latn -; sq Latn AL; sr Cyrl RS; ss Latn ZA; st Latn ZA; su Latn ID; "
    "sv Latn SE; sw Latn TZ; swb Arab KM; syr Syrc SY; ta Taml IN; te Telu IN; tem Latn SL; tet Latn TL; "
    "tg Cyrl TJ; th Thai TH; ti Ethi ET; tig Ethi ER; tk Latn TM; tkl Latn TK; tl Latn PH; tmh Latn NG; "
    "tn Latn ZA; to Latn TO; tpi Latn PG; tr Latn TR; trv Latn TW; ts Latn ZA; tsg Latn PH; tt Cyrl RU; "
    "tts Thai TH; tvl Latn TV; tw Latn GH; ty Latn PF; tyv Cyrl RU; tzm Latn DZ; udm Cyrl RU; ug Arab CN; "
    "uk Cyrl UA; uli Latn FM; ur Arab PK; uz Cyrl UZ; ve Latn ZA; vi Latn VN; wal Ethi ET; war Latn PH; "
    "wo Latn SN; xh Latn ZA; yap Latn FM; yi Hebr -; yo Latn NG; za Hans CN; zbl Blis -; zh Hans CN; "
    "zu Latn ZA; ";

struct Likely {
    std::string script, region;
};

const std::map<std::string, Likely>& likelyTable() {
    static const std::map<std::string, Likely> table = [] {
        std::map<std::string, Likely> t;
        const char* p = kLikelySubtags;
        while (*p) {
            while (*p == ' ') ++p;
            const char* end = std::strchr(p, ';');
            if (!end) break;
            char lang[8] = {}, script[8] = {}, region[8] = {};
            if (std::sscanf(std::string(p, end).c_str(), "%7s %7s %7s", lang, script, region) == 3)
                t[lang] = {script, std::strcmp(region, "-") == 0 ? "" : region};
            p = end + 1;
        }
        return t;
    }();
    return table;
}

// Scripts by language and region, regions by language and script.
const std::map<std::string, std::string> kScriptOverrides = {
    {"az_IR", "Arab"}, {"ha_SD", "Arab"}, {"ku_TR", "Latn"}, {"mn_CN", "Mong"}, {"pa_PK", "Arab"},
    {"uz_AF", "Arab"}, {"zh_HK", "Hant"}, {"zh_MO", "Hant"}, {"zh_TW", "Hant"}};
const std::map<std::string, std::string> kRegionOverrides = {
    {"az_Arab", "IR"}, {"ku_Latn", "TR"}, {"mn_Mong", "CN"}, {"pa_Arab", "PK"},
    {"uz_Arab", "AF"}, {"zh_Hani", "CN"}, {"zh_Hans", "CN"}, {"zh_Hant", "TW"}};
const std::map<std::string, int> kDirections = {{"Arab", 2}, {"Hebr", 2}, {"Syrc", 2}, {"Syre", 2},
                                                {"Syrj", 2}, {"Syrn", 2}, {"Thaa", 2}, {"Mong", 4}};
const std::map<std::string, std::string> kCalendarNames = {
    {"arabic", "islamic"}, {"civil-arabic", "islamic-civil"}, {"thai-buddhist", "buddhist"}};

std::string lookup(const std::map<std::string, std::string>& m, const std::string& key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLetter(c) || isDigit(c); }

enum class Others { Letters, Digits, Both };
enum class TokenPart { Language, Script, Region, Variant, KeywordName, KeywordValue };

struct GrammarRow {
    int maxState;
    char separator; // 0: none (the start)
    int shortest, longest;
    bool firstIsLetter;
    Others others;
    TokenPart part;
    int next;
};

const GrammarRow kGrammar[] = {
    {0, 0, 2, 8, true, Others::Letters, TokenPart::Language, 1},
    {1, '-', 4, 4, true, Others::Letters, TokenPart::Script, 2},
    {2, '-', 2, 2, true, Others::Letters, TokenPart::Region, 3},
    {2, '-', 3, 3, false, Others::Digits, TokenPart::Region, 3},
    {3, '-', 5, 8, true, Others::Letters, TokenPart::Variant, 3},
    {3, '-', 4, 4, false, Others::Letters, TokenPart::Variant, 3},
    {3, '-', 1, 20, true, Others::Letters, TokenPart::Variant, 3},
    {3, '@', 1, 20, true, Others::Letters, TokenPart::KeywordName, 5},
    {4, ';', 1, 20, true, Others::Letters, TokenPart::KeywordName, 5},
    {5, '=', 1, 20, true, Others::Letters, TokenPart::KeywordValue, 4},
    {5, '=', 1, 20, false, Others::Digits, TokenPart::KeywordValue, 4},
    {5, '=', 1, 20, true, Others::Both, TokenPart::KeywordValue, 4},
};

void grow(Span& s, int32_t offset, int32_t length) {
    if (s.offset < 0) s = {offset, length};
    else s.length = offset + length - s.offset;
}

} // namespace

LocaleId::LocaleId(const std::string& identifier) {
    if (identifier.size() <= kLongestName) name_ = identifier;
    std::string& n = name_;
    const size_t len = n.size();
    size_t pos = 0;
    int state = 0;
    bool recorded = false, failed = false;
    while (pos < len) {
        char separator = 0;
        const char c = n[pos];
        if (c == ',') {
            n[pos++] = ';';
            separator = ';';
        } else if (c == '_') {
            n[pos++] = '-';
            separator = '-';
        } else if (c == ';' || c == '=' || c == '@' || c == '-') {
            separator = c;
            ++pos;
        }
        const size_t start = pos;
        while (pos < len && isAlnum(n[pos])) ++pos;
        const int length = static_cast<int>(pos - start);
        if (length == 0) break;
        bool letters = false, digits = false;
        for (size_t i = start + 1; i < pos; ++i) (isLetter(n[i]) ? letters : digits) = true;
        const GrammarRow* row = nullptr;
        for (const GrammarRow& r : kGrammar) {
            if (state > r.maxState || separator != r.separator || length < r.shortest || length > r.longest ||
                isLetter(n[start]) != r.firstIsLetter)
                continue;
            const bool others = r.others == Others::Letters ? letters && !digits
                                : r.others == Others::Digits ? digits && !letters
                                                             : letters && digits;
            if (!others) continue;
            row = &r;
            break;
        }
        if (!row) {
            failed = true;
            break;
        }
        recorded = true;
        const int32_t off = static_cast<int32_t>(start);
        auto lower = [&] { for (size_t i = start; i < pos; ++i) n[i] = char(std::tolower((unsigned char)n[i])); };
        auto upper = [&] { for (size_t i = start; i < pos; ++i) n[i] = char(std::toupper((unsigned char)n[i])); };
        switch (row->part) {
        case TokenPart::Language: lower(); language_ = {off, length}; break;
        case TokenPart::Script:
            lower();
            n[start] = char(std::toupper((unsigned char)n[start]));
            script_ = {off, length};
            break;
        case TokenPart::Region: upper(); region_ = {off, length}; break;
        case TokenPart::Variant: upper(); grow(variants_, off, length); break;
        case TokenPart::KeywordName: lower(); grow(keywords_, off, length); break;
        case TokenPart::KeywordValue: grow(keywords_, off, length); break;
        }
        state = row->next;
    }
    if ((failed || !recorded) && state <= 3) {
        // Not an identifier of the grammar: the whole text is the language.
        language_ = {0, static_cast<int32_t>(len)};
        for (char& ch : n)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    }
    const std::string lang = language();
    const auto& likely = likelyTable();
    auto it = likely.find(lang);
    std::string scriptCandidate = region_.offset >= 0 ? lookup(kScriptOverrides, lang + "_" + ownRegion()) : ownScript();
    if (scriptCandidate.empty() && it != likely.end()) scriptCandidate = it->second.script;
    std::string regionCandidate;
    if (!scriptCandidate.empty()) {
        defaultScript_ = scriptCandidate;
        regionCandidate = lookup(kRegionOverrides, lang + "_" + ownScript());
    } else {
        regionCandidate = ownRegion();
    }
    if (regionCandidate.empty() && it != likely.end()) regionCandidate = it->second.region;
    defaultRegion_ = regionCandidate;
}

std::string LocaleId::part(const Span& s) const {
    if (s.offset < 0) return std::string();
    return name_.substr(size_t(s.offset), size_t(s.length));
}

std::string LocaleId::keywordText() const {
    if (keywords_.offset <= 0) return std::string();
    return name_.substr(size_t(keywords_.offset - 1));
}

std::vector<std::pair<std::string, std::string>> LocaleId::keywords(int32_t& status) const {
    std::vector<std::pair<std::string, std::string>> out;
    if (keywords_.offset < 0) return out;
    // Names follow "@" or ";"; a value runs after "=" over letters, digits
    // and "-".
    size_t p = size_t(keywords_.offset);
    const size_t end = size_t(keywords_.offset + keywords_.length);
    while (p < end) {
        size_t q = p;
        while (q < name_.size() && isAlnum(name_[q])) ++q;
        std::string key = name_.substr(p, q - p), value;
        if (q < name_.size() && name_[q] == '=') {
            size_t v = q + 1, w = v;
            while (w < name_.size() && (isAlnum(name_[w]) || name_[w] == '-')) ++w;
            value = name_.substr(v, w - v);
            q = v;
            while (q < end && isAlnum(name_[q])) ++q;
        }
        // A name without "=" and a value cannot be read.
        if (value.empty()) glob::mergeStatus(status, glob::kUnexpectedToken);
        out.emplace_back(std::move(key), std::move(value));
        p = q + 1;
    }
    return out;
}

bool LocaleId::keyword(const std::string& key, std::string& value) const {
    for (auto& [k, v] : keywords())
        if (k == key) {
            value = v;
            return true;
        }
    return false;
}

std::string LocaleId::component(int which) const {
    switch (which) {
    case kName: return name_;
    case kLanguage: return language();
    case kScript: return ownScript();
    case kDefaultScript: return defaultScript_;
    case kRegion: return ownRegion();
    case kDefaultRegion: return defaultRegion_;
    case kVariants: return variants();
    }
    return std::string();
}

std::string LocaleId::script(int32_t& status) const {
    if (script_.offset >= 0) return ownScript();
    status = glob::kUsingFallbackWarning;
    return defaultScript_;
}

std::string LocaleId::region(int32_t& status) const {
    if (region_.offset >= 0) return ownRegion();
    status = glob::kUsingFallbackWarning;
    return defaultRegion_;
}

int LocaleId::direction() const {
    int32_t s = 0;
    auto it = kDirections.find(script(s));
    return it == kDirections.end() ? 1 : it->second;
}

std::string dataLocaleName(const LocaleId& id) {
    std::string n = id.name();
    const size_t at = n.find('@');
    for (size_t i = 0; i < n.size() && i < at; ++i)
        if (n[i] == '-') n[i] = '_';
    return n;
}

uint32_t scoreLocaleMatch(const LocaleId& requested, const LocaleId& candidate, const std::string& service) {
    if (requested.language() != candidate.language()) return 0;
    int32_t s1 = 0, s2 = 0, r1 = 0, r2 = 0;
    int64_t score = 0x8100;
    if (requested.script(s1) == candidate.script(s2)) score += 0x4000;
    const std::string candRegion = candidate.region(r2);
    if (requested.region(r1) == candRegion) score += 0x2000;
    const bool ui = service == kUserInterface;
    const bool candExplicit = r2 == 0, reqExplicit = r1 == 0;
    if (!ui && candExplicit) score += 0x1000;
    if (requested.variants() == candidate.variants()) score += 0x400;
    if (ui) {
        if (candExplicit == reqExplicit) score += 0x800;
    } else {
        if (!candidate.defaultRegion().empty() && candidate.defaultRegion() == candRegion) score += 0x800;
        std::string a, b;
        if (!service.empty() && requested.keyword(service, a) && candidate.keyword(service, b) && a == b)
            score += 0x200;
    }
    auto kw = [](const LocaleId& l, const std::string& k) {
        std::string v;
        l.keyword(k, v);
        return v;
    };
    for (auto& [k, v] : requested.keywords()) score += kw(candidate, k) == v ? 1 : -1;
    for (auto& [k, v] : candidate.keywords()) score += kw(requested, k) == v ? 1 : -1;
    return score < 0 ? 0 : uint32_t(score);
}

LocaleId currentLocale() {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string name;
    for (const char* v : vars) {
        const char* value = std::getenv(v);
        if (value && *value) {
            name = value;
            break;
        }
    }
    name = name.substr(0, name.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") name = "en_US";
    return LocaleId(name);
}

const std::vector<LocaleId>& availableLocaleCache() {
    static const std::vector<LocaleId> cache = [] {
        std::vector<LocaleId> out;
        const int32_t n = uloc_countAvailable();
        out.reserve(size_t(n));
        for (int32_t i = 0; i < n; ++i) out.emplace_back(uloc_getAvailable(i));
        return out;
    }();
    return cache;
}

LocaleId findBestLocale(const LocaleId& requested, const std::string& service, int32_t& status,
                        bool* usedDefault) {
    const auto& cache = availableLocaleCache();
    if (usedDefault) *usedDefault = false;
    if (requested.name().empty()) {
        if (usedDefault) *usedDefault = true;
        return currentLocale();
    }
    const LocaleId* best = nullptr;
    uint32_t bestScore = 0;
    for (const LocaleId& c : cache) {
        const uint32_t s = scoreLocaleMatch(requested, c, service);
        if (!best || s > bestScore) {
            best = &c;
            bestScore = s;
        }
    }
    if (!best || bestScore < 0xC000) {
        if (!glob::failed(status)) status = glob::kUsingDefaultWarning;
        if (usedDefault) *usedDefault = true;
        return currentLocale();
    }
    if (!requested.hasKeywords()) {
        if (bestScore < 0xE400) glob::mergeStatus(status, glob::kUsingFallbackWarning);
        return *best;
    }
    std::string keywords = requested.keywordText();
    std::string calendar;
    if (requested.keyword("calendar", calendar)) {
        const std::string old = "calendar=" + calendar;
        const size_t at = keywords.find(old);
        const std::string mapped = lookup(kCalendarNames, calendar);
        if (at != std::string::npos) {
            if (!mapped.empty()) {
                keywords.replace(at, old.size(), "calendar=" + mapped);
            } else {
                // Calendars the locale data does not know are dropped.
                static const char* const known[] = {"gregorian", "buddhist", "chinese", "coptic", "dangi",
                                                     "ethioaa", "ethiopic", "hebrew", "indian", "islamic",
                                                     "islamic-civil", "islamic-rgsa", "islamic-tbla",
                                                     "islamic-umalqura", "iso8601", "japanese", "persian", "roc"};
                bool ok = false;
                for (const char* k : known) ok = ok || calendar == k;
                if (!ok) {
                    keywords.erase(at, old.size());
                    if (keywords.size() > 1 && keywords[1] == ';') keywords.erase(1, 1);
                    if (keywords == "@") keywords.clear();
                }
            }
        }
    }
    return LocaleId(best->name() + keywords);
}

LocaleId actualLocaleFor(const LocaleId& requested, const std::string& service, int32_t& status,
                         bool* usedDefault) {
    if (requested.name() == "i-default") {
        if (usedDefault) *usedDefault = true;
        return currentLocale();
    }
    return findBestLocale(requested, service, status, usedDefault);
}

std::vector<std::string> availableLocaleNames(const std::string& service, int32_t& status) {
    static std::mutex lock;
    static std::map<std::string, std::vector<std::string>> known;
    std::lock_guard<std::mutex> hold(lock);
    auto it = known.find(service);
    if (it != known.end()) return it->second;
    std::vector<std::string> out;
    // A locale is available for a service when it is its own best match.
    for (const LocaleId& c : availableLocaleCache()) {
        int32_t s = 0;
        if (actualLocaleFor(c, service, s).name() == c.name()) out.push_back(c.name());
    }
    (void)status;
    known[service] = out;
    return out;
}

int orderPreferredLocales(const std::vector<std::string>& want, std::vector<std::string>& have,
                          const std::string& service, int32_t& status) {
    (void)status;
    if (want.empty() || have.empty()) return 0;
    auto score = [&](const std::string& a, const std::string& b) {
        if (a.empty() && b.empty()) return uint32_t(0xFE00);
        return scoreLocaleMatch(LocaleId(a), LocaleId(b), service);
    };
    size_t placed = 0;
    size_t w = 0;
    while (w < want.size()) {
        size_t runEnd = w + 1;
        while (runEnd < want.size() && score(want[w], want[runEnd]) >= 0xC000) ++runEnd;
        for (uint32_t threshold : {0xFE00u, 0xE400u, 0xC000u}) {
            for (size_t i = w; i < runEnd; ++i) {
                for (;;) {
                    size_t bestAt = have.size();
                    uint32_t best = 0;
                    for (size_t h = placed; h < have.size(); ++h) {
                        const uint32_t s = score(want[i], have[h]);
                        if (s >= threshold && (bestAt == have.size() || s > best)) {
                            bestAt = h;
                            best = s;
                        }
                    }
                    if (bestAt == have.size()) break;
                    std::string moved = have[bestAt];
                    have.erase(have.begin() + long(bestAt));
                    have.insert(have.begin() + long(placed), moved);
                    ++placed;
                }
            }
        }
        w = runEnd;
    }
    return int(placed);
}

} // namespace qeldevice
