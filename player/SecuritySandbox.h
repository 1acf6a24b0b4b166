#pragma once
// The sandbox a piece of content runs in, decided from where it came from,
// and the decisions script loads and sockets pass by that sandbox.
#include "player/UrlAccess.h"
#include "player/UrlResolution.h"

#include <string>
#include <vector>

namespace coreplayer {

class CorePlayer;

// Local-file trust: enforcement off makes every local file localTrusted;
// otherwise a local path under one of `trustedPaths` is.
struct LocalTrust {
    bool enforcement = true;
    std::vector<std::string> trustedPaths; // folders or files, absolute
};

// The sandbox of content at `url` of `swfVersion`; `useNetwork` is the
// UseNetwork bit of its FileAttributes tag.
int decideSandboxType(const UrlResolution& url, int swfVersion, bool useNetwork, const LocalTrust& trust = {});
// "remote", "localWithFile", ... ; null for a value without a name.
const char* sandboxTypeName(int sandbox);

// The identity that script of the root movie acts under.
struct ContentSecurity {
    std::string url; // the content's own URL ("" when the player has none)
    int sandbox = kSandboxApplication;
    int swfVersion = 10;
    // The player the content runs in: what the network side learns for it
    // (the policy files it fetched) is that player's. Null: none known.
    const void* player = nullptr;
};
// The root movie's: its URL, version and the sandbox they give. A player
// without a root movie answers the application sandbox (the host's own
// script).
ContentSecurity rootContentSecurity(const CorePlayer& player, const LocalTrust& trust = {});
// The identity as the URL checks take it.
UrlRequester urlRequesterFor(const ContentSecurity& from);

// How a script load from content may reach a target URL.
enum ScriptLoadAccess : int {
    kLoadAllowed = 0,   // at once
    kLoadNeedsPolicy,   // once a cross-domain policy file of the target grants it
    kLoadRefused,       // security error 2048
};
// `target` is already resolved against the content's URL.
int scriptLoadAccess(const ContentSecurity& from, const UrlResolution& target);

// How a socket from content may reach host:port.
enum SocketAccess : int {
    kSocketAllowed = 0,
    kSocketNeedsPolicy, // once a socket policy file of the host grants the port
    kSocketRefused,     // security error 2048
};
int socketAccess(const ContentSecurity& from, const std::string& host, int port);

// Two URLs of one origin for data loads: scheme, host and port alike.
bool sameOrigin(const UrlResolution& a, const UrlResolution& b);

// The identity of content at `url` (already resolved) of `swfVersion`.
ContentSecurity contentSecurityFor(const std::string& url, int swfVersion, bool useNetwork,
                                   const LocalTrust& trust = {});

// The security domain content belongs to: remote content by scheme, host
// and port; local content by its sandbox; "" when it has none. Content of
// one domain may always script each other.
std::string securityDomainOf(const ContentSecurity& who);

// The wider domain remote content of version 6 or less also belongs to:
// the superdomain of its host ("b.example" for "p.b.example"), which every
// such movie of a neighbouring host shares; "" for other content.
std::string legacyDomainOf(const ContentSecurity& who);

// Whether `host` lies inside the domain `suffix` ("vexli.com" or
// ".vexli.com"): a longer host that ends with it at a label boundary, so
// that "cdn.vexli.com" is inside and "evilvexli.com" or "vexli.com" itself
// are not. Case does not count.
bool hostInsideDomain(const std::string& host, const std::string& suffix);

// A domain Security.allowDomain or allowInsecureDomain granted.
struct AllowedDomain {
    bool wildcard = false;
    std::string host; // lower case; empty for the wildcard
    bool insecure = false; // also http content reaching this https content
};

// The rights of one movie's code: its identity and the domains it allowed
// to script it.
struct SecurityContext {
    ContentSecurity identity;
    bool media = false; // made for a loaded image rather than a movie
    // Made for a URL before its movie's header was read; such local content
    // is not yet trusted by its own sandbox.
    bool provisional = false;
    std::vector<AllowedDomain> allowed;
};

// Why an access was refused, for the violation report: the kind (7 a
// sandbox or domain refusal, 9 privileged content; 0 none to report) and
// which URL it names first.
struct AccessRefusal {
    enum : int { kNone = 0, kSandbox = 7, kPrivileged = 9 };
    int violation = kNone;
    bool targetFirst = false;
    // The local-content warning applies (local content met remote content).
    bool localWarning = false;
};

// Whether code of `accessor` may script objects of `target`; a refusal is
// explained in `why` when given.
bool canAccess(const SecurityContext& accessor, const SecurityContext& target, AccessRefusal* why = nullptr);

// Records the domains (bare hosts, URLs or "*") as allowed to script
// `grantor`; empty texts are skipped. The count of domains taken.
int allowDomains(SecurityContext& grantor, const std::vector<std::string>& domains, bool insecure);

} // namespace coreplayer
