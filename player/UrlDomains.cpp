/*
 * Judges posted multipart bodies and reduces URLs to names that can be compared. The body check
 * pulls the boundary out of the content type, escapes it into several regular expressions, tests
 * where the delimiters stand, then splits the body and examines the headers of each inner part.
 * Domain extraction leaves parsing to UrlResolution and rewrites socket URLs and network shares as
 * http URLs, so that one branch handles them all. URL comparison works on text alone, through a
 * normalized copy of each side. No state is kept here between calls; patterns are compiled anew
 * each time.
 */
#include "player/UrlDomains.h"

#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

#include <arpa/inet.h>
#include <cctype>
#include <pcre.h>
#include <vector>

namespace coreplayer {

namespace {

// One compiled pattern; a pattern that fails to compile matches nothing.
class Pattern {
public:
    Pattern(const std::string& source, int options) {
        const char* error = nullptr;
        int offset = 0;
        re_ = pcre_compile(source.c_str(), options, &error, &offset, nullptr);
    }
    ~Pattern() {
        if (re_)
            pcre_free(re_);
    }
    // The object owns the compiled pattern, so a copy would free it twice.
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;
    bool ok() const { return re_ != nullptr; }
    // Match at or after `start`; fills ovector (start, end pairs). -1: none or error.
    int match(const char* s, size_t n, size_t start, int* ovector, int ovecSize) const {
        if (!re_)
            return -1;
        int rc = pcre_exec(re_, nullptr, s, int(n), int(start), 0, ovector, ovecSize);
        return rc;
    }
    bool found(const std::string& s) const {
        int ov[30];
        return match(s.data(), s.size(), 0, ov, 30) >= 0;
    }

private:
    pcre* re_ = nullptr;
};

// Extended syntax ignores blanks in a pattern, so a literal space has to be written escaped.
// DOTALL lets '.' run across line ends, which the header block pattern needs.
constexpr int kSX = PCRE_DOTALL | PCRE_EXTENDED;
constexpr int kIX = PCRE_CASELESS | PCRE_EXTENDED;

std::string escapeBoundary(const std::string& b) {
    std::string out;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : b) {
        if (std::isalnum(c) || c == '_') {
            out += char(c);
        } else if (c < 32 || c >= 127) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += '\\';
            out += char(c);
        }
    }
    return out;
}

// The pattern must contain "%s"; its first occurrence is replaced by plain substitution.
std::string withBoundary(const char* pattern, const std::string& escaped) {
    std::string s(pattern);
    size_t at = s.find("%s");
    return s.substr(0, at) + escaped + s.substr(at + 2);
}

