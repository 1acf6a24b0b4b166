#include "player/UrlResolution.h"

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
    for (char& c : text)
        if (c == '\\')
            c = '/';

    std::string scheme, rest;
    if (splitScheme(text, scheme, rest)) {
        scheme_ = scheme;
    } else {
        if (!base || !base->valid_)
            return false;
        scheme_ = base->scheme_;
        rest.clear();
        // Relative reference against the base.
        std::string ref = text;
        size_t hashPos = ref.find('#');
        std::string frag = hashPos == std::string::npos ? "" : ref.substr(hashPos);
        if (hashPos != std::string::npos)
            ref = ref.substr(0, hashPos);
        if (ref.compare(0, 2, "//") == 0) {
            rest = ref + frag;
        } else {
            hasAuthority_ = base->hasAuthority_;
            host_ = base->host_;
            port_ = base->port_;
            explicitPort_ = base->explicitPort_;
            size_t q = ref.find('?');
            std::string p = q == std::string::npos ? ref : ref.substr(0, q);
            std::string query = q == std::string::npos ? "" : ref.substr(q);
            if (p.empty()) {
                path_ = base->path_;
                query_ = q == std::string::npos ? base->query_ : query;
            } else if (p[0] == '/') {
                path_ = removeDotSegments(p);
                query_ = query;
            } else {
                std::string dir = base->path_;
                size_t slash = dir.rfind('/');
                dir = slash == std::string::npos ? (hasAuthority_ ? "/" : "") : dir.substr(0, slash + 1);
                path_ = removeDotSegments(dir + p);
                query_ = query;
            }
            fragment_ = frag;
            kind_ = kindOf(scheme_);
            valid_ = true;
            rebuild();
            return true;
        }
    }

    // scheme ":" [ "//" authority ] path [ "?" query ] [ "#" fragment ]
    size_t hashPos = rest.find('#');
    if (hashPos != std::string::npos) {
        fragment_ = rest.substr(hashPos);
        rest = rest.substr(0, hashPos);
    }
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
                    return false;
                for (char c : portText)
                    if (!std::isdigit(static_cast<unsigned char>(c)))
                        return false;
                int port = std::stoi(portText);
                if (port > 65535)
                    return false;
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
        return false;
    valid_ = true;
    rebuild();
    return true;
}

void UrlResolution::rebuild() {
    url_ = scheme_ + ":";
    if (hasAuthority_) {
        url_ += "//" + host_;
        if (explicitPort_)
            url_ += ":" + std::to_string(port_);
    }
    url_ += path_ + query_ + fragment_;
}

std::string UrlResolution::origin() const {
    if (!valid_ || !hasAuthority_ || host_.empty())
        return "";
    return scheme_ + "://" + host_ + "/";
}

std::string UrlResolution::storageDomain() const {
    if (!valid_)
        return "";
    if (kind_ == kFile || host_.empty())
        return "localhost";
    return host_;
}

} // namespace coreplayer
