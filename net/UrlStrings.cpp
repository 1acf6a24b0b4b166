/*
 * Stateless functions that test or rewrite URL text. For the sandbox, sandboxFormOf sends a URL
 * that names a sandbox scheme itself to canonicalizeSandboxUrl, and any other non-empty one to
 * resolveSandboxUrl, which joins it to the base and canonicalizes the result. Canonicalizing
 * decodes strictly, resolves the segments and encodes them again, so different spellings of one
 * path end up as the same text. An empty string means there is no sandbox form.
 */
#include "net/UrlStrings.h"

#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace coreplayer {

std::string escapeUrlForRequest(const std::string& url) {
    const char* blanks = "\t\n\r ";
    size_t start = url.find_first_not_of(blanks);
    // Nothing but blanks, or no text at all. Past this point find_last_not_of must find something,
    // so the length computed from it is valid.
    if (start == std::string::npos)
        return "";
    size_t end = url.find_last_not_of(blanks);
    std::string out;
    out.reserve(end - start + 1);
    for (size_t i = start; i <= end; i++) {
        if (url[i] == ' ')
            out += "%20";
        else
            out += url[i];
    }
    return out;
}

// An escape cut short by the end of the text differs at the terminating NUL, so no length check is
// needed as long as i is within the text.
static bool escapeIs(const std::string& t, size_t i, const char* esc) {
    return strncasecmp(t.c_str() + i, esc, std::char_traits<char>::length(esc)) == 0;
}

// The depth starts at 1 and a parent step that brings it to 0 has left the start. Lax, "a/../b"
// runs 2, 1, 2 and passes, while "a/../../b" runs 2, 1, 0 and is reported.
bool hasDotDotSegment(const std::string& t, bool strict) {
    int depth = 1;
    size_t dots = 0;
    bool content = false;
    auto endSegment = [&]() -> int { // 1: parent step found, -1: climbed out (lax), 0: go on
        bool parent = dots == 2 && !content;
        if (parent) {
            if (strict)
                return 1;
            if (--depth < 1)
                return -1;
        } else if (content || dots >= 3) {
            // Three or more dots are an ordinary name. Empty segments and a single dot leave the
            // depth alone, so "a//./.." is back at 1.
            depth++;
        }
        dots = 0;
        content = false;
        return 0;
    };
    size_t i = 0;
    while (i <= t.size()) {
        // The end of the text closes the last segment, so a trailing ".." without a slash is still
        // seen.
        if (i == t.size()) {
            if (endSegment() != 0)
                return true;
            break;
        }
        char c = t[i];
        // The segment in front of the '?' is closed first: "a/..?x" counts as a parent step.
        if (strict && c == '?') {
            return endSegment() != 0;
        }
        if (c == '/' || c == '\\') {
            if (endSegment() != 0)
                return true;
            i++;
        } else if (escapeIs(t, i, "%2F") || escapeIs(t, i, "%5C")) {
            if (endSegment() != 0)
                return true;
            i += 3;
        } else if (c == '.') {
            dots++;
            i++;
        } else if (escapeIs(t, i, "%2E")) {
            dots++;
            i += 3;
        } else if (escapeIs(t, i, "%u002E")) {
            dots++;
            i += 6;
        } else if (escapeIs(t, i, "%C0%AE")) {
            dots++;
            i += 6;
        } else {
            content = true;
            i++;
        }
    }
    return false;
}

std::string stripDefaultPort(const std::string& url) {
    bool http = strncasecmp(url.c_str(), "http:", 5) == 0;
    bool https = strncasecmp(url.c_str(), "https:", 6) == 0;
    if (!http && !https)
        return url;
    UrlResolution r;
    if (!r.resolve(url))
        return url;
    // Only a port written in the authority counts: ":443" further on is
    // part of the path or the query.
    const size_t from = url.find("//") == size_t(http ? 5 : 6) ? size_t(http ? 7 : 8) : size_t(http ? 5 : 6);
    const std::string authority = url.substr(from, url.find_first_of("/?#", from) - from);
    const char* port = http ? ":80" : ":443";
    const size_t n = std::strlen(port);
    // A host that still holds a colon outside brackets ("h:80:80") is no
    // host: rebuilt, it would show its own ":80" as the port next time.
    const std::string& host = r.host();
    const bool bracketed = !host.empty() && host.front() == '[';
    if (bracketed ? host.find(']') != host.size() - 1 : host.find(':') != std::string::npos)
        return url;
    // The written text and the resolved port must both agree. A URL with no written port is
    // returned untouched, not rebuilt from its parts.
    if (authority.size() >= n && authority.compare(authority.size() - n, n, port) == 0 &&
        r.port() == (http ? 80 : 443))
        return std::string(http ? "http://" : "https://") + r.host() + r.path() + r.query();
    return url;
}

bool refererAllowed(const std::string& target, const std::string& requester) {
    if (startsWithNoCase(target, "https:") && startsWithNoCase(requester, "https:"))
        return true;
    // The colon is part of the prefix, so an "https:" requester does not match "http:" here and is
    // refused for a target that is not https.
    return startsWithNoCase(requester, "http:") || startsWithNoCase(requester, "app:") ||
           startsWithNoCase(requester, "app-storage:");
}

