/*
 * Parses IPv4 and IPv6 text strictly into bytes in network order and writes them back in one
 * spelling, so that two texts for one address come out equal. NetAddress::parse feeds the local
 * parsers; toString and the address tests read the bytes they leave, with kind telling how many of
 * the bytes count. The URL helpers build on that pair: splitHostPort cuts the host out, and parse
 * followed by toString respells it. A constant's initialiser hands canonicalizeUrlIpHost to
 * UrlResolution, so the rewriting is registered without any caller having to ask for it.
 */
#include "net/NetAddress.h"

#include "player/UrlResolution.h"
#include "player/movie/AssetCache.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace coreplayer {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four decimal components below 256 filling [begin, end) exactly.
bool parseIPv4(const char* p, const char* end, uint8_t out[4]) {
    // A leading zero does not mean octal: "010" reads as ten. When the parse fails, out may
    // already hold the components read so far.
    for (int i = 0; i < 4; ++i) {
        if (p == end || !isDigit(*p)) return false;
        uint32_t value = 0;
        while (p != end && isDigit(*p)) {
            value = value * 10 + uint32_t(*p - '0');
            if (value > 255) return false;  // however many digits follow
            ++p;
        }
        out[i] = uint8_t(value);
        if (i < 3) {
            if (p == end || *p != '.') return false;
            ++p;
        }
    }
    return p == end;
}

// Collects at most eight parts first and writes out only when the total length is known, because
// the size of a "::" depends on what follows it. In "fe80::1" the three parts count 2 bytes each,
// so total is 6 and the gap becomes 16 - 6 + 2 = 12 zero bytes: 2 + 12 + 2 fills the 16.
bool parseIPv6(const char* p, const char* end, uint8_t out[16]) {
    enum PartKind { Group, Gap, V4 };
    struct Part {
        PartKind kind;
        uint16_t group;
        uint8_t v4[4];
    } parts[8];
    int count = 0, total = 0;
    bool gap = false, v4 = false;
    while (p != end) {
        if (count == 8 || v4) return false;  // nothing follows eight parts or an address
        const char* start = p;
        uint32_t value = 0;
        int digits = 0;
        Part part{};
        while (p != end && *p != '.' && *p != ':') {
            int h = hexValue(*p);
            if (h < 0 || digits == 4) return false;
            value = value * 16 + uint32_t(h);
            ++digits;
            ++p;
        }
        if (p != end && *p == '.') {
            if (count == 0 || !parseIPv4(start, end, part.v4)) return false;
            part.kind = V4;
            v4 = true;
            total += 4;
            p = end;
        } else if (p != end && *p == ':') {
            if (digits == 0) {
                if (p + 1 == end || p[1] != ':') return false;  // a lone leading ':'
                if (gap) return false;
                gap = true;
                part.kind = Gap;
                total += 2;
                p += 2;
            } else {
                part.kind = Group;
                part.group = uint16_t(value);
                total += 2;
                // A single ':' separates; a "::" stays to be read as the gap.
                if (!(p + 1 != end && p[1] == ':')) {
                    ++p;
                    if (p == end) return false;  // a trailing single ':'
                }
            }
        } else {
            if (digits == 0) return false;
            part.kind = Group;
            part.group = uint16_t(value);
            total += 2;
        }
        parts[count++] = part;
    }
    if (count == 0) return false;
    // The gap was counted as 2 bytes, so it stands for at least one zero group. Without a gap the
    // parts have to fill the 16 bytes exactly.
    if (gap ? total > 16 : total != 16) return false;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        switch (parts[i].kind) {
        case Group:
            out[at++] = uint8_t(parts[i].group >> 8);
            out[at++] = uint8_t(parts[i].group);
            break;
        case V4:
            std::memcpy(out + at, parts[i].v4, 4);
            at += 4;
            break;
        case Gap: {
            int zeros = 16 - total + 2;
            std::memset(out + at, 0, size_t(zeros));
            at += zeros;
            break;
        }
        }
    }
    return at == 16;
}

bool allZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

std::string dotted(const uint8_t* b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

// The prefix must be given in lower case, since only the letters of text are folded.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

} // namespace

void NetAddress::reset() {
    std::memset(bytes, 0, sizeof bytes);
    kind = None;
}

bool NetAddress::parse(const std::string& text, bool bracketed) {
    reset();
    if (text.empty()) return false;
    const char* b = text.data();
    const char* e = b + text.size();
    uint8_t v6[16] = {};
    bool ok;
    if (bracketed)
        ok = text.size() >= 2 && b[0] == '[' && e[-1] == ']' && parseIPv6(b + 1, e - 1, v6);
    else
        ok = b[0] != '[' && parseIPv6(b, e, v6);
    if (ok) {
        std::memcpy(bytes, v6, 16);
        kind = IPv6;
        return true;
    }
    // parseIPv4 writes straight into bytes, so after a failure the reset below has to clear the
    // components already stored.
    if (parseIPv4(b, e, bytes)) {
        kind = IPv4;
        return true;
    }
    reset();
    return false;
}