// True when a part has no headers, or has well-formed ones that neither mention "multipart" nor
// carry a filename in Content-Disposition. A part whose header block has no end is not plain.
bool isPlainPart(const std::string& part) {
    if (Pattern("^ \\x0D\\x0A", kSX).found(part))
        return true;
    int ov[30];
    Pattern headers("^ ( .+? \\x0D\\x0A ) ( \\x0D\\x0A | $ )", kSX);
    if (headers.match(part.data(), part.size(), 0, ov, 30) < 0)
        return false;
    // Group 1 includes the CRLF that ends the last header, so each header line in the block is
    // terminated.
    std::string block = part.substr(size_t(ov[2]), size_t(ov[3] - ov[2]));
    // A lone CR or LF is refused because the walk below breaks lines only at CRLF and would miss a
    // header hidden behind one.
    if (Pattern("\\x0D (?! \\x0A)", kSX).found(block) || Pattern("(?<! \\x0D) \\x0A", kSX).found(block))
        return false;
    // Unfold continued header lines.
    std::string unfolded;
    // A header split as "form-data;", CRLF, " filename=x" becomes "form-data; filename=x", so the
    // filename test sees it on the Content-Disposition line. The block's final CRLF has nothing
    // after it and is kept.
    for (size_t i = 0; i < block.size();) {
        if (block.compare(i, 2, "\r\n") == 0 && i + 2 < block.size() && (block[i + 2] == ' ' || block[i + 2] == '\t')) {
            i += 2;
            while (i < block.size() && (block[i] == ' ' || block[i] == '\t'))
                i++;
            unfolded += ' ';
        } else {
            unfolded += block[i++];
        }
    }
    if (Pattern("\\x0D\\x0A [^\\:\\x0D\\x0A]+ \\x0D\\x0A", kSX).found(unfolded))
        return false;
    Pattern multipart("multipart", PCRE_CASELESS);
    Pattern disposition("^ \\s* Content-Disposition \\s* : \\s* ( .* )", kIX);
    Pattern filename("filename", PCRE_CASELESS);
    size_t start = 0;
    while (start <= unfolded.size()) {
        size_t end = unfolded.find("\r\n", start);
        std::string line = unfolded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (multipart.found(line))
            return false;
        if (disposition.match(line.data(), line.size(), 0, ov, 30) >= 0) {
            std::string value = line.substr(size_t(ov[2]), size_t(ov[3] - ov[2]));
            if (filename.found(value))
                return false;
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return true;
}

} // namespace

// An empty body yields 0 whatever its type, while a non-empty one without a content type yields 1.
// Once the type says multipart, a missing boundary or failed test gives 1, and only reaching the
// end gives 0.
int checkMultipartBody(const std::string& contentType, const char* body, size_t length) {
    if (length == 0)
        return 0;
    if (contentType.empty() || !body)
        return 1;
    if (!Pattern("multipart", PCRE_CASELESS).found(contentType))
        return 0;
    int ov[30];
    std::string boundary;
    Pattern plain("; \\s* boundary \\s* = \\s* ( [\\'\\+\\-\\.0-9A-Z\\_a-z]{1,70} ) ( ; | $ )", kIX);
    Pattern quoted("; \\s* boundary \\s* = \\s* \" ( [\\ \\'\\(\\)\\+\\,\\-\\.\\/0-9\\:\\=\\?A-Z\\_a-z]{1,70} ) \" ( ; | $ )",
                   kIX);
    if (plain.match(contentType.data(), contentType.size(), 0, ov, 30) >= 0) {
        boundary = contentType.substr(size_t(ov[2]), size_t(ov[3] - ov[2]));
    } else if (quoted.match(contentType.data(), contentType.size(), 0, ov, 30) >= 0) {
        boundary = contentType.substr(size_t(ov[2]), size_t(ov[3] - ov[2]));
        // A quoted boundary may contain spaces but not end in one; clearing it leads to the same
        // result as having none.
        if (!boundary.empty() && boundary.back() == ' ')
            boundary.clear();
    }
    if (boundary.empty())
        return 1;
    std::string esc = escapeBoundary(boundary);

    // Delimiters must stand at the start of their lines with nothing after them.
    int verdict = 1;
    Pattern midLine(withBoundary("(?<= [^\\x0D\\x0A] ) -- %s", esc), kSX);
    Pattern trailing(withBoundary("-- %s ( [\\ \\t]* [^\\x0D\\x0A\\ \\t]+ )", esc), kSX);
    Pattern afterClose(withBoundary("-- %s -- [\\ \\t]* [^\\x0D\\x0A\\ \\t]+", esc), kSX);
    // In these three patterns a match counts against the body. A pattern that failed to compile
    // would match nothing and let the body through, hence the explicit test.
    if (!midLine.ok() || !trailing.ok() || !afterClose.ok())
        return 1;
    if (midLine.match(body, length, 0, ov, 30) >= 0) {
        // One extra dash at the start of a line is tolerated: with boundary "B", CRLF followed by
        // "---B" matches at offset 3, after a '-' that directly follows the CRLF. A boundary made
        // only of dashes gets no such allowance.
        bool onlyDashes = boundary.find_first_not_of('-') == std::string::npos;
        int at = ov[0];
        bool afterCrLfDash = at >= 3 && body[at - 3] == '\r' && body[at - 2] == '\n' && body[at - 1] == '-';
        if (onlyDashes || !afterCrLfDash)
            verdict = 0;
    }
    if (verdict == 1 && trailing.match(body, length, 0, ov, 30) >= 0) {
        std::string text(body + ov[2], size_t(ov[3] - ov[2]));
        // Only the closing "--" may follow directly. Leading blanks belong to the group, so " --"
        // is refused as well.
        if (text != "--")
            verdict = 0;
    }
    // After "--B-- x" the previous test captures just "--" and passes; this one finds the "x".
    if (verdict == 1 && afterClose.match(body, length, 0, ov, 30) >= 0)
        verdict = 0;
    // The local verdict runs opposite to the return value: 1 means the delimiters passed.
    if (verdict < 1)
        return 1;

    // Split at every delimiter; the parts between the first and the last piece.
    Pattern split(withBoundary("( \\x0D\\x0A )? -- %s ( -- )? [\\ \\t]* ( \\x0D\\x0A )?", esc), kSX);
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= length) {
        int rc = split.match(body, length, pos, ov, 30);
        if (rc < 0)
            break;
        // With boundary "B", the body "--B", CRLF, "H: v", CRLF, CRLF, "x", CRLF, "--B--" gives
        // three pieces: an empty one, the part from "H: v" to "x", and an empty one. Fewer than
        // three means no two delimiters enclose a part.
        pieces.emplace_back(body + pos, size_t(ov[0]) - pos);
        size_t next = size_t(ov[1]);
        if (next == pos && ov[1] == ov[0])
            next++; // an empty match cannot stall the walk
        pos = next;
    }
    pieces.emplace_back(body + std::min(pos, length), length - std::min(pos, length));
    if (pieces.size() < 3)
        return 1;
    for (size_t i = 1; i + 1 < pieces.size(); i++)
        if (!isPlainPart(pieces[i]))
            return 1;
    return 0;
}

