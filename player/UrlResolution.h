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
    // Leading "jar:" prefixes are dropped. False leaves the resolution invalid.
    bool resolve(const std::string& text, const UrlResolution* base = nullptr);
    // The text of `relative` against the URL text `base`: beside the base's
    // last component, leading "../" steps consumed, other segments kept.
    static std::string resolveRelativeText(const std::string& base, const std::string& relative);
    // The networking layer's rewrite of an IP host into its canonical
    // spelling, applied to every URL text resolved.
    using IpHostCanonicalizer = bool (*)(std::string&);
    static void setIpHostCanonicalizer(IpHostCanonicalizer f);

    bool valid() const { return valid_; }
    Kind kind() const { return kind_; }
    // The URL as written (after resolution), which content sees.
    const std::string& url() const { return url_; }
    const std::string& scheme() const { return scheme_; } // lower case, without ':'
    const std::string& host() const { return host_; }     // lower case
    int port() const { return port_; }                    // explicit or the scheme's default; -1 none
    bool hasExplicitPort() const { return explicitPort_; }
    const std::string& path() const { return path_; }     // dot segments resolved
    const std::string& query() const { return query_; } // with '?' when present
    // scheme "://" host [":" explicit port] "/" (empty when the URL has no host).
    std::string origin() const;
    // The storage domain of the settings store: the host, or "localhost" for files.
    std::string storageDomain() const;

private:
    bool parse(const std::string& text);
    bool classifyShare(const std::string& text);
    bool fail();

    static IpHostCanonicalizer ipHostCanonicalizer_;

    bool valid_ = false;
    Kind kind_ = kOther;
    std::string url_, scheme_, host_, path_, query_;
    bool hasAuthority_ = false;
    int port_ = -1;
    bool explicitPort_ = false;
};

} // namespace coreplayer
