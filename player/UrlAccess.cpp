/*
 * Decides whether content may use a URL, and parses the window names and prefixes that the request
 * code routes by. checkUrlAccess tests the raw text first, then resolves the URL and applies the
 * port list, the requester's settings and finally its sandbox; the first step that reaches a
 * verdict returns it. URLRequestQueue::process goes on only with kAccessAllowed, so each other
 * value counts as a refusal there. The small predicates keep no state and mostly build on
 * startsWithNoCase.
 */
#include "player/UrlAccess.h"

#include "player/CorePlayer.h"
#include "player/SettingsManager.h"

#include <algorithm>
#include <cctype>

namespace coreplayer {

// Walks the prefix to its terminator, so an empty prefix matches every text and a text shorter
// than the prefix fails.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; i++) {
        if (i >= text.size())
            return false;
        // The casts matter: std::tolower is undefined for a negative char, which a byte above 127
        // can be.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

bool isBlockedPort(int port, bool ftp) {
    static const int kBlocked[] = {1,   7,   9,   11,  13,  15,  17,  19,  22,  23,  25,  37,  42,  43,
                                   53,  77,  79,  87,  95,  101, 102, 103, 104, 109, 110, 111, 113, 115,
                                   117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513, 514, 515, 526,
                                   530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000};
    // The two FTP ports are refused only for other schemes: (21, false) is blocked here, while
    // (21, true) goes on to the table, which doesn't list it.
    if ((port == 20 || port == 21) && !ftp)
        return true;
    return std::find(std::begin(kBlocked), std::end(kBlocked), port) != std::end(kBlocked);
}

// Without a colon there is no scheme to judge and the answer is false. Dropping everything but
// letters and digits makes "Java Script:x" reduce to "javascript", which ends in "script".
bool isScriptUrl(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string reduced;
    for (size_t i = 0; i < colon; i++) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        if (std::isalnum(c))
            reduced += char(std::tolower(c));
    }
    auto ends = [&](const char* s) {
        std::string t(s);
        return reduced.size() >= t.size() && reduced.compare(reduced.size() - t.size(), t.size(), t) == 0;
    };
    // compare clips its range to the string's size, so a reduced text shorter than the word, even
    // an empty one, just fails to match.
    return ends("script") || reduced.compare(0, 4, "data") == 0 || reduced.compare(0, 9, "svcommand") == 0;
}

// Null is no window name and gives false, while an empty name counts as the content's own window.
bool isSelfWindowName(const char* name) {
    if (!name)
        return false;
    std::string n(name);
    // Equal length plus a prefix match makes a whole-word comparison: "_selfish" is not "_self".
    auto is = [&](const char* w) { return n.size() == std::char_traits<char>::length(w) && startsWithNoCase(n, w); };
    return n.empty() || is("_self") || is("_parent") || is("_top");
}

bool isPrintCommand(const std::string& text) {
    return startsWithNoCase(text, "Print:") || startsWithNoCase(text, "PrintAsBitmap:");
}

// Reads an optional minus, digits, one optional fraction and one closing slash. "_level12" gives
// 12, "_level3.7" gives 3, "_level5/" gives 5 and a bare "_level" gives 0.
int levelFromWindowName(const std::string& window) {
    size_t start;
    if (startsWithNoCase(window, "_tevix"))
        start = 6;
    else if (startsWithNoCase(window, "_level"))
        start = 6;
    else
        return -1;
    size_t i = start;
    bool negative = false;
    if (i < window.size() && window[i] == '-') {
        negative = true;
        i++;
    }
    size_t digitsStart = i;
    bool dot = false;
    // The digits' own value, held at the largest level past it (a number
    // past the reserved levels stays one of them).
    int64_t level = 0;
    bool inFraction = false;
    for (; i < window.size(); i++) {
        char c = window[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // Clamping at each digit keeps the next multiplication well inside 64 bits;
            // "_level99999999999" ends at 2147483647, above kHighestContentLevel. Fraction digits
            // are checked but add nothing.
            if (!inFraction)
                level = std::min<int64_t>(level * 10 + (c - '0'), INT32_MAX);
        } else if (c == '.' && !dot) {
            dot = inFraction = true;
        } else if (c == '/' && i + 1 == window.size()) {
            break;
        } else {
            return -1;
        }
    }
    (void)digitsStart;
    // Only a minus with a nonzero whole part is refused, so "_level-0" is still level 0.
    if (negative && level > 0)
        return -1;
    return int(level);
}

bool isNavigationSchemeAllowedFor(const std::string& url, int sandbox, bool inUserEvent) {
    if (sandbox == kSandboxRuntime || sandbox == kSandboxApplication)
        return true;
    // Sandboxes 4 and 5 have already returned, so past this test the value is 0 to 3, and the last
    // branch of the list choice below can only mean local-trusted.
    if (!inUserEvent || sandbox < 0 || sandbox > 5)
        return false;
    static const char* const kRemote[] = {"http:/", "https:/", "mailto:", nullptr};
    static const char* const kLocalFile[] = {"file:/", "mailto:", nullptr};
    static const char* const kLocalNetwork[] = {"http:/", "https:/", "file:", "mailto:", nullptr};
    static const char* const kLocalTrusted[] = {"http:/", "https:/", "file:/", "mailto:", nullptr};
    const char* const* list = sandbox == kSandboxRemote          ? kRemote
                              : sandbox == kSandboxLocalWithFile ? kLocalFile
                              : sandbox == kSandboxLocalWithNetwork ? kLocalNetwork
                                                                     : kLocalTrusted;
    for (; *list; list++)
        if (startsWithNoCase(url, *list))
            return true;
    return false;
}

