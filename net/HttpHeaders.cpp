#include "net/HttpHeaders.h"

#include <strings.h>

namespace coreplayer {

static bool equalNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

HttpHeaders::HttpHeaders(const std::string& text, int mode) {
    if (text.empty())
        return;
    switch (mode) {
    case kAsIs:
        text_ = text;
        break;
    case kWithContentType:
        text_ = "Content-Type: " + text;
        break;
    case kCustomOnly: {
        size_t eol = text.find_first_of("\r\n");
        if (eol == std::string::npos)
            return;
        size_t start = text.find_first_not_of("\r\n", eol);
        if (start == std::string::npos)
            return;
        text_ = text.substr(start);
        break;
    }
    default:
        return;
    }
    if (text_.back() != '\r' && text_.back() != '\n')
        text_ += "\r\n";
    has_ = true;
}

bool HttpHeaders::getValue(const std::string& name, std::string& out) const {
    out.clear();
    if (!has_ || name.empty())
        return false;
    const std::string& t = text_;
    for (size_t line = 0; line < t.size();) {
        if (line + name.size() < t.size() && strncasecmp(t.c_str() + line, name.c_str(), name.size()) == 0 &&
            t[line + name.size()] == ':') {
            size_t v = line + name.size() + 1;
            while (v < t.size() && (t[v] == ' ' || t[v] == '\t' || t[v] == '\r' || t[v] == '\n'))
                v++;
            size_t end = t.find_first_of("\r\n", v);
            if (end != std::string::npos) { // a value without a line end is not collected
                if (!out.empty())
                    out += ", ";
                out += t.substr(v, end - v);
            }
        }
        size_t lf = t.find('\n', line);
        if (lf == std::string::npos)
            break;
        line = lf + 1;
    }
    return !out.empty();
}

bool HttpHeaders::getHeaderNames(std::vector<std::string>& out) const {
    out.clear();
    if (!has_)
        return false;
    const std::string& t = text_;
    size_t line = 0;
    while (line < t.size()) {
        size_t colon = t.find(':', line);
        if (colon == std::string::npos) {
            out.clear();
            return false;
        }
        out.push_back(t.substr(line, colon - line));
        size_t eol = t.find_first_of("\r\n", colon);
        if (eol == std::string::npos)
            break;
        line = t.find_first_not_of("\r\n", eol);
        if (line == std::string::npos)
            break;
    }
    return true;
}

static const char* const kRefused[] = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location",
    "Content-Range", "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate",
    "Proxy-Authorization", "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding",
    "Upgrade", "URI", "Vary", "Via", "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE",
    "OPTIONS", "TRACE", "x-tevix-version", "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive",
    "User-Agent", "CONNECT", "Cookie", "HEAD", "Request-Range", "Proxy-Connection", "Origin",
    "If-Modified-Since",
};

bool isRefusedRequestHeader(const std::string& name) {
    if (strncasecmp(name.c_str(), "Sec-", 4) == 0)
        return true;
    for (const char* r : kRefused)
        if (equalNoCase(name, r))
            return true;
    return false;
}

bool isConditionalRequestHeader(const std::string& name) {
    for (const char* c : {"If-None-Match", "If-Modified-Since", "If-Match", "If-Range", "If-Unmodified-Since", "Range"})
        if (equalNoCase(name, c))
            return true;
    return false;
}

static bool printable(const std::string& s, unsigned char low) {
    for (unsigned char c : s)
        if (c < low || c > 126)
            return false;
    return true;
}

RequestHeaderResult buildRequestHeaderText(const std::vector<std::pair<std::string, std::string>>& pairs,
                                           const std::string* contentType,
                                           const std::function<bool(const std::string&)>& filter,
                                           bool stopAtRefusal) {
    RequestHeaderResult r;
    std::vector<std::pair<std::string, std::string>> list; // newest first
    std::string typeHeader;
    bool haveTypeHeader = false;
    auto refuse = [&](const std::string& what) {
        if (!r.refused) {
            r.refused = true;
            r.refusedText = what;
        }
        return stopAtRefusal;
    };
    for (const auto& [rawName, value] : pairs) {
        if (rawName.empty() || value.empty())
            continue;
        if (!printable(value, 32)) {
            if (refuse(value))
                return r;
            continue;
        }
        std::string name = rawName;
        bool badName = false;
        for (char& c : name) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u < 33 || u > 126 || c == ':')
                badName = true;
            if (c == '_')
                c = '-';
        }
        if (badName || (filter ? filter(name) : isRefusedRequestHeader(name))) {
            if (refuse(rawName))
                return r;
            continue;
        }
        if (equalNoCase(name, "Content-Type")) {
            typeHeader = value;
            haveTypeHeader = true;
            continue;
        }
        bool replaced = false;
        for (auto& entry : list)
            if (strcasecmp(entry.first.c_str(), name.c_str()) == 0) {
                entry.second = value;
                replaced = true;
                break;
            }
        if (!replaced)
            list.insert(list.begin(), {name, value});
    }
    std::string type = "application/x-www-form-urlencoded";
    if (contentType && !contentType->empty()) {
        if (printable(*contentType, 32)) {
            type = *contentType;
            r.explicitContentType = true;
        } else if (refuse(*contentType)) {
            return r;
        }
    }
    if (haveTypeHeader) {
        type = typeHeader;
        r.explicitContentType = true;
    }
    r.text = type;
    for (const auto& [name, value] : list)
        r.text += "\r\n" + name + ": " + value;
    return r;
}

void forEachRequestHeaderLine(const std::string& text, const std::function<void(const std::string&)>& first,
                              const std::function<void(const std::string&, const std::string&)>& each) {
    size_t pos = 0;
    bool isFirst = true;
    while (pos < text.size()) {
        size_t eol = text.find_first_of("\r\n", pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        if (isFirst) {
            if (first)
                first(line);
            isFirst = false;
        } else {
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t v = colon + 1;
                while (v < line.size() && line[v] == ' ')
                    v++;
                each(line.substr(0, colon), line.substr(v));
            }
        }
        if (eol == std::string::npos)
            break;
        pos = text.find_first_not_of("\r\n", eol);
        if (pos == std::string::npos)
            break;
    }
}

} // namespace coreplayer
