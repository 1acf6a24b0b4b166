/*
 * Parses language tags, fills in scripts and builds the preferred language list.
 * getPreferredLanguages takes its sources from the setting or from the environment, runs each
 * through LocaleTag::parse and format, and caches the joined text. The setting and the cache sit
 * in one object behind one mutex, and changing the setting drops the cache. Later changes to the
 * environment are not seen while a cached list exists.
 */
#include "platform/base/LocaleTag.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

namespace {

// Works on ASCII alone, whatever the C locale. The terminating zero is not alphanumeric, so the
// scan in parse stops there.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool hasScriptSubtag(const std::string& language) {
    static const char* const kLanguages[] = {"az", "bs", "ha", "iu", "sr", "tg", "uz"};
    for (const char* l : kLanguages) {
        if (language == l)
            return true;
    }
    return false;
}

// Expects a lower-case language and an upper-case region, so parse calls it last. Some regions
// override a script given in the text: "zh-Hans-TW" ends with Hant.
void applyDefaultScript(LocaleTag& tag) {
    const std::string& l = tag.language;
    const std::string& r = tag.region;
    if (tag.script.empty()) {
        if (l == "az" || l == "bs" || l == "sr" || l == "tg" || l == "uz")
            tag.script = "Cyrl";
        else if (l == "iu")
            tag.script = "Cans";
    }
    // Ghana and Niger force Latn; for other regions a given script stays.
    if (l == "ha" && (r == "GH" || r == "NE" || tag.script.empty()))
        tag.script = "Latn";
    if (l == "zh") {
        if (r == "CN" || r == "SG")
            tag.script = "Hans";
        else if (r == "TW" || r == "HK" || r == "MO")
            tag.script = "Hant";
        else if (tag.script.empty())
            tag.script = "Hans";
    }
    if (l == "mn") {
        if (r == "CN")
            tag.script = "Mong";
        else if (r == "SG")
            tag.script = "Cyrl";
    }
    if (l == "pa") {
        if (r == "PK")
            tag.script = "Arab";
        else if (r == "IN")
            tag.script = "Guru";
    }
}

struct PreferredLanguages {
    std::mutex lock;
    std::vector<std::string> setting;
    std::optional<std::string> cached;
};

// The object is built on first use, and the language makes that step thread-safe. Its fields may
// be touched only with the lock held.
PreferredLanguages& preferred() {
    static PreferredLanguages p;
    return p;
}

// A POSIX locale name ("de_DE.UTF-8@euro") as a tag text ("de_DE"); the
// C and POSIX locales name no language.
std::string localeNameToTag(const std::string& name) {
    std::string tag = name.substr(0, name.find_first_of(".@"));
    if (tag == "C" || tag == "POSIX")
        return std::string();
    return tag;
}

std::vector<std::string> environmentLanguages() {
    std::vector<std::string> out;
    // LANGUAGE is a colon-separated priority list; it only counts with a
    // real locale chosen, as in the C library's own message lookup.
    const char* chosen = nullptr;
    // The first variable that is set and not empty wins, even if it names the C locale; the later
    // ones are then not consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    // With C or POSIX chosen the list stays empty, so getPreferredLanguages ends with "en".
    if (!chosen || localeNameToTag(chosen).empty())
        return out;
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        std::string all(list);
        size_t start = 0;
        // The <= lets a last empty piece be read; end + 1 then passes the size and ends the loop.
        // "de_AT::de" gives de_AT and de.
        while (start <= all.size()) {
            size_t end = all.find(':', start);
            if (end == std::string::npos)
                end = all.size();
            std::string tag = localeNameToTag(all.substr(start, end - start));
            if (!tag.empty())
                out.push_back(tag);
            start = end + 1;
        }
    }
    if (out.empty())
        out.push_back(localeNameToTag(chosen));
    return out;
}

} // namespace

bool LocaleTag::parse(const char* text) {
    language.clear();
    script.clear();
    region.clear();
    if (!text)
        return false;

    // The part last accepted: 0 none, 1 language, 2 script, 3 region. Nothing may follow a region,
    // so a fourth part fails.
    int state = 0;
    const char* p = text;
    for (;;) {
        const char* start = p;
        while (isAsciiAlnum(*p))
            ++p;
        const std::string part(start, size_t(p - start));
        const size_t n = part.size();
        // The length alone decides what a part is, so digits pass as well: "es-419" has the region
        // 419.
        if (state == 0 && (n == 2 || n == 3)) {
            language = part;
            state = 1;
        } else if ((state == 1 || state == 2) && (n == 2 || n == 3)) {
            region = part;
            state = 3;
        } else if (state == 1 && n == 4) {
            script = part;
            state = 2;
        } else {
            language.clear();
            script.clear();
            region.clear();
            return false;
        }
        if (*p == 0)
            break;
        ++p; // exactly one separator
        // One trailing separator is accepted, as in "de_". Two in a row leave an empty part, which
        // fails.
        if (*p == 0)
            break;
    }

    for (char& c : language)
        c = lower(c);
    for (size_t i = 0; i < script.size(); ++i)
        script[i] = i == 0 ? upper(script[i]) : lower(script[i]);
    for (char& c : region)
        c = upper(c);
    applyDefaultScript(*this);
    return true;
}

std::string LocaleTag::format(const char* separator) const {
    std::string out = language;
    // Chinese shows its script only without a region: "zh" gives "zh-Hans", but "zh_TW" gives
    // "zh-TW".
    if (!script.empty() && (hasScriptSubtag(language) || (language == "zh" && region.empty())))
        out.append(separator).append(script);
    if (!region.empty())
        out.append(separator).append(region);
    return out;
}

std::string LocaleTag::formatLanguageScript(const char* separator) const {
    std::string out = language;
    // Here the region is dropped, so Chinese always shows its script: "zh_TW" gives "zh-Hant".
    if (!script.empty() && (hasScriptSubtag(language) || language == "zh"))
        out.append(separator).append(script);
    return out;
}

std::string getPreferredLanguages() {
    PreferredLanguages& p = preferred();
    std::lock_guard<std::mutex> hold(p.lock);
    // Returns a copy made under the lock, so a later change of the setting cannot alter the
    // caller's text.
    if (p.cached)
        return *p.cached;
    const std::vector<std::string> sources = p.setting.empty() ? environmentLanguages() : p.setting;
    std::string list;
    for (const std::string& source : sources) {
        LocaleTag tag;
        // A source that is not a valid tag is left out without failing the list. Duplicates are
        // kept.
        if (!tag.parse(source.c_str()))
            continue;
        if (!list.empty())
            list.push_back(';');
        list += tag.format("-");
    }
    if (list.empty())
        list = "en";
    // The "en" fallback is cached too.
    p.cached = list;
    return list;
}

void setPreferredLanguagesSetting(const std::vector<std::string>& languages) {
    PreferredLanguages& p = preferred();
    std::lock_guard<std::mutex> hold(p.lock);
    p.setting = languages;
    // Reset under the same lock as the assignment, so no reader sees the new setting with the old
    // list.
    p.cached.reset();
}
