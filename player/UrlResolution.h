#pragma once
// A parsed URL and the resolution of a URL text against a base: what the
// player's loading, access checks and navigation need of URLs. Kinds follow
// the networking layer's numbering.
#include <string>

namespace coreplayer {

class UrlResolution {
public:
    enum Kind { kHttp = 0, kFtp = 1, kFile = 2, kRtmp = 3, kUnc = 4, kApp = 5, kAppStorage = 6, kOther = 7 };

    void clear() { *this = UrlResolution(); }
    // Parses `text`, relative to `base` when it has no scheme of its own
    // (base may be null or invalid: the text is then parsed on its own).
    // False leaves the resolution invalid.
    bool resolve(const std::string& text, const UrlResolution* base = nullptr);

    bool valid() const { return valid_; }
    Kind kind() const { return kind_; }
    const std::string& url() const { return url_; }
    const std::string& scheme() const { return scheme_; } // lower case, without ':'
    const std::string& host() const { return host_; }     // lower case
    int port() const { return port_; }                    // explicit or the scheme's default; -1 none
    bool hasExplicitPort() const { return explicitPort_; }
    const std::string& path() const { return path_; }
    const std::string& query() const { return query_; } // with '?' when present
    // scheme "://" host "/" (empty when the URL has no host).
    std::string origin() const;
    // The storage domain of the settings store: the host, or "localhost" for files.
    std::string storageDomain() const;

private:
    void rebuild();

    bool valid_ = false;
    Kind kind_ = kOther;
    std::string url_, scheme_, host_, path_, query_, fragment_;
    bool hasAuthority_ = false;
    int port_ = -1;
    bool explicitPort_ = false;
};

} // namespace coreplayer