// The memory behind address must be as large as its family implies, because the family alone
// decides which structure is read. A null pointer or another family leaves the object empty.
bool NetAddress::fromSocketAddress(const sockaddr* address) {
    reset();
    if (!address) return false;
    if (address->sa_family == AF_INET6) {
        std::memcpy(bytes, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        kind = IPv6;
        return true;
    }
    if (address->sa_family == AF_INET) {
        std::memcpy(bytes, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        kind = IPv4;
        return true;
    }
    return false;
}

std::string NetAddress::toString() const {
    if (kind == IPv4) return dotted(bytes);
    if (kind != IPv6) return {};
    if (isUnspecified()) return "[::]";
    if (isLoopback()) return "[::1]";
    if (allZero(bytes, 10) && bytes[10] == 0xFF && bytes[11] == 0xFF)
        return "[::ffff:" + dotted(bytes + 12) + "]";
    if (isIPv4Compatible()) return "[::" + dotted(bytes + 12) + "]";
    static const char hex[] = "0123456789abcdef";
    std::string out = "[";
    for (int g = 0; g < 8; ++g) {
        unsigned value = unsigned(bytes[2 * g]) << 8 | bytes[2 * g + 1];
        if (g) out += ':';
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            unsigned d = (value >> shift) & 15;
            // Leading zeros of a group are dropped, but its last digit is written even when it is
            // zero: 0x0db8 gives "db8" and 0 gives "0".
            if (d || started || shift == 0) {
                out += hex[d];
                started = true;
            }
        }
    }
    return out + "]";
}

bool NetAddress::isLoopback() const {
    if (kind == IPv4) return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
    return kind == IPv6 && allZero(bytes, 15) && bytes[15] == 1;
}

bool NetAddress::isUnspecified() const {
    if (kind == IPv4) return allZero(bytes, 4);
    return kind == IPv6 && allZero(bytes, 16);
}

bool NetAddress::isIPv4Compatible() const {
    return kind == IPv6 && allZero(bytes, 12) && !isLoopback() && !isUnspecified();
}

bool NetAddress::isLinkLocal() const {
    if (kind == IPv4) return bytes[0] == 169 && bytes[1] == 254;
    // The mask keeps the top two bits of the second byte, so fe80 to febf match.
    return kind == IPv6 && bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80;
}

bool NetAddress::isPrivate() const {
    if (isLinkLocal()) return true;
    // The mask admits 172.16 to 172.31: 31 & 0xF0 is 16, while 32 & 0xF0 is 32.
    if (kind == IPv4)
        return bytes[0] == 10 || (bytes[0] == 172 && (bytes[1] & 0xF0) == 16) ||
               (bytes[0] == 192 && bytes[1] == 168);
    // Takes up where the link-local range stops: fec0 to feff.
    return kind == IPv6 && bytes[0] == 0xFE && bytes[1] >= 0xC0;
}

size_t splitHostPort(const std::string& text, size_t start, std::string& host, int64_t& port) {
    size_t from = start;
    if (from < text.size() && text[from] == '[') {
        // Searching on from the ']' keeps the colons inside an IPv6 address from being taken for
        // the port separator. The host keeps its brackets, the form parse expects when bracketed
        // is set.
        from = text.find(']', from);
        if (from == std::string::npos) return std::string::npos;
    }
    size_t stop = text.find_first_of("/:", from);
    if (stop == std::string::npos) stop = text.size();
    host = text.substr(start, stop - start);
    port = -1;
    if (stop < text.size() && text[stop] == ':') {
        size_t p = stop + 1;
        port = 0;
        while (p < text.size() && isDigit(text[p])) {
            if (port < 100000) port = port * 10 + (text[p] - '0');  // stays above 65535 once there
            ++p;
        }
        return p;
    }
    return stop;
}

bool canonicalizeUrlIpHost(std::string& url) {
    static const char* const schemes[] = {"http://", "https://", "ftp://", "xmlsocket://"};
    for (const char* scheme : schemes) {
        if (!startsWithNoCase(url, scheme)) continue;
        size_t hostStart = std::strlen(scheme);
        std::string host;
        int64_t port;
        size_t rest = splitHostPort(url, hostStart, host, port);
        if (rest == std::string::npos) return false;
        NetAddress address;
        if (!address.parse(host, true)) return false;
        std::string out = scheme + address.toString();
        if (port >= 0 && port < 65536) out += ":" + std::to_string(port);
        url = out + url.substr(rest);
        return true;
    }
    return false;
}

namespace {
// Every URL the player resolves names its IP host in the canonical spelling.
[[maybe_unused]] const bool kUrlHostsCanonical = (UrlResolution::setIpHostCanonicalizer(&canonicalizeUrlIpHost), true);
} // namespace

// An IPv6 address without brackets, such as "::1", has a colon and no bracket, so it returns early
// like a URL. That leaves the first parse below to catch IPv4 and the second to catch "[::1]".
void hostToHttpUrl(std::string& text) {
    size_t colon = text.find(':');
    size_t bracket = text.find('[');
    if (colon != std::string::npos && (bracket == std::string::npos || bracket > colon)) return;
    NetAddress address;
    if (address.parse(text, false) || address.parse(text, true))
        text = "http://" + address.toString();
    else
        text = "http://" + text;
}

void computeSha256(const uint8_t* data, size_t length, uint8_t (&out)[32]) {
    AssetCache::sha256(data, length, out);
}

} // namespace coreplayer
