#include "player/UrlResolution.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace coreplayer {

static std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

static int defaultPort(const std::string& scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    if (scheme == "ftp") return 21;
    if (scheme == "rtmp") return 1935;
    return -1;
}

static UrlResolution::Kind kindOf(const std::string& scheme) {
    if (scheme == "http" || scheme == "https") return UrlResolution::kHttp;
    if (scheme == "ftp") return UrlResolution::kFtp;
    if (scheme == "file") return UrlResolution::kFile;
    if (scheme == "rtmp" || scheme == "rtmps" || scheme == "rtmpt" || scheme == "rtmpe") return UrlResolution::kRtmp;
    if (scheme == "app") return UrlResolution::kApp;
    if (scheme == "app-storage") return UrlResolution::kAppStorage;
    return UrlResolution::kOther;
}

// The scheme of `text` (letters, digits, '+', '-', '.' after a letter, then ':').
static bool splitScheme(const std::string& text, std::string& scheme, std::string& rest) {
    size_t i = 0;
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' ||
                               text[i] == '-' || text[i] == '.'))
        i++;
    if (i >= text.size() || text[i] != ':' || i < 2) // one letter: a drive name, not a scheme
        return false;
    scheme = lower(text.substr(0, i));
    rest = text.substr(i + 1);
    return true;
}

// Removes "." and ".." segments (RFC 3986, section 5.2.4).
static std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> out;
    size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    std::string seg;
    bool trailingSlash = false;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        seg = path.substr(i, j - i);
        trailingSlash = false;
        if (seg == ".") {
            trailingSlash = true;
        } else if (seg == "..") {
            if (!out.empty())
                out.pop_back();
            trailingSlash = true;
        } else if (!(seg.empty() && i == 0 && absolute)) {
            out.push_back(seg);
        }
        i = j + 1;
    }
    std::string r = absolute ? "/" : "";
    for (size_t k = 0; k < out.size(); k++) {
        if (k)
            r += '/';
        r += out[k];
    }
    if (trailingSlash && (r.empty() || r.back() != '/'))
        r += '/';
    return r;
}

UrlResolution::IpHostCanonicalizer UrlResolution::ipHostCanonicalizer_ = nullptr;

void UrlResolution::setIpHostCanonicalizer(IpHostCanonicalizer f) { ipHostCanonicalizer_ = f; }

static bool startsNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

static bool isSeparator(char c) { return c == '/' || c == '\\'; }

// An address of the local network (private, link-local or site-local), which
// names a share of this site rather than one out on the network.
static bool isSiteAddress(const std::string& host) {
    unsigned char b[16];
    if (inet_pton(AF_INET, host.c_str(), b) == 1)
        return b[0] == 10 || (b[0] == 172 && (b[1] & 0xF0) == 16) || (b[0] == 192 && b[1] == 168) ||
               (b[0] == 169 && b[1] == 254);
    std::string h = host.size() > 1 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2)
                                                                                 : host;
    if (inet_pton(AF_INET6, h.c_str(), b) == 1)
        return b[0] == 0xFE && ((b[1] & 0xC0) == 0x80 || (b[1] & 0xC0) == 0xC0);
    return false;
}

// Two leading separators and a server name that is a dotted name or an
// address outside this site: a share out on the network. Its host is that
// name, its path what follows.
bool UrlResolution::classifyShare(const std::string& text) {
    if (text.size() < 3 || !isSeparator(text[0]) || !isSeparator(text[1]))
        return false;
    size_t start = 2;
    while (start < text.size() && isSeparator(text[start]))
        start++;
    size_t stop = start;
    while (stop < text.size() && !isSeparator(text[stop]))
        stop++;
    const std::string server = text.substr(start, stop - start);
    if (server.empty())
        return false;
    bool digitsOnly = true;
    for (char c : server)
        digitsOnly = digitsOnly && std::isdigit(static_cast<unsigned char>(c));
    if (server.find('.') == std::string::npos && !digitsOnly)
        return false; // a name of this site's network
    if (isSiteAddress(server))
        return false;
    kind_ = kUnc;
    url_ = text;
    scheme_.clear();
    host_ = lower(server);
    path_ = text.substr(stop);
    for (char& c : path_)
        if (c == '\\')
            c = '/';
    port_ = -1;
    valid_ = true;
    return true;
}

// Where the path of a base URL text begins: after the first '/' that
// follows its "//" (one is appended when there is none), else after its
// scheme's ':' (or at the start when there is none).
static size_t pathStartOf(std::string& base) {
    size_t slashes = base.find("//");
    if (slashes != std::string::npos) {
        size_t slash = base.find('/', slashes + 2);
        if (slash == std::string::npos) {
            base += '/';
            return base.size();
        }
        return slash + 1;
    }
    size_t colon = base.find(':');
    return colon == std::string::npos ? 0 : colon + 1;
}

