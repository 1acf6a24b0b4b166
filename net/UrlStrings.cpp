#include "net/UrlStrings.h"

#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace coreplayer {

std::string escapeUrlForRequest(const std::string& url) {
    const char* blanks = "\t\n\r ";
    size_t start = url.find_first_not_of(blanks);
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

static bool escapeIs(const std::string& t, size_t i, const char* esc) {
    return strncasecmp(t.c_str() + i, esc, std::char_traits<char>::length(esc)) == 0;
}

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
            depth++;
        }
        dots = 0;
        content = false;
        return 0;
    };
    size_t i = 0;
    while (i <= t.size()) {
        if (i == t.size()) {
            if (endSegment() != 0)
                return true;
            break;
        }
        char c = t[i];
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
    if (authority.size() >= n && authority.compare(authority.size() - n, n, port) == 0 &&
        r.port() == (http ? 80 : 443))
        return std::string(http ? "http://" : "https://") + r.host() + r.path() + r.query();
    return url;
}

bool refererAllowed(const std::string& target, const std::string& requester) {
    if (startsWithNoCase(target, "https:") && startsWithNoCase(requester, "https:"))
        return true;
    return startsWithNoCase(requester, "http:") || startsWithNoCase(requester, "app:") ||
           startsWithNoCase(requester, "app-storage:");
}

std::string percentDecode(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); i++) {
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

} // namespace coreplayer
