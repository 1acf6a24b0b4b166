#include "player/SecuritySandbox.h"

#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"
#include "player/movie/ScriptPlayer.h"

namespace coreplayer {

namespace {

bool underTrustedPath(const std::string& path, const LocalTrust& trust) {
    for (const std::string& t : trust.trustedPaths) {
        if (t.empty())
            continue;
        std::string folder = t.back() == '/' ? t.substr(0, t.size() - 1) : t;
        if (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                               path[folder.size()] == '/'))
            return true;
    }
    return false;
}

bool isLocalKind(UrlResolution::Kind k) {
    return k == UrlResolution::kFile || k == UrlResolution::kAppStorage || k == UrlResolution::kApp ||
           k == UrlResolution::kUnc;
}

bool isNetworkDataKind(const UrlResolution& u) {
    return u.kind() == UrlResolution::kHttp || u.kind() == UrlResolution::kFtp;
}

} // namespace

int decideSandboxType(const UrlResolution& url, int swfVersion, bool useNetwork, const LocalTrust& trust) {
    switch (url.kind()) {
    case UrlResolution::kFile:
        if (!trust.enforcement || underTrustedPath(url.path(), trust))
            return kSandboxLocalTrusted;
        break;
    case UrlResolution::kAppStorage:
        if (!trust.enforcement)
            return kSandboxLocalTrusted;
        break;
    case UrlResolution::kApp: return kSandboxApplication;
    default: return kSandboxRemote;
    }
    if (useNetwork)
        return kSandboxLocalWithNetwork;
    // Older local content takes the legacy playback setting, which the
    // platform leaves at "ask": local with file.
    (void)swfVersion;
    return kSandboxLocalWithFile;
}

const char* sandboxTypeName(int sandbox) {
    switch (sandbox) {
    case kSandboxRemote: return "remote";
    case kSandboxLocalWithFile: return "localWithFile";
    case kSandboxLocalWithNetwork: return "localWithNetwork";
    case kSandboxLocalTrusted: return "localTrusted";
    case kSandboxRuntime: return "runtime";
    case kSandboxApplication: return "application";
    default: return nullptr;
    }
}

ContentSecurity rootContentSecurity(const CorePlayer& player, const LocalTrust& trust) {
    ContentSecurity s;
    PlayerMovie* movie = player.rootMovie();
    if (!movie || player.rootUrl().empty())
        return s;
    s.url = player.rootUrl();
    s.swfVersion = movie->swfVersion();
    bool useNetwork = false;
    if (ScriptPlayer* sp = movie->scriptPlayer())
        useNetwork = (sp->attributes() & 0x01) != 0;
    UrlResolution u;
    s.sandbox = u.resolve(s.url) ? decideSandboxType(u, s.swfVersion, useNetwork, trust) : kSandboxRemote;
    return s;
}

bool sameOrigin(const UrlResolution& a, const UrlResolution& b) {
    return a.valid() && b.valid() && a.scheme() == b.scheme() && !a.host().empty() && a.host() == b.host() &&
           a.port() == b.port();
}

int scriptLoadAccess(const ContentSecurity& from, const UrlResolution& target) {
    if (!target.valid())
        return kLoadRefused;
    switch (from.sandbox) {
    case kSandboxApplication:
    case kSandboxRuntime:
    case kSandboxLocalTrusted: return kLoadAllowed;
    case kSandboxLocalWithFile:
        return target.kind() == UrlResolution::kFile || target.kind() == UrlResolution::kAppStorage ? kLoadAllowed
                                                                                                    : kLoadRefused;
    case kSandboxLocalWithNetwork:
    case kSandboxRemote: break;
    default: return kLoadRefused;
    }
    if (isLocalKind(target.kind()) || !isNetworkDataKind(target))
        return kLoadRefused;
    if (target.port() > 0 && isBlockedPort(target.port(), target.kind() == UrlResolution::kFtp))
        return kLoadRefused;
    if (from.sandbox == kSandboxRemote) {
        UrlResolution own;
        if (own.resolve(from.url) && sameOrigin(own, target))
            return kLoadAllowed;
    }
    return kLoadNeedsPolicy;
}

int socketAccess(const ContentSecurity& from, const std::string& host, int port) {
    if (host.empty() || port <= 0 || port > 65535)
        return kSocketRefused;
    switch (from.sandbox) {
    case kSandboxApplication:
    case kSandboxRuntime:
    case kSandboxLocalTrusted: return kSocketAllowed;
    case kSandboxRemote:
    case kSandboxLocalWithNetwork: return kSocketNeedsPolicy;
    default: return kSocketRefused;
    }
}

} // namespace coreplayer