int checkUrlAccess(const std::string& url, const UrlRequester* ctx, CorePlayer& player, int kind, bool requireTrust) {
    if (url.empty() || !ctx)
        return kAccessRefusedSilently;
    const std::string& ctxUrl = ctx->url.url();
    if (requireTrust && !player.isTrustedContext(ctx)) {
        player.reportDebuggerWarning(url, ctxUrl, 0);
        return kAccessNotTrusted;
    }
    if (!ctx->privileged && player.allowNetworking() == 2) {
        player.reportDebuggerWarning(url, ctxUrl, 0);
        return kAccessNoNetworking;
    }
    // Scheme: letters, digits and '-' up to ':'; anything else makes it unusual.
    bool unusual = false;
    // An odd character counts only if a colon follows before any delimiter: "a.b:c" is refused at
    // the colon, while "a.b/c:d" stops at the slash and passes.
    for (char ch : url) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '#' || c == '/' || c == ';' || c == '=' || c == '?')
            break;
        if (c == ':') {
            // Mounted-volume paths do not exist on this host.
            if (unusual) {
                player.reportDebuggerWarning(url, ctxUrl, 0);
                return kAccessBadScheme;
            }
            break;
        }
        if (!(std::isalnum(c) || c == '-'))
            unusual = true;
    }
    if (startsWithNoCase(url, "mhtml:")) {
        player.reportDebuggerWarning(url, ctxUrl, 0);
        return kAccessBadScheme;
    }
    if (ctx->sandbox == kSandboxLocalWithFile) {
        static const char* const kLegacy[] = {"telnet:", "news:",  "gopher:", "imap:",   "nntp:", "snews:",
                                              "wais:",   "pop3:",  "rtsp:",   "rlogin:", "mms:",  "view-source:"};
        for (const char* p : kLegacy)
            if (startsWithNoCase(url, p)) {
                player.reportDebuggerWarning(url, ctxUrl, 0);
                return kAccessLocalToNetwork;
            }
    }
    // Navigation (kind 5) may carry a script URL past this point; loads and sends may not.
    if (isScriptUrl(url) && kind != 5) {
        player.reportDebuggerWarning(url, ctxUrl, 95);
        return kAccessScriptUrl;
    }
    UrlResolution r = player.resolveUrl(url, ctx);
    if (!r.valid())
        return kAccessAllowed;
    // Local-trusted and application content skips the port list. This refusal returns without a
    // debugger warning.
    if (ctx->sandbox != kSandboxLocalTrusted && ctx->sandbox != kSandboxApplication &&
        (r.kind() == UrlResolution::kHttp || r.kind() == UrlResolution::kFtp) &&
        isBlockedPort(r.port(), r.kind() == UrlResolution::kFtp))
        return kAccessBlockedPort;
    bool localToNetwork = false;
    if (ctx->settings) {
        // A verdict of 1 or 5 settles the matter before the sandbox rules run, 0 leaves it to
        // them, and 6 skips them for the shared refusal at the end. Other values go back to the
        // caller unchanged.
        int verdict = ctx->settings->checkUrlAccess(r, *ctx, kind);
        if (verdict == 1)
            return kAccessAllowed;
        if (verdict == 5) {
            player.reportDebuggerWarning(url, ctxUrl, 51);
            return kAccessSandbox;
        }
        if (verdict == 6) {
            localToNetwork = true;
        } else if (verdict != 0) {
            player.reportDebuggerWarning(url, ctxUrl, 0);
            return verdict;
        }
    }
    if (!localToNetwork) {
        bool file = r.kind() == UrlResolution::kFile;
        switch (ctx->sandbox) {
        case kSandboxLocalTrusted:
            return kAccessAllowed;
        case kSandboxLocalWithFile:
            if (file)
                return kAccessAllowed;
            localToNetwork = true;
            break;
        case kSandboxLocalWithNetwork:
            if (!file)
                return kAccessAllowed;
            // For a file URL the kind decides: movie loads and navigation are refused with a
            // warning, kinds 2 and 3 pass, and the rest, such as the queue's sends (kind 0), are
            // refused silently.
            if (kind == 1 || kind == 5) {
                player.reportDebuggerWarning(url, ctxUrl, 0);
                return kAccessSandbox;
            }
            return kind == 2 || kind == 3 ? kAccessAllowed : kAccessRefusedSilently;
        // Remote, runtime and application contexts land here: all but file URLs pass.
        default:
            if (file) {
                player.reportDebuggerWarning(url, ctxUrl, 51);
                return kAccessSandbox;
            }
            return kAccessAllowed;
        }
    }
    // Reached in two ways: the settings answered 6, or local-with-file content asked for something
    // other than a file.
    player.logLine("Local-with-filesystem content " + ctxUrl + " cannot reach the network URL " + r.url() + "\r\n");
    player.reportDebuggerWarning(url, ctxUrl, 50);
    return kAccessLocalToNetwork;
}

} // namespace coreplayer