std::string UrlResolution::resolveRelativeText(const std::string& baseUrl, const std::string& rel) {
    std::string copy = baseUrl;
    // A network-path reference keeps only the base's scheme; a query or a
    // fragment alone replaces only the base's query or fragment.
    if (rel.compare(0, 2, "//") == 0) {
        size_t colon = copy.find(':');
        return (colon == std::string::npos ? std::string() : copy.substr(0, colon + 1)) + rel;
    }
    if (!rel.empty() && rel[0] == '#')
        return copy.substr(0, copy.find('#')) + rel;
    if (!rel.empty() && rel[0] == '?')
        return copy.substr(0, std::min(copy.find('?'), copy.find('#'))) + rel;
    copy = copy.substr(0, std::min(copy.find('?'), copy.find('#')));
    const bool authority = copy.find("//") != std::string::npos;
    const size_t pathStart = pathStartOf(copy);
    if (!rel.empty() && rel[0] == '/') {
        copy.resize(pathStart);
        if (authority || (!copy.empty() && copy.back() == '/'))
            return copy + rel.substr(1);
        return copy + rel;
    }
    // Beside the base's last component; leading "../" steps climb out of
    // the base's folders (never above its path) and are consumed. Other
    // segments, "./" among them, are kept as written.
    size_t last = copy.rfind('/');
    copy.resize(last == std::string::npos || last + 1 < pathStart ? pathStart : last + 1);
    std::string rest = rel;
    while (rest.compare(0, 3, "../") == 0) {
        rest.erase(0, 3);
        if (copy.size() > pathStart && copy.back() == '/') {
            size_t prev = copy.rfind('/', copy.size() - 2);
            copy.resize(prev == std::string::npos || prev + 1 < pathStart ? pathStart : prev + 1);
        }
    }
    return copy + rest;
}

bool UrlResolution::resolve(const std::string& input, const UrlResolution* base) {
    clear();
    std::string text = input;
    // Surrounding blanks do not belong to a URL; controls inside it are refused.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    size_t lead = text.find_first_not_of(" \t");
    text = lead == std::string::npos ? "" : text.substr(lead);
    if (text.empty())
        return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    // An archive entry is the URL of the archive that follows the prefix
    // (the entry's own name, after '!', stays in its path).
    while (startsNoCase(text, "jar:"))
        text.erase(0, 4);
    // A network share, written with backslashes or (with no base, or from
    // content that is not on the web) with slashes.
    const bool webBase = base && base->valid_ && base->kind_ == kHttp;
    if (!webBase && (text.compare(0, 2, "\\\\") == 0 || (!base && text.compare(0, 2, "//") == 0)) &&
        classifyShare(text))
        return true;
    for (char& c : text)
        if (c == '\\')
            c = '/';
    std::string scheme, rest;
    if (!splitScheme(text, scheme, rest)) {
        if (!base || !base->valid_ || base->url_.empty())
            return false;
        if (base->kind_ == kUnc && text.compare(0, 2, "//") != 0) {
            std::string share = "//" + base->host_ + base->path_;
            std::string resolved = resolveRelativeText(share, text);
            return classifyShare(resolved) || parse(resolved);
        }
        text = resolveRelativeText(base->url_, text);
    }
    return parse(text);
}

// Reads the parts of an absolute URL text. The text itself is kept as
// written (scheme and host case, "." segments, a missing path); the parts
// are the forms decisions compare: scheme and host in lower case, the path
// with its dot segments resolved.
bool UrlResolution::parse(const std::string& written) {
    std::string text = written;
    if (ipHostCanonicalizer_)
        ipHostCanonicalizer_(text);
    std::string scheme, rest;
    if (!splitScheme(text, scheme, rest))
        return false;
    scheme_ = scheme;
    url_ = text;
    // scheme ":" [ "//" authority ] path [ "?" query ] [ "#" fragment ]
    size_t hashPos = rest.find('#');
    if (hashPos != std::string::npos)
        rest = rest.substr(0, hashPos);
    size_t q = rest.find('?');
    if (q != std::string::npos) {
        query_ = rest.substr(q);
        rest = rest.substr(0, q);
    }
    if (rest.compare(0, 2, "//") == 0) {
        hasAuthority_ = true;
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string authority = slash == std::string::npos ? rest : rest.substr(0, slash);
        path_ = slash == std::string::npos ? "" : rest.substr(slash);
        size_t at = authority.rfind('@');
        if (at != std::string::npos)
            authority = authority.substr(at + 1);
        size_t colon = authority.rfind(':');
        if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
            std::string portText = authority.substr(colon + 1);
            authority = authority.substr(0, colon);
            if (!portText.empty()) {
                if (portText.size() > 5)
                    return fail();
                for (char c : portText)
                    if (!std::isdigit(static_cast<unsigned char>(c)))
                        return fail();
                int port = std::stoi(portText);
                if (port > 65535)
                    return fail();
                port_ = port;
                explicitPort_ = true;
            }
        }
        host_ = lower(authority);
        path_ = removeDotSegments(path_);
        if (path_.empty() && kindOf(scheme_) != kOther)
            path_ = "/";
    } else {
        path_ = rest;
    }
    if (!explicitPort_)
        port_ = defaultPort(scheme_);
    kind_ = kindOf(scheme_);
    if ((kind_ == kHttp || kind_ == kFtp || kind_ == kRtmp) && host_.empty())
        return fail();
    valid_ = true;
    return true;
}

bool UrlResolution::fail() {
    clear();
    return false;
}

std::string UrlResolution::origin() const {
    if (!valid_ || !hasAuthority_ || host_.empty())
        return "";
    return scheme_ + "://" + host_ + (explicitPort_ ? ":" + std::to_string(port_) : "") + "/";
}

std::string UrlResolution::storageDomain() const {
    if (!valid_)
        return "";
    if (kind_ == kFile || host_.empty())
        return "localhost";
    return host_;
}

} // namespace coreplayer
