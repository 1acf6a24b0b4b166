#include "gc/GCHeap.h"

#include <cctype>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace QzGC {

namespace {

// Skips the spaces, one '=' and more spaces that separate a name from its value.
const char* skipToValue(const char* p) {
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '=')
        p++;
    while (*p == ' ' || *p == '\t')
        p++;
    return p;
}

// Matches `name` at the start of `arg`, followed by the end, spaces or '='. On a
// match `rest` is the inline value (null when there is none).
bool matchOption(const char* arg, const char* name, const char*& rest) {
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    const char* p = arg + n;
    if (*p == '\0') {
        rest = nullptr;
        return true;
    }
    if (*p != ' ' && *p != '=' && *p != '\t')
        return false;
    rest = skipToValue(p);
    return true;
}

// A double that consumes the whole text ("%lf%n").
bool parseDouble(const char* text, double& out) {
    if (!text || !*text)
        return false;
    int used = 0;
    double v = 0;
    if (std::sscanf(text, "%lf%n", &v, &used) != 1 || text[used] != '\0')
        return false;
    if (v != v) // NaN
        return false;
    out = v;
    return true;
}

// "L,M,L,M,...[,L]": at most 7 entries; false when malformed.
bool parseLoad(const char* text, GCHeapConfig& config) {
    if (!text || !*text)
        return false;
    double factors[GCHeapConfig::kNumLoadFactors];
    double bounds[GCHeapConfig::kNumLoadFactors];
    int count = 0;
    const char* p = text;
    for (;;) {
        if (count == GCHeapConfig::kNumLoadFactors)
            return false;
        char* end = nullptr;
        double l = std::strtod(p, &end);
        if (end == p || !(l > 1.0) || l > DBL_MAX)
            return false;
        factors[count] = l;
        bounds[count] = DBL_MAX;
        count++;
        if (*end == '\0')
            break; // a lone last factor
        if (*end != ',')
            return false;
        p = end + 1;
        double m = std::strtod(p, &end);
        if (end == p || !(m >= 0.0) || m > DBL_MAX)
            return false;
        bounds[count - 1] = m;
        if (*end == '\0')
            break;
        if (*end != ',')
            return false;
        p = end + 1;
    }
    // The last given band is unbounded.
    bounds[count - 1] = DBL_MAX;
    for (int i = 0; i < count; i++) {
        config.loadFactors[i] = factors[i];
        config.loadThresholds[i] = bounds[i];
    }
    return true;
}

void reportBad(const char* option, const char* value, const char* expected) {
    std::fprintf(stderr, "memory option %s: ignoring %s%s%s (expected %s)\n", option, value ? "value \"" : "missing value",
                 value ? value : "", value ? "\"" : "", expected);
}

} // namespace

bool GCHeap::parseOption(GCHeapConfig& config, const char* option, const char* value, bool& error) {
    if (!option)
        return false;
    const char* rest = nullptr;
    auto valueOf = [&]() -> const char* { return rest ? rest : value; };

    if (matchOption(option, "-memstats", rest)) {
        config.gcstats = config.autoGCStats = true;
        return true;
    }
    if (matchOption(option, "-memstats-verbose", rest)) {
        config.gcstats = config.autoGCStats = config.verbose = true;
        return true;
    }
    if (matchOption(option, "-eagersweep", rest)) {
        config.eagerSweeping = true;
        return true;
    }
    // Options with one value: parse it into the setting, or report and keep it.
    struct Valued {
        const char* name;
        const char* expected;
        bool (*set)(GCHeapConfig&, const char*);
    };
    static const Valued valued[] = {
        {"-memlimit", "a decimal page count",
         [](GCHeapConfig& c, const char* v) { return GCHeapConfig::parsePages(v, c.heapLimit); }},
        {"-loadCeiling", "a number of at least 1",
         [](GCHeapConfig& c, const char* v) {
             double d = 0;
             return parseDouble(v, d) && d >= 1.0 && (c.loadCeiling = d, true);
         }},
        {"-gcwork", "a number in (0, 1]",
         [](GCHeapConfig& c, const char* v) {
             double d = 0;
             return parseDouble(v, d) && d > 0.0 && d <= 1.0 && (c.gcWorkFraction = d, true);
         }},
    };
    for (const Valued& o : valued) {
        if (!matchOption(option, o.name, rest))
            continue;
        const char* v = valueOf();
        if (!v || !*v || !o.set(config, v)) {
            reportBad(o.name, v && *v ? v : nullptr, o.expected);
            error = true;
        }
        return true;
    }
    if (std::strncmp(option, "-load", 5) == 0) {
        // Any other word starting with "-load" is "-load"; its value follows
        // after spaces or after '='.
        const char* p = option + 5;
        while (*p && *p != ' ' && *p != '\t' && *p != '=')
            p++;
        p = skipToValue(p);
        const char* v = *p ? p : value;
        if (!parseLoad(v, config)) {
            reportBad("-load", v && *v ? v : nullptr, "load,megabytes pairs such as 3,10,2 (at most 7 entries)");
            error = true;
        }
        return true;
    }
    return false;
}

bool GCHeap::parseOptions(GCHeapConfig& config, const char* text, void (*unknown)(const char*, void*), void* ctx) {
    if (!text)
        return true;
    bool ok = true;
    // Words are split on whitespace; an option without an inline value takes the next word.
    char word[256], next[256];
    auto readWord = [](const char*& p, char* out) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            p++;
        size_t n = 0;
        while (*p && !std::isspace(static_cast<unsigned char>(*p))) {
            if (n + 1 < 256)
                out[n++] = *p;
            p++;
        }
        out[n] = '\0';
        return n > 0;
    };
    const char* p = text;
    while (readWord(p, word)) {
        const char* save = p;
        bool haveNext = readWord(p, next);
        // Options that take a separate value consume the next word only when
        // they have no inline one.
        bool takesValue = false;
        for (const char* name : {"-memlimit", "-loadCeiling", "-gcwork"}) {
            if (std::strcmp(word, name) == 0)
                takesValue = true;
        }
        if (std::strcmp(word, "-load") == 0)
            takesValue = true;
        bool error = false;
        bool known = parseOption(config, word, takesValue && haveNext ? next : nullptr, error);
        if (!(takesValue && haveNext))
            p = save;
        if (!known && unknown)
            unknown(word, ctx);
        if (error)
            ok = false;
    }
    return ok;
}

} // namespace QzGC
