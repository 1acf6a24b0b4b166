#pragma once
// Request bodies and URL domains: the multipart check that decides whether a
// posted body needs the stricter handling (file uploads, nested multiparts,
// malformed parts), the legacy domain of a URL, and URL comparison.
#include <cstddef>
#include <string>

namespace coreplayer {

// 1 when the body needs the stricter handling, 0 for no multipart body or a
// plain multipart form.
int checkMultipartBody(const std::string& contentType, const char* body, size_t bodyLength);
// The host of a network URL, or (without exactHost) its legacy domain: a host
// of three or more labels loses its first one.
std::string extractUrlDomain(const std::string& url, bool exactHost);
bool hasNetworkUrlScheme(const std::string& url);
// False when the two URLs are equal after decoding escapes, dropping one
// trailing '/' and an explicit default port, ignoring case.
bool urlsDiffer(const std::string& a, const std::string& b);
std::string normalizeUrlForCompare(const std::string& url);

} // namespace coreplayer
