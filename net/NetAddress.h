#pragma once
// One IPv4 or IPv6 address as text and as bytes: parsing the host part of
// URLs, policy hosts and allowDomain entries, the canonical spelling, the
// address classes, and the rewrite of a URL's IP host into canonical form so
// that security comparisons of two spellings of one address agree.
#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr;

namespace coreplayer {

class NetAddress {
public:
    enum Kind : int32_t { IPv4 = 1, IPv6 = 2, None = 3 };

    uint8_t bytes[16] = {};  // IPv4 uses the first 4, network order
    int32_t kind = None;

    void reset();
    // IPv6 first, then IPv4 over the whole text. With bracketed the IPv6
    // text must stand in square brackets, without it it must not.
    bool parse(const std::string& text, bool bracketed);
    bool fromSocketAddress(const sockaddr* address);
    // Dotted decimal; IPv6 in brackets: "::", "::1", "::ffff:a.b.c.d",
    // "::a.b.c.d", else all eight groups in lower-case hex, never shortened.
    std::string toString() const;

    bool isLoopback() const;
    bool isUnspecified() const;
    bool isIPv4Compatible() const;
    bool isLinkLocal() const;
    bool isPrivate() const;
};

// Splits "host:port/rest" (the host bracketed for IPv6). Returns the position
// after the host and port, or std::string::npos when a '[' has no ']'.
// The port is -1 when none is written and 0 when the ':' has no digits.
size_t splitHostPort(const std::string& text, size_t start, std::string& host, int64_t& port);
// Rewrites an http, https, ftp or xmlsocket URL whose host is an IP address
// into the canonical form; true when it was rewritten.
bool canonicalizeUrlIpHost(std::string& url);
// A bare host (or address) becomes an http URL; text with a ':' before any
// '[' is taken as a URL already and left alone.
void hostToHttpUrl(std::string& text);
void computeSha256(const uint8_t* data, size_t length, uint8_t (&out)[32]);

} // namespace coreplayer