bool hasNetworkUrlScheme(const std::string& url) {
    return startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://") || startsWithNoCase(url, "ftp://") ||
           startsWithNoCase(url, "rtmp://");
}

// Converts an address to binary and back, so different spellings give one text:
// "[0:0:0:0:0:0:0:1]" becomes "::1", without brackets. Returns an empty string when the host is
// not an address.
static std::string canonicalAddress(const std::string& host) {
    std::string h = host;
    if (h.size() > 2 && h.front() == '[' && h.back() == ']')
        h = h.substr(1, h.size() - 2);
    unsigned char buf[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET6, h.c_str(), buf) == 1 && inet_ntop(AF_INET6, buf, out, sizeof out))
        return out;
    if (inet_pton(AF_INET, h.c_str(), buf) == 1 && inet_ntop(AF_INET, buf, out, sizeof out))
        return out;
    return "";
}

// A network URL that fails to resolve has an empty host and yields an empty string. Text that is
// neither a network URL, a socket URL nor a share comes back unchanged.
std::string extractUrlDomain(const std::string& url, bool exactHost) {
    if (hasNetworkUrlScheme(url)) {
        UrlResolution r;
        r.resolve(url);
        std::string host = r.host();
        std::string ip = canonicalAddress(host);
        if (!ip.empty())
            return ip;
        if (exactHost || host.find('%') != std::string::npos)
            return host;
        std::string trimmed = host;
        while (!trimmed.empty() && trimmed.back() == '.')
            trimmed.pop_back();
        size_t dots = 0;
        for (char c : trimmed)
            dots += c == '.';
        if (dots >= 2)
            return host.substr(host.find('.') + 1);
        return host;
    }
    // The prefix is 12 characters long. The recursion ends at once, since the rewritten text takes
    // the http branch, where parsing also removes a port.
    if (startsWithNoCase(url, "xmlsocket://"))
        return extractUrlDomain("http://" + url.substr(12) + "/", exactHost);
    UrlResolution r;
    if (r.resolve(url) && r.kind() == UrlResolution::kUnc)
        return extractUrlDomain("http://" + r.host() + "/", exactHost);
    return url;
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string normalizeUrlForCompare(const std::string& url) {
    std::string d;
    for (size_t i = 0; i < url.size(); i++) {
        if (url[i] == '+') {
            d += ' ';
        } else if (url[i] == '%' && i + 2 < url.size() && hexValue(url[i + 1]) >= 0 && hexValue(url[i + 2]) >= 0) {
            d += char(hexValue(url[i + 1]) * 16 + hexValue(url[i + 2]));
            i += 2;
        } else {
            d += url[i];
        }
    }
    if (!d.empty() && d.back() == '/')
        d.pop_back();
    for (const char* p : {"http:", "https:"}) {
        // The fifth character tells the two prefixes apart: ':' in "http:", 's' in "https:".
        const char* port = p[4] == ':' ? ":80" : ":443";
        if (startsWithNoCase(d, p)) {
            size_t hostStart = d.find("//");
            if (hostStart == std::string::npos)
                break;
            size_t hostEnd = d.find('/', hostStart + 2);
            std::string authority = d.substr(hostStart + 2, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart - 2);
            std::string suffix(port);
            // The colon is part of the suffix, so ":8080" is not mistaken for ":80". The size test
            // keeps an authority that consists of the port alone.
            if (authority.size() > suffix.size() &&
                authority.compare(authority.size() - suffix.size(), suffix.size(), suffix) == 0)
                d.erase(hostStart + 2 + authority.size() - suffix.size(), suffix.size());
            break;
        }
    }
    // Lower-casing covers the whole text, so paths and queries differing only in case compare
    // equal.
    for (char& c : d)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return d;
}

bool urlsDiffer(const std::string& a, const std::string& b) { return normalizeUrlForCompare(a) != normalizeUrlForCompare(b); }

} // namespace coreplayer
