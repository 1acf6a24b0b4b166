#include "avm1/TargetPaths.h"

#include <vector>

namespace avm1 {

namespace {

constexpr size_t kMaxRecorded = 256;

char16_t lowerAscii(char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c; }

bool hasPrefix(std::u16string_view name, std::u16string_view prefix, bool caseSensitive) {
    if (name.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (caseSensitive ? name[i] != prefix[i] : lowerAscii(name[i]) != prefix[i]) return false;
    return true;
}

int digitValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

} // namespace

void appendLevelName(std::u16string& out, int32_t level) {
    if (level == kGlobalLevel) {
        out += u"_global";
        return;
    }
    out += u"_level";
    for (char c : std::to_string(level)) out.push_back(char16_t(c));
}

std::u16string levelTargetPath(int32_t level, char16_t separator) {
    if (level == 0 && separator == '/') return u"/";
    std::u16string out;
    appendLevelName(out, level);
    return out;
}

std::u16string getTargetPath(const TargetNode* node, char16_t separator, bool lockRootAware,
                             const TargetNode* contextRoot) {
    if (!node) return {};
    std::vector<const TargetNode*> recorded;
    const TargetNode* stop = node;
    while (stop && stop != contextRoot && !stop->isDisplayListRoot() && stop->hasCharacter() &&
           stop->characterKind() != kRootTimelineKind && !(lockRootAware && stop->locksRoot())) {
        recorded.push_back(stop);
        if (recorded.size() == kMaxRecorded) break;
        stop = stop->parent();
    }
    std::u16string out;
    if (stop && stop->parent() && stop->parent()->isDisplayListRoot()) {
        const int32_t level = stop->depth();
        if (!(level == 0 && separator == '/')) appendLevelName(out, level);
    }
    if (!recorded.empty() && out.empty() && separator == '.') out = u"_root";
    for (auto it = recorded.rbegin(); it != recorded.rend(); ++it) {
        out.push_back(separator);
        std::u16string name;
        out += (*it)->instanceName(name) ? name : u"?";
    }
    if (out.empty()) out = separator == '/' ? u"/" : u"_root";
    return out;
}

int32_t parseLevelName(std::u16string_view name, bool lenient, bool caseSensitive) {
    size_t i;
    if (hasPrefix(name, u"_tevix", caseSensitive) || hasPrefix(name, u"_level", caseSensitive)) i = 6;
    else return -1;
    const std::u16string_view rest = name.substr(i);
    if (!lenient) {
        size_t k = 0, dots = 0;
        if (k < rest.size() && rest[k] == '-') ++k;
        for (; k < rest.size() && ((rest[k] >= '0' && rest[k] <= '9') || rest[k] == '.'); ++k)
            if (rest[k] == '.' && ++dots > 1) return -1;
        if (k < rest.size() && rest[k] == '/') ++k;
        if (k != rest.size()) return -1;
    }
    size_t k = 0;
    const bool negative = k < rest.size() && rest[k] == '-';
    if (negative) ++k;
    int64_t v = 0;
    for (; k < rest.size() && rest[k] >= '0' && rest[k] <= '9'; ++k)
        if (v <= INT32_MAX) v = v * 10 + (rest[k] - '0');
    if (v > INT32_MAX) v = INT32_MAX;
    return static_cast<int32_t>(negative ? -v : v);
}

bool parseIntegerRadix(std::u16string_view t, int32_t& out, int radix, bool strict) {
    if (radix < 2 || radix > 36) return false;
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i >= t.size()) return false;
    uint32_t v = 0;
    bool any = false;
    for (; i < t.size(); ++i) {
        const int d = digitValue(t[i]);
        if (d < 0 || d >= radix) {
            if (strict) return false;
            break;
        }
        v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(d);
        any = true;
    }
    out = static_cast<int32_t>(negative ? 0u - v : v);
    return any;
}

} // namespace avm1
