/*
 * Derives a sandbox from a URL, a version and the local trust settings, and from it decides who
 * may script whom and what script loads and sockets may reach. A ContentSecurity is built first,
 * by contentSecurityFor or rootContentSecurity; the later decisions work on that value and resolve
 * its URL again when they need a host, scheme or port. Grants connect two of the functions:
 * allowDomains appends to a context's list, and canAccess reads the target's list on its next
 * call.
 */
#include "player/SecuritySandbox.h"

#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"
#include "player/movie/ScriptPlayer.h"

#include <strings.h>

namespace coreplayer {

namespace {

// An entry matches itself as a file, or anything below it as a folder. The '/' required after the
// folder name keeps "/data/t" from covering "/data/tx.swf" while it does cover "/data/t/x.swf".
bool underTrustedPath(const std::string& path, const LocalTrust& trust) {
    for (const std::string& t : trust.trustedPaths) {
        // back() on an empty string is undefined, and an empty folder would match every path that
        // begins with '/'.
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

// Only kFile consults the trusted paths; app storage becomes trusted solely by switching
// enforcement off. Both fall through to the useNetwork choice when they are not trusted.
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
    // UNC paths end up here as well, so they run as remote content although isLocalKind counts
    // them as local when they are the target of a load.
    default: return kSandboxRemote;
    }
    // Untrusted local content gets the network or local files, not both: scriptLoadAccess refuses
    // local targets to the first sandbox and network targets to the second.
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

ContentSecurity contentSecurityFor(const std::string& url, int swfVersion, bool useNetwork, const LocalTrust& trust) {
    ContentSecurity s;
    s.url = url;
    s.swfVersion = swfVersion;
    UrlResolution u;
    // A URL that does not resolve counts as remote, so it gains no local rights; securityDomainOf
    // then gives "" for it, and canAccess refuses it any context but its own.
    s.sandbox = u.resolve(s.url) ? decideSandboxType(u, s.swfVersion, useNetwork, trust) : kSandboxRemote;
    return s;
}

UrlRequester urlRequesterFor(const ContentSecurity& from) {
    UrlRequester r;
    r.url.resolve(from.url);
    r.sandbox = from.sandbox;
    r.swfVersion = from.swfVersion;
    return r;
}

ContentSecurity rootContentSecurity(const CorePlayer& player, const LocalTrust& trust) {
    PlayerMovie* movie = player.rootMovie();
    ContentSecurity s;
    // Without a movie or a URL, s keeps its default application sandbox and empty URL.
    if (movie && !player.rootUrl().empty()) {
        bool useNetwork = false;
        // Bit 0 of the attributes is the UseNetwork flag; with no script player it counts as
        // unset.
        if (ScriptPlayer* sp = movie->scriptPlayer())
            useNetwork = (sp->attributes() & 0x01) != 0;
        s = contentSecurityFor(player.rootUrl(), movie->swfVersion(), useNetwork, trust);
    }
    s.player = &player;
    return s;
}

// Compares from the right after giving the suffix a leading dot. For "cdn.vexli.com" (13) and
// ".vexli.com" (10) the comparison starts at 3, on the dot; "evilvexli.com" has an 'l' there and
// fails.
bool hostInsideDomain(const std::string& host, const std::string& suffix) {
    std::string domain = suffix;
    if (domain.empty() || domain[0] != '.') domain.insert(domain.begin(), '.');
    // A suffix that is empty or just "." names no domain. The length test also keeps the
    // subtraction below from wrapping, and excludes the bare domain itself.
    if (domain.size() < 2 || host.size() <= domain.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const size_t at = host.size() - domain.size();
    for (size_t i = 0; i < domain.size(); ++i)
        if (lower(host[at + i]) != lower(domain[i])) return false;
    return true;
}

bool CorePlayer::isRootFromVendorSite() const {
    const ContentSecurity root = rootContentSecurity(*this);
    UrlResolution u;
    // Local content is ruled out here whatever its URL says, and so is a player without a root
    // movie, whose sandbox is the application one.
    if (root.sandbox != kSandboxRemote || !u.resolve(root.url) || u.host().empty()) return false;
    return hostInsideDomain(u.host(), config_.vendorDomainSuffix);
}

bool CorePlayer::givesCodecInfo() const {
    return isRootFromVendorSite() && rootMovie() && rootMovie()->swfVersion() > 12;
}

std::string securityDomainOf(const ContentSecurity& who) {
    // Local content shares one domain per sandbox, so two localTrusted files compare equal in
    // canAccess whatever their paths.
    if (who.sandbox != kSandboxRemote) {
        const char* name = sandboxTypeName(who.sandbox);
        return name ? name : "";
    }
    UrlResolution u;
    if (!u.resolve(who.url) || u.host().empty())
        return "";
    std::string key = u.scheme() + "://" + u.host();
    if (u.hasExplicitPort())
        key += ":" + std::to_string(u.port());
    return key;
}

namespace {

bool isSecureUrl(const std::string& url) { return url.size() >= 6 && strncasecmp(url.c_str(), "https:", 6) == 0; }

// The host a remote URL names, for matching against a granted domain.
std::string remoteHost(const std::string& url) {
    UrlResolution u;
    // Other kinds give "", so callers test for an empty host before comparing; otherwise two URLs
    // without a host would seem to match.
    if (!u.resolve(url) || (u.kind() != UrlResolution::kHttp && u.kind() != UrlResolution::kFtp &&
                            u.kind() != UrlResolution::kRtmp))
        return "";
    return u.host();
}

// The domain a host shares with its neighbours in older content: the host
// without its first label when it has two dots or more (trailing dots not
// counted). A host with "%" (a zone) is kept whole, and so is an IPv4
// literal, whose first number is no subdomain.
std::string superdomainOf(std::string host) {
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    if (host.find('%') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos)
        return host;
    // "p.b.example." has lost its last dot by now and has two left, giving "b.example";
    // "b.example" has one and stays whole, so the result never shrinks to a bare "example".
    size_t dots = 0;
    for (char c : host)
        dots += c == '.';
    return dots >= 2 ? host.substr(host.find('.') + 1) : host;
}

// Content of version 6 or older is matched by superdomain: remote content
// by the superdomain of its host, whatever the scheme, local content by its
// sandbox.
bool legacyMatching(const ContentSecurity& a, const ContentSecurity& t) {
    auto legacy = [](const ContentSecurity& c) {
        return c.swfVersion <= 6 && c.sandbox != kSandboxApplication && c.sandbox != kSandboxRuntime;
    };
    // Both sides must be old: one side of version 7 or later puts the pair under the exact-host
    // rules.
    return legacy(a) && legacy(t);
}

} // namespace

std::string legacyDomainOf(const ContentSecurity& who) {
    if (who.swfVersion > 6 || who.sandbox != kSandboxRemote)
        return "";
    const std::string host = remoteHost(who.url);
    return host.empty() ? "" : superdomainOf(host);
}

// The first test that applies decides, so the order carries the rules. The application test stands
// before the grants, for instance, so that no grant, not even a wildcard, opens application
// content to others.
bool canAccess(const SecurityContext& accessor, const SecurityContext& target, AccessRefusal* why) {
    // `why` is written only on a refusal; after a granted access it still holds what the caller
    // put there.
    auto refuse = [why](int violation, bool targetFirst = false, bool localWarning = false) {
        if (why) {
            why->violation = violation;
            why->targetFirst = targetFirst;
            why->localWarning = localWarning;
        }
        return false;
    };
    // Compared by address, so a context reaches itself even when it has no security domain.
    if (&accessor == &target)
        return true;
    const ContentSecurity& a = accessor.identity;
    const ContentSecurity& t = target.identity;
    std::string from = securityDomainOf(a), to = securityDomainOf(t);
    if (from.empty() || to.empty())
        return refuse(AccessRefusal::kNone);
    if (from == to) {
        // Local files trust each other only once the accessor's own header
        // said what it is.
        if (accessor.provisional && a.sandbox == kSandboxLocalWithFile)
            return refuse(AccessRefusal::kSandbox, false, true);
        return true;
    }
    const bool legacy = legacyMatching(a, t);
    if (legacy && a.sandbox == kSandboxRemote && t.sandbox == kSandboxRemote) {
        std::string ha = remoteHost(a.url), ht = remoteHost(t.url);
        if (!ha.empty() && superdomainOf(ha) == superdomainOf(ht))
            return true;
    }
    // Nothing but application content reaches application content, and
    // application content reaches everything.
    if (t.sandbox == kSandboxApplication)
        return refuse(a.sandbox == kSandboxLocalTrusted ? AccessRefusal::kSandbox : AccessRefusal::kPrivileged);
    // Local trusted content reaches everything but application content, which was turned away just
    // above.
    if (a.sandbox == kSandboxApplication || a.sandbox == kSandboxLocalTrusted)
        return true;
    if (target.media)
        return true; // media data is checked where it is read
    if (a.sandbox == kSandboxLocalWithFile && t.sandbox == kSandboxRemote)
        return refuse(AccessRefusal::kSandbox, false, true);
    if ((a.sandbox == kSandboxLocalWithFile && t.sandbox == kSandboxLocalWithNetwork) ||
        (a.sandbox == kSandboxLocalWithNetwork && t.sandbox == kSandboxLocalWithFile))
        return refuse(AccessRefusal::kSandbox);
    // Remote content never reaches local-with-file content, allowed or not.
    if (a.sandbox == kSandboxRemote && t.sandbox == kSandboxLocalWithFile)
        return refuse(AccessRefusal::kSandbox, true, true);
    // Stays empty for a local accessor, which can then be admitted by a wildcard grant only.
    std::string host = a.sandbox == kSandboxRemote ? remoteHost(a.url) : std::string();
    if (legacy) {
        // Grants are matched by superdomain, and no https rule applies.
        for (const AllowedDomain& d : target.allowed)
            if (d.wildcard || (!host.empty() && superdomainOf(d.host) == superdomainOf(host)))
                return true;
        return refuse(AccessRefusal::kSandbox);
    }
    // The same-host rule below works one way between schemes: https reaches http, while http
    // towards https goes on to the grants and needs an insecure one.
    bool secureAccessor = isSecureUrl(a.url), secureTarget = isSecureUrl(t.url);
    // One host over https may reach its own http content, and one host over
    // one scheme on another port.
    if (!host.empty() && host == remoteHost(t.url) && (secureAccessor || secureAccessor == secureTarget))
        return true;
    for (const AllowedDomain& d : target.allowed) {
        // An http accessor reaches https content only by an insecure grant.
        if (secureTarget && !secureAccessor && !d.insecure)
            continue;
        // Tested after the https rule, so a "*" from a secure grant still does not admit http
        // content to an https target.
        if (d.wildcard)
            return true;
        // An exact match: a grant to "b.example" does not cover "p.b.example", unlike in the
        // legacy branch.
        if (!host.empty() && d.host == host)
            return true;
    }
    return refuse(AccessRefusal::kSandbox);
}

// Texts that name no host are skipped and not counted, while a repeated domain is appended and
// counted again.
int allowDomains(SecurityContext& grantor, const std::vector<std::string>& domains, bool insecure) {
    int taken = 0;
    for (const std::string& d : domains) {
        if (d.empty())
            continue;
        AllowedDomain entry;
        entry.insecure = insecure;
        if (d == "*") {
            entry.wildcard = true;
        } else {
            // A bare host stands for its http URL; a text with a ':' before
            // any '[' is a URL already ("host:port" thus names no host).
            UrlResolution u;
            const size_t colon = d.find(':'), bracket = d.find('[');
            const bool url = colon != std::string::npos && (bracket == std::string::npos || bracket > colon);
            std::string text = url ? d : "http://" + d;
            if (!u.resolve(text) || u.host().empty())
                continue;
            // Only the host is kept, so a grant written as a URL holds for any scheme and port,
            // subject to the insecure flag.
            entry.host = u.host();
        }
        grantor.allowed.push_back(std::move(entry));
        taken++;
    }
    return taken;
}

bool sameOrigin(const UrlResolution& a, const UrlResolution& b) {
    // Requiring a host keeps two URLs without one from passing as one origin.
    return a.valid() && b.valid() && a.scheme() == b.scheme() && !a.host().empty() && a.host() == b.host() &&
           a.port() == b.port();
}

// The sandbox settles the trusted and file-only cases at once; remote and local-with-network
// content go on to the checks on the target's kind, port and origin.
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
    // Comes before the origin test, so a blocked port is refused even on the content's own host.
    if (target.port() > 0 && isBlockedPort(target.port(), target.kind() == UrlResolution::kFtp))
        return kLoadRefused;
    // Local-with-network content has no network origin of its own, so it needs a policy for every
    // target that gets this far.
    if (from.sandbox == kSandboxRemote) {
        UrlResolution own;
        if (own.resolve(from.url) && sameOrigin(own, target))
            return kLoadAllowed;
    }
    return kLoadNeedsPolicy;
}

int socketAccess(const ContentSecurity& from, const std::string& host, int port) {
    // Checked before the sandbox, so port 0 or 65536 is refused to trusted content too.
    if (host.empty() || port <= 0 || port > 65535)
        return kSocketRefused;
    switch (from.sandbox) {
    case kSandboxApplication:
    case kSandboxRuntime:
    case kSandboxLocalTrusted: return kSocketAllowed;
    case kSandboxRemote:
    // Unlike script loads, there is no shortcut for the content's own host.
    case kSandboxLocalWithNetwork: return kSocketNeedsPolicy;
    default: return kSocketRefused;
    }
}

} // namespace coreplayer
