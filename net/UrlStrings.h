#pragma once
// URL text helpers of the URL stream: the escaping applied before a request
// goes out, the parent-step test every loaded URL passes, default-port
// stripping and the rule for sending a Referer.
#include <string>

namespace coreplayer {

// The URL without surrounding TAB, LF, CR and blanks, inner blanks as "%20".
std::string escapeUrlForRequest(const std::string& url);
// True when a path segment is a parent step ("..", also written with the
// escapes %2E, %u002E or %C0%AE, segments split at '/', '\\', %2F, %5C).
// Strict: the scan stops at '?' and any parent step counts. Lax: true only
// when the steps climb above the start.
bool hasDotDotSegment(const std::string& text, bool strict);
// "http://host:80/x" -> "http://host/x" (and 443 for https); else unchanged.
std::string stripDefaultPort(const std::string& url);
// Whether the requester's URL may go out as the Referer of a request.
bool refererAllowed(const std::string& targetUrl, const std::string& requesterUrl);
// Decodes %XX escapes (an invalid escape is kept as it is).
std::string percentDecode(const std::string& text);

// The sandbox's schemes: "app:/..." or "app-storage:/..." in any case.
bool isSandboxUrl(const std::string& url);
// An "app:" or "app-storage:" URL in the form a File gives for it: the scheme
// in lower case, the path decoded, split at '/', "." and empty components
// dropped, ".." clamped at the scheme's folder (a path never leaves it),
// each component escaped again; the query and fragment are dropped. Empty
// for a URL outside those schemes, one with a host other than "localhost",
// a broken escape or a NUL.
std::string canonicalizeSandboxUrl(const std::string& url);
// A relative URL (no ':') against a sandbox base: beside the base's last
// '/', or after its scheme when it starts with '/'; canonical as above,
// followed by the relative URL's query. Empty when that does not apply.
std::string resolveSandboxUrl(const std::string& relative, const std::string& base);
// What a load of `url` (escaped for the request) from content at `base`
// names when either is a sandbox URL: the canonical or resolved form above,
// else empty (the URL is used as it is).
std::string sandboxFormOf(const std::string& url, const std::string& base);

} // namespace coreplayer
