/*
 * Builds the header block of a request from a content type and a script array of alternating names
 * and values. Each pair passes a value test, then a name test, and lands in a list where names are
 * unique without case; the list is written out at the end. A Content-Type entry in that list is
 * not written as a header but becomes the first line, ahead of the argument and the default.
 */
#include "avm1/RequestHeaders.h"

#include <vector>

namespace avm1 {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// CR and LF lie outside the range, so a value cannot end its own header line. An empty text
// passes.
bool printable(std::string_view v) {
    for (unsigned char c : v)
        if (c < 32 || c > 126) return false;
    return true;
}

// The name as the refusal tests see it, or nothing when it has a character
// no header name may hold.
std::optional<std::string> testedName(std::string_view name) {
    std::string copy(name);
    for (char& c : copy) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 33 || u > 126 || c == ':') return std::nullopt;
        // "User_Agent" is tested as "User-Agent". The change is made in the copy alone; the block
        // carries the name as content wrote it.
        if (c == '_') c = '-';
    }
    return copy;
}

// Entries are spelled with hyphens, because underscores are already turned into hyphens when a
// name is compared with them.
const char* const kRefused[] = {
    "Accept-Ranges", "Age", "Allow", "Allowed", "Connection", "Content-Length", "Content-Location", "Content-Range",
    "ETag", "Host", "Last-Modified", "Location", "Max-Forwards", "Proxy-Authenticate", "Proxy-Authorization",
    "Public", "Range", "Retry-After", "Server", "TE", "Trailer", "Transfer-Encoding", "Upgrade", "URI", "Vary", "Via",
    "Warning", "WWW-Authenticate", "Referer", "GET", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "x-tevix-version",
    "Accept-Charset", "Accept-Encoding", "Date", "Expect", "Keep-Alive", "User-Agent", "CONNECT", "Cookie", "HEAD",
    "Request-Range", "Proxy-Connection", "Origin", "If-Modified-Since"};

} // namespace

bool isRefusedHeaderName(std::string_view name) {
    if (name.size() >= 4 && equalsNoCase(name.substr(0, 4), "Sec-")) return true;
    for (const char* r : kRefused)
        if (equalsNoCase(name, r)) return true;
    return false;
}

std::optional<std::string> buildRequestHeaders(ScriptRuntime& rt, std::optional<std::string_view> contentType,
                                               ScriptObject* headers, const RequestHeaderOptions& options) {
    // Cleared before anything can fail, so a refusal leaves it false.
    if (options.contentTypeSet) *options.contentTypeSet = false;
    // Reads the error pointer without a test; each call stands behind a check of it.
    auto fail = [&](std::string_view text) {
        options.error->code = 2096;
        options.error->argument = std::string(text);
        return std::nullopt;
    };
    // Front first: a new header goes before the ones met earlier.
    std::vector<std::pair<std::string, std::string>> list;
    const int32_t length = headers ? headers->arrayLength() : 0;
    // A last name without a value is passed over, and a null array has length 0, which leaves just
    // the content type.
    for (int32_t i = 0; i + 1 < length; i += 2) {
        ScriptAtom n, v;
        // Missing elements and values that are not text skip the pair quietly, even when the
        // caller asked for errors.
        if (!headers->getElement(i, n) || !headers->getElement(i + 1, v) || !n.isText() || !v.isText()) continue;
        const std::string name = rt.toUtf8(n), value = rt.toUtf8(v);
        if (name.empty() || value.empty()) continue;
        if (!printable(value)) {
            if (options.error) return fail(value);
            continue;
        }
        const std::optional<std::string> tested = testedName(name);
        // A name that failed the character test is refused before the caller's own test is asked,
        // so that test can rely on a well-formed name.
        const bool refused = !tested || (options.refuse ? options.refuse(*tested) : isRefusedHeaderName(*tested));
        if (refused) {
            if (options.error) return fail(name);
            continue;
        }
        bool replaced = false;
        for (auto& [oldName, oldValue] : list)
            if (equalsNoCase(oldName, name)) {
                // The last value wins, but the header keeps its first spelling and its place.
                oldValue = value;
                replaced = true;
                break;
            }
        // The pairs A, 1, B, 2 are therefore written as "B: 2" and then "A: 1".
        if (!replaced) list.insert(list.begin(), {name, value});
    }
    std::string type(kDefaultContentType);
    if (contentType && !contentType->empty()) {
        if (printable(*contentType)) {
            type = std::string(*contentType);
            if (options.contentTypeSet) *options.contentTypeSet = true;
        } else if (options.error) {
            return fail(*contentType);
        }
    }
    std::string tail;
    for (const auto& [name, value] : list) {
        if (equalsNoCase(name, "Content-Type")) {
            type = value;
            if (options.contentTypeSet) *options.contentTypeSet = true;
            continue;
        }
        tail += "\r\n";
        tail += name;
        tail += ": ";
        tail += value;
    }
    // There is no line end after the last header: "text/plain" with X-A = 1 ends right after the
    // "1".
    return type + tail;
}

} // namespace avm1