std::string percentDecode(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); i++) {
        // Both digits must lie within the text. Decoding is a single pass: "%2541" becomes "%41"
        // and is not decoded again.
        if (t[i] == '%' && i + 2 < t.size() + 0 && std::isxdigit(static_cast<unsigned char>(t[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(t[i + 2]))) {
            out += char(std::stoi(t.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}

bool isSandboxUrl(const std::string& url) {
    return startsWithNoCase(url, "app:/") || startsWithNoCase(url, "app-storage:/");
}

namespace {

// Strict %XX decoding into UTF-8 (as script's decodeURIComponent): a broken
// escape, bytes that are no UTF-8 or a NUL fail.
bool decodeComponentText(const std::string& t, std::string& out) {
    out.clear();
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '%') {
            out += t[i];
            continue;
        }
        if (i + 2 >= t.size() || !std::isxdigit(static_cast<unsigned char>(t[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(t[i + 2])))
            return false;
        out += char(std::stoi(t.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    // The check runs over the decoded bytes, so a character may be written partly raw and partly
    // escaped, and raw bytes are held to the same rules.
    size_t i = 0, n = out.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c == 0)
            return false;
        // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
        // cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // 0xC0 and 0xC1 could only start overlong forms of ASCII. The last test catches a sequence
        // cut off by the end, before the loop below reads past it.
        if (extra < 0 || (c & 0xFE) == 0xC0 || i + size_t(extra) >= n + (extra == 0 ? 1 : 0))
            return false;
        // The mask keeps the lead byte's payload. E2 82 AC has extra 2: 0x02, then 0x82, then
        // 0x20AC.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; k++) {
            unsigned char d = static_cast<unsigned char>(out[i + size_t(k)]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (d & 0x3F);
        }
        bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += size_t(extra) + 1;
    }
    return true;
}

// Script's encodeURIComponent of UTF-8 text.
std::string encodeComponent(const std::string& t) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char ch : t) {
        unsigned char c = static_cast<unsigned char>(ch);
        // strchr also matches the terminating NUL, so the text must hold no zero bytes;
        // decodeComponentText has already refused them.
        if (std::isalnum(c) || std::strchr("-_.!~*'()", ch) != nullptr) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string canonicalizeSandboxUrl(const std::string& url) {
    if (!isSandboxUrl(url))
        return "";
    const size_t colon = url.find(':');
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string rest = url.substr(colon + 1);
    // The cut comes before decoding, so an escaped "%3F" or "%23" stays part of the path.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.compare(0, 2, "//") == 0) {
        const size_t slash = rest.find('/', 2);
        std::string authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!authority.empty() && strcasecmp(authority.c_str(), "localhost") != 0)
            return "";
        if (slash == std::string::npos)
            return "";
        rest = rest.substr(slash);
    }
    std::string path;
    // Decoding before the split makes "%2e%2e" act as ".." and "%2F" as a separator, so neither
    // gets past the clamping below.
    if (!decodeComponentText(rest, path))
        return "";
    std::vector<std::string> kept;
    size_t from = 0;
    while (from <= path.size()) {
        size_t end = path.find('/', from);
        if (end == std::string::npos)
            end = path.size();
        std::string c = path.substr(from, end - from);
        // "app:/a/../../b%20c" keeps "a", drops it, finds nothing more to drop and ends as
        // "app:/b%20c".
        if (c == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (!c.empty() && c != ".") {
            kept.push_back(std::move(c));
        }
        from = end + 1;
    }
    std::string out = scheme + ":";
    for (const std::string& c : kept)
        out += "/" + encodeComponent(c);
    // With no component left the scheme's folder itself is named, as "app:/".
    return kept.empty() ? out + "/" : out;
}

std::string resolveSandboxUrl(const std::string& relative, const std::string& base) {
    if (!isSandboxUrl(base) || relative.find(':') != std::string::npos)
        return "";
    // isSandboxUrl guarantees the base has a ':' and a '/', so end is never npos. With base
    // "app:/d/a.swf", "b" becomes "app:/d/b" and "/b" becomes "app:/b".
    const size_t end = !relative.empty() && relative[0] == '/' ? base.find(':') : base.rfind('/');
    std::string canonical = canonicalizeSandboxUrl(base.substr(0, end + 1) + relative);
    if (canonical.empty())
        return "";
    // Canonicalizing dropped the query, so it is put back from the relative URL, unchanged from
    // the '?' on.
    const size_t query = relative.find('?');
    return query == std::string::npos ? canonical : canonical + relative.substr(query);
}

std::string sandboxFormOf(const std::string& url, const std::string& base) {
    if (isSandboxUrl(url))
        return canonicalizeSandboxUrl(url);
    // An empty URL is kept out of the resolver, which would turn it into the base's folder.
    return url.empty() ? std::string() : resolveSandboxUrl(url, base);
}

} // namespace coreplayer
