#include "platform/base/ResourceBundle.h"

#include "platform/base/LocaleTag.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Larger tables are not strings files of an application.
constexpr std::streamoff kTableLimit = 8 << 20;

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kTableLimit) return false;
    in.seekg(0);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return bool(in) || in.eof();
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Blanks and comments ("/* ... */", "// ..." to the line's end); false for
// an unterminated block comment.
bool skipBlanks(const std::string& t, size_t& at) {
    for (;;) {
        while (at < t.size() && isSpace(t[at])) ++at;
        if (t.compare(at, 2, "/*") == 0) {
            size_t end = t.find("*/", at + 2);
            if (end == std::string::npos) return false;
            at = end + 2;
        } else if (t.compare(at, 2, "//") == 0) {
            size_t end = t.find('\n', at);
            at = end == std::string::npos ? t.size() : end + 1;
        } else {
            return true;
        }
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted string with its escapes, or a bare word of letters, digits and
// "_$+/:.-".
bool readString(const std::string& t, size_t& at, std::string& out) {
    out.clear();
    if (at >= t.size()) return false;
    if (t[at] != '"') {
        size_t start = at;
        while (at < t.size() && (std::isalnum(static_cast<unsigned char>(t[at])) || std::string("_$+/:.-").find(t[at]) != std::string::npos))
            ++at;
        out = t.substr(start, at - start);
        return !out.empty();
    }
    ++at;
    while (at < t.size() && t[at] != '"') {
        char c = t[at++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (at >= t.size()) return false;
        char e = t[at++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        case 'U': {
            uint32_t v = 0;
            int n = 0;
            while (n < 4 && at < t.size() && hexValue(t[at]) >= 0) v = v * 16 + uint32_t(hexValue(t[at++])), ++n;
            if (n == 0) return false;
            appendUtf8(out, v);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                uint32_t v = uint32_t(e - '0');
                for (int n = 1; n < 3 && at < t.size() && t[at] >= '0' && t[at] <= '7'; ++n) v = v * 8 + uint32_t(t[at++] - '0');
                appendUtf8(out, v);
            } else {
                out += e; // \" \\ and any other character as itself
            }
        }
    }
    if (at >= t.size()) return false;
    ++at;
    return true;
}

} // namespace

ResourceBundle::ResourceBundle(std::string resourcePath, std::string preferredLanguages)
    : resourcePath_(std::move(resourcePath)), preferred_(std::move(preferredLanguages)) {}

std::optional<std::string> ResourceBundle::pathForLocalizedResource(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    std::string plain = resourcePath_ + "/" + name;
    if (isFile(plain)) return plain;
    const std::string list = preferred_.empty() ? getPreferredLanguages() : preferred_;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        LocaleTag tag;
        if (end > start && tag.parse(list.substr(start, end - start).c_str())) {
            std::string candidate = resourcePath_ + "/" + tag.formatLanguageScript("_") + ".lproj/" + name;
            if (isFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    std::string english = resourcePath_ + "/en.lproj/" + name;
    if (isFile(english)) return english;
    return std::nullopt;
}

std::optional<std::string> ResourceBundle::pathForResource(const std::string& name, const std::string& type) const {
    return pathForLocalizedResource(type.empty() ? name : name + "." + type);
}

std::string ResourceBundle::localizedString(const char* key, const std::string& value, const std::string& table) {
    const std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    auto found = tables_.find(file);
    if (found == tables_.end()) {
        std::string bytes, text;
        std::map<std::string, std::string> entries;
        if (std::optional<std::string> path = pathForLocalizedResource(file);
            path && readFile(*path, bytes) && utf16ToUtf8(bytes, text) && parseStrings(text, entries))
            found = tables_.emplace(file, std::move(entries)).first;
    }
    if (key && found != tables_.end()) {
        auto s = found->second.find(key);
        if (s != found->second.end()) return s->second;
    }
    if (!value.empty()) return value;
    return key ? key : "";
}

bool ResourceBundle::parseStrings(const std::string& t, std::map<std::string, std::string>& entries) {
    entries.clear();
    size_t at = 0;
    // An optional enclosing dictionary's braces.
    if (!skipBlanks(t, at)) return false;
    bool braced = at < t.size() && t[at] == '{';
    if (braced) ++at;
    for (;;) {
        if (!skipBlanks(t, at)) return false;
        if (at >= t.size()) return !braced;
        if (braced && t[at] == '}') {
            ++at;
            return skipBlanks(t, at) && at == t.size();
        }
        std::string key, value;
        if (!readString(t, at, key) || !skipBlanks(t, at)) return false;
        if (at < t.size() && t[at] == '=') {
            ++at;
            if (!skipBlanks(t, at) || !readString(t, at, value) || !skipBlanks(t, at)) return false;
        } else {
            value = key; // "key"; stands for "key" = "key";
        }
        if (at >= t.size() || t[at] != ';') return false;
        ++at;
        entries[key] = value;
    }
}

bool ResourceBundle::utf16ToUtf8(const std::string& bytes, std::string& out) {
    out.clear();
    if (bytes.size() % 2) return false;
    size_t at = 0;
    bool little = false;
    if (bytes.size() >= 2) {
        unsigned char a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
        if (a == 0xFF && b == 0xFE) little = true, at = 2;
        else if (a == 0xFE && b == 0xFF) at = 2;
    }
    auto unit = [&](size_t i) {
        unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? (b << 8 | a) : (a << 8 | b);
    };
    for (; at < bytes.size(); at += 2) {
        uint32_t c = unit(at);
        if (c >= 0xD800 && c < 0xDC00) {
            if (at + 3 >= bytes.size()) return false;
            uint32_t low = unit(at + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        appendUtf8(out, c);
    }
    return true;
}
