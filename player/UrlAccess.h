#pragma once
// The URL access check that every queued request and navigation passes, and
// the small URL predicates shared by the request queue and the router.
#include "player/UrlResolution.h"

#include <string>

namespace coreplayer {

class CorePlayer;
class SettingsDomain;

// Sandbox kinds of security domains.
enum Sandbox : int {
    kSandboxRemote = 0,
    kSandboxLocalWithFile = 1,
    kSandboxLocalWithNetwork = 2,
    kSandboxLocalTrusted = 3,
    kSandboxRuntime = 4,
    kSandboxApplication = 5,
};

// What the checks need of the requesting content's security context (the
// networking layer's contexts stand behind it once they exist).
struct UrlRequester {
    UrlResolution url;      // the content's own URL
    int sandbox = kSandboxRemote;
    bool privileged = false; // the runtime's own context
    bool runtimeTrusted = false;
    int swfVersion = 10;
    SettingsDomain* settings = nullptr; // its per-domain settings, or none
};

// Answers of checkUrlAccess.
enum UrlAccess : int {
    kAccessRefusedSilently = 0,
    kAccessAllowed = 1,
    kAccessSandbox = 5,
    kAccessLocalToNetwork = 6,
    kAccessBadScheme = 7,
    kAccessNoNetworking = 8,
    kAccessBlockedPort = 9,
    kAccessScriptUrl = 10,
    kAccessNotTrusted = 11,
};

// Access kinds: 1 and 2 loads into content (1 a movie, 2 data), 5 navigation.
int checkUrlAccess(const std::string& url, const UrlRequester* requester, CorePlayer& player, int kind,
                   bool requireTrust);

// Whether a port is refused for http(s) and ftp URLs from untrusted sandboxes.
bool isBlockedPort(int port, bool ftp);
// The text before the first ':' reduced to letters and digits ends in
// "script" or begins with "data" or "svcommand".
bool isScriptUrl(const std::string& url);
bool isSelfWindowName(const char* name);
// "Print:" or "PrintAsBitmap:" in any case.
bool isPrintCommand(const std::string& text);
// "_levelN" / "_tevixN": the level number, or -1 when the text names none.
int levelFromWindowName(const std::string& window);
// Levels above this are the player's own: content loads into them are refused.
constexpr int kHighestContentLevel = 2130706428;
// Case-insensitive prefix test.
bool startsWithNoCase(const std::string& text, const char* prefix);
// The navigation scheme lists by sandbox and user event.
bool isNavigationSchemeAllowedFor(const std::string& resolvedUrl, int sandbox, bool inUserEvent);

} // namespace coreplayer
