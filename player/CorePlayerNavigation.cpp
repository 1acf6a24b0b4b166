// URL resolution, trust, and the routing of requests. On this host a browser
// navigation is recorded and reported through navigateToUrl, never opened.
#include "player/CorePlayer.h"
#include "player/LegacyScriptSide.h"
#include "player/PlayerStream.h"
#include "player/SecuritySandbox.h"
#include "player/SettingsManager.h"
#include "player/StageLayout.h"
#include "player/URLRequestQueue.h"

#include <cctype>
#include <cstdio>

namespace coreplayer {

UrlResolution CorePlayer::resolveUrl(const std::string& url, const UrlRequester* requester) const {
    UrlResolution base;
    if (!requester || config_.resolveAgainstRootSwf) {
        if (!config_.appBasePath.empty() && config_.appBasePath != ".")
            base.resolve(config_.appBasePath);
        else
            base = baseUrl_;
    } else {
        base = requester->url;
    }
    UrlResolution out;
    out.resolve(url, &base);
    return out;
}

bool CorePlayer::isTrustedContext(const UrlRequester* r) const {
    if (r && (r->sandbox == kSandboxApplication || r->runtimeTrusted))
        return true;
    return userEvent_ || config_.overrideUserInvokedActions || trustedCall_;
}

bool CorePlayer::isLocalFileRequestRefused(const std::string& url, const UrlRequester* r) const {
    if (!settings_ || !settings_->getBool("LocalFileReadDisable"))
        return false;
    if (r && (r->sandbox == kSandboxApplication || r->runtimeTrusted))
        return false;
    const UrlResolution res = resolveUrl(url, nullptr);
    return res.valid() && res.kind() == UrlResolution::kFile;
}

bool CorePlayer::isDeviceFontEnumerationDisabled(int sandbox) const {
    if (sandbox == kSandboxApplication || sandbox == kSandboxRuntime)
        return false;
    return settings_ && settings_->getBool("DisableDeviceFontEnumeration");
}

bool CorePlayer::isFullScreenDisabled(const UrlRequester* r, bool interactive) const {
    if (r && (r->sandbox == kSandboxApplication || r->runtimeTrusted))
        return false;
    return settings_ && settings_->getBool(interactive ? "FullScreenInteractiveDisable" : "FullScreenDisable");
}

const char* CorePlayer::allowNetworkingName() const {
    static const char* const kNames[] = {"all", "internal", "none"};
    return kNames[allowNetworking_];
}

const char* CorePlayer::allowScriptAccessName() const {
    static const char* const kNames[] = {"", "always", "never", "sameDomain"};
    return kNames[allowScriptAccess_];
}

void CorePlayer::reportDebuggerWarning(const std::string& url, const std::string& contextUrl, int id) {
    warnings_.push_back(std::to_string(id) + " " + url + " " + contextUrl);
}

void CorePlayer::warning(int number, const std::string& first, const std::string& second) {
    if (PlayerDebuggerAgent* agent = debuggerAgent())
        agent->traceLocalized(number, {first, second});
}

int32_t CorePlayer::policyCheck(const std::string& url, const ContentSecurity& requester,
                                const std::string& headerText, bool forData) {
    PlayerStreamService* service = streamService_ ? streamService_ : playerStreamService();
    return service && !shutDown_ ? service->policyCheck(url, requester, headerText, forData) : -4;
}

void CorePlayer::authorizeNavigation(std::unique_ptr<URLRequest> request, const ContentSecurity& requester,
                                     bool multipart) {
    // The headers are what is asked for; a multipart body is sent data too.
    const int32_t check = policyCheck(request->url, requester, request->headers, multipart);
    if (check == -1) {
        queueUrlRequest(std::move(request));
    } else if (check > 0) {
        urlRequests_->hold(std::move(request), check);
    } else {
        reportDebuggerWarning(request->url, requester.url, 0);
    }
}

int32_t CorePlayer::policyAnswer(int32_t id) {
    PlayerStreamService* service = streamService_ ? streamService_ : playerStreamService();
    return service ? service->policyAnswer(id) : 4;
}

void CorePlayer::loadPolicyFile(const std::string& url, const ContentSecurity& requester) {
    PlayerStreamService* service = streamService_ ? streamService_ : playerStreamService();
    if (service && !shutDown_)
        service->loadPolicyFile(url, requester);
}

bool CorePlayer::handleHostCommand(const std::string& url, const std::string& argument) {
    static const char kPrefix[] = "SVCommand:";
    if (!startsWithNoCase(url, kPrefix))
        return false;
    hostCommand(argument.empty() ? url : url + " " + argument);
    std::string name = url.substr(sizeof kPrefix - 1);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "quit" || name == "exec")
        return false;
    if (name == "allowscale") {
        const int32_t mode = parseBooleanOption(argument) ? StageLayoutFlags::kShowAll : StageLayoutFlags::kNoScale;
        setStageLayoutFlags((stageLayoutFlags() & ~StageLayoutFlags::kScaleModeMask) | mode);
    } else if (name == "showmenu") {
        showDefaultContextMenu_ = parseBooleanOption(argument);
    }
    return true;
}

bool CorePlayer::queueUrlRequest(std::unique_ptr<URLRequest> request) {
    return urlRequests_->queue(std::move(request));
}

int CorePlayer::contentSwfVersion() const { return rootMovie_ ? rootMovie_->swfVersion() : 10; }

PlayerMovie* CorePlayer::findTargetMovie(const std::string& target) const {
    if (!rootMovie_)
        return nullptr;
    if (levelFromWindowName(target) == 0 || (startsWithNoCase(target, "_root") && target.size() == 5))
        return rootMovie_.get();
    return nullptr;
}

bool CorePlayer::isNavigationSchemeAllowed(const std::string& url, const UrlRequester* r, bool inUserEvent) const {
    if (!r || r->sandbox < 0 || r->sandbox > 5)
        return false;
    UrlResolution res = resolveUrl(url, nullptr);
    return isNavigationSchemeAllowedFor(res.valid() ? res.url() : url, r->sandbox, inUserEvent);
}

bool CorePlayer::canScriptHostPage(const UrlRequester* r, bool forSelfWindow) {
    if (!r)
        return false;
    if (r->privileged)
        return true;
    if (allowNetworking_ != 0)
        return false;
    if (allowScriptAccess_ == 2)
        return false;
    if (r->sandbox == kSandboxLocalTrusted)
        return true;
    // The host has no page: nothing to script in it but a self window.
    if (forSelfWindow || r->sandbox != kSandboxLocalWithFile)
        return true;
    logLine("Local-with-filesystem content " + r->url.url() + " cannot script the page <unknown>\r\n");
    return false;
}

bool CorePlayer::canScriptContainer(const UrlRequester* r) {
    if (!r)
        return false;
    if (r->privileged)
        return true;
    if (allowNetworking_ != 0 || allowScriptAccess_ == 2)
        return false;
    if (r->sandbox == kSandboxLocalTrusted)
        return true;
    // Local content without trust never reaches the container.
    if (r->sandbox == kSandboxLocalWithFile)
        return false;
    if (allowScriptAccess_ == 1)
        return true;
    // "sameDomain" (and the unset mode): the requester must share the
    // sandbox of the player's own content and, off the local file system,
    // its origin.
    const UrlRequester own = urlRequesterFor(rootContentSecurity(*this));
    if (own.sandbox != r->sandbox)
        return false;
    if (r->sandbox == kSandboxRemote)
        return sameOrigin(own.url, r->url);
    return true;
}

std::string CorePlayer::uniqueWindowName(const std::string& windowName) {
    for (auto& [name, unique] : windowNames_)
        if (name.size() == windowName.size() && startsWithNoCase(name, windowName.c_str()))
            return unique;
    // The fast generator of the numeric helpers (xorshift on the player's seed).
    windowNameSeed_ ^= windowNameSeed_ << 13;
    windowNameSeed_ ^= windowNameSeed_ >> 17;
    windowNameSeed_ ^= windowNameSeed_ << 5;
    uint32_t v = windowNameSeed_;
    char buf[16];
    std::snprintf(buf, sizeof buf, "_tevix%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    windowNames_.insert(windowNames_.begin(), {windowName, buf});
    return buf;
}

void CorePlayer::routeUrlRequest(URLRequest& request) {
    const bool intoTarget = request.hasTarget && (request.flags & URLRequest::kLoadTarget);
    // An unload of a level or a clip is a target request without a URL.
    if (request.url.empty()) {
        if (intoTarget && legacyScript_)
            legacyScript_->loadIntoTarget(request);
        return;
    }
    const UrlRequester* req = &request.requester;
    if (isLocalFileRequestRefused(request.url, req))
        return;
    if (isPrintCommand(request.url) || startsWithNoCase(request.url, "SVCommand:"))
        return;
    int level = request.hasTarget ? levelFromWindowName(request.target) : -1;
    bool browser = level < 0 && !(request.flags & URLRequest::kLoadTarget && request.hasTarget);
    const char* window = request.hasTarget ? request.target.c_str() : "";
    if (isScriptUrl(request.url) && !canScriptHostPage(req, false))
        return;
    if (browser && isSelfWindowName(window) && !canScriptHostPage(req, true))
        return;
    std::string win = window;
    if (browser && !(request.flags & URLRequest::kDataLoad) && req->sandbox == kSandboxLocalWithFile &&
        !isSelfWindowName(window) && !(win.size() == 6 && startsWithNoCase(win, "_blank")))
        win = uniqueWindowName(win);
    if (browser && !(request.flags & URLRequest::kDataLoad)) {
        UrlResolution res = resolveUrl(request.url, nullptr);
        std::string resolved = res.valid() ? res.url() : request.url;
        if (!isNavigationSchemeAllowed(resolved, req, request.userEvent || userEvent_)) {
            reportDebuggerWarning(request.url, req->url.url(), 0);
            return;
        }
        if (resolved.empty())
            return;
        if (std::string mapped; mapApplicationUrl(resolved, mapped))
            resolved = mapped;
        if (allowNetworking_ != 0 && !req->privileged) {
            reportDebuggerWarning(request.url, req->url.url(), 0);
            return;
        }
        request.url = resolved;
        navigateToUrl(resolved, win, request.postData);
        return;
    }
    // A load into a level or a target: the legacy side loads it over the
    // player's URL streams; without one it is only recorded.
    if (intoTarget && legacyScript_ && legacyScript_->loadIntoTarget(request))
        return;
    pendingLoads_.push_back(request.url + (request.hasTarget ? " -> " + request.target : std::string()));
}

} // namespace coreplayer
